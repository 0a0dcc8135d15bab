#include "db/store/open.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>

#include <cerrno>

#include "base/try.hpp"
#include "core/text.hpp"
#include "db/safety/kept_names.hpp"
#include "db/safety/unique_fd.hpp"
#include "db/safety/wal_guard.hpp"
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

namespace {

AppError refused_file(const std::filesystem::path& db_path, MigrateError error) {
    if (error.kind() == MigrateErrorKind::ForeignFile) {
        KLOG(log::Level::Error, "kelvodrim::db",
             "database file holds another program's tables: it is left as it is",
             {"db_path", debug_quoted(db_path.string())});
    }
    return migration_error(std::move(error));
}

}  // namespace

std::expected<std::shared_ptr<DbPool>, AppError> open_pool(const std::filesystem::path& db_path) {
    return open_pool(db_path, embedded_migrations(), pool_options());
}

std::expected<std::shared_ptr<DbPool>, AppError> open_pool(const std::filesystem::path& given_path,
                                                           std::span<const Migration> migrations,
                                                           PoolOptions options) {
    // A linked file is resolved once: every connection of the run opens the file the link led
    // to as the run began, wherever it leads later.
    const auto db_path = resolved_db_path(given_path);
    // One start at a time on a folder: a second start waits here until the first is wholly
    // started (checked, opened, migrated and stamped), so it learns the file as that start
    // left it: one that learned it before the other's first stamp could prove nothing of the
    // file's later folds, and would take it for a file put in place. The lock is an
    // flock on a descriptor of the file (SQLite's own locks are record locks, apart from it),
    // and the descriptor pins the file for the run: closing it would drop SQLite's locks.
    // A file not there yet is made empty here, so that starts at the same moment on a new
    // folder wait for each other too (SQLite sets an empty file up as a new one); not for a
    // name SQLite refuses.
    UniqueFd pin = is_valid_utf8(db_path.string()) ? UniqueFd::open_or_create(db_path)
                                                   : UniqueFd::open_read(db_path);
    if (pin) {
        while (::flock(pin.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    // Before anything of the program writes to the file: one the migrations would refuse,
    // another program's above all, is refused with its bytes as they are (the opening below
    // would already set its journal mode).
    if (auto checked = check_file_alone(db_path, migrations); !checked) {
        return std::unexpected(refused_file(db_path, std::move(checked.error())));
    }
    if (auto left = set_aside_foreign_log(db_path); left.verdict == LeftLog::SetAside) {
        KLOG(log::Level::Warn, "kelvodrim::db", "write-ahead log of another file set aside",
             {"db_path", debug_quoted(db_path.string())},
             {"kept_as", debug_quoted(left.kept_as.string())});
    }
    auto pool = DbPool::create(connect_options(db_path), options);
    // Opens the first connection, which goes back idle and stays open for the pool's life.
    auto opened = pool->with_connection([](Connection& first) -> SqlResult<void> {
        // SQLite falls back to reading a file it cannot write (a read-only folder that still
        // holds an emptied log): the program needs to write.
        if (first.read_only()) {
            return std::unexpected(
                SqlError::sqlite(SQLITE_READONLY, "the database file cannot be written"));
        }
        return {};
    });
    if (!opened) {
        pool->discard();
        return std::unexpected(database_error(std::move(opened.error())));
    }
    // The pool keeps the descriptor for its life; the lock on it goes once the start is done
    // (or with the pool, on a start that fails).
    const int locked = pin.get();
    if (!pin) pin = UniqueFd::open_read(db_path);
    // What the check above let stand is the pool's own from here on.
    pool->adopt_file(std::move(pin));
    // A refused or failed migration leaves the file as it was: nothing is folded on the way
    // out either (a log another program left beside its file stays its own).
    if (auto migrated = run_migrations(*pool, migrations); !migrated) {
        pool->discard();
        return std::unexpected(refused_file(db_path, std::move(migrated.error())));
    }
    // What a cut-off run left in the log goes into the file, and the file gets a stamp of this
    // run's own before the run's first write (the migrations write only on a first start or
    // an upgrade, and a refused one leaves the file as it was): no log of this run is named by
    // a stamp the file had before (a look with the sqlite3 tool copies a log in without a new
    // one).
    // Busy means another copy of the program is using the log: it is folded later, by either.
    if (auto folded = pool->fold(true); !folded) {
        const bool busy = folded.error().busy();
        KLOG(busy ? log::Level::Info : log::Level::Warn, "kelvodrim::db",
             busy ? "fold put off: the log is in use" : "fold failed",
             {"error", folded.error().debug()});
    }
    if (locked >= 0) ::flock(locked, LOCK_UN);
    return pool;
}

}  // namespace kelvodrim::db
