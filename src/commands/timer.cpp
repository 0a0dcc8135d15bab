/*
 * Runs the timer commands. start_timer closes any running entry and inserts the new one inside one
 * transaction, committed only after both writes succeed. stop_timer works on the pool directly: it
 * loads the entry, picks the end, and closes the row only while it is still running. It then uses
 * the count of closed rows to tell success from a lost race.
 */
#include "commands/timer.hpp"

#include <algorithm>

#include "base/try.hpp"
#include "commands/reply.hpp"
#include "commands/task.hpp"
#include "core/ulid.hpp"
#include "db/store/entries.hpp"

namespace kelvodrim::commands {

namespace {

constexpr std::string_view kAlreadyStopped = "Timer allaqachon to'xtatilgan";

}  // namespace

std::expected<std::optional<TimeEntry>, AppError> get_running_entry(db::DbPool& pool) {
    auto entry = KELVODRIM_TRY_WITH(db::find_running_entry(pool), db::database_error);
    return entry;
}

std::expected<TimeEntry, AppError> start_timer(db::DbPool& pool, const StartTimerInput& input) {
    if (auto errors = validate(input); !errors.empty()) {
        return std::unexpected(from_validation_errors(errors));
    }
    auto transaction = KELVODRIM_TRY_WITH(pool.begin(), db::database_error);
    // One reading of the clock ends the old entry and starts the new one.
    const Instant now = Instant::now();
    // duration_sec truncates the closed span to whole seconds with a minimum of 1, so an entry
    // started under a second ago is stored with duration 1.
    auto running = KELVODRIM_TRY_WITH(db::first_running_row(transaction), db::database_error);
    if (running) {
        const auto& entry = *running;
        KELVODRIM_TRY_WITH(
            db::close_entry(transaction, now, duration_sec(entry.started_at, now), entry.id),
            db::database_error);
    }
    auto started = KELVODRIM_TRY_WITH(
        db::insert_timer_entry(transaction, {new_ulid(), input.project_id, input.task_id,
                                             input.description, now, input.is_billable}),
        db::database_error);
    KELVODRIM_TRY_WITH(transaction.commit(), db::database_error);
    return started;
}

std::expected<TimeEntry, AppError> stop_timer(db::DbPool& pool, const StopTimerInput& input) {
    return stop_timer(pool, input, Instant::now());
}

std::expected<TimeEntry, AppError> stop_timer(db::DbPool& pool, const StopTimerInput& input,
                                              const Instant& now) {
    auto entry = KELVODRIM_TRY(db::get_entry_by_id(pool, input.entry_id));
    // An entry that already has an end is refused before any write. A missing entry has already
    // failed in the load above with get_entry_by_id's error.
    if (entry.ended_at) return std::unexpected(AppError::conflict(std::string(kAlreadyStopped)));
    // A given end is stored as sent; a clock set back never makes an end before the start.
    const Instant end = input.ended_at.value_or(std::max(now, entry.started_at));
    auto closed = KELVODRIM_TRY_WITH(
        db::close_entry_if_running(pool, end, duration_sec(entry.started_at, end), input.entry_id),
        db::database_error);
    if (closed == 0) {
        // Another stop or start ended it (or a delete removed it) since the load.
        KELVODRIM_TRY(db::get_entry_by_id(pool, input.entry_id));
        return std::unexpected(AppError::conflict(std::string(kAlreadyStopped)));
    }
    return db::get_entry_by_id(pool, input.entry_id);
}

void run_get_running_entry(shell::Invoke&& invoke) {
    ArgReader args("get_running_entry", invoke);
    auto pool = args.state<db::DbPool>();
    if (args.failed()) return args.reject(invoke.reply);
    answer(invoke.reply, commands::get_running_entry(*pool));
}

void run_start_timer(shell::Invoke&& invoke) {
    run_with_input(invoke, "start_timer", decode_start_timer_input, start_timer);
}

void run_stop_timer(shell::Invoke&& invoke) {
    run_with_input(invoke, "stop_timer", decode_stop_timer_input, stop_timer);
}

}  // namespace kelvodrim::commands
