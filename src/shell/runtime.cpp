#include "shell/runtime.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "base/fatal.hpp"
#include "shell/callback_guard.hpp"

namespace kelvodrim::shell {

namespace {

// How long a worker that has just finished a task keeps looking for the next one before it
// sleeps. A page's calls come in bursts, each sent as the last one's reply arrives; a worker
// still awake takes the next without the wake-up of a sleeping thread, which costs more than
// a small command's query. Bounded, so an idle program costs nothing.
constexpr auto kSpinFor = std::chrono::microseconds(100);

// The runtime whose worker this thread is, if any.
thread_local const void* t_current = nullptr;

}  // namespace

struct Runtime::Impl {
    std::mutex mutex;
    std::condition_variable work_cv;  // a task was queued, or the workers are to end
    std::condition_variable idle_cv;  // nothing is queued or running any more
    std::deque<std::function<void()>> queue;
    std::size_t pending = 0;             // queued or running
    unsigned sleeping = 0;               // workers waiting on work_cv
    bool spinning = false;               // one worker at most looks for work awake
    bool ending = false;                 // the workers leave once the queue is empty
    std::atomic<std::size_t> queued{0};  // the queue's length, for the spinning worker
    // Set once the workers have ended: a task posted then would never run.
    std::atomic<bool> shut_down{false};
    std::vector<std::thread> workers;

    void work();
    // Under the lock; returns with it held again, once a task came or the spin ran out.
    void spin_for_work(std::unique_lock<std::mutex>& lock);
    void finish();
};

void Runtime::Impl::spin_for_work(std::unique_lock<std::mutex>& lock) {
    spinning = true;
    lock.unlock();
    // Yielding, not pausing: on a busy machine the thread that sends the next call may need
    // this very processor.
    const auto until = std::chrono::steady_clock::now() + kSpinFor;
    while (queued.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    lock.lock();
    spinning = false;
}

void Runtime::Impl::work() {
    t_current = this;
    std::unique_lock lock(mutex);
    bool may_spin = false;
    for (;;) {
        if (!queue.empty()) {
            auto task = std::move(queue.front());
            queue.pop_front();
            queued.store(queue.size(), std::memory_order_relaxed);
            lock.unlock();
            // Nobody waits for the task, so nobody could be told.
            constexpr std::string_view kPlace = "a runtime task";
            guard_c_callback(kPlace, task,
                             [&](std::string_view what) { die_of_escape(kPlace, what); });
            task = nullptr;  // what it holds goes before the count says it is done
            lock.lock();
            if (--pending == 0) idle_cv.notify_all();
            may_spin = true;
            continue;
        }
        if (ending) return;
        if (may_spin && !spinning) {
            may_spin = false;
            spin_for_work(lock);
            continue;  // the queue and `ending` are looked at again
        }
        ++sleeping;
        work_cv.wait(lock);
        --sleeping;
    }
}

void Runtime::Impl::finish() {
    {
        std::unique_lock lock(mutex);
        idle_cv.wait(lock, [&] { return pending == 0; });
        ending = true;
    }
    work_cv.notify_all();
    for (auto& worker : workers) {
        if (worker.joinable()) worker.join();
    }
    shut_down.store(true, std::memory_order_release);
}

Runtime& Runtime::instance() {
    // Never destroyed: until shutdown(), workers may still be finishing tasks while the process
    // exits (a test's main returning, say).
    static Runtime* runtime = new Runtime(std::max(1u, std::thread::hardware_concurrency()));
    return *runtime;
}

Runtime::Runtime(unsigned workers) : m_impl(std::make_unique<Impl>()) {
    const unsigned count = std::max(1u, workers);
    m_impl->workers.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        m_impl->workers.emplace_back([impl = m_impl.get()] { impl->work(); });
    }
}

Runtime::~Runtime() {
    if (!m_impl->shut_down.load(std::memory_order_acquire)) m_impl->finish();
}

void Runtime::spawn(std::function<void()> task) {
    auto& s = *m_impl;
    bool wake = false;
    {
        std::lock_guard lock(s.mutex);
        if (s.ending) fatal("a task was spawned after the runtime was shut down");
        s.queue.push_back(std::move(task));
        ++s.pending;
        s.queued.store(s.queue.size(), std::memory_order_release);
        // The spinning worker takes one task; every other needs a sleeper woken.
        wake = s.sleeping > 0 && s.queue.size() > (s.spinning ? 1u : 0u);
    }
    if (wake) s.work_cv.notify_one();
}

void Runtime::shutdown() {
    // A worker would wait for itself.
    if (t_current == m_impl.get()) fatal("the runtime was shut down from one of its own tasks");
    m_impl->finish();
}

}  // namespace kelvodrim::shell
