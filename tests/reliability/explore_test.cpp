// Crash-state explorer: every sequence, up to a small depth, of what the program, its crashes,
// people and tools do to a data folder, run on the real data layer and real files, with the
// promises checked at every start. Steps, one letter each:
//   s  start (open_pool), then the check below        c  create a project (one commit)
//   d  delete half the projects (one commit)          f  fold
//   b  back up db.sqlite (only where the README says a copy holds every change)
//   r  copy the backup over db.sqlite while running   m  the same with mv
//   g  copy in another folder's file, folded more often, while running
//   o  another copy of the program adds a project and quits (a process of its own)
//   q  quit (close)                                   k  killed, the files as they are
//   R  restore the backup with the program closed     L  a look with SQLite alone, as the
//                                                        sqlite3 tool would (it replays a log)
//   c/d/f followed by !<n><K|P|L|D>: cut off before the step's nth write into the file or its
//   log, the disk keeping every write (K: a kill), none since each file's last sync (P: a power
//   cut), only the log's (L) or only the file's (D).
// Checked at every start: no acknowledged write lost, no refused write in the file, nothing that
// was never written or was deleted shows, integrity_check ok; a backup restored opens as itself
// or with exactly its own log (the file it grew on was the backup byte for byte); nothing is
// written into a file put in place while the program ran; a write is refused only then.
//
// KELVODRIM_EXPLORE_DEPTH (default 4) is the number of running steps; a restore or a look before
// a start and the last quit come free. KELVODRIM_EXPLORE_SEED seeds every random number the data
// layer and SQLite draw, so a run is the same run again; KELVODRIM_EXPLORE_ONLY=<steps> explores
// only the sequences that begin with the steps a failure printed. By hand also:
// KELVODRIM_EXPLORE_AFTER_CUT=1 drives the program on after each cut-off;
// KELVODRIM_EXPLORE_PARTIAL=1 adds the disks that kept only the log's or only the file's writes;
// KELVODRIM_EXPLORE_THREADS (default 2); KELVODRIM_EXPLORE_SHOWN (default 5) sequences listed
// per kind of failure.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "db/store/open.hpp"
#include "db/store/projects.hpp"
#include "fault_vfs.hpp"
#include "support/temp_dir.hpp"

namespace {

// The state every random draw of a thread comes from.
thread_local std::uint64_t g_random = 0x2545f4914f6cdd1dULL;

}  // namespace

// Every random number the data layer draws (the stamps) comes from the seeded state, so that a
// sequence replayed makes the same bytes.
extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < length; ++i) {
        g_random ^= g_random << 13;
        g_random ^= g_random >> 7;
        g_random ^= g_random << 17;
        bytes[i] = static_cast<unsigned char>(g_random >> 32);
    }
    return static_cast<ssize_t>(length);
}

