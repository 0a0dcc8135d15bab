#pragma once
// The migration runner and the migrations embedded at build time.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "db/safety/pool.hpp"
#include "db/sqlite/sql_error.hpp"
#include "error.hpp"

namespace kelvodrim::db {

struct Migration {
    std::int64_t version;
    std::string_view description;
    std::string_view sql;
    std::span<const std::uint8_t> checksum;  // SHA-384 of `sql`, byte for byte
};

// The files of migrations/, in version order, with checksums computed by the build.
std::span<const Migration> embedded_migrations();

// One row per applied migration: version, description, installed_on, success, checksum,
// execution_time (-1 while its transaction runs, then nanoseconds).
inline constexpr std::string_view kMigrationsTable = "_schema_migrations";

enum class MigrateErrorKind : unsigned char {
    Execute,          // SQLite failed, or no connection
    Dirty,            // a row with success false
    VersionMissing,   // a stored version this program does not have
    VersionMismatch,  // a stored checksum that differs from the embedded one
    ForeignFile,      // no bookkeeping table, and tables of another program
};

class MigrateError final : public ErrorSource {
public:
    static MigrateError execute(SqlError error);
    static MigrateError dirty(std::int64_t version);
    static MigrateError version_missing(std::int64_t version);
    static MigrateError version_mismatch(std::int64_t version);
    static MigrateError foreign_file();

    MigrateErrorKind kind() const noexcept { return m_kind; }
    std::int64_t version() const noexcept { return m_version; }
    std::string message() const override;
    std::string debug() const override;
    std::string person_text() const override;

private:
    MigrateError(MigrateErrorKind kind, std::int64_t version, std::optional<SqlError> cause);
    MigrateErrorKind m_kind;
    std::int64_t m_version;
    std::optional<SqlError> m_cause;
};

// Brings the file up to `migrations` on one connection of the pool. It reads first (the
// bookkeeping table, the dirty check, known versions and checksums; a file without the table
// that holds anything is another program's): nothing to do writes nothing. Else, in one write
// transaction, the same reads again, the bookkeeping table, and every missing migration with
// its row; each execution_time written after the commit. A refusal or a failure leaves the
// file as it was.
std::expected<void, MigrateError> run_migrations(DbPool& pool,
                                                 std::span<const Migration> migrations);

// The same reads on the file's own bytes alone, before anything opens it to write (a file in
// another journal mode would be changed by the opening itself): a file the runner would refuse
// is refused here. What cannot be read this way is left to the opening.
std::expected<void, MigrateError> check_file_alone(const std::filesystem::path& db_path,
                                                   std::span<const Migration> migrations);

// The seam to the program's error type: AppError::migration, wrapping the error whole.
AppError migration_error(MigrateError error);

}  // namespace kelvodrim::db
