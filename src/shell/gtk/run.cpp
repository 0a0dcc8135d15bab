#include "shell/gtk/run.hpp"

#include <gtk/gtk.h>

#include <cstdlib>

#include "base/fatal.hpp"
#include "log/log.hpp"
#include "shell/callback_guard.hpp"
#include "shell/gtk/automation.hpp"
#include "shell/gtk/downloads.hpp"
#include "shell/gtk/gtk_run.hpp"
#include "shell/gtk/loop.hpp"
#include "shell/gtk/painting.hpp"
#include "shell/gtk/quit_signals.hpp"
#include "shell/gtk/schemes.hpp"
#include "shell/gtk/tray.hpp"
#include "shell/gtk/window.hpp"

namespace kelvodrim::shell::gtk {

namespace {

[[noreturn]] void failed_to_start(const ShellError& error) {
    fatal("the application failed to start: " + error.debug());
}

gboolean set_up(gpointer data) {
    auto& shell = *static_cast<GtkRun*>(data);
    // Without its window and its set-up the run has no way on.
    constexpr std::string_view kPlace = "the set-up";
    const bool done = guard_c_callback(
        kPlace,
        [&] {
            create_main_window(shell);
            return shell.app.run_setup().has_value();
        },
        [&](std::string_view what) -> bool { die_of_escape(kPlace, what); });
    if (!done) {
        // The report is written; nothing else of the run may happen.
        std::exit(1);
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

int run(AppBuilder builder, AppContext context, RunOptions options) {
    prefer_cpu_painting_without_gpu();
    g_set_application_name(context.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) failed_to_start(ShellError("cannot open the display"));
    if (context.windows.empty()) failed_to_start(ShellError("no window is configured"));

    auto loop = std::make_shared<GtkLoop>();
    App app(std::move(builder), context.identifier, context.permissions, loop);
    end_loop_on_quit_signals(app.handle());
    GtkRun shell(app, std::move(context), options);
    register_schemes(shell);
    connect_downloads(shell);
    allow_automation(shell);

    if (auto icon = install_tray_icon(app.handle(), shell.context.tray.icon); !icon) {
        KLOG(log::Level::Warn, "shell::gtk", "tray icon not created",
             {"err", icon.error().debug()});
    }

    g_idle_add_full(G_PRIORITY_HIGH, set_up, &shell, nullptr);

    gtk_main();
    return loop->exit_code();
}

}  // namespace kelvodrim::shell::gtk