namespace {

namespace db = kelvodrim::db;
namespace fs = std::filesystem;
namespace rel = kelvodrim::reliability;
using kelvodrim::testing::read_bytes;
using kelvodrim::testing::TempDir;
using kelvodrim::testing::write_bytes;
using Rows = std::set<std::string>;

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

const std::uint64_t kSeed = env_number("KELVODRIM_EXPLORE_SEED", 38);
// Instrumented builds run several times slower: one step less.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kDefaultDepth = 2;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int kDefaultDepth = 2;
#else
constexpr int kDefaultDepth = 3;
#endif
#else
constexpr int kDefaultDepth = 3;
#endif
const int kDepth = static_cast<int>(env_number("KELVODRIM_EXPLORE_DEPTH", kDefaultDepth));
// The first step's choices are shared out among this many threads, each with folders of its own.
const unsigned kThreads =
    static_cast<unsigned>(std::max<std::uint64_t>(1, env_number("KELVODRIM_EXPLORE_THREADS", 2)));
// Deeper by hand: the program started again after a cut-off and driven on (else each cut-off
// state is only checked by every way to start).
const bool kOnAfterCut = env_number("KELVODRIM_EXPLORE_AFTER_CUT", 0) != 0;
// A kill and a power cut; by hand, also a disk that kept only the log's or only the file's.
const std::vector<std::pair<rel::Kept, char>> kCuts = [] {
    std::vector<std::pair<rel::Kept, char>> cuts = {{rel::Kept::All, 'K'}, {rel::Kept::None, 'P'}};
    if (env_number("KELVODRIM_EXPLORE_PARTIAL", 0) != 0)
        cuts.insert(cuts.end(), {{rel::Kept::LogOnly, 'L'}, {rel::Kept::DatabaseOnly, 'D'}});
    return cuts;
}();
const std::size_t kShown = env_number("KELVODRIM_EXPLORE_SHOWN", 5);  // sequences per kind
const std::string kOnly =
    std::getenv("KELVODRIM_EXPLORE_ONLY") ? std::getenv("KELVODRIM_EXPLORE_ONLY") : "";

// Both sources of randomness start again from the seed and the steps so far, at every start: a
// replay draws what the first run drew, and no two ways draw the same stamps (a stamp drawn
// twice for two contents would be a fault of the test's own making).
void reseed(const std::string& steps) {
    const std::uint64_t mixed = kSeed * 0x9e3779b97f4a7c15ULL ^ std::hash<std::string>{}(steps);
    g_random = mixed | 1;
    sqlite3_test_control(SQLITE_TESTCTRL_PRNG_SEED, static_cast<int>(mixed >> 33), nullptr);
}

// Long names, so that a handful of projects fill pages and a deletion frees some.
db::NewProject project(const std::string& id) {
    db::NewProject p;
    p.id = id;
    p.name = id + std::string(700, '.');
    p.color = "#112233";
    return p;
}

// What the person expects of the folder.
struct Model {
    Rows must;                          // acknowledged, so at every start
    Rows maybe;                         // cut off while being written or deleted: either way
    Rows refused;                       // never
    std::optional<std::string> backup;  // the backup's bytes, and what it holds
    Rows backup_rows;
    bool clean = true;  // running, everything folded in: a copy of the file holds it all
    std::optional<std::string> placed;  // put in place while running: nothing may write it
    bool noticed = false;  // ...and the program had a write or a fold since, so it knows
    bool quit = false;     // closed the program's way (its log folded in or put away)
    int next = 0;
    // The file the program's log grows on, and what the two hold: a backup of that very file
    // restored may open with the log replayed.
    std::optional<std::string> log_base;
    Rows log_rows, log_maybe;
    std::optional<std::pair<Rows, Rows>> or_else;  // what may show instead (must, maybe)
};

struct Failure {
    std::string steps;
    std::string what;
};

// A folder of one explored state, removed once the state is done with: a run explores tens of
// thousands, and their folders would fill the disk (or, in /dev/shm, the memory).
struct Scratch {
    fs::path path;
    explicit Scratch(fs::path folder) : path(std::move(folder)) {}
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

struct Explorer {
    TempDir root;
    fs::path fixture;     // the first folder: projects folded into the file, the program closed
    std::string foreign;  // another folder's file, folded more often
    Rows foreign_rows;
    std::uint64_t sequences = 0;
    std::set<std::size_t> seen;          // closed states explored
    std::set<std::size_t> seen_running;  // and running ones
    unsigned worker = 0;                 // which of the first step's choices are this one's
    std::uint64_t folders = 0;
    std::vector<Failure> failures;

    fs::path new_folder() {
        auto path = root.path() / ("f" + std::to_string(folders++));
        fs::create_directories(path);
        return path;
    }
    static fs::path file(const fs::path& folder) { return folder / "db.sqlite"; }

    static db::PoolOptions options() {
        auto options = db::pool_options();
        options.fold_after = std::chrono::milliseconds(0);  // folds only when a step says so
        options.fold_within = std::chrono::milliseconds(0);
        return options;
    }

