#pragma once
// The running pool's side of the data's safety. Every write transaction writes the file's stamp
// back, so every log names the file it grows on from its first commit (wal_file.hpp); a fold
// copies the log in, then commits a new stamp and copies again, so the stamp reaches the file
// last; and the file is checked before every write and before and after every fold's copy, so
// nothing is written on top of a file that another program replaced or rewrote.

#include <filesystem>
#include <mutex>
#include <optional>

#include "db/safety/unique_fd.hpp"
#include "db/safety/wal_file.hpp"
#include "db/sqlite/connection.hpp"
#include "db/sqlite/sql_error.hpp"

namespace kelvodrim::db {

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
    // Checks the file, copies the log in, commits a new stamp and copies again, checks the
    // file again, then empties the log (TRUNCATE); `wait` as for Connection::checkpoint.
    // Nothing to do for an empty log unless `fresh_stamp`, which stamps the file anew anyway.
    // A fold that cannot write the file holds every write until one can.
    SqlResult<void> fold(Connection& connection, bool wait, bool fresh_stamp = false);
    // A fold failed to write the file, and writes wait for one that can.
    bool holding_writes() const;
    // On a connection just given back, outside any transaction: after a replacement by
    // rename, saves the file as the run's connections still read it, once.
    void rescue(Connection& connection);

private:
    // The file as the checks find it: the run's own, its name led elsewhere, or rewritten.
    enum class Verdict { Own, Renamed, Rewritten };
    // All below under m_mutex.
    // The file is still the run's own; else the write or fold is refused for good (the first
    // time, `refuse` says so, naming `when`). Only while holding the write lock.
    SqlResult<void> check_now(const char* when, bool before_write = false);
    Verdict verdict_now(bool before_write);
    bool name_leads_to_pinned() const;
    std::uint32_t current_stamp() const;  // after a check
    void refuse(Verdict how, const char* when);
    void note_fold_failure(const SqlError& error);
    SqlResult<CheckpointCounts> checkpoint(Connection& connection, CheckpointMode mode, bool wait);

    std::filesystem::path m_db;
    std::filesystem::path m_log;
    std::mutex m_fold_mutex;     // one fold at a time; never held by before_write
    mutable std::mutex m_mutex;  // the state below; never held across a wait for SQLite
    bool m_adopted = false;
    bool m_replaced = false;
    std::optional<SqlError> m_unwritable;  // why writes are held, while they are
    bool m_pinned = false;
    // Never closed while a connection is open: closing a descriptor of the file drops the
    // process's SQLite locks on it.
    UniqueFd m_file;  // the run's file, whatever its name leads to later
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    LogScan m_scan;
    // The file's header as the last check found it the run's own.
    DbHeader m_known;
    std::filesystem::path m_rescue_as;  // set while a copy is to be saved
};

}  // namespace kelvodrim::db
