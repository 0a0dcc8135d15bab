// The floor for the shell benchmarks: a bare WebKitGTK window that loads an empty page from a
// custom scheme and echoes calls over the same kind of ipc:// channel (fetch POST, answered on the
// main thread), driven by WebKitWebDriver like the program.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

namespace {

// The one view of the program. on_create_view hands it to each automation session that asks for a
// web view, so the driver controls this window rather than a new one.
WebKitWebView* g_view = nullptr;

void finish(WebKitURISchemeRequest* request, const char* type, GBytes* body, bool cors) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_content_type(response, type);
    if (cors) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                                    "kelvodrim://localhost");
        webkit_uri_scheme_response_set_http_headers(response, headers);
    }
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void on_page(WebKitURISchemeRequest* request, gpointer) {
    static const char page[] =
        "<!doctype html><html><head><title>peer</title></head><body></body></html>";
    GBytes* body = g_bytes_new_static(page, sizeof page - 1);
    finish(request, "text/html", body, false);
    g_bytes_unref(body);
}

// Echoes the POST body back unchanged, read in 64 KiB chunks until the stream reports end or
// error. With no body the reply is empty, which the injected script turns into null.
void on_ipc(WebKitURISchemeRequest* request, gpointer) {
    std::string text;
    if (GInputStream* stream = webkit_uri_scheme_request_get_http_body(request)) {
        char buffer[65536];
        gssize n;
        while ((n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        g_object_unref(stream);
    }
    GBytes* body = g_bytes_new(text.data(), text.size());
    finish(request, "application/json", body, true);
    g_bytes_unref(body);
}

WebKitWebView* on_create_view(WebKitAutomationSession*, gpointer) {
    return g_view;
}

// Names the application for the driver's session. It quits the main loop once the session object
// is finalized, so the process ends with the session.
void on_automation(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "kelvodrim");
    webkit_application_info_set_version(info, 0, 1, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_view), nullptr);
    g_object_weak_ref(
        G_OBJECT(session), [](gpointer, GObject*) { gtk_main_quit(); }, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    for (const char* scheme : {"kelvodrim", "ipc"}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    webkit_web_context_register_uri_scheme(context, "kelvodrim", on_page, nullptr, nullptr);
    webkit_web_context_register_uri_scheme(context, "ipc", on_ipc, nullptr, nullptr);
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation), nullptr);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const char* script =
        "window.__KELVODRIM_SHELL__ = { invoke: (cmd, args = {}) => fetch('ipc://localhost/' + "
        "encodeURIComponent(cmd), { method: 'POST', headers: { 'Content-Type': "
        "'application/json' }, body: JSON.stringify(args) }).then((r) => r.text()).then((t) => "
        "t.length ? JSON.parse(t) : null) };";
    WebKitUserScript* user_script =
        webkit_user_script_new(script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user_script);
    webkit_user_script_unref(user_script);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1100, 720);
    // Marked as controlled by automation so WebKitWebDriver may drive it; closing it also quits
    // the main loop.
    g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                          "user-content-manager", content,
                                          "is-controlled-by-automation", TRUE, nullptr));
    g_signal_connect(g_view, "close",
                     G_CALLBACK(+[](WebKitWebView*, gpointer) { gtk_main_quit(); }), nullptr);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_view));
    webkit_web_view_load_uri(g_view, "kelvodrim://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
