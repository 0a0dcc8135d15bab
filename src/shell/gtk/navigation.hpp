#pragma once
// Where the web view may go, what it downloads and how it prints; links to the desktop.

#include <webkit2/webkit2.h>

#include "shell/gtk/shell.hpp"

namespace kelvodrim::shell::gtk {

// Chooses Skia's CPU painting for the web view when there is no usable GPU render node and
// the user set nothing. Decided once, before any thread starts.
void prefer_cpu_painting_without_gpu();

// Navigation, loading and printing of the view.
void connect_navigation(GtkShell& shell, WebKitWebView* view);

// Downloads of the web context: a free name in the download folder, and the page told how
// it went.
void connect_downloads(GtkShell& shell);

}  // namespace kelvodrim::shell::gtk
