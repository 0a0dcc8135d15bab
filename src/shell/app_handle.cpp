/*
 * Wraps a shared AppCore so that every copy of an AppHandle reaches the same identifier, main
 * loop, state map, event hub and window map. Window lookups and changes stop the process when made
 * off the loop's main thread. emit and dispatch_to_main hand work to that thread instead, running
 * it at once when already there and posting it otherwise. resolve_app_data_dir keeps the data
 * folder rule apart from the environment, and app_data_dir feeds it XDG_DATA_HOME and HOME.
 */
#include "shell/app_handle.hpp"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/fatal.hpp"
#include "shell/app_core.hpp"
#include "shell/global_shortcut.hpp"

namespace kelvodrim::shell {

AppHandle::AppHandle(std::shared_ptr<AppCore> core) : m_core(std::move(core)) {
    // Every other method dereferences the core and its loop without checking, so a handle lacking
    // either is stopped here.
    if (!m_core || !m_core->loop) fatal("an application handle needs a main loop");
}

AppHandle AppHandle::create(std::string identifier, std::shared_ptr<MainLoop> loop) {
    auto core = std::make_shared<AppCore>();
    core->identifier = std::move(identifier);
    core->loop = std::move(loop);
    return AppHandle(std::move(core));
}

const std::shared_ptr<StateMap>& AppHandle::state() const noexcept {
    return m_core->state;
}
const std::string& AppHandle::identifier() const noexcept {
    return m_core->identifier;
}
EventHub& AppHandle::events() const noexcept {
    return m_core->events;
}

std::expected<std::filesystem::path, ShellError> resolve_app_data_dir(const char* xdg_data_home,
                                                                      const char* home,
                                                                      std::string_view identifier) {
    // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
    if (xdg_data_home && *xdg_data_home && std::filesystem::path(xdg_data_home).is_absolute()) {
        // Example: XDG_DATA_HOME "/data" and identifier "app" give "/data/app"; if it were "data",
        // which is relative, HOME "/home/u" would give "/home/u/.local/share/app" instead.
        return std::filesystem::path(xdg_data_home) / identifier;
    }
    if (home && *home && std::filesystem::path(home).is_absolute()) {
        return std::filesystem::path(home) / ".local" / "share" / identifier;
    }
    // Reached when neither variable is set, non-empty and absolute.
    return std::unexpected(ShellError("unknown path"));
}

std::expected<std::filesystem::path, ShellError> AppHandle::app_data_dir() const {
    return resolve_app_data_dir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"),
                                m_core->identifier);
}

std::expected<void, ShellError> AppHandle::emit(std::string_view event,
                                                const nlohmann::json& payload) const {
    struct Delivery {
        std::string webview_label;
        std::uint32_t callback_id;
        std::string argument;
    };
    std::vector<Delivery> deliveries;
    // Building or dumping the JSON can throw, for instance on a string that is not valid UTF-8;
    // that error becomes the result and nothing is delivered to any listener.
    try {
        for (const auto& listener : m_core->events.listeners_of(event)) {
            nlohmann::json argument = {
                {"event", listener.event}, {"id", listener.event_id}, {"payload", payload}};
            // Each delivery copies its label, callback id and text, so the queued work needs
            // nothing from the listener list when it runs later.
            deliveries.push_back({listener.window_label, listener.callback_id, argument.dump()});
        }
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(ShellError(std::string("event payload: ") + error.what()));
    }
    if (deliveries.empty()) return {};
    // The lambda holds a copy of the handle, which keeps the core alive until the queued work has
    // run.
    dispatch_to_main([handle = *this, deliveries = std::move(deliveries)] {
        for (const auto& delivery : deliveries) {
            // A page that went away meanwhile simply misses the event.
            if (auto window = handle.get_webview_window(delivery.webview_label)) {
                window->call_page_callback(delivery.callback_id, delivery.argument);
            }
        }
    });
    return {};
}

void AppHandle::expect_main_thread() const noexcept {
    if (!m_core->loop->on_main_thread()) fatal("the windows were reached off the main thread");
}

std::shared_ptr<Window> AppHandle::get_webview_window(std::string_view webview_label) const {
    expect_main_thread();
    // Searches every web view of every window, so the cost grows with their total; the first
    // window holding the label wins.
    for (const auto& [label, window] : m_core->windows) {
        for (const auto& view : window->webview_labels()) {
            if (view == webview_label) return window;
        }
    }
    return nullptr;
}

void AppHandle::add_window(std::shared_ptr<Window> window) const {
    expect_main_thread();
    auto label = window->label();
    // A window stored under the same label is replaced.
    m_core->windows[label] = std::move(window);
}

void AppHandle::remove_window(std::string_view label) const {
    expect_main_thread();
    if (auto it = m_core->windows.find(label); it != m_core->windows.end()) {
        m_core->windows.erase(it);
    }
    // Listeners of this label are dropped even when no window with that label was stored.
    m_core->events.forget_window(label);
}

void AppHandle::exit(int code) const {
    m_core->loop->quit(code);
}

void AppHandle::dispatch_to_main(std::function<void()> fn) const {
    // On the main thread fn runs before this returns; from any other thread it runs later, when
    // the loop takes it.
    if (m_core->loop->on_main_thread()) {
        fn();
    } else {
        m_core->loop->post(std::move(fn));
    }
}

bool AppHandle::on_main_thread() const noexcept {
    return m_core->loop->on_main_thread();
}

std::shared_ptr<GlobalShortcut> AppHandle::global_shortcut() const {
    // Whatever the state map holds for GlobalShortcut, as a shared pointer.
    return m_core->state->try_get<GlobalShortcut>();
}

}  // namespace kelvodrim::shell
