/*
 * Declares the activity-snapshot command: the store-backed worker, its default row limit, and the
 * entry point that dispatch routes invoke records to.
 */
#pragma once
// The activity command: list_activity_snapshots.

#include <cstdint>
#include <expected>
#include <vector>

#include "core/records.hpp"
#include "db/safety/pool.hpp"
#include "error.hpp"
#include "shell/invoke.hpp"

namespace kelvodrim::commands {

// The default limit this command hands to run_with_range: 500 rows.
inline constexpr std::int64_t kDefaultSnapshotLimit = 500;

std::expected<std::vector<ActivitySnapshot>, AppError> list_activity_snapshots(db::DbPool& pool,
                                                                               const Instant& from,
                                                                               const Instant& to,
                                                                               std::int64_t limit);

void run_list_activity_snapshots(shell::Invoke&& invoke);

}  // namespace kelvodrim::commands
