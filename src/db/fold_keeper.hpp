#pragma once
// The running pool's side of the fold record (fold_record.hpp): every fold is marked before it
// starts and recorded after it, every log begun on top of the file is named before its first
// commit is acknowledged, and nothing is folded into a file that another program replaced.

#include <filesystem>
#include <functional>
#include <mutex>

#include "db/fold_record.hpp"
#include "db/sql_error.hpp"

namespace kelvodrim::db {

class FoldKeeper {
public:
    explicit FoldKeeper(const std::filesystem::path& db_path);

    // The file as it is now, with the log beside it, is the pool's own (after the start-up
    // check, once the first connection is open). Until then folds run unrecorded.
    void adopt();
    // After every commit, on the committing thread: a log begun anew is named in the record.
    void after_commit();
    // Runs `checkpoint` between a mark and a new record. When the file is no longer the one
    // the last fold left, it is not run: the error is SQLITE_READONLY_DBMOVED, a copy of the
    // log is kept under a set-aside name and an ERROR names both files; later folds refuse too.
    SqlResult<void> fold(const std::function<SqlResult<void>()>& checkpoint);
    // After the last connection closed: a log kept because the file was replaced is moved to
    // its set-aside name, so the next start opens the replacing file alone.
    void finish();
    bool replaced() const;

private:
    void refuse();
    void keep(FoldRecord record);

    std::filesystem::path m_db;
    std::filesystem::path m_log;
    mutable std::mutex m_mutex;
    bool m_adopted = false;
    bool m_replaced = false;
    bool m_dirty = false;  // the last record could not be written
    FoldRecord m_record;
    std::filesystem::path m_kept_as;
};

}  // namespace kelvodrim::db
