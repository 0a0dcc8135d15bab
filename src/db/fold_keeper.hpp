#pragma once
// The running pool's side of the data's safety. Every log is named by the stamp of the file
// it grew on before any write in it is taken (wal_file.hpp); every fold writes a fresh stamp
// into the log before it copies the log in; and the file is checked before every write, so
// nothing is written on top of a file that another program replaced or rewrote.

#include <filesystem>
#include <mutex>
#include <optional>

#include "db/connection.hpp"
#include "db/fold_record.hpp"
#include "db/sql_error.hpp"
#include "db/unique_fd.hpp"
#include "db/wal_file.hpp"

namespace kelvodrim::db {

class FoldKeeper {
public:
    // `db_path` as SQLite opens it: a link already resolved.
    explicit FoldKeeper(std::filesystem::path db_path);

    // The file as it is now, with the log beside it, is the pool's own (after the start-up
    // check, once the first connection is open): it is pinned, and from here on checked.
    void adopt();
    // A connection just opened: still on the file the run began with? When the name now
    // leads to another file, the run's file counts as replaced (SQLITE_READONLY_DBMOVED).
    SqlResult<void> check_opened();
    // Inside every write transaction, as it begins, holding the write lock. Refuses
    // (SQLITE_READONLY_DBMOVED) once the file is no longer the run's own; the first time, an
    // ERROR names both files and what the run had is kept (see `refuse`). Writes the current
    // stamp into a log that holds no page 1 yet, or that this write may begin anew, in the
    // same transaction.
    SqlResult<void> before_write(Connection& connection);
    // Stamps, copies the log in, checks the file again, then empties the log (TRUNCATE),
    // on `connection`; `wait` as for Connection::checkpoint. Nothing to do for an empty log.
    SqlResult<void> fold(Connection& connection, bool wait);
    // On a connection just given back, outside any transaction: after a replacement by
    // rename, saves the file as the run's connections still read it, once.
    void rescue(Connection& connection);

private:
    // The file as the checks find it: the run's own, its name led elsewhere, rewritten in
    // place, or not to be told (the log kept moving under every look).
    enum class Verdict { Own, Renamed, Rewritten, Unsettled };
    // All below under m_mutex.
    // The file is still the run's own; else the write or fold is refused for good (the first
    // time, `refuse` says so, naming `when`), or put off while the log will not hold still.
    SqlResult<void> check_now(const char* when);
    Verdict verdict_now();
    // The index, the log's committed frames (m_scan) and the file's stamp (m_stamp_seen) as
    // of one moment; false when the log moved under every try.
    bool look();
    // The write about to be taken begins a log, or begins it anew, so it names the file.
    bool names_new_log() const;
    bool name_leads_to_pinned() const;
    void refuse(Verdict how, const char* when);
    void learn_stamp();                                // from the last look
    std::optional<LogSalts> index_salts_seen() const;  // at the last look

    std::filesystem::path m_db;
    std::filesystem::path m_log;
    KeptFile m_shm;
    std::mutex m_fold_mutex;  // one fold at a time; never held by before_write
    std::mutex m_mutex;       // the state below; never held across a wait for SQLite
    bool m_adopted = false;
    bool m_replaced = false;
    // Never closed while a connection is open: closing a descriptor of the file drops the
    // process's SQLite locks on it.
    UniqueFd m_file;  // the run's file, whatever its name leads to later
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    LogScan m_scan;
    std::optional<std::uint32_t> m_stamp_seen;  // at the last look
    // The stamp the file held when last looked at, with the index's salts then: with an
    // empty log, a different stamp is a fold by another copy only if the salts moved.
    std::uint32_t m_known_stamp = 0;
    std::optional<LogSalts> m_known_index;
    std::filesystem::path m_rescue_as;  // set while a copy is to be saved
};

}  // namespace kelvodrim::db
