/*
 * Defines the shell's standard plug-ins and the factories that make them. Each reads its arguments
 * from an object payload through argument() and answers its Reply on every path, by resolving with
 * JSON text or rejecting with a plain text. Several plug-ins reject every command with
 * unavailable_text. The opener, os, process and event plug-ins do real work through the launcher,
 * uname and the environment, app.exit, and the application's event registry. add_standard_plugins
 * registers seven of them in a fixed order; the event plug-in comes from make_event_plugin on its
 * own.
 */
#include "shell/plugins.hpp"

#include <sys/utsname.h>

#include <array>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>

#include "shell/app.hpp"
#include "shell/events.hpp"
#include "shell/global_shortcut.hpp"

namespace kelvodrim::shell {

namespace {

using nlohmann::json;

const json* arguments(const Payload& payload) {
    return payload.json();
}

// The value under `key` of an object payload, or null.
const json* argument(const Payload& payload, std::string_view key) {
    const json* args = arguments(payload);
    if (!args || !args->is_object()) return nullptr;
    auto it = args->find(key);
    // A key present with a JSON null value counts as absent, so {"code": null} behaves like {}. A
    // payload that is bytes, or JSON other than an object, yields null for every key.
    return it == args->end() || it->is_null() ? nullptr : &*it;
}

std::string missing_text(std::string_view command, std::string_view key) {
    // For example, command open with key path gives "invalid args `path` for command `open`:
    // command open missing required key path".
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: command " + std::string(command) + " missing required key " + std::string(key);
}

// A JSON number that is a whole id in 0..2^32-1.
std::optional<std::uint32_t> as_id(const json* value) {
    // Only integer JSON numbers qualify, so 3.0 or "3" yields nullopt. The unsigned and signed
    // branches each check the range: 4294967296 and -1 both yield nullopt, while 4294967295
    // passes.
    if (!value || !value->is_number_integer()) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > UINT32_MAX) return std::nullopt;
        return static_cast<std::uint32_t>(n);
    }
    const auto n = value->get<std::int64_t>();
    if (n < 0 || n > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

bool valid_event_name(std::string_view name) {
    // Only ASCII letters, digits and - / : _ are accepted, so "app:ready" and "a/b_c-1" pass,
    // while "" and "a b" fail.
    if (name.empty()) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '/' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

class SimplePlugin : public Plugin {
public:
    explicit SimplePlugin(std::string_view name) : m_name(name) {}
    std::string_view name() const noexcept override { return m_name; }
    // Rejects every command, for example "plugin:notification|notify is not available in this
    // shell".
    void handle(const AppHandle&, PluginCall call) override {
        call.reply.reject_text(unavailable_text(m_name, call.command));
    }

private:
    // A view, not a copy, so the text passed to the constructor must outlive the plug-in.
    std::string_view m_name;
};

class OpenerPlugin final : public Plugin {
public:
    explicit OpenerPlugin(UriLauncher launcher) : m_launcher(std::move(launcher)) {}
    std::string_view name() const noexcept override { return "shell"; }

    // The script handles only unmodified left clicks on links whose target is _blank and whose
    // scheme the regex accepts. It then cancels the navigation and sends the href through
    // plugin:shell|open, which repeats the same prefix check in may_open_externally.
    std::string page_script() const override {
        // Bubbling phase, so a page's own handler that prevents the default still wins.
        return R"JS(window.addEventListener("click", function (event) {
  if (event.defaultPrevented || event.button !== 0) return;
  var link = event.target instanceof Element ? event.target.closest("a") : null;
  if (!link || link.target !== "_blank") return;
  var href = link.href;
  if (!/^(http:\/\/|https:\/\/|mailto:|tel:)/.test(href)) return;
  event.preventDefault();
  window.__KELVODRIM_SHELL__.invoke("plugin:shell|open", { path: href }).catch(function (e) {
    console.error(e);
  });
});)JS";
    }

