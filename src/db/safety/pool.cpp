#include "db/safety/pool.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "base/try.hpp"
#include "db/safety/fold_keeper.hpp"
#include "db/sqlite/transaction.hpp"
#include "log/log.hpp"

namespace kelvodrim::db {

using Clock = std::chrono::steady_clock;

namespace {
struct Waiter {
    std::condition_variable cv;
    std::unique_ptr<Connection> connection;  // handed over by a returning lease
    bool permit = false;                     // a slot was freed: open a new connection
};

struct IdleConnection {
    std::unique_ptr<Connection> connection;
    Clock::time_point since;
};
}  // namespace

struct PoolShared {
    ConnectOptions connect;
    PoolOptions options;
    std::mutex mutex;
    std::condition_variable_any maintenance_cv;
    // Before the connections, so it outlives them: it keeps descriptors of the file open.
    std::unique_ptr<FoldKeeper> keeper;
    std::deque<IdleConnection> idle;  // most recently returned last
    std::deque<Waiter*> waiters;      // in arrival order
    std::size_t size = 0;
    bool closed = false;
    std::condition_variable drained_cv;  // a connection closed while the pool is closed
    // The fold after a quiet spell or once the oldest unfolded commit is old enough:
    // armed by a commit, run by the maintenance thread.
    bool fold_due = false;
    bool commit_seen = false;
    int fold_tries = 0;
    Clock::time_point last_commit;
    std::optional<Clock::time_point> oldest_unfolded;
    Clock::time_point retry_at;

    // Under the lock: when the maintenance thread folds next, if a fold is due.
    std::optional<Clock::time_point> fold_at() const {
        if (!fold_due) return std::nullopt;
        std::optional<Clock::time_point> at;
        if (options.fold_after.count() > 0) at = last_commit + options.fold_after;
        if (options.fold_within.count() > 0 && oldest_unfolded) {
            const auto bound = *oldest_unfolded + options.fold_within;
            at = at ? std::min(*at, bound) : bound;
        }
        if (at) at = std::max(*at, retry_at);
        return at;
    }

    // Under the lock: one connection fewer; its slot goes to the first waiter.
    void free_slot() {
        --size;
        if (closed) drained_cv.notify_all();
        if (closed || waiters.empty()) return;
        Waiter* first = waiters.front();
        waiters.pop_front();
        ++size;
        first->permit = true;
        first->cv.notify_one();
    }

    bool too_old(const Connection& connection, Clock::time_point now) const {
        return now - connection.opened_at() > options.max_lifetime;
    }

    void give_back(std::unique_ptr<Connection> connection) {
        bool healthy = true;
        if (connection->in_transaction()) {
            // A lease must never hand an open transaction to its next user.
            healthy =
                connection->execute_batch("ROLLBACK").has_value() && !connection->in_transaction();
        }
        if (healthy) keeper->rescue(*connection);
        const auto now = Clock::now();
        std::unique_ptr<Connection> to_close;
        {
            std::lock_guard lock(mutex);
            // The last connection stays open however old: the reaper replaces it.
            if (closed || !healthy || (too_old(*connection, now) && size > 1)) {
                to_close = std::move(connection);
                free_slot();
            } else if (!waiters.empty()) {
                Waiter* first = waiters.front();
                waiters.pop_front();
                first->connection = std::move(connection);
                first->cv.notify_one();
            } else {
                idle.push_back({std::move(connection), now});
            }
        }
    }

    void note_commit() {
        {
            std::lock_guard lock(mutex);
            last_commit = Clock::now();
            if (!oldest_unfolded) oldest_unfolded = last_commit;
            fold_due = true;
            commit_seen = true;
            fold_tries = 0;
        }
        maintenance_cv.notify_all();
    }

