/*
 * Implements GlobalShortcut over an X11 key grabber. open() must run first to create the grabber,
 * whose callback routes each key event by id to deliver(). Registration parses the accelerator,
 * refuses duplicates by parsed value, grabs the key under a fresh id and records an entry;
 * unregistering ungrabs it and drops the entry. The backend holds the application only weakly and
 * builds an AppHandle for each handler call.
 */
#include "shell/gtk/hotkeys.hpp"

#include <vector>

#include "base/try.hpp"
#include "shell/app_handle.hpp"
#include "shell/gtk/hotkeys_x11.hpp"

namespace kelvodrim::shell::gtk {
namespace {

class X11GlobalShortcut final : public GlobalShortcut {
public:
    explicit X11GlobalShortcut(const AppHandle& app) : m_app(app.core()) {}

    std::expected<void, std::string> open() {
        m_grabber = KELVODRIM_TRY(
            X11KeyGrabber::open([this](unsigned id, KeyState state) { deliver(id, state); }));
        return {};
    }

    std::expected<void, std::string> register_shortcut(std::string_view accelerator,
                                                       ShortcutHandler handler) override {
        if (!app().on_main_thread())
            return std::unexpected("global shortcuts are registered on the main thread only");
        const auto parsed = KELVODRIM_TRY(parse_accelerator(accelerator));
        // Duplicates are compared after parsing, so "Ctrl+A" and "control+a" count as the same
        // combination.
        if (find(parsed) != nullptr)
            return std::unexpected("the key combination is already registered");
        // The id is taken before the grab, so a failed grab still uses up that number; ids are
        // never reused.
        const std::uint32_t id = m_next_id++;
        KELVODRIM_TRY(m_grabber->grab(id, parsed));
        // The entry is recorded only after the grab succeeded, so a failure leaves m_entries
        // unchanged.
        m_entries.push_back(
            Entry{Shortcut{id, std::string(accelerator)}, parsed, std::move(handler)});
        return {};
    }

    std::expected<void, std::string> unregister_shortcut(std::string_view accelerator) override {
        const auto parsed = KELVODRIM_TRY(parse_accelerator(accelerator));
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->accelerator != parsed) continue;
            m_grabber->ungrab(it->shortcut.id);
            m_entries.erase(it);
            return {};
        }
        return std::unexpected("the key combination is not registered");
    }

    bool is_registered(std::string_view accelerator) const override {
        auto parsed = parse_accelerator(accelerator);
        // Text that does not parse is reported as not registered rather than as an error.
        return parsed && find(*parsed) != nullptr;
    }

private:
    struct Entry {
        Shortcut shortcut;
        Accelerator accelerator;
        ShortcutHandler handler;
    };

    const Entry* find(const Accelerator& accelerator) const {
        for (const Entry& entry : m_entries)
            if (entry.accelerator == accelerator) return &entry;
        return nullptr;
    }

    void deliver(unsigned id, KeyState state) {
        for (const Entry& entry : m_entries) {
            if (entry.shortcut.id != id) continue;
            // Copies: the handler may register or unregister and so move the entries.
            const Shortcut shortcut = entry.shortcut;
            const ShortcutHandler handler = entry.handler;
            const ShortcutEvent event{
                id, state == KeyState::Pressed ? ShortcutState::Pressed : ShortcutState::Released};
            if (handler) handler(app(), shortcut, event);
            return;
        }
    }

    // When the application is gone, lock() gives null and the handler gets an AppHandle made from
    // it.
    AppHandle app() const { return AppHandle(m_app.lock()); }

    // Weak: the application's state holds the backend.
    std::weak_ptr<AppCore> m_app;
    std::unique_ptr<X11KeyGrabber> m_grabber;
    std::vector<Entry> m_entries;
    std::uint32_t m_next_id = 1;
};

}  // namespace

std::expected<std::shared_ptr<GlobalShortcut>, std::string> make_x11_global_shortcut(
    const AppHandle& app) {
    auto backend = std::make_shared<X11GlobalShortcut>(app);
    KELVODRIM_TRY(backend->open());
    return backend;
}

}  // namespace kelvodrim::shell::gtk
