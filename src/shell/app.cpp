/*
 * Collects plug-ins, a set-up hook and an invoke handler in AppBuilder, then moves them into App,
 * which owns the shared AppHandle and an event plug-in of its own. route sends "plugin:" calls
 * through the permission set to a plug-in and every other name to the invoke handler, answering
 * the reply itself when neither takes the call. run_setup runs the hook at most once and writes a
 * report to standard error when it fails.
 */
#include "shell/app.hpp"

#include <cstdio>
#include <utility>

#include "shell/plugins.hpp"

namespace kelvodrim::shell {

AppBuilder& AppBuilder::plugin(std::unique_ptr<Plugin> plugin) {
    m_plugins.add(std::move(plugin));
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    // A later call replaces the earlier hook, so only the last one set ever runs.
    m_setup = std::move(hook);
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
    m_handler = std::move(handler);
    return *this;
}

App::App(AppBuilder builder, std::string identifier, PermissionSet permissions,
         std::shared_ptr<MainLoop> loop)
    : m_handle(AppHandle::create(std::move(identifier), std::move(loop))),
      m_plugins(std::move(builder.m_plugins)),
      m_event_plugin(make_event_plugin()),
      m_permissions(std::move(permissions)),
      m_setup(std::move(builder.m_setup)),
      m_handler(std::move(builder.m_handler)) {
    // The event plug-in's initialize runs before any registered plug-in's.
    m_event_plugin->initialize(m_handle);
    for (const auto& plugin : m_plugins.plugins()) plugin->initialize(m_handle);
}

void App::route(std::string command, Payload payload, Reply reply, std::string webview_label,
                PageOrigin origin) {
    if (command.starts_with("plugin:")) {
        auto key = parse_plugin_key(command);
        // An unparsable name and a denied permission get the same refusal text, so the page cannot
        // tell them apart.
        if (!key || !m_permissions.allows(command, webview_label, origin)) {
            reply.reject_text(refusal_text(command, webview_label));
            return;
        }
        // The event plug-in's name is checked first, so a registered plug-in with that same name
        // is never reached.
        Plugin* plugin = key->plugin == m_event_plugin->name() ? m_event_plugin.get()
                                                               : m_plugins.find(key->plugin);
        if (!plugin) {
            reply.reject_text(unavailable_text(key->plugin, key->command));
            return;
        }
        plugin->handle(m_handle, PluginCall{std::string(key->command), std::move(payload),
                                            std::move(reply), std::move(webview_label)});
        return;
    }

    Invoke invoke{command, std::move(payload), std::move(reply), std::move(webview_label),
                  m_handle.state()};
    // A handler that does not take the call leaves the record, reply included, untouched.
    if (!m_handler || !m_handler(std::move(invoke)))
        invoke.reply.reject_text("Command " + command + " not found");
}

std::string App::plugin_page_scripts() const {
    std::string scripts;
    for (const auto& plugin : m_plugins.plugins()) {
        auto script = plugin->page_script();
        if (script.empty()) continue;
        // Each script runs inside its own function, so its var and function declarations stay out
        // of the page's global scope; "var a=1" becomes "(function(){\nvar a=1\n})();\n".
        scripts += "(function(){\n" + script + "\n})();\n";
    }
    return scripts;
}

std::expected<void, ErrorSourcePtr> App::run_setup() {
    if (!m_setup) return {};
    // Clearing the hook before calling it makes any later run_setup return success at once, even
    // after a failure.
    auto hook = std::exchange(m_setup, nullptr);
    // The hook receives the App, so it can call explain_setup_failure before it returns its error.
    auto result = hook(*this);
    if (!result) {
        auto report = setup_failure_report(*result.error());
        std::fwrite(report.data(), 1, report.size(), stderr);
        std::fflush(stderr);
    }
    return result;
}

std::string setup_failure_report(const ErrorSource& error) {
    return "kelvodrim: the application could not be set up: " + error.message() + "\n";
}

}  // namespace kelvodrim::shell
