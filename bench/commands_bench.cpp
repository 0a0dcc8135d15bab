// The list and timer commands through dispatch_command against the same work written
// straight on the sqlite3 C API, in one run, on one file of 50,000 entries over two years.
//
//   commands_bench [--entries N] [--min-time SECONDS] [--only
//   list|list100|list5000|running|restart] [--smoke]

#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/dispatch.hpp"
#include "commands/entries.hpp"
#include "commands/timer.hpp"
#include "core/instant.hpp"
#include "core/records.hpp"
#include "core/text.hpp"
#include "core/ulid.hpp"
#include "db/store/entries.hpp"
#include "db/store/open.hpp"
#include "shell/invoke.hpp"
#include "shell/runtime.hpp"
#include "shell/state.hpp"

namespace {

using nlohmann::json;
using namespace kelvodrim;

// Exits with status 2. A failed set-up or a failed command is then told apart from status 1, which
// main returns when the running-entry count or a query plan check fails.
[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "commands_bench: %s\n", what.c_str());
    std::exit(2);
}

// Deleters for the unique_ptr aliases below. sqlite3_close_v2 keeps the connection as a zombie
// until its last statement is finalized, so closing it before its statements does not fail.
struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Db = std::unique_ptr<sqlite3, SqliteCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// SQLITE_OK, SQLITE_DONE and SQLITE_ROW all count as success, so one helper covers open, exec and
// step. Any other code ends the run with the connection's error message under the given label.
void check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        die(std::string(what) + ": " + sqlite3_errmsg(db));
    }
}

// The raw peer opens its connection like the pool does: no mutex (one user at a time),
// private cache, WAL, foreign keys, 5 s busy timeout.
Db open_raw(const std::filesystem::path& path) {
    sqlite3* handle = nullptr;
    check(handle,
          sqlite3_open_v2(path.c_str(), &handle,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE,
                          nullptr),
          "open");
    Db db(handle);
    // The pool's connections use the same file, so a locked database is retried for up to 5000 ms
    // before a step fails.
    sqlite3_busy_timeout(handle, 5000);
    check(handle,
          sqlite3_exec(handle, "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;", nullptr,
                       nullptr, nullptr),
          "pragmas");
    return db;
}

// The SQL is passed with its length, so the string_view need not end in a NUL.
// SQLITE_PREPARE_PERSISTENT marks the statement as long-lived, since each one here is stepped many
// times.
Stmt prepare(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    check(db,
          sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                             SQLITE_PREPARE_PERSISTENT, &stmt, nullptr),
          "prepare");
    return Stmt(stmt);
}

void exec(sqlite3* db, const char* sql) {
    check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql);
}

