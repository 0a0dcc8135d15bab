/*
 * Runs the list_activity_snapshots command. The run_ entry point passes the invoke, the command
 * name, a default limit and the worker to run_with_range. The worker reads the snapshots from the
 * store.
 */
#include "commands/activity.hpp"

#include "base/try.hpp"
#include "commands/reply.hpp"
#include "commands/task.hpp"
#include "db/store/activity.hpp"

namespace kelvodrim::commands {

std::expected<std::vector<ActivitySnapshot>, AppError> list_activity_snapshots(db::DbPool& pool,
                                                                               const Instant& from,
                                                                               const Instant& to,
                                                                               std::int64_t limit) {
    // A store failure is converted to AppError by database_error; on success the rows pass through
    // unchanged.
    auto snapshots =
        KELVODRIM_TRY_WITH(db::list_activity_snapshots(pool, from, to, limit), db::database_error);
    return snapshots;
}

void run_list_activity_snapshots(shell::Invoke&& invoke) {
    run_with_range(invoke, "list_activity_snapshots", kDefaultSnapshotLimit,
                   list_activity_snapshots);
}

}  // namespace kelvodrim::commands
