#pragma once
// Row decoders of the three records: columns by name, in field order; the first failing
// column ends the read with its error.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/instant.hpp"
#include "core/records.hpp"
#include "db/sqlite/row.hpp"
#include "db/sqlite/sql_error.hpp"
#include "db/sqlite/statement.hpp"

namespace kelvodrim::db {

// The columns of the two tables, in field order: the statements that read whole records list
// these (entries.cpp, projects.cpp), and the time-entry writer reads them by position.
inline constexpr std::array<std::string_view, 8> kProjectColumns{
    "id", "name", "color", "is_archived", "hourly_rate", "currency", "created_at", "updated_at",
};
inline constexpr std::array<std::string_view, 11> kTimeEntryColumns{
    "id",           "project_id",  "task_id", "description", "started_at", "ended_at",
    "duration_sec", "is_billable", "source",  "created_at",  "updated_at",
};

SqlResult<Project> decode_project_row(const Row& row);
SqlResult<TimeEntry> decode_time_entry_row(const Row& row);
// The ended_at column: none for NULL, else an instant (TEXT, INTEGER or REAL).
SqlResult<std::optional<Instant>> get_ended_at_column(const Row& row);

// True when the statement selects exactly the time-entry columns, in field order.
bool has_time_entry_columns(const Statement& statement);
// Writes the current row of such a statement into `out` straight from its columns, exactly
// as serialize_time_entry writes what decode_time_entry_row reads. Declines (false, `out`
// unchanged) any row with a value outside its usual storage class or canonical form: the
// decoder then gives that row's record or its error.
bool append_time_entry_json(const Statement& statement, std::string& out);

// One step of a snapshot row stream: the next snapshot, none at the end of the rows,
// or the error of the row's first failing column (or of the step itself).
SqlResult<std::optional<ActivitySnapshot>> decode_activity_snapshot_row(Statement& rows);

}  // namespace kelvodrim::db
