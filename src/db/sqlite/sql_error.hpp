#pragma once
// The SQL toolkit's own error: a failure of SQLite, of the pool, or of reading a row.

#include <expected>
#include <string>
#include <string_view>

#include "error.hpp"

struct sqlite3;

namespace kelvodrim::db {

enum class SqlErrorKind : unsigned char {
    Sqlite,          // SQLite returned an error code
    PoolTimedOut,    // no connection within the acquire limit
    PoolClosed,      // the pool was dropped
    RowNotFound,     // fetch_one found no row
    ColumnNotFound,  // a row has no column of that name
    TypeMismatch,    // the column's storage class does not fit the field
    ColumnDecode,    // the value could not be converted (an unreadable instant)
    InvalidPath,     // a database path SQLite cannot take (not UTF-8)
};

class SqlError final : public ErrorSource {
public:
    // `system_errno`: what the operating system said, where SQLite's failure came from it.
    static SqlError sqlite(int code, std::string message, int system_errno = 0);
    // The last failure on `db`: its extended code (else `code`), its text, and the system's
    // errno; for an I/O failure SQLite reports none for, the file's own answer (see .cpp).
    static SqlError of_connection(sqlite3* db, int code);
    static SqlError pool_timed_out();
    static SqlError pool_closed();
    static SqlError row_not_found();
    static SqlError column_not_found(std::string_view column);
    static SqlError type_mismatch(std::string_view column, std::string_view expected,
                                  std::string_view found);
    static SqlError column_decode(std::string_view column, std::string message);
    static SqlError invalid_path(std::string message);

    SqlErrorKind kind() const noexcept { return m_kind; }
    int sqlite_code() const noexcept { return m_code; }    // extended code; 0 for other kinds
    int system_errno() const noexcept { return m_errno; }  // 0 when none was reported
    // SQLite's busy answer, of any extended kind: another connection holds what was needed.
    bool busy() const noexcept {
        return (m_code & 0xff) == 5;
    }  // SQLITE_BUSY, here without sqlite3.h
    const std::string& column() const noexcept { return m_column; }

    std::string message() const override;
    std::string debug() const override;

private:
    SqlError(SqlErrorKind kind, int code, std::string column, std::string message);
    SqlErrorKind m_kind;
    int m_code;
    int m_errno = 0;
    std::string m_column;
    std::string m_message;
};

template <class T>
using SqlResult = std::expected<T, SqlError>;

using kelvodrim::debug_quoted;

// The seam to the program's error type: AppError::database, wrapping the error whole.
AppError database_error(SqlError error);

}  // namespace kelvodrim::db
