#include "shell/gtk/run.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "log/log.hpp"
#include "shell/assets.hpp"
#include "shell/bridge.hpp"
#include "shell/events.hpp"
#include "shell/gtk/gobject.hpp"
#include "shell/gtk/quit_signals.hpp"
#include "shell/gtk/tray.hpp"
#include "shell/plugins.hpp"

namespace kelvodrim::shell::gtk {

namespace {

constexpr std::string_view kLogTarget = "shell::gtk";

[[noreturn]] void failed_to_start(const ShellError& error) {
    std::fprintf(stderr, "kelvodrim: the application failed to start: %s\n", error.debug().c_str());
    std::fflush(stderr);
    std::abort();
}

constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
// Set once on the main thread before any other thread starts; read by the link opener.
bool g_cpu_painting_chosen = false;

// Without a GPU render node, the web process's GPU painting runs on Mesa's software rasterizer,
// which paints slower and holds more memory than Skia's own CPU painting. A value the user set
// is kept.
void prefer_cpu_painting_without_gpu() {
    std::error_code error;
    std::filesystem::directory_iterator node("/dev/dri", error);
    for (; !error && node != std::filesystem::directory_iterator(); node.increment(error)) {
        const auto& path = node->path();
        if (path.filename().string().starts_with("renderD") &&
            access(path.c_str(), R_OK | W_OK) == 0)
            return;
    }
    if (g_getenv(kCpuPaintingVariable)) return;
    g_setenv(kCpuPaintingVariable, "1", TRUE);
    g_cpu_painting_chosen = true;
}

// ---- the main loop ----

class GtkLoop final : public MainLoop {
public:
    void post(std::function<void()> task) override {
        // An idle source is always queued, even from the main thread itself.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(task)),
            [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    }
    bool on_main_thread() const noexcept override { return std::this_thread::get_id() == m_main; }
    void quit(int code) override {
        {
            std::lock_guard lock(m_mutex);
            if (m_code) return;
            m_code = code;
        }
        post([] { gtk_main_quit(); });
    }
    int exit_code() const {
        std::lock_guard lock(m_mutex);
        return m_code.value_or(0);
    }

private:
    std::thread::id m_main = std::this_thread::get_id();
    mutable std::mutex m_mutex;
    std::optional<int> m_code;
};

// ---- the window ----

class GtkShellWindow final : public Window {
public:
    GtkShellWindow(std::string label, GtkWidget* window, WebKitWebView* view)
        : m_label(std::move(label)), m_window(window), m_view(view) {}
    const std::string& label() const noexcept override { return m_label; }
    std::vector<std::string> webview_labels() const override { return {m_label}; }

