#pragma once
// Queries of the projects table.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.hpp"
#include "db/safety/pool.hpp"
#include "db/sqlite/sql_error.hpp"
#include "error.hpp"

namespace kelvodrim::db {

struct NewProject {
    std::string id;
    std::string name;
    std::string color;
    std::optional<std::int64_t> hourly_rate;
    std::optional<std::string> currency;
};

// Each none keeps the stored value; updated_at is always set.
struct ProjectChange {
    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> color;
    std::optional<std::int64_t> hourly_rate;
    std::optional<std::string> currency;
    std::optional<bool> is_archived;
};

// NotFound "Loyiha topilmadi" when no row has the id; Database otherwise.
std::expected<Project, AppError> get_project_by_id(DbPool& pool, std::string_view id);

// Newest first; archived projects only when asked for.
SqlResult<std::vector<Project>> list_projects(DbPool& pool, bool include_archived);
// Whether a project has exactly this name (byte for byte).
SqlResult<bool> project_name_taken(DbPool& pool, std::string_view name);
SqlResult<std::uint64_t> insert_project(DbPool& pool, const NewProject& project);
SqlResult<std::uint64_t> update_project(DbPool& pool, const ProjectChange& change);
SqlResult<std::uint64_t> delete_project(DbPool& pool, std::string_view id);

}  // namespace kelvodrim::db