    void handle(const AppHandle&, PluginCall call) override {
        if (call.command != "open") {
            call.reply.reject_text(unavailable_text(name(), call.command));
            return;
        }
        // A missing, null or non-string path gets the missing-key text.
        const json* path = argument(call.payload, "path");
        if (!path || !path->is_string()) {
            call.reply.reject_text(missing_text("open", "path"));
            return;
        }
        const auto uri = path->get<std::string>();
        // The prefix check is repeated here because a page can call plugin:shell|open directly,
        // not only through the click script.
        if (!may_open_externally(uri)) {
            call.reply.reject_text("opening " + uri + " is not allowed");
            return;
        }
        // With no launcher configured, the call is rejected with "no launcher" rather than left
        // unanswered.
        auto opened =
            m_launcher
                ? m_launcher(uri)
                : std::expected<void, ShellError>(std::unexpected(ShellError("no launcher")));
        if (opened) {
            call.reply.resolve("null");
        } else {
            call.reply.reject_text(opened.error().text());
        }
    }

private:
    UriLauncher m_launcher;
};

class DialogPlugin final : public SimplePlugin {
public:
    DialogPlugin() : SimplePlugin("dialog") {}
    // The permission set grants neither `message` nor `ask`, so alert does nothing and
    // confirm answers no; the refusal is written to the console.
    std::string page_script() const override {
        return R"JS(var refused = function (e) { console.error(e); };
window.alert = function (message) {
  window.__KELVODRIM_SHELL__
    .invoke("plugin:dialog|message", { message: String(message), kind: "info" })
    .catch(refused);
};
window.confirm = function (message) {
  window.__KELVODRIM_SHELL__
    .invoke("plugin:dialog|ask", { message: String(message), kind: "info" })
    .catch(refused);
  return false;
};)JS";
    }
};

class FsPlugin final : public SimplePlugin {
public:
    FsPlugin() : SimplePlugin("fs") {}
    void handle(const AppHandle& app, PluginCall call) override {
        // The scope allows no path at all.
        if (const json* path = argument(call.payload, "path"); path && path->is_string()) {
            call.reply.reject_text("forbidden path: " + path->get<std::string>());
            return;
        }
        SimplePlugin::handle(app, std::move(call));
    }
};

std::optional<std::string> locale_from_environment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // An unset or empty variable moves the search to the next one.
        if (!value || !*value) continue;
        std::string text(value);
        // Cuts at the first '.' or '@', so "en_US.UTF-8" becomes "en_US" and then "en-US", and
        // "de_DE@euro" becomes "de-DE".
        text = text.substr(0, text.find_first_of(".@"));
        // A C or POSIX value ends the search with nullopt; a later variable such as LANG is not
        // consulted.
        if (text == "C" || text == "POSIX") return std::nullopt;
        for (auto& c : text) {
            if (c == '_') c = '-';
        }
        return text;
    }
    return std::nullopt;
}

class OsPlugin final : public Plugin {
public:
    OsPlugin() {
        utsname info{};
        // If uname fails, version and arch stay empty strings in both the page script and the
        // replies.
        if (uname(&info) == 0) {
            m_version = info.release;
            m_arch = info.machine;
        }
    }
    std::string_view name() const noexcept override { return "os"; }

    std::string page_script() const override {
        const json facts = {{"os_type", "linux"},
                            {"version", m_version},
                            {"family", "unix"},
                            {"arch", m_arch},
                            {"eol", "\n"}};
        // defineProperty with only a value makes the property read-only and non-configurable, and
        // the object is frozen, so page code cannot change these facts.
        return "Object.defineProperty(window, \"__KELVODRIM_OS__\", { value: Object.freeze(" +
               facts.dump() + ") });";
    }

    void handle(const AppHandle&, PluginCall call) override {
        json value;
        const auto& c = call.command;
        if (c == "platform" || c == "os_type") {
            value = "linux";
        } else if (c == "family") {
            value = "unix";
        } else if (c == "arch") {
            value = m_arch;
        } else if (c == "version") {
            value = m_version;
        } else if (c == "exe_extension") {
            value = "";
        } else if (c == "locale") {
            // With no usable locale, value stays JSON null and the reply resolves with "null".
            if (auto locale = locale_from_environment()) value = *locale;
        } else {
            call.reply.reject_text(unavailable_text(name(), c));
            return;
        }
        call.reply.resolve(value.dump());
    }

private:
    std::string m_version;
    std::string m_arch;
};

