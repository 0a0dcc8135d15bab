#include "shell/gtk/quit_signals.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include "shell/callback_guard.hpp"

namespace kelvodrim::shell::gtk {

namespace {
struct QuitSignal {
    AppHandle app;
    int number;
};
}  // namespace

void end_loop_on_quit_signals(const AppHandle& app) {
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        // Delivered by the loop itself, so the handler may do anything; it lives for the run.
        g_unix_signal_add_full(
            G_PRIORITY_HIGH, number,
            [](gpointer data) -> gboolean {
                const auto* signal = static_cast<const QuitSignal*>(data);
                // The loop ends either way: through the application, else at once.
                guard_c_callback(
                    "a quit signal", [&] { signal->app.exit(128 + signal->number); },
                    [](std::string_view) { gtk_main_quit(); });
                return G_SOURCE_CONTINUE;
            },
            new QuitSignal{app, number},
            [](gpointer data) { delete static_cast<QuitSignal*>(data); });
    }
}

}  // namespace kelvodrim::shell::gtk