    std::expected<void, ShellError> show() override {
        if (!m_window) return gone();
        gtk_widget_show(m_window);
        return {};
    }
    std::expected<void, ShellError> set_focus() override {
        if (!m_window) return gone();
        // A stale timestamp is dropped by the X server, so the server's own time is used.
        GdkWindow* gdk_window = gtk_widget_get_window(m_window);
        if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) {
            gtk_window_present_with_time(GTK_WINDOW(m_window), gdk_x11_get_server_time(gdk_window));
        } else {
            gtk_window_present(GTK_WINDOW(m_window));
        }
        return {};
    }
    std::expected<void, ShellError> unminimize() override {
        if (!m_window) return gone();
        gtk_window_deiconify(GTK_WINDOW(m_window));
        return {};
    }
    void call_page_callback(std::uint32_t callback_id, const std::string& json_argument) override {
        if (!m_view) return;
        const auto script = callback_script(callback_id, json_argument);
        webkit_web_view_evaluate_javascript(m_view, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    }
    void forget() {
        m_window = nullptr;
        m_view = nullptr;
    }

private:
    static std::expected<void, ShellError> gone() {
        return std::unexpected(ShellError("the window is closed"));
    }
    std::string m_label;
    GtkWidget* m_window;
    WebKitWebView* m_view;
};

// ---- the shell's state for the run (main thread only) ----

struct Shell {
    App* app = nullptr;
    AppContext context;
    RunOptions options;
    std::string policy;
    std::string plugin_scripts;
    WebKitWebContext* web_context = nullptr;
    WebKitUserContentManager* content = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::shared_ptr<GtkShellWindow> shell_window;
    // The key of the page shown, and of the page being loaded.
    std::string current_key;
    std::string pending_key;
};

bool has_prefix(const char* text, std::string_view prefix) {
    return text && std::string_view(text).starts_with(prefix);
}

// A fresh key for the page about to load, in a fresh copy of the injected script.
void renew_key(Shell& shell) {
    shell.pending_key = make_invoke_key();
    const auto source = bridge_script(shell.pending_key, shell.plugin_scripts);
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_remove_all_scripts(shell.content);
    webkit_user_content_manager_add_script(shell.content, script);
    webkit_user_script_unref(script);
}

// ---- responses ----

void finish(WebKitURISchemeRequest* request, int status, std::string_view content_type,
            GBytes* body, const std::vector<std::pair<const char*, std::string>>& headers) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, std::string(content_type).c_str());
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) {
        soup_message_headers_append(soup_headers, name, value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, soup_headers);  // takes it
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void finish_not_found(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// ---- kelvodrim://localhost/: the embedded pages ----

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    constexpr std::string_view prefix = "kelvodrim://localhost/";
    if (!has_prefix(uri, prefix)) {
        finish_not_found(request);
        return;
    }
    std::string path(std::string_view(uri).substr(prefix.size() - 1));
    path = path.substr(0, path.find_first_of("?#"));
    if (path == "/") path = "/index.html";
    const EmbeddedAsset* asset = shell.context.assets.find(path);
    if (!asset) {
        finish_not_found(request);
        return;
    }
    auto bytes = decompress(*asset);
    if (!bytes) {
        // Our own table not decoding is a broken build, not a missing page.
        std::fprintf(stderr, "kelvodrim: %s\n", bytes.error().text().c_str());
        std::abort();
    }
    auto* owned = new std::vector<std::uint8_t>(std::move(*bytes));
    GBytes* body = g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
    finish(request, 200, asset->mime_type, body, {{"Content-Security-Policy", shell.policy}});
    g_bytes_unref(body);
}

// ---- ipc://localhost/<command>: the command channel ----

void finish_ipc(WebKitURISchemeRequest* request, int status, const std::string& json_text) {
    GBytes* body = g_bytes_new(json_text.data(), json_text.size());
    finish(request, status, "application/json", body,
           {{"Access-Control-Allow-Origin", std::string(kPageOrigin)}});
    g_bytes_unref(body);
}

void refuse_ipc(WebKitURISchemeRequest* request, int status, std::string_view text) {
    finish_ipc(request, status, nlohmann::json(std::string(text)).dump());
}

std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
    std::vector<std::uint8_t> body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) return body;
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
        if (n <= 0) break;
        body.insert(body.end(), buffer, buffer + n);
    }
    g_object_unref(stream);
    return body;
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    const char* key =
        headers ? soup_message_headers_get_one(headers, std::string(kInvokeKeyHeader).c_str())
                : nullptr;
    const char* type = headers ? soup_message_headers_get_content_type(headers, nullptr) : nullptr;

    if (!method || std::string_view(method) != "POST") {
        refuse_ipc(request, 405, "the command channel takes POST requests only");
        return;
    }
    if (!origin || std::string_view(origin) != kPageOrigin) {
        refuse_ipc(request, 403, "calls from this origin are refused");
        return;
    }
    if (webkit_uri_scheme_request_get_web_view(request) != shell.view ||
        !has_prefix(webkit_web_view_get_uri(shell.view), "kelvodrim://localhost/")) {
        refuse_ipc(request, 403, "calls from this page are refused");
        return;
    }
    if (!key || *key == '\0' || (key != shell.current_key && key != shell.pending_key)) {
        refuse_ipc(request, 403, "invalid invoke key");
        return;
    }
    auto command = ipc_command(webkit_uri_scheme_request_get_uri(request));
    if (!command) {
        refuse_ipc(request, 404, "no command in the address");
        return;
    }

    auto body = read_body(request);
    Payload payload;
    if (type && std::string_view(type) == "application/octet-stream") {
        payload = std::move(body);
    } else if (body.empty()) {
        payload = nlohmann::json::object();
    } else {
        auto parsed = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
        if (parsed.is_discarded()) {
            refuse_ipc(request, 400, "the body is not valid JSON");
            return;
        }
        payload = std::move(parsed);
    }

    // The request stays alive until its reply is finished on the main thread.
    std::shared_ptr<WebKitURISchemeRequest> held(
        static_cast<WebKitURISchemeRequest*>(g_object_ref(request)), GObjectUnref{});
    ShellHandle handle = shell.app->handle();
    Reply reply([held, handle](Outcome outcome, std::string json_text) {
        handle.dispatch_to_main([held, outcome, text = std::move(json_text)] {
            finish_ipc(held.get(), outcome == Outcome::Resolved ? 200 : 400, text);
        });
    });
    shell.app->route(std::move(*command), std::move(payload), std::move(reply),
                     shell.shell_window->label(), PageOrigin::Local);
}

