/*
 * Tests the logger: line layout with and without ANSI colours, the NO_COLOR rule, output to a file
 * descriptor, fields that are evaluated only when a record passes, whole lines under concurrent
 * writers, the filter grammar, the strict and lenient parsers, the single-install rule, and
 * writing while the process exits. Each test swaps the process-wide logger with
 * reinstall_for_tests and ends by installing an empty strict filter on descriptor -1, so no later
 * record reaches its file. CapturedOutput collects a pipe on a reader thread, and the exit test
 * runs this same binary again as a child.
 */
#include "log/log.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

// The process environment, which is copied into the child's environment in the exit test.
extern char** environ;

namespace kelvodrim::log {
namespace {

// A pipe whose read end is drained on a thread of its own, so writers never block.
class CapturedOutput {
public:
    // The reader thread appends to m_text until read returns 0, which happens only once every
    // write end is closed, or until read fails.
    CapturedOutput() {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        m_read = fds[0];
        m_write = fds[1];
        m_reader = std::thread([this] {
            char buffer[65536];
            ssize_t got = 0;
            while ((got = read(m_read, buffer, sizeof buffer)) > 0)
                m_text.append(buffer, static_cast<std::size_t>(got));
        });
    }
    // The write end must be closed before the join; otherwise the reader never sees end of file
    // and the join waits forever.
    ~CapturedOutput() {
        if (m_write >= 0) close(m_write);
        if (m_reader.joinable()) m_reader.join();
        close(m_read);
    }
    int fd() const { return m_write; }
    // Closes the write end (after the logger moved on) and returns everything written.
    const std::string& finish() {
        reinstall_for_tests(Filter::parse_strict("").value(), false, -1);
        close(m_write);
        m_write = -1;
        // After the join the reader no longer touches m_text, so the returned text is complete.
        m_reader.join();
        return m_text;
    }

private:
    int m_read = -1;
    int m_write = -1;
    std::string m_text;
    std::thread m_reader;
};

// Expects the time, the level right-aligned to five characters (hence two spaces before INFO), the
// target followed by a colon, the message, then name=value fields separated by spaces, and a
// newline. Values are written as given, so the quotes around db_path come from the caller.
TEST(LogFormat, LineLayoutForEveryLevel) {
    const Field fields[] = {{"db_path", "\"/tmp/a b/db.sqlite\""}, {"n", "3"}};
    EXPECT_EQ(format_line("2026-06-01T10:00:00.000250Z", Level::Info, "kelvodrim",
                          "initializing SQLite pool", fields, false),
              "2026-06-01T10:00:00.000250Z  INFO kelvodrim: initializing SQLite pool "
              "db_path=\"/tmp/a b/db.sqlite\" n=3\n");
    const std::pair<Level, const char*> words[] = {{Level::Trace, "TRACE"},
                                                   {Level::Debug, "DEBUG"},
                                                   {Level::Info, " INFO"},
                                                   {Level::Warn, " WARN"},
                                                   {Level::Error, "ERROR"}};
    for (const auto& [level, word] : words) {
        EXPECT_EQ(format_line("T", level, "shell::ipc", "m", {}, false),
                  std::string("T ") + word + " shell::ipc: m\n");
    }
}

// Time and "target:" are dim (2), the level is coloured (33 for Warn, 31 for Error), a field name
// is italic (3), "=" is dim, and the value is plain; each styled piece ends with a reset (0).
TEST(LogFormat, ColoursDimTimeAndTargetAndColourTheLevel) {
    const Field fields[] = {{"err", "boom"}};
    EXPECT_EQ(format_line("T", Level::Warn, "kelvodrim::tray", "tray emit failed", fields, true),
              "\x1b[2mT\x1b[0m \x1b[33m WARN\x1b[0m \x1b[2mkelvodrim::tray:\x1b[0m tray emit "
              "failed \x1b[3merr\x1b[0m\x1b[2m=\x1b[0mboom\n");
    EXPECT_NE(format_line("T", Level::Error, "t", "m", {}, true).find("\x1b[31mERROR"),
              std::string::npos);
}

// A non-empty value turns colours off, even "0"; an unset or empty value keeps them on, and so
// does a value that is not valid Unicode.
TEST(LogFormat, NoColorAloneDecidesColours) {
    EXPECT_TRUE(colors_from_environment(nullptr));
    EXPECT_TRUE(colors_from_environment(""));
    EXPECT_FALSE(colors_from_environment("1"));
    EXPECT_FALSE(colors_from_environment("0"));
    EXPECT_TRUE(colors_from_environment("\xff\xfe"));  // not valid Unicode
}

TEST(LogOutput, RecordsReachTheFileWithTheCurrentTime) {
    char path[] = "/tmp/kelvodrim-log-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Colours stay on for a file: only NO_COLOR turns them off.
    reinstall_for_tests(Filter::default_filter(), true, fd);
    KLOG(Level::Info, "kelvodrim", "coloured");
    reinstall_for_tests(Filter::default_filter(), false, fd);
    KLOG(Level::Info, "kelvodrim", "initializing SQLite pool", {"db_path", "\"/x\""});
    KLOG(Level::Debug, "kelvodrim", "filtered out");
    reinstall_for_tests(Filter::parse_strict("").value(), false, -1);

    // pread at offset 0 reads the whole file whatever position the logger's writes have reached.
    std::string text(4096, '\0');
    const ssize_t got = pread(fd, text.data(), text.size(), 0);
    close(fd);
    unlink(path);
    ASSERT_GT(got, 0);
    text.resize(static_cast<std::size_t>(got));
    // regex_match must cover all the text, so the filtered Debug record must be absent. The first
    // line's timestamp is wrapped in dim codes and the second is plain, and both are UTC with six
    // fractional digits.
    const std::regex expected(
        "\x1b\\[2m\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z\x1b\\[0m .*coloured\n"
        "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z  INFO kelvodrim: "
        "initializing SQLite pool db_path=\"/x\"\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

// Field expressions run only when the level and target pass. Under the default filter, Debug for
// kelvodrim and Info for sql are off, so value() is called once, for the Warn record.
TEST(LogOutput, DisabledRecordsAreNeverFormatted) {
    CapturedOutput output;
    reinstall_for_tests(Filter::default_filter(), false, output.fd());
    int evaluated = 0;
    const auto value = [&] {
        ++evaluated;
        return std::string("v");
    };
    KLOG(Level::Debug, "kelvodrim", "hidden", {"f", value()});
    KLOG(Level::Info, "sql", "hidden", {"f", value()});
    KLOG(Level::Warn, "kelvodrim", "shown", {"f", value()});
    EXPECT_EQ(evaluated, 1);
    EXPECT_NE(output.finish().find(" WARN kelvodrim: shown f=v\n"), std::string::npos);
}

// 8 threads each write 200 lines with a 10,000-byte payload.
TEST(LogOutput, LinesOfManyThreadsNeverInterleave) {
    CapturedOutput output;
    reinstall_for_tests(Filter::parse_strict("trace").value(), false, output.fd());
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    // Longer than a pipe's atomic write size, so only the lock keeps lines whole.
    const std::string payload(10'000, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                KLOG(Level::Info, "kelvodrim", "line", {"thread", std::to_string(t)},
                     {"payload", payload});
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    const std::string& text = output.finish();

    // A line that another thread's bytes broke into would fail this match, since the thread digit
    // and the run of exactly 10,000 x's must follow the prefix with nothing between.
    const std::regex line("\\S+  INFO kelvodrim: line thread=[0-7] payload=x{10000}");
    std::size_t count = 0;
    std::size_t start = 0;
    // Every line, including the last, must end in a newline, or the npos assertion fails.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        ASSERT_TRUE(std::regex_match(text.begin() + static_cast<std::ptrdiff_t>(start),
                                     text.begin() + static_cast<std::ptrdiff_t>(end), line))
            << "line " << count;
        ++count;
        start = end + 1;
    }
    // 8 × 200 = 1600 whole lines.
    EXPECT_EQ(count, static_cast<std::size_t>(kThreads * kLines));
}

struct Probe {
    Level level;
    const char* target;
};
// The mark strings below are read against this order, one character per probe.
constexpr Probe kProbes[] = {
    {Level::Info, "kelvodrim"},  {Level::Debug, "kelvodrim"}, {Level::Error, "kelvodrim::error"},
    {Level::Warn, "shell::ipc"}, {Level::Info, "shell::ipc"}, {Level::Debug, "sql"},
    {Level::Warn, "sql"},        {Level::Info, "kelvodrimx"}, {Level::Trace, "kelvodrim::tray"},
};

// Under the default, "101100000" passes Info kelvodrim, Error kelvodrim::error and Warn shell::ipc
// only. "kelvodrim" alone gives "111000001": every level under that target, down to Trace
// kelvodrim::tray, but not kelvodrimx, so a target matches by path, not by string prefix. In
// "info,kelvodrim=error" the target's own level wins over the global one, so Info kelvodrim is 0
// while Info shell::ipc is 1. A bad piece (an unknown level, an empty target, a space-separated
// list, bytes that are not UTF-8) sends the whole value back to the default, while an empty value
// or bare commas turn everything off.
TEST(LogFilter, EnvironmentVariableCases) {
    struct Case {
        const char* value;
        // One mark per probe: 1 passes, 0 does not.
        const char* passes;
    };
    const char* const kDefault = "101100000";
    const Case cases[] = {
        {nullptr, kDefault},
        {"debug", "111111110"},
        {"kelvodrim=info,kelvodrim=loud", kDefault},
        {"kelvodrim=info,=warn", kDefault},
        {"kelvodrim=", kDefault},
        {"kelvodrim sql=info", kDefault},
        {"\xff", kDefault},
        {"", "000000000"},
        {",,,", "000000000"},
        {"kelvodrim", "111000001"},
        {"sql=debug, warn,kelvodrim::tray=OFF", "001101100"},
        {"kelvodrim=debug,kelvodrim::error=off,shell=error", "110000000"},
        {"info,kelvodrim=error", "001110110"},
    };
    for (const Case& c : cases) {
        const Filter filter = Filter::from_environment(c.value);
        std::string passes;
        for (const Probe& probe : kProbes)
            passes += filter.enabled(probe.level, probe.target) ? '1' : '0';
        EXPECT_EQ(passes, c.passes) << (c.value ? c.value : "(unset)");
    }
}

// The stderr capture also covers default_filter, so a warning written while building it would
// count against the check below as well.
TEST(LogFilter, LenientParseSkipsABadPieceWithAWarning) {
    testing::internal::CaptureStderr();
    const Filter lenient = Filter::parse_lenient("kelvodrim=debug,nonsense=loud");
    const Filter fallback = Filter::default_filter();
    const std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("nonsense=loud"), std::string::npos);
    EXPECT_EQ(warnings.find("kelvodrim"), std::string::npos);  // only the bad piece is named
    // Only kelvodrim=debug is kept, and it reaches the child target kelvodrim::tray.
    ASSERT_EQ(lenient.directives().size(), 1U);
    EXPECT_TRUE(lenient.enabled(Level::Debug, "kelvodrim::tray"));
    EXPECT_EQ(fallback.directives().size(), 2U);
}

