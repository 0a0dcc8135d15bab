#pragma once
// The main window: the GTK toplevel with its web view, and the Window the application holds.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/gtk/gtk_run.hpp"
#include "shell/window.hpp"

namespace kelvodrim::shell::gtk {

class WebViewWindow final : public Window {
public:
    WebViewWindow(std::string label, GtkWidget* window, WebKitWebView* view);
    const std::string& label() const noexcept override { return m_label; }
    std::vector<std::string> webview_labels() const override { return {m_label}; }
    std::expected<void, ShellError> show() override;
    std::expected<void, ShellError> set_focus() override;
    std::expected<void, ShellError> unminimize() override;
    void call_page_callback(std::uint32_t callback_id, const std::string& json_argument) override;
    // The widgets are gone; every later request fails.
    void forget() noexcept;

private:
    std::string m_label;
    GtkWidget* m_window;
    WebKitWebView* m_view;
};

// A fresh key for the page about to load, in a fresh copy of the injected script.
void renew_key(GtkRun& shell);

// Builds the configured main window and starts loading its page; it is shown once the set-up
// has opened what the page needs.
void create_main_window(GtkRun& shell);
void show_main_window(GtkRun& shell);
// A run that cannot go on: the window goes, unseen, without ending the program.
void discard_main_window(GtkRun& shell);

}  // namespace kelvodrim::shell::gtk
