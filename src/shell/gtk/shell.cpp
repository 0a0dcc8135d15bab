#include "shell/gtk/shell.hpp"

#include "shell/assets.hpp"
#include "shell/gtk/window.hpp"

namespace kelvodrim::shell::gtk {

GtkShell::GtkShell(App& app_, AppContext context_, RunOptions options_)
    : app(app_),
      context(std::move(context_)),
      options(options_),
      policy(served_policy(context.csp, context.assets)),
      plugin_scripts(app.plugin_page_scripts()),
      web_context(webkit_web_context_new()) {}

GtkShell::~GtkShell() {
    // The widgets stay to the end of the process; only our handlers leave with us.
    window_signals.disconnect_all();
    context_signals.disconnect_all();
    if (shell_window) shell_window->forget();
}

}  // namespace kelvodrim::shell::gtk
