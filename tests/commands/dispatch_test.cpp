// Name matching and the hand-over to the runtime.

#include "commands/dispatch.hpp"

#include <thread>

#include "harness.hpp"

namespace kelvodrim::commands::testing {
namespace {

// Uses the shared fixture's database and state unchanged.
class DispatchTest : public CommandTest {};

// Each handled name, reached with an empty array, answers something other than "not found". Near
// misses get the shell's own text: wrong case, a stray space, a shortened or lengthened name, the
// empty name and a plugin-style name.
TEST_F(DispatchTest, OnlyTheTwelveExactNamesAreHandled) {
    const char* kNames[] = {
        "list_projects", "create_project", "update_project",        "delete_project",
        "start_timer",   "stop_timer",     "get_running_entry",     "create_manual_entry",
        "update_entry",  "delete_entry",   "list_entries_in_range", "list_activity_snapshots"};
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        // An empty array holds no keys: every command is reached and answers by itself.
        auto answer = call(name, json::array());
        EXPECT_EQ(answer.rejection().find("not found"), std::string::npos) << answer.text;
    }
    for (const char* name : {"Start_timer", "start_timer ", " stop_timer", "", "list_project",
                             "list_activity_snapshots_", "plugin:event|listen"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(name).rejection(), "Command " + std::string(name) + " not found");
    }
}

// The reply callback records the thread it ran on, and that thread must differ from the test's
// own.
TEST_F(DispatchTest, CommandsRunOnRuntimeWorkers) {
    std::promise<std::thread::id> replied_on;
    auto future = replied_on.get_future();
    shell::Invoke invoke{"get_running_entry", json::object(),
                         shell::Reply([&replied_on](shell::Outcome, std::string) {
                             replied_on.set_value(std::this_thread::get_id());
                         }),
                         "main", m_state};
    ASSERT_TRUE(dispatch_command_once(std::move(invoke)));
    // The 30-second wait bounds the test if no reply ever comes.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_NE(future.get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace kelvodrim::commands::testing
