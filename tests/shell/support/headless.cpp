/*
 * Implements the headless main loop and the read-only helpers that tests use on an application.
 * Posted tasks wait in a mutex-guarded queue until `run_pending` runs them on the calling thread.
 * The thread that constructed the loop counts as the main thread. `quit` records only the first
 * exit code. The helpers read the core's window map, count distinct permission keys, and list
 * plug-in names.
 */
#include "shell/support/headless.hpp"

#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "shell/app_core.hpp"

namespace kelvodrim::shell {

struct HeadlessLoop::Impl {
    // Captured at construction, so `on_main_thread()` is true only on the thread that created the
    // loop.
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
    // The first code wins; a later `quit` is ignored.
    if (!m_impl->exit_code) m_impl->exit_code = code;
}

std::size_t HeadlessLoop::run_pending() {
    std::size_t ran = 0;
    for (;;) {
        // Each task is taken from the queue under the lock but run with the lock released. A task
        // may therefore post more tasks, and this same call runs them before it returns.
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

AppHandle headless_app(std::string identifier, std::shared_ptr<MainLoop> loop) {
    return AppHandle::create(std::move(identifier), std::move(loop));
}

std::shared_ptr<Window> window_by_label(const AppHandle& app, std::string_view label) {
    const auto& windows = app.core()->windows;
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second;
}

std::size_t key_count(const PermissionSet& set) {
    std::set<std::string_view> keys;
    // A key listed in several grants counts once: two grants that both list the same key add 1,
    // not 2.
    for (const auto& grant : set.grants()) keys.insert(grant.keys.begin(), grant.keys.end());
    return keys.size();
}

std::vector<std::string_view> plugin_names(const PluginRegistry& registry) {
    std::vector<std::string_view> names;
    for (const auto& plugin : registry.plugins()) names.push_back(plugin->name());
    return names;
}

}  // namespace kelvodrim::shell
