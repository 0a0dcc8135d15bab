// What people and tools do to a data folder while the program works in it, and two copies of
// the program on one folder: every acknowledged write is there at the next start, nothing is
// set aside, and no copy reports a replaced file. Each copy is a real process (copy_driver).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/store/open.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace db = kelvodrim::db;
namespace fs = std::filesystem;
using kelvodrim::testing::TempDir;

// One running copy_driver.
class Copy {
public:
    Copy(const fs::path& db, const std::string& prefix, int count, int interval_ms,
         const std::string& end, const fs::path& log) {
        int in[2], out[2];
        // Close-on-exec: a copy started later must not hold this one's standard input open.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) std::abort();
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            dup2(err, STDERR_FILENO);
            ::close(in[1]);
            ::close(out[0]);
            const std::string n = std::to_string(count), ms = std::to_string(interval_ms);
            execl(KELVODRIM_COPY_DRIVER, "copy_driver", db.c_str(), prefix.c_str(), n.c_str(),
                  ms.c_str(), "100", end.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = fdopen(out[0], "r");
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;
    ~Copy() {
        if (m_pid > 0) kill_now();
        if (m_out) std::fclose(m_out);
        if (m_in >= 0) ::close(m_in);
    }

    // Reads the copy's lines until `acks` writes were taken, or "done"; false at its end.
    bool read_until(std::size_t acks) {
        char line[256];
        while (m_acked.size() < acks) {
            if (!std::fgets(line, sizeof line, m_out)) return false;
            std::string text(line);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            if (text.starts_with("ack "))
                m_acked.push_back(text.substr(4));
            else if (text.starts_with("fail "))
                m_failed.push_back(text.substr(5));
            else if (text == "done")
                return true;
        }
        return true;
    }
    bool read_to_done() { return read_until(static_cast<std::size_t>(-1)); }
    // Tells the copy to end as it was told at its start; its exit status.
    int end() {
        ::close(std::exchange(m_in, -1));
        int status = 0;
        waitpid(std::exchange(m_pid, -1), &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void kill_now() {
        ::kill(m_pid, SIGKILL);
        waitpid(std::exchange(m_pid, -1), nullptr, 0);
    }
    const std::vector<std::string>& acked() const { return m_acked; }
    const std::vector<std::string>& failed() const { return m_failed; }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    FILE* m_out = nullptr;
    std::vector<std::string> m_acked, m_failed;
};

// What a start shows: the project names, integrity, and the logs set aside beside the file.
struct Started {
    std::set<std::string> names;
    std::string integrity;
    std::size_t set_aside = 0;
};

Started start(const fs::path& db) {
    Started out;
    auto pool = db::open_pool(db);
    if (!pool) {
        ADD_FAILURE() << kelvodrim::format_app_error_debug(pool.error());
        return out;
    }
    auto names = (*pool)->fetch_all("SELECT name FROM projects", {},
                                    [](const db::Row& row) { return row.text("name"); });
    for (const auto& name : names.value_or(std::vector<std::string>{})) out.names.insert(name);
    auto check = (*pool)->fetch_one("PRAGMA integrity_check", {},
                                    [](const db::Row& row) { return row.text("integrity_check"); });
    out.integrity = check.value_or("<failed>");
    EXPECT_TRUE((*pool)->close());
    for (const auto& entry : fs::directory_iterator(db.parent_path())) {
        if (entry.path().filename().string().find("set-aside") != std::string::npos)
            ++out.set_aside;
    }
    return out;
}

// The folder as a first start of the program leaves it.
void first_start(const fs::path& db) {
    auto pool = db::open_pool(db);
    ASSERT_TRUE(pool);
    ASSERT_TRUE((*pool)->close());
}

void expect_all_shown(const Started& started, const std::vector<std::string>& acked) {
    std::size_t missing = 0;
    for (const auto& name : acked) missing += started.names.contains(name) ? 0 : 1;
    EXPECT_EQ(missing, 0U) << "of " << acked.size() << " acknowledged writes";
    EXPECT_EQ(started.integrity, "ok");
    EXPECT_EQ(started.set_aside, 0U);
}

// No WARN or ERROR from any copy or start.
void expect_quiet(const fs::path& log) {
    const std::string text = kelvodrim::testing::read_bytes(log);
    EXPECT_EQ(text.find(" ERROR "), std::string::npos) << text;
    EXPECT_EQ(text.find(" WARN "), std::string::npos) << text;
}

int run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Changes to the file that leave its content alone, made while a copy works on it; then the
// copy quits (or is killed), and the next start shows every acknowledged write.
TEST(FilesTouched, EveryAcknowledgedWriteIsShownAtTheNextStart) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& db, const fs::path& dir)> change;
    };
    const Case cases[] = {
        {"chmod to its own mode", [](const fs::path& db, auto&) { ::chmod(db.c_str(), 0644); }},
        {"touch", [](const fs::path& db, auto&) { ::utimensat(AT_FDCWD, db.c_str(), nullptr, 0); }},
        {"a hard link in a backup folder",
         [](const fs::path& db, const fs::path& dir) {
             fs::create_directories(dir / "bk");
             fs::create_hard_link(db, dir / "bk" / "db.sqlite");
         }},
        {"an extended attribute",
         [](const fs::path& db, auto&) {
             // Not every file system takes user attributes; then the change is a chmod.
             if (::setxattr(db.c_str(), "user.x", "1", 1, 0) != 0) ::chmod(db.c_str(), 0600);
         }},
        {"tar that puts the access times back",
         [](const fs::path& db, const fs::path& dir) {
             // tar exits 1 when a file changed while it read it, as the running program's
             // writes may make the log do; only a fatal error (2) is a failed backup.
             const int status =
                 run("tar --atime-preserve=replace -cf '" + (dir / "bk.tar").string() + "' -C '" +
                     db.parent_path().string() + "' .");
             EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << status;
         }},
        {"cp -p and rsync -a of the folder",
         [](const fs::path& db, const fs::path& dir) {
             EXPECT_EQ(run("cp -p '" + db.string() + "' '" + (dir / "copy.sqlite").string() + "'"),
                       0);
             (void)run("rsync -a '" + db.parent_path().string() + "/' '" +
                       (dir / "synced").string() + "/'");
         }},
        {"a folder where the record of earlier versions cannot be written",
         [](const fs::path& db, auto&) { fs::create_directories(db.string() + "-fold.new"); }},
    };
    for (const Case& test : cases) {
        for (const std::string end : {"close", "kill"}) {
            SCOPED_TRACE(std::string(test.name) + ", then " + end);
            TempDir dir;
            const auto folder = dir.path() / "data";
            fs::create_directories(folder);
            const auto db = folder / "db.sqlite";
            const auto log = dir.path() / "log.txt";
            Copy copy(db, "w", 40, 25, end == "kill" ? "exit" : "close", log);
            ASSERT_TRUE(copy.read_until(15));
            test.change(db, dir.path());
            ASSERT_TRUE(copy.read_to_done());
            if (end == "kill") {
                copy.kill_now();
            } else {
                EXPECT_EQ(copy.end(), 0);
            }
            EXPECT_EQ(copy.acked().size(), 40U);
            EXPECT_TRUE(copy.failed().empty()) << copy.failed().front();
            expect_all_shown(start(db), copy.acked());
            expect_quiet(log);
        }
    }
}

// Two copies of the program on one data folder, writing at once and ending in every order:
// nothing acknowledged is lost, nothing refused, nothing set aside, no false alarm.
TEST(TwoCopies, LoseNothingHoweverTheyEnd) {
    struct Case {
        const char* name;
        int second_count;  // 0: an idle second window
        std::function<void(Copy& a, Copy& b)> finish;
    };
    const auto quit = [](Copy& copy) { EXPECT_EQ(copy.end(), 0); };
    const auto work = [](Copy& copy) { EXPECT_TRUE(copy.read_to_done()); };
    const Case cases[] = {
        {"the first quits first", 40,
         [&](Copy& a, Copy& b) {
             work(a);
             quit(a);
             work(b);
             quit(b);
         }},
        {"the second quits first", 40,
         [&](Copy& a, Copy& b) {
             work(b);
             quit(b);
             work(a);
             quit(a);
         }},
        {"the first is killed", 40,
         [&](Copy& a, Copy& b) {
             ASSERT_TRUE(a.read_until(20));
             a.kill_now();
             work(b);
             quit(b);
         }},
        {"the second is killed", 40,
         [&](Copy& a, Copy& b) {
             ASSERT_TRUE(b.read_until(20));
             b.kill_now();
             work(a);
             quit(a);
         }},
        {"an idle second window is closed", 0,
         [&](Copy& a, Copy& b) {
             ASSERT_TRUE(a.read_until(10));
             work(b);
             quit(b);
             work(a);
             quit(a);
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TempDir dir;
        const auto db = dir.path() / "db.sqlite";
        const auto log = dir.path() / "log.txt";
        first_start(db);  // so both copies open a file that exists
        Copy a(db, "a", 40, 30, "close", log);
        ASSERT_TRUE(a.read_until(3));
        Copy b(db, "b", test.second_count, 30, "close", log);
        test.finish(a, b);
        if (::testing::Test::HasFatalFailure()) return;
        std::vector<std::string> acked = a.acked();
        acked.insert(acked.end(), b.acked().begin(), b.acked().end());
        EXPECT_TRUE(a.failed().empty()) << a.failed().front();
        EXPECT_TRUE(b.failed().empty()) << b.failed().front();
        expect_all_shown(start(db), acked);
        expect_quiet(log);
    }
}

// Two copies started at once beside the log a cut-off run left on a file since restored: one
// start-up check at a time, so the log is set aside once, under a name of its own, and neither
// copy takes the other's live log for it.
TEST(TwoCopies, StartedAtOnceBesideAForeignLogSetItAsideOnce) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        const auto db = dir.path() / "db.sqlite";
        const auto log = dir.path() / "log.txt";
        first_start(db);
        fs::copy_file(db, dir.path() / "backup.sqlite");
        {
            // The file moves on from the backup.
            auto pool = db::open_pool(db);
            ASSERT_TRUE(pool);
            ASSERT_TRUE((*pool)->execute("INSERT INTO projects (id, name) VALUES ('m', 'm')"));
            ASSERT_TRUE((*pool)->close());
        }
        {
            Copy cut(db, "c", 5, 5, "exit", log);
            ASSERT_TRUE(cut.read_to_done());
            cut.kill_now();
        }
        ASSERT_GT(fs::file_size(db.string() + "-wal"), 0U);
        fs::copy_file(dir.path() / "backup.sqlite", db, fs::copy_options::overwrite_existing);

        Copy a(db, "a", 5, 30, "close", log);
        Copy b(db, "b", 5, 30, "close", log);
        ASSERT_TRUE(a.read_to_done());
        ASSERT_TRUE(b.read_to_done());
        EXPECT_EQ(a.end(), 0);
        EXPECT_EQ(b.end(), 0);
        std::vector<std::string> acked = a.acked();
        acked.insert(acked.end(), b.acked().begin(), b.acked().end());
        EXPECT_EQ(acked.size(), 10U);
        const Started started = start(db);
        std::size_t missing = 0;
        for (const auto& name : acked) missing += started.names.contains(name) ? 0 : 1;
        EXPECT_EQ(missing, 0U) << "of " << acked.size() << " acknowledged writes";
        EXPECT_EQ(started.integrity, "ok");
        EXPECT_EQ(started.set_aside, 1U);
    }
}

// Copies started at the same moment on a folder with no file yet: every one opens (one start
// sets the file up, the others wait for it), and every write of each is there.
TEST(TwoCopies, StartedAtOnceOnAFolderWithNoFileAllOpen) {
    for (int round = 0; round < 8; ++round) {
        const int copies = 2 + round % 2;
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(copies) + " copies");
        TempDir dir;
        const auto db = dir.path() / "db.sqlite";
        const auto log = dir.path() / "log.txt";
        std::vector<std::unique_ptr<Copy>> started;
        for (int i = 0; i < copies; ++i) {
            started.push_back(std::make_unique<Copy>(db, std::string(1, static_cast<char>('a' + i)),
                                                     3, 10, "close", log));
        }
        std::vector<std::string> acked;
        for (auto& copy : started) {
            EXPECT_TRUE(copy->read_to_done()) << kelvodrim::testing::read_bytes(log);
            EXPECT_EQ(copy->end(), 0);
            EXPECT_TRUE(copy->failed().empty()) << copy->failed().front();
            acked.insert(acked.end(), copy->acked().begin(), copy->acked().end());
        }
        EXPECT_EQ(acked.size(), static_cast<std::size_t>(3 * copies));
        expect_all_shown(start(db), acked);
        expect_quiet(log);
    }
}