// 50,000 finished entries spread evenly over 2025 and 2026, with five projects.
void fill(sqlite3* db, int entries) {
    // One transaction wraps every insert, so the rows commit once rather than once each.
    exec(db, "BEGIN");
    for (int p = 0; p < 5; ++p) {
        const std::string sql = "INSERT INTO projects (id, name, color) VALUES ('P" +
                                std::to_string(p) + "', 'Loyiha " + std::to_string(p) +
                                "', '#6366F1')";
        exec(db, sql.c_str());
    }
    auto insert = prepare(
        db,
        "INSERT INTO time_entries (id, project_id, description, started_at, "
        "ended_at, duration_sec, is_billable, source) VALUES (?, ?, ?, ?, ?, ?, ?, 'manual')");
    const std::int64_t first = 1735689600;  // 2025-01-01T00:00:00Z
    // This is the spacing between starts. With 50,000 entries, 63,072,000 / 50,000 gives 1,261 s
    // after integer division. max guards the division when entries is zero or negative, and then
    // the loop inserts nothing.
    const std::int64_t step = 2 * 365 * 86400 / std::max(entries, 1);
    for (int i = 0; i < entries; ++i) {
        const auto start = Instant::from_unix(first + i * step, 0).value();
        const auto end = Instant::from_unix(first + i * step + 1200, 0).value();
        const std::string id = new_ulid();
        const std::string project = std::string(1, 'P').append(std::to_string(i % 5));
        // The embedded quotes and apostrophe make both JSON writers escape text. The apostrophe is
        // harmless in SQL because the value is bound.
        const std::string description = "Vazifa \"" + std::to_string(i) + "\" bo'yicha ish";
        const std::string started = start.to_stored(), ended = end.to_stored();
        sqlite3_stmt* s = insert.get();
        sqlite3_bind_text(s, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        // Rows 0, 7, 14 and every seventh row after have no project. The rest cycle through P0 to
        // P4.
        if (i % 7 == 0)
            sqlite3_bind_null(s, 2);
        else
            sqlite3_bind_text(s, 2, project.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, description.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 4, started.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 5, ended.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 6, 1200);
        sqlite3_bind_int(s, 7, i % 2);
        check(db, sqlite3_step(s), "insert entry");
        sqlite3_reset(s);
    }
    exec(db, "COMMIT");
    // Collects statistics so the planner chooses as it would on a filled database;
    // plans_use_indexes later prints those plans.
    exec(db, "ANALYZE");
}

// ---- the lower bound: the range query and its JSON written straight from the columns ----

void append_text_or_null(sqlite3_stmt* s, int column, std::string& out) {
    // A NULL column becomes the literal null. Otherwise the text, with its byte length taken from
    // sqlite3_column_bytes after sqlite3_column_text, is quoted and escaped by append_json_string.
    if (sqlite3_column_type(s, column) == SQLITE_NULL) {
        out += "null";
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    append_json_string({text, static_cast<std::size_t>(sqlite3_column_bytes(s, column))}, out);
}

// Stored "…+00:00" and the database's "YYYY-MM-DD HH:MM:SS" both become "…Z".
void append_instant_or_null(sqlite3_stmt* s, int column, std::string& out) {
    if (sqlite3_column_type(s, column) == SQLITE_NULL) {
        out += "null";
        return;
    }
    std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(s, column)),
                          static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
    out += '"';
    // For example "2025-01-01T09:00:00+00:00" loses its last six characters and gains Z.
    // "2025-01-01 09:00:00" becomes "2025-01-01", then T, then "09:00:00", then Z.
    if (text.ends_with("+00:00")) {
        out += text.substr(0, text.size() - 6);
    } else {
        out += text.substr(0, 10);
        out += 'T';
        out += text.substr(11);
    }
    out += "Z\"";
}

// Writes the same keys in the same order as the list_entries_in_range reply, because main compares
// the two texts byte for byte before timing them.
std::string raw_list(sqlite3* db, sqlite3_stmt* s, const std::string& from, const std::string& to,
                     std::int64_t limit) {
    // SQLITE_STATIC keeps pointers to from and to. Main's strings outlive every step of this
    // statement.
    sqlite3_bind_text(s, 1, from.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 2, to.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(s, 3, limit);
    std::string out = "[";
    // Reserves about 352 bytes per row up front, for example 35,202 bytes for a limit of 100, so
    // the string seldom grows inside the loop.
    out.reserve(static_cast<std::size_t>(limit) * 352 + 2);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        if (out.size() > 1) out += ',';
        out += "{\"id\":";
        append_text_or_null(s, 0, out);
        out += ",\"projectId\":";
        append_text_or_null(s, 1, out);
        out += ",\"taskId\":";
        append_text_or_null(s, 2, out);
        out += ",\"description\":";
        append_text_or_null(s, 3, out);
        out += ",\"startedAt\":";
        append_instant_or_null(s, 4, out);
        out += ",\"endedAt\":";
        append_instant_or_null(s, 5, out);
        out += ",\"durationSec\":";
        if (sqlite3_column_type(s, 6) == SQLITE_NULL)
            out += "null";
        else
            out += std::to_string(sqlite3_column_int64(s, 6));
        out += ",\"isBillable\":";
        out += sqlite3_column_int64(s, 7) != 0 ? "true" : "false";
        out += ",\"source\":";
        append_text_or_null(s, 8, out);
        out += ",\"createdAt\":";
        append_instant_or_null(s, 9, out);
        out += ",\"updatedAt\":";
        append_instant_or_null(s, 10, out);
        out += '}';
    }
    // The loop ends on the first code other than SQLITE_ROW. SQLITE_DONE passes the check; an
    // error ends the run.
    check(db, rc, "list step");
    sqlite3_reset(s);
    out += ']';
    return out;
}

// ---- the lower bound of a timer restart: one transaction, close and insert ----

void raw_restart(sqlite3* db, sqlite3_stmt* begin, sqlite3_stmt* running, sqlite3_stmt* close,
                 sqlite3_stmt* insert, sqlite3_stmt* commit) {
    // Opens the transaction that the COMMIT at the end closes, so the close and the insert are
    // committed together.
    check(db, sqlite3_step(begin), "begin");
    sqlite3_reset(begin);
    const Instant now = Instant::now();
    const std::string now_text = now.to_stored();
    // Only the first running row is closed. Columns 0 and 4 of SELECT * are read as the id and the
    // start, so this depends on the table's column order.
    if (sqlite3_step(running) == SQLITE_ROW) {
        // Both values are copied or parsed before the reset below, because the pointers from
        // sqlite3_column_text are invalid after it.
        std::string id(reinterpret_cast<const char*>(sqlite3_column_text(running, 0)));
        auto started = Instant::from_column_text(
            reinterpret_cast<const char*>(sqlite3_column_text(running, 4)));
        sqlite3_reset(running);
        sqlite3_bind_text(close, 1, now_text.c_str(), -1, SQLITE_STATIC);
        // The closed entry gets the seconds between its start and now; value() assumes the stored
        // start parsed.
        sqlite3_bind_int64(close, 2, duration_sec(started.value(), now));
        sqlite3_bind_text(close, 3, id.c_str(), -1, SQLITE_STATIC);
        check(db, sqlite3_step(close), "close");
        sqlite3_reset(close);
    } else {
        sqlite3_reset(running);
    }
    // The new entry has no project, task, description or end and is not billable, so it is the
    // running entry the next call closes. Its source comes from the SQL.
    const std::string id = new_ulid();
    // Every parameter of close and insert is bound again before each step, so the SQLITE_STATIC
    // pointers to this call's locals are never read after it returns.
    sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_null(insert, 2);
    sqlite3_bind_null(insert, 3);
    sqlite3_bind_null(insert, 4);
    sqlite3_bind_text(insert, 5, now_text.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 6, 0);
    check(db, sqlite3_step(insert), "insert");
    sqlite3_reset(insert);
    check(db, sqlite3_step(commit), "commit");
    sqlite3_reset(commit);
}

// ---- the command side: a call as the shell makes it, waiting for its reply ----

class Caller {
public:
    // Holds the state map that every Invoke carries, so commands reach the pool that main hands to
    // it.
    explicit Caller(std::shared_ptr<shell::StateMap> state) : m_state(std::move(state)) {}
    // Blocks until the command replies. The Reply callback records whether the outcome was
    // Resolved and sets the promise, and future.get() waits for that.
    std::string call(const std::string& command, const json& payload) {
        std::promise<std::string> promise;
        auto future = promise.get_future();
        // Written in the callback before set_value and read after future.get(). That orders the
        // write before the read even when the reply comes from another thread.
        bool resolved = false;
        shell::Invoke invoke{command, payload,
                             shell::Reply([&](shell::Outcome outcome, std::string text) {
                                 resolved = outcome == shell::Outcome::Resolved;
                                 promise.set_value(std::move(text));
                             }),
                             "main", m_state};
        // dispatch_command returns false for a command it does not handle. That, or any outcome
        // other than Resolved, ends the run with the reply text.
        if (!commands::dispatch_command(std::move(invoke))) die("not handled: " + command);
        std::string text = future.get();
        if (!resolved) die(command + " failed: " + text);
        return text;
    }

private:
    std::shared_ptr<shell::StateMap> m_state;
};

// Nanoseconds per call. The minimum of each field is taken separately, so the two fields may come
// from different slices.
struct Timing {
    double wall_ns;  // per call
    double cpu_ns;   // per call, all threads of the process: steadier on a busy machine
};

// CLOCK_PROCESS_CPUTIME_ID sums every thread of the process, so work handed to other threads is
// counted too.
double process_cpu_ns() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// One slice: calls of `op` for at least `seconds`.
Timing run_slice(const std::function<void()>& op, double seconds) {
    using Clock = std::chrono::steady_clock;
    // The do-while makes at least one call even when seconds is zero, and the slice ends with the
    // call that crosses the limit. For example, 2,000 calls in 0.1001 s give 50,050 ns per call.
    std::int64_t calls = 0;
    const auto start = Clock::now();
    const double cpu_start = process_cpu_ns();
    auto elapsed = Clock::duration::zero();
    do {
        op();
        ++calls;
        elapsed = Clock::now() - start;
    } while (std::chrono::duration<double>(elapsed).count() < seconds);
    const auto n = static_cast<double>(calls);
    return {std::chrono::duration<double, std::nano>(elapsed).count() / n,
            (process_cpu_ns() - cpu_start) / n};
}

// Reads the first three fields of /proc/loadavg. If the file cannot be read, the strings stay
// empty.
std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The best of ten slices of `op` alone.
Timing best_slice(const std::function<void()>& op, double min_seconds) {
    // One untimed call comes first, then ten slices of a tenth of min_seconds each. Starting the
    // minimum at 1e300 lets the first slice set both fields.
    op();
    Timing best{1e300, 1e300};
    for (int slice = 0; slice < 10; ++slice) {
        const Timing t = run_slice(op, min_seconds / 10);
        best.wall_ns = std::min(best.wall_ns, t.wall_ns);
        best.cpu_ns = std::min(best.cpu_ns, t.cpu_ns);
    }
    return best;
}

// The command and its peer in alternating slices, the best slice of each: on a shared
// machine the two then see the same interference, and the minimum drops most of it.
std::pair<Timing, Timing> measure_pair(const std::function<void()>& command,
                                       const std::function<void()>& peer, double min_seconds) {
    command();  // warm caches and prepared statements
    peer();
    constexpr int kSlices = 10;
    Timing best_command{1e300, 1e300}, best_peer{1e300, 1e300};
    for (int slice = 0; slice < kSlices; ++slice) {
        // Each round runs a command slice and then a peer slice, each a tenth of min_seconds. At
        // the default 1.0 s the pair takes about 2 s over 20 slices.
        for (auto [op, best] : {std::pair{&command, &best_command}, std::pair{&peer, &best_peer}}) {
            const Timing t = run_slice(*op, min_seconds / kSlices);
            best->wall_ns = std::min(best->wall_ns, t.wall_ns);
            best->cpu_ns = std::min(best->cpu_ns, t.cpu_ns);
        }
    }
    return {best_command, best_peer};
}

// Each statement's plan, printed; a plain scan of time_entries fails the run. Scanning the
// partial index of running entries is not a full scan: it holds only the running rows.
bool plans_use_indexes(sqlite3* db) {
    // Prepares EXPLAIN QUERY PLAN for each statement and reads column 3, the detail text. ok is
    // folded in after printing, so every plan line is shown even after one has failed.
    bool ok = true;
    std::printf("query plans of the time_entries statements:\n");
    for (std::string_view sql : db::time_entry_statements()) {
        auto plan = prepare(db, "EXPLAIN QUERY PLAN " + std::string(sql));
        std::string first_line(sql.substr(0, sql.find('\n')));
        std::printf("  %s\n", first_line.c_str());
        while (sqlite3_step(plan.get()) == SQLITE_ROW) {
            const std::string detail =
                reinterpret_cast<const char*>(sqlite3_column_text(plan.get(), 3));
            // A detail starting "SCAN time_entries" counts as a full scan unless it names
            // idx_entries_one_running.
            const bool full_scan = detail.starts_with("SCAN time_entries") &&
                                   detail.find("idx_entries_one_running") == std::string::npos;
            std::printf("    %s%s\n", detail.c_str(), full_scan ? "   <-- FULL SCAN" : "");
            ok = ok && !full_scan;
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int entries = 50'000;
    double min_seconds = 1.0;
    std::string only;  // one measurement alone, for profiling
    for (int i = 1; i < argc; ++i) {
        // A flag takes the next argument only if there is one; a trailing --entries falls through
        // to the unknown-argument error. Flags apply in order, so --smoke followed by --entries
        // 2000 keeps 2,000 entries.
        if (!std::strcmp(argv[i], "--entries") && i + 1 < argc)
            entries = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--min-time") && i + 1 < argc)
            min_seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else if (!std::strcmp(argv[i], "--smoke")) {
            entries = 500;
            min_seconds = 0.01;
        } else
            die(std::string("unknown argument ") + argv[i]);
    }

    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable string.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvodrim-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) die("mkdtemp");
    const std::filesystem::path dir = pattern;
    const auto path = dir / "db.sqlite";

    // Everything that holds the database lives in this block, so all of it is gone before the
    // directory is removed below.
    int status = 0;
    {
        // The pool opens first. open_raw does not pass SQLITE_OPEN_CREATE, so the file must
        // already exist, and fill needs the projects and time_entries tables in it.
        auto pool = db::open_pool(path);
        if (!pool) die("open_pool failed");
        auto state = std::make_shared<shell::StateMap>();
        state->manage(*pool);
        Caller caller(state);
        Db raw = open_raw(path);
        fill(raw.get(), entries);
        std::printf("%d entries over two years in %s\n", entries, path.c_str());
        // Wake-ups of idle processors dominate the hand-off, so how busy the machine is matters.
        std::printf("load average: %s\n\n", load_average().c_str());

        // The raw peer binds the stored "+00:00" spelling. The command's payload below gives the
        // same instants with Z.
        const std::string from = "2025-01-01T00:00:00+00:00", to = "2026-12-31T23:59:59+00:00";
        auto list =
            prepare(raw.get(),
                    "SELECT id, project_id, task_id, description, started_at, ended_at,\n"
                    "                duration_sec, is_billable, source, created_at, updated_at\n"
                    "         FROM time_entries\n"
                    "         WHERE started_at >= ?1 AND started_at <= ?2\n"
                    "         ORDER BY started_at DESC\n"
                    "         LIMIT ?3");

        std::printf("%-44s %14s %14s %8s %10s\n", "", "command", "lower bound", "ratio",
                    "cpu ratio");
        // An empty --only selects everything. "list" selects both limits; "list100" or "list5000"
        // selects one.
        const auto wanted = [&](std::string_view name) { return only.empty() || only == name; };
        // The floor of any command: an empty task on the runtime and its answer back, the
        // two thread wake-ups that dispatch_command's hand-off costs.
        const Timing handoff = best_slice(
            [] {
                // The task only sets the promise, so the time is the round trip alone. It runs as
                // ten slices of min_seconds / 20.
                std::promise<void> done;
                auto future = done.get_future();
                shell::Runtime::instance().spawn([&done] { done.set_value(); });
                future.get();
            },
            min_seconds / 2);
        std::printf("%-44s %11.1f us\n", "runtime hand-off (empty task there and back)",
                    handoff.wall_ns / 1e3);
        for (std::int64_t limit : {100, 5000}) {
            if (!wanted("list") && !wanted(limit == 100 ? "list100" : "list5000")) continue;
            const json payload = {
                {"from", "2025-01-01T00:00:00Z"}, {"to", "2026-12-31T23:59:59Z"}, {"limit", limit}};
            // The two sides must write the same reply.
            if (caller.call("list_entries_in_range", payload) !=
                raw_list(raw.get(), list.get(), from, to, limit)) {
                die("the command and the raw peer wrote different replies");
            }
            const auto [command, bound] = measure_pair(
                [&] { caller.call("list_entries_in_range", payload); },
                [&] { raw_list(raw.get(), list.get(), from, to, limit); }, min_seconds);
            // Each ratio divides the command by the bound, so a value above 1 means the command is
            // slower. The goal is only printed and never changes the exit status.
            std::printf("%-44s %11.1f us %11.1f us %7.2fx %9.2fx   (goal <= 1.5x)\n",
                        ("list_entries_in_range limit " + std::to_string(limit)).c_str(),
                        command.wall_ns / 1e3, bound.wall_ns / 1e3, command.wall_ns / bound.wall_ns,
                        command.cpu_ns / bound.cpu_ns);
            // The command's own work (decode to reply text) on this thread, with no hand-off:
            // what the code costs apart from running on a pool thread.
            const Instant from_instant =
                Instant::parse_rfc3339(payload["from"].get<std::string>()).value();
            const Instant to_instant =
                Instant::parse_rfc3339(payload["to"].get<std::string>()).value();
            const auto [inline_work, inline_bound] = measure_pair(
                [&] {
                    if (!commands::list_entries_in_range(**pool, from_instant, to_instant, limit))
                        die("list_entries_in_range failed");
                },
                [&] { raw_list(raw.get(), list.get(), from, to, limit); }, min_seconds);
            std::printf("%-44s %11.1f us %11.1f us %7.2fx\n",
                        "  the same work on the calling thread", inline_work.wall_ns / 1e3,
                        inline_bound.wall_ns / 1e3, inline_work.wall_ns / inline_bound.wall_ns);
        }

        // Starts one timer whatever --only says. get_running_entry and the restarts then find a
        // running entry, and the count check below expects one.
        caller.call("start_timer", {{"input", json::object()}});
        if (wanted("running")) {
            // The fixed cost of a call: hand-over, pool lease, one indexed read, reply.
            auto running_entry = prepare(
                raw.get(),
                "SELECT id, project_id, task_id, description, started_at, ended_at,\n"
                "                duration_sec, is_billable, source, created_at, updated_at\n"
                "         FROM time_entries WHERE ended_at IS NULL ORDER BY started_at DESC LIMIT "
                "1");
            const auto [command, bound] =
                measure_pair([&] { caller.call("get_running_entry", json::object()); },
                             [&] {
                                 // The peer only steps to the row and resets, reading no columns.
                                 sqlite3_step(running_entry.get());
                                 sqlite3_reset(running_entry.get());
                             },
                             min_seconds);
            std::printf("%-44s %11.1f us %11.1f us %7.2fx %9.2fx   (no goal)\n",
                        "get_running_entry", command.wall_ns / 1e3, bound.wall_ns / 1e3,
                        command.wall_ns / bound.wall_ns, command.cpu_ns / bound.cpu_ns);
        }
        auto begin = prepare(raw.get(), "BEGIN");
        auto running = prepare(raw.get(), "SELECT * FROM time_entries WHERE ended_at IS NULL");
        auto close = prepare(
            raw.get(), "UPDATE time_entries SET ended_at = ?1, duration_sec = ?2 WHERE id = ?3");
        auto insert =
            prepare(raw.get(),
                    "INSERT INTO time_entries (id, project_id, task_id, description, started_at,\n"
                    "            is_billable, source)\n"
                    "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'timer')");
        auto commit = prepare(raw.get(), "COMMIT");
        const json start_payload = {{"input", json::object()}};
        if (wanted("restart")) {
            const auto [command, bound] =
                measure_pair([&] { caller.call("start_timer", start_payload); },
                             [&] {
                                 raw_restart(raw.get(), begin.get(), running.get(), close.get(),
                                             insert.get(), commit.get());
                             },
                             min_seconds);
            // Shown as calls per second, 1e9 divided by nanoseconds per call, with the ratio
            // inverted. A command at 50 us against a bound at 40 us gives 20,000 /s, 25,000 /s and
            // 0.80x.
            std::printf("%-44s %11.0f /s %11.0f /s %7.2fx %9.2fx   (goal >= 0.8x)\n",
                        "timer restart (start_timer while one runs)", 1e9 / command.wall_ns,
                        1e9 / bound.wall_ns, bound.wall_ns / command.wall_ns,
                        bound.cpu_ns / command.cpu_ns);
            const auto [inline_work, inline_bound] = measure_pair(
                [&] {
                    if (!commands::start_timer(**pool, {})) die("start_timer failed");
                },
                [&] {
                    raw_restart(raw.get(), begin.get(), running.get(), close.get(), insert.get(),
                                commit.get());
                },
                min_seconds);
            std::printf("%-44s %11.0f /s %11.0f /s %7.2fx\n\n",
                        "  the same work on the calling thread", 1e9 / inline_work.wall_ns,
                        1e9 / inline_bound.wall_ns, inline_bound.wall_ns / inline_work.wall_ns);
        }

        // Each restart closes the running entry and opens a new one, so exactly one should be
        // running. Any other count sets status 1.
        Stmt running_count =
            prepare(raw.get(), "SELECT count(*) FROM time_entries WHERE ended_at IS NULL");
        sqlite3_step(running_count.get());
        if (sqlite3_column_int64(running_count.get(), 0) != 1) {
            std::printf("more than one running entry after the restarts\n");
            status = 1;
        }
        if (!plans_use_indexes(raw.get())) status = 1;
        // Statements go before their connection, and the pool before the file is removed.
        running_count.reset();
        begin.reset(), running.reset(), close.reset(), insert.reset(), commit.reset(), list.reset();
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
