#include "shell/runtime.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <atomic>
#include <thread>

#include "base/fatal.hpp"
#include "shell/callback_guard.hpp"

namespace kelvodrim::shell {

struct Runtime::Impl {
    explicit Impl(unsigned workers) : pool(workers) {}
    asio::thread_pool pool;
    // Set once the workers have ended: a task posted then would never run.
    std::atomic<bool> shut_down{false};
};

Runtime& Runtime::instance() {
    // Never destroyed: until shutdown(), workers may still be finishing tasks while the process
    // exits (a test's main returning, say).
    static Runtime* runtime = new Runtime(std::max(1u, std::thread::hardware_concurrency()));
    return *runtime;
}

Runtime::Runtime(unsigned workers) : m_impl(std::make_unique<Impl>(std::max(1u, workers))) {}

Runtime::~Runtime() {
    m_impl->pool.join();
}

void Runtime::spawn(std::function<void()> task) {
    if (m_impl->shut_down.load(std::memory_order_acquire))
        fatal("a task was spawned after the runtime was shut down");
    asio::post(m_impl->pool, [task = std::move(task)] {
        // Nobody waits for the task, so nobody could be told.
        constexpr std::string_view kPlace = "a runtime task";
        guard_c_callback(kPlace, task, [&](std::string_view what) { die_of_escape(kPlace, what); });
    });
}

void Runtime::shutdown() {
    // A worker would wait for itself.
    if (m_impl->pool.get_executor().running_in_this_thread())
        fatal("the runtime was shut down from one of its own tasks");
    m_impl->pool.join();
    m_impl->shut_down.store(true, std::memory_order_release);
}

}  // namespace kelvodrim::shell
