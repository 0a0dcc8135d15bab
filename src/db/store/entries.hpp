#pragma once
// Queries of time_entries: the timer's and the entry commands' statements.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/instant.hpp"
#include "core/records.hpp"
#include "db/safety/pool.hpp"
#include "db/sqlite/sql_error.hpp"
#include "db/sqlite/transaction.hpp"
#include "error.hpp"

namespace kelvodrim::db {

struct NewTimerEntry {
    std::string id;
    std::optional<std::string> project_id;
    std::optional<std::string> task_id;
    std::optional<std::string> description;
    Instant started_at;
    bool is_billable = false;
};

struct NewManualEntry {
    std::string id;
    std::optional<std::string> project_id;
    std::optional<std::string> task_id;
    std::optional<std::string> description;
    Instant started_at;
    Instant ended_at;
    std::int64_t duration_sec = 1;
    bool is_billable = false;
};

// Start, end and duration are always written; the optional texts and the flag keep
// the stored value when none.
struct EntryChange {
    std::string id;
    std::optional<std::string> description;
    std::optional<std::string> project_id;
    std::optional<std::string> task_id;
    Instant started_at;
    std::optional<Instant> ended_at;
    std::optional<std::int64_t> duration_sec;
    std::optional<bool> is_billable;
};

// NotFound "Yozuv topilmadi" when no row has the id; Database otherwise.
std::expected<TimeEntry, AppError> get_entry_by_id(DbPool& pool, std::string_view id);
// The same read inside a transaction (update_entry's load).
std::expected<TimeEntry, AppError> get_entry_by_id(Transaction& transaction, std::string_view id);

// The running entry whose start sorts last.
SqlResult<std::optional<TimeEntry>> find_running_entry(DbPool& pool);
// Inside start_timer's transaction: the first running row the database yields.
SqlResult<std::optional<TimeEntry>> first_running_row(Transaction& transaction);
// Inside start_timer's transaction: ends the entry with `id`.
SqlResult<std::uint64_t> close_entry(Transaction& transaction, const Instant& ended_at,
                                     std::int64_t duration_sec, std::string_view id);
// Ends the entry only while it still runs; 0 rows when it has ended or is gone.
SqlResult<std::uint64_t> close_entry_if_running(DbPool& pool, const Instant& ended_at,
                                                std::int64_t duration_sec, std::string_view id);
// Inside start_timer's transaction: the new running entry, as stored.
SqlResult<TimeEntry> insert_timer_entry(Transaction& transaction, const NewTimerEntry& entry);

SqlResult<std::uint64_t> insert_manual_entry(DbPool& pool, const NewManualEntry& entry);
SqlResult<std::uint64_t> update_entry(Transaction& transaction, const EntryChange& change);
SqlResult<std::uint64_t> delete_entry(DbPool& pool, std::string_view id);
// The JSON array of the entries that started within [from, to], newest first, at most
// `limit` (a negative limit lists every match). Each row is written as soon as it is read;
// one unreadable row fails the whole list.
SqlResult<std::string> list_entries_in_range_json(DbPool& pool, const Instant& from,
                                                  const Instant& to, std::int64_t limit);

// Every statement text above, for query-plan checks.
std::span<const std::string_view> time_entry_statements();

}  // namespace kelvodrim::db
