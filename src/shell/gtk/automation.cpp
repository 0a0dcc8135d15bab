#include "shell/gtk/automation.hpp"

#include "shell/callback_guard.hpp"

namespace kelvodrim::shell::gtk {

namespace {

WebKitWebView* on_create_automation_view(WebKitAutomationSession*, gpointer data) noexcept {
    return static_cast<GtkRun*>(data)->view;
}

// When the driver goes away the session is finalized; the program goes with it.
void on_session_finalized(gpointer handle, GObject*) {
    std::unique_ptr<AppHandle> app(static_cast<AppHandle*>(handle));
    // Through the application, else at once.
    guard_c_callback(
        "the end of automation", [&] { app->exit(0); }, [](std::string_view) { gtk_main_quit(); });
}

void start_automation(GtkRun& shell, WebKitAutomationSession* session) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "kelvodrim");
    webkit_application_info_set_version(info, static_cast<guint64>(shell.context.version.major),
                                        static_cast<guint64>(shell.context.version.minor),
                                        static_cast<guint64>(shell.context.version.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // The session is the context's; it goes with the context or the driver.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_automation_view), &shell);
    // The handle is the callback's own, so it holds whenever that comes.
    g_object_weak_ref(G_OBJECT(session), on_session_finalized, new AppHandle(shell.app.handle()));
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    // After a throw the session may lack its name, or outlive its driver with the program.
    guard_c_callback(
        "an automation session", [&] { start_automation(*static_cast<GtkRun*>(data), session); },
        [](std::string_view) {});
}

}  // namespace

void allow_automation(GtkRun& shell) {
    if (shell.options.automation != Automation::On) return;
    webkit_web_context_set_automation_allowed(shell.web_context.get(), TRUE);
    shell.context_signals.connect(shell.web_context.get(), "automation-started",
                                  G_CALLBACK(on_automation_started), &shell);
}

}  // namespace kelvodrim::shell::gtk
