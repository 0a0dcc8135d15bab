#pragma once
// DbPool: at most N SQLite connections, handed out in arrival order.

#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>

#include "base/try.hpp"
#include "db/safety/unique_fd.hpp"
#include "db/sqlite/connection.hpp"
#include "db/sqlite/sql_error.hpp"
#include "db/sqlite/statement_helpers.hpp"

namespace kelvodrim::db {

struct PoolOptions {
    std::size_t max_connections = 5;
    std::chrono::milliseconds acquire_timeout{30'000};
    std::chrono::milliseconds idle_timeout{600'000};    // idle longer: closed
    std::chrono::milliseconds max_lifetime{1'800'000};  // older: closed, not reused
    bool test_before_acquire = true;
    std::chrono::milliseconds slow_acquire{2'000};  // logged at WARN beyond this
    // After this long without a commit, the write-ahead log is folded into the file, so a
    // copy of the file alone holds every acknowledged write. Zero: never.
    std::chrono::milliseconds fold_after{2'000};
    // ...and at the latest this long after the oldest commit not yet folded in, however
    // steadily the writes come. Zero: no such bound.
    std::chrono::milliseconds fold_within{10'000};
};

struct PoolShared;  // the pool's state, shared with its leases

// A connection on loan; it goes back to the pool (rolled back if a transaction is open)
// when this ends.
class PooledConnection {
public:
    PooledConnection(std::shared_ptr<PoolShared> pool, std::unique_ptr<Connection> connection);
    PooledConnection(PooledConnection&&) noexcept = default;
    PooledConnection& operator=(PooledConnection&&) = delete;
    ~PooledConnection();
    Connection& operator*() const noexcept { return *m_connection; }
    Connection* operator->() const noexcept { return m_connection.get(); }

private:
    std::shared_ptr<PoolShared> m_pool;
    std::unique_ptr<Connection> m_connection;
};

class Transaction;

class DbPool : public StatementHelpers<DbPool> {
public:
    // Opens no connection yet; starts the maintenance thread, which wakes every
    // min(idle_timeout, max_lifetime) and closes idle or old connections, never the last one.
    static std::shared_ptr<DbPool> create(ConnectOptions connect, PoolOptions options = {});
    DbPool(ConnectOptions connect, PoolOptions options);  // use create()
    DbPool(const DbPool&) = delete;
    DbPool& operator=(const DbPool&) = delete;
    // Stops maintenance, closes idle connections and fails waiters with PoolClosed;
    // connections on loan close when they come back.
    ~DbPool();

    // The way out: refuses new acquires (PoolClosed), waits up to `drain_limit` for the
    // connections on loan, folds the whole log into the file (TRUNCATE) and closes every
    // connection, so that the file alone holds everything (an empty log file may stay beside
    // it: it could be another copy's). A file replaced while open gets
    // nothing: the log stays beside it. While another copy of the program uses the log, the
    // fold is left to it. Later calls do nothing.
    SqlResult<void> close(std::chrono::milliseconds drain_limit = std::chrono::seconds(10));
    // The way out of a start that failed: refuses new acquires and closes the idle connections
    // without folding anything, so the file stays as the start found it. Later calls, and
    // dropping the pool, do nothing more.
    void discard();
    // Folds the whole log into the file now, on a connection of the pool; gives up at once
    // (Busy) rather than hold up the writes of others while a reader finishes. Refuses
    // (SQLITE_READONLY_DBMOVED) once the file was replaced by another program: see FoldKeeper.
    // With `fresh_stamp`, an empty log too: the file gets a stamp of this run's own.
    SqlResult<void> fold(bool fresh_stamp = false);
    // The file as it is now, with its log, is the pool's own, pinned by `file` (a descriptor
    // opened before SQLite's, kept for the pool's life); from here on it is checked before
    // every write and at every fold (open_pool calls this once its first connection is open).
    void adopt_file(UniqueFd file);

    // A free connection (tested first when it was idle), a new one while fewer than
    // max_connections exist, or a wait in arrival order up to acquire_timeout (PoolTimedOut).
    SqlResult<PooledConnection> acquire();
    // A write transaction holding one connection for its life (Connection::begin_write).
    SqlResult<Transaction> begin();

    // Borrows a connection for the duration of f(Connection&).
    template <class F>
    auto with_connection(F&& f) -> decltype(f(std::declval<Connection&>())) {
        auto connection = KELVODRIM_TRY(acquire());
        return f(*connection);
    }

    std::size_t size() const;  // open connections, idle or on loan
    std::size_t idle() const;
    std::size_t waiting() const;  // acquires queued for a connection

private:
    // The maintenance thread's loop: the folds when due, and a reap every `interval`.
    void maintain(std::stop_token stop, std::chrono::milliseconds interval);

    std::shared_ptr<PoolShared> m_shared;
    std::jthread m_maintenance;
};

}  // namespace kelvodrim::db
