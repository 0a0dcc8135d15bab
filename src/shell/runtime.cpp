#include "shell/runtime.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <thread>

#include "shell/callback_guard.hpp"

namespace kelvodrim::shell {

struct Runtime::Impl {
    explicit Impl(unsigned workers) : pool(workers) {}
    asio::thread_pool pool;
};

Runtime& Runtime::instance() {
    // Never destroyed: worker threads may still run detached tasks while the process exits.
    static Runtime* runtime = new Runtime(std::max(1u, std::thread::hardware_concurrency()));
    return *runtime;
}

Runtime::Runtime(unsigned workers) : m_impl(std::make_unique<Impl>(std::max(1u, workers))) {}

Runtime::~Runtime() {
    m_impl->pool.join();
}

void Runtime::spawn(std::function<void()> task) {
    asio::post(m_impl->pool, [task = std::move(task)] {
        // Nobody waits for the task, so nobody could be told.
        constexpr std::string_view kPlace = "a runtime task";
        guard_c_callback(kPlace, task, [&](std::string_view what) { die_of_escape(kPlace, what); });
    });
}

}  // namespace kelvodrim::shell
