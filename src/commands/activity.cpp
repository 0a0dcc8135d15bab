#include "commands/activity.hpp"

#include "commands/reply.hpp"
#include "commands/task.hpp"
#include "db/activity.hpp"

namespace kelvodrim::commands {

std::expected<std::vector<ActivitySnapshot>, AppError> list_activity_snapshots(db::DbPool& pool,
                                                                               const Instant& from,
                                                                               const Instant& to,
                                                                               std::int64_t limit) {
    auto snapshots = db::list_activity_snapshots(pool, from, to, limit);
    if (!snapshots) return std::unexpected(db::database_error(std::move(snapshots.error())));
    return std::move(*snapshots);
}

void run_list_activity_snapshots(shell::Invoke&& invoke) {
    run_with_range(invoke, "list_activity_snapshots", kDefaultSnapshotLimit,
                   list_activity_snapshots);
}

}  // namespace kelvodrim::commands
