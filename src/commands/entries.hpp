/*
 * Declares the time-entry workers and their run_ entry points. Each worker takes a DbPool plus a
 * decoded input and returns the result or an AppError. The run_ entry points are the targets that
 * dispatch routes invoke records to.
 */
#pragma once
// The time-entry commands: create_manual_entry, update_entry, delete_entry,
// list_entries_in_range.

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "commands/inputs.hpp"
#include "commands/reply.hpp"
#include "core/records.hpp"
#include "db/safety/pool.hpp"
#include "error.hpp"
#include "shell/invoke.hpp"

namespace kelvodrim::commands {

// The default row limit that run_list_entries_in_range hands to run_with_range.
inline constexpr std::int64_t kDefaultEntryLimit = 100;

std::expected<TimeEntry, AppError> create_manual_entry(db::DbPool& pool,
                                                       const CreateManualEntryInput& input);
std::expected<TimeEntry, AppError> update_entry(db::DbPool& pool,
                                                const UpdateTimeEntryInput& input);
// Success carries Null, because deletion has no value to return.
std::expected<Null, AppError> delete_entry(db::DbPool& pool, std::string_view id);
// The JSON array of TimeEntry, written while the rows are read.
std::expected<JsonText, AppError> list_entries_in_range(db::DbPool& pool, const Instant& from,
                                                        const Instant& to, std::int64_t limit);

void run_create_manual_entry(shell::Invoke&& invoke);
void run_update_entry(shell::Invoke&& invoke);
void run_delete_entry(shell::Invoke&& invoke);
void run_list_entries_in_range(shell::Invoke&& invoke);

}  // namespace kelvodrim::commands
