#include "db/open.hpp"

#include <sqlite3.h>

#include "base/try.hpp"
#include "db/fold_record.hpp"
#include "db/wal_guard.hpp"
#include "log/log.hpp"

namespace kelvodrim::db {

ConnectOptions connect_options(const std::filesystem::path& db_path) {
    ConnectOptions options;
    options.path = db_path.string();
    return options;  // the defaults are the program's settings
}

PoolOptions pool_options() {
    return PoolOptions{};
}

std::expected<std::shared_ptr<DbPool>, AppError> open_pool(const std::filesystem::path& db_path) {
    return open_pool(db_path, embedded_migrations(), pool_options());
}

std::expected<std::shared_ptr<DbPool>, AppError> open_pool(const std::filesystem::path& given_path,
                                                           std::span<const Migration> migrations,
                                                           PoolOptions options) {
    // A linked file is resolved once: every connection of the run opens the file the link led
    // to as the run began, wherever it leads later.
    const auto db_path = resolved_db_path(given_path);
    if (auto left = set_aside_foreign_log(db_path); left.verdict == LeftLog::SetAside) {
        KLOG(log::Level::Warn, "kelvodrim::db", "write-ahead log of another file set aside",
             {"db_path", debug_quoted(db_path.string())},
             {"kept_as", debug_quoted(left.kept_as.string())});
    }
    auto pool = DbPool::create(connect_options(db_path), options);
    {
        // Opens the first connection, which goes back idle at the end of this block.
        auto first = KELVODRIM_TRY_WITH(pool->acquire(), database_error);
    }
    // What the check above let stand is the pool's own from here on.
    pool->adopt_file();
    KELVODRIM_TRY_WITH(run_migrations(*pool, migrations), migration_error);
    // What a cut-off run left in the log goes into the file before the run's own writes. Busy
    // means another copy of the program is using the log: it is folded later, by either copy.
    if (auto folded = pool->fold(); !folded) {
        const bool busy = (folded.error().sqlite_code() & 0xff) == SQLITE_BUSY;
        KLOG(busy ? log::Level::Info : log::Level::Warn, "kelvodrim::db",
             busy ? "fold put off: the log is in use" : "fold failed",
             {"error", folded.error().debug()});
    }
    return pool;
}

}  // namespace kelvodrim::db
