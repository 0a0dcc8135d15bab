// Fault injection: the Nth write or sync of a command stream fails, for every N the stream
// reaches. The command that meets the fault answers DATABASE, the same command then works,
// and the file ends whole and equal to a run without faults.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client.hpp"
#include "db/store/open.hpp"
#include "fault_vfs.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace db = kelvodrim::db;
namespace rel = kelvodrim::reliability;
namespace tmp = kelvodrim::testing;
using rel::Answer;
using rel::Client;
using rel::Fault;
using rel::json;

// One command of the stream; it may use what earlier ones answered.
struct Step {
    std::string command;
    std::function<json(const std::vector<json>&)> payload;
};

json input(json fields) {
    return {{"input", std::move(fields)}};
}
std::string id_of(const std::vector<json>& r, std::size_t i) {
    return r.at(i).at("id");
}

const std::vector<Step>& stream() {
    static const std::vector<Step> steps = {
        {"create_project",
         [](auto&) {
             return input({{"name", "Alfa"}, {"color", "#112233"}});
         }},
        {"start_timer",
         [](auto& r) {
             return input({{"description", "bir"}, {"projectId", id_of(r, 0)}});
         }},
        {"update_entry",
         [](auto& r) {
             return input({{"id", id_of(r, 1)}, {"description", "bir+"}});
         }},
        {"start_timer",
         [](auto&) {
             return input({{"description", "ikki"}});
         }},
        {"stop_timer",
         [](auto& r) {
             return input({{"entryId", id_of(r, 3)}});
         }},
        {"create_manual_entry",
         [](auto&) {
             return input({{"description", "qo'lda"},
                           {"startedAt", "2026-06-01T08:00:00Z"},
                           {"endedAt", "2026-06-01T09:30:00Z"}});
         }},
        {"update_project",
         [](auto& r) {
             return input({{"id", id_of(r, 0)}, {"name", "Beta"}, {"hourlyRate", 100}});
         }},
        {"delete_entry",
         [](auto& r) {
             return json{{"id", id_of(r, 5)}};
         }},
        {"start_timer",
         [](auto&) {
             return input({{"description", "uch"}});
         }},
        {"delete_project",
         [](auto& r) {
             return json{{"id", id_of(r, 0)}};
         }},
    };
    return steps;
}

// What the file holds, without ids and times.
std::string fingerprint(db::DbPool& pool) {
    auto rows = pool.fetch_all(
        "SELECT 'p|' || name || '|' || color || '|' || ifnull(hourly_rate, '-') AS line FROM "
        "projects "
        "UNION ALL SELECT 'e|' || ifnull(description, '-') || '|' || ifnull(project_id, '-') "
        "|| '|' || (ended_at IS NULL) || '|' || source FROM time_entries ORDER BY line",
        {}, [](const db::Row& r) { return r.text("line"); });
    if (!rows) return "<" + rows.error().message() + ">";
    std::string out;
    for (auto& line : *rows) out += line + "\n";
    return out;
}

struct Outcome {
    int faults_fired = 0;
    std::uint64_t writes = 0;  // seen by the stream itself
    std::uint64_t syncs = 0;
    std::vector<std::string> problems;
    std::string fingerprint;
};

