#pragma once
// Downloads of the web context: a free name in the download folder, and the page told how
// it went.

#include "shell/gtk/gtk_run.hpp"

namespace kelvodrim::shell::gtk {

void connect_downloads(GtkRun& shell);

}  // namespace kelvodrim::shell::gtk
