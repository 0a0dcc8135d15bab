#pragma once
// The program's one window as the tray and the hotkeys reach it.

#include <memory>
#include <string_view>

#include "shell/app_handle.hpp"

namespace kelvodrim::shell {

inline constexpr std::string_view kMainWindowLabel = "main";

// The window of the web view "main" when it is a plain single-web-view window, else null.
// Main thread only.
std::shared_ptr<Window> get_main_window(const AppHandle& app);

}  // namespace kelvodrim::shell