// Runs the stream on a fresh file with `fault` armed at `nth` (Fault::None: no fault).
Outcome run(Fault fault, std::uint64_t nth) {
    Outcome out;
    tmp::TempDir dir;
    const auto path = dir.path() / "db.sqlite";
    std::shared_ptr<db::DbPool> first;
    {
        auto pool = db::open_pool(path);
        if (!pool) {
            out.problems.push_back("open failed");
            return out;
        }
        first = *pool;
        Client client(*pool);
        std::vector<json> replies;
        rel::arm_fault(fault, nth);
        for (const auto& step : stream()) {
            const bool before = rel::fault_fired();
            Answer answer = client.call(step.command, step.payload(replies));
            const bool met = !before && rel::fault_fired();
            const std::string where = step.command + " (fault " + std::to_string(nth) + ")";
            if (met) {
                ++out.faults_fired;
                if (answer.code() != "DATABASE") {
                    out.problems.push_back(where + " met the fault and answered " + answer.text);
                }
                if (!answer.ok()) answer = client.call(step.command, step.payload(replies));
            }
            if (!answer.ok()) {
                out.problems.push_back(where + (met ? " again: " : ": ") + answer.text);
                break;
            }
            replies.push_back(answer.value());
        }
        rel::disarm_fault();
        out.writes = rel::writes_seen();
        out.syncs = rel::syncs_seen();
    }
    // A command's task lets go of the pool on its worker thread just after it answers. The
    // program never has two pools on one file, so neither may this test: the first is closed
    // here, whole, before the reopen (a pool that is merely expired may still be closing).
    for (int i = 0; i < 10'000 && first.use_count() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (first.use_count() > 1) {
        out.problems.push_back("the first pool was never let go");
        return out;
    }
    first.reset();
    // Reopened the program's way, with nothing armed.
    auto pool = db::open_pool(path);
    if (!pool) {
        out.problems.push_back("reopen failed: " + kelvodrim::format_app_error_debug(pool.error()));
        return out;
    }
    auto check = (*pool)->fetch_one("PRAGMA integrity_check", {},
                                    [](const db::Row& r) { return r.text("integrity_check"); });
    if (!check || *check != "ok")
        out.problems.push_back("integrity_check: " + (check ? *check : check.error().message()));
    out.fingerprint = fingerprint(**pool);
    return out;
}

TEST(FaultInjection, EveryFailedWriteOrSyncIsADatabaseReplyAndNothingElse) {
    rel::install_fault_vfs();
    // The counts come from the run without faults, measured from the first command on.
    auto baseline = run(Fault::None, 0);
    ASSERT_TRUE(baseline.problems.empty()) << baseline.problems.front();
    const auto writes = baseline.writes;
    const auto syncs = baseline.syncs;
    ASSERT_GT(writes, 10U);
    ASSERT_GT(syncs, 5U);

    int injected = 0;
    std::vector<std::string> problems;
    for (auto [fault, total] : {std::pair{Fault::Write, writes}, {Fault::Sync, syncs}}) {
        for (std::uint64_t nth = 1; nth <= total; ++nth) {
            auto outcome = run(fault, nth);
            injected += outcome.faults_fired;
            for (auto& p : outcome.problems) problems.push_back(p);
            if (outcome.fingerprint != baseline.fingerprint) {
                problems.push_back(
                    (fault == Fault::Write ? "write " : "sync ") + std::to_string(nth) +
                    ": the file differs from the run without faults:\n" + outcome.fingerprint);
            }
        }
    }
    std::printf(
        "fault injection: %llu writes and %llu syncs per stream, %d faults injected, "
        "%zu problems\n",
        static_cast<unsigned long long>(writes), static_cast<unsigned long long>(syncs), injected,
        problems.size());
    RecordProperty("faults_injected", injected);
    EXPECT_EQ(static_cast<std::uint64_t>(injected), writes + syncs);
    for (const auto& p : problems) ADD_FAILURE() << p;
}

// Starts this test binary again with only `test` selected and `setting` (NAME=value) as its
// whole environment: a run of its own, since a forked copy of a threaded process may not start
// threads.
pid_t run_again(const char* test, const std::string& setting) {
    const std::string filter = std::string("--gtest_filter=FaultInjection.") + test;
    const pid_t child = fork();
    if (child == 0) {
        char name[] = "reliability_fault_test";
        char* args[] = {name, const_cast<char*>(filter.c_str()), nullptr};
        char* env[] = {const_cast<char*>(setting.c_str()), nullptr};
        execve("/proc/self/exe", args, env);
        _exit(127);
    }
    return child;
}

// A run's setting, "<number>:<path>".
std::pair<std::uint64_t, std::string> number_and_path(std::string_view setting) {
    const auto colon = setting.find(':');
    return {std::stoull(std::string(setting.substr(0, colon))),
            std::string(setting.substr(colon + 1))};
}

// A file opened the program's way with ten projects b0..b9 in it.
std::shared_ptr<db::DbPool> ten_projects(const std::filesystem::path& path) {
    auto pool = db::open_pool(path);
    if (!pool) return nullptr;
    for (int i = 0; i < 10; ++i) {
        if (!(*pool)->execute("INSERT INTO projects (id, name) VALUES (?1, ?1)",
                              {"b" + std::to_string(i)}))
            return nullptr;
    }
    return *pool;
}

