#pragma once
// The window a failed set-up leaves: the only thing a person started from a menu would see.

#include "shell/app.hpp"
#include "shell/gtk/gtk_run.hpp"

namespace kelvodrim::shell::gtk {

// Shows the notice in a message window titled with the product's name. Its answer (its button,
// Enter, Escape or the window's close) ends the run with code 1; a quit signal ends it as ever.
void show_setup_failure(GtkRun& shell, const SetupNotice& notice);

}  // namespace kelvodrim::shell::gtk
