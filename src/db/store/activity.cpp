/*
 * Lists activity snapshots whose captured_at falls in a range, using one pooled connection. The
 * statement is prepared on that connection and bound with the range and limit. Rows are then
 * decoded in turn until the decoder reports no row left, which ends the list.
 */
#include "db/store/activity.hpp"

#include "base/try.hpp"
#include "db/store/rows.hpp"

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
            auto statement = KELVODRIM_TRY(connection.prepare(kSnapshotsInRange));
            // The braced list fills ?1 with from, ?2 with to and ?3 with limit; SQLite treats a
            // negative LIMIT as no limit.
            KELVODRIM_TRY(statement->bind_all({from, to, limit}));
            std::vector<ActivitySnapshot> snapshots;
            while (true) {
                // Any error from the decoder returns at once, and the snapshots gathered so far
                // are dropped.
                auto next = KELVODRIM_TRY(decode_activity_snapshot_row(*statement));
                if (!next) return snapshots;
                snapshots.push_back(std::move(*next));
            }
        });
}

}  // namespace kelvodrim::db