// In a run of its own: the file opened the program's way, with the pool's own folds off and the
// fault layer in place, and `count` projects with long names written; ends the run on failure.
std::shared_ptr<db::DbPool> cut_off_run(const char* path, int count) {
    rel::install_fault_vfs();
    auto options = db::pool_options();
    options.fold_after = std::chrono::milliseconds(0);
    options.fold_within = std::chrono::milliseconds(0);
    auto pool = db::open_pool(path, db::embedded_migrations(), options);
    if (!pool) _exit(1);
    for (int i = 0; i < count; ++i) {
        const std::string name = "p" + std::to_string(i) + std::string(100, 'x');
        if (!(*pool)->execute("INSERT INTO projects (id, name) VALUES (?1, ?1)", {name})) _exit(1);
    }
    return *pool;
}

// A run cut off in the middle of a fold, part of the log copied into the file: the next start
// replays the log (SQLite's own recovery completes the fold), however long the fold stood
// still before the end came, unless a backup was put back in place meanwhile: that is never
// written over. The run is this test binary again, started afresh (a forked copy of a
// threaded process may not start threads); it ends itself during its third write into the
// file, or stops itself at its first until it is killed. A fold may also find the log copied
// in whole but not emptied (a reader kept it), so that its stamp begins the log anew; that run
// ends at its first write into the file.
constexpr int kCutOff = 77;
constexpr const char* kFoldRun = "KELVODRIM_FOLD_RUN";
// A copy of the file may also be taken in the middle of a fold's copy; the fold then goes on,
// more writes follow, and the run is cut off.
enum class Cut { Midway, Stall, BeginsAnew, CopiedMidway };

[[noreturn]] void cut_off_fold(const char* path, Cut cut) {
    auto pool = cut_off_run(path, 200);
    switch (cut) {
        case Cut::Midway:
            rel::exit_at_database_write(3, kCutOff);
            break;
        case Cut::Stall:
            rel::stop_at_database_write(1);
            break;
        case Cut::BeginsAnew: {
            auto lease = pool->acquire();
            if (!lease || !(*lease)->checkpoint(db::CheckpointMode::Passive, false)) _exit(1);
            rel::exit_at_database_write(1, kCutOff);
            break;
        }
        case Cut::CopiedMidway:
            rel::pause_at_database_write(2);
            if (!pool->fold()) _exit(1);
            if (!pool->execute("DELETE FROM projects WHERE name >= 'p1'")) _exit(1);
            for (int i = 0; i < 50; ++i) {
                if (!pool->execute("INSERT INTO projects (id, name) VALUES (?1, ?1)",
                                   {"later " + std::to_string(i)}))
                    _exit(1);
            }
            _exit(kCutOff);
    }
    (void)pool->fold();
    _exit(2);
}

std::int64_t projects_in(db::DbPool& pool) {
    auto count = pool.fetch_one("SELECT count(*) AS n FROM projects", {},
                                [](const db::Row& r) { return r.integer("n"); });
    return count.value_or(-1);
}

