/*
 * Reads the activity snapshots captured between two instants, both ends included, newest first, at
 * most limit rows. The query runs on a connection borrowed from the pool. from, to and limit are
 * bound to ?1, ?2 and ?3, and rows are decoded one by one. A prepare, bind or decode error ends
 * the call with that error, and rows already read are dropped.
 */
#include "db/activity.hpp"

#include "db/rows.hpp"

namespace kelvodrim::db {

namespace {

constexpr std::string_view kSnapshotsInRange =
    "SELECT id, captured_at, duration_sec, window_title, process_name,\n"
    "                category, converted_to, is_idle\n"
    "         FROM activity_snapshots\n"
    "         WHERE captured_at >= ?1 AND captured_at <= ?2\n"
    "         ORDER BY captured_at DESC\n"
    "         LIMIT ?3";

}  // namespace

SqlResult<std::vector<ActivitySnapshot>> list_activity_snapshots(DbPool& pool, const Instant& from,
                                                                 const Instant& to,
                                                                 std::int64_t limit) {
    return pool.with_connection(
        [&](Connection& connection) -> SqlResult<std::vector<ActivitySnapshot>> {
            auto statement = connection.prepare(kSnapshotsInRange);
            if (!statement) return std::unexpected(std::move(statement.error()));
            if (auto bound = (*statement)->bind_all({from, to, limit}); !bound) {
                return std::unexpected(std::move(bound.error()));
            }
            std::vector<ActivitySnapshot> snapshots;
            while (true) {
                auto next = decode_activity_snapshot_row(**statement);
                if (!next) return std::unexpected(std::move(next.error()));
                // An empty optional means the rows are exhausted; the list may be empty.
                if (!*next) return snapshots;
                snapshots.push_back(std::move(**next));
            }
        });
}

}  // namespace kelvodrim::db
