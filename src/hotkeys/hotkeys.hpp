#pragma once
// The two global hotkeys and their handlers.

#include <expected>
#include <string_view>

#include "error.hpp"
#include "shell/app_handle.hpp"
#include "shell/global_shortcut.hpp"

namespace kelvodrim::hotkeys {

inline constexpr std::string_view kToggleAccelerator = "CommandOrControl+Shift+S";
inline constexpr std::string_view kManualAccelerator = "CommandOrControl+Shift+M";
inline constexpr std::string_view kToggleTimerEvent = "hotkey:toggle-timer";
inline constexpr std::string_view kManualEntryEvent = "hotkey:manual-entry";

// Registers toggle, then manual entry; the first failure stops it with AppError Internal
// "hotkey register: …". A toggle hotkey registered before a failure stays registered.
std::expected<void, AppError> register_hotkeys(const shell::AppHandle& app);

// The handlers, working through the handle they hold (taken at registration); releases
// are ignored.
void on_toggle_hotkey(const shell::AppHandle& held, shell::ShortcutEvent event);
void on_manual_entry_hotkey(const shell::AppHandle& held, shell::ShortcutEvent event);

}  // namespace kelvodrim::hotkeys