TEST(FaultInjection, AFoldCutOffMidwayIsReplayedOnItsOwnFileOnly) {
    if (const char* run = std::getenv(kFoldRun)) {
        const auto [cut, path] = number_and_path(run);
        cut_off_fold(path.c_str(), static_cast<Cut>(cut));
    }
    struct Case {
        const char* name;
        Cut cut;
        const char* restore;  // a shell command run with the backup and the file, or none
        std::int64_t shown;   // -1: the file restored is a copy taken in the middle of a fold
        std::size_t set_aside;
    };
    const Case cases[] = {
        {"started again", Cut::Midway, nullptr, 211, 0},
        {"stood still, then killed", Cut::Stall, nullptr, 211, 0},
        {"its stamp beginning the log anew, then started again", Cut::BeginsAnew, nullptr, 211, 0},
        {"a backup copied back in place", Cut::Midway, "cp \"$0\" \"$1\"", 10, 1},
        {"a backup copied back in place with cp -p", Cut::Midway, "cp -p \"$0\" \"$1\"", 10, 1},
        {"a backup moved back", Cut::Midway, "cp \"$0\" \"$1.new\" && mv \"$1.new\" \"$1\"", 10, 1},
        {"a copy taken during a fold, restored after more writes", Cut::CopiedMidway,
         "cp \"$1.midway\" \"$1\"", -1, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        kelvodrim::testing::TempDir dir;
        const auto path = dir.path() / "db.sqlite";
        const auto backup = dir.path() / "backup.sqlite";
        {
            // Ten projects, a backup of them, then one more folded in before the run.
            auto pool = ten_projects(path);
            ASSERT_TRUE(pool);
            ASSERT_TRUE(pool->fold());
            std::filesystem::copy_file(path, backup);
            ASSERT_TRUE(pool->execute("INSERT INTO projects (id, name) VALUES ('c', 'c')"));
            ASSERT_TRUE(pool->close());
        }
        const std::string setting = std::string(kFoldRun) + "=" +
                                    std::to_string(static_cast<int>(test.cut)) + ":" +
                                    path.string();
        const pid_t child = run_again("AFoldCutOffMidwayIsReplayedOnItsOwnFileOnly", setting);
        int status = 0;
        waitpid(child, &status, WUNTRACED);
        if (test.cut == Cut::CopiedMidway) {
            ASSERT_TRUE(WIFSTOPPED(status)) << status;
            std::filesystem::copy_file(path, path.string() + ".midway");
            kill(child, SIGCONT);
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kCutOff) << status;
        } else if (test.cut == Cut::Stall) {
            ASSERT_TRUE(WIFSTOPPED(status)) << status;
            // Long enough that its mark, the file's change time and the clock all part ways.
            std::this_thread::sleep_for(std::chrono::seconds(2));
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kCutOff) << status;
        }
        ASSERT_TRUE(std::filesystem::exists(path.string() + "-wal"));
        if (test.restore) {
            const std::string command = std::string("sh -c '") + test.restore + "' \"" +
                                        backup.string() + "\" \"" + path.string() + "\"";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }

        const auto count_set_aside = [&] {
            std::size_t set_aside = 0;
            for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                if (entry.path().filename().string().starts_with("db.sqlite-wal.set-aside-"))
                    ++set_aside;
            }
            return set_aside;
        };
        if (test.shown < 0) {
            // A copy taken in the middle of a fold is no backup, and need not open whole; what
            // is promised is that no later log is replayed onto it.
            const std::string copied = kelvodrim::testing::read_bytes(path);
            (void)db::open_pool(path);
            EXPECT_EQ(kelvodrim::testing::read_bytes(path), copied);
            EXPECT_EQ(count_set_aside(), test.set_aside);
            continue;
        }
        auto pool = db::open_pool(path);
        ASSERT_TRUE(pool) << kelvodrim::format_app_error_debug(pool.error());
        EXPECT_EQ(projects_in(**pool), test.shown);
        auto check = (*pool)->fetch_one("PRAGMA integrity_check", {},
                                        [](const db::Row& r) { return r.text("integrity_check"); });
        EXPECT_EQ(check.value_or("<failed>"), "ok");
        EXPECT_EQ(count_set_aside(), test.set_aside);
        EXPECT_TRUE((*pool)->close());
    }
}

// A power cut at each write a fold makes into the file: the disk keeps only what was synced
// (fault_vfs.hpp), as no kill can show. The next start shows every write acknowledged before,
// whole; a backup put back instead keeps the log from it (set aside). The run is this binary
// again, as above.
constexpr const char* kPowerCutRun = "KELVODRIM_POWER_CUT_RUN";

[[noreturn]] void power_cut_fold(const char* path, std::uint64_t nth) {
    auto pool = cut_off_run(path, 200);
    if (!pool->execute("DELETE FROM projects WHERE name >= 'b5' AND name < 'c'")) _exit(1);
    rel::power_cut_at_database_write(nth, kCutOff);
    (void)pool->fold();
    _exit(2);
}

