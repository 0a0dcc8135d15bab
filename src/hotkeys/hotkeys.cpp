/*
 * Registers the two global shortcuts with the shell's global-shortcut plug-in and turns each press
 * into an event for the page. register_hotkeys wraps each handler together with a copy of the
 * application handle, so the handlers work through that held handle rather than the one the
 * plug-in passes when it calls them. The manual-entry handler also brings the main window forward
 * before it emits. A failed emit is only logged.
 */
#include "hotkeys/hotkeys.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "base/try.hpp"
#include "log/log.hpp"
#include "shell/main_window.hpp"

namespace kelvodrim::hotkeys {
namespace {

constexpr std::string_view kLogTarget = "kelvodrim::hotkeys";

using Handler = void (*)(const shell::AppHandle&, shell::ShortcutEvent);

// A handler object holding its own handle, as the plug-in keeps it for the run.
shell::ShortcutHandler holding(const shell::AppHandle& app, Handler handler) {
    // The init-capture copies the handle into the closure; the handle the plug-in passes in at
    // call time is ignored.
    return [held = app, handler](const shell::AppHandle&, const shell::Shortcut&,
                                 shell::ShortcutEvent event) { handler(held, event); };
}

AppError register_error(std::string_view text) {
    return AppError::internal("hotkey register: " + std::string(text));
}

}  // namespace

std::expected<void, AppError> register_hotkeys(const shell::AppHandle& app) {
    const auto shortcuts = app.global_shortcut();
    if (!shortcuts)
        return std::unexpected(register_error("the global-shortcut plug-in is missing"));
    KELVODRIM_TRY_WITH(
        shortcuts->register_shortcut(kToggleAccelerator, holding(app, &on_toggle_hotkey)),
        register_error);
    KELVODRIM_TRY_WITH(
        shortcuts->register_shortcut(kManualAccelerator, holding(app, &on_manual_entry_hotkey)),
        register_error);
    KLOG(log::Level::Info, kLogTarget, "global shortcuts registered",
         {"toggle", std::string(kToggleAccelerator)}, {"manual", std::string(kManualAccelerator)});
    return {};
}

void on_toggle_hotkey(const shell::AppHandle& held, shell::ShortcutEvent event) {
    // Only releases are dropped, so a press (or any other state) emits; one keystroke thus gives
    // one toggle, not two.
    if (event.state == shell::ShortcutState::Released) return;
    if (auto emitted = held.emit(kToggleTimerEvent, nullptr); !emitted)
        KLOG(log::Level::Warn, kLogTarget, "hotkey emit toggle failed",
             {"err", emitted.error().debug()});
}

void on_manual_entry_hotkey(const shell::AppHandle& held, shell::ShortcutEvent event) {
    if (event.state == shell::ShortcutState::Released) return;
    // Shown and focused, but not unminimized, unlike the tray's show_main_window.
    if (const auto window = shell::get_main_window(held)) {
        (void)window->show();
        (void)window->set_focus();
    }
    // The event goes out whether or not a main window was found; the results of show and focus are
    // discarded.
    if (auto emitted = held.emit(kManualEntryEvent, nullptr); !emitted)
        KLOG(log::Level::Warn, kLogTarget, "hotkey emit manual failed",
             {"err", emitted.error().debug()});
}

}  // namespace kelvodrim::hotkeys
