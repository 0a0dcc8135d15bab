// Opening the database on real files: first and later starts, refused files.

#include "db/store/open.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite/connection.hpp"
#include "db/store/migrate.hpp"
#include "support/temp_dir.hpp"

namespace kelvodrim::db {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

SqlResult<std::string> text_of(const Row& row) {
    return row.text("v");
}
SqlResult<std::int64_t> integer_of(const Row& row) {
    return row.integer("v");
}

// A second, plain connection for looking at (or tampering with) a file.
std::unique_ptr<Connection> inspect(const std::filesystem::path& db_path) {
    ConnectOptions options;
    options.path = db_path.string();
    options.create_if_missing = false;
    options.journal_mode.clear();
    auto connection = Connection::open(options);
    if (!connection) ADD_FAILURE() << connection.error().debug();
    return std::move(*connection);
}

std::vector<std::string> texts(Connection& c, std::string_view sql) {
    auto rows = c.fetch_all(sql, {}, text_of);
    EXPECT_TRUE(rows) << rows.error().debug();
    return rows ? *rows : std::vector<std::string>{};
}

std::string bookkeeping(Connection& c) {
    return texts(c,
                 "SELECT version || '|' || description || '|' || installed_on || '|' || success || "
                 "'|' || hex(checksum) || '|' || execution_time AS v FROM _schema_migrations")
        .at(0);
}

TEST(OpenPool, FirstStartCreatesTheSchemaAndOneBookkeepingRow) {
    TempDir dir;
    const auto db_path = dir.path() / "db.sqlite";
    {
        auto pool = open_pool(db_path);
        ASSERT_TRUE(pool) << format_app_error_debug(pool.error());
        EXPECT_EQ((*pool)->size(), 1U);
        EXPECT_EQ((*pool)->idle(), 1U);
    }
    auto c = inspect(db_path);
    EXPECT_EQ(texts(*c, "SELECT name AS v FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
              (std::vector<std::string>{"_schema_migrations", "projects", "tasks", "tags",
                                        "time_entries", "time_entry_tags", "activity_snapshots",
                                        "targets", "expenses", "invoices", "settings"}));
    EXPECT_EQ(texts(*c,
                    "SELECT name AS v FROM sqlite_master WHERE type = 'index' AND sql IS NOT "
                    "NULL ORDER BY rowid"),
              (std::vector<std::string>{
                  "idx_projects_archived", "idx_tasks_project", "idx_entries_started",
                  "idx_entries_ended", "idx_entries_project", "idx_entries_one_running",
                  "idx_entry_tags_tag", "idx_activity_captured", "idx_activity_unconverted",
                  "idx_targets_active", "idx_expenses_project", "idx_expenses_incurred"}));
    EXPECT_EQ(texts(*c,
                    "SELECT key || '=' || value AS v FROM settings WHERE updated_at IS NOT "
                    "NULL AND key != 'fold_stamps' ORDER BY rowid"),
              (std::vector<std::string>{
                  "theme=\"system\"", "idle_timeout_min=5", "auto_tracker_enabled=false",
                  "auto_tracker_interval_sec=30", "hotkey_toggle=\"CommandOrControl+Shift+S\"",
                  "hotkey_manual=\"CommandOrControl+Shift+M\"", "pomodoro_enabled=false",
                  "pomodoro_focus_min=25", "pomodoro_break_min=5", "timezone=null"}));
    // The first fold's stamps: the unstamped file's, then the one in the header.
    EXPECT_EQ(
        texts(*c, "SELECT value AS v FROM settings WHERE key = 'fold_stamps'"),
        (std::vector<std::string>{
            "[0," +
            texts(*c, "SELECT CAST(user_version AS TEXT) AS v FROM pragma_user_version").at(0) +
            "]"}));

    const auto& init = embedded_migrations().front();
    auto row = c->fetch_one(
        "SELECT version, description, success, checksum, execution_time, installed_on FROM "
        "_schema_migrations",
        {}, [](const Row& r) -> SqlResult<bool> {
            EXPECT_EQ(*r.integer("version"), 20260601000000);
            EXPECT_EQ(*r.text("description"), "init");
            EXPECT_EQ(*r.integer("success"), 1);
            EXPECT_EQ(r.blob("checksum")->size(), 48U);
            EXPECT_GE(*r.integer("execution_time"), 0);
            EXPECT_TRUE(r.instant("installed_on"));
            return true;
        });
    ASSERT_TRUE(row) << row.error().debug();
    auto checksum = c->fetch_one("SELECT checksum AS v FROM _schema_migrations", {},
                                 [](const Row& r) { return r.blob("v"); });
    EXPECT_TRUE(
        std::equal(checksum->begin(), checksum->end(), init.checksum.begin(), init.checksum.end()));
    EXPECT_EQ(texts(*c, "SELECT journal_mode AS v FROM pragma_journal_mode").at(0), "wal");
}

TEST(OpenPool, SecondStartWritesNothing) {
    TempDir dir;
    const auto db_path = dir.path() / "db.sqlite";
    ASSERT_TRUE(open_pool(db_path));
    const std::string bytes = read_bytes(db_path);
    const std::string row = bookkeeping(*inspect(db_path));
    const auto stamps_sql = "SELECT value AS v FROM settings WHERE key = 'fold_stamps'";
    const auto first_stamps = texts(*inspect(db_path), stamps_sql).at(0);

    auto again = open_pool(db_path);
    ASSERT_TRUE(again) << format_app_error_debug(again.error());
    auto c = inspect(db_path);
    EXPECT_EQ(c->fetch_one("SELECT count(*) AS v FROM settings WHERE key != 'fold_stamps'", {},
                           integer_of),
              10);
    EXPECT_EQ(bookkeeping(*c), row);
    // Every start gives the file a stamp of its own (the header's user version and application
    // id fields, with the change counter SQLite keeps beside them, and the fold stamps the
    // settings keep, one more) and nothing else.
    const auto stamps = texts(*c, stamps_sql).at(0);
    EXPECT_EQ(stamps.substr(0, first_stamps.size() - 1) + "]", first_stamps);
    EXPECT_EQ(
        stamps.substr(first_stamps.size() - 1),
        "," + texts(*c, "SELECT CAST(user_version AS TEXT) AS v FROM pragma_user_version").at(0) +
            "]");
    again->reset();
    c.reset();
    std::string now = read_bytes(db_path);
    ASSERT_EQ(now.size(), bytes.size());
    for (const std::size_t field : {24, 60, 68, 92}) now.replace(field, 4, bytes, field, 4);
    // Page 1 beyond those fields, and every page but the one the settings lie on.
    std::size_t changed = 0;
    for (std::size_t at = 0; at < now.size(); at += 4096)
        changed += now.compare(at, 4096, bytes, at, 4096) != 0 ? 1 : 0;
    EXPECT_EQ(now.substr(0, 4096), bytes.substr(0, 4096));
    EXPECT_EQ(changed, 1U);
}

// A tampered bookkeeping table is refused, and the refusal changes nothing in the file.
TEST(OpenPool, RefusesATamperedBookkeepingTable) {
    struct Case {
        const char* name;
        const char* tamper;
        const char* debug;
    };
    const Case cases[] = {
        {"dirty row", "UPDATE _schema_migrations SET success = 0", "Dirty(20260601000000)"},
        // The dirty check comes before the checksums are compared.
        {"dirty and changed", "UPDATE _schema_migrations SET success = 0, checksum = zeroblob(48)",
         "Dirty(20260601000000)"},
        {"unknown version",
         "INSERT INTO _schema_migrations VALUES (20990101000000, 'later', "
         "CURRENT_TIMESTAMP, 1, x'00', 5)",
         "VersionMissing(20990101000000)"},
        {"changed checksum", "UPDATE _schema_migrations SET checksum = zeroblob(48)",
         "VersionMismatch(20260601000000)"},
        {"shorter checksum", "UPDATE _schema_migrations SET checksum = substr(checksum, 1, 47)",
         "VersionMismatch(20260601000000)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        const auto db_path = dir.path() / "db.sqlite";
        ASSERT_TRUE(open_pool(db_path));
        {
            // Into the file, as the sqlite3 tool leaves a change when it closes.
            auto tamperer = inspect(db_path);
            ASSERT_TRUE(tamperer->execute(test.tamper));
            ASSERT_TRUE(tamperer->checkpoint(CheckpointMode::Truncate, true));
        }
        const std::string bytes = read_bytes(db_path);

        auto pool = open_pool(db_path);
        ASSERT_FALSE(pool);
        EXPECT_EQ(pool.error().kind(), ErrorKind::Migration);
        EXPECT_EQ(format_app_error_display(pool.error()), "Migratsiya xatosi");
        EXPECT_EQ(pool.error().source()->debug(), test.debug);
        EXPECT_EQ(read_bytes(db_path), bytes);
    }
}

TEST(OpenPool, ConnectFailuresAreDatabaseErrorsAndLeaveTheFileAlone) {
    TempDir dir;
    // A file standing where the data folder should be.
    const auto blocker = dir.path() / "dev.kelvodrim.tracker";
    write_bytes(blocker, "not a folder");
    auto in_file = open_pool(blocker / "db.sqlite");
    ASSERT_FALSE(in_file);
    EXPECT_EQ(in_file.error().kind(), ErrorKind::Database);
    EXPECT_EQ(read_bytes(blocker), "not a folder");

    // A file that is no database.
    const auto foreign = dir.path() / "db.sqlite";
    const std::string text(4096, 'x');
    write_bytes(foreign, text);
    auto not_db = open_pool(foreign);
    ASSERT_FALSE(not_db);
    EXPECT_EQ(not_db.error().kind(), ErrorKind::Database);
    EXPECT_EQ(format_app_error_display(not_db.error()), "Database xatosi");
    EXPECT_NE(not_db.error().source()->debug().find("file is not a database"), std::string::npos)
        << not_db.error().source()->debug();
    EXPECT_EQ(read_bytes(foreign), text);
}

TEST(OpenPool, RefusesAPathThatIsNotUtf8) {
    TempDir dir;
    const auto db_path = dir.path() / "db-\xff.sqlite";
    auto pool = open_pool(db_path);
    ASSERT_FALSE(pool);
    EXPECT_EQ(pool.error().kind(), ErrorKind::Database);
    EXPECT_FALSE(std::filesystem::exists(db_path));
}

// Another program holds the file locked past the busy timeout: the opening gives up with
// SQLite's busy error and the file stays as it was.
TEST(OpenPool, ALockHeldElsewhereEndsInADatabaseErrorAfterTheBusyTimeout) {
    TempDir dir;
    const auto db_path = dir.path() / "db.sqlite";
    ConnectOptions other;
    other.path = db_path.string();
    other.journal_mode.clear();
    other.busy_timeout = std::chrono::milliseconds(0);
    auto holder = std::move(*Connection::open(other));
    // Nothing committed yet: the file is still empty, so it is no other program's file.
    ASSERT_TRUE(holder->execute_batch(
        "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; CREATE TABLE mine (x);"));
    const std::string bytes = read_bytes(db_path);

    const auto start = std::chrono::steady_clock::now();
    auto pool = open_pool(db_path);
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(pool);
    EXPECT_EQ(pool.error().kind(), ErrorKind::Database);
    EXPECT_NE(pool.error().source()->debug().find("database is locked"), std::string::npos)
        << pool.error().source()->debug();
    EXPECT_GE(waited, std::chrono::seconds(4)) << "the busy timeout was not waited for";
    EXPECT_EQ(read_bytes(db_path), bytes);
}

// The bookkeeping table comes with the migration, in its transaction: a failed one leaves the
// file with nothing in it, set up again at the next start.
TEST(OpenPool, AFailedMigrationLeavesNothingAndIsRetried) {
    TempDir dir;
    const auto db_path = dir.path() / "db.sqlite";
    const std::uint8_t checksum[48] = {};
    const Migration broken[] = {
        {1, "broken", "CREATE TABLE first (x); INSERT INTO first VALUES (1); CREATE TABLE (",
         checksum}};
    auto failed = open_pool(db_path, broken, pool_options());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), ErrorKind::Migration);
    EXPECT_EQ(texts(*inspect(db_path), "SELECT name AS v FROM sqlite_master"),
              std::vector<std::string>{});
    auto retried = open_pool(db_path);
    ASSERT_TRUE(retried) << format_app_error_debug(retried.error());
}

// Every file in the folder with a hash of its bytes, but SQLite's index of the log, which any
// look at a file in write-ahead mode rebuilds.
std::map<std::string, std::size_t> folder_bytes(const std::filesystem::path& folder) {
    std::map<std::string, std::size_t> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with("-shm")) out[name] = std::hash<std::string>{}(read_bytes(entry.path()));
    }
    return out;
}