    // Once each: a failure in a prefix is met again by every replay of it.
    std::set<std::string> m_failed;
    void fail(const std::string& steps, const std::string& what) {
        if (m_failed.insert(steps + "\n" + what).second) failures.push_back({steps, what});
    }

    static Rows rows_of(db::DbPool& pool, std::string& problem) {
        auto ids = pool.fetch_all("SELECT id FROM projects", {},
                                  [](const db::Row& row) { return row.text("id"); });
        if (!ids) problem = "rows not read: " + ids.error().debug();
        Rows out;
        for (auto& id : ids.value_or(std::vector<std::string>{})) out.insert(id);
        return out;
    }

    static std::string list(const Rows& rows) {
        std::string out;
        for (const auto& row : rows) out += (out.empty() ? "" : " ") + row;
        return out;
    }

    // A start, and what it shows held against the model; the pool, or none after a failure.
    std::shared_ptr<db::DbPool> start(const fs::path& folder, Model& m, const std::string& steps) {
        ++sequences;
        reseed(steps);
        auto pool = db::open_pool(file(folder), db::embedded_migrations(), options());
        if (!pool) {
            fail(steps, "start refused: " + kelvodrim::format_app_error_debug(pool.error()));
            return nullptr;
        }
        std::string problem;
        const Rows shown = rows_of(**pool, problem);
        auto check = (*pool)->fetch_one("PRAGMA integrity_check", {}, [](const db::Row& row) {
            return row.text("integrity_check");
        });
        if (check.value_or("") != "ok") {
            auto said = check ? *check : check.error().debug();
            std::replace(said.begin(), said.end(), '\n', ' ');
            problem += " integrity_check: " + said.substr(0, 120) + ";";
        }
        const auto differences = [&](const Rows& must, const Rows& maybe) {
            Rows lost, unexpected, refused;
            for (const auto& id : must)
                if (!shown.contains(id)) lost.insert(id);
            for (const auto& id : shown) {
                if (m.refused.contains(id))
                    refused.insert(id);
                else if (!must.contains(id) && !maybe.contains(id))
                    unexpected.insert(id);
            }
            std::string out;
            if (!lost.empty()) out += " acknowledged but lost: " + list(lost);
            if (!refused.empty()) out += " refused but in the file: " + list(refused);
            if (!unexpected.empty()) out += " never written or deleted, shown: " + list(unexpected);
            return out;
        };
        auto differ = differences(m.must, m.maybe);
        if (!differ.empty() && m.or_else &&
            differences(m.or_else->first, m.or_else->second).empty())
            differ.clear();
        problem += differ;
        if (!problem.empty()) {
            fail(steps, problem.substr(problem.front() == ' ' ? 1 : 0));
            return nullptr;
        }
        m.must = shown;
        m.maybe.clear();
        m.or_else.reset();
        m.clean = true;
        m.placed.reset();
        m.noticed = false;
        m.quit = false;
        folded(folder, m);
        return *pool;
    }

    // Everything is in the file: the log begins on it.
    static void folded(const fs::path& folder, Model& m) {
        m.log_base = read_bytes(file(folder));
        m.log_rows = m.must;
        m.log_maybe.clear();
    }

    // A look with SQLite alone, outside the program, as the sqlite3 tool takes it: it replays
    // a log left beside the file and folds it in as it closes.
    void look(const fs::path& folder, const std::string& steps) {
        sqlite3* handle = nullptr;
        std::string problem;
        if (sqlite3_open_v2(file(folder).c_str(), &handle, SQLITE_OPEN_READWRITE, "unix") ==
            SQLITE_OK) {
            if (sqlite3_exec(handle, "SELECT count(*) FROM projects", nullptr, nullptr, nullptr) !=
                SQLITE_OK)
                problem = sqlite3_errmsg(handle);
        } else {
            problem = "not opened";
        }
        sqlite3_close(handle);
        if (!problem.empty()) fail(steps, "a look failed: " + problem);
    }

