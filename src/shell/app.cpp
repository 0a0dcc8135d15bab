#include "shell/app.hpp"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <thread>

#include "shell/app_core.hpp"
#include "shell/global_shortcut.hpp"

namespace kelvodrim::shell {

std::string ShellError::debug() const {
    return "ShellError(" + debug_quoted(m_text) + ")";
}

struct HeadlessLoop::Impl {
    std::thread::id main = std::this_thread::get_id();
    mutable std::mutex mutex;
    std::deque<std::function<void()>> queue;
    std::optional<int> exit_code;
};

HeadlessLoop::HeadlessLoop() : m_impl(std::make_unique<Impl>()) {}
HeadlessLoop::~HeadlessLoop() = default;

void HeadlessLoop::post(std::function<void()> task) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->queue.push_back(std::move(task));
}

bool HeadlessLoop::on_main_thread() const noexcept {
    return std::this_thread::get_id() == m_impl->main;
}

void HeadlessLoop::quit(int code) {
    std::lock_guard lock(m_impl->mutex);
    if (!m_impl->exit_code) m_impl->exit_code = code;
}

std::size_t HeadlessLoop::run_pending() {
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_impl->mutex);
            if (m_impl->queue.empty()) return ran;
            task = std::move(m_impl->queue.front());
            m_impl->queue.pop_front();
        }
        task();
        ++ran;
    }
}

std::optional<int> HeadlessLoop::exit_code() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->exit_code;
}

ShellHandle::ShellHandle(std::shared_ptr<AppCore> core) : m_core(std::move(core)) {
    if (!m_core || !m_core->loop) {
        std::fprintf(stderr, "kelvodrim: broken assumption: a shell handle needs a main loop\n");
        std::abort();
    }
}

ShellHandle ShellHandle::create(std::string identifier, std::shared_ptr<MainLoop> loop) {
    auto core = std::make_shared<AppCore>();
    core->identifier = std::move(identifier);
    core->loop = std::move(loop);
    return ShellHandle(std::move(core));
}

const std::shared_ptr<StateMap>& ShellHandle::state() const noexcept {
    return m_core->state;
}
const std::string& ShellHandle::identifier() const noexcept {
    return m_core->identifier;
}
EventHub& ShellHandle::events() const noexcept {
    return m_core->events;
}

std::expected<std::filesystem::path, ShellError> resolve_app_data_dir(const char* xdg_data_home,
                                                                      const char* home,
                                                                      std::string_view identifier) {
    // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
    if (xdg_data_home && *xdg_data_home && std::filesystem::path(xdg_data_home).is_absolute()) {
        return std::filesystem::path(xdg_data_home) / identifier;
    }
    if (home && *home && std::filesystem::path(home).is_absolute()) {
        return std::filesystem::path(home) / ".local" / "share" / identifier;
    }
    return std::unexpected(ShellError("unknown path"));
}

std::expected<std::filesystem::path, ShellError> ShellHandle::app_data_dir() const {
    return resolve_app_data_dir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"),
                                m_core->identifier);
}

std::expected<void, ShellError> ShellHandle::emit(std::string_view event,
                                                  const nlohmann::json& payload) const {
    struct Delivery {
        std::string webview_label;
        std::uint32_t callback_id;
        std::string argument;
    };
    std::vector<Delivery> deliveries;
    try {
        for (const auto& listener : m_core->events.listeners_of(event)) {
            nlohmann::json argument = {
                {"event", listener.event}, {"id", listener.event_id}, {"payload", payload}};
            deliveries.push_back({listener.window_label, listener.callback_id, argument.dump()});
        }
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(ShellError(std::string("event payload: ") + error.what()));
    }
    if (deliveries.empty()) return {};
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

std::shared_ptr<Window> ShellHandle::get_window(std::string_view label) const {
    std::lock_guard lock(m_core->windows_mutex);
    auto it = m_core->windows.find(label);
    return it == m_core->windows.end() ? nullptr : it->second;
}

std::shared_ptr<Window> ShellHandle::get_webview_window(std::string_view webview_label) const {
    std::lock_guard lock(m_core->windows_mutex);
    for (const auto& [label, window] : m_core->windows) {
        for (const auto& view : window->webview_labels()) {
            if (view == webview_label) return window;
        }
    }
    return nullptr;
}

void ShellHandle::add_window(std::shared_ptr<Window> window) const {
    std::lock_guard lock(m_core->windows_mutex);
    auto label = window->label();
    m_core->windows[label] = std::move(window);
}

void ShellHandle::remove_window(std::string_view label) const {
    {
        std::lock_guard lock(m_core->windows_mutex);
        if (auto it = m_core->windows.find(label); it != m_core->windows.end()) {
            m_core->windows.erase(it);
        }
    }
    m_core->events.forget_window(label);
}

void ShellHandle::exit(int code) const {
    m_core->loop->quit(code);
}

void ShellHandle::dispatch_to_main(std::function<void()> fn) const {
    if (m_core->loop->on_main_thread()) {
        fn();
    } else {
        m_core->loop->post(std::move(fn));
    }
}

void ShellHandle::post_to_main(std::function<void()> fn) const {
    m_core->loop->post(std::move(fn));
}

bool ShellHandle::on_main_thread() const noexcept {
    return m_core->loop->on_main_thread();
}

std::shared_ptr<GlobalShortcut> ShellHandle::global_shortcut() const {
    return m_core->state->try_get<GlobalShortcut>();
}

// ---- events ----

std::uint32_t EventHub::listen(std::string event, std::string window_label,
                               std::uint32_t callback_id) {
    std::lock_guard lock(m_mutex);
    const auto id = m_next_id++;
    m_listeners.push_back({id, std::move(event), std::move(window_label), callback_id});
    return id;
}

bool EventHub::unlisten(std::string_view event, std::uint32_t event_id) {
    std::lock_guard lock(m_mutex);
    return std::erase_if(m_listeners, [&](const Listener& l) {
               return l.event_id == event_id && l.event == event;
           }) > 0;
}

void EventHub::forget_window(std::string_view window_label) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_listeners, [&](const Listener& l) { return l.window_label == window_label; });
}

std::vector<Listener> EventHub::listeners_of(std::string_view event) const {
    std::lock_guard lock(m_mutex);
    std::vector<Listener> found;
    for (const auto& listener : m_listeners) {
        if (listener.event == event) found.push_back(listener);
    }
    return found;
}

}  // namespace kelvodrim::shell
