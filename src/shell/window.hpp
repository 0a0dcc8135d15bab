#pragma once
// A native window with its web view, as the application holds it. The GTK side makes the real
// one; display-free tests bring their own.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "shell/shell_error.hpp"

namespace kelvodrim::shell {

// Both the window and its web view bear the same label. Main thread only.
class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const noexcept = 0;
    virtual std::vector<std::string> webview_labels() const = 0;
    virtual std::expected<void, ShellError> show() = 0;
    virtual std::expected<void, ShellError> set_focus() = 0;
    virtual std::expected<void, ShellError> unminimize() = 0;
    // Calls the page's numbered callback (transformCallback) with one JSON argument.
    virtual void call_page_callback(std::uint32_t callback_id,
                                    const std::string& json_argument) = 0;
};

}  // namespace kelvodrim::shell
