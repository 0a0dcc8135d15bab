#pragma once
// Queries of activity_snapshots (read only; nothing in the program writes the table).

#include <cstdint>
#include <vector>

#include "core/instant.hpp"
#include "core/records.hpp"
#include "db/safety/pool.hpp"
#include "db/sqlite/sql_error.hpp"

namespace kelvodrim::db {

// Newest first; both bounds included; a negative limit lists every match. The first
// failing row fails the whole read.
SqlResult<std::vector<ActivitySnapshot>> list_activity_snapshots(DbPool& pool, const Instant& from,
                                                                 const Instant& to,
                                                                 std::int64_t limit);

}  // namespace kelvodrim::db
