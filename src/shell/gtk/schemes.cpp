#include "shell/gtk/schemes.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/fatal.hpp"
#include "shell/assets.hpp"
#include "shell/bridge.hpp"
#include "shell/callback_guard.hpp"
#include "shell/channel.hpp"
#include "shell/gtk/window.hpp"
#include "shell/text.hpp"

namespace kelvodrim::shell::gtk {

namespace {

bool is_shown_page(const char* uri) {
    return uri && is_page_address(uri);
}

// ---- a response body handed over in one turn of the main loop ----

// WebKit reads a response 8 KB at a time, and from a plain memory stream each piece comes in a
// turn of the main loop of its own, behind whatever else the main thread has queued at start-up
// (the page script is 128 pieces). Reads of this stream complete at once, so WebKit sends the
// whole body on in the turn that finishes the request.
struct WholeBodyStream {
    GMemoryInputStream parent;
};
struct WholeBodyStreamClass {
    GMemoryInputStreamClass parent;
};

// The memory stream's own class, for its synchronous read.
GInputStreamClass* g_memory_stream_class = nullptr;

void read_at_once(GInputStream* stream, void* buffer, gsize count, int, GCancellable* cancellable,
                  GAsyncReadyCallback callback, gpointer user_data) noexcept {
    GError* error = nullptr;
    const gssize read = g_memory_stream_class->read_fn(stream, buffer, count, cancellable, &error);
    // No callback of its own: the task only carries the result to finish_read below.
    GTask* task = g_task_new(stream, cancellable, nullptr, nullptr);
    if (read < 0) {
        g_task_return_error(task, error);
    } else {
        g_task_return_int(task, read);
    }
    callback(G_OBJECT(stream), G_ASYNC_RESULT(task), user_data);
    g_object_unref(task);
}

gssize finish_read(GInputStream*, GAsyncResult* result, GError** error) noexcept {
    return g_task_propagate_int(G_TASK(result), error);
}

void init_whole_body_stream_class(gpointer type, gpointer) noexcept {
    g_memory_stream_class = static_cast<GInputStreamClass*>(g_type_class_peek_parent(type));
    auto* input = static_cast<GInputStreamClass*>(type);
    input->read_async = read_at_once;
    input->read_finish = finish_read;
}

GType whole_body_stream_type() {
    static const GType type = g_type_register_static_simple(
        G_TYPE_MEMORY_INPUT_STREAM, "KelvodrimWholeBodyStream", sizeof(WholeBodyStreamClass),
        init_whole_body_stream_class, sizeof(WholeBodyStream), nullptr, GTypeFlags{});
    return type;
}

GInputStream* whole_body_stream_new(GBytes* body) {
    auto* stream = G_INPUT_STREAM(g_object_new(whole_body_stream_type(), nullptr));
    g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream), body);
    return stream;
}

void finish(WebKitURISchemeRequest* request, int status, std::string_view content_type,
            GBytes* body, const std::vector<std::pair<const char*, std::string>>& headers) {
    GRef<GInputStream> stream(whole_body_stream_new(body));
    GRef<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body))));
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

void free_page_bytes(gpointer bytes) noexcept {
    delete static_cast<std::vector<std::uint8_t>*>(bytes);
}

void serve_page(GtkRun& shell, WebKitURISchemeRequest* request) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const EmbeddedAsset* asset = uri ? page_asset(uri, shell.context.assets) : nullptr;
    if (!asset) {
        finish_not_found(request);
        return;
    }
    auto bytes = decompress(*asset);
    if (!bytes) {
        // Our own table not decoding is a broken build, not a missing page.
        fatal(bytes.error().text());
    }
    auto* owned = new std::vector<std::uint8_t>(std::move(*bytes));
    GBytesRef body(
        g_bytes_new_with_free_func(owned->data(), owned->size(), free_page_bytes, owned));
    finish(request, 200, asset->mime_type, body.get(), {{"Content-Security-Policy", shell.policy}});
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
    // The request is finished last of all, so after a throw it is still open: it fails.
    guard_c_callback(
        "a page request", [&] { serve_page(*static_cast<GtkRun*>(data), request); },
        [request](std::string_view) {
            GErrorPtr error(
                g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the page could not be served"));
            webkit_uri_scheme_request_finish_error(request, error.get());
        });
}

