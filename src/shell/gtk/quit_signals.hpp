#pragma once
// SIGTERM, SIGINT and SIGHUP end the event loop like the tray's quit, so the program's way out
// (the database closed and its log folded in) runs after it; the exit code is 128 + the signal.

#include "shell/app_handle.hpp"

namespace kelvodrim::shell::gtk {

// Main thread, before the loop runs.
void end_loop_on_quit_signals(const AppHandle& app);

}  // namespace kelvodrim::shell::gtk