// The fold's end at each write it makes into the file, `nth` = 1, 2, … as far as it reaches: this
// binary run again as `test` with `key`=<nth>:<path>, on a folder `prepare` made, then once as
// the run left it and once with the backup restored (`backup`, copied over the file), then
// started the program's way. `check` gives what is wrong with the pool, or nothing. Returns the
// ends reached, after adding a failure for each problem.
struct FoldEnd {
    std::string where;
    bool restored = false;
    std::size_t set_aside = 0;
};
int at_every_write_of_a_fold(
    const char* test, const char* key,
    const std::function<void(const std::filesystem::path&)>& prepare,
    const std::function<std::filesystem::path(const std::filesystem::path&)>& backup,
    const std::function<std::string(db::DbPool&, const FoldEnd&)>& check) {
    int ends = 0;
    std::vector<std::string> problems;
    for (std::uint64_t nth = 1; nth < 100; ++nth) {
        for (const bool restore : {false, true}) {
            kelvodrim::testing::TempDir dir;
            const auto path = dir.path() / "db.sqlite";
            prepare(path);
            const std::string setting =
                std::string(key) + "=" + std::to_string(nth) + ":" + path.string();
            const pid_t child = run_again(test, setting);
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status)) << status;
            if (!WIFEXITED(status) || WEXITSTATUS(status) == 2) {
                // The fold made fewer writes.
                for (const auto& p : problems) ADD_FAILURE() << p;
                return ends;
            }
            EXPECT_EQ(WEXITSTATUS(status), kCutOff);
            ++ends;
            if (restore)
                std::filesystem::copy_file(backup(path), path,
                                           std::filesystem::copy_options::overwrite_existing);
            FoldEnd end{"write " + std::to_string(nth) + (restore ? ", backup restored" : ""),
                        restore};
            auto pool = db::open_pool(path);
            if (!pool) {
                problems.push_back(end.where + ": " +
                                   kelvodrim::format_app_error_debug(pool.error()));
                continue;
            }
            for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                if (entry.path().filename().string().starts_with("db.sqlite-wal.set-aside-"))
                    ++end.set_aside;
            }
            if (auto problem = check(**pool, end); !problem.empty())
                problems.push_back(end.where + ": " + problem);
            auto whole = (*pool)->fetch_one("PRAGMA integrity_check", {}, [](const db::Row& r) {
                return r.text("integrity_check");
            });
            if (whole.value_or("<failed>") != "ok")
                problems.push_back(end.where + ": " + whole.value_or("<failed>"));
            EXPECT_TRUE((*pool)->close());
        }
    }
    for (const auto& p : problems) ADD_FAILURE() << p;
    return ends;
}

TEST(FaultInjection, APowerCutDuringAFoldLosesNothingAcknowledged) {
    if (const char* run = std::getenv(kPowerCutRun)) {
        const auto [nth, path] = number_and_path(run);
        power_cut_fold(path.c_str(), nth);
    }
    const auto backup = [](const std::filesystem::path& path) {
        return path.parent_path() / "backup.sqlite";
    };
    const int cuts = at_every_write_of_a_fold(
        "APowerCutDuringAFoldLosesNothingAcknowledged", kPowerCutRun,
        [&](const std::filesystem::path& path) {
            auto pool = ten_projects(path);
            ASSERT_TRUE(pool && pool->close());
            std::filesystem::copy_file(path, backup(path));
        },
        backup,
        [](db::DbPool& pool, const FoldEnd& end) -> std::string {
            const auto shown = projects_in(pool);
            if (shown != (end.restored ? 10 : 205)) return std::to_string(shown) + " projects";
            if (end.set_aside != (end.restored ? 1U : 0U))
                return std::to_string(end.set_aside) + " set aside";
            return {};
        });
    std::printf("power cuts during a fold: %d\n", cuts);
    EXPECT_GT(cuts, 4);
}

// A kill at each write a fold makes into the file, then a backup of the file as the fold found
// it (taken 15 s after the last change, as the README allows) copied back with the program
// closed: the start opens it whole, as it was with the log set aside, or with the log replayed,
// as it is the file the log grew on; writes go on. A fold whose copy begins the log anew must
// not leave a log that names the backup's stamp over other content. The run is this binary
// again, as above.
constexpr const char* kKillRun = "KELVODRIM_KILL_RUN";

[[noreturn]] void kill_fold(const char* path, std::uint64_t nth) {
    auto pool = cut_off_run(path, 200);
    if (!pool->fold()) _exit(1);
    std::filesystem::copy_file(path, std::string(path) + ".backup");
    if (!pool->execute("DELETE FROM projects WHERE name >= 'p1'")) _exit(1);
    rel::exit_at_database_write(nth, kCutOff);
    (void)pool->fold();
    _exit(2);
}