    // The backup put back: the model holds what it holds, unless it is the very file that was
    // there (then the log beside it is its own).
    static void put_back(const fs::path& folder, Model& m, const std::string& bytes,
                         const Rows& rows) {
        if (read_bytes(file(folder)) == bytes) return;
        write_bytes(file(folder), bytes);  // cp: the same file, overwritten
        if (m.log_base == bytes) m.or_else = std::pair{m.log_rows, m.log_maybe};
        m.must = rows;
        m.maybe.clear();
    }

    // The file, its log and the model, hashed.
    static std::size_t state_key(const fs::path& folder, const Model& m, int depth) {
        std::hash<std::string> hash;
        std::string key = read_bytes(file(folder)) + "|";
        if (fs::exists(folder / "db.sqlite-wal")) key += read_bytes(folder / "db.sqlite-wal");
        key += "|" + list(m.must) + "|" + list(m.maybe) + "|" + list(m.refused) + "|" +
               (m.backup ? std::to_string(hash(*m.backup)) : "-") +
               (m.placed ? (m.noticed ? "n" : "u") : "-") + (m.quit ? "q" : "") +
               std::to_string(m.next) + "|" + std::to_string(depth) + "|" +
               (m.log_base ? std::to_string(hash(*m.log_base)) : "-") + list(m.log_rows) + "|" +
               list(m.log_maybe) + "|" +
               (m.or_else ? list(m.or_else->first) + "|" + list(m.or_else->second) : "-");
        return hash(key);
    }

    // The steps a closed folder may take before its next start.
    std::vector<std::string> ways_to_start(const Model& m) const {
        std::vector<std::string> ways = {""};
        // A look is safe unless the program never learnt of a file put in its place (it could
        // not put its log away) or a crash left a log beside a backup restored.
        if (!(m.placed && !m.noticed)) ways.push_back("L");
        if (m.backup) {
            ways.push_back("R");
            if (m.quit) ways.push_back("RL");
        }
        return ways;
    }

    // A closed folder: explored once per distinct state. At the end of the depth, each way to
    // start is only checked.
    void closed(const fs::path& folder, const Model& m, const std::string& steps, int depth) {
        if (m.placed && read_bytes(file(folder)) != *m.placed)
            fail(steps, "the program wrote into a file put in place");
        if (!seen.insert(state_key(folder, m, std::max(depth, 0))).second) return;
        for (const auto& way : ways_to_start(m)) {
            if (!matches(steps + way + "s")) continue;
            if (depth > 0) {
                running(folder, m, steps, way, "", depth);
            } else if (auto live = replay(folder, m, steps, way, "")) {
                (void)live->pool->close();
            }
        }
    }

    bool matches(const std::string& steps) const {
        const auto n = std::min(steps.size(), kOnly.size());
        return steps.compare(0, n, kOnly, 0, n) == 0;
    }

    struct Live {
        std::shared_ptr<const Scratch> scratch;  // first, so it goes after the pool has closed
        fs::path folder;
        std::shared_ptr<db::DbPool> pool;
        Model m;
        std::string steps;
    };

    // Replays `way`, a start and `prefix` on a copy of the closed folder.
    std::optional<Live> replay(const fs::path& from, const Model& m, const std::string& before,
                               const std::string& way, const std::string& prefix) {
        const auto folder = new_folder();
        Live live{std::make_shared<const Scratch>(folder), folder, nullptr, m, before};
        for (const auto& entry : fs::directory_iterator(from))
            fs::copy_file(entry.path(), live.folder / entry.path().filename());
        for (char step : way) {
            live.steps += step;
            if (step == 'L') look(live.folder, live.steps);
            if (step == 'R') put_back(live.folder, live.m, *m.backup, m.backup_rows);
        }
        live.steps += 's';
        live.pool = start(live.folder, live.m, live.steps);
        if (!live.pool) return std::nullopt;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            live.steps += prefix[i];
            act(live, prefix[i]);
        }
        return live;
    }

