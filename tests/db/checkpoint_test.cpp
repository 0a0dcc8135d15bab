// db.sqlite alone is the data: the pool's close and its checkpoint after a quiet spell fold the
// write-ahead log into the file, and a log left by a cut-off run is replayed only on the file
// it was written on top of, never on a file restored from a backup.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "db/open.hpp"
#include "db/pool.hpp"
#include "db/transaction.hpp"
#include "support/temp_dir.hpp"

namespace kelvodrim::db {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

std::shared_ptr<DbPool> open(const fs::path& path, PoolOptions options = pool_options()) {
    auto pool = open_pool(path, embedded_migrations(), options);
    if (!pool) ADD_FAILURE() << format_app_error_debug(pool.error());
    return pool ? *pool : nullptr;
}

void add_project(DbPool& pool, const std::string& name) {
    auto done = pool.execute("INSERT INTO projects (id, name) VALUES (?1, ?1)", {name});
    ASSERT_TRUE(done) << done.error().debug();
}

// The project names in `path` opened alone: copied into a folder of its own first.
std::string names_in_copy_of(const fs::path& path, const fs::path& scratch) {
    fs::create_directories(scratch);
    const auto copy = scratch / "db.sqlite";
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
    auto pool = open(copy);
    if (!pool) return "<not opened>";
    auto names = pool->fetch_all("SELECT name FROM projects ORDER BY name", {},
                                 [](const Row& row) { return row.text("name"); });
    if (!names) return "<" + names.error().debug() + ">";
    std::string joined;
    for (const auto& name : *names) joined += name + ";";
    return joined;
}

std::uintmax_t log_size(const fs::path& db) {
    std::error_code error;
    const auto size = fs::file_size(db.string() + "-wal", error);
    return error ? 0 : size;
}

TEST(Checkpoint, CloseLeavesTheFileAloneHoldingEveryWrite) {
    TempDir dir;
    const auto db = dir.path() / "db.sqlite";
    PoolOptions options = pool_options();
    options.checkpoint_after = 0ms;  // only the close folds the log in
    auto pool = open(db, options);
    ASSERT_TRUE(pool);
    for (int i = 0; i < 300; ++i) add_project(*pool, "p" + std::to_string(1000 + i));
    // Connections on loan are waited for; their writes are kept too.
    auto lease = pool->acquire();
    ASSERT_TRUE(lease);
    std::thread late([&, lease = std::move(*lease)]() mutable {
        std::this_thread::sleep_for(100ms);
        ASSERT_TRUE(lease->execute("INSERT INTO projects (id, name) VALUES ('late', 'late')"));
    });
    ASSERT_GT(log_size(db), 0U);

    ASSERT_TRUE(pool->close()) << "close";
    late.join();
    EXPECT_FALSE(fs::exists(db.string() + "-wal"));
    EXPECT_FALSE(pool->acquire()) << "a closed pool lends nothing";
    const auto names = names_in_copy_of(db, dir.path() / "copy");
    EXPECT_EQ(std::count(names.begin(), names.end(), ';'), 301) << names;
    EXPECT_NE(names.find("late;"), std::string::npos);
}

TEST(Checkpoint, ACopyTakenAfterTheQuietSpellHoldsTheLastWrite) {
    TempDir dir;
    const auto db = dir.path() / "db.sqlite";
    PoolOptions options = pool_options();
    options.checkpoint_after = 200ms;
    auto pool = open(db, options);
    ASSERT_TRUE(pool);
    add_project(*pool, "first");
    add_project(*pool, "last");
    ASSERT_GT(log_size(db), 0U);
    // The checkpoint empties the log; a hang shows as a failure, not as a stuck test.
    for (int i = 0; i < 1000 && log_size(db) > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(log_size(db), 0U);
    EXPECT_EQ(names_in_copy_of(db, dir.path() / "copy"), "first;last;");
}

// A checkpoint that waited for a reader to finish would hold the write lock meanwhile, and a
// transaction that read and then writes is refused at once: the pool's own checkpoint gives up.
TEST(Checkpoint, AReaderKeepsItsWriteWhileTheCheckpointGivesWay) {
    TempDir dir;
    const auto db = dir.path() / "db.sqlite";
    PoolOptions options = pool_options();
    options.checkpoint_after = 0ms;
    auto pool = open(db, options);
    ASSERT_TRUE(pool);
    add_project(*pool, "first");

    auto tx = pool->begin();
    ASSERT_TRUE(tx) << tx.error().debug();
    auto read = tx->fetch_all("SELECT name FROM projects", {},
                              [](const Row& row) { return row.text("name"); });
    ASSERT_TRUE(read) << read.error().debug();
    SqlResult<void> folded;
    std::thread checkpointer([&] { folded = pool->checkpoint(); });
    std::this_thread::sleep_for(200ms);  // a waiting checkpoint would hold the lock by now
    auto written = tx->execute("INSERT INTO projects (id, name) VALUES ('second', 'second')");
    EXPECT_TRUE(written) << written.error().debug();
    checkpointer.join();
    EXPECT_FALSE(folded) << "the log was emptied under a reader";
    ASSERT_TRUE(tx->commit());
    EXPECT_TRUE(pool->checkpoint());
    EXPECT_EQ(names_in_copy_of(db, dir.path() / "copy"), "first;second;");
}

// A run cut off with its last write still in the log: a child that writes and ends without
// closing anything.
void cut_off_run_writing(const fs::path& db, const std::string& name) {
    const pid_t child = fork();
    if (child == 0) {
        PoolOptions options = pool_options();
        options.checkpoint_after = 0ms;
        auto pool = open_pool(db, embedded_migrations(), options);
        bool written =
            pool && (*pool)->execute("INSERT INTO projects (id, name) VALUES (?1, ?1)", {name});
        _exit(written ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Checkpoint, ALeftLogIsReplayedOnItsOwnFileAndSetAsideOnARestoredOne) {
    struct Case {
        const char* name;
        bool restore;
        const char* shown;
    };
    for (const Case& test : {Case{"cut off, then started again", false, "backed up;lost in log;"},
                             Case{"cut off, older backup restored", true, "backed up;"}}) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        const auto db = dir.path() / "db.sqlite";
        const auto backup = dir.path() / "backup.sqlite";
        {
            auto pool = open(db);
            ASSERT_TRUE(pool);
            add_project(*pool, "backed up");
            ASSERT_TRUE(pool->close());
        }
        fs::copy_file(db, backup);
        {
            // Days of use after the backup, closed cleanly; then a run is cut off.
            auto pool = open(db);
            ASSERT_TRUE(pool);
            for (int i = 0; i < 300; ++i) add_project(*pool, "later " + std::to_string(i));
            ASSERT_TRUE(pool->execute("DELETE FROM projects WHERE name LIKE 'later %'"));
            ASSERT_TRUE(pool->close());
        }
        cut_off_run_writing(db, "lost in log");
        ASSERT_GT(log_size(db), 0U);
        if (test.restore) fs::copy_file(backup, db, fs::copy_options::overwrite_existing);

        auto pool = open(db);
        ASSERT_TRUE(pool);
        auto names = pool->fetch_all("SELECT name FROM projects ORDER BY name", {},
                                     [](const Row& row) { return row.text("name"); });
        ASSERT_TRUE(names);
        std::string joined;
        for (const auto& name : *names) joined += name + ";";
        EXPECT_EQ(joined, test.shown);
        auto check = pool->fetch_one("PRAGMA integrity_check", {},
                                     [](const Row& row) { return row.text("integrity_check"); });
        EXPECT_EQ(check.value_or("<failed>"), "ok");

        std::size_t set_aside = 0;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path().filename().string().starts_with("db.sqlite-wal.set-aside-")) {
                ++set_aside;
            }
        }
        EXPECT_EQ(set_aside, test.restore ? 1U : 0U);
    }
}

}  // namespace
}  // namespace kelvodrim::db
