#pragma once
// Where the web view may go: its own pages and their data; links to the desktop.

#include <webkit2/webkit2.h>

#include "shell/gtk/gtk_run.hpp"

namespace kelvodrim::shell::gtk {

// Navigation and loading of the view.
void connect_navigation(GtkRun& shell, WebKitWebView* view);

}  // namespace kelvodrim::shell::gtk
