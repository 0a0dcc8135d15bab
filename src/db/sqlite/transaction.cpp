/*
 * Ties a write transaction to one connection, optionally holding the pool lease that supplied it.
 * The transaction counts as open from begin until a commit succeeds or rollback is called. The
 * destructor rolls back one still open, and only logs when that rollback fails.
 */
#include "db/sqlite/transaction.hpp"

#include "base/try.hpp"
#include "log/log.hpp"

namespace kelvodrim::db {

Transaction::Transaction(Connection& connection, std::optional<PooledConnection> lease) noexcept
    : m_lease(std::move(lease)), m_connection(&connection) {}

Transaction::Transaction(Transaction&& other) noexcept
    : m_lease(std::move(other.m_lease)),
      m_connection(other.m_connection),
      m_open(std::exchange(other.m_open, false)) {}

SqlResult<Transaction> Transaction::begin(Connection& connection) {
    KELVODRIM_TRY(connection.begin_write());
    return Transaction(connection, std::nullopt);
}

SqlResult<Transaction> Transaction::begin(PooledConnection connection) {
    // The reference is taken before the lease is moved away. If begin_write fails, the lease is
    // dropped together with `connection`.
    Connection& borrowed = *connection;
    KELVODRIM_TRY(borrowed.begin_write());
    return Transaction(borrowed, std::move(connection));
}

SqlResult<void> Transaction::commit() {
    // A failed commit leaves m_open true, so dropping the transaction still rolls it back.
    KELVODRIM_TRY(m_connection->commit());
    m_open = false;
    return {};
}

SqlResult<void> Transaction::rollback() {
    // Cleared first, so a failed ROLLBACK is not tried again by the destructor.
    m_open = false;
    // An error may already have ended the transaction inside SQLite.
    if (!m_connection->in_transaction()) return {};
    KELVODRIM_TRY(m_connection->execute("ROLLBACK"));
    return {};
}

Transaction::~Transaction() {
    if (!m_open) return;
    if (auto done = rollback(); !done) {
        // A pooled connection that still holds the transaction is closed on return.
        KLOG(log::Level::Warn, "sql::transaction", "rollback failed",
             {"error", done.error().debug()});
    }
}

}  // namespace kelvodrim::db