// The threadsafe style runs the dying statement in a freshly started copy of the binary; here the
// second install must abort with a message containing "installed already".
TEST(LogInstall, SecondInstallAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            install(Filter::default_filter(), false, -1);
            install(Filter::default_filter(), false, -1);
        },
        "installed already");
}

// A thread that is not joined at exit (a runtime worker finishing a task) may write while the
// static objects are destroyed, the logger's own file's among them. This test binary again,
// with the variable set, ends so; its record must still be written, and the exit be clean
// (under the sanitizers, a destroyed logger is a use after free).
constexpr const char* kAtExitRun = "KELVODRIM_LOG_AT_EXIT";

// Runs only in the child. std::exit runs the static destructors but does not wait for the detached
// thread; the thread blocks until Holdback's destructor releases it, and the destructor does not
// return until the record is written.
[[noreturn]] void exit_while_a_thread_writes() {
    // Made before the logger's first install, so destroyed after the logger's statics: it
    // lets the thread write only then, and waits until it has.
    static struct Holdback {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        bool written = false;
        // Sets released, wakes the thread and waits under the lock until the thread sets written.
        ~Holdback() {
            std::unique_lock lock(mutex);
            released = true;
            changed.notify_all();
            changed.wait(lock, [this] { return written; });
        }
    } holdback;
    // In the child, standard output is the pipe the parent reads.
    reinstall_for_tests(Filter::default_filter(), false, STDOUT_FILENO);
    std::thread([] {
        std::unique_lock lock(holdback.mutex);
        holdback.changed.wait(lock, [] { return holdback.released; });
        KLOG(Level::Info, kProgramTarget, "written while the process exits");
        holdback.written = true;
        holdback.changed.notify_all();
    }).detach();
    std::exit(0);
}

