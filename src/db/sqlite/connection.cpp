#include "db/sqlite/connection.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "base/try.hpp"
#include "core/text.hpp"

namespace kelvodrim::db {
namespace {

// Runs inside sqlite3_step: nothing may unwind through SQLite, so a throw ends the program.
// It replaces SQLite's automatic checkpoint on purpose: every write into the file goes
// through the pool's stamped fold.
int after_wal_commit(void* data, sqlite3*, const char*, int) noexcept {
    (*static_cast<std::function<void()>*>(data))();
    return SQLITE_OK;
}

// The file as a URI that opens it immutable: every byte but the path's plain ones escaped.
std::string immutable_uri(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 ||
            std::string_view("/-._~").find(c) != std::string_view::npos) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 15];
        }
    }
    return uri + "?immutable=1";
}

}  // namespace

CachedStatement::CachedStatement(CachedStatement&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr)), m_statement(std::move(other.m_statement)) {}

CachedStatement::~CachedStatement() {
    if (m_owner != nullptr) m_owner->give_back(std::move(m_statement));
}

Connection::Connection(sqlite3* handle, const ConnectOptions& options)
    : m_handle(handle),
      m_cache_capacity(options.statement_cache_capacity),
      m_slow(options.slow_statement),
      m_busy_timeout(options.busy_timeout),
      m_opened_at(std::chrono::steady_clock::now()),
      m_after_commit(options.after_commit),
      m_before_write(options.before_write) {}

Connection::~Connection() {
    m_cache.clear();  // statements are finalized before the handle closes
    sqlite3_close_v2(m_handle);
}

SqlResult<std::unique_ptr<Connection>> Connection::open(const ConnectOptions& options) {
    if (!is_valid_utf8(options.path)) {
        return std::unexpected(SqlError::invalid_path("database path is not valid UTF-8"));
    }
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
    std::string name = options.path;
    if (options.file_alone) {
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        name = immutable_uri(options.path);
    } else if (options.read_only) {
        flags |= SQLITE_OPEN_READONLY;
    } else {
        flags |= SQLITE_OPEN_READWRITE;
        if (options.create_if_missing) flags |= SQLITE_OPEN_CREATE;
    }
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &handle, flags, nullptr);
    // The handle exists even when opening failed; it is owned from here on.
    std::unique_ptr<Connection> connection(new Connection(handle, options));
    if (handle == nullptr) return std::unexpected(SqlError::sqlite(SQLITE_NOMEM, "out of memory"));
    if (rc != SQLITE_OK) return std::unexpected(connection->last_error(rc));
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, static_cast<int>(options.busy_timeout.count()));
    sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    if (options.file_alone) return connection;

    std::string pragmas;
    if (!options.journal_mode.empty())
        pragmas += "PRAGMA journal_mode = " + options.journal_mode + ";";
    pragmas += options.foreign_keys ? "PRAGMA foreign_keys = ON;" : "PRAGMA foreign_keys = OFF;";
    pragmas += "PRAGMA synchronous = FULL;";
    KELVODRIM_TRY(connection->execute_batch(pragmas));
    if (connection->m_after_commit) {
        sqlite3_wal_hook(handle, after_wal_commit, &connection->m_after_commit);
    }
    return connection;
}

SqlError Connection::last_error(int code) const {
    return SqlError::of_connection(m_handle, code);
}

SqlResult<CachedStatement> Connection::prepare(std::string_view sql) {
    auto cached = std::find_if(m_cache.begin(), m_cache.end(),
                               [&](const Statement& s) { return s.sql() == sql; });
    if (cached != m_cache.end()) {
        Statement statement = std::move(*cached);
        m_cache.erase(cached);
        return CachedStatement(*this, std::move(statement));
    }
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_handle, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(last_error(rc));
    if (stmt == nullptr) return std::unexpected(SqlError::sqlite(SQLITE_MISUSE, "empty statement"));
    return CachedStatement(*this, Statement(stmt, m_slow));
}

void Connection::give_back(Statement statement) noexcept {
    statement.reset();
    if (m_cache_capacity == 0) return;
    if (m_cache.size() >= m_cache_capacity) m_cache.erase(m_cache.begin());
    m_cache.push_back(std::move(statement));
}

