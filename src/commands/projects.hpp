#pragma once
// The project commands: list_projects, create_project, update_project, delete_project.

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

std::expected<std::vector<Project>, AppError> list_projects(db::DbPool& pool,
                                                            bool include_archived);
// Conflict for a name already taken; a racing twin is stopped by the UNIQUE constraint.
std::expected<Project, AppError> create_project(db::DbPool& pool, const CreateProjectInput& input);
std::expected<Project, AppError> update_project(db::DbPool& pool, const UpdateProjectInput& input);
std::expected<Null, AppError> delete_project(db::DbPool& pool, std::string_view id);

void run_list_projects(shell::Invoke&& invoke);
void run_create_project(shell::Invoke&& invoke);
void run_update_project(shell::Invoke&& invoke);
void run_delete_project(shell::Invoke&& invoke);

}  // namespace kelvodrim::commands
