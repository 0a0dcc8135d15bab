// db.sqlite alone is the data: the pool's close and its checkpoint after a quiet spell fold the
// write-ahead log into the file, and a log left by a cut-off run is replayed only on the file
// it was written on top of, never on a file restored from a backup.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "db/safety/pool.hpp"
#include "db/sqlite/transaction.hpp"
#include "db/store/open.hpp"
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
    options.fold_after = 0ms;  // only the close folds the log in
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
    // Emptied; the log file itself may stay, as it could be another copy's.
    EXPECT_EQ(log_size(db), 0U);
    EXPECT_FALSE(pool->acquire()) << "a closed pool lends nothing";
    const auto names = names_in_copy_of(db, dir.path() / "copy");
    EXPECT_EQ(std::count(names.begin(), names.end(), ';'), 301) << names;
    EXPECT_NE(names.find("late;"), std::string::npos);
}

TEST(Checkpoint, ACopyTakenAfterTheQuietSpellHoldsTheLastWrite) {
    TempDir dir;
    const auto db = dir.path() / "db.sqlite";
    PoolOptions options = pool_options();
    options.fold_after = 200ms;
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

// A fold waits its turn behind a writer, and gives up at once on a reader still on the log
// rather than hold the write lock meanwhile (a waiting TRUNCATE would make others' writes fail).
TEST(Checkpoint, AFoldWaitsForAWriterAndGivesWayToAReader) {
    TempDir dir;
    const auto db = dir.path() / "db.sqlite";
    PoolOptions options = pool_options();
    options.fold_after = 0ms;
    auto pool = open(db, options);
    ASSERT_TRUE(pool);
    add_project(*pool, "first");

    auto tx = pool->begin();
    ASSERT_TRUE(tx) << tx.error().debug();
    SqlResult<void> folded;
    std::thread folder([&] { folded = pool->fold(); });
    std::this_thread::sleep_for(200ms);
    auto written = tx->execute("INSERT INTO projects (id, name) VALUES ('second', 'second')");
    EXPECT_TRUE(written) << written.error().debug();
    ASSERT_TRUE(tx->commit());
    folder.join();
    EXPECT_TRUE(folded) << folded.error().debug();
    EXPECT_EQ(names_in_copy_of(db, dir.path() / "copy"), "first;second;");

    add_project(*pool, "third");
    auto reader = pool->acquire();
    ASSERT_TRUE(reader);
    ASSERT_TRUE((*reader)->execute_batch("BEGIN"));
    ASSERT_TRUE((*reader)->fetch_all("SELECT name FROM projects", {},
                                     [](const Row& row) { return row.text("name"); }));
    EXPECT_FALSE(pool->fold()) << "the log was emptied under a reader";
    ASSERT_TRUE((*reader)->execute_batch("COMMIT"));
    EXPECT_TRUE(pool->fold());
    EXPECT_EQ(names_in_copy_of(db, dir.path() / "copy2"), "first;second;third;");
}

// A run cut off with writes still in the log: a child that works on the file and ends without
// closing anything, as a kill -9 leaves it.
void cut_off_run(const fs::path& db, const std::function<bool(DbPool&)>& work) {
    const pid_t child = fork();
    if (child == 0) {
        PoolOptions options = pool_options();
        options.fold_after = 0ms;
        options.fold_within = 0ms;
        auto pool = open_pool(db, embedded_migrations(), options);
        _exit(pool && work(**pool) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

bool run_all(DbPool& pool, std::initializer_list<std::string> statements) {
    for (const auto& sql : statements) {
        if (!pool.execute(sql)) return false;
    }
    return true;
}

std::size_t set_aside_beside(const fs::path& db) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(db.parent_path())) {
        if (entry.path().filename().string().starts_with(db.filename().string() +
                                                         "-wal.set-aside-")) {
            ++count;
        }
    }
    return count;
}

// 40 projects p10..p49, closed cleanly.
void forty_projects(const fs::path& db) {
    auto pool = open(db);
    ASSERT_TRUE(pool);
    for (int i = 10; i < 50; ++i) add_project(*pool, "p" + std::to_string(i));
    ASSERT_TRUE(pool->close());
}

// The run after the backup: renames 20, deletes 10, a fold, one more edit; `grow` then adds
// enough rows for the file to grow, so the log holds page 1.
bool edits_after_backup(DbPool& pool, bool grow) {
    if (!run_all(pool, {"UPDATE projects SET name = name || ' renamed' WHERE name < 'p30'",
                        "DELETE FROM projects WHERE name >= 'p40'"}))
        return false;
    if (!pool.fold()) return false;
    if (!run_all(pool, {"UPDATE projects SET color = '#000000' WHERE name = 'p30'"})) return false;
    for (int i = 0; grow && i < 300; ++i) {
        if (!pool.execute("INSERT INTO projects (id, name) VALUES (?1, ?1)",
                          {"grown " + std::to_string(i) + std::string(200, 'x')}))
            return false;
    }
    return true;
}

std::string forty_names() {
    std::string names;
    for (int i = 10; i < 50; ++i) names += "p" + std::to_string(i) + ";";
    return names;
}

// A file as an earlier version of the program left it: no stamp (user version 0), and a run of
// that version cut off with `sql` in the log; with `record`, that version's fold record too.
// With `beside_this_one`, the file is as this version left it (stamped), as when both versions
// are used on one folder.
void earlier_version_cut_off(const fs::path& db, const char* sql, bool record,
                             bool beside_this_one = false) {
    forty_projects(db);
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    const char* settle = beside_this_one
                             ? "PRAGMA wal_checkpoint(TRUNCATE)"
                             : "PRAGMA user_version = 0; PRAGMA wal_checkpoint(TRUNCATE)";
    ASSERT_EQ(sqlite3_exec(handle, settle, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(handle);
    fs::remove(db.string() + "-wal");
    fs::remove(db.string() + "-shm");
    const pid_t child = fork();
    if (child == 0) {
        sqlite3* run = nullptr;
        if (sqlite3_open(db.c_str(), &run) != SQLITE_OK) _exit(1);
        sqlite3_db_config(run, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        _exit(sqlite3_exec(run, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (!record) return;
    struct stat facts {};
    ASSERT_EQ(::stat(db.c_str(), &facts), 0);
    std::ifstream log(db.string() + "-wal", std::ios::binary);
    unsigned char header[24];
    log.read(reinterpret_cast<char*>(header), sizeof header);
    const auto be32 = [&](int at) {
        return (unsigned{header[at]} << 24) | (unsigned{header[at + 1]} << 16) |
               (unsigned{header[at + 2]} << 8) | unsigned{header[at + 3]};
    };
    std::ofstream(db.string() + "-fold")
        << "fold 1\nfolding 0\nfile " << facts.st_dev << ' ' << facts.st_ino << ' ' << facts.st_size
        << ' ' << (std::int64_t{facts.st_ctim.tv_sec} * 1'000'000'000 + facts.st_ctim.tv_nsec)
        << "\nlog " << std::hex << be32(16) << ' ' << be32(20) << std::dec << "\nat 0\n";
}

// A plain look with the sqlite3 library, as the README's way back takes one: its close copies a
// left log into the file without a new stamp.
void look_with_sqlite3(const fs::path& db) {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle, "SELECT count(*) FROM projects", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(handle);
}

// A log left by a cut-off run is replayed only on the file it was written on top of: never on
// a backup copied back, nor on another folder's file of the same age, nor beside a link.
TEST(Checkpoint, ALeftLogIsReplayedOnlyOnTheFileItGrewOn) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir, fs::path& db)> run;
        std::string shown;
        std::size_t set_aside;
    };
    const auto restored = [](bool grow) {
        return [grow](const fs::path& dir, fs::path& db) {
            forty_projects(db);
            fs::copy_file(db, dir / "backup.sqlite");
            cut_off_run(db, [grow](DbPool& pool) { return edits_after_backup(pool, grow); });
            ASSERT_GT(log_size(db), 0U);
            fs::copy_file(dir / "backup.sqlite", db, fs::copy_options::overwrite_existing);
        };
    };
    const Case cases[] = {
        {"cut off, then started again",
         [](const fs::path&, fs::path& db) {
             forty_projects(db);
             cut_off_run(db, [](DbPool& pool) {
                 return run_all(pool, {"DELETE FROM projects WHERE name >= 'p11'"});
             });
         },
         "p10;", 0},
        {"cut off after a write that began the log anew",
         [](const fs::path&, fs::path& db) {
             forty_projects(db);
             cut_off_run(db, [](DbPool& pool) {
                 if (!run_all(pool, {"DELETE FROM projects WHERE name >= 'p12'"})) return false;
                 {
                     // As a fold leaves it when a reader kept it from emptying the log: all of
                     // the log copied in, so the next write begins it anew.
                     auto lease = pool.acquire();
                     if (!lease || !(*lease)->checkpoint(CheckpointMode::Passive, false))
                         return false;
                 }
                 return run_all(pool, {"DELETE FROM projects WHERE name = 'p11'"});
             });
         },
         "p10;", 0},
        {"cut off after a fold, backup restored", restored(false), forty_names(), 1},
        {"cut off after the file grew, backup restored", restored(true), forty_names(), 1},
        {"another folder's log of the same age",
         [](const fs::path& dir, fs::path& db) {
             const auto other = dir / "other" / "db.sqlite";
             fs::create_directories(other.parent_path());
             for (const auto& path : {db, other}) {
                 auto pool = open(path);
                 ASSERT_TRUE(pool);
                 const std::string prefix = path == db ? "mine " : "theirs ";
                 for (int i = 0; i < 10; ++i) add_project(*pool, prefix + std::to_string(i));
                 ASSERT_TRUE(pool->close());
             }
             cut_off_run(other, [](DbPool& pool) {
                 return run_all(pool, {"INSERT INTO projects (id, name) VALUES ('t', 'theirs x')"});
             });
             fs::copy_file(other.string() + "-wal", db.string() + "-wal",
                           fs::copy_options::overwrite_existing);
         },
         "mine 0;mine 1;mine 2;mine 3;mine 4;mine 5;mine 6;mine 7;mine 8;mine 9;", 1},
        {"an earlier version's folder, cut off",
         [](const fs::path&, fs::path& db) {
             earlier_version_cut_off(db, "DELETE FROM projects WHERE name >= 'p11'", false);
         },
         "p10;", 0},
        {"an earlier version's folder with its record, cut off",
         [](const fs::path&, fs::path& db) {
             earlier_version_cut_off(db, "DELETE FROM projects WHERE name >= 'p11'", true);
         },
         "p10;", 0},
        {"cut off, looked at, started and cut off again, a backup from before the look restored",
         [](const fs::path& dir, fs::path& db) {
             forty_projects(db);
             cut_off_run(db, [](DbPool& pool) {
                 return run_all(pool, {"UPDATE projects SET color = '#010101'"});
             });
             fs::copy_file(db, dir / "backup.sqlite");
             look_with_sqlite3(db);
             ASSERT_EQ(log_size(db), 0U);
             cut_off_run(db, [](DbPool& pool) {
                 if (!run_all(pool, {"DELETE FROM projects WHERE name >= 'p30'"})) return false;
                 for (int i = 0; i < 30; ++i) {
                     if (!pool.execute("INSERT INTO projects (id, name) VALUES (?1, ?1)",
                                       {"later " + std::to_string(i)}))
                         return false;
                 }
                 return true;
             });
             ASSERT_GT(log_size(db), 0U);
             fs::copy_file(dir / "backup.sqlite", db, fs::copy_options::overwrite_existing);
         },
         forty_names(), 1},
        {"an earlier version's run with its record, cut off beside this version's file",
         [](const fs::path&, fs::path& db) {
             earlier_version_cut_off(db,
                                     "INSERT INTO projects (id, name) VALUES ('o1', 'p50'), "
                                     "('o2', 'p51'), ('o3', 'p52'), ('o4', 'p53'), ('o5', "
                                     "'p54'), ('o6', 'p55')",
                                     true, true);
         },
         forty_names() + "p50;p51;p52;p53;p54;p55;", 0},
        {"a linked file, backup restored through the link",
         [&](const fs::path& dir, fs::path& db) {
             const auto target = dir / "synced" / "db.sqlite";
             fs::create_directories(target.parent_path());
             forty_projects(target);
             fs::create_symlink(target, db);
             fs::copy_file(target, dir / "backup.sqlite");
             cut_off_run(db, [](DbPool& pool) { return edits_after_backup(pool, false); });
             ASSERT_GT(log_size(target), 0U);
             fs::copy_file(dir / "backup.sqlite", db, fs::copy_options::overwrite_existing);
             db = target;  // where the log lies and is set aside
         },
         forty_names(), 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        const auto link = dir.path() / "db.sqlite";
        fs::path db = link;
        test.run(dir.path(), db);
        if (::testing::Test::HasFatalFailure()) return;

        auto pool = open(link);
        ASSERT_TRUE(pool);
        auto names = pool->fetch_all("SELECT name FROM projects ORDER BY name", {},
                                     [](const Row& row) { return row.text("name"); });
        std::string joined = names ? "" : "<" + names.error().debug() + ">";
        for (const auto& name : names.value_or(std::vector<std::string>{})) joined += name + ";";
        EXPECT_EQ(joined, test.shown);
        auto check = pool->fetch_one("PRAGMA integrity_check", {},
                                     [](const Row& row) { return row.text("integrity_check"); });
        EXPECT_EQ(check.value_or("<failed>"), "ok");
        EXPECT_EQ(set_aside_beside(db), test.set_aside);
        EXPECT_TRUE(pool->close());
    }
}

// Writes that never pause: the fold still comes once the oldest unfolded commit is
// `fold_within` old, so a copy of the file alone comes to hold every write acknowledged before,
// again and again. Nothing else folds here (no quiet spell counts), so without the bound the
// wait runs into its limit, which only a hang reaches.
TEST(Checkpoint, SteadyWritesReachTheFileWithoutAPause) {
    TempDir dir;
    const auto db = dir.path() / "db.sqlite";
    PoolOptions options = pool_options();
    options.fold_after = 0ms;  // never: only the bound folds
    options.fold_within = 300ms;
    auto pool = open(db, options);
    ASSERT_TRUE(pool);
    std::atomic<std::int64_t> acknowledged = 0;
    std::atomic<bool> done = false;
    std::thread writer([&] {
        for (int i = 0; !done; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "w%06d", i);
            ASSERT_TRUE(pool->execute("INSERT INTO projects (id, name) VALUES (?1, ?1)",
                                      {std::string(name)}));
            ++acknowledged;
            std::this_thread::sleep_for(20ms);
        }
    });
    // The rows a copy of the file alone holds; -1 while a copy taken mid-fold does not read.
    int copies = 0;
    const auto held_by_file = [&] {
        const auto scratch = dir.path() / ("copy" + std::to_string(copies++));
        fs::create_directories(scratch);
        fs::copy_file(db, scratch / "db.sqlite");
        sqlite3* handle = nullptr;
        std::int64_t n = -1;
        if (sqlite3_open((scratch / "db.sqlite").c_str(), &handle) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(handle, "SELECT count(*) FROM projects", -1, &statement,
                                   nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                n = sqlite3_column_int64(statement, 0);
            sqlite3_finalize(statement);
        }
        sqlite3_close(handle);
        return n;
    };
    const auto limit = std::chrono::steady_clock::now() + 60s;
    int rounds = 0;
    std::int64_t held = 0;
    for (; rounds < 3; ++rounds) {
        // Each round waits for a write the file did not hold when last looked at: a new fold.
        while (acknowledged <= held && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(5ms);
        const std::int64_t wanted = acknowledged;
        const auto since = std::chrono::steady_clock::now();
        while ((held = held_by_file()) < wanted && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(20ms);
        if (held < wanted) break;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - since);
        std::printf("round %d: the file held write %lld after %lld ms, writes going on\n", rounds,
                    static_cast<long long>(wanted), static_cast<long long>(waited.count()));
    }
    done = true;
    writer.join();
    EXPECT_EQ(rounds, 3) << "no fold came within 60 s of steady writes";
    EXPECT_TRUE(pool->close());
}

std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::int64_t count_in(DbPool& pool, const std::string& where = "1") {
    auto n = pool.fetch_one("SELECT count(*) AS n FROM projects WHERE " + where, {},
                            [](const Row& row) { return row.integer("n"); });
    return n.value_or(-1);
}

// The project count of `db` with `log` beside it, opened with the sqlite3 library alone in a
// folder of its own, as the README's way back does.
std::int64_t count_with_log(const fs::path& db, const fs::path& log, const fs::path& scratch) {
    fs::create_directories(scratch);
    fs::copy_file(db, scratch / "db.sqlite");
    if (!log.empty()) fs::copy_file(log, scratch / "db.sqlite-wal");
    sqlite3* handle = nullptr;
    std::int64_t n = -1;
    if (sqlite3_open((scratch / "db.sqlite").c_str(), &handle) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, "SELECT count(*) FROM projects", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            n = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(handle);
    return n;
}

std::vector<fs::path> kept_beside(const fs::path& db, const std::string& infix) {
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(db.parent_path())) {
        if (entry.path().filename().string().starts_with(db.filename().string() + infix))
            kept.push_back(entry.path());
    }
    return kept;
}

// A backup copied over the file while the pool runs, in place or by rename: the next write
// notices, and from then on no write is taken and nothing is folded into the copy. What the
// run had is kept: the log since the last fold (in place, where the earlier pages are gone),
// or the whole file as the run's connections still read it (by rename).
// With `idle`, the log is folded and the pool left idle past its idle limit first.
TEST(Checkpoint, AFileReplacedWhileOpenTakesNoMoreWrites) {
    struct Case {
        const char* name;
        bool by_rename;
        bool idle;
    };
    for (const Case test : {Case{"copied over in place", false, false},
                            Case{"copied, then renamed over", true, false},
                            Case{"copied over in place after an idle spell", false, true},
                            Case{"renamed over after an idle spell", true, true}}) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        const auto db = dir.path() / "db.sqlite";
        PoolOptions options = pool_options();
        options.fold_after = 0ms;
        options.fold_within = 0ms;
        options.idle_timeout = 50ms;
        forty_projects(db);
        fs::copy_file(db, dir.path() / "backup.sqlite");
        auto pool = open(db, options);
        ASSERT_TRUE(pool);
        add_project(*pool, "folded");
        ASSERT_TRUE(pool->fold());
        fs::copy_file(db, dir.path() / "as it was.sqlite");  // the user's copy of the file
        add_project(*pool, "in the log");
        if (test.idle) {
            ASSERT_TRUE(pool->fold());
            std::this_thread::sleep_for(300ms);
        }
        if (test.by_rename) {
            fs::copy_file(dir.path() / "backup.sqlite", dir.path() / "incoming.sqlite");
            fs::rename(dir.path() / "incoming.sqlite", db);
        } else {
            fs::copy_file(dir.path() / "backup.sqlite", db, fs::copy_options::overwrite_existing);
        }
        const std::string restored = bytes_of(db);
        int taken = 0;
        for (int i = 0; i < 5; ++i) {
            auto done = pool->execute("INSERT INTO projects (id, name) VALUES (?1, ?1)",
                                      {"after " + std::to_string(i)});
            if (done)
                ++taken;
            else
                EXPECT_EQ(done.error().sqlite_code(), SQLITE_READONLY_DBMOVED);
        }
        EXPECT_EQ(taken, 0) << "no write is taken once the file was replaced";
        auto folded = pool->fold();
        ASSERT_FALSE(folded);
        EXPECT_EQ(folded.error().sqlite_code(), SQLITE_READONLY_DBMOVED);
        EXPECT_FALSE(pool->close());
        EXPECT_EQ(bytes_of(db), restored) << "the copy keeps its bytes";
        // Nothing of the earlier file is left under a name SQLite pairs with the file: a look
        // with the sqlite3 tool replays nothing into the copy.
        EXPECT_EQ(log_size(db), 0U);
        look_with_sqlite3(db);
        EXPECT_EQ(bytes_of(db), restored) << "a look changed the copy";

        if (test.by_rename) {
            // One copy away: the run's whole file, the write since the last fold included.
            const auto saved = kept_beside(db, ".before-replace-");
            ASSERT_EQ(saved.size(), 1U);
            EXPECT_EQ(count_with_log(saved[0], {}, dir.path() / "saved"), 42);
        } else if (test.idle) {
            // Nothing was in the log: the earlier file's content is the user's to keep.
            EXPECT_EQ(kept_beside(db, "-wal.set-aside-").size(), 0U);
        } else {
            // The log since the last fold, beside the user's copy of the earlier file.
            const auto kept = kept_beside(db, "-wal.set-aside-");
            ASSERT_EQ(kept.size(), 1U);
            EXPECT_EQ(count_with_log(dir.path() / "as it was.sqlite", kept[0], dir.path() / "back"),
                      42);
        }
        // The next start opens the copy as it was put there.
        auto reopened = open(db);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(count_in(*reopened), 40);
        ASSERT_TRUE(reopened->close());
    }
}

// Another folder's file copied over the file in place while the program runs: of a higher
// generation while the program sits idle after a fold, or of the same generation while the log
// holds writes. Neither is taken for a later fold of the run's own file: the next write is
// refused, and nothing is written into the copy.
TEST(Checkpoint, AnotherFoldersFileCopiedInIsNeverTakenForALaterFold) {
    struct Case {
        const char* name;
        std::uint32_t more_folds;  // the other folder's generation beyond this one's
        bool idle;                 // the log folded and emptied before the copy
    };
    const auto generation = [](const fs::path& path) {
        const std::string bytes = bytes_of(path);
        return (std::uint32_t{static_cast<unsigned char>(bytes.at(68))} << 24) |
               (std::uint32_t{static_cast<unsigned char>(bytes.at(69))} << 16) |
               (std::uint32_t{static_cast<unsigned char>(bytes.at(70))} << 8) |
               std::uint32_t{static_cast<unsigned char>(bytes.at(71))};
    };
    for (const Case test : {Case{"a higher generation, idle after a fold", 3, true},
                            Case{"the same generation, writes in the log", 0, false}}) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        const auto db = dir.path() / "db.sqlite";
        const auto other = dir.path() / "other" / "db.sqlite";
        fs::create_directories(other.parent_path());
        PoolOptions options = pool_options();
        options.fold_after = 0ms;
        options.fold_within = 0ms;
        forty_projects(db);
        forty_projects(other);
        auto pool = open(db, options);
        ASSERT_TRUE(pool);
        add_project(*pool, "mine");
        ASSERT_TRUE(pool->fold());
        {
            auto theirs = open(other, options);
            ASSERT_TRUE(theirs);
            for (int i = 0; generation(other) < generation(db) + test.more_folds; ++i) {
                add_project(*theirs, "theirs " + std::to_string(i));
                ASSERT_TRUE(theirs->fold());
            }
            ASSERT_TRUE(theirs->close());
        }
        ASSERT_EQ(generation(other), generation(db) + test.more_folds);
        // Two writes: the second one's look read the log with a commit in it, so the next
        // write looks at the file's header alone.
        if (!test.idle) {
            add_project(*pool, "mine, in the log");
            add_project(*pool, "mine, in the log too");
        }
        fs::copy_file(other, db, fs::copy_options::overwrite_existing);
        const std::string copied = bytes_of(db);
        auto refused = pool->execute("INSERT INTO projects (id, name) VALUES ('x', 'after')");
        ASSERT_FALSE(refused) << "a write was taken on another folder's file";
        EXPECT_EQ(refused.error().sqlite_code(), SQLITE_READONLY_DBMOVED);
        EXPECT_FALSE(pool->close());
        EXPECT_EQ(bytes_of(db), copied) << "the copy keeps its bytes";
    }
}

// Cleaning tools remove the index beside the log while the program runs: a fold still copies
// the whole log into the file, through SQLite's own view of it.
TEST(Checkpoint, AFoldFoldsEverythingWithTheIndexRemoved) {
    TempDir dir;
    const auto db = dir.path() / "db.sqlite";
    PoolOptions options = pool_options();
    options.fold_after = 0ms;
    options.fold_within = 0ms;
    forty_projects(db);
    auto pool = open(db, options);
    ASSERT_TRUE(pool);
    add_project(*pool, "before");
    fs::remove(db.string() + "-shm");
    for (int i = 0; i < 20; ++i) add_project(*pool, "after " + std::to_string(i));
    ASSERT_GT(log_size(db), 0U);
    ASSERT_TRUE(pool->fold());
    EXPECT_EQ(log_size(db), 0U);
    EXPECT_EQ(count_with_log(db, {}, dir.path() / "copy"), 61);
    ASSERT_TRUE(pool->close());
}

// The -shm lock byte SQLite holds while it uses the log, as another process sees it: the index
// this process has open, whatever its name leads to now (once the file was found replaced, its
// name is let go).
bool index_in_use(const fs::path& db) {
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        const std::string shm = db.string() + "-shm";
        for (const auto& entry :
             fs::directory_iterator("/proc/" + std::to_string(parent) + "/fd")) {
            std::error_code error;
            const auto target = fs::read_symlink(entry.path(), error).string();
            if (target != shm && target != shm + " (deleted)") continue;
            const int fd = ::open(entry.path().c_str(), O_RDONLY);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = 128;
            lock.l_len = 1;
            _exit(fd >= 0 && ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK ? 0 : 1);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file renamed over db.sqlite, then more connections wanted at once: none is opened on the new
// file, so none closes a descriptor of the log's index and drops the run's locks on it.
TEST(Checkpoint, NoConnectionIsOpenedOnAFileRenamedOver) {
    TempDir dir;
    const auto db = dir.path() / "db.sqlite";
    forty_projects(db);
    fs::copy_file(db, dir.path() / "incoming.sqlite");
    auto pool = open(db);
    ASSERT_TRUE(pool);
    add_project(*pool, "mine");
    ASSERT_TRUE(index_in_use(db));
    fs::rename(dir.path() / "incoming.sqlite", db);
    {
        std::vector<PooledConnection> leases;
        for (int i = 0; i < 3; ++i) {
            auto lease = pool->acquire();
            if (lease) {
                leases.push_back(std::move(*lease));
            } else {
                EXPECT_EQ(lease.error().sqlite_code(), SQLITE_READONLY_DBMOVED);
            }
        }
        EXPECT_TRUE(index_in_use(db)) << "the run's locks on the index were dropped";
    }
    auto refused = pool->execute("INSERT INTO projects (id, name) VALUES ('x', 'x')");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().sqlite_code(), SQLITE_READONLY_DBMOVED);
    EXPECT_FALSE(pool->close());
}

// A linked db.sqlite pointed elsewhere while the pool runs: every connection, the ones opened
// later too, stays on the file the link led to as the run began.
TEST(Checkpoint, ALinkPointedElsewhereWhileOpenChangesNoConnectionsFile) {
    TempDir dir;
    const auto first = dir.path() / "first" / "db.sqlite";
    const auto second = dir.path() / "second" / "db.sqlite";
    for (const auto& path : {first, second}) {
        fs::create_directories(path.parent_path());
        forty_projects(path);
    }
    const auto link = dir.path() / "db.sqlite";
    fs::create_symlink(first, link);
    auto pool = open(link);
    ASSERT_TRUE(pool);
    add_project(*pool, "before");
    fs::remove(link);
    fs::create_symlink(second, link);
    {
        // Connections on loan at once: the pool opens new ones.
        std::vector<PooledConnection> leases;
        for (int i = 0; i < 4; ++i) {
            auto lease = pool->acquire();
            ASSERT_TRUE(lease) << lease.error().debug();
            leases.push_back(std::move(*lease));
        }
        for (std::size_t i = 0; i < leases.size(); ++i) {
            auto done = leases[i]->execute("INSERT INTO projects (id, name) VALUES (?1, ?1)",
                                           {"after " + std::to_string(i)});
            EXPECT_TRUE(done) << done.error().debug();
        }
    }
    ASSERT_TRUE(pool->close());
    EXPECT_EQ(count_with_log(first, {}, dir.path() / "a"), 45);
    EXPECT_EQ(count_with_log(second, {}, dir.path() / "b"), 40);
}

}  // namespace
}  // namespace kelvodrim::db
