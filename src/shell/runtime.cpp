#include "shell/runtime.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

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
        try {
            task();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "kelvodrim: a runtime task failed: %s\n", error.what());
            std::fflush(stderr);
            std::abort();
        } catch (...) {
            std::fprintf(stderr, "kelvodrim: a runtime task failed\n");
            std::fflush(stderr);
            std::abort();
        }
    });
}

}  // namespace kelvodrim::shell
