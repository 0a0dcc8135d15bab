#pragma once
// WebDriver sessions: they drive the one view, and the program ends with the session.

#include "shell/gtk/gtk_run.hpp"

namespace kelvodrim::shell::gtk {

// Allows automation on the web context (when the run asks for it).
void allow_automation(GtkRun& shell);

}  // namespace kelvodrim::shell::gtk