SqlResult<void> Connection::execute_batch(std::string_view sql) {
    const char* next = sql.data();
    const char* end = sql.data() + sql.size();
    while (next < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        const int rc =
            sqlite3_prepare_v2(m_handle, next, static_cast<int>(end - next), &stmt, &tail);
        if (rc != SQLITE_OK) return std::unexpected(last_error(rc));
        next = tail;
        if (stmt == nullptr) continue;  // only blanks or comments were left
        Statement statement(stmt, m_slow);
        KELVODRIM_TRY(statement.run());
    }
    return {};
}

SqlResult<void> Connection::ping() {
    // Runs a statement on the connection without opening a read transaction: the pool
    // pings before every lease, and a transaction's file locks would double a short read.
    // Prepared once through the cache.
    auto statement = KELVODRIM_TRY(prepare("SELECT 1"));
    auto row = KELVODRIM_TRY(statement->step());
    if (!row) return std::unexpected(last_error(SQLITE_ERROR));
    return {};
}

SqlResult<void> Connection::begin_write() {
    {
        // Through the cache: every write begins with it.
        auto begin = KELVODRIM_TRY(prepare("BEGIN IMMEDIATE"));
        KELVODRIM_TRY(begin->run());
    }
    if (!m_before_write) return {};
    auto allowed = m_before_write(*this);
    if (!allowed && in_transaction()) (void)execute_batch("ROLLBACK");
    return allowed;
}

SqlResult<void> Connection::commit() {
    auto done = execute_batch("COMMIT");
    if (done) return done;
    const int primary = done.error().sqlite_code() & 0xff;
    if (primary != SQLITE_IOERR && primary != SQLITE_FULL) return done;
    if (in_transaction()) (void)execute_batch("ROLLBACK");
    // The cover begins where SQLite's log ends, on the refused commit's first frame, so the
    // checksum chain of the rest no longer holds. Should it fail as well, a commit of anyone's
    // covers them later; nothing better can be done here.
    if (begin_write()) {
        if (!execute_batch("COMMIT") && in_transaction()) (void)execute_batch("ROLLBACK");
    }
    return done;
}

SqlResult<CheckpointCounts> Connection::checkpoint(CheckpointMode mode, bool wait) {
    const int how =
        mode == CheckpointMode::Passive ? SQLITE_CHECKPOINT_PASSIVE : SQLITE_CHECKPOINT_TRUNCATE;
    if (!wait) sqlite3_busy_timeout(m_handle, 0);
    CheckpointCounts counts;
    const int rc = sqlite3_wal_checkpoint_v2(m_handle, nullptr, how, &counts.log_frames,
                                             &counts.copied_frames);
    if (!wait) sqlite3_busy_timeout(m_handle, static_cast<int>(m_busy_timeout.count()));
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        return std::unexpected(
            SqlError::sqlite(SQLITE_BUSY, "the write-ahead log is in use and was not emptied"));
    }
    if (rc != SQLITE_OK) return std::unexpected(last_error(rc));
    return counts;
}

bool Connection::read_only() const noexcept {
    return sqlite3_db_readonly(m_handle, "main") == 1;
}

bool Connection::holds_write_lock() const noexcept {
    return sqlite3_txn_state(m_handle, "main") == SQLITE_TXN_WRITE;
}

bool Connection::in_transaction() const noexcept {
    return sqlite3_get_autocommit(m_handle) == 0;
}

namespace detail {
SqlResult<std::uint64_t> execute(Connection& connection, std::string_view sql, Args args) {
    auto statement = KELVODRIM_TRY(connection.prepare(sql));
    KELVODRIM_TRY(statement->bind_all(args));
    if (connection.in_transaction() || !statement->writes()) return statement->run();
    // A write on its own: in a write transaction of its own, so it is checked like any other.
    KELVODRIM_TRY(connection.begin_write());
    auto changed = statement->run();
    if (!changed) {
        (void)connection.execute_batch("ROLLBACK");
        return changed;
    }
    KELVODRIM_TRY(connection.commit());
    return changed;
}
}  // namespace detail

}  // namespace kelvodrim::db