TEST(FaultInjection, AKillAtAnyWriteOfAFoldLeavesTheBackupBeforeItWhole) {
    if (const char* run = std::getenv(kKillRun)) {
        const auto [nth, path] = number_and_path(run);
        kill_fold(path.c_str(), nth);
    }
    const int kills = at_every_write_of_a_fold(
        "AKillAtAnyWriteOfAFoldLeavesTheBackupBeforeItWhole", kKillRun,
        [](const std::filesystem::path&) {},
        [](const std::filesystem::path& path) { return path.string() + ".backup"; },
        [](db::DbPool& pool, const FoldEnd& end) -> std::string {
            const auto shown = projects_in(pool);
            // The backup as it was, its log set aside; or the log it grew on replayed.
            const bool expected = (shown == 1 && end.set_aside == 0) ||
                                  (end.restored && shown == 200 && end.set_aside == 1);
            if (!expected)
                return std::to_string(shown) + " projects, " + std::to_string(end.set_aside) +
                       " set aside";
            for (int i = 0; i < 30; ++i) {
                if (!pool.execute("INSERT INTO projects (id, name) VALUES (?1, ?1)",
                                  {"after " + std::to_string(i) + std::string(300, 'y')}))
                    return "write " + std::to_string(i) + " refused";
            }
            return {};
        });
    std::printf("kills during a fold: %d\n", kills);
    EXPECT_GT(kills, 4);
}

