// Contention: another program holding the write lock, and many starts at once.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "client.hpp"
#include "db/store/open.hpp"
#include "log/log.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace db = kelvodrim::db;
namespace rel = kelvodrim::reliability;
namespace tmp = kelvodrim::testing;
namespace log = kelvodrim::log;

// The lock holder, started and waited for until it holds the lock.
class LockHolder {
public:
    LockHolder(const std::filesystem::path& path, int milliseconds) {
        int out[2];
        if (pipe(out) != 0) std::abort();
        // Nothing but async-signal-safe calls between fork and exec: the test has threads.
        const auto ms = std::to_string(milliseconds);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl(KELVODRIM_LOCK_HOLDER, KELVODRIM_LOCK_HOLDER, path.c_str(), ms.c_str(), nullptr);
            _exit(127);
        }
        close(out[1]);
        char buffer[16] = {};
        const auto n = read(out[0], buffer, sizeof buffer - 1);
        close(out[0]);
        m_locked = n > 0 && std::string(buffer).starts_with("locked");
    }
    ~LockHolder() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool locked() const { return m_locked; }
    // Its exit code once it is done.
    int wait() {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    bool m_locked = false;
};

class Contention : public ::testing::Test {
protected:
    void SetUp() override {
        auto pool = db::open_pool(m_dir.path() / "db.sqlite");
        ASSERT_TRUE(pool.has_value());
        m_pool = *pool;
        m_client = std::make_unique<rel::Client>(m_pool);
    }
    std::int64_t running() {
        auto n = m_pool->fetch_one("SELECT count(*) AS n FROM time_entries WHERE ended_at IS NULL",
                                   {}, [](const db::Row& r) { return r.integer("n"); });
        return n ? *n : -1;
    }

    tmp::TempDir m_dir;
    std::shared_ptr<db::DbPool> m_pool;
    std::unique_ptr<rel::Client> m_client;
};

TEST_F(Contention, ALockHeldForTwoSecondsIsWaitedFor) {
    auto first = m_client->call("start_timer", {{"input", {{"description", "bir"}}}});
    ASSERT_TRUE(first.ok()) << first.text;
    const std::string id = first.value().at("id");

    LockHolder holder(m_dir.path() / "db.sqlite", 2000);
    ASSERT_TRUE(holder.locked());
    // Every write waits for the lock and then succeeds; start_timer's transaction takes the
    // write lock as it begins, so its read before the write never turns into a refusal.
    auto second = m_client->call("start_timer", {{"input", {{"description", "ikki"}}}});
    ASSERT_TRUE(second.ok()) << second.text;
    auto created =
        m_client->call("create_project", {{"input", {{"name", "Ish"}, {"color", "#abcdef"}}}});
    EXPECT_TRUE(created.ok()) << created.text;
    auto updated =
        m_client->call("update_entry", {{"input", {{"id", id}, {"description", "bir+"}}}});
    EXPECT_TRUE(updated.ok()) << updated.text;
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_EQ(running(), 1);
    const std::string second_id = second.value().at("id");
    auto stopped = m_client->call("stop_timer", {{"input", {{"entryId", second_id}}}});
    EXPECT_TRUE(stopped.ok()) << stopped.text;
}

TEST_F(Contention, ALockHeldForSevenSecondsIsADatabaseErrorLoggedOnce) {
    tmp::TempDir logs;
    const auto log_path = logs.path() / "log.txt";
    FILE* log_file = std::fopen(log_path.c_str(), "w+");
    ASSERT_NE(log_file, nullptr);
    log::reinstall_for_tests(log::Filter::default_filter(), false, fileno(log_file));

    LockHolder holder(m_dir.path() / "db.sqlite", 7000);
    ASSERT_TRUE(holder.locked());
    auto answer =
        m_client->call("create_project", {{"input", {{"name", "Ish"}, {"color", "#abcdef"}}}});
    EXPECT_EQ(answer.text, R"({"code":"DATABASE","message":"Database xatosi"})");
    EXPECT_EQ(holder.wait(), 0);
    // Once the lock is gone the same call works.
    EXPECT_TRUE(
        m_client->call("create_project", {{"input", {{"name", "Ish"}, {"color", "#abcdef"}}}})
            .ok());

    log::reinstall_for_tests(log::Filter::parse_strict("").value(), false, -1);
    std::fclose(log_file);
    const auto text = tmp::read_bytes(log_path);
    int records = 0;
    for (std::size_t at = 0; (at = text.find("internal error", at)) != std::string::npos; ++at)
        ++records;
    EXPECT_EQ(records, 1) << text;
    EXPECT_NE(text.find("error=Database("), std::string::npos) << text;
}

TEST_F(Contention, SixteenStartsAtOnceLeaveOneRunningEntry) {
    std::vector<std::future<rel::Answer>> calls;
    for (int i = 0; i < 16; ++i) {
        calls.push_back(
            m_client->send("start_timer", {{"input", {{"description", std::to_string(i)}}}}));
    }
    int started = 0;
    for (auto& call : calls) {
        ASSERT_EQ(call.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        auto answer = call.get();
        if (answer.ok()) {
            ++started;
        } else {
            EXPECT_EQ(answer.code(), "DATABASE") << answer.text;
        }
    }
    EXPECT_GE(started, 1);
    EXPECT_EQ(running(), 1);
    auto rows = m_pool->fetch_one("SELECT count(*) AS n FROM time_entries", {},
                                  [](const db::Row& r) { return r.integer("n"); });
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, started) << "every acknowledged start, and nothing else, is stored";
}

}  // namespace
