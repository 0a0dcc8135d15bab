/*
 * Builds a SqlError for each failure kind and renders it as text. SQLite failures are read off the
 * connection: the extended code, SQLite's message and an errno. When SQLite gives no errno for an
 * I/O or open failure, file_errno asks the file system instead. The other kinds carry a fixed
 * message or one built around the column name. debug() lays out each kind with its fields quoted,
 * and database_error hands a finished error to the program's AppError.
 */
#include "db/sqlite/sql_error.hpp"

#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace kelvodrim::db {
namespace {

// SQLite's system errno is the thread's errno when it gets to asking, which for a write refused
// by an immutable file or log is 0 here. Then the file, its log and its folder are asked whether
// they take writes, and the disk whether it has room: what the person has to mend.
int file_errno(sqlite3* db) {
    // An empty or missing filename, as for an in-memory database, leaves no file to ask, so no
    // errno is given.
    const char* name = sqlite3_db_filename(db, "main");
    if (name == nullptr || *name == '\0') return 0;
    const std::filesystem::path file(name);
    for (const std::filesystem::path& path :
         {file, std::filesystem::path(file.string() + "-wal"), file.parent_path()}) {
        // ENOENT is passed over, since a missing log or file is not a refusal to write. The first
        // other failure's errno is returned, checked in the order file, -wal log, folder.
        if (access(path.c_str(), W_OK) != 0 && errno != ENOENT) return errno;
    }
    struct statvfs disk {};
    // Only a disk with no blocks left for unprivileged use counts as full. A failed statvfs gives
    // no answer and falls through to 0.
    if (statvfs(file.parent_path().c_str(), &disk) == 0 && disk.f_bavail == 0) return ENOSPC;
    return 0;
}

}  // namespace

SqlError::SqlError(SqlErrorKind kind, int code, std::string column, std::string message)
    : m_kind(kind), m_code(code), m_column(std::move(column)), m_message(std::move(message)) {}

SqlError SqlError::sqlite(int code, std::string message, int system_errno) {
    // Only this factory sets m_errno; every other kind keeps 0.
    SqlError error{SqlErrorKind::Sqlite, code, {}, std::move(message)};
    error.m_errno = system_errno;
    return error;
}
SqlError SqlError::of_connection(sqlite3* db, int code) {
    const int extended = sqlite3_extended_errcode(db);
    // The extended code wins when SQLite has one; the passed `code` is only the fallback.
    if (extended != 0) code = extended;
    int system = sqlite3_system_errno(db);
    // An extended code keeps its primary code in the low byte: SQLITE_IOERR_WRITE is 778, and 778
    // & 0xff is 10, SQLITE_IOERR.
    const int primary = code & 0xff;
    // Only I/O and open failures that came with no errno go on to the file-system check.
    if (system == 0 && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN))
        system = file_errno(db);
    return sqlite(code, sqlite3_errmsg(db), system);
}

SqlError SqlError::pool_timed_out() {
    return {
        SqlErrorKind::PoolTimedOut, 0, {}, "pool timed out while waiting for an open connection"};
}
SqlError SqlError::pool_closed() {
    return {SqlErrorKind::PoolClosed, 0, {}, "attempted to acquire a connection on a closed pool"};
}
SqlError SqlError::row_not_found() {
    return {SqlErrorKind::RowNotFound, 0, {}, "no rows returned by a query that expected a row"};
}
SqlError SqlError::column_not_found(std::string_view column) {
    return {SqlErrorKind::ColumnNotFound, 0, std::string(column),
            "no column found for name: " + std::string(column)};
}
SqlError SqlError::type_mismatch(std::string_view column, std::string_view expected,
                                 std::string_view found) {
    return {SqlErrorKind::TypeMismatch, 0, std::string(column),
            "mismatched types; column " + debug_quoted(column) + " expects " +
                std::string(expected) + " but holds " + std::string(found)};
}
SqlError SqlError::column_decode(std::string_view column, std::string message) {
    return {SqlErrorKind::ColumnDecode, 0, std::string(column),
            "error decoding column " + debug_quoted(column) + ": " + message};
}
SqlError SqlError::invalid_path(std::string message) {
    return {SqlErrorKind::InvalidPath, 0, {}, std::move(message)};
}

std::string SqlError::message() const {
    return m_message;
}

std::string SqlError::debug() const {
    switch (m_kind) {
        case SqlErrorKind::Sqlite:
            // The errno part is left out entirely when it is 0.
            return "Sqlite { code: " + std::to_string(m_code) +
                   (m_errno != 0 ? ", errno: " + std::to_string(m_errno) : std::string()) +
                   ", message: " + debug_quoted(m_message) + " }";
        case SqlErrorKind::PoolTimedOut:
            return "PoolTimedOut";
        case SqlErrorKind::PoolClosed:
            return "PoolClosed";
        case SqlErrorKind::RowNotFound:
            return "RowNotFound";
        case SqlErrorKind::ColumnNotFound:
            return "ColumnNotFound(" + debug_quoted(m_column) + ")";
        case SqlErrorKind::TypeMismatch:
            return "TypeMismatch { column: " + debug_quoted(m_column) +
                   ", message: " + debug_quoted(m_message) + " }";
        case SqlErrorKind::ColumnDecode:
            return "ColumnDecode { column: " + debug_quoted(m_column) +
                   ", message: " + debug_quoted(m_message) + " }";
        case SqlErrorKind::InvalidPath:
            return "InvalidPath(" + debug_quoted(m_message) + ")";
    }
    // Reached only for a kind value outside the enumerators.
    return "SqlError";
}

AppError database_error(SqlError error) {
    // The error is moved into a shared const object, so every holder of the AppError sees the same
    // SqlError.
    return AppError::database(std::make_shared<const SqlError>(std::move(error)));
}

}  // namespace kelvodrim::db