// ---- ipc://localhost/<command>: the command channel ----

void finish_ipc(WebKitURISchemeRequest* request, int status, const std::string& json_text) {
    GBytesRef body(g_bytes_new(json_text.data(), json_text.size()));
    finish(request, status, "application/json", body.get(),
           {{"Access-Control-Allow-Origin", std::string(kPageOrigin)}});
}

// One page call's request, alive until it is finished, and finished once: by the gate's
// refusal, by the call's reply, or as failed when a throw stops the call before it has one.
// Main thread only.
class IpcRequest {
public:
    explicit IpcRequest(WebKitURISchemeRequest* request) : m_request(add_ref(request)) {}
    WebKitURISchemeRequest* get() const noexcept { return m_request.get(); }
    void finish(int status, const std::string& json_text) {
        if (!m_request) return;
        finish_ipc(m_request.get(), status, json_text);
        m_request.reset();
    }

private:
    GRef<WebKitURISchemeRequest> m_request;
};

int ipc_status(Outcome outcome) {
    switch (outcome) {
        case Outcome::Resolved:
            return 200;
        case Outcome::Rejected:
            return 400;
        case Outcome::Failed:
            return 500;
    }
    return 500;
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

std::optional<std::string_view> text_or_none(const char* text) {
    if (!text) return std::nullopt;
    return std::string_view(text);
}

void accept_ipc(GtkRun& shell, const std::shared_ptr<IpcRequest>& pending) {
    WebKitURISchemeRequest* request = pending->get();
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const auto header = [headers](const char* name) -> std::optional<std::string_view> {
        return headers ? text_or_none(soup_message_headers_get_one(headers, name)) : std::nullopt;
    };
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const auto body = read_body(request);
    ChannelRequest described;
    described.method = text_or_none(webkit_uri_scheme_request_get_http_method(request));
    described.origin = header("Origin");
    described.invoke_key = header(std::string(kInvokeKeyHeader).c_str());
    described.content_type =
        headers ? text_or_none(soup_message_headers_get_content_type(headers, nullptr))
                : std::nullopt;
    described.uri = uri ? std::string_view(uri) : std::string_view();
    described.body = body;
    described.from_own_page = webkit_uri_scheme_request_get_web_view(request) == shell.view &&
                              is_shown_page(webkit_web_view_get_uri(shell.view));
    auto call = accept_call(described, {shell.current_key, shell.pending_key});
    if (!call) {
        pending->finish(call.error().status, json_string(call.error().text));
        return;
    }

    AppHandle handle = shell.app.handle();
    Reply reply([pending, handle](Outcome outcome, std::string json_text) {
        handle.dispatch_to_main([pending, outcome, text = std::move(json_text)] {
            pending->finish(ipc_status(outcome), text);
        });
    });
    // What a plug-in or the command handler throws comes back through here; a reply it
    // dropped on the way has answered as failed already.
    shell.app.route(std::move(call->command), std::move(call->payload), std::move(reply),
                    shell.view_window->label(), PageOrigin::Local);
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
    std::shared_ptr<IpcRequest> pending;
    guard_c_callback(
        "the command channel",
        [&] {
            pending = std::make_shared<IpcRequest>(request);
            accept_ipc(*static_cast<GtkRun*>(data), pending);
        },
        [&](std::string_view) {
            const std::string text = json_string("the call could not be accepted");
            if (pending) {
                pending->finish(500, text);  // nothing when its reply has answered
            } else {
                finish_ipc(request, 500, text);
            }
        });
}

}  // namespace

void register_schemes(GtkRun& shell) {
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
