#pragma once
// The timer commands: get_running_entry, start_timer, stop_timer.

#include <expected>
#include <optional>

#include "commands/inputs.hpp"
#include "core/records.hpp"
#include "db/safety/pool.hpp"
#include "error.hpp"
#include "shell/invoke.hpp"

namespace kelvodrim::commands {

std::expected<std::optional<TimeEntry>, AppError> get_running_entry(db::DbPool& pool);
// Closes the running entry and inserts the new one in one transaction, at one instant.
std::expected<TimeEntry, AppError> start_timer(db::DbPool& pool, const StartTimerInput& input);
// Conflict when the entry has already ended, also when another call ended it meanwhile.
// Without an end the entry ends at the clock's reading, or at its start when the clock
// reads earlier (it was set back while the entry ran).
std::expected<TimeEntry, AppError> stop_timer(db::DbPool& pool, const StopTimerInput& input);
// The same with the clock's reading given.
std::expected<TimeEntry, AppError> stop_timer(db::DbPool& pool, const StopTimerInput& input,
                                              const Instant& now);

// The tasks: decode the invoke record's arguments, run, answer.
void run_get_running_entry(shell::Invoke&& invoke);
void run_start_timer(shell::Invoke&& invoke);
void run_stop_timer(shell::Invoke&& invoke);

}  // namespace kelvodrim::commands
