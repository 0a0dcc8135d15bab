/*
 * Carries out the project commands against the database pool. Create and update validate first,
 * check the store, write, and then reload the row so the reply holds what was stored. Store
 * failures are wrapped with db::database_error, while errors from get_project_by_id are passed
 * through as they come. The run_ functions read the invoke's arguments and hand the result to
 * answer.
 */
#include "commands/projects.hpp"

#include "base/try.hpp"
#include "commands/task.hpp"
#include "core/ulid.hpp"
#include "db/store/projects.hpp"

namespace kelvodrim::commands {

std::expected<std::vector<Project>, AppError> list_projects(db::DbPool& pool,
                                                            bool include_archived) {
    auto projects =
        KELVODRIM_TRY_WITH(db::list_projects(pool, include_archived), db::database_error);
    return projects;
}

std::expected<Project, AppError> create_project(db::DbPool& pool, const CreateProjectInput& input) {
    if (auto errors = validate(input); !errors.empty()) {
        return std::unexpected(from_validation_errors(errors));
    }
    // The name check is its own query before the insert; a taken name becomes a conflict before
    // any id is made.
    auto taken = KELVODRIM_TRY_WITH(db::project_name_taken(pool, input.name), db::database_error);
    if (taken) return std::unexpected(AppError::conflict("Bu nomli loyiha allaqachon mavjud"));
    // The id comes from new_ulid() here, never from the input.
    db::NewProject project{new_ulid(), input.name, input.color, input.hourly_rate, input.currency};
    KELVODRIM_TRY_WITH(db::insert_project(pool, project), db::database_error);
    return db::get_project_by_id(pool, project.id);
}

std::expected<Project, AppError> update_project(db::DbPool& pool, const UpdateProjectInput& input) {
    if (auto errors = validate(input); !errors.empty()) {
        return std::unexpected(from_validation_errors(errors));
    }
    // The load only establishes that the project exists.
    KELVODRIM_TRY(db::get_project_by_id(pool, input.id));
    db::ProjectChange change{input.id,          input.name,     input.color,
                             input.hourly_rate, input.currency, input.is_archived};
    KELVODRIM_TRY_WITH(db::update_project(pool, change), db::database_error);
    return db::get_project_by_id(pool, input.id);
}

std::expected<Null, AppError> delete_project(db::DbPool& pool, std::string_view id) {
    auto deleted = KELVODRIM_TRY_WITH(db::delete_project(pool, id), db::database_error);
    // A zero count of deleted rows means no project had that id, reported as not found rather than
    // as success.
    if (deleted == 0) return std::unexpected(AppError::not_found("Loyiha topilmadi"));
    return Null{};
}

void run_list_projects(shell::Invoke&& invoke) {
    ArgReader args("list_projects", invoke);
    auto pool = args.state<db::DbPool>();
    auto include_archived = args.optional_bool("includeArchived", false);
    if (args.failed()) return args.reject(invoke.reply);
    answer(invoke.reply, commands::list_projects(*pool, include_archived));
}

void run_create_project(shell::Invoke&& invoke) {
    run_with_input(invoke, "create_project", decode_create_project_input, create_project);
}

void run_update_project(shell::Invoke&& invoke) {
    run_with_input(invoke, "update_project", decode_update_project_input, update_project);
}

void run_delete_project(shell::Invoke&& invoke) {
    run_with_id(invoke, "delete_project", delete_project);
}

}  // namespace kelvodrim::commands
