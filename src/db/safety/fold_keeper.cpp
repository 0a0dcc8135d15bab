#include "db/safety/fold_keeper.hpp"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "base/fatal.hpp"
#include "base/random.hpp"
#include "db/safety/kept_names.hpp"
#include "log/log.hpp"

namespace kelvodrim::db {
namespace {

namespace fs = std::filesystem;

SqlError refused() {
    return SqlError::sqlite(SQLITE_READONLY_DBMOVED,
                            "the database file was replaced while open; no write is taken");
}

SqlError not_pinned() {
    return SqlError::sqlite(SQLITE_READONLY,
                            "the database file could not be pinned at start; no write is taken");
}

// A stamp no state of the file held before, as a positive 31-bit integer, as the pragma
// takes it.
std::uint32_t fresh_stamp(std::uint32_t other) {
    while (true) {
        std::array<std::uint8_t, 4> bytes{};
        fill_random(bytes);
        const std::uint32_t stamp = be32(bytes.data()) & 0x7fffffffu;
        if (stamp != 0 && stamp != other) return stamp;
    }
}

std::optional<FileId> id_of(const fs::path& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return std::nullopt;
    return FileId{static_cast<std::uint64_t>(facts.st_dev),
                  static_cast<std::uint64_t>(facts.st_ino)};
}

SqlResult<std::int64_t> pragma_value(Connection& connection, const char* name) {
    return connection.fetch_one(std::string("PRAGMA ") + name, {},
                                [name](const Row& row) { return row.integer(name); });
}

// The pragma takes a signed 32-bit value; the header keeps the same four bytes either way.
// The stamp the transaction's own view of page 1 holds: the state this write grows on,
// whoever committed it last.
SqlResult<std::uint32_t> stamp_in_view(Connection& connection) {
    auto statement = KELVODRIM_TRY(connection.prepare("PRAGMA user_version"));
    if (!KELVODRIM_TRY(statement->step())) fatal("PRAGMA user_version returned no row");
    const auto value = statement->column_int64(0);
    statement->reset();
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
}

SqlResult<void> write_stamp(Connection& connection, std::uint32_t stamp) {
    KELVODRIM_TRY(connection.execute("PRAGMA user_version = " +
                                     std::to_string(static_cast<std::int32_t>(stamp))));
    return {};
}

// The fold stamps as the settings row keeps them: "[1,2,3]". Anything else reads as none.
std::vector<std::uint32_t> parse_fold_stamps(std::string_view text) {
    std::vector<std::uint32_t> stamps;
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return {};
    const char* at = text.data() + 1;
    const char* end = text.data() + text.size() - 1;
    while (at < end) {
        std::uint32_t stamp = 0;
        const auto [next, error] = std::from_chars(at, end, stamp);
        if (error != std::errc()) return {};
        stamps.push_back(stamp);
        at = next;
        if (at < end && *at++ != ',') return {};
    }
    return stamps;
}

std::string format_fold_stamps(const std::vector<std::uint32_t>& stamps) {
    std::string text = "[";
    for (const auto stamp : stamps) {
        if (text.size() > 1) text += ',';
        text += std::to_string(stamp);
    }
    return text + "]";
}

// The fold stamps the connection's view of the file keeps; none without the settings table
// (a file the migrations have not made ours yet).
SqlResult<std::optional<std::vector<std::uint32_t>>> fold_stamps_in_view(Connection& connection) {
    using Stamps = std::optional<std::vector<std::uint32_t>>;
    const auto has_table = KELVODRIM_TRY(connection.fetch_one(
        "SELECT count(*) AS n FROM sqlite_schema WHERE type = 'table' AND name = 'settings'", {},
        [](const Row& row) { return row.integer("n"); }));
    if (has_table == 0) return Stamps();
    auto statement = KELVODRIM_TRY(connection.prepare("SELECT value FROM settings WHERE key = ?1"));
    KELVODRIM_TRY(statement->bind_all({std::string(kFoldStampsKey)}));
    std::vector<std::uint32_t> stamps;
    if (KELVODRIM_TRY(statement->step())) stamps = parse_fold_stamps(statement->column_text(0));
    return Stamps(std::move(stamps));
}

// A whole copy of what the connection reads, the log's writes included, as one new file.
SqlResult<void> vacuum_into(Connection& connection, const fs::path& name) {
    auto statement = KELVODRIM_TRY(connection.prepare("VACUUM INTO ?1"));
    KELVODRIM_TRY(statement->bind_all({name.string()}));
    KELVODRIM_TRY(statement->run());
    return {};
}

void roll_back(Connection& connection) {
    if (connection.in_transaction()) (void)connection.execute_batch("ROLLBACK");
}

}  // namespace

FoldKeeper::WriteLock::WriteLock(Connection& connection) : m_connection(&connection) {
    if (!connection.holds_write_lock()) fatal("a check of the data file without the write lock");
}

FoldKeeper::FoldKeeper(fs::path db_path)
    : m_db(std::move(db_path)), m_log(m_db.string() + "-wal"), m_shm(m_db.string() + "-shm") {}

void FoldKeeper::assert_held(const Held& held) const {
    if (!held.owns_lock() || held.mutex() != &m_mutex) fatal("fold keeper state without its lock");
}

void FoldKeeper::adopt(UniqueFd file) {
    auto held = hold();
    m_adopted = true;
    m_file = std::move(file);
    struct stat facts {};
    if (!m_file || ::fstat(m_file.get(), &facts) != 0) {
        // Without it nothing can be checked: the run goes on without taking writes.
        KLOG(log::Level::Error, "kelvodrim::db", "database file not pinned: no write is taken",
             {"db_path", debug_quoted(m_db.string())});
        return;
    }
    m_pinned = true;
    m_file_id = {static_cast<std::uint64_t>(facts.st_dev),
                 static_cast<std::uint64_t>(facts.st_ino)};
    // The first connection is open: SQLite has opened (or made) both.
    m_log_id = id_of(m_log).value_or(FileId{});
    m_shm_id = id_of(m_shm).value_or(FileId{});
    const auto header = read_db_header(m_file.get()).value_or(DbHeader{});
    m_known = {header.stamp, header.generation};
}

bool FoldKeeper::name_leads_to_pinned() const {
    return id_of(m_db) == m_file_id;
}

std::vector<std::uint32_t> FoldKeeper::fold_stamps_in_file() const {
    // A connection of its own, opened now: the pool's connections may hold pages of the file as
    // it was before it changed under them (SQLite looks for changes in the log's index alone).
    ConnectOptions options;
    options.path = m_db.string();
    options.read_only = true;
    options.journal_mode.clear();
    auto connection = Connection::open(options);
    if (!connection) return {};
    auto stamps = fold_stamps_in_view(**connection);
    return stamps && *stamps ? std::move(**stamps) : std::vector<std::uint32_t>{};
}

Ownership FoldKeeper::ownership_now(const Held& held, bool before_write) {
    assert_held(held);
    RunningFacts facts;
    facts.name_leads_to_pin = name_leads_to_pinned();
    if (!facts.name_leads_to_pin) return Ownership::Renamed;
    facts.known = m_known;
    if (before_write && !m_scan.empty() && m_scan.same_log(m_log)) {
        // The log the last look read, only grown since, holds every stamp that look found;
        // a file that still holds the state it was found with stays this run's own. Reading
        // what the log gained on every write would cost more than the write.
        const auto header = read_db_header(m_file.get());
        if (header && same_state(*header, m_known)) return Ownership::Own;
    }
    m_scan.update(m_log);
    facts.log_is_the_runs = m_log_id == FileId{} || id_of(m_log) == m_log_id;
    facts.header = read_db_header(m_file.get());
    facts.log_stamps = m_scan.stamps();
    auto verdict = judge_running(facts);
    std::vector<std::uint32_t> kept;
    if (verdict == Ownership::NeedsStamps) {
        kept = fold_stamps_in_file();
        facts.fold_stamps = kept;
        verdict = judge_running(facts);
    }
    if (verdict == Ownership::Own && facts.header) {
        m_known = {facts.header->stamp, facts.header->generation};
    }
    return verdict;
}

fs::path FoldKeeper::move_own_log_aside() {
    // Under the names SQLite pairs with the file, its log and index are another file's from
    // now on: a look with the sqlite3 tool would replay the log into it. The run's connections
    // keep them open and go on reading them; nothing of theirs opens them by name again.
    std::error_code error;
    fs::path kept;
    if (m_log_id != FileId{} && id_of(m_log) == m_log_id) {
        if (read_committed_log(m_log)) {
            kept = move_to_free_name(m_log, set_aside_stem(m_db), error);
        } else {
            fs::remove(m_log, error);  // it holds nothing
        }
    }
    if (m_shm_id != FileId{} && id_of(m_shm) == m_shm_id) fs::remove(m_shm, error);
    return kept;
}

void FoldKeeper::refuse(const Held& held, Ownership how, const char* when) {
    assert_held(held);
    m_replaced = true;
    fs::path kept;
    if (how == Ownership::Renamed) {
        // The run's connections still read the earlier file whole, with its log.
        m_rescue_as = kept_copy_stem(m_db, "before-replace");
        kept = m_rescue_as;
    }
    // Rewritten in place: the earlier pages are gone, the log since the last fold is not.
    const auto log_kept = move_own_log_aside();
    if (how != Ownership::Renamed) kept = log_kept;
    KLOG(log::Level::Error, "kelvodrim::db",
         "database file replaced while open: no write is taken from now on",
         {"db_path", debug_quoted(m_db.string())}, {"noticed", when},
         {"kept_as", debug_quoted(kept.string())},
         {"log_set_aside_as", debug_quoted(log_kept.string())});
}

SqlResult<void> FoldKeeper::check_name() {
    auto held = hold();
    if (!m_adopted || !m_pinned) return {};
    if (m_replaced) return std::unexpected(refused());
    if (name_leads_to_pinned()) return {};
    refuse(held, Ownership::Renamed, "opening a connection");
    return std::unexpected(refused());
}

SqlResult<void> FoldKeeper::check_now(const WriteLock&, const Held& held, const char* when,
                                      bool before_write) {
    assert_held(held);
    if (m_replaced) return std::unexpected(refused());
    if (!m_pinned) return std::unexpected(not_pinned());
    const auto verdict = ownership_now(held, before_write);
    if (verdict == Ownership::Own) return {};
    refuse(held, verdict, when);
    return std::unexpected(refused());
}

std::uint32_t FoldKeeper::current_stamp(const Held& held) const {
    assert_held(held);
    // The last committed page 1 is the state every write now grows on; without one in the log,
    // the file's own.
    const auto& stamps = m_scan.stamps();
    return stamps.empty() ? m_known.stamp : stamps.back();
}

SqlResult<void> FoldKeeper::before_write(Connection& connection) {
    const WriteLock lock(connection);
    {
        auto held = hold();
        if (!m_adopted) return {};
        if (m_replaced) return std::unexpected(refused());
        if (m_unwritable) return std::unexpected(*m_unwritable);
        KELVODRIM_TRY(check_now(lock, held, "before a write", true));
    }
    // So the log names the file it grows on from its first commit, whoever began it. The
    // write lock is held: no commit comes between the look and the write.
    const auto stamp = KELVODRIM_TRY(stamp_in_view(connection));
    return write_stamp(connection, stamp);
}

bool FoldKeeper::holding_writes() const {
    auto held = hold();
    return m_unwritable.has_value();
}

void FoldKeeper::note_fold_failure(const SqlError& error) {
    auto held = hold();
    if (!m_unwritable) {
        KLOG(log::Level::Error, "kelvodrim::db",
             "database file cannot be written: no write is taken until a fold reaches it",
             {"db_path", debug_quoted(m_db.string())}, {"error", error.debug()});
    }
    m_unwritable = error;
}

SqlResult<CheckpointCounts> FoldKeeper::checkpoint(Connection& connection, CheckpointMode mode,
                                                   bool wait) {
    auto done = connection.checkpoint(mode, wait);
    // Busy is a reader or another copy on the log, not a file that cannot be written.
    if (!done && !done.error().busy()) note_fold_failure(done.error());
    return done;
}

SqlResult<void> FoldKeeper::name_and_keep_stamp(Connection& connection, std::uint32_t current,
                                                std::uint32_t stamp) {
    // The current stamp: after a whole copy the next commit may begin the log anew, and a log
    // names the file it grows on from its first commit. With it, the fold stamps the file
    // keeps, the one to come included, so this commit is the last to change a page but page 1.
    KELVODRIM_TRY(write_stamp(connection, current));
    if (auto stamps = KELVODRIM_TRY(fold_stamps_in_view(connection))) {
        if (stamps->empty() || stamps->back() != current) stamps->push_back(current);
        stamps->push_back(stamp);
        if (stamps->size() > kFoldStampsKept)
            stamps->erase(stamps->begin(), stamps->end() - kFoldStampsKept);
        KELVODRIM_TRY(connection.execute(
            "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE "
            "SET value = excluded.value, updated_at = excluded.updated_at",
            {kFoldStampsKey, format_fold_stamps(*stamps)}));
    }
    return connection.execute_batch("COMMIT");
}

SqlResult<void> FoldKeeper::copy_then_stamp(Connection& connection, std::uint32_t stamp) {
    // A connection of its own holds the write lock across the copy, so no commit comes between
    // the check, the copy and the new stamp. The copy writes the log's pages under the stamp
    // the log names from its start, and this log alone can name it from now on: the new stamp
    // is committed on top of it (the holder reads from the log, so its commit never begins the
    // log anew), then copied in alone, so it reaches the file last and no state of the file a
    // copy could catch midway carries it.
    ConnectOptions options;
    options.path = m_db.string();
    options.journal_mode.clear();
    // Busy is another copy on the log; anything else keeps the file from being written, as a
    // copy that fails would.
    const auto failed = [this](SqlError error) {
        if (!error.busy()) note_fold_failure(error);
        return std::unexpected(std::move(error));
    };
    auto opened = Connection::open(options);
    if (!opened) return failed(opened.error());
    auto& holder = *opened;
    if (holder->read_only())
        return failed(SqlError::sqlite(SQLITE_READONLY, "the database file cannot be written"));
    if (auto begun = holder->execute_batch("BEGIN IMMEDIATE"); !begun) return failed(begun.error());
    {
        const WriteLock lock(*holder);
        auto held = hold();
        KELVODRIM_TRY(check_now(lock, held, "before a fold's copy"));
    }
    KELVODRIM_TRY(checkpoint(connection, CheckpointMode::Passive, false));
    const auto generation = KELVODRIM_TRY(pragma_value(*holder, "application_id"));
    const auto next = static_cast<std::int32_t>(static_cast<std::uint32_t>(generation) + 1);
    KELVODRIM_TRY(holder->execute_batch("PRAGMA user_version = " + std::to_string(stamp) +
                                        "; PRAGMA application_id = " + std::to_string(next) +
                                        "; COMMIT"));
    return {};
}

SqlResult<void> FoldKeeper::fold(Connection& connection, bool wait, bool fresh_stamp_anyway) {
    std::lock_guard fold_lock(m_fold_mutex);
    {
        auto held = hold();
        if (!m_adopted) {
            KELVODRIM_TRY(connection.checkpoint(CheckpointMode::Truncate, wait));
            return {};
        }
        if (m_replaced) return std::unexpected(refused());
        if (!m_pinned) return std::unexpected(not_pinned());
    }
    std::uint32_t current = 0;
    std::uint32_t stamp = 0;
    {
        KELVODRIM_TRY(connection.execute_batch("BEGIN IMMEDIATE"));
        const WriteLock lock(connection);
        auto held = hold();
        auto checked = check_now(lock, held, "before a fold's copy");
        if (!checked) {
            roll_back(connection);
            return checked;
        }
        if (m_scan.empty() && !fresh_stamp_anyway) {
            roll_back(connection);
            m_unwritable.reset();  // nothing waits to reach the file
            return {};
        }
        current = current_stamp(held);
        const bool unchanged = m_scan.commits() == m_commits_at_stamp;
        if (m_fold_stamp != 0 && current == m_fold_stamp && unchanged) {
            // The last try stamped the log and no commit came since: only the copy is left.
            roll_back(connection);
        } else if (m_named_stamp != 0 && current == m_named_stamp && unchanged) {
            // The last try named the stamp and its copy failed: the copy again, not the naming.
            roll_back(connection);
            stamp = m_pending_stamp;
        } else {
            stamp = fresh_stamp(current);
            auto named = name_and_keep_stamp(connection, current, stamp);
            if (!named) {
                roll_back(connection);
                return named;
            }
            m_scan.update(m_log);
            m_named_stamp = current;
            m_pending_stamp = stamp;
            m_commits_at_stamp = m_scan.commits();
        }
    }
    if (stamp != 0) {
        KELVODRIM_TRY(copy_then_stamp(connection, stamp));
        auto held = hold();
        m_scan.update(m_log);
        m_named_stamp = 0;
        m_fold_stamp = stamp;
        m_commits_at_stamp = m_scan.commits();
    }
    KELVODRIM_TRY(checkpoint(connection, CheckpointMode::Passive, false));
    {
        // Checked right after the copy, holding the write lock so that no commit comes between.
        KELVODRIM_TRY(connection.execute_batch("BEGIN IMMEDIATE"));
        const WriteLock lock(connection);
        auto held = hold();
        auto checked = check_now(lock, held, "after a fold's copy");
        roll_back(connection);
        KELVODRIM_TRY(std::move(checked));
    }
    KELVODRIM_TRY(checkpoint(connection, CheckpointMode::Truncate, wait));
    auto held = hold();
    m_fold_stamp = 0;
    m_named_stamp = 0;
    if (m_unwritable) {
        KLOG(log::Level::Info, "kelvodrim::db", "database file written again: writes are taken",
             {"db_path", debug_quoted(m_db.string())});
        m_unwritable.reset();
    }
    return {};
}

void FoldKeeper::rescue(Connection& connection) {
    fs::path stem;
    {
        auto held = hold();
        stem = std::exchange(m_rescue_as, fs::path());
    }
    if (stem.empty()) return;
    // Written under a name of its own, then moved under the name users restore from.
    const auto scratch = scratch_name(m_db, "rescue");
    auto saved = vacuum_into(connection, scratch);
    std::error_code error;
    fs::path name;
    if (saved) {
        name = move_to_free_name(scratch, stem, error);
        if (error) saved = std::unexpected(SqlError::sqlite(SQLITE_CANTOPEN, error.message()));
    }
    if (saved) {
        KLOG(log::Level::Error, "kelvodrim::db",
             "database file replaced while open: the file as this run had it is saved",
             {"db_path", debug_quoted(m_db.string())}, {"saved_as", debug_quoted(name.string())});
    } else {
        fs::remove(scratch, error);
        KLOG(log::Level::Error, "kelvodrim::db",
             "database file replaced while open: the file as this run had it was not saved",
             {"db_path", debug_quoted(m_db.string())}, {"error", saved.error().debug()});
    }
}

}  // namespace kelvodrim::db