    // The running steps that make sense in this state.
    static std::string choices(const Model& m) {
        std::string out = "cdf";
        if (m.clean && !m.placed && m.maybe.empty()) out += 'b';
        if (m.backup && !m.placed) out += "rm";
        // Another copy started on a file put in place takes it as its own, as it should: what
        // it writes there is not this program's.
        if (!m.placed) out += "go";
        out += "kq";  // q last: it ends the replay the others began from
        return out;
    }

    // The program started (after `way`) on a copy of a closed folder, `prefix` done: every
    // next step.
    void running(const fs::path& from, const Model& m, const std::string& before,
                 const std::string& way, const std::string& prefix, int depth) {
        auto live = replay(from, m, before, way, prefix);
        if (!live) return;
        // The same files and model reached another way are not explored again (what the
        // program holds in memory follows from the files it checked).
        if (!seen_running.insert(state_key(live->folder, live->m, depth)).second) return;
        if (depth == 0) {
            live->steps += 'q';
            quit(*live, -1);
            return;
        }
        const bool first = before.empty() && way.empty() && prefix.empty();
        unsigned index = 0;
        for (char step : choices(live->m)) {
            if (first && index++ % kThreads != worker) continue;
            if (!matches(live->steps + step)) continue;
            if (step == 'q') {
                live->steps += 'q';
                quit(*live, depth - 1);
            } else if (step == 'k') {
                auto again = replay(from, m, before, way, prefix);
                if (!again) continue;
                again->steps += 'k';
                killed(*again, depth - 1);
            } else {
                if (step == 'c' || step == 'd' || step == 'f')
                    cut_off_during(from, m, before, way, prefix, step, depth);
                running(from, m, before, way, prefix + step, depth - 1);
            }
        }
    }

    void quit(Live& live, int depth) {
        auto closed_ok = live.pool->close();
        if (live.m.placed)
            live.m.noticed = true;
        else if (!closed_ok)
            fail(live.steps, "quit failed: " + closed_ok.error().debug());
        live.pool.reset();
        live.m.quit = true;
        closed(live.folder, live.m, live.steps, depth);
    }

    void killed(Live& live, int depth) {
        const auto folder = new_folder();
        const Scratch gone{folder};
        rel::copy_crash_state(live.folder, folder, rel::Kept::All);
        live.m.quit = false;
        Model m = live.m;
        const auto steps = live.steps;
        live.pool.reset();
        closed(folder, m, steps, depth);
    }

    // The step run once with every write into the file or its log a crash state; each is
    // explored after, the program gone.
    void cut_off_during(const fs::path& from, const Model& m, const std::string& before,
                        const std::string& way, const std::string& prefix, char step, int depth) {
        auto live = replay(from, m, before, way, prefix);
        if (!live) return;
        struct State {
            fs::path folder;
            std::string mark;
        };
        std::vector<State> states;
        int nth = 0;
        rel::on_each_write([&] {
            ++nth;
            for (auto [kept, letter] : kCuts) {
                const auto folder = new_folder();
                rel::copy_crash_state(live->folder, folder, kept);
                states.push_back(
                    {folder, std::string(1, step) + "!" + std::to_string(nth) + letter});
            }
        });
        Model cut = live->m;
        live->steps += step;
        act(*live, step, &cut);
        rel::on_each_write({});
        live->pool.reset();
        cut.quit = false;
        if (cut.placed) cut.noticed = true;
        for (const auto& state : states) {
            const Scratch gone{state.folder};
            const auto steps = live->steps.substr(0, live->steps.size() - 1) + state.mark;
            if (!matches(steps)) continue;
            closed(state.folder, cut, steps, kOnAfterCut ? depth - 1 : 0);
        }
    }