// ---- navigation, new windows, downloads, printing ----

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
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
    auto& shell = *static_cast<Shell*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) {
        shell.current_key = shell.pending_key;
        // The old page's callbacks are gone with it.
        shell.app->handle().events().forget_window(shell.shell_window->label());
    }
}

std::filesystem::path download_folder() {
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir && *dir)
        return dir;
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

// "name.ext", then "name (1).ext", … : the first that does not exist.
std::filesystem::path free_name(const std::filesystem::path& folder, std::string suggested) {
    suggested = std::filesystem::path(suggested).filename().string();
    if (suggested.empty() || suggested == "." || suggested == "..") suggested = "download";
    std::filesystem::path candidate = folder / suggested;
    const auto stem = candidate.stem().string();
    const auto extension = candidate.extension().string();
    for (int n = 1; std::filesystem::exists(candidate); ++n) {
        candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
    }
    return candidate;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    const auto folder = download_folder();
    g_mkdir_with_parents(folder.c_str(), 0755);
    const auto target = free_name(folder, suggested ? suggested : "");
    gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    // For unattended runs: straight to a PDF file, no dialog.
    if (const char* target = std::getenv("KELVODRIM_PRINT_TO"); target && *target) {
        GtkPrintSettings* settings = gtk_print_settings_new();
        gchar* uri = g_filename_to_uri(target, nullptr, nullptr);
        gtk_print_settings_set_printer(settings, "Print to File");
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        webkit_print_operation_set_print_settings(operation, settings);
        webkit_print_operation_print(operation);
        g_free(uri);
        g_object_unref(settings);
        return TRUE;
    }
    webkit_print_operation_run_dialog(operation, GTK_WINDOW(shell.window));
    return TRUE;
}

// ---- automation ----

WebKitWebView* on_create_automation_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Shell*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "kelvodrim");
    webkit_application_info_set_version(info, static_cast<guint64>(shell.context.version.major),
                                        static_cast<guint64>(shell.context.version.minor),
                                        static_cast<guint64>(shell.context.version.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_automation_view), &shell);
    // When the driver goes away the session is finalized; the program goes with it.
    g_object_weak_ref(
        G_OBJECT(session),
        [](gpointer shell_data, GObject*) {
            static_cast<Shell*>(shell_data)->app->handle().exit(0);
        },
        &shell);
}

// ---- building the window ----

GdkPixbuf* pixbuf_of(const Image& image) {
    GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                                  image.height, image.width * 4);
    g_bytes_unref(bytes);
    return pixbuf;
}