// A fold that cannot write into the file (made immutable, a disk gone read-only) leaves the
// writes in the log with no fold to reach the file: the next write is refused with the fold's
// own error, folds are tried again, and once one goes through writes are taken again.
TEST(FaultInjection, AFoldThatCannotWriteTheFileHoldsWritesUntilOneCan) {
    rel::install_fault_vfs();
    tmp::TempDir dir;
    const auto path = dir.path() / "db.sqlite";
    auto options = db::pool_options();
    options.fold_after = std::chrono::milliseconds(50);
    options.fold_within = std::chrono::milliseconds(0);
    auto pool = db::open_pool(path, db::embedded_migrations(), options);
    ASSERT_TRUE(pool);
    const auto insert = [&](const std::string& name) {
        return (*pool)->execute("INSERT INTO projects (id, name) VALUES (?1, ?1)", {name});
    };
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(insert("p" + std::to_string(i)));
    ASSERT_TRUE((*pool)->fold());

    rel::fail_database_writes(true);
    ASSERT_TRUE(insert("into the log"));
    auto folded = (*pool)->fold();
    ASSERT_FALSE(folded);
    EXPECT_EQ(folded.error().sqlite_code(), SQLITE_IOERR_WRITE) << folded.error().debug();
    auto refused = insert("refused");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().sqlite_code(), SQLITE_IOERR_WRITE) << refused.error().debug();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(insert("still refused")) << "no fold reached the file";

    rel::fail_database_writes(false);
    int taken = 0;
    for (int i = 0; i < 100 && taken == 0; ++i) {
        if (insert("after " + std::to_string(i))) ++taken;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(taken, 1) << "writes were never taken again";
    ASSERT_TRUE((*pool)->close());
    pool->reset();
    auto reopened = db::open_pool(path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(projects_in(**reopened), 7);
    EXPECT_TRUE((*reopened)->close());
}

// A commit refused because its log could not be synced, then the end of the process at once,
// as a kill -9 leaves it: the next start shows every write taken and not the refused one, in
// the middle of a log and as the first commit of a log begun anew (its header's sync, then its
// frames'). The run is this binary again, as above.
constexpr const char* kRefusedRun = "KELVODRIM_REFUSED_RUN";

[[noreturn]] void refused_commit_run(const char* path, bool log_begun_anew, std::uint64_t nth) {
    auto pool = cut_off_run(path, 10);
    if (log_begun_anew && !pool->fold()) _exit(1);
    rel::arm_fault(Fault::Sync, nth);
    const auto refused = pool->execute("INSERT INTO projects (id, name) VALUES ('r', 'refused')");
    if (refused || !rel::fault_fired()) _exit(3);
    _exit(kCutOff);
}

TEST(FaultInjection, ACommitRefusedByItsLogsSyncIsNotThereAfterACrash) {
    if (const char* run = std::getenv(kRefusedRun)) {
        const std::string_view setting(run);
        refused_commit_run(std::string(setting.substr(4)).c_str(), setting[0] == '1',
                           static_cast<std::uint64_t>(setting[2] - '0'));
    }
    struct Case {
        const char* name;
        bool log_begun_anew;
        int nth;
    };
    const Case cases[] = {
        {"in the middle of a log", false, 1},
        {"the first commit of a new log, its header's sync", true, 1},
        {"the first commit of a new log, its frames' sync", true, 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        tmp::TempDir dir;
        const auto path = dir.path() / "db.sqlite";
        const std::string setting = std::string(kRefusedRun) + "=" +
                                    (test.log_begun_anew ? "1" : "0") + ":" +
                                    std::to_string(test.nth) + ":" + path.string();
        const pid_t child = run_again("ACommitRefusedByItsLogsSyncIsNotThereAfterACrash", setting);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kCutOff) << status;
        auto pool = db::open_pool(path);
        ASSERT_TRUE(pool) << kelvodrim::format_app_error_debug(pool.error());
        EXPECT_EQ(projects_in(**pool), 10) << "the refused write is in the file";
        EXPECT_TRUE((*pool)->close());
    }
}

// A fold whose sync fails holds the writes with its own error, which the reply names as the
// disk's I/O error, so the page can say so.
TEST(FaultInjection, WritesHeldByAFoldsFailedSyncNameTheDisk) {
    rel::install_fault_vfs();
    tmp::TempDir dir;
    auto options = db::pool_options();
    options.fold_after = std::chrono::milliseconds(0);
    options.fold_within = std::chrono::milliseconds(0);
    auto pool = db::open_pool(dir.path() / "db.sqlite", db::embedded_migrations(), options);
    ASSERT_TRUE(pool);
    Client client(*pool);
    const json project = input({{"name", "Alfa"}, {"color", "#112233"}});
    ASSERT_TRUE(client.call("create_project", project).ok());
    // A fold's first sync is its stamp commit's, in the log: one that fails holds nothing, as no
    // copy has begun. The second is the copy's.
    rel::arm_fault(Fault::Sync, 2);
    auto folded = (*pool)->fold();
    rel::disarm_fault();
    ASSERT_FALSE(folded);
    EXPECT_EQ(folded.error().sqlite_code(), SQLITE_IOERR_FSYNC) << folded.error().debug();
    const Answer held =
        client.call("create_project", input({{"name", "Beta"}, {"color", "#112233"}}));
    EXPECT_EQ(held.text, R"({"code":"DATABASE","message":"Database xatosi","cause":"DISK_ERROR"})");
    ASSERT_TRUE((*pool)->fold());
    EXPECT_TRUE(
        client.call("create_project", input({{"name", "Beta"}, {"color", "#112233"}})).ok());
    EXPECT_TRUE((*pool)->close());
}

// The rescue of a file replaced by rename is cut off while it is written: nothing lies under
// the name the README tells users to restore from. The run is this binary again, as above.
constexpr const char* kRescueRun = "KELVODRIM_RESCUE_RUN";

[[noreturn]] void cut_off_rescue(const char* path) {
    auto pool = cut_off_run(path, 100);
    if (!pool->fold()) _exit(1);
    const std::string incoming = std::string(path) + ".incoming";
    std::filesystem::copy_file(path, incoming);
    std::filesystem::rename(incoming, path);
    rel::exit_at_database_write(3, kCutOff);
    (void)pool->execute("INSERT INTO projects (id, name) VALUES ('x', 'x')");
    _exit(2);
}

TEST(FaultInjection, ARescueCutOffLeavesNothingUnderItsName) {
    if (const char* run = std::getenv(kRescueRun)) cut_off_rescue(run);
    kelvodrim::testing::TempDir dir;
    const auto path = dir.path() / "db.sqlite";
    const std::string setting = std::string(kRescueRun) + "=" + path.string();
    const pid_t child = run_again("ARescueCutOffLeavesNothingUnderItsName", setting);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kCutOff) << status;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("db.sqlite.before-replace-"))
            << entry.path();
    }
}

}  // namespace
