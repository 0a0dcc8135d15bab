// Bad files: the real program meets a damaged or foreign data file or folder. It must say so in
// a window of its own and on standard error, stop with code 1 once the window is answered,
// never crash, and leave the file's bytes as they were. Runs under its own X server.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "db/store/open.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace tmp = kelvodrim::testing;

struct Run {
    int status = 0;
    std::string err;
    bool answered = false;  // its window was found and answered by Enter
};

// The program's window (found by its title, as a person sees it), focused and answered by the
// keyboard; false when none showed within a minute.
bool answer_window() {
    return std::system(KELVODRIM_ANSWER_WINDOW) == 0;
}

// The program with XDG_DATA_HOME=`data`; a read-only `readonly` folder is made so by a
// read-only bind mount when running as root (root writes through file modes).
Run run_program(const fs::path& data, const fs::path& scratch, const fs::path& readonly = {}) {
    const auto err_path = scratch / "stderr.txt";
    // Everything the child needs is made before fork: the test process has threads.
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    env_text.push_back("XDG_DATA_HOME=" + data.string());
    env_text.push_back("XDG_CACHE_HOME=" + (scratch / "cache").string());
    env_text.push_back("XDG_CONFIG_HOME=" + (scratch / "config").string());
    env_text.push_back("NO_AT_BRIDGE=1");
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    const std::string script =
        "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && exec \"$2\"";
    std::vector<std::string> args_text;
    if (!readonly.empty() && geteuid() == 0) {
        args_text = {"/usr/bin/unshare", "-m", "sh", "-c", script, "sh", readonly.string(),
                     KELVODRIM_BINARY};
    } else {
        args_text = {KELVODRIM_BINARY};
    }
    std::vector<char*> args;
    for (auto& a : args_text) args.push_back(a.data());
    args.push_back(nullptr);
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (err_fd < 0 || null_fd < 0) std::abort();

    pid_t pid = fork();
    if (pid == 0) {
        dup2(err_fd, STDERR_FILENO);
        dup2(null_fd, STDOUT_FILENO);
        execve(args[0], args.data(), env.data());
        _exit(127);
    }
    close(err_fd);
    close(null_fd);
    const bool answered = answer_window();
    int status = 0;
    // A program that does not stop within a minute is killed; that fails the case too.
    for (int waited = 0; waited < 600; ++waited) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return {status, tmp::read_bytes(err_path), answered};
        usleep(100'000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return {status, "<still running after 60 s>\n" + tmp::read_bytes(err_path), answered};
}

// A database made the program's own way, closed, its write-ahead log folded back in.
void make_database(const fs::path& path) {
    fs::create_directories(path.parent_path());
    auto pool = kelvodrim::db::open_pool(path);
    ASSERT_TRUE(pool.has_value());
}

void sql(const fs::path& path, const char* statement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

void overwrite(const fs::path& path, std::size_t at, const std::string& bytes) {
    auto content = tmp::read_bytes(path);
    content.replace(at, bytes.size(), bytes);
    tmp::write_bytes(path, content);
}

struct Case {
    const char* name;
    // Prepares the data folder; returns the path whose bytes must not change.
    std::function<fs::path(const fs::path& folder)> prepare;
    const char* text;  // expected after "could not be set up: "
    const char* said;  // what the window and standard error say happened
    bool readonly_folder = false;
};

const char* kDatabase = "Database xatosi";
const char* kMigration = "Migratsiya xatosi";
const char* kNotADatabase = "Bu fayl ma'lumotlar bazasi emas yoki shikastlangan.";
const char* kNewerFile =
    "Fayl dasturning boshqa versiyasida yozilgan yoki uning tuzilmasi o'zgartirilgan.";
const char* kForeignFile = "Bu fayl boshqa dasturning ma'lumotlar fayli; dastur uni o'zgartirmadi.";
const char* kForeign =
    "Migratsiya xatosi: db.sqlite boshqa dasturning fayli va o'zgartirilmadi; uni boshqa joyga "
    "ko'chiring";

// Another program's file, in its own journal mode.
fs::path foreign_file(const fs::path& folder, const char* statements) {
    fs::create_directories(folder);
    auto db = folder / "db.sqlite";
    sql(db, statements);
    return db;
}

std::vector<Case> cases() {
    return {
        {"zeroed header",
         [](const fs::path& folder) {
             auto db = folder / "db.sqlite";
             make_database(db);
             overwrite(db, 0, std::string(100, '\0'));
             return db;
         },
         kDatabase, kNotADatabase},
        {"truncated file",
         [](const fs::path& folder) {
             auto db = folder / "db.sqlite";
             make_database(db);
             fs::resize_file(db, fs::file_size(db) / 3 + 17);
             return db;
         },
         kDatabase, kNotADatabase},
        {"random page flips in the schema page",
         [](const fs::path& folder) {
             auto db = folder / "db.sqlite";
             make_database(db);
             std::mt19937 random(7);
             auto content = tmp::read_bytes(db);
             // The schema's cells fill the end of page 1 (4096 bytes).
             for (int i = 0; i < 64; ++i)
                 content[2048 + random() % 2048] ^= static_cast<char>(1 + random() % 255);
             tmp::write_bytes(db, content);
             return db;
         },
         kDatabase, kNotADatabase},
        {"a text file",
         [](const fs::path& folder) {
             fs::create_directories(folder);
             auto db = folder / "db.sqlite";
             tmp::write_bytes(db, "loyiha,vaqt\nIsh,2 soat\n");
             return db;
         },
         kDatabase, kNotADatabase},
        {"a file in place of the folder",
         [](const fs::path& folder) {
             fs::create_directories(folder.parent_path());
             tmp::write_bytes(folder, "not a folder\n");
             return folder;
         },
         kDatabase, "Ma'lumotlar papkasi o'rnida fayl turibdi."},
        {"a folder in place of the file",
         [](const fs::path& folder) {
             fs::create_directories(folder / "db.sqlite");
             auto inside = folder / "db.sqlite" / "inside.txt";
             tmp::write_bytes(inside, "left alone\n");
             return inside;
         },
         kDatabase, "db.sqlite fayl emas, papka."},
        {"a read-only folder",
         [](const fs::path& folder) {
             auto db = folder / "db.sqlite";
             make_database(db);
             fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
             return db;
         },
         kDatabase, "Faylga yoki u turgan papkaga yozib bo'lmayapti.", true},
        {"a newer bookkeeping version",
         [](const fs::path& folder) {
             auto db = folder / "db.sqlite";
             make_database(db);
             sql(db,
                 "INSERT INTO _schema_migrations (version, description, success, checksum, "
                 "execution_time) VALUES (20270101000000, 'later', 1, x'00', 1)");
             return db;
         },
         kMigration, kNewerFile},
        {"a changed checksum",
         [](const fs::path& folder) {
             auto db = folder / "db.sqlite";
             make_database(db);
             sql(db, "UPDATE _schema_migrations SET checksum = zeroblob(48)");
             return db;
         },
         kMigration, kNewerFile},
        {"another program's file",
         [](const fs::path& folder) {
             return foreign_file(folder,
                                 "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('a'); "
                                 "PRAGMA user_version = 7; PRAGMA application_id = 1234;");
         },
         kForeign, kForeignFile},
        {"another program's file with a projects table",
         [](const fs::path& folder) {
             return foreign_file(folder,
                                 "CREATE TABLE projects (id TEXT, title TEXT); INSERT INTO "
                                 "projects VALUES ('p', 't');");
         },
         kForeign, kForeignFile},
    };
}

TEST(BadFiles, TheProgramSaysWhyInAWindowStopsWithOneAndLeavesTheBytes) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        tmp::TempDir dir;
        const auto data = dir.path() / "data";
        const auto folder = data / "dev.kelvodrim.tracker";
        const auto kept = c.prepare(folder);
        const auto before = tmp::read_bytes(kept);

        auto run = run_program(data, dir.path(), c.readonly_folder ? folder : fs::path());
        EXPECT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n"
                                           << run.err;
        EXPECT_TRUE(run.answered) << "no window to answer\n" << run.err;
        EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.err;
        EXPECT_NE(run.err.find(std::string("could not be set up: ") + c.text), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Fayl: " + (folder / "db.sqlite").string()), std::string::npos)
            << run.err;
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
        EXPECT_EQ(tmp::read_bytes(kept), before) << "the bytes changed";
    }
}

}  // namespace
