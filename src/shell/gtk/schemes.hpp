#pragma once
// The two schemes of the web context: kelvodrim://localhost/ serves the embedded pages,
// ipc://localhost/<command> is the pages' command channel.

#include "shell/gtk/gtk_run.hpp"

namespace kelvodrim::shell::gtk {

void register_schemes(GtkRun& shell);

}  // namespace kelvodrim::shell::gtk
