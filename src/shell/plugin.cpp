/*
 * The registry keeps plug-ins in registration order with one per name, and find returns the first
 * match by a linear scan.
 */
#include "shell/plugin.hpp"

#include <algorithm>

namespace kelvodrim::shell {

void PluginRegistry::add(std::unique_ptr<Plugin> plugin) {
    auto same =
        std::ranges::find_if(m_plugins, [&](const auto& p) { return p->name() == plugin->name(); });
    if (same != m_plugins.end()) {
        *same = std::move(plugin);
    } else {
        m_plugins.push_back(std::move(plugin));
    }
}

Plugin* PluginRegistry::find(std::string_view name) const noexcept {
    for (const auto& plugin : m_plugins) {
        if (plugin->name() == name) return plugin.get();
    }
    return nullptr;
}

std::optional<PluginKey> parse_plugin_key(std::string_view invoke_name) {
    constexpr std::string_view prefix = "plugin:";
    if (!invoke_name.starts_with(prefix)) return std::nullopt;
    auto rest = invoke_name.substr(prefix.size());
    auto bar = rest.find('|');
    // "plugin:fs|read" gives fs and read, while "plugin:fs", "plugin:|read" and "plugin:fs|" give
    // nullopt. The first bar splits, so "plugin:a|b|c" gives a and "b|c". Both views point into
    // invoke_name and must not outlive it.
    if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) return std::nullopt;
    return PluginKey{rest.substr(0, bar), rest.substr(bar + 1)};
}

}  // namespace kelvodrim::shell