// A file of another program (a plain connection, SQLite's own journal and checkpoints).
void foreign_file(const std::filesystem::path& db_path, const char* journal, const char* sql) {
    ConnectOptions options;
    options.path = db_path.string();
    options.journal_mode = journal;
    auto connection = Connection::open(options);
    ASSERT_TRUE(connection) << connection.error().debug();
    ASSERT_TRUE((*connection)->execute_batch(sql));
}

// A file that holds another program's tables and none of the bookkeeping is refused before
// anything of the program writes to it: not a byte of the file, nor of the log beside it, is
// changed, and the set-up failure says what it is.
TEST(OpenPool, RefusesAnotherProgramsFileUnchanged) {
    struct Case {
        const char* name;
        const char* journal;
        const char* sql;
    };
    const char* kStamped = "PRAGMA user_version = 7; PRAGMA application_id = 1234;";
    const Case cases[] = {
        {"no table names in common", "DELETE",
         "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes (body) "
         "VALUES ('bir'); PRAGMA user_version = 7; PRAGMA application_id = 1234;"},
        {"its own projects table", "DELETE",
         "CREATE TABLE projects (id TEXT, title TEXT); INSERT INTO projects VALUES ('p', 't'); "
         "PRAGMA user_version = 7;"},
        {"a view only", "DELETE", "CREATE VIEW answer AS SELECT 42;"},
        {"in write-ahead mode, folded", "WAL",
         "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('bir'); "
         "PRAGMA wal_checkpoint(TRUNCATE);"},
        // The file alone holds no table yet: the log it grew on tells.
        {"in write-ahead mode, its tables in its log only", "WAL",
         "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('bir');"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        const auto db_path = dir.path() / "db.sqlite";
        foreign_file(db_path, test.journal, test.sql);
        if (std::string_view(test.journal) == "DELETE") foreign_file(db_path, "", kStamped);
        if (::testing::Test::HasFatalFailure()) return;
        const auto before = folder_bytes(dir.path());

        auto pool = open_pool(db_path);
        ASSERT_FALSE(pool);
        EXPECT_EQ(pool.error().kind(), ErrorKind::Migration);
        EXPECT_EQ(pool.error().source()->debug(), "ForeignFile");
        EXPECT_EQ(format_app_error_display(pool.error()),
                  "Migratsiya xatosi: db.sqlite boshqa dasturning fayli va o'zgartirilmadi; uni "
                  "boshqa joyga ko'chiring");
        EXPECT_EQ(folder_bytes(dir.path()), before);
    }
}

// What holds nothing is set up as a new file: no file, an empty one, a database with no table.
TEST(OpenPool, SetsUpAFileThatHoldsNothing) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
    };
    const Case cases[] = {
        {"no file", [](const std::filesystem::path&) {}},
        {"an empty file", [](const std::filesystem::path& db) { write_bytes(db, ""); }},
        {"a database with no table",
         [](const std::filesystem::path& db) {
             foreign_file(db, "DELETE", "PRAGMA user_version = 7; PRAGMA application_id = 1234;");
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        const auto db_path = dir.path() / "db.sqlite";
        test.make(db_path);
        auto pool = open_pool(db_path);
        ASSERT_TRUE(pool) << format_app_error_debug(pool.error());
        EXPECT_EQ(
            (*pool)->fetch_one("SELECT count(*) AS v FROM settings WHERE key != 'fold_stamps'", {},
                               integer_of),
            10);
    }
}

// The build embeds the file byte for byte, with the SHA-384 of those bytes.
TEST(EmbeddedMigrations, MatchTheFileAndItsChecksum) {
    const auto migrations = embedded_migrations();
    ASSERT_EQ(migrations.size(), 1U);
    const Migration& init = migrations.front();
    EXPECT_EQ(init.version, 20260601000000);
    EXPECT_EQ(init.description, "init");
    const std::string file = read_bytes(std::filesystem::path(KELVODRIM_SOURCE_DIR) /
                                        "migrations/20260601000000_init.sql");
    EXPECT_EQ(init.sql, file);

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    ASSERT_EQ(EVP_Digest(file.data(), file.size(), digest, &size, EVP_sha384(), nullptr), 1);
    ASSERT_EQ(size, 48U);
    EXPECT_TRUE(std::equal(digest, digest + size, init.checksum.begin(), init.checksum.end()));
}

}  // namespace
}  // namespace kelvodrim::db
