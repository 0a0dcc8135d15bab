/*
 * Looks up the web view labelled kMainWindowLabel and accepts its window only when every web view
 * that window hosts carries the window's own label.
 */
#include "shell/main_window.hpp"

#include <string>

namespace kelvodrim::shell {

std::shared_ptr<Window> get_main_window(const AppHandle& app) {
    auto window = app.get_webview_window(kMainWindowLabel);
    if (!window) return nullptr;
    for (const std::string& label : window->webview_labels())
        if (label != window->label()) return nullptr;
    return window;
}

}  // namespace kelvodrim::shell
