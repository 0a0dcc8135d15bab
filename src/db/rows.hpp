#pragma once
// Row decoders of the three records: columns by name, in field order; the first failing
// column ends the read with its error.

#include <optional>
#include <string>

#include "core/instant.hpp"
#include "core/records.hpp"
#include "db/row.hpp"
#include "db/sql_error.hpp"
#include "db/statement.hpp"

namespace kelvodrim::db {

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
