#include "db/safety/fold_keeper.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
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

FoldKeeper::FoldKeeper(fs::path db_path)
    : m_db(std::move(db_path)), m_log(m_db.string() + "-wal") {}

void FoldKeeper::adopt(UniqueFd file) {
    std::lock_guard lock(m_mutex);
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
    m_device = static_cast<std::uint64_t>(facts.st_dev);
    m_inode = static_cast<std::uint64_t>(facts.st_ino);
    m_known = read_db_header(m_file.get()).value_or(DbHeader{});
}

bool FoldKeeper::name_leads_to_pinned() const {
    struct stat facts {};
    return ::stat(m_db.c_str(), &facts) == 0 &&
           static_cast<std::uint64_t>(facts.st_dev) == m_device &&
           static_cast<std::uint64_t>(facts.st_ino) == m_inode;
}

FoldKeeper::Verdict FoldKeeper::verdict_now(bool before_write) {
    if (!name_leads_to_pinned()) return Verdict::Renamed;
    if (before_write && !m_scan.empty() && m_scan.same_log(m_log)) {
        // The log the last look read, only grown since, holds every stamp that look found;
        // a file that still holds the one it was found with stays this run's own. Reading what
        // the log gained on every write would cost more than the write.
        const auto header = read_db_header(m_file.get());
        if (header && header->stamp == m_known.stamp && header->generation == m_known.generation) {
            return Verdict::Own;
        }
    }
    m_scan.update(m_log);
    const auto header = read_db_header(m_file.get());
    if (!header) {
        // A new file stays empty until its first fold; any other was cut short.
        const bool fresh = m_known.stamp == 0 && m_known.generation == 0;
        return fresh ? Verdict::Own : Verdict::Rewritten;
    }
    bool own = false;
    if (const auto& stamps = m_scan.stamps(); !stamps.empty()) {
        // Every commit of ours names the file it grows on; a fold under way names the new
        // stamp too.
        own = std::find(stamps.begin(), stamps.end(), header->stamp) != stamps.end();
    } else {
        // An empty log (or one only another program wrote, leaving page 1 alone): the file
        // as the last fold left it, this copy's or a later one of another copy on the same
        // folder; an older file put in its place has a lower generation.
        own = header->stamp == m_known.stamp || header->generation > m_known.generation;
    }
    if (!own) return Verdict::Rewritten;
    m_known = *header;
    return Verdict::Own;
}

void FoldKeeper::refuse(Verdict how, const char* when) {
    m_replaced = true;
    std::error_code error;
    fs::path kept;
    if (how == Verdict::Renamed) {
        // The run's connections still read the earlier file whole, with its log.
        m_rescue_as = kept_copy_stem(m_db, "before-replace");
        kept = m_rescue_as;
    } else if (!m_scan.empty()) {
        // Rewritten in place: the earlier pages are gone, the log since the last fold is not.
        const auto scratch = scratch_name(m_db, "wal-set-aside");
        fs::copy_file(m_log, scratch, error);
        if (!error) kept = move_to_free_name(scratch, set_aside_stem(m_db), error);
        if (error) fs::remove(scratch, error);
    }
    KLOG(log::Level::Error, "kelvodrim::db",
         "database file replaced while open: no write is taken from now on",
         {"db_path", debug_quoted(m_db.string())}, {"noticed", when},
         {"kept_as", debug_quoted(kept.string())});
}

SqlResult<void> FoldKeeper::check_name() {
    std::lock_guard lock(m_mutex);
    if (!m_adopted || !m_pinned) return {};
    if (m_replaced) return std::unexpected(refused());
    if (name_leads_to_pinned()) return {};
    refuse(Verdict::Renamed, "opening a connection");
    return std::unexpected(refused());
}

SqlResult<void> FoldKeeper::check_now(const char* when, bool before_write) {
    if (m_replaced) return std::unexpected(refused());
    if (!m_pinned) return std::unexpected(not_pinned());
    const auto verdict = verdict_now(before_write);
    if (verdict == Verdict::Own) return {};
    refuse(verdict, when);
    return std::unexpected(refused());
}

