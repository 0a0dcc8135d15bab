#pragma once
// The GTK side of one run: made by run(), alive as long as the application,
// touched on the main thread only. The signal handlers point at it.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/app.hpp"
#include "shell/context.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/gtk/run.hpp"

namespace kelvodrim::shell::gtk {

class WebViewWindow;

struct GtkRun {
    GtkRun(App& app, AppContext context, RunOptions options);
    GtkRun(const GtkRun&) = delete;
    GtkRun& operator=(const GtkRun&) = delete;
    ~GtkRun();

    App& app;
    AppContext context;
    RunOptions options;
    std::string policy;
    std::string plugin_scripts;
    GRef<WebKitWebContext> web_context;
    GRef<WebKitUserContentManager> content;
    // Owned by GTK (the toplevel and its child); null once the window is destroyed.
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::shared_ptr<WebViewWindow> view_window;
    // The key of the page shown, and of the page being loaded.
    std::string current_key;
    std::string pending_key;
    // Handlers on the web context, and on the view and the window (gone before the context).
    SignalConnections context_signals;
    SignalConnections window_signals;
};

}  // namespace kelvodrim::shell::gtk
