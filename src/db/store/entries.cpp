/*
 * Holds the SQL for time_entries and the calls that run it through a DbPool or a Transaction.
 * Every statement is a compile-time string, and all of them are listed together in kStatements.
 * Reads decode rows with decode_time_entry_row, and writes return the number of rows changed. The
 * JSON listing copies rows straight from the columns when the statement's columns have their usual
 * layout, and falls back to the decoder otherwise.
 */
#include "db/store/entries.hpp"

#include <algorithm>

#include "base/try.hpp"
#include "db/store/rows.hpp"
#include "db/store/sql_text.hpp"

namespace kelvodrim::db {

namespace {

// "SELECT <every column> FROM time_entries", the start of each statement that reads entries
// (the columns lined up under the first, as in projects.cpp).
constexpr SqlBuilder select_entries() {
    return SqlBuilder() + "SELECT " + ColumnList{kTimeEntryColumns, 16} +
           "\n         FROM time_entries";
}

constexpr std::string_view kEntryById =
    sql_text<[] { return select_entries() + " WHERE id = ?1"; }>;

constexpr std::string_view kRunningEntry = sql_text<[] {
    // If several rows have no end, the one with the latest start counts as the running entry.
    return select_entries() + " WHERE ended_at IS NULL ORDER BY started_at DESC LIMIT 1";
}>;

// Unlike the other reads, this takes SELECT * in table order, and Row finds the columns by name.
// fetch_optional steps only once, and there is no ORDER BY, so the unended row it returns is in no
// set order.
constexpr std::string_view kRunningRows = "SELECT * FROM time_entries WHERE ended_at IS NULL";

// Closes the row whatever its state. kCloseEntryIfRunning below changes nothing, and reports 0
// rows, once the entry already has an end.
constexpr std::string_view kCloseEntry =
    "UPDATE time_entries SET ended_at = ?1, duration_sec = ?2 WHERE id = ?3";

// stop_timer's close: a stop or start that got in after the load keeps its end.
constexpr std::string_view kCloseEntryIfRunning =
    "UPDATE time_entries SET ended_at = ?1, duration_sec = ?2 WHERE id = ?3 AND ended_at IS NULL";

constexpr std::string_view kInsertTimerEntry =
    "INSERT INTO time_entries (id, project_id, task_id, description, started_at,\n"
    "            is_billable, source)\n"
    "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'timer')";

constexpr std::string_view kInsertManualEntry =
    "INSERT INTO time_entries (id, project_id, task_id, description, started_at,\n"
    "            ended_at, duration_sec, is_billable, source)\n"
    "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'manual')";

// COALESCE keeps the stored value when its argument is NULL, so an absent description, project,
// task or billable flag is left as is. The start, end and duration are written as given, so a NULL
// there clears them.
constexpr std::string_view kUpdateEntry =
    "UPDATE time_entries SET\n"
    "            description  = COALESCE(?2, description),\n"
    "            project_id   = COALESCE(?3, project_id),\n"
    "            task_id      = COALESCE(?4, task_id),\n"
    "            started_at   = ?5,\n"
    "            ended_at     = ?6,\n"
    "            duration_sec = ?7,\n"
    "            is_billable  = COALESCE(?8, is_billable),\n"
    "            updated_at   = datetime('now')\n"
    "         WHERE id = ?1";

constexpr std::string_view kDeleteEntry = "DELETE FROM time_entries WHERE id = ?1";

constexpr std::string_view kEntriesInRange = sql_text<[] {
    return select_entries() +
           "\n         WHERE started_at >= ?1 AND started_at <= ?2\n"
           "         ORDER BY started_at DESC\n"
           "         LIMIT ?3";
}>;

constexpr std::string_view kStatements[] = {
    kEntryById,        kRunningEntry,      kRunningRows, kCloseEntry,  kCloseEntryIfRunning,
    kInsertTimerEntry, kInsertManualEntry, kUpdateEntry, kDeleteEntry, kEntriesInRange,
};

template <class Handle>
std::expected<TimeEntry, AppError> entry_by_id(Handle& handle, std::string_view id) {
    // Works for DbPool and Transaction alike. A SQL failure becomes an AppError through
    // database_error, and a missing row becomes not_found.
    auto row = KELVODRIM_TRY_WITH(handle.fetch_optional(kEntryById, {id}, decode_time_entry_row),
                                  database_error);
    if (!row) return std::unexpected(AppError::not_found("Yozuv topilmadi"));
    return std::move(*row);
}

}  // namespace

// The span views a static array, so it stays valid for the whole run of the program.
std::span<const std::string_view> time_entry_statements() {
    return kStatements;
}

std::expected<TimeEntry, AppError> get_entry_by_id(DbPool& pool, std::string_view id) {
    return entry_by_id(pool, id);
}

std::expected<TimeEntry, AppError> get_entry_by_id(Transaction& transaction, std::string_view id) {
    return entry_by_id(transaction, id);
}

SqlResult<std::optional<TimeEntry>> find_running_entry(DbPool& pool) {
    return pool.fetch_optional(kRunningEntry, {}, decode_time_entry_row);
}

SqlResult<std::optional<TimeEntry>> first_running_row(Transaction& transaction) {
    return transaction.fetch_optional(kRunningRows, {}, decode_time_entry_row);
}

SqlResult<std::uint64_t> close_entry(Transaction& transaction, const Instant& ended_at,
                                     std::int64_t duration_sec, std::string_view id) {
    return transaction.execute(kCloseEntry, {ended_at, duration_sec, id});
}

SqlResult<std::uint64_t> close_entry_if_running(DbPool& pool, const Instant& ended_at,
                                                std::int64_t duration_sec, std::string_view id) {
    return pool.execute(kCloseEntryIfRunning, {ended_at, duration_sec, id});
}

SqlResult<TimeEntry> insert_timer_entry(Transaction& transaction, const NewTimerEntry& entry) {
    KELVODRIM_TRY(transaction.execute(kInsertTimerEntry,
                                      {entry.id, entry.project_id, entry.task_id, entry.description,
                                       entry.started_at, entry.is_billable}));
    // Read back on the same connection, before the commit: the row as stored, its defaults
    // included. (RETURNING costs more than this read.)
    return transaction.fetch_one(kEntryById, {entry.id}, decode_time_entry_row);
}

SqlResult<std::uint64_t> insert_manual_entry(DbPool& pool, const NewManualEntry& entry) {
    return pool.execute(kInsertManualEntry,
                        {entry.id, entry.project_id, entry.task_id, entry.description,
                         entry.started_at, entry.ended_at, entry.duration_sec, entry.is_billable});
}

SqlResult<std::uint64_t> update_entry(Transaction& transaction, const EntryChange& change) {
    // Arguments fill ?1 to ?8 in this order, the id first to match WHERE id = ?1.
    return transaction.execute(kUpdateEntry, {change.id, change.description, change.project_id,
                                              change.task_id, change.started_at, change.ended_at,
                                              change.duration_sec, change.is_billable});
}

SqlResult<std::uint64_t> delete_entry(DbPool& pool, std::string_view id) {
    return pool.execute(kDeleteEntry, {id});
}

SqlResult<std::string> list_entries_in_range_json(DbPool& pool, const Instant& from,
                                                  const Instant& to, std::int64_t limit) {
    return pool.with_connection([&](Connection& connection) -> SqlResult<std::string> {
        auto statement = KELVODRIM_TRY(connection.prepare(kEntriesInRange));
        KELVODRIM_TRY(statement->bind_all({from, to, limit}));
        std::string out = "[";
        // About 330 bytes an entry; the pages ask for up to 5,000.
        out.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, 5000)) * 352 + 2);
        // Rows in their usual form are copied from the columns; any other goes through
        // the decoder, which writes the same bytes or fails with the column's error.
        const bool by_position = has_time_entry_columns(*statement);
        while (true) {
            auto ready = KELVODRIM_TRY(statement->step());
            if (!ready) break;
            // The opening bracket makes the size 1, so a comma goes before every entry but the
            // first.
            if (out.size() > 1) out += ',';
            // When the direct copy declines a row, that row falls through to the decoder below.
            if (by_position && append_time_entry_json(*statement, out)) continue;
            auto entry = KELVODRIM_TRY(decode_time_entry_row(Row(*statement)));
            serialize_time_entry(entry, out);
        }
        out += ']';
        return out;
    });
}

}  // namespace kelvodrim::db
