#pragma once
// Runs the application on GTK 3 and WebKitGTK: window "main", its web view, the page scheme,
// the command channel, the configured tray icon.

#include "shell/app.hpp"
#include "shell/context.hpp"

namespace kelvodrim::shell::gtk {

enum class Automation : unsigned char { Off, On };

struct RunOptions {
    // On: WebKitWebDriver may drive the view; the program ends with the session.
    Automation automation = Automation::Off;
};

// Builds the application and runs the event loop; returns the exit code when it ends.
// A set-up failure is reported on standard error and in a message window; the run ends with
// code 1 once it is answered.
int run(AppBuilder builder, AppContext context, RunOptions options);

}  // namespace kelvodrim::shell::gtk
