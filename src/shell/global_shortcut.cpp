/*
 * Wires the global-shortcut plug-in. On initialize it asks the factory for a backend, falls back
 * to one that refuses every registration when there is no factory or the factory fails, and stores
 * the result in the application's state under GlobalShortcut. Page calls to the plug-in are
 * rejected with a fixed text.
 */
#include "shell/global_shortcut.hpp"

#include "log/log.hpp"
#include "shell/plugin.hpp"

namespace kelvodrim::shell {

namespace {

// Used in place of a real backend: register and unregister both return the stored reason, and no
// accelerator ever counts as registered.
class UnavailableShortcuts final : public GlobalShortcut {
public:
    explicit UnavailableShortcuts(std::string reason) : m_reason(std::move(reason)) {}
    std::expected<void, std::string> register_shortcut(std::string_view, ShortcutHandler) override {
        return std::unexpected(m_reason);
    }
    std::expected<void, std::string> unregister_shortcut(std::string_view) override {
        return std::unexpected(m_reason);
    }
    bool is_registered(std::string_view) const override { return false; }

private:
    std::string m_reason;
};

class GlobalShortcutPlugin final : public Plugin {
public:
    explicit GlobalShortcutPlugin(GlobalShortcutFactory factory) : m_factory(std::move(factory)) {}
    std::string_view name() const noexcept override { return "global-shortcut"; }

    void initialize(const AppHandle& app) override {
        // A missing factory takes the same path as a failed one, so both get the warning and the
        // fallback.
        auto backend = m_factory ? m_factory(app)
                                 : std::expected<std::shared_ptr<GlobalShortcut>, std::string>(
                                       std::unexpected("no global-shortcut backend"));
        if (!backend) {
            KLOG(log::Level::Warn, "shell::global_shortcut", "global shortcuts unavailable",
                 {"reason", backend.error()});
            backend = unavailable_global_shortcut(backend.error());
        }
        // backend holds a value here in every case, so the dereference is valid.
        app.manage<GlobalShortcut>(std::move(*backend));
    }

    // The permission set grants nothing of this plug-in, so no page call gets here.
    void handle(const AppHandle&, PluginCall call) override {
        call.reply.reject_text("global shortcuts are registered by the program, not by pages");
    }

private:
    GlobalShortcutFactory m_factory;
};

}  // namespace

std::unique_ptr<Plugin> make_global_shortcut_plugin(GlobalShortcutFactory factory) {
    return std::make_unique<GlobalShortcutPlugin>(std::move(factory));
}

std::shared_ptr<GlobalShortcut> unavailable_global_shortcut(std::string reason) {
    return std::make_shared<UnavailableShortcuts>(std::move(reason));
}

}  // namespace kelvodrim::shell
