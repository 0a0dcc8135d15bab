#pragma once
// The window a failed set-up leaves: the only thing a person started from a menu would see.

#include <string>

#include "shell/app.hpp"

namespace kelvodrim::shell::gtk {

// Shows the notice in a message window titled `title` and returns once it is answered (its
// button, Enter, Escape or the window's close).
void show_setup_failure(const SetupNotice& notice, const std::string& title);

}  // namespace kelvodrim::shell::gtk
