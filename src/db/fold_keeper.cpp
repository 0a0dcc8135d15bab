#include "db/fold_keeper.hpp"

#include <sqlite3.h>

#include <chrono>

#include "log/log.hpp"

namespace kelvodrim::db {
namespace {

namespace fs = std::filesystem;

std::int64_t wall_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

SqlError refused() {
    return SqlError::sqlite(SQLITE_READONLY_DBMOVED,
                            "the database file was replaced while open; nothing is folded into it");
}

}  // namespace

FoldKeeper::FoldKeeper(const fs::path& db_path)
    : m_db(resolved_db_path(db_path)), m_log(m_db.string() + "-wal") {}

void FoldKeeper::keep(FoldRecord record) {
    record.written_ns = wall_ns();
    m_record = record;
    const bool was_dirty = m_dirty;
    m_dirty = !write_fold_record(m_db, record);
    if (m_dirty && !was_dirty) {
        KLOG(log::Level::Error, "kelvodrim::db", "fold record not written",
             {"path", debug_quoted(fold_record_path(m_db).string())});
    }
}

void FoldKeeper::adopt() {
    std::lock_guard lock(m_mutex);
    const auto file = identity_of(m_db);
    if (!file) return;
    m_adopted = true;
    keep({false, *file, log_salts(m_log), 0});
}

void FoldKeeper::after_commit() {
    std::lock_guard lock(m_mutex);
    if (!m_adopted || m_replaced) return;
    const auto salts = log_salts(m_log);
    if (salts == m_record.log && !m_dirty) return;
    FoldRecord record = m_record;
    record.log = salts;
    keep(record);
}

void FoldKeeper::refuse() {
    m_replaced = true;
    std::error_code error;
    if (log_salts(m_log)) {
        m_kept_as = set_aside_name(m_db);
        fs::copy_file(m_log, m_kept_as, error);
    }
    KLOG(log::Level::Error, "kelvodrim::db",
         "database file replaced while open: nothing folded into it, its log kept",
         {"db_path", debug_quoted(m_db.string())}, {"kept_as", debug_quoted(m_kept_as.string())});
}

SqlResult<void> FoldKeeper::fold(const std::function<SqlResult<void>()>& checkpoint) {
    std::lock_guard lock(m_mutex);
    if (!m_adopted) return checkpoint();
    if (m_replaced) return std::unexpected(refused());
    if (identity_of(m_db) != m_record.file) {
        refuse();
        return std::unexpected(refused());
    }
    const auto salts = log_salts(m_log);
    if (!salts) return {};  // no log, nothing to fold
    keep({true, m_record.file, salts, 0});
    if (m_dirty) {
        return std::unexpected(SqlError::sqlite(SQLITE_IOERR, "the fold could not be marked"));
    }
    auto folded = checkpoint();
    // The log is emptied (none begun yet) or still stands, partly copied.
    keep({false, identity_of(m_db).value_or(m_record.file), log_salts(m_log), 0});
    return folded;
}

void FoldKeeper::finish() {
    std::lock_guard lock(m_mutex);
    if (!m_replaced || !log_salts(m_log)) return;
    if (m_kept_as.empty()) m_kept_as = set_aside_name(m_db);
    std::error_code error;
    fs::rename(m_log, m_kept_as, error);
    if (!error) fs::remove(m_db.string() + "-shm", error);
    KLOG(log::Level::Error, "kelvodrim::db",
         "database file replaced while open: its log is set aside, not folded into it",
         {"db_path", debug_quoted(m_db.string())}, {"kept_as", debug_quoted(m_kept_as.string())});
}

bool FoldKeeper::replaced() const {
    std::lock_guard lock(m_mutex);
    return m_replaced;
}

}  // namespace kelvodrim::db