    // Closes idle connections past the idle timeout or the lifetime, but never the last one:
    // the file stays open for the pool's life, so the run always reads the file it pinned
    // (its rescue included) and SQLite's index of the log is never rebuilt under it. The last
    // one past its lifetime is replaced, the new one opened first.
    void reap() {
        std::vector<std::unique_ptr<Connection>> to_close;
        const auto now = Clock::now();
        bool replace_last = false;
        {
            std::lock_guard lock(mutex);
            for (auto it = idle.begin(); it != idle.end();) {
                const bool stale =
                    now - it->since > options.idle_timeout || too_old(*it->connection, now);
                if (stale && size > 1) {
                    to_close.push_back(std::move(it->connection));
                    it = idle.erase(it);
                    free_slot();
                } else {
                    replace_last = replace_last || (stale && too_old(*it->connection, now));
                    ++it;
                }
            }
        }
        if (!replace_last || !keeper->check_name()) return;
        auto opened = Connection::open(connect);
        if (!opened) return;
        std::lock_guard lock(mutex);
        if (closed || idle.size() != 1 || size != 1) return;
        to_close.push_back(std::exchange(idle.front().connection, std::move(*opened)));
        idle.front().since = now;
    }
};

PooledConnection::PooledConnection(std::shared_ptr<PoolShared> pool,
                                   std::unique_ptr<Connection> connection)
    : m_pool(std::move(pool)), m_connection(std::move(connection)) {}

PooledConnection::~PooledConnection() {
    if (m_pool && m_connection) m_pool->give_back(std::move(m_connection));
}

std::shared_ptr<DbPool> DbPool::create(ConnectOptions connect, PoolOptions options) {
    return std::make_shared<DbPool>(std::move(connect), options);
}

DbPool::DbPool(ConnectOptions connect, PoolOptions options)
    : m_shared(std::make_shared<PoolShared>()) {
    m_shared->connect = std::move(connect);
    m_shared->options = options;
    // The pool's connections tell it of their commits; a weak link, since the pool owns them.
    m_shared->connect.after_commit = [weak = std::weak_ptr<PoolShared>(m_shared)] {
        if (auto shared = weak.lock()) shared->note_commit();
    };
    m_shared->connect.before_write =
        [weak = std::weak_ptr<PoolShared>(m_shared)](Connection& connection) -> SqlResult<void> {
        if (auto shared = weak.lock()) return shared->keeper->before_write(connection);
        return {};
    };
    m_shared->keeper = std::make_unique<FoldKeeper>(m_shared->connect.path);
    const auto interval = std::min(options.idle_timeout, options.max_lifetime);
    m_maintenance = std::jthread(
        [this, interval](std::stop_token stop) { maintain(std::move(stop), interval); });
}

void DbPool::maintain(std::stop_token stop, std::chrono::milliseconds interval) {
    auto& shared = *m_shared;
    auto next_reap = Clock::now() + interval;
    std::unique_lock lock(shared.mutex);
    while (!stop.stop_requested()) {
        // Asleep until the next reap or the next fold; nothing wakes an idle program in
        // between.
        auto wake = next_reap;
        if (const auto at = shared.fold_at()) wake = std::min(wake, *at);
        shared.maintenance_cv.wait_until(lock, stop, wake, [&] { return shared.commit_seen; });
        shared.commit_seen = false;
        if (stop.stop_requested()) return;
        const auto now = Clock::now();
        if (const auto at = shared.fold_at(); at && now >= *at) {
            shared.fold_due = false;
            const auto oldest = shared.oldest_unfolded;
            shared.oldest_unfolded.reset();
            lock.unlock();
            const auto folded = fold();
            // Asked before the pool's lock is taken again: the keeper's lock comes first, as
            // where a fold's commits call note_commit().
            const bool holding = !folded && shared.keeper->holding_writes();
            lock.lock();
            const bool refused = !folded && folded.error().sqlite_code() == SQLITE_READONLY_DBMOVED;
            if (!folded && !refused) {
                // The commits stay unfolded. A long reader can keep the log from being
                // emptied: a few more tries, then the next commit arms it again. A file
                // that cannot be written takes no commit until a fold reaches it, so
                // that fold is tried on every second.
                shared.oldest_unfolded = oldest;
                if (!shared.fold_due && (holding || ++shared.fold_tries < 3)) {
                    shared.fold_due = true;
                    shared.retry_at = Clock::now() + std::chrono::seconds(1);
                }
            }
        }
        if (now >= next_reap) {
            lock.unlock();
            shared.reap();
            lock.lock();
            next_reap = Clock::now() + interval;
        }
    }
}

DbPool::~DbPool() {
    m_maintenance.request_stop();
    if (m_maintenance.joinable()) m_maintenance.join();
    std::deque<IdleConnection> to_close;
    bool was_closed = false;
    {
        std::lock_guard lock(m_shared->mutex);
        was_closed = std::exchange(m_shared->closed, true);
        m_shared->size -= m_shared->idle.size();
        to_close.swap(m_shared->idle);
        for (Waiter* waiter : m_shared->waiters) waiter->cv.notify_one();
        m_shared->waiters.clear();
    }
    if (was_closed || to_close.empty()) return;
    // Dropped without close(): the last idle connection folds what it can without waiting.
    auto last = std::move(to_close.back().connection);
    to_close.pop_back();
    to_close.clear();
    (void)m_shared->keeper->fold(*last, false);
}

SqlResult<PooledConnection> DbPool::acquire() {
    const auto start = Clock::now();
    const auto deadline = start + m_shared->options.acquire_timeout;
    std::unique_ptr<Connection> connection;
    Clock::time_point idle_since;
    bool open_new = false;
    {
        std::unique_lock lock(m_shared->mutex);
        auto& s = *m_shared;
        if (s.closed) return std::unexpected(SqlError::pool_closed());
        if (s.waiters.empty() && !s.idle.empty()) {
            connection = std::move(s.idle.back().connection);
            idle_since = s.idle.back().since;
            s.idle.pop_back();
        } else if (s.waiters.empty() && s.size < s.options.max_connections) {
            ++s.size;
            open_new = true;
        } else {
            Waiter waiter;
            s.waiters.push_back(&waiter);
            const bool woken = waiter.cv.wait_until(
                lock, deadline, [&] { return waiter.connection || waiter.permit || s.closed; });
            if (!woken) {
                s.waiters.erase(std::find(s.waiters.begin(), s.waiters.end(), &waiter));
                return std::unexpected(SqlError::pool_timed_out());
            }
            if (waiter.connection) {
                connection = std::move(waiter.connection);
            } else if (waiter.permit) {
                open_new = true;
            } else {
                return std::unexpected(SqlError::pool_closed());
            }
        }
    }

    // Taken from the idle list: replaced (keeping its slot) when stale or broken, the new one
    // opened before the old one closes, so the file never lies closed.
    std::unique_ptr<Connection> replaced;
    if (connection && idle_since != Clock::time_point{}) {
        const auto now = Clock::now();
        const auto& options = m_shared->options;
        if (now - idle_since > options.idle_timeout || m_shared->too_old(*connection, now) ||
            (options.test_before_acquire && !connection->ping())) {
            replaced = std::move(connection);
            open_new = true;
        }
    }
    if (open_new) {
        // Every connection of the run is on the file the run began with: the name is checked
        // before SQLite opens anything by it.
        auto opened = [&]() -> SqlResult<std::unique_ptr<Connection>> {
            KELVODRIM_TRY(m_shared->keeper->check_name());
            return Connection::open(m_shared->connect);
        }();
        if (!opened && replaced) {
            // Kept rather than leave the file closed; a broken one fails its user plainly.
            connection = std::move(replaced);
        } else if (!opened) {
            std::lock_guard lock(m_shared->mutex);
            m_shared->free_slot();
            return std::unexpected(std::move(opened.error()));
        } else {
            connection = std::move(*opened);
        }
    }
    replaced.reset();

    const auto elapsed = Clock::now() - start;
    if (elapsed > m_shared->options.slow_acquire) {
        KLOG(log::Level::Warn, "sql::pool::acquire", "slow acquire",
             {"elapsed_ms",
              std::to_string(
                  std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count())});
    }
    return PooledConnection(m_shared, std::move(connection));
}

SqlResult<void> DbPool::fold(bool fresh_stamp) {
    auto connection = KELVODRIM_TRY(acquire());
    return m_shared->keeper->fold(*connection, false, fresh_stamp);
}

void DbPool::adopt_file(UniqueFd file) {
    m_shared->keeper->adopt(std::move(file));
}

SqlResult<void> DbPool::close(std::chrono::milliseconds drain_limit) {
    auto& s = *m_shared;
    {
        std::lock_guard lock(s.mutex);
        if (s.closed) return {};
        s.closed = true;
        for (Waiter* waiter : s.waiters) waiter->cv.notify_one();
        s.waiters.clear();
    }
    m_maintenance.request_stop();
    if (m_maintenance.joinable()) m_maintenance.join();
    std::deque<IdleConnection> idle;
    {
        std::unique_lock lock(s.mutex);
        // Connections on loan finish their statement or transaction and come back closed.
        s.drained_cv.wait_for(lock, drain_limit, [&] { return s.size == s.idle.size(); });
        idle.swap(s.idle);
        s.size -= idle.size();
    }
    // The last connection folds the log in; the others close first.
    std::unique_ptr<Connection> last;
    if (!idle.empty()) {
        last = std::move(idle.back().connection);
        idle.pop_back();
    }
    idle.clear();
    if (!last) {
        KELVODRIM_TRY(s.keeper->check_name());
        last = KELVODRIM_TRY(Connection::open(m_shared->connect));
    }
    // A replaced file gets nothing: the log stays beside it, and the next start sets it
    // aside. The emptied log file stays too: removing it could take it from another copy.
    auto folded = s.keeper->fold(*last, true);
    last.reset();
    // Busy now, with every connection of ours closed, is another copy of the program on the
    // log (folding it, or reading): the log stays with it, and it folds the log in later.
    if (!folded && folded.error().busy()) {
        KLOG(log::Level::Info, "kelvodrim::db", "fold put off: the log is in use",
             {"error", folded.error().debug()});
        return {};
    }
    return folded;
}

void DbPool::discard() {
    auto& s = *m_shared;
    m_maintenance.request_stop();
    if (m_maintenance.joinable()) m_maintenance.join();
    std::deque<IdleConnection> idle;
    {
        std::lock_guard lock(s.mutex);
        s.closed = true;
        for (Waiter* waiter : s.waiters) waiter->cv.notify_one();
        s.waiters.clear();
        idle.swap(s.idle);
        s.size -= idle.size();
    }
    // Closed here: SQLite's own checkpoint on close is off on every connection.
}

SqlResult<Transaction> DbPool::begin() {
    return Transaction::begin(KELVODRIM_TRY(acquire()));
}

std::size_t DbPool::size() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->size;
}

std::size_t DbPool::idle() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->idle.size();
}

std::size_t DbPool::waiting() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->waiters.size();
}

}  // namespace kelvodrim::db
