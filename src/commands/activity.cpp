#include "commands/activity.hpp"

#include "commands/args.hpp"
#include "commands/reply.hpp"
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
    ArgReader args("list_activity_snapshots", invoke);
    auto pool = args.state<db::DbPool>();
    auto from = args.instant("from");
    auto to = args.instant("to");
    auto limit = args.optional_i64("limit", kDefaultSnapshotLimit);
    if (args.failed()) return args.reject(invoke.reply);
    answer(invoke.reply, commands::list_activity_snapshots(*pool, from, to, limit));
}

}  // namespace kelvodrim::commands