void create_web_context(Shell& shell) {
    shell.web_context = webkit_web_context_new();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(shell.web_context);
    for (const char* scheme : {"kelvodrim", "ipc"}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    webkit_web_context_register_uri_scheme(shell.web_context, "kelvodrim", on_page_request, &shell,
                                           nullptr);
    webkit_web_context_register_uri_scheme(shell.web_context, "ipc", on_ipc_request, &shell,
                                           nullptr);
    g_signal_connect(shell.web_context, "download-started", G_CALLBACK(on_download_started),
                     nullptr);
    if (shell.options.automation == Automation::On) {
        webkit_web_context_set_automation_allowed(shell.web_context, TRUE);
        g_signal_connect(shell.web_context, "automation-started", G_CALLBACK(on_automation_started),
                         &shell);
    }
}

void create_main_window(Shell& shell) {
    const WindowConfig& config = shell.context.windows.at(0);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
    GdkGeometry geometry{};
    geometry.min_width = config.min_width;
    geometry.min_height = config.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    if (config.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
    if (!shell.context.window_icon.rgba.empty()) {
        GdkPixbuf* icon = pixbuf_of(shell.context.window_icon);
        gtk_window_set_icon(GTK_WINDOW(window), icon);
        g_object_unref(icon);
    }

    shell.content = webkit_user_content_manager_new();
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context, "user-content-manager",
                     shell.content, "is-controlled-by-automation",
                     shell.options.automation == Automation::On ? TRUE : FALSE, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    if (shell.options.automation == Automation::On) {
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    }
    // Without a menu of our own, the view's context menu offers nothing useful here.
    g_signal_connect(view, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                    WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                     nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &shell);
    g_signal_connect(view, "print", G_CALLBACK(on_print), &shell);
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                         auto& s = *static_cast<Shell*>(data);
                         if (s.window) gtk_widget_destroy(s.window);
                     }),
                     &shell);
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto& s = *static_cast<Shell*>(data);
                         s.shell_window->forget();
                         s.app->handle().remove_window(s.shell_window->label());
                         s.window = nullptr;
                         s.view = nullptr;
                         // Closing the one window ends the program.
                         s.app->handle().exit(0);
                     }),
                     &shell);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

    shell.window = window;
    shell.view = view;
    shell.shell_window = std::make_shared<GtkShellWindow>(config.label, window, view);
    shell.app->handle().add_window(shell.shell_window);

    renew_key(shell);
    const std::string address = std::string(kPageOrigin) + "/" + config.url;
    webkit_web_view_load_uri(view, address.c_str());
    if (config.visible) gtk_widget_show_all(window);
}

}  // namespace

std::expected<void, ShellError> launch_default_uri(const std::string& uri) {
    // Our web view's painting choice is not handed on to the program the link opens in.
    GAppLaunchContext* launch = g_app_launch_context_new();
    if (g_cpu_painting_chosen) g_app_launch_context_unsetenv(launch, kCpuPaintingVariable);
    GError* error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(uri.c_str(), launch, &error);
    g_object_unref(launch);
    if (!opened) {
        ShellError failure(error ? error->message : "cannot open " + uri);
        if (error) g_error_free(error);
        return std::unexpected(std::move(failure));
    }
    return {};
}

int run(AppBuilder builder, AppContext context, RunOptions options) {
    prefer_cpu_painting_without_gpu();
    if (!gtk_init_check(nullptr, nullptr)) failed_to_start(ShellError("cannot open the display"));
    if (context.windows.empty()) failed_to_start(ShellError("no window is configured"));

    auto loop = std::make_shared<GtkLoop>();
    App app(std::move(builder), context.identifier, context.permissions, loop);
    end_loop_on_quit_signals(app.handle());

    // Lives for the whole run; the signal handlers point at it.
    static Shell shell;
    shell.app = &app;
    shell.options = options;
    shell.policy = served_policy(context.csp, context.assets);
    shell.plugin_scripts = app.plugin_page_scripts();
    shell.context = std::move(context);
    create_web_context(shell);

    if (auto icon = install_tray_icon(app.handle(), shell.context.tray.icon); !icon) {
        KLOG(log::Level::Warn, kLogTarget, "tray icon not created", {"err", icon.error().debug()});
    }

    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto& s = *static_cast<Shell*>(data);
            create_main_window(s);
            if (!s.app->run_setup()) {
                // The report is written; nothing else of the run may happen.
                std::exit(1);
            }
            return G_SOURCE_REMOVE;
        },
        &shell, nullptr);

    gtk_main();
    return loop->exit_code();
}

}  // namespace kelvodrim::shell::gtk
