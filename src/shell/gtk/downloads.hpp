#pragma once
// Downloads of the web context: a free name in the download folder, and the page told how
// it went.

#include "shell/gtk/shell.hpp"

namespace kelvodrim::shell::gtk {

void connect_downloads(GtkShell& shell);

}  // namespace kelvodrim::shell::gtk
