#pragma once
// Shell plug-ins and their registry. A page reaches a plug-in as `plugin:<name>|<command>`,
// only after the permission check.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_handle.hpp"
#include "shell/invoke.hpp"

namespace kelvodrim::shell {

struct PluginCall {
    std::string command;  // the part after "|"
    Payload payload;
    Reply reply;
    std::string window_label;
};

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string_view name() const noexcept = 0;
    // Once, on the main thread, in registration order, while the application is built.
    virtual void initialize(const AppHandle&) {}
    // Injected at document start into the main frame of own pages; may be empty.
    virtual std::string page_script() const { return {}; }
    // Main thread. Must answer the reply (now or later).
    virtual void handle(const AppHandle& app, PluginCall call) = 0;
};

class PluginRegistry {
public:
    // A later plug-in of the same name replaces the earlier one in its place.
    void add(std::unique_ptr<Plugin> plugin);
    Plugin* find(std::string_view name) const noexcept;
    const std::vector<std::unique_ptr<Plugin>>& plugins() const noexcept { return m_plugins; }

private:
    std::vector<std::unique_ptr<Plugin>> m_plugins;
};

// "plugin:<name>|<command>" split in two; nullopt when the text is not of that form.
struct PluginKey {
    std::string_view plugin;
    std::string_view command;
};
std::optional<PluginKey> parse_plugin_key(std::string_view invoke_name);

}  // namespace kelvodrim::shell
