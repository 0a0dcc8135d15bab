/*
 * Wraps BEGIN, COMMIT and ROLLBACK on one connection, optionally holding the pooled lease so the
 * connection stays borrowed for the transaction's life. begin runs BEGIN before any Transaction
 * exists, so a failed BEGIN leaves nothing to roll back. commit and rollback clear the open flag,
 * and the destructor rolls back whatever is still open.
 */
#include "db/transaction.hpp"

#include "log/log.hpp"

namespace kelvodrim::db {

Transaction::Transaction(Connection& connection, std::optional<PooledConnection> lease) noexcept
    : m_lease(std::move(lease)), m_connection(&connection) {}

// The moved-from object's flag becomes false, so only the new object rolls back on destruction.
Transaction::Transaction(Transaction&& other) noexcept
    : m_lease(std::move(other.m_lease)),
      m_connection(other.m_connection),
      m_open(std::exchange(other.m_open, false)) {}

SqlResult<Transaction> Transaction::begin(Connection& connection) {
    if (auto begun = connection.execute("BEGIN"); !begun) return std::unexpected(begun.error());
    return Transaction(connection, std::nullopt);
}

SqlResult<Transaction> Transaction::begin(PooledConnection connection) {
    // The reference is taken before the lease is moved into the Transaction, which then keeps the
    // connection it points to borrowed.
    Connection& borrowed = *connection;
    if (auto begun = borrowed.execute("BEGIN"); !begun) return std::unexpected(begun.error());
    return Transaction(borrowed, std::move(connection));
}

SqlResult<void> Transaction::commit() {
    if (auto done = m_connection->execute("COMMIT"); !done) return std::unexpected(done.error());
    // Cleared only after COMMIT succeeds, so a failed commit is still rolled back when the
    // Transaction is destroyed.
    m_open = false;
    return {};
}

SqlResult<void> Transaction::rollback() {
    // Cleared first, so a ROLLBACK that fails is not tried again by the destructor.
    m_open = false;
    // An error may already have ended the transaction inside SQLite.
    if (!m_connection->in_transaction()) return {};
    if (auto done = m_connection->execute("ROLLBACK"); !done) return std::unexpected(done.error());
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
