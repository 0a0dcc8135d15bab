#pragma once
// Transaction: a write transaction (Connection::begin_write); rolled back when dropped
// without a commit.

#include <optional>

#include "db/safety/pool.hpp"
#include "db/sqlite/connection.hpp"
#include "db/sqlite/sql_error.hpp"
#include "db/sqlite/statement_helpers.hpp"

namespace kelvodrim::db {

class Transaction : public StatementHelpers<Transaction> {
public:
    // On a borrowed connection, which must outlive the transaction.
    static SqlResult<Transaction> begin(Connection& connection);
    // Holding a pooled connection for the transaction's life.
    static SqlResult<Transaction> begin(PooledConnection connection);

    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    SqlResult<void> commit();
    SqlResult<void> rollback();

    Connection& connection() noexcept { return *m_connection; }
    template <class F>
    auto with_connection(F&& f) {
        return f(*m_connection);
    }

private:
    Transaction(Connection& connection, std::optional<PooledConnection> lease) noexcept;
    std::optional<PooledConnection> m_lease;
    Connection* m_connection;
    bool m_open = true;
};

}  // namespace kelvodrim::db
