#pragma once
// The application: the builder start-up fills, the plug-ins, and the road of every page call.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "error.hpp"
#include "shell/app_handle.hpp"
#include "shell/invoke.hpp"
#include "shell/main_loop.hpp"
#include "shell/permissions.hpp"
#include "shell/plugin.hpp"

namespace kelvodrim::shell {

class App;

// What a person is told when the set-up fails, in the pages' language: what happened, then the
// file it concerns and what to check.
struct SetupNotice {
    std::string headline;
    std::string details;
};

// Returns the error whose Display text the set-up failure report carries.
using SetupHook = std::function<std::expected<void, ErrorSourcePtr>(App&)>;

class AppBuilder {
public:
    AppBuilder& plugin(std::unique_ptr<Plugin> plugin);
    AppBuilder& setup(SetupHook hook);
    AppBuilder& invoke_handler(InvokeHandler handler);

private:
    friend class App;
    PluginRegistry m_plugins;
    SetupHook m_setup;
    InvokeHandler m_handler;
};

class App {
public:
    // Initialises the plug-ins in registration order; call on the main thread.
    App(AppBuilder builder, std::string identifier, PermissionSet permissions,
        std::shared_ptr<MainLoop> loop);
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    AppHandle handle() const { return m_handle; }
    const PluginRegistry& plugins() const noexcept { return m_plugins; }
    const PermissionSet& permissions() const noexcept { return m_permissions; }

    // One page call, on the main thread. Plug-in calls pass the permission check first;
    // every other name goes to the invoke handler. The reply is always answered: what a
    // plug-in or the handler throws goes on to the caller, the reply answered as Failed when
    // the throw dropped it.
    void route(std::string command, Payload payload, Reply reply, std::string webview_label,
               PageOrigin origin);

    // The plug-ins' page scripts, in registration order.
    std::string plugin_page_scripts() const;

    // Runs the set-up hook once. On failure: the report on standard error; the caller exits.
    std::expected<void, ErrorSourcePtr> run_setup();

    // The hook's words for its failure, set before it returns the error; without them the
    // shell shows the report.
    void explain_setup_failure(SetupNotice notice) { m_setup_notice = std::move(notice); }
    const std::optional<SetupNotice>& setup_notice() const noexcept { return m_setup_notice; }

private:
    AppHandle m_handle;
    PluginRegistry m_plugins;
    std::unique_ptr<Plugin> m_event_plugin;
    PermissionSet m_permissions;
    SetupHook m_setup;
    InvokeHandler m_handler;
    std::optional<SetupNotice> m_setup_notice;
};

// The set-up failure report as written to standard error.
std::string setup_failure_report(const ErrorSource& error);

}  // namespace kelvodrim::shell
