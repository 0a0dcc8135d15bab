#pragma once
// The two schemes of the web context: kelvodrim://localhost/ serves the embedded pages,
// ipc://localhost/<command> is the pages' command channel.

#include "shell/gtk/shell.hpp"

namespace kelvodrim::shell::gtk {

void register_schemes(GtkShell& shell);

}  // namespace kelvodrim::shell::gtk
