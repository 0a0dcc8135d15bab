#pragma once
// Connection: the one owner of a sqlite3 handle, with its prepared-statement cache.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/try.hpp"
#include "db/sqlite/sql_error.hpp"
#include "db/sqlite/statement.hpp"
#include "db/sqlite/statement_helpers.hpp"

struct sqlite3;

namespace kelvodrim::db {

class Connection;

struct ConnectOptions {
    std::string path;  // UTF-8 file name
    bool create_if_missing = true;
    // Reads the file's own bytes and nothing else: read-only, no log, no lock, no file made
    // beside it (SQLite's `immutable`). For a look at a file before anything of the program's
    // writes to it; the pragmas below are then not sent.
    bool file_alone = false;
    bool read_only = false;            // opened to read alone (SQLITE_OPEN_READONLY)
    std::string journal_mode = "WAL";  // sent as a pragma unless empty
    bool foreign_keys = true;
    std::chrono::milliseconds busy_timeout{5000};
    std::size_t statement_cache_capacity = 100;
    std::chrono::milliseconds slow_statement{1000};  // logged at WARN beyond this
    // Called after every commit that reached the write-ahead log (SQLite's WAL hook, on the
    // committing thread, before the commit is acknowledged). Set, it also ends SQLite's own
    // automatic checkpoints: the caller folds the log.
    std::function<void()> after_commit;
    // Called as every write transaction begins, holding the write lock, before its first
    // statement; an error rolls the transaction back and is the write's answer.
    std::function<SqlResult<void>(Connection&)> before_write;
};

// A statement borrowed from a connection's cache; it goes back, reset, when this ends.
class CachedStatement {
public:
    CachedStatement(Connection& owner, Statement statement) noexcept
        : m_owner(&owner), m_statement(std::move(statement)) {}
    CachedStatement(CachedStatement&& other) noexcept;
    CachedStatement& operator=(CachedStatement&&) = delete;
    ~CachedStatement();
    Statement& operator*() noexcept { return m_statement; }
    Statement* operator->() noexcept { return &m_statement; }

private:
    Connection* m_owner;
    Statement m_statement;
};

enum class CheckpointMode { Passive, Truncate };

// SQLite's own count of the log's frames after a checkpoint, and of those copied into the file.
struct CheckpointCounts {
    int log_frames = 0;
    int copied_frames = 0;
};

class Connection : public StatementHelpers<Connection> {
public:
    // Opens (or creates) the file read-write, sets the busy timeout, then runs the pragma
    // batch: journal_mode, foreign_keys, and synchronous = FULL, on which every claim about
    // power cuts rests (Debian's SQLite has it as its default; others do not). Closing never
    // folds the log into the file: only the pool's stamped folds do (FoldKeeper).
    static SqlResult<std::unique_ptr<Connection>> open(const ConnectOptions& options);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // A statement for `sql` (one statement), prepared once and then reused from the cache
    // of the least recently used `statement_cache_capacity` texts.
    SqlResult<CachedStatement> prepare(std::string_view sql);
    // Every statement of `sql` in order, uncached (a migration text).
    SqlResult<void> execute_batch(std::string_view sql);
    // A cheap round trip through SQLite, for the pool's test before handing out.
    SqlResult<void> ping();
    // A write transaction, begun at once (BEGIN IMMEDIATE: the write lock is waited for
    // within the busy timeout, never refused later as a read turns into a write), then the
    // `before_write` check; it rolls back when that refuses. Writes outside a transaction
    // (execute) run in one of these.
    SqlResult<void> begin_write();
    // Commits the open transaction. When the log could not be written or synced, SQLite
    // answers the commit as failed but leaves its frames in the log past the end it keeps,
    // where a start after a crash would replay them: one more write transaction (the file's
    // stamp, page 1 alone) is committed over them at once, before the failure is handed back,
    // so a commit answered as failed is never in the file later.
    SqlResult<void> commit();
    // Copies the write-ahead log into the file. Passive copies what no reader still needs and
    // never waits; Truncate copies all of it and empties the log, and is Busy when a reader
    // or writer kept it from finishing: within the busy timeout when `wait`, at once
    // otherwise, since a waiting checkpoint holds the write lock and makes other
    // connections' writes fail meanwhile.
    SqlResult<CheckpointCounts> checkpoint(CheckpointMode mode, bool wait);

    bool in_transaction() const noexcept;
    // A write transaction is open on this connection: it holds SQLite's write lock, so no
    // other connection commits until it ends.
    bool holds_write_lock() const noexcept;
    // SQLite opened the file read-only (the file or its folder cannot be written).
    bool read_only() const noexcept;
    std::size_t cached_statements() const noexcept { return m_cache.size(); }
    std::chrono::steady_clock::time_point opened_at() const noexcept { return m_opened_at; }

    template <class F>
    auto with_connection(F&& f) {
        return f(*this);
    }

private:
    friend class CachedStatement;
    Connection(sqlite3* handle, const ConnectOptions& options);
    SqlError last_error(int code) const;
    void give_back(Statement statement) noexcept;

    sqlite3* m_handle;
    std::size_t m_cache_capacity;
    std::chrono::nanoseconds m_slow;
    std::chrono::milliseconds m_busy_timeout;
    std::chrono::steady_clock::time_point m_opened_at;
    std::function<void()> m_after_commit;
    std::function<SqlResult<void>(Connection&)> m_before_write;
    std::vector<Statement> m_cache;  // least recently used first
};

namespace detail {
template <class OnRow>
auto first_row(Connection& connection, std::string_view sql, Args args, OnRow&& on_row)
    -> SqlResult<std::optional<typename std::invoke_result_t<OnRow&, const Row&>::value_type>> {
    using T = typename std::invoke_result_t<OnRow&, const Row&>::value_type;
    auto statement = KELVODRIM_TRY(connection.prepare(sql));
    KELVODRIM_TRY(statement->bind_all(args));
    auto ready = KELVODRIM_TRY(statement->step());
    if (!ready) return std::optional<T>();
    auto value = KELVODRIM_TRY(on_row(Row(*statement)));
    return std::optional<T>(std::move(value));
}

template <class Decode>
SqlResult<std::vector<RowValue<Decode>>> all_rows(Connection& connection, std::string_view sql,
                                                  Args args, Decode& decode) {
    auto statement = KELVODRIM_TRY(connection.prepare(sql));
    KELVODRIM_TRY(statement->bind_all(args));
    std::vector<RowValue<Decode>> rows;
    while (true) {
        auto ready = KELVODRIM_TRY(statement->step());
        if (!ready) return rows;
        auto value = KELVODRIM_TRY(decode(Row(*statement)));
        rows.push_back(std::move(value));
    }
}
}  // namespace detail

}  // namespace kelvodrim::db
