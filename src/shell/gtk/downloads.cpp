#include "shell/gtk/downloads.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "log/log.hpp"
#include "shell/callback_guard.hpp"
#include "shell/downloads.hpp"

namespace kelvodrim::shell::gtk {

namespace {

constexpr std::string_view kLogTarget = "shell::gtk";

std::filesystem::path download_folder() {
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir)
        return dir;
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

// Set on a download while it runs: the page is told of its end once.
constexpr const char* kFailedKey = "kelvodrim-download-failed";

void tell_page(GtkRun& shell, std::string_view event, const nlohmann::json& payload) {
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
    auto& shell = *static_cast<GtkRun*>(data);
    guard_c_callback(
        "naming a download",
        [&] {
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
                return;
            }
            GText uri(g_filename_to_uri(target.c_str(), nullptr, nullptr));
            webkit_download_set_allow_overwrite(download, FALSE);
            webkit_download_set_destination(download, uri.get());
        },
        [download](std::string_view) { webkit_download_cancel(download); });
    return TRUE;
}

void on_download_failed(WebKitDownload* download, GError* error, gpointer data) {
    auto& shell = *static_cast<GtkRun*>(data);
    // Already told, with the reason, before the download was cancelled.
    if (g_object_get_data(G_OBJECT(download), kFailedKey)) return;
    g_object_set_data(G_OBJECT(download), kFailedKey, GINT_TO_POINTER(1));
    const char* message = error && error->message ? error->message : "the download failed";
    // After a throw the page is not told; the failure is in the log.
    guard_c_callback(
        "a failed download",
        [&] {
            KLOG(log::Level::Warn, kLogTarget, "download failed", {"error", message});
            tell_page(shell, kDownloadFailedEvent, download_failed_payload(message));
        },
        [](std::string_view) {});
}

void on_download_finished(WebKitDownload* download, gpointer data) {
    auto& shell = *static_cast<GtkRun*>(data);
    // "finished" follows "failed" too.
    if (g_object_get_data(G_OBJECT(download), kFailedKey)) return;
    const char* destination = webkit_download_get_destination(download);
    GText file(destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr);
    // After a throw the page is not told; the file is saved all the same.
    guard_c_callback(
        "a finished download",
        [&] {
            if (!file) {
                tell_page(shell, kDownloadFailedEvent,
                          download_failed_payload("the file has no name"));
                return;
            }
            tell_page(shell, kDownloadSavedEvent, download_saved_payload(file.get()));
        },
        [](std::string_view) {});
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) noexcept {
    // The download lives only as long as it runs; its handlers go with it.
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), data);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), data);
}

}  // namespace

void connect_downloads(GtkRun& shell) {
    shell.context_signals.connect(shell.web_context.get(), "download-started",
                                  G_CALLBACK(on_download_started), &shell);
}

}  // namespace kelvodrim::shell::gtk
