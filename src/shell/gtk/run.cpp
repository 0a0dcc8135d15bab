#include "shell/gtk/run.hpp"

#include <gtk/gtk.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
#include "shell/gtk/setup_failure.hpp"
#include "shell/gtk/tray.hpp"
#include "shell/gtk/window.hpp"

namespace kelvodrim::shell::gtk {

namespace {

[[noreturn]] void failed_to_start(const ShellError& error) {
    fatal("the application failed to start: " + error.debug());
}

// The words the set-up gave for its failure go to standard error too, after its report (a
// person started from a terminal reads them there); a set-up that gave none is told by its
// report alone.
SetupNotice notice_of(const App& app, const ErrorSource& error) {
    const auto& notice = app.setup_notice();
    if (!notice) return SetupNotice{"Dastur ishga tushmadi", setup_failure_report(error)};
    const std::string said = notice->headline + "\n" + notice->details + "\n";
    std::fwrite(said.data(), 1, said.size(), stderr);
    std::fflush(stderr);
    return *notice;
}

gboolean set_up(gpointer data) {
    auto& shell = *static_cast<GtkRun*>(data);
    // Without its window and its set-up the run has no way on.
    constexpr std::string_view kPlace = "the set-up";
    guard_c_callback(
        kPlace,
        [&] {
            create_main_window(shell);
            auto setup = shell.app.run_setup();
            if (setup) {
                show_main_window(shell);
                return;
            }
            // The report is on standard error; a person started from a menu sees none, so a
            // window says it too, and the run ends once it is answered. The page never shows:
            // nothing it could ask for is there, and nothing else of the run happens.
            discard_main_window(shell);
            show_setup_failure(shell, notice_of(shell.app, *setup.error()));
        },
        [&](std::string_view what) { die_of_escape(kPlace, what); });
    return G_SOURCE_REMOVE;
}

const char* connection_error_text(int code) {
    switch (code) {
        case XCB_CONN_ERROR:
            return "the connection failed or was closed";
        case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
            return "an extension is not supported";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
            return "out of memory";
        case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
            return "a request was too long";
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "the display name could not be parsed";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "the display has no such screen";
        default:
            return "an unknown connection error";
    }
}

// GTK and Xlib say nothing of why the display did not open (Xlib prints only a server's
// refusal, on its own): the message names the display, the errno the failed open left, and what
// a second connect made at once finds, which tells a display that is gone from one that
// dropped the first connect.
std::string display_failure(int open_errno) {
    const char* name = std::getenv("DISPLAY");
    std::string text = "cannot open the display";
    text += name != nullptr ? " \"" + std::string(name) + "\"" : " (DISPLAY is not set)";
    text += " (errno after the open: " + std::string(std::strerror(open_errno)) + ")";
    xcb_connection_t* again = xcb_connect(name, nullptr);
    const int again_errno = errno;
    const int code = xcb_connection_has_error(again);
    xcb_disconnect(again);
    if (code == 0) return text + "; a second connect at once succeeded";
    return text + "; a second connect failed too: " + connection_error_text(code) + " (" +
           std::strerror(again_errno) + ")";
}

}  // namespace

int run(AppBuilder builder, AppContext context, RunOptions options) {
    prefer_cpu_painting_without_gpu();
    g_set_application_name(context.product_name.c_str());
    errno = 0;
    if (!gtk_init_check(nullptr, nullptr)) failed_to_start(ShellError(display_failure(errno)));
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