class ProcessPlugin final : public SimplePlugin {
public:
    ProcessPlugin() : SimplePlugin("process") {}
    void handle(const AppHandle& app, PluginCall call) override {
        if (call.command != "exit") {
            SimplePlugin::handle(app, std::move(call));
            return;
        }
        int code = 0;
        if (const json* value = argument(call.payload, "code")) {
            if (!value->is_number_integer()) {
                call.reply.reject_text("invalid args `code` for command `exit`: not an integer");
                return;
            }
            // An integer is required when code is given; an absent or null code exits with 0.
            code = value->get<int>();
        }
        // The reply is answered before app.exit runs, so it is settled whatever exit does next.
        call.reply.resolve("null");
        app.exit(code);
    }
};

class EventPlugin final : public Plugin {
public:
    std::string_view name() const noexcept override { return "event"; }

    void handle(const AppHandle& app, PluginCall call) override {
        const auto& c = call.command;
        // The event name is checked before the command is dispatched, so even an unknown command
        // with a bad or missing event gets the event error first.
        const json* event = argument(call.payload, "event");
        if (!event || !event->is_string()) {
            call.reply.reject_text(missing_text(c, "event"));
            return;
        }
        const auto event_name = event->get<std::string>();
        if (!valid_event_name(event_name)) {
            call.reply.reject_text(
                "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
            return;
        }
        if (c == "listen") {
            const auto handler = as_id(argument(call.payload, "handler"));
            if (!handler) {
                call.reply.reject_text(missing_text(c, "handler"));
                return;
            }
            // The listener is recorded for the calling window, and the reply resolves with the new
            // id as a JSON number.
            auto id = app.events().listen(event_name, call.window_label, *handler);
            call.reply.resolve(json(id).dump());
        } else if (c == "unlisten") {
            const auto id = as_id(argument(call.payload, "eventId"));
            if (!id) {
                call.reply.reject_text(missing_text(c, "eventId"));
                return;
            }
            app.events().unlisten(event_name, *id);
            call.reply.resolve("null");
        } else if (c == "emit" || c == "emit_to") {
            const json* payload = argument(call.payload, "payload");
            auto sent = app.emit(event_name, payload ? *payload : json(nullptr));
            if (sent) {
                call.reply.resolve("null");
            } else {
                call.reply.reject_text(sent.error().text());
            }
        } else {
            call.reply.reject_text(unavailable_text(name(), c));
        }
    }
};

}  // namespace

bool may_open_externally(std::string_view uri) {
    constexpr std::array<std::string_view, 4> prefixes = {"http://", "https://", "mailto:", "tel:"};
    for (auto prefix : prefixes) {
        if (uri.starts_with(prefix) && uri.size() > prefix.size()) return true;
    }
    return false;
}

std::string unavailable_text(std::string_view plugin, std::string_view command) {
    return "plugin:" + std::string(plugin) + "|" + std::string(command) +
           " is not available in this shell";
}

std::unique_ptr<Plugin> make_opener_plugin(UriLauncher launcher) {
    return std::make_unique<OpenerPlugin>(std::move(launcher));
}
std::unique_ptr<Plugin> make_dialog_plugin() {
    return std::make_unique<DialogPlugin>();
}
std::unique_ptr<Plugin> make_fs_plugin() {
    return std::make_unique<FsPlugin>();
}
std::unique_ptr<Plugin> make_notification_plugin() {
    return std::make_unique<SimplePlugin>("notification");
}
std::unique_ptr<Plugin> make_os_plugin() {
    return std::make_unique<OsPlugin>();
}
std::unique_ptr<Plugin> make_process_plugin() {
    return std::make_unique<ProcessPlugin>();
}
std::unique_ptr<Plugin> make_event_plugin() {
    return std::make_unique<EventPlugin>();
}

void add_standard_plugins(AppBuilder& builder, UriLauncher launcher,
                          GlobalShortcutFactory shortcuts) {
    // The order here is the registration order, which is also the order in which each plug-in's
    // initialize runs.
    builder.plugin(make_opener_plugin(std::move(launcher)))
        .plugin(make_dialog_plugin())
        .plugin(make_fs_plugin())
        .plugin(make_notification_plugin())
        .plugin(make_global_shortcut_plugin(std::move(shortcuts)))
        .plugin(make_os_plugin())
        .plugin(make_process_plugin());
}

}  // namespace kelvodrim::shell
