// The program's database step, run as the real executable (under its own Xvfb and D-Bus
// session) with a chosen environment.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace kelvodrim::db {
namespace {

using namespace std::chrono_literals;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// A failed start shows a window and ends once it is answered: on the program's display, the
// window is found by its title and answered with Enter, and the program's code is passed on.
constexpr const char* kAnswerWindow =
    "\"$1\" & app=$!\n"
    "\"$2\" >/dev/null || echo 'no window to answer' >&2\n"
    "wait $app\n";

enum class Answer : unsigned char { None, Window };

// The program in a process group of its own, so that it can be stopped by that group's id.
class Program {
public:
    Program(const TempDir& dir, std::vector<std::string> env, Answer answer = Answer::None)
        : m_out(dir.path() / "stdout"), m_err(dir.path() / "stderr") {
        env.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
        env.push_back("NO_AT_BRIDGE=1");
        std::vector<std::string> args = {"/usr/bin/env", "-i"};
        args.insert(args.end(), env.begin(), env.end());
        args.emplace_back(KELVODRIM_WITH_DISPLAY);
        if (answer == Answer::Window)
            args.insert(args.end(), {"/bin/sh", "-c", kAnswerWindow, "sh"});
        args.emplace_back(KELVODRIM_EXECUTABLE);
        if (answer == Answer::Window) args.emplace_back(KELVODRIM_ANSWER_WINDOW);
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&files, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawn(&m_pid, argv[0], &files, &attributes, argv.data(), nullptr) != 0)
            std::abort();
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attributes);
    }
    ~Program() {
        if (!m_status) {
            kill(-m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // The exit code once the program has ended by itself, or none within `limit`.
    std::optional<int> wait_exit(std::chrono::milliseconds limit) {
        for (auto waited = 0ms; waited < limit; waited += 20ms) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return m_status;
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }
    // Waits until standard output holds `text`.
    bool wait_output(const std::string& text) {
        for (int i = 0; i < 3000; ++i) {
            if (out().find(text) != std::string::npos) return true;
            if (!m_status) wait_exit(0ms);
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // The program itself inside the group (the display wrapper started it), or 0.
    pid_t program_pid() const {
        DIR* proc = opendir("/proc");
        pid_t found = 0;
        while (dirent* entry = proc ? readdir(proc) : nullptr) {
            std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
            pid_t pid = 0, parent = 0, group = 0;
            std::string name, state;
            if (!(stat >> pid >> name >> state >> parent >> group)) continue;
            if (group == m_pid && name == "(kelvodrim)") found = pid;
        }
        if (proc) closedir(proc);
        return found;
    }
    std::string out() const { return read_bytes(m_out); }
    std::string err() const { return read_bytes(m_err); }

private:
    std::filesystem::path m_out, m_err;
    pid_t m_pid = 0;
    std::optional<int> m_status;
};

TEST(Startup, CreatesTheDataFolderAndLogsTheQuotedPath) {
    TempDir dir;
    // Missing parents, and a backslash in the path, which the record shows doubled.
    const auto data_home = dir.path() / "a\\b" / "share";
    Program program(dir, {"XDG_DATA_HOME=" + data_home.string(), "NO_COLOR=1"});
    const auto db_path = data_home / "dev.kelvodrim.tracker" / "db.sqlite";
    std::string quoted = db_path.string();
    quoted.replace(quoted.find('\\'), 1, "\\\\");
    const std::string line =
        "  INFO kelvodrim: initializing SQLite pool db_path=\"" + quoted + "\"\n";
    ASSERT_TRUE(program.wait_output(line)) << program.out() << program.err();
    EXPECT_TRUE(std::filesystem::is_directory(db_path.parent_path()));
    EXPECT_EQ(program.wait_exit(0ms), std::nullopt) << program.err();
}

void run_sql(const std::filesystem::path& path, const char* statement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

std::string projects_in(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    std::string names;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_exec(
            db, "SELECT name FROM projects ORDER BY name",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) += std::string(values[0]) + ";";
                return 0;
            },
            &names, nullptr);
    }
    sqlite3_close(db);
    return names;
}

// A write made while the program runs (by another program on the same file, which leaves it
// in the log the running program holds open) is in db.sqlite alone once the program has been
// ended by a signal, and the log beside it is empty.
TEST(Startup, QuitSignalsCloseTheDatabaseWithItsLogFoldedIn) {
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        TempDir dir;
        const auto folder = dir.path() / "share" / "dev.kelvodrim.tracker";
        const auto db_path = folder / "db.sqlite";
        Program program(dir, {"XDG_DATA_HOME=" + (dir.path() / "share").string(), "NO_COLOR=1"});
        ASSERT_TRUE(program.wait_output("global shortcuts registered")) << program.err();
        run_sql(db_path, "INSERT INTO projects (id, name) VALUES ('p1', 'Kechagi ish')");
        ASSERT_GT(std::filesystem::file_size(db_path.string() + "-wal"), 0U);

        const pid_t pid = program.program_pid();
        ASSERT_NE(pid, 0);
        kill(pid, number);
        EXPECT_EQ(program.wait_exit(60s), 128 + number) << program.err();

        std::error_code error;
        EXPECT_EQ(std::filesystem::file_size(db_path.string() + "-wal", error), 0U);
        const auto copy = dir.path() / "copy" / "db.sqlite";
        std::filesystem::create_directories(copy.parent_path());
        std::filesystem::copy_file(db_path, copy);
        EXPECT_EQ(projects_in(copy), "Kechagi ish;");
    }
}

TEST(Startup, FallsBackToHomeWhenTheDataHomeIsNotAbsolute) {
    TempDir dir;
    Program program(dir, {"XDG_DATA_HOME=relative", "HOME=" + dir.path().string(), "NO_COLOR=1"});
    const auto db_path = dir.path() / ".local/share/dev.kelvodrim.tracker/db.sqlite";
    ASSERT_TRUE(program.wait_output("db_path=\"" + db_path.string() + "\"\n")) << program.err();
}

TEST(Startup, FailuresAreShownAndStopTheProgramWithTheirDisplayText) {
    struct Case {
        const char* name;
        const char* blocker;  // a file placed under the temp folder, or none
        const char* data_home;
        const char* display;
    };
    const Case cases[] = {
        {"a file where a parent folder should be", "share", "share",
         "Fayl tizimi: Not a directory"},
        {"a file where the data folder should be", "share/dev.kelvodrim.tracker", "share",
         "Database xatosi"},
        {"a file that is no database", "share/dev.kelvodrim.tracker/db.sqlite", "share",
         "Database xatosi"},
        {"no data folder at all", nullptr, nullptr, "Kutilmagan ichki xato"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        std::vector<std::string> env = {"NO_COLOR=1"};
        if (test.data_home != nullptr) {
            env.push_back("XDG_DATA_HOME=" + (dir.path() / test.data_home).string());
        }
        const std::string junk(2048, 'j');
        if (test.blocker != nullptr) {
            std::filesystem::create_directories((dir.path() / test.blocker).parent_path());
            write_bytes(dir.path() / test.blocker, junk);
        }
        Program program(dir, env, Answer::Window);
        EXPECT_EQ(program.wait_exit(90s), 1);
        const std::string err = program.err();
        EXPECT_EQ(err.find("no window to answer"), std::string::npos) << err;
        EXPECT_NE(err.find(std::string(": ") + test.display + "\n"), std::string::npos) << err;
        if (test.blocker != nullptr) {
            EXPECT_EQ(read_bytes(dir.path() / test.blocker), junk);
        }
    }
}

}  // namespace
}  // namespace kelvodrim::db