std::uint32_t FoldKeeper::current_stamp() const {
    // The last committed page 1 is the state every write now grows on; without one in the log,
    // the file's own.
    const auto& stamps = m_scan.stamps();
    return stamps.empty() ? m_known.stamp : stamps.back();
}

SqlResult<void> FoldKeeper::before_write(Connection& connection) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_adopted) return {};
        if (m_replaced) return std::unexpected(refused());
        if (m_unwritable) return std::unexpected(*m_unwritable);
        KELVODRIM_TRY(check_now("before a write", true));
    }
    // So the log names the file it grows on from its first commit, whoever began it. The
    // write lock is held: no commit comes between the look and the write.
    const auto stamp = KELVODRIM_TRY(stamp_in_view(connection));
    return write_stamp(connection, stamp);
}

bool FoldKeeper::holding_writes() const {
    std::lock_guard lock(m_mutex);
    return m_unwritable.has_value();
}

void FoldKeeper::note_fold_failure(const SqlError& error) {
    std::lock_guard lock(m_mutex);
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

SqlResult<void> FoldKeeper::fold(Connection& connection, bool wait, bool fresh_stamp_anyway) {
    std::lock_guard fold_lock(m_fold_mutex);
    {
        std::lock_guard lock(m_mutex);
        if (!m_adopted) {
            KELVODRIM_TRY(connection.checkpoint(CheckpointMode::Truncate, wait));
            return {};
        }
        if (m_replaced) return std::unexpected(refused());
        if (!m_pinned) return std::unexpected(not_pinned());
    }
    // Checked right before the copy, holding the write lock so that no commit comes between.
    KELVODRIM_TRY(connection.execute_batch("BEGIN IMMEDIATE"));
    {
        std::lock_guard lock(m_mutex);
        auto checked = check_now("before a fold's copy");
        if (!checked) {
            roll_back(connection);
            return checked;
        }
    }
    KELVODRIM_TRY(connection.execute_batch("ROLLBACK"));
    const auto copied = KELVODRIM_TRY(checkpoint(connection, CheckpointMode::Passive, false));
    if (copied.log_frames == 0 && !fresh_stamp_anyway) {
        std::lock_guard lock(m_mutex);
        m_unwritable.reset();  // nothing waits to reach the file
        return {};
    }

    // The log copied in whole may be begun anew by the next commit, and a log names its file
    // from its first commit: the current stamp first, then the new one. The new one raises
    // the generation and changes page 1 alone.
    std::uint32_t stamp = 0;
    auto stamped = [&]() -> SqlResult<void> {
        KELVODRIM_TRY(connection.execute_batch("BEGIN IMMEDIATE"));
        std::uint32_t current = 0;
        {
            std::lock_guard lock(m_mutex);
            KELVODRIM_TRY(check_now("after a fold's copy"));
            current = current_stamp();
        }
        KELVODRIM_TRY(write_stamp(connection, current));
        KELVODRIM_TRY(connection.execute_batch("COMMIT"));
        KELVODRIM_TRY(connection.execute_batch("BEGIN IMMEDIATE"));
        const auto generation = KELVODRIM_TRY(pragma_value(connection, "application_id"));
        stamp = fresh_stamp(current);
        const auto next = static_cast<std::int32_t>(static_cast<std::uint32_t>(generation) + 1);
        KELVODRIM_TRY(
            connection.execute_batch("PRAGMA user_version = " + std::to_string(stamp) +
                                     "; PRAGMA application_id = " + std::to_string(next)));
        return connection.execute_batch("COMMIT");
    }();
    if (!stamped) {
        roll_back(connection);
        return stamped;
    }
    KELVODRIM_TRY(checkpoint(connection, CheckpointMode::Passive, false));
    {
        std::lock_guard lock(m_mutex);
        KELVODRIM_TRY(check_now("after a fold's copy"));
    }
    KELVODRIM_TRY(checkpoint(connection, CheckpointMode::Truncate, wait));
    std::lock_guard lock(m_mutex);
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
        std::lock_guard lock(m_mutex);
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
