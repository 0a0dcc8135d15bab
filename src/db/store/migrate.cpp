/*
 * Plans and applies the program's schema migrations on a SQLite file, and records each applied
 * migration in a bookkeeping table. plan reads the file and returns the migrations it lacks, in
 * version order. It refuses a file that has no bookkeeping table but holds other objects, a file
 * with a row marked unsuccessful, a file with a stored version absent from the list, and a file
 * whose stored checksum differs from the list's. run_migrations calls plan once to skip all
 * writes, then again inside a write transaction, then applies each missing migration with its row,
 * commits, and fills in the timings. check_file_alone runs the same plan on a file_alone
 * connection and lets SQLite failures through, while MigrateError and migration_error carry each
 * refusal into AppError.
 */
#include "db/store/migrate.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "base/try.hpp"
#include "db/sqlite/transaction.hpp"

namespace kelvodrim::db {
namespace {

// Executed only after plan inside the transaction finds something missing; IF NOT EXISTS lets it
// run on a file that already has the table.
constexpr std::string_view kCreateTable =
    "CREATE TABLE IF NOT EXISTS _schema_migrations (\n"
    "    version BIGINT PRIMARY KEY,\n"
    "    description TEXT NOT NULL,\n"
    "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
    "    success BOOLEAN NOT NULL,\n"
    "    checksum BLOB NOT NULL,\n"
    "    execution_time BIGINT NOT NULL\n"
    ")";
// Whether this row exists picks plan's path: a fresh or foreign file, or the checks of stored
// rows.
constexpr std::string_view kHasTable =
    "SELECT 1 AS present FROM sqlite_schema WHERE type = 'table' AND name = '_schema_migrations'";
// The lowest version with success false; plan refuses the whole file with it as Dirty before
// looking at any other row.
constexpr std::string_view kFirstDirty =
    "SELECT version FROM _schema_migrations WHERE success = false ORDER BY version LIMIT 1";
constexpr std::string_view kApplied =
    "SELECT version, checksum FROM _schema_migrations ORDER BY version";
// Every row is written with success TRUE and execution_time -1; kSetTime replaces the -1 after the
// commit, so a run stopped between the two keeps -1.
constexpr std::string_view kInsert =
    "INSERT INTO _schema_migrations (version, description, success, checksum, execution_time) "
    "VALUES (?1, ?2, TRUE, ?3, -1)";
constexpr std::string_view kSetTime =
    "UPDATE _schema_migrations SET execution_time = ?1 WHERE version = ?2";

SqlResult<std::int64_t> read_version(const Row& row) {
    return row.integer("version");
}

// A stored row's version and checksum, as plan compares them with the embedded list.
struct Applied {
    std::int64_t version;
    std::vector<std::uint8_t> checksum;
};

SqlResult<Applied> read_applied(const Row& row) {
    auto version = KELVODRIM_TRY(row.integer("version"));
    auto checksum = KELVODRIM_TRY(row.blob("checksum"));
    return Applied{version, std::move(checksum)};
}

// Anything in the file's schema but SQLite's own tables.
constexpr std::string_view kHasSchema =
    "SELECT 1 AS present FROM sqlite_schema WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' LIMIT 1";

// What the file lacks of `migrations`, in version order, or why it is refused. Only reads, so it
// runs as well on a look at the file alone as inside the write transaction that applies them.
std::expected<std::vector<const Migration*>, MigrateError> plan(
    Connection& connection, std::span<const Migration> migrations) {
    // Pointers into the caller's span are sorted so the result is in version order whatever order
    // was passed, e.g. versions 3,1,2 come out 1,2,3; they are valid only while that span is.
    std::vector<const Migration*> ordered;
    for (const Migration& m : migrations) ordered.push_back(&m);
    std::sort(ordered.begin(), ordered.end(),
              [](const Migration* a, const Migration* b) { return a->version < b->version; });
    // Only whether a row comes back is used; the value of the column is never read.
    const auto present_of = [](const Row& row) { return row.integer("present"); };

    const auto present = KELVODRIM_TRY_WITH(connection.fetch_optional(kHasTable, {}, present_of),
                                            MigrateError::execute);
    if (!present) {
        // No bookkeeping: an empty file is set up; one that holds anything is another
        // program's, and is left as it is.
        const auto schema = KELVODRIM_TRY_WITH(
            connection.fetch_optional(kHasSchema, {}, present_of), MigrateError::execute);
        // Any object whose name lacks the sqlite_ prefix counts, so even a lone index or view
        // refuses the file.
        if (schema) return std::unexpected(MigrateError::foreign_file());
        // A file with nothing in it gets every migration.
        return ordered;
    }

    const auto dirty = KELVODRIM_TRY_WITH(connection.fetch_optional(kFirstDirty, {}, read_version),
                                          MigrateError::execute);
    if (dirty) return std::unexpected(MigrateError::dirty(*dirty));

    auto applied_rows =
        KELVODRIM_TRY_WITH(connection.fetch_all(kApplied, {}, read_applied), MigrateError::execute);
    // Keyed by version, so the stored rows are walked in ascending order below.
    std::map<std::int64_t, std::vector<std::uint8_t>> applied;
    for (auto& row : applied_rows) applied.emplace(row.version, std::move(row.checksum));

    // Checked before any checksum, e.g. stored 1,2,3 against a list of 1,2 gives
    // VersionMissing(3).
    for (const auto& [version, checksum] : applied) {
        const bool known = std::any_of(migrations.begin(), migrations.end(),
                                       [&](const Migration& m) { return m.version == version; });
        if (!known) return std::unexpected(MigrateError::version_missing(version));
    }

    std::vector<const Migration*> missing;
    for (const Migration* migration : ordered) {
        if (auto stored = applied.find(migration->version); stored != applied.end()) {
            // The four-iterator std::equal also compares lengths, so a stored checksum of another
            // length is a mismatch too.
            if (!std::equal(stored->second.begin(), stored->second.end(),
                            migration->checksum.begin(), migration->checksum.end())) {
                return std::unexpected(MigrateError::version_mismatch(migration->version));
            }
            continue;
        }
        // Only versions with no stored row are missing, e.g. stored 1,2 against 1..4 gives [3,4];
        // stored 1,3 against 1..3 gives [2], applied after 3.
        missing.push_back(migration);
    }
    return missing;
}

}  // namespace

MigrateError::MigrateError(MigrateErrorKind kind, std::int64_t version,
                           std::optional<SqlError> cause)
    : m_kind(kind), m_version(version), m_cause(std::move(cause)) {}

// Only Execute carries a cause, and message and debug dereference m_cause only for this kind.
MigrateError MigrateError::execute(SqlError error) {
    return {MigrateErrorKind::Execute, 0, std::move(error)};
}
MigrateError MigrateError::dirty(std::int64_t version) {
    return {MigrateErrorKind::Dirty, version, std::nullopt};
}
MigrateError MigrateError::version_missing(std::int64_t version) {
    return {MigrateErrorKind::VersionMissing, version, std::nullopt};
}
MigrateError MigrateError::version_mismatch(std::int64_t version) {
    return {MigrateErrorKind::VersionMismatch, version, std::nullopt};
}
MigrateError MigrateError::foreign_file() {
    return {MigrateErrorKind::ForeignFile, 0, std::nullopt};
}

std::string MigrateError::message() const {
    const std::string version = std::to_string(m_version);
    switch (m_kind) {
        case MigrateErrorKind::Execute:
            return "while executing migrations: " + m_cause->message();
        case MigrateErrorKind::Dirty:
            return "migration " + version +
                   " is partially applied; repair the file and remove its row from " +
                   std::string(kMigrationsTable);
        case MigrateErrorKind::VersionMissing:
            return "migration " + version +
                   " was applied to this file but is unknown to this program";
        case MigrateErrorKind::VersionMismatch:
            return "migration " + version + " was applied to this file with a different text";
        case MigrateErrorKind::ForeignFile:
            return "the file holds another program's tables and no " +
                   std::string(kMigrationsTable) + "; it is left as it is";
    }
    // Reached only for a value outside the enum's listed kinds.
    return "migration failed";
}

std::string MigrateError::person_text() const {
    if (m_kind == MigrateErrorKind::ForeignFile)
        return "db.sqlite boshqa dasturning fayli va o'zgartirilmadi; uni boshqa joyga ko'chiring";
    // Every kind but ForeignFile has no text for the person.
    return {};
}

std::string MigrateError::debug() const {
    const std::string version = std::to_string(m_version);
    switch (m_kind) {
        case MigrateErrorKind::Execute:
            return "Execute(" + m_cause->debug() + ")";
        case MigrateErrorKind::Dirty:
            return "Dirty(" + version + ")";
        case MigrateErrorKind::VersionMissing:
            return "VersionMissing(" + version + ")";
        case MigrateErrorKind::VersionMismatch:
            return "VersionMismatch(" + version + ")";
        case MigrateErrorKind::ForeignFile:
            return "ForeignFile";
    }
    return "MigrateError";
}

std::expected<void, MigrateError> run_migrations(DbPool& pool,
                                                 std::span<const Migration> migrations) {
    auto lease = KELVODRIM_TRY_WITH(pool.acquire(), MigrateError::execute);
    Connection& connection = *lease;
    // A start with nothing to migrate writes nothing.
    if (KELVODRIM_TRY(plan(connection, migrations)).empty()) return {};

    // The bookkeeping table and every missing migration in one write transaction, planned
    // again inside it: a refused or failed start leaves the file as it was, and a copy started
    // at the same moment waits here for this one's migrations and then finds them applied.
    auto transaction = KELVODRIM_TRY_WITH(Transaction::begin(connection), MigrateError::execute);
    // Planned again with the transaction open, so a concurrent start that got there first is seen
    // as applied, and an empty result returns before any write.
    const auto missing = KELVODRIM_TRY(plan(connection, migrations));
    if (missing.empty()) return {};
    // Created only after the second plan finds something missing.
    KELVODRIM_TRY_WITH(connection.execute(kCreateTable), MigrateError::execute);
    // Collected here and written only after the commit, because each row's execution_time stays -1
    // until then.
    std::vector<std::pair<std::int64_t, std::chrono::nanoseconds>> times;
    for (const Migration* migration : missing) {
        // Each timing covers the migration's batch and its bookkeeping insert.
        const auto start = std::chrono::steady_clock::now();
        // A failure returns before the commit, so nothing from this run is committed, including
        // migrations applied earlier in the loop.
        KELVODRIM_TRY_WITH(connection.execute_batch(migration->sql), MigrateError::execute);
        KELVODRIM_TRY_WITH(connection.execute(kInsert, {migration->version, migration->description,
                                                        Arg::blob(migration->checksum)}),
                           MigrateError::execute);
        times.emplace_back(migration->version, std::chrono::steady_clock::now() - start);
    }
    KELVODRIM_TRY_WITH(transaction.commit(), MigrateError::execute);
    // These updates run one by one after the commit; if one fails, an error is returned even
    // though the migrations are already committed.
    for (const auto& [version, elapsed] : times) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
        KELVODRIM_TRY_WITH(connection.execute(kSetTime, {static_cast<std::int64_t>(ns), version}),
                           MigrateError::execute);
    }
    return {};
}

std::expected<void, MigrateError> check_file_alone(const std::filesystem::path& db_path,
                                                   std::span<const Migration> migrations) {
    ConnectOptions options;
    options.path = db_path.string();
    options.file_alone = true;
    auto connection = Connection::open(options);
    // A file SQLite cannot open in this mode passes here and is left to the program's own opening
    // to report.
    if (!connection) return {};
    auto planned = plan(**connection, migrations);
    // What SQLite cannot read here is left to the program's own opening to report.
    if (!planned && planned.error().kind() != MigrateErrorKind::Execute)
        return std::unexpected(std::move(planned.error()));
    return {};
}

// Shared as const so every copy of the AppError points to the same MigrateError.
AppError migration_error(MigrateError error) {
    return AppError::migration(std::make_shared<const MigrateError>(std::move(error)));
}

}  // namespace kelvodrim::db
