#pragma once
// The program's one window as the tray and the hotkeys reach it.

#include <memory>
#include <string_view>

#include "shell/app_handle.hpp"
#include "shell/labels.hpp"

namespace kelvodrim::shell {

// The window of the web view kMainWindowLabel when it is a plain single-web-view window, else null.
// Main thread only.
std::shared_ptr<Window> get_main_window(const AppHandle& app);

}  // namespace kelvodrim::shell
