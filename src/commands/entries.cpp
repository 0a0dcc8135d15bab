/*
 * Implements the four time-entry commands. Each worker validates its input, calls the entries
 * store and maps store failures to AppError through database_error. Each run_ entry point passes
 * the invoke, the command name and its worker to run_with_input, run_with_id or run_with_range.
 */
#include "commands/entries.hpp"

#include "base/try.hpp"
#include "commands/task.hpp"
#include "core/ulid.hpp"
#include "db/store/entries.hpp"

namespace kelvodrim::commands {

std::expected<TimeEntry, AppError> create_manual_entry(db::DbPool& pool,
                                                       const CreateManualEntryInput& input) {
    if (auto errors = validate(input); !errors.empty()) {
        return std::unexpected(from_validation_errors(errors));
    }
    // Equal start and end times are rejected too; the end must be strictly later than the start.
    if (!(input.ended_at > input.started_at)) {
        return std::unexpected(AppError::validation("Tugash boshlanishdan keyin bo'lsin"));
    }
    // The id is a fresh ULID, and the duration comes from duration_sec applied to the two
    // instants.
    db::NewManualEntry entry{new_ulid(),
                             input.project_id,
                             input.task_id,
                             input.description,
                             input.started_at,
                             input.ended_at,
                             duration_sec(input.started_at, input.ended_at),
                             input.is_billable};
    KELVODRIM_TRY_WITH(db::insert_manual_entry(pool, entry), db::database_error);
    // Reads the row back so the reply is the stored entry rather than the input.
    return db::get_entry_by_id(pool, entry.id);
}

std::expected<TimeEntry, AppError> update_entry(db::DbPool& pool,
                                                const UpdateTimeEntryInput& input) {
    if (auto errors = validate(input); !errors.empty()) {
        return std::unexpected(from_validation_errors(errors));
    }
    {
        // The load and the write are one transaction, as in start_timer: a stop or start that
        // commits after the load makes the write fail at once (Database) instead of the
        // write reopening that entry from the stale copy, or leaving two running.
        auto transaction = KELVODRIM_TRY_WITH(pool.begin(), db::database_error);
        // A failure here is already an AppError and is returned as it is.
        auto stored = KELVODRIM_TRY(db::get_entry_by_id(transaction, input.id));
        // Absent fields keep their stored values. With a stored entry of 09:00–10:00 and only
        // ended_at 11:30 given, the start stays 09:00 and the duration is duration_sec(09:00,
        // 11:30).
        const Instant start = input.started_at.value_or(stored.started_at);
        const std::optional<Instant> end = input.ended_at ? input.ended_at : stored.ended_at;
        std::optional<std::int64_t> duration;
        // An entry with no end, stored or new, gets no duration.
        if (end) duration = duration_sec(start, *end);
        db::EntryChange change{input.id, input.description, input.project_id, input.task_id, start,
                               end,      duration,          input.is_billable};
        KELVODRIM_TRY_WITH(db::update_entry(transaction, change), db::database_error);
        KELVODRIM_TRY_WITH(transaction.commit(), db::database_error);
    }
    // The transaction's scope has closed, so this read goes through the pool.
    return db::get_entry_by_id(pool, input.id);
}

std::expected<Null, AppError> delete_entry(db::DbPool& pool, std::string_view id) {
    auto deleted = KELVODRIM_TRY_WITH(db::delete_entry(pool, id), db::database_error);
    // Zero rows deleted means no entry had this id, which is reported as not found rather than as
    // success.
    if (deleted == 0) return std::unexpected(AppError::not_found("Yozuv topilmadi"));
    return Null{};
}

std::expected<JsonText, AppError> list_entries_in_range(db::DbPool& pool, const Instant& from,
                                                        const Instant& to, std::int64_t limit) {
    auto entries = KELVODRIM_TRY_WITH(db::list_entries_in_range_json(pool, from, to, limit),
                                      db::database_error);
    // The store returns the JSON text already built; it is wrapped here, not parsed.
    return JsonText{std::move(entries)};
}

void run_create_manual_entry(shell::Invoke&& invoke) {
    run_with_input(invoke, "create_manual_entry", decode_create_manual_entry_input,
                   create_manual_entry);
}

void run_update_entry(shell::Invoke&& invoke) {
    run_with_input(invoke, "update_entry", decode_update_time_entry_input, update_entry);
}

void run_delete_entry(shell::Invoke&& invoke) {
    run_with_id(invoke, "delete_entry", delete_entry);
}

void run_list_entries_in_range(shell::Invoke&& invoke) {
    run_with_range(invoke, "list_entries_in_range", kDefaultEntryLimit, list_entries_in_range);
}

}  // namespace kelvodrim::commands
