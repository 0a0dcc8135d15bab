// Fault injection: the Nth write or sync of a command stream fails, for every N the stream
// reaches. The command that meets the fault answers DATABASE, the same command then works,
// and the file ends whole and equal to a run without faults.

#include <gtest/gtest.h>
#include <signal.h>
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
#include "db/open.hpp"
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
enum class Cut { Midway, Stall, BeginsAnew };

[[noreturn]] void cut_off_fold(const char* path, Cut cut) {
    rel::install_fault_vfs();
    auto options = db::pool_options();
    options.fold_after = std::chrono::milliseconds(0);
    options.fold_within = std::chrono::milliseconds(0);
    auto pool = db::open_pool(path, db::embedded_migrations(), options);
    if (!pool) _exit(1);
    for (int i = 0; i < 200; ++i) {
        const std::string name = "p" + std::to_string(i) + std::string(100, 'x');
        if (!(*pool)->execute("INSERT INTO projects (id, name) VALUES (?1, ?1)", {name})) _exit(1);
    }
    switch (cut) {
        case Cut::Midway:
            rel::exit_at_database_write(3, kCutOff);
            break;
        case Cut::Stall:
            rel::stop_at_database_write(1);
            break;
        case Cut::BeginsAnew: {
            auto lease = (*pool)->acquire();
            if (!lease || !(*lease)->checkpoint(db::CheckpointMode::Passive, false)) _exit(1);
            rel::exit_at_database_write(1, kCutOff);
            break;
        }
    }
    (void)(*pool)->fold();
    _exit(2);
}

std::int64_t projects_in(db::DbPool& pool) {
    auto count = pool.fetch_one("SELECT count(*) AS n FROM projects", {},
                                [](const db::Row& r) { return r.integer("n"); });
    return count.value_or(-1);
}

TEST(FaultInjection, AFoldCutOffMidwayIsReplayedOnItsOwnFileOnly) {
    if (const char* run = std::getenv(kFoldRun)) {
        const std::string_view setting(run);
        const auto colon = setting.find(':');
        cut_off_fold(std::string(setting.substr(colon + 1)).c_str(),
                     static_cast<Cut>(std::stoi(std::string(setting.substr(0, colon)))));
    }
    struct Case {
        const char* name;
        Cut cut;
        const char* restore;  // a shell command run with the backup and the file, or none
        std::int64_t shown;
        std::size_t set_aside;
    };
    const Case cases[] = {
        {"started again", Cut::Midway, nullptr, 211, 0},
        {"stood still, then killed", Cut::Stall, nullptr, 211, 0},
        {"its stamp beginning the log anew, then started again", Cut::BeginsAnew, nullptr, 211, 0},
        {"a backup copied back in place", Cut::Midway, "cp \"$0\" \"$1\"", 10, 1},
        {"a backup copied back in place with cp -p", Cut::Midway, "cp -p \"$0\" \"$1\"", 10, 1},
        {"a backup moved back", Cut::Midway, "cp \"$0\" \"$1.new\" && mv \"$1.new\" \"$1\"", 10, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        kelvodrim::testing::TempDir dir;
        const auto path = dir.path() / "db.sqlite";
        const auto backup = dir.path() / "backup.sqlite";
        {
            // Ten projects, a backup of them, then one more folded in before the run.
            auto pool = db::open_pool(path);
            ASSERT_TRUE(pool);
            for (int i = 0; i < 10; ++i) {
                ASSERT_TRUE((*pool)->execute("INSERT INTO projects (id, name) VALUES (?1, ?1)",
                                             {"b" + std::to_string(i)}));
            }
            ASSERT_TRUE((*pool)->fold());
            std::filesystem::copy_file(path, backup);
            ASSERT_TRUE((*pool)->execute("INSERT INTO projects (id, name) VALUES ('c', 'c')"));
            ASSERT_TRUE((*pool)->close());
        }
        const std::string setting = std::string(kFoldRun) + "=" +
                                    std::to_string(static_cast<int>(test.cut)) + ":" +
                                    path.string();
        const pid_t child = fork();
        if (child == 0) {
            char name[] = "reliability_fault_test";
            char filter[] =
                "--gtest_filter=FaultInjection.AFoldCutOffMidwayIsReplayedOnItsOwnFileOnly";
            char* args[] = {name, filter, nullptr};
            char* env[] = {const_cast<char*>(setting.c_str()), nullptr};
            execve("/proc/self/exe", args, env);
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, WUNTRACED);
        if (test.cut == Cut::Stall) {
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

        auto pool = db::open_pool(path);
        ASSERT_TRUE(pool);
        EXPECT_EQ(projects_in(**pool), test.shown);
        auto check = (*pool)->fetch_one("PRAGMA integrity_check", {},
                                        [](const db::Row& r) { return r.text("integrity_check"); });
        EXPECT_EQ(check.value_or("<failed>"), "ok");
        std::size_t set_aside = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().filename().string().starts_with("db.sqlite-wal.set-aside-"))
                ++set_aside;
        }
        EXPECT_EQ(set_aside, test.set_aside);
        EXPECT_TRUE((*pool)->close());
    }
}

}  // namespace
