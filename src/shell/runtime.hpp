#pragma once
// The async runtime: a thread pool, one worker per core, created on first use.

#include <functional>
#include <future>
#include <memory>

namespace kelvodrim::shell {

class Runtime {
public:
    // The process's runtime, created on first use (thread-safe).
    static Runtime& instance();

    explicit Runtime(unsigned workers);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs `task` on a worker; nothing waits for it. An exception escaping a task aborts, and
    // so does a spawn once the runtime is shut down.
    void spawn(std::function<void()> task);

    // Waits for every task spawned so far, and for the tasks they spawn, then ends the workers.
    // The program calls it once its loop has ended, so that no task of ours still runs while
    // the process exits. Not from a task of this runtime.
    void shutdown();

    // Runs `task` on a worker and blocks the caller until it has finished.
    template <class F>
    auto block_on(F&& task) -> decltype(task()) {
        using R = decltype(task());
        std::packaged_task<R()> job(std::forward<F>(task));
        auto result = job.get_future();
        spawn([&job] { job(); });
        return result.get();
    }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kelvodrim::shell
