// A failed command's reply names the data file's fault, where there is one, beside the code
// and message every caller reads.

#include "commands/reply.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <filesystem>

#include "db/sqlite/sql_error.hpp"
#include "harness.hpp"

namespace kelvodrim::commands::testing {
namespace {

namespace fs = std::filesystem;

TEST(FailureReply, TheFileFaultIsTheCauseAndTheRestIsAsBefore) {
    struct FaultCase {
        int code;
        int os;
        const char* cause;  // nullptr: no third key
    };
    // SQLite takes the thread's errno as it stands: only a failure of the OS is judged by it.
    for (const FaultCase& c : {
             FaultCase{SQLITE_READONLY_DBMOVED, 0, "FILE_REPLACED"},
             FaultCase{SQLITE_FULL, 0, "DISK_FULL"},
             FaultCase{SQLITE_IOERR_WRITE, ENOSPC, "DISK_FULL"},
             FaultCase{SQLITE_IOERR_FSYNC, EDQUOT, "DISK_FULL"},
             FaultCase{SQLITE_READONLY, 0, "FILE_READ_ONLY"},
             FaultCase{SQLITE_READONLY_RECOVERY, 0, "FILE_READ_ONLY"},
             FaultCase{SQLITE_CANTOPEN, EACCES, "FILE_READ_ONLY"},
             FaultCase{SQLITE_PERM, 0, "FILE_READ_ONLY"},
             FaultCase{SQLITE_AUTH, 0, "FILE_READ_ONLY"},
             FaultCase{SQLITE_IOERR_WRITE, EPERM, "FILE_READ_ONLY"},
             FaultCase{SQLITE_IOERR_SHMOPEN, EROFS, "FILE_READ_ONLY"},
             FaultCase{SQLITE_IOERR_WRITE, EIO, "DISK_ERROR"},
             FaultCase{SQLITE_IOERR_FSYNC, 0, "DISK_ERROR"},
             FaultCase{SQLITE_IOERR_SHORT_READ, 0, "DISK_ERROR"},
             FaultCase{SQLITE_CONSTRAINT_FOREIGNKEY, ENOSPC, nullptr},
             FaultCase{SQLITE_BUSY, EACCES, nullptr},
         }) {
        SCOPED_TRACE(std::to_string(c.code) + " errno " + std::to_string(c.os));
        const json reply = json::parse(
            failure_reply(db::database_error(db::SqlError::sqlite(c.code, "m", c.os))).to_json());
        json expected = {{"code", "DATABASE"}, {"message", "Database xatosi"}};
        if (c.cause) expected["cause"] = c.cause;
        EXPECT_EQ(reply, expected);
    }
    EXPECT_EQ(failure_reply(db::database_error(db::SqlError::pool_timed_out())).to_json(),
              R"({"code":"DATABASE","message":"Database xatosi"})");
    EXPECT_EQ(failure_reply(AppError::not_found("Yozuv topilmadi")).to_json(),
              R"({"code":"NOT_FOUND","message":"Topilmadi: Yozuv topilmadi"})");
}

class ReplacedFileTest : public CommandTest {};

// The same through a real command: a backup moved over the file while the program runs.
TEST_F(ReplacedFileTest, AWriteAfterTheFileWasReplacedSaysSo) {
    create_project("Oldin");
    const fs::path db = m_dir.path() / "db.sqlite";
    const fs::path backup = m_dir.path() / "backup.sqlite";
    fs::copy_file(db, backup);
    fs::rename(backup, db);
    auto refused = call("create_project", {{"input", {{"name", "Keyin"}, {"color", "#6366f1"}}}});
    ASSERT_EQ(refused.outcome, shell::Outcome::Rejected) << refused.text;
    EXPECT_EQ(
        refused.value(),
        (json{{"code", "DATABASE"}, {"message", "Database xatosi"}, {"cause", "FILE_REPLACED"}}));
}

}  // namespace
}  // namespace kelvodrim::commands::testing