// One copy idle while the other writes and folds, the log empty when the first writes again:
// a later fold of the same file is taken however many came between, an older file copied in
// place after the other copy's fold is not (the file's generation tells them apart).
TEST(TwoCopies, AFileCopiedInAfterTheOtherCopysFoldsIsToldFromThem) {
    for (const bool copied_in : {false, true}) {
        SCOPED_TRACE(copied_in ? "an older file copied in" : "only the other copy's folds");
        TempDir dir;
        const auto db = dir.path() / "db.sqlite";
        const auto log = dir.path() / "log.txt";
        auto options = db::pool_options();
        options.fold_after = std::chrono::milliseconds(50);
        auto pool = db::open_pool(db, db::embedded_migrations(), options);
        ASSERT_TRUE(pool);
        ASSERT_TRUE((*pool)->execute("INSERT INTO projects (id, name) VALUES ('x', 'x')"));
        ASSERT_TRUE((*pool)->fold());
        fs::copy_file(db, dir.path() / "backup.sqlite");
        // This copy moves on from the backup too, so that it knows the backup to be older.
        ASSERT_TRUE((*pool)->execute("INSERT INTO projects (id, name) VALUES ('z', 'z')"));
        ASSERT_TRUE((*pool)->fold());
        {
            // Three writes, each folded on its own.
            Copy other(db, "b", 3, 400, "close", log);
            ASSERT_TRUE(other.read_to_done());
            EXPECT_EQ(other.end(), 0);
        }
        if (copied_in) {
            fs::copy_file(dir.path() / "backup.sqlite", db, fs::copy_options::overwrite_existing);
        }
        auto written = (*pool)->execute("INSERT INTO projects (id, name) VALUES ('y', 'y')");
        if (copied_in) {
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error().sqlite_code(), 1032) << "SQLITE_READONLY_DBMOVED";
        } else {
            EXPECT_TRUE(written) << written.error().debug();
            EXPECT_TRUE((*pool)->close());
        }
    }
}

}  // namespace
