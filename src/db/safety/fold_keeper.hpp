#pragma once
// The running pool's side of the data's safety. Every write transaction writes the file's stamp
// back, so every log names the file it grows on from its first commit (wal_file.hpp); a fold
// commits a new stamp into the log before its copy can change the file, so the file's content
// changes only under a stamp no other content of it ever held; and the file is checked before
// every write and before and after every fold's copy, so nothing is written on top of a file
// that another program replaced or rewrote. The rules are verdict.hpp's; this gathers their
// facts, holds the locks and acts.

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "db/safety/unique_fd.hpp"
#include "db/safety/verdict.hpp"
#include "db/safety/wal_file.hpp"
#include "db/sqlite/connection.hpp"
#include "db/sqlite/sql_error.hpp"

namespace kelvodrim::db {

// The key of the `settings` row where every fold keeps the stamps of the file's recent folds
// (a JSON array, oldest first), so a copy of the program on the same folder proves a later fold
// of the file descends from the state it knew.
inline constexpr const char* kFoldStampsKey = "fold_stamps";
inline constexpr std::size_t kFoldStampsKept = 128;

// A file by identity: what a name leads to, now or when it was looked at.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
};

class FoldKeeper {
public:
    // `db_path` as SQLite opens it: a link already resolved.
    explicit FoldKeeper(std::filesystem::path db_path);

    // The file as it is now, with the log beside it, is the pool's own (after the start-up
    // check, once the first connection is open): `file`, a descriptor of it opened before
    // SQLite's, pins it and is kept for the pool's life. A file that cannot be pinned takes no
    // write (SQLITE_READONLY).
    void adopt(UniqueFd file);
    // Before a connection is opened: refused (SQLITE_READONLY_DBMOVED) once the name leads to
    // another file than the pinned one, so nothing is ever opened on a file put in its place.
    SqlResult<void> check_name();
    // Inside every write transaction, as it begins, holding the write lock. Refuses once the
    // file is no longer the run's own (SQLITE_READONLY_DBMOVED; the first time, an ERROR names
    // both files and what the run had is kept, see `refuse`), or while the file cannot be
    // written (the error of the last fold). Writes the current stamp back.
    SqlResult<void> before_write(Connection& connection);
    // Checks the file, commits the current stamp, copies the log in (PASSIVE) holding the write
    // lock, commits a new stamp with the next generation and copies it in alone, checks the
    // file again, then empties the log (TRUNCATE);
    // `wait` as for Connection::checkpoint. Nothing to do for an empty log unless
    // `fresh_stamp`, which stamps the file anew anyway. A fold that cannot write the file
    // holds every write until one can.
    SqlResult<void> fold(Connection& connection, bool wait, bool fresh_stamp = false);
    // A fold failed to write the file, and writes wait for one that can.
    bool holding_writes() const;
    // On a connection just given back, outside any transaction: after a replacement by
    // rename, saves the file as the run's connections still read it, once.
    void rescue(Connection& connection);

    // Proof that a connection holds SQLite's write lock: the checks need it, so that no commit
    // comes between a look at the file and its log and what the look allows.
    class WriteLock {
    public:
        explicit WriteLock(Connection& connection);  // fatal() unless it holds the lock
        Connection& connection() const noexcept { return *m_connection; }

    private:
        Connection* m_connection;
    };

private:
    // m_mutex, held.
    using Held = std::unique_lock<std::mutex>;
    Held hold() const { return Held(m_mutex); }
    void assert_held(const Held& held) const;

    // The file is still the run's own; else the write or fold is refused for good (the first
    // time, `refuse` says so, naming `when`).
    SqlResult<void> check_now(const WriteLock& lock, const Held& held, const char* when,
                              bool before_write = false);
    Ownership ownership_now(const Held& held, bool before_write);
    std::vector<std::uint32_t> fold_stamps_in_file() const;
    bool name_leads_to_pinned() const;
    std::uint32_t current_stamp(const Held& held) const;  // after a check
    void refuse(const Held& held, Ownership how, const char* when);
    std::filesystem::path move_own_log_aside();
    void note_fold_failure(const SqlError& error);
    SqlResult<CheckpointCounts> checkpoint(Connection& connection, CheckpointMode mode, bool wait);
    // A fold's steps (fold()): the current stamp named and the fold stamps kept, inside a write
    // transaction begun and checked; then the copy and the new stamp, under the write lock.
    SqlResult<void> name_and_keep_stamp(Connection& connection, std::uint32_t current,
                                        std::uint32_t stamp);
    SqlResult<void> copy_then_stamp(Connection& connection, std::uint32_t stamp);

    std::filesystem::path m_db;
    std::filesystem::path m_log;
    std::filesystem::path m_shm;
    std::mutex m_fold_mutex;     // one fold at a time; never held by before_write
    mutable std::mutex m_mutex;  // the state below; never held across a wait for SQLite
    bool m_adopted = false;
    bool m_replaced = false;
    std::optional<SqlError> m_unwritable;  // why writes are held, while they are
    bool m_pinned = false;
    // Never closed while a connection is open: closing a descriptor of the file drops the
    // process's SQLite locks on it.
    UniqueFd m_file;  // the run's file, whatever its name leads to later
    FileId m_file_id;
    FileId m_log_id;  // the log and index SQLite opened for the run, by identity
    FileId m_shm_id;
    LogScan m_scan;
    // The file's header as the last check found it the run's own.
    Known m_known;
    // Where this run's last fold stopped, with the log's commits then: while no commit came
    // since, a fold tried again goes on from there rather than add commits per try. The stamp
    // committed (its copy alone left), or the current one named with the stamp to come.
    std::uint32_t m_fold_stamp = 0;
    std::uint32_t m_named_stamp = 0;
    std::uint32_t m_pending_stamp = 0;
    std::uint64_t m_commits_at_stamp = 0;
    std::filesystem::path m_rescue_as;  // set while a copy is to be saved
};

}  // namespace kelvodrim::db