// When the variable is set this process is the child, and it never returns from the test body.
TEST(LogLifetime, AThreadWritingWhileTheProcessExitsIsWritten) {
    if (std::getenv(kAtExitRun)) exit_while_a_thread_writes();
    // The variable is put first, followed by a copy of this process's environment, so the child
    // sees both.
    std::vector<std::string> env = {std::string(kAtExitRun) + "=1"};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char name[] = "log_test";
    // The gtest filter makes the child run only this test.
    char filter[] = "--gtest_filter=LogLifetime.AThreadWritingWhileTheProcessExitsIsWritten";
    char* argv[] = {name, filter, nullptr};

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The child's standard output becomes the pipe's write end, and the read end is closed in the
    // child.
    posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&files, out[0]);
    pid_t child = 0;
    // /proc/self/exe starts this same test binary; on Linux this names the running executable.
    const int spawned = posix_spawn(&child, "/proc/self/exe", &files, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&files);
    // The parent closes its own write end, so the read below sees end of file once the child
    // exits.
    close(out[1]);
    ASSERT_EQ(spawned, 0);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must exit normally with status 0; the status and the output are printed if it does
    // not.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << text;
    EXPECT_NE(text.find(" INFO kelvodrim: written while the process exits\n"), std::string::npos)
        << text;
}

}  // namespace
}  // namespace kelvodrim::log
