/*
 * Turns a command's result into its reply. The reply_json overloads give the JSON text of each
 * result type. failure_reply builds the error reply and attaches a FileFault when the failure came
 * from SQLite's file layer.
 */
#include "commands/reply.hpp"

#include <sqlite3.h>

#include <cerrno>

#include "db/sqlite/sql_error.hpp"

namespace kelvodrim::commands {

std::optional<FileFault> file_fault(const AppError& error) {
    if (error.kind() != ErrorKind::Database) return std::nullopt;
    const auto* sql = dynamic_cast<const db::SqlError*>(error.source());
    if (sql == nullptr || sql->kind() != db::SqlErrorKind::Sqlite) return std::nullopt;
    const int code = sql->sqlite_code();
    // Extended result codes keep the primary code in their low eight bits, so SQLITE_IOERR_WRITE,
    // for example, reduces to SQLITE_IOERR.
    const int primary = code & 0xff;
    // SQLite reads the thread's errno as it stands, so it tells only for a failure of the OS.
    const bool from_os = primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN;
    const int os = from_os ? sql->system_errno() : 0;
    // Tested first because this extended code's primary code is SQLITE_READONLY, which the test
    // below would report as CannotWrite.
    if (code == SQLITE_READONLY_DBMOVED) return FileFault::Replaced;
    // A write that fails with errno ENOSPC arrives as SQLITE_IOERR, and this test reports it as
    // DiskFull rather than DiskError.
    if (primary == SQLITE_FULL || os == ENOSPC || os == EDQUOT) return FileFault::DiskFull;
    if (primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM ||
        primary == SQLITE_AUTH || os == EACCES || os == EPERM || os == EROFS)
        return FileFault::CannotWrite;
    // Any other failure of the file layer: what SQLite calls a disk I/O error.
    if (primary == SQLITE_IOERR) return FileFault::DiskError;
    return std::nullopt;
}

ErrorReply failure_reply(AppError&& error) {
    // The fault is read before the error is moved into to_invoke_error, which takes it over.
    const std::optional<FileFault> fault = file_fault(error);
    ErrorReply reply = to_invoke_error(std::move(error));
    reply.cause = fault;
    return reply;
}

std::string reply_json(const Project& project) {
    std::string out;
    serialize_project(project, out);
    return out;
}

std::string reply_json(const TimeEntry& entry) {
    std::string out;
    serialize_time_entry(entry, out);
    return out;
}

std::string reply_json(const std::optional<TimeEntry>& entry) {
    return entry ? reply_json(*entry) : reply_json(Null{});
}

std::string reply_json(const std::vector<Project>& projects) {
    std::string out;
    serialize_projects(projects, out);
    return out;
}

std::string reply_json(const std::vector<TimeEntry>& entries) {
    std::string out;
    serialize_time_entries(entries, out);
    return out;
}

std::string reply_json(const std::vector<ActivitySnapshot>& snapshots) {
    std::string out;
    serialize_activity_snapshots(snapshots, out);
    return out;
}

std::string reply_json(Null) {
    return "null";
}

std::string reply_json(JsonText&& json) {
    return std::move(json.text);
}

}  // namespace kelvodrim::commands
