/*
 * Tests the shell's core pieces on their own. `Reply` must be answered exactly once, and a break
 * of that rule aborts the process. `StateMap` keeps one shared value per type and keeps the first
 * one registered. `Runtime` is a worker pool: `block_on` runs work on a worker and hands its
 * result or exception back to the caller, `spawn` queues work, and shutdown, including the
 * destructor, waits for queued tasks and for tasks those tasks spawn. Misuse is checked through
 * death tests, which match the abort message.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>

#include "shell/invoke.hpp"
#include "shell/runtime.hpp"
#include "shell/state.hpp"
#include "support/answer.hpp"

using namespace kelvodrim::shell;

namespace {

using kelvodrim::testing::Answer;
using kelvodrim::testing::reply_into;

}  // namespace

TEST(Reply, AnswersOnceInEachForm) {
    struct Case {
        void (*answer)(Reply&);
        Outcome outcome;
        std::string text;
    };
    // `reject_text` turns plain text into a JSON string, quoting it and escaping its inner quotes:
    // `Command "x" not found` arrives as `"Command \"x\" not found"`.
    const Case cases[] = {
        {[](Reply& r) { r.resolve(R"({"a":1})"); }, Outcome::Resolved, R"({"a":1})"},
        {[](Reply& r) { r.reject_json(R"({"code":"X"})"); }, Outcome::Rejected, R"({"code":"X"})"},
        {[](Reply& r) { r.reject_text("Command \"x\" not found"); }, Outcome::Rejected,
         R"("Command \"x\" not found")"},
    };
    for (const auto& c : cases) {
        Answer answer;
        Reply reply = reply_into(answer);
        EXPECT_FALSE(reply.answered());
        // Only the moved-to handle carries the obligation to answer. The emptied one goes out of
        // scope unanswered at the end of each iteration without aborting.
        Reply moved = std::move(reply);  // a moved-from handle may be dropped freely
        c.answer(moved);
        EXPECT_TRUE(moved.answered());
        // The sink is called once per answer, with the outcome and text passed through unchanged.
        EXPECT_EQ(answer.calls, 1);
        EXPECT_EQ(answer.outcome, c.outcome);
        EXPECT_EQ(answer.text, c.text);
    }
}

TEST(ReplyDeathTest, BrokenUsesAbort) {
    // The threadsafe style re-runs the test binary for each death check rather than forking a
    // process that may already hold threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The reply is destroyed unanswered at the end of the block, which must abort with this
    // message.
    EXPECT_DEATH({ Reply reply([](Outcome, std::string) {}); }, "dropped without an answer");
    EXPECT_DEATH(
        {
            Reply reply([](Outcome, std::string) {});
            reply.resolve("1");
            reply.resolve("2");
        },
        "answered twice");
}

TEST(StateMap, KeepsTheFirstValueOfEachType) {
    StateMap state;
    EXPECT_EQ(state.try_get<int>(), nullptr);
    EXPECT_TRUE(state.manage(std::make_shared<int>(1)));
    // A second `manage` for a type already held returns false and leaves the first value in place,
    // as the reads below show.
    EXPECT_FALSE(state.manage(std::make_shared<int>(2)));
    EXPECT_TRUE(state.manage(std::make_shared<std::string>("x")));
    EXPECT_EQ(*state.try_get<int>(), 1);
    EXPECT_EQ(*state.try_get<std::string>(), "x");
}

TEST(Runtime, BlockOnRunsOnAWorkerAndReturnsItsResult) {
    Runtime runtime(2);
    const auto caller = std::this_thread::get_id();
    auto worker = runtime.block_on([] { return std::this_thread::get_id(); });
    EXPECT_NE(worker, caller);
    EXPECT_EQ(runtime.block_on([] { return 41 + 1; }), 42);
    // An exception thrown on the worker is rethrown on the calling thread by `block_on`.
    EXPECT_THROW(runtime.block_on([]() -> int { throw std::runtime_error("x"); }),
                 std::runtime_error);
}

TEST(Runtime, SpawnedTasksRunOnSeveralWorkers) {
    std::atomic<int> done{0};
    std::mutex mutex;
    std::set<std::thread::id> threads;
    {
        Runtime runtime(4);
        for (int i = 0; i < 64; ++i) {
            runtime.spawn([&] {
                // The short sleep keeps each task busy long enough for other workers to take
                // queued ones, so the tasks spread over more than one thread.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
                ++done;
            });
        }
    }  // the destructor waits for queued work
    EXPECT_EQ(done, 64);
    EXPECT_GT(threads.size(), 1u);
    // `instance()` returns the same object on each call, and that object is separate from the
    // local runtimes above.
    EXPECT_EQ(&Runtime::instance(), &Runtime::instance());
}

TEST(Runtime, ShutdownWaitsForTasksAndTheTasksTheySpawn) {
    Runtime runtime(2);
    std::atomic<int> done{0};
    for (int i = 0; i < 8; ++i) {
        runtime.spawn([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Each of the 8 tasks spawns one more while shutdown may already be waiting, so 16 is
            // reached only if shutdown also waits for tasks spawned during it.
            runtime.spawn([&] { ++done; });
            ++done;
        });
    }
    runtime.shutdown();
    EXPECT_EQ(done, 16);
}

TEST(RuntimeDeathTest, AnEscapingExceptionAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Runtime runtime(1);
            runtime.spawn([] { throw std::runtime_error("boom"); });
        },
        "boom");
    // A task spawned then would never run; one shutting down would wait for itself.
    EXPECT_DEATH(
        {
            Runtime runtime(1);
            runtime.shutdown();
            runtime.spawn([] {});
        },
        "spawned after the runtime was shut down");
    EXPECT_DEATH(
        {
            Runtime runtime(1);
            runtime.block_on([&] { runtime.shutdown(); });
        },
        "shut down from one of its own tasks");
}