    // One running step on the live program. With `cut`, the model as it stands if the step
    // is cut off part way (what it writes may or may not be there).
    void act(Live& live, char step, Model* cut = nullptr) {
        Model& m = live.m;
        auto& pool = *live.pool;
        const auto refused = [&](const std::string& what, const std::string& error) {
            if (!m.placed) fail(live.steps, what + " refused on the program's own file: " + error);
            m.noticed = m.noticed || m.placed.has_value();
        };
        const auto taken = [&](const std::string& what) {
            if (m.placed) fail(live.steps, what + " taken on a file put in place");
        };
        switch (step) {
            case 'c': {
                const auto id = "n" + std::to_string(m.next++);
                if (cut) {
                    cut->next = m.next;
                    cut->maybe.insert(id);
                    cut->log_maybe.insert(id);
                }
                auto done = db::insert_project(pool, project(id));
                if (done) {
                    taken("a write");
                    if (!m.placed) {
                        m.must.insert(id);
                        m.log_rows = m.must;
                    }
                    m.clean = false;
                } else {
                    refused("a write", done.error().debug());
                    m.refused.insert(id);
                }
                return;
            }
            case 'd': {
                std::vector<std::string> victims(m.must.begin(), m.must.end());
                victims.resize((victims.size() + 1) / 2);
                std::string in;
                for (const auto& id : victims) in += (in.empty() ? "'" : ",'") + id + "'";
                if (cut) {
                    for (const auto& id : victims) {
                        cut->must.erase(id);
                        cut->maybe.insert(id);
                        cut->log_rows.erase(id);
                        cut->log_maybe.insert(id);
                    }
                }
                auto done = pool.execute("DELETE FROM projects WHERE id IN (" + in + ")");
                if (done) {
                    taken("a deletion");
                    if (!m.placed) {
                        for (const auto& id : victims) m.must.erase(id);
                        m.log_rows = m.must;
                    }
                    m.clean = false;
                } else {
                    refused("a deletion", done.error().debug());
                }
                return;
            }
            case 'f': {
                auto done = pool.fold();
                if (done) {
                    if (!m.placed) {
                        m.clean = true;
                        folded(live.folder, m);
                    }
                } else {
                    refused("a fold", done.error().debug());
                }
                if (m.placed) m.noticed = true;
                return;
            }
            case 'b':
                m.backup = read_bytes(file(live.folder));
                m.backup_rows = m.must;
                return;
            case 'r':
            case 'm':
            case 'g': {
                const auto& bytes = step == 'g' ? foreign : *m.backup;
                if (step != 'm' && read_bytes(file(live.folder)) == bytes) return;
                if (step == 'm') {
                    const auto moved = live.folder / "backup.sqlite";
                    write_bytes(moved, bytes);
                    fs::rename(moved, file(live.folder));
                } else {
                    write_bytes(file(live.folder), bytes);
                }
                m.placed = bytes;
                m.noticed = false;
                m.must = step == 'g' ? foreign_rows : m.backup_rows;
                m.maybe.clear();
                return;
            }
            case 'o':
                other_copy(live);
                return;
        }
    }

    // Another copy of the program on the folder adds one project and quits.
    void other_copy(Live& live) {
        const auto prefix = "o" + std::to_string(live.m.next++) + "x";
        const auto command =
            std::string(KELVODRIM_COPY_DRIVER) + " '" + file(live.folder).string() + "' " + prefix +
            " 1 0 0 close </dev/null 2>>'" + (live.folder / "copy.log").string() + "'";
        FILE* out = ::popen(command.c_str(), "r");
        char line[512];
        bool acked = false;
        while (out && std::fgets(line, sizeof line, out))
            if (std::string_view(line).starts_with("ack ")) acked = true;
        const int status = out ? ::pclose(out) : -1;
        const auto id = prefix + "0";
        if (acked) {
            live.m.must.insert(id);
        } else {
            live.m.maybe.insert(id);
            fail(live.steps, "another copy's write refused (exit " + std::to_string(status) + ")");
        }
        live.m.clean = false;
        // Its way out folds the log in, unless this program still has it.
        const auto log = live.folder / "db.sqlite-wal";
        if (!fs::exists(log) || fs::file_size(log) == 0) folded(live.folder, live.m);
        live.m.log_rows = live.m.must;
        if (!acked) live.m.log_maybe.insert(id);
    }

