#include "shell/gtk/navigation.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "log/log.hpp"
#include "shell/bridge.hpp"
#include "shell/downloads.hpp"
#include "shell/events.hpp"
#include "shell/gtk/window.hpp"
#include "shell/plugins.hpp"

namespace kelvodrim::shell::gtk {

namespace {

constexpr std::string_view kLogTarget = "shell::gtk";
constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Without a GPU render node, the web process's GPU painting runs on Mesa's software rasterizer,
// which paints slower and holds more memory than Skia's own CPU painting. A value the user set
// is kept. The answer is made once; it tells whether we set the variable.
bool cpu_painting_chosen() {
    static const bool chosen = [] {
        std::error_code error;
        std::filesystem::directory_iterator node("/dev/dri", error);
        for (; !error && node != std::filesystem::directory_iterator(); node.increment(error)) {
            const auto& path = node->path();
            if (path.filename().string().starts_with("renderD") &&
                access(path.c_str(), R_OK | W_OK) == 0)
                return false;
        }
        if (g_getenv(kCpuPaintingVariable)) return false;
        g_setenv(kCpuPaintingVariable, "1", TRUE);
        return true;
    }();
    return chosen;
}

bool has_prefix(const char* text, std::string_view prefix) {
    return text && std::string_view(text).starts_with(prefix);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    auto& shell = *static_cast<GtkShell*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // No second window: allowed links go to the desktop, the rest nowhere.
        if (uri && may_open_externally(uri)) {
            if (auto opened = launch_default_uri(uri); !opened) {
                KLOG(log::Level::Warn, kLogTarget, "opening a link failed",
                     {"error", opened.error().debug()});
            }
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (has_prefix(uri, "kelvodrim://localhost/")) {
        renew_key(shell);
        webkit_policy_decision_use(decision);
    } else if (has_prefix(uri, "blob:kelvodrim://localhost/") || has_prefix(uri, "about:")) {
        webkit_policy_decision_use(decision);  // downloads of the pages' own data
    } else {
        webkit_policy_decision_ignore(decision);  // never a remote address
    }
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto& shell = *static_cast<GtkShell*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) {
        shell.current_key = shell.pending_key;
        // The old page's callbacks are gone with it.
        shell.app.handle().events().forget_window(shell.shell_window->label());
    }
}

gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
    auto& shell = *static_cast<GtkShell*>(data);
    // For unattended runs: straight to a PDF file, no dialog.
    if (const char* target = std::getenv("KELVODRIM_PRINT_TO"); target && *target) {
        GRef<GtkPrintSettings> settings(gtk_print_settings_new());
        GText uri(g_filename_to_uri(target, nullptr, nullptr));
        gtk_print_settings_set_printer(settings.get(), "Print to File");
        gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
        gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        webkit_print_operation_set_print_settings(operation, settings.get());
        webkit_print_operation_print(operation);
        return TRUE;
    }
    webkit_print_operation_run_dialog(operation, GTK_WINDOW(shell.window));
    return TRUE;
}

std::filesystem::path download_folder() {
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir)
        return dir;
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

// Set on a download while it runs: the page is told of its end once.
constexpr const char* kFailedKey = "kelvodrim-download-failed";

void tell_page(GtkShell& shell, std::string_view event, const nlohmann::json& payload) {
    if (auto emitted = shell.app.handle().emit(event, payload); !emitted) {
        KLOG(log::Level::Warn, kLogTarget, "download event not emitted",
             {"error", emitted.error().debug()});
    }
}

// Zero when a new file can be made at `path` (it is removed again), else the reason.
int creatable(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    close(fd);
    unlink(path.c_str());
    return 0;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto& shell = *static_cast<GtkShell*>(data);
    try {
        const auto folder = download_folder();
        g_mkdir_with_parents(folder.c_str(), 0755);
        const auto target = free_download_name(folder, suggested ? suggested : "");
        // WebKit reports a file it cannot write as a cancelled load; the system says why.
        if (const int error = creatable(target); error != 0) {
            const char* reason = g_strerror(error);
            KLOG(log::Level::Warn, kLogTarget, "download not writable", {"error", reason});
            g_object_set_data(G_OBJECT(download), kFailedKey, GINT_TO_POINTER(1));
            tell_page(shell, kDownloadFailedEvent, download_failed_payload(reason));
            webkit_download_cancel(download);
            return TRUE;
        }
        GText uri(g_filename_to_uri(target.c_str(), nullptr, nullptr));
        webkit_download_set_allow_overwrite(download, FALSE);
        webkit_download_set_destination(download, uri.get());
    } catch (const std::exception& error) {
        KLOG(log::Level::Warn, kLogTarget, "no file name for a download", {"error", error.what()});
        webkit_download_cancel(download);
    }
    return TRUE;
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer data) {
    auto& shell = *static_cast<GtkShell*>(data);
    // Already told, with the reason, before the download was cancelled.
    if (g_object_get_data(G_OBJECT(download), kFailedKey)) return;
    g_object_set_data(G_OBJECT(download), kFailedKey, GINT_TO_POINTER(1));
    const char* message = error && error->message ? error->message : "the download failed";
    KLOG(log::Level::Warn, kLogTarget, "download failed", {"error", message});
    tell_page(shell, kDownloadFailedEvent, download_failed_payload(message));
}

void on_download_finished(WebKitDownload* download, gpointer data) {
    auto& shell = *static_cast<GtkShell*>(data);
    // "finished" follows "failed" too.
    if (g_object_get_data(G_OBJECT(download), kFailedKey)) return;
    const char* destination = webkit_download_get_destination(download);
    GText file(destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr);
    if (!file) {
        tell_page(shell, kDownloadFailedEvent, download_failed_payload("the file has no name"));
        return;
    }
    tell_page(shell, kDownloadSavedEvent, download_saved_payload(file.get()));
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    // The download lives only as long as it runs; its handlers go with it.
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), data);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), data);
}

}  // namespace

void prefer_cpu_painting_without_gpu() {
    (void)cpu_painting_chosen();
}

void connect_navigation(GtkShell& shell, WebKitWebView* view) {
    shell.window_signals.connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
    shell.window_signals.connect(view, "load-changed", G_CALLBACK(on_load_changed), &shell);
    shell.window_signals.connect(view, "print", G_CALLBACK(on_print), &shell);
}

void connect_downloads(GtkShell& shell) {
    shell.context_signals.connect(shell.web_context.get(), "download-started",
                                  G_CALLBACK(on_download_started), &shell);
}

std::expected<void, ShellError> launch_default_uri(const std::string& uri) {
    // Our web view's painting choice is not handed on to the program the link opens in.
    GRef<GAppLaunchContext> launch(g_app_launch_context_new());
    if (cpu_painting_chosen()) g_app_launch_context_unsetenv(launch.get(), kCpuPaintingVariable);
    GError* raw_error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(uri.c_str(), launch.get(), &raw_error);
    GErrorPtr error(raw_error);
    if (!opened) return std::unexpected(ShellError(error ? error->message : "cannot open " + uri));
    return {};
}

}  // namespace kelvodrim::shell::gtk
