// The program's database step, run as the real executable with a chosen environment.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace kelvodrim::db {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs the program with exactly these variables (each "NAME=value", no single quotes).
Outcome run_program(const TempDir& dir, const std::vector<std::string>& env) {
    std::string command = "env -i";
    for (const auto& variable : env) command += " '" + variable + "'";
    const auto out = dir.path() / "stdout", err = dir.path() / "stderr";
    command += " '" KELVODRIM_EXECUTABLE "' >'" + out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_bytes(out), read_bytes(err)};
}

TEST(Startup, CreatesTheDataFolderAndLogsTheQuotedPath) {
    TempDir dir;
    // A backslash in the path shows doubled in the record.
    const auto data_home = dir.path() / "a\\b" / "share";
    const Outcome run = run_program(dir, {"XDG_DATA_HOME=" + data_home.string(), "NO_COLOR=1"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto db_path = data_home / "dev.kelvodrim.tracker" / "db.sqlite";
    EXPECT_TRUE(std::filesystem::is_regular_file(db_path));
    std::string quoted = db_path.string();
    quoted.replace(quoted.find('\\'), 1, "\\\\");
    const std::string tail =
        "  INFO kelvodrim: initializing SQLite pool db_path=\"" + quoted + "\"\n";
    ASSERT_GE(run.out.size(), tail.size());
    EXPECT_EQ(run.out.substr(run.out.size() - tail.size()), tail);
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line only: " << run.out;
}

TEST(Startup, FallsBackToHomeWhenTheDataHomeIsNotAbsolute) {
    TempDir dir;
    const Outcome run = run_program(dir, {"XDG_DATA_HOME=relative", "HOME=" + dir.path().string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() /
                                                 ".local/share/dev.kelvodrim.tracker/db.sqlite"));
}

TEST(Startup, FailuresPrintTheirDisplayTextAndExitWithOne) {
    struct Case {
        const char* name;
        const char* blocker;  // a file placed under the temp folder, or none
        const char* data_home;
        const char* err;
    };
    const Case cases[] = {
        {"a file where a parent folder should be", "share", "share",
         "Fayl tizimi: Not a directory\n"},
        {"a file where the data folder should be", "share/dev.kelvodrim.tracker", "share",
         "Database xatosi\n"},
        {"a file that is no database", "share/dev.kelvodrim.tracker/db.sqlite", "share",
         "Database xatosi\n"},
        {"no data folder at all", nullptr, nullptr, "Kutilmagan ichki xato\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        std::vector<std::string> env = {"NO_COLOR=1"};
        if (test.data_home != nullptr)
            env.push_back("XDG_DATA_HOME=" + (dir.path() / test.data_home).string());
        const std::string junk(2048, 'j');
        if (test.blocker != nullptr) {
            std::filesystem::create_directories((dir.path() / test.blocker).parent_path());
            write_bytes(dir.path() / test.blocker, junk);
        }
        const Outcome run = run_program(dir, env);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, test.err);
        if (test.blocker != nullptr) {
            EXPECT_EQ(read_bytes(dir.path() / test.blocker), junk);
        }
    }
}

}  // namespace
}  // namespace kelvodrim::db
