#pragma once
// Printing of the view: the print dialog, or straight to a PDF file for unattended runs.

#include <webkit2/webkit2.h>

#include "shell/gtk/gtk_run.hpp"

namespace kelvodrim::shell::gtk {

void connect_printing(GtkRun& shell, WebKitWebView* view);

}  // namespace kelvodrim::shell::gtk
