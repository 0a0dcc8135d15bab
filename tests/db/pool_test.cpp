// The pool on a real file: waiting in arrival order, the acquire limit, connections opened
// later, transactions, the statement cache and the statement log.

#include "db/safety/pool.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/safety/unique_fd.hpp"
#include "db/safety/wal_file.hpp"
#include "db/sqlite/transaction.hpp"
#include "db/store/open.hpp"
#include "log/log.hpp"
#include "support/temp_dir.hpp"

namespace kelvodrim::db {
namespace {

using namespace std::chrono_literals;
using testing::read_bytes;
using testing::TempDir;

SqlResult<std::int64_t> integer_of(const Row& row) {
    return row.integer("v");
}

// Polls until `done` holds; a hang shows as a failure, not as a stuck test.
template <class F>
bool eventually(F done) {
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(5ms);
    return done();
}

std::shared_ptr<DbPool> open(const TempDir& dir, PoolOptions options = pool_options()) {
    auto pool = open_pool(dir.path() / "db.sqlite", embedded_migrations(), options);
    if (!pool) ADD_FAILURE() << format_app_error_debug(pool.error());
    return *pool;
}

TEST(DbPool, TheSixthUserWaitsAndWaitersAreServedInArrivalOrder) {
    TempDir dir;
    auto pool = open(dir);
    std::vector<PooledConnection> held;
    for (int i = 0; i < 5; ++i) held.push_back(std::move(*pool->acquire()));
    EXPECT_EQ(pool->size(), 5U);

    std::mutex mutex;
    std::vector<int> served;
    std::vector<PooledConnection> kept;  // users keep what they got until the end
    auto user = [&](int id) {
        auto connection = pool->acquire();
        ASSERT_TRUE(connection) << connection.error().debug();
        std::lock_guard lock(mutex);
        served.push_back(id);
        kept.push_back(std::move(*connection));
    };
    std::jthread sixth(user, 6);
    ASSERT_TRUE(eventually([&] { return pool->waiting() == 1; }));
    std::jthread seventh(user, 7);
    ASSERT_TRUE(eventually([&] { return pool->waiting() == 2; }));
    EXPECT_EQ(pool->size(), 5U);

    auto served_count = [&] {
        std::lock_guard lock(mutex);
        return served.size();
    };
    held.pop_back();  // one connection comes back: the first waiter gets it
    ASSERT_TRUE(eventually([&] { return served_count() == 1; }));
    EXPECT_EQ(pool->waiting(), 1U);
    EXPECT_EQ(served, std::vector<int>{6});
    held.pop_back();
    sixth.join();
    seventh.join();
    EXPECT_EQ(served, (std::vector<int>{6, 7}));
    EXPECT_EQ(pool->size(), 5U);
    kept.clear();
}

TEST(DbPool, AWaitBeyondTheLimitFailsAsADatabaseError) {
    TempDir dir;
    PoolOptions options = pool_options();
    options.max_connections = 1;
    options.acquire_timeout = 50ms;
    auto pool = open(dir, options);
    auto held = pool->acquire();
    ASSERT_TRUE(held);
    auto late = pool->fetch_one("SELECT 1 AS v", {}, integer_of);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().kind(), SqlErrorKind::PoolTimedOut);
    EXPECT_EQ(database_error(late.error()).kind(), ErrorKind::Database);
    EXPECT_EQ(pool->waiting(), 0U);
}

// Foreign keys are a per-connection setting: every connection the pool opens must turn it on,
// also those opened after maintenance closed others. Maintenance never closes the last one,
// and replaces it past its lifetime by opening the new one first.
TEST(DbPool, ConnectionsOpenedLaterEnforceForeignKeysAndOneStaysOpen) {
    TempDir dir;
    PoolOptions options = pool_options();
    options.idle_timeout = 30ms;
    options.max_lifetime = 60ms;
    auto pool = open(dir, options);
    {
        auto first = pool->acquire();
        auto second = pool->acquire();
        ASSERT_TRUE(first && second);
    }
    ASSERT_TRUE(eventually([&] { return pool->size() == 1; })) << "maintenance closed nothing";
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(pool->size(), 1U);

    auto first = pool->acquire();
    auto second = pool->acquire();
    ASSERT_TRUE(first && second);
    for (Connection* c : {&**first, &**second}) {
        EXPECT_EQ(c->fetch_one("SELECT foreign_keys AS v FROM pragma_foreign_keys", {}, integer_of),
                  1);
        auto orphan = c->execute(
            "INSERT INTO time_entries (id, project_id, started_at) VALUES ('e1', 'nope', 'x')");
        ASSERT_FALSE(orphan);
        EXPECT_NE(orphan.error().message().find("FOREIGN KEY"), std::string::npos);
    }
}

// The program's own fold bounds acting together: a fold 2 s after the last commit, and one at the
// latest 10 s after the oldest commit not yet folded however steadily commits come. A fold is
// seen as the file's generation going up (read through a descriptor kept open: closing one
// would drop the pool's locks).
TEST(DbPool, TheProgramsTwoFoldBoundsActTogether) {
    TempDir dir;
    const auto options = pool_options();
    ASSERT_EQ(options.fold_after, 2s);
    ASSERT_EQ(options.fold_within, 10s);
    UniqueFd file;
    auto pool = open(dir, options);
    file = UniqueFd::open_read(dir.path() / "db.sqlite");
    const auto generation = [&] {
        return read_db_header(file.get()).value_or(DbHeader{}).generation;
    };
    const auto insert = [&](int n) {
        return pool->execute("INSERT INTO projects (id, name) VALUES (?1, ?1)",
                             {"p" + std::to_string(n)});
    };
    const auto folded_within = [&](std::uint32_t since, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (generation() == since && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
        return generation() != since;
    };

    // One commit, then quiet: folded after the quiet spell, well before the later bound.
    auto before = generation();
    ASSERT_TRUE(insert(0));
    EXPECT_TRUE(folded_within(before, 6s)) << "no fold after a quiet spell";

    // A commit every 300 ms: no quiet spell ever comes, the later bound folds.
    before = generation();
    std::atomic<bool> stop = false;
    std::thread writer([&] {
        for (int n = 1; !stop; ++n) {
            EXPECT_TRUE(insert(n));
            std::this_thread::sleep_for(300ms);
        }
    });
    EXPECT_TRUE(folded_within(before, 13s)) << "no fold under steady commits";
    stop = true;
    writer.join();
    EXPECT_TRUE(pool->close());
}

TEST(Transaction, CommitsOrRollsBackAndNeverLeaksIntoTheNextLease) {
    TempDir dir;
    PoolOptions options = pool_options();
    options.max_connections = 1;
    auto pool = open(dir, options);
    const char* insert = "INSERT INTO projects (id, name) VALUES (?1, ?2)";
    {
        auto tx = pool->begin();
        ASSERT_TRUE(tx);
        ASSERT_TRUE(tx->execute(insert, {"p1", "dropped"}));
    }
    {
        auto tx = pool->begin();
        ASSERT_TRUE(tx->execute(insert, {"p2", "kept"}));
        ASSERT_TRUE(tx->commit());
    }
    {
        // A raw BEGIN left open on a lease is rolled back when the lease comes back.
        auto lease = pool->acquire();
        ASSERT_TRUE((*lease)->execute("BEGIN"));
        ASSERT_TRUE((*lease)->execute(insert, {"p3", "abandoned"}));
    }
    auto lease = pool->acquire();
    EXPECT_FALSE((*lease)->in_transaction());
    EXPECT_EQ((*lease)->fetch_one("SELECT group_concat(id) AS v FROM projects", {},
                                  [](const Row& r) { return r.text("v"); }),
              "p2");
}

TEST(Connection, CachesStatementsUpToItsCapacity) {
    TempDir dir;
    ConnectOptions options = connect_options(dir.path() / "db.sqlite");
    options.statement_cache_capacity = 3;
    auto c = std::move(*Connection::open(options));
    for (int round = 0; round < 2; ++round)
        ASSERT_TRUE(c->fetch_one("SELECT 1 AS v", {}, integer_of));
    EXPECT_EQ(c->cached_statements(), 1U);
    for (int i = 2; i < 7; ++i) {
        ASSERT_TRUE(c->fetch_one("SELECT " + std::to_string(i) + " AS v", {}, integer_of));
    }
    EXPECT_EQ(c->cached_statements(), 3U);
    // A statement in use is taken out of the cache, so the same text can run nested.
    auto outer = c->prepare("SELECT 1 AS v");
    ASSERT_TRUE(outer);
    EXPECT_EQ(c->fetch_one("SELECT 1 AS v", {}, integer_of), 1);
}

// Statements are logged under the toolkit's own target, which the default filter hides.
TEST(Connection, LogsStatementsAtDebugUnderItsOwnTarget) {
    TempDir dir;
    const auto log_path = dir.path() / "log.txt";
    auto c = std::move(*Connection::open(connect_options(dir.path() / "db.sqlite")));
    auto run_logged = [&](log::Filter filter) {
        const int fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        log::reinstall_for_tests(std::move(filter), false, fd);
        EXPECT_TRUE(c->execute("CREATE TABLE IF NOT EXISTS t (x)"));
        log::reinstall_for_tests(log::Filter::from_environment(""), false, 2);
        ::close(fd);
        return read_bytes(log_path);
    };
    EXPECT_EQ(run_logged(log::Filter::default_filter()), "");
    const std::string lines = run_logged(*log::Filter::parse_strict("debug"));
    EXPECT_NE(lines.find("DEBUG sql::query: statement sql=\"CREATE TABLE IF NOT EXISTS t (x)\" "
                         "rows_returned=0 rows_affected=0 elapsed="),
              std::string::npos)
        << lines;
}

}  // namespace
}  // namespace kelvodrim::db
