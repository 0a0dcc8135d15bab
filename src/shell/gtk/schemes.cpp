#include "shell/gtk/schemes.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "shell/assets.hpp"
#include "shell/bridge.hpp"
#include "shell/gtk/window.hpp"

namespace kelvodrim::shell::gtk {

namespace {

bool has_prefix(const char* text, std::string_view prefix) {
    return text && std::string_view(text).starts_with(prefix);
}

void finish(WebKitURISchemeRequest* request, int status, std::string_view content_type,
            GBytes* body, const std::vector<std::pair<const char*, std::string>>& headers) {
    GRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
    GRef<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(
        stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), std::string(content_type).c_str());
    SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers) {
        soup_message_headers_append(soup_headers, name, value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);  // takes it
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_not_found(WebKitURISchemeRequest* request) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// ---- kelvodrim://localhost/: the embedded pages ----

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& shell = *static_cast<GtkShell*>(data);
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
    GBytesRef body(g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned));
    finish(request, 200, asset->mime_type, body.get(), {{"Content-Security-Policy", shell.policy}});
}

// ---- ipc://localhost/<command>: the command channel ----

void finish_ipc(WebKitURISchemeRequest* request, int status, const std::string& json_text) {
    GBytesRef body(g_bytes_new(json_text.data(), json_text.size()));
    finish(request, status, "application/json", body.get(),
           {{"Access-Control-Allow-Origin", std::string(kPageOrigin)}});
}

void refuse_ipc(WebKitURISchemeRequest* request, int status, std::string_view text) {
    finish_ipc(request, status, nlohmann::json(std::string(text)).dump());
}

std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
    std::vector<std::uint8_t> body;
    GRef<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) return body;
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        gssize n = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, nullptr);
        if (n <= 0) break;
        body.insert(body.end(), buffer, buffer + n);
    }
    return body;
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& shell = *static_cast<GtkShell*>(data);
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
    std::shared_ptr<WebKitURISchemeRequest> held(add_ref(request).release(), GObjectUnref{});
    ShellHandle handle = shell.app.handle();
    Reply reply([held, handle](Outcome outcome, std::string json_text) {
        handle.dispatch_to_main([held, outcome, text = std::move(json_text)] {
            finish_ipc(held.get(), outcome == Outcome::Resolved ? 200 : 400, text);
        });
    });
    shell.app.route(std::move(*command), std::move(payload), std::move(reply),
                    shell.shell_window->label(), PageOrigin::Local);
}

}  // namespace

void register_schemes(GtkShell& shell) {
    WebKitWebContext* context = shell.web_context.get();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    for (const char* scheme : {"kelvodrim", "ipc"}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    webkit_web_context_register_uri_scheme(context, "kelvodrim", on_page_request, &shell, nullptr);
    webkit_web_context_register_uri_scheme(context, "ipc", on_ipc_request, &shell, nullptr);
}

}  // namespace kelvodrim::shell::gtk
