/*
 * Runs the statements on the projects table through the pool, with one statement per function and
 * rows decoded by decode_project_row. The SELECT texts are built at compile time from one column
 * list, so every read returns the same columns. get_project_by_id turns "no row" into NotFound.
 * The writes return the pool's count of affected rows, and they leave NotFound to the caller.
 */
#include "db/store/projects.hpp"

#include "base/try.hpp"
#include "db/store/rows.hpp"
#include "db/store/sql_text.hpp"

namespace kelvodrim::db {

namespace {

// "SELECT <every column> FROM projects", the start of each statement that reads projects, with
// its FROM line indented by `indent` and the columns lined up under the first ("SELECT " is
// seven wide). The lists are indented four deeper than the one by id, as they always were.
constexpr SqlBuilder select_projects(std::string_view indent) {
    // ColumnList lines up the columns by indent width plus seven, e.g. the nine-space indent of
    // the lookup by id puts them at column 16.
    return SqlBuilder() + "SELECT " + ColumnList{kProjectColumns, indent.size() + 7} + "\n" +
           indent + "FROM projects";
}

// Archived and active projects alike, newest created first.
constexpr std::string_view kAllProjects =
    sql_text<[] { return select_projects("             ") + " ORDER BY created_at DESC"; }>;

constexpr std::string_view kActiveProjects = sql_text<[] {
    return select_projects("             ") + " WHERE is_archived = 0 ORDER BY created_at DESC";
}>;

constexpr std::string_view kProjectById =
    sql_text<[] { return select_projects("         ") + " WHERE id = ?1"; }>;

// Only whether a row comes back is used, so a name held by several rows still counts as taken.
constexpr std::string_view kNameTaken = "SELECT id FROM projects WHERE name = ?1";

constexpr std::string_view kInsertProject =
    "INSERT INTO projects (id, name, color, is_archived, hourly_rate, currency)\n"
    "         VALUES (?1, ?2, ?3, 0, ?4, ?5)";

// A null argument keeps the stored value, so no column can be set to NULL here; updated_at is
// renewed even when every argument is null, and an unknown id affects 0 rows.
constexpr std::string_view kUpdateProject =
    "UPDATE projects SET\n"
    "            name        = COALESCE(?2, name),\n"
    "            color       = COALESCE(?3, color),\n"
    "            hourly_rate = COALESCE(?4, hourly_rate),\n"
    "            currency    = COALESCE(?5, currency),\n"
    "            is_archived = COALESCE(?6, is_archived),\n"
    "            updated_at  = datetime('now')\n"
    "         WHERE id = ?1";

// An unknown id deletes nothing and gives 0.
constexpr std::string_view kDeleteProject = "DELETE FROM projects WHERE id = ?1";

SqlResult<std::string> read_id(const Row& row) {
    return row.text("id");
}

}  // namespace

std::expected<Project, AppError> get_project_by_id(DbPool& pool, std::string_view id) {
    auto row = KELVODRIM_TRY_WITH(pool.fetch_optional(kProjectById, {id}, decode_project_row),
                                  database_error);
    if (!row) return std::unexpected(AppError::not_found("Loyiha topilmadi"));
    return std::move(*row);
}

SqlResult<std::vector<Project>> list_projects(DbPool& pool, bool include_archived) {
    // The flag picks between the two prepared texts; the archived filter lives in SQL, not in the
    // code here.
    return pool.fetch_all(include_archived ? kAllProjects : kActiveProjects, {},
                          decode_project_row);
}

SqlResult<bool> project_name_taken(DbPool& pool, std::string_view name) {
    auto row = KELVODRIM_TRY(pool.fetch_optional(kNameTaken, {name}, read_id));
    return row.has_value();
}

SqlResult<std::uint64_t> insert_project(DbPool& pool, const NewProject& project) {
    // The order of the values follows ?1..?5; is_archived is fixed at 0 in the statement.
    return pool.execute(kInsertProject, {project.id, project.name, project.color,
                                         project.hourly_rate, project.currency});
}

SqlResult<std::uint64_t> update_project(DbPool& pool, const ProjectChange& change) {
    // The order follows ?1..?6, with the id first as the WHERE argument.
    return pool.execute(kUpdateProject, {change.id, change.name, change.color, change.hourly_rate,
                                         change.currency, change.is_archived});
}

SqlResult<std::uint64_t> delete_project(DbPool& pool, std::string_view id) {
    return pool.execute(kDeleteProject, {id});
}

}  // namespace kelvodrim::db