    // The first folder, and another folder's file with a higher generation.
    void prepare() {
        rel::install_fault_vfs();
        reseed("the first folder");
        fixture = new_folder();
        Rows rows;
        {
            auto pool = db::open_pool(file(fixture), db::embedded_migrations(), options());
            ASSERT_TRUE(pool);
            for (int i = 0; i < 6; ++i) {
                const auto id = "p" + std::to_string(i);
                ASSERT_TRUE(db::insert_project(**pool, project(id)));
                rows.insert(id);
            }
            ASSERT_TRUE((*pool)->close());
        }
        fixture_rows = rows;
        const auto other = new_folder();
        {
            auto pool = db::open_pool(file(other), db::embedded_migrations(), options());
            ASSERT_TRUE(pool);
            ASSERT_TRUE(db::insert_project(**pool, project("x0")));
            for (int i = 0; i < kDepth + 10; ++i) ASSERT_TRUE((*pool)->fold(true));
            ASSERT_TRUE((*pool)->close());
        }
        foreign = read_bytes(file(other));
        foreign_rows = {"x0"};
    }
    Rows fixture_rows;
};

TEST(CrashStates, EverySequenceKeepsThePromises) {
    // Durability comes from the fault layer's crash states, not the disk: a folder in memory
    // makes the same states without waiting for the disk's syncs (four times as fast).
    if (::access("/dev/shm", W_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
    Explorer first;
    first.prepare();
    if (HasFatalFailure()) return;
    // The first folder has a backup, taken with the program closed.
    Model m;
    m.must = first.fixture_rows;
    m.backup = read_bytes(Explorer::file(first.fixture));
    m.backup_rows = m.must;
    m.quit = true;
    std::vector<std::unique_ptr<Explorer>> workers;
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < kThreads; ++i) {
        auto& w = *workers.emplace_back(std::make_unique<Explorer>());
        w.fixture = first.fixture;
        w.fixture_rows = first.fixture_rows;
        w.foreign = first.foreign;
        w.foreign_rows = first.foreign_rows;
        w.worker = i;
        threads.emplace_back([&w, &m] { w.running(w.fixture, m, "", "", "", kDepth); });
    }
    for (auto& t : threads) t.join();
    std::uint64_t sequences = 0;
    std::set<std::size_t> states;
    std::set<std::string> known;
    std::vector<Failure> failures;
    for (const auto& w : workers) {
        sequences += w->sequences;
        states.insert(w->seen.begin(), w->seen.end());
        for (const auto& f : w->failures)
            if (known.insert(f.steps + "\n" + f.what).second) failures.push_back(f);
    }
    std::stable_sort(failures.begin(), failures.end(), [](const Failure& a, const Failure& b) {
        return a.steps.size() < b.steps.size() ||
               (a.steps.size() == b.steps.size() && a.steps < b.steps);
    });
    // By what went wrong (the words before the first colon) and which of the file put in place,
    // the cut-off, the restore and the look led there: how often, and the shortest sequences.
    std::map<std::string, std::vector<const Failure*>> kinds;
    for (const auto& f : failures) {
        std::string after;
        for (char step : std::string_view("grm!RL"))
            if (f.steps.find(step) != std::string::npos) after += step;
        kinds[f.what.substr(0, f.what.find(':')) + (after.empty() ? "" : ", after " + after)]
            .push_back(&f);
    }
    std::printf(
        "crash states: depth %d, seed %llu: %llu sequences, %zu distinct states, "
        "%zu failures\n",
        kDepth, static_cast<unsigned long long>(kSeed), static_cast<unsigned long long>(sequences),
        states.size(), failures.size());
    for (const auto& [kind, list] : kinds) {
        std::printf("  %zu x %s, first:\n", list.size(), kind.c_str());
        for (std::size_t i = 0; i < list.size() && i < kShown; ++i)
            std::printf("    %s: %s\n", list[i]->steps.c_str(), list[i]->what.c_str());
    }
    EXPECT_TRUE(failures.empty()) << "rerun one with KELVODRIM_EXPLORE_ONLY=<its steps>";
}

}  // namespace
