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

gboolean on_quit_signal(gpointer data) {
    const auto* signal = static_cast<const QuitSignal*>(data);
    // The loop ends either way: through the application, else at once.
    guard_c_callback(
        "a quit signal", [&] { signal->app.exit(128 + signal->number); },
        [](std::string_view) { gtk_main_quit(); });
    return G_SOURCE_CONTINUE;
}

void free_quit_signal(gpointer data) noexcept {
    delete static_cast<QuitSignal*>(data);
}

}  // namespace

void end_loop_on_quit_signals(const AppHandle& app) {
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        // Delivered by the loop itself, so the handler may do anything; it lives for the run.
        g_unix_signal_add_full(G_PRIORITY_HIGH, number, on_quit_signal, new QuitSignal{app, number},
                               free_quit_signal);
    }
}

}  // namespace kelvodrim::shell::gtk
