// Crash durability: the driver is killed with SIGKILL at random moments while it runs commands;
// after each kill the file is opened the program's way and must be whole, hold every
// acknowledged effect (the one call in flight may or may not have happened) and at most one
// running entry.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "db/store/open.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using kelvodrim::testing::TempDir;

struct Entry {
    std::string description;
    std::string started;
    std::string ended;  // "" while running
    bool operator==(const Entry&) const = default;
};
using Model = std::map<std::string, Entry>;

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

void apply_start(Model& model, const std::string& id, const std::string& started,
                 const std::string& description) {
    for (auto& [_, entry] : model) {
        if (entry.ended.empty()) entry.ended = started;
    }
    model[id] = Entry{description, started, ""};
}

// Applies one "ack ..." line.
void apply_ack(Model& model, const std::vector<std::string>& w) {
    if (w[1] == "start") apply_start(model, w[2], w[3], w[4]);
    if (w[1] == "stop") model[w[2]].ended = w[3];
    if (w[1] == "update") model[w[2]].description = w[3];
    if (w[1] == "delete") model.erase(w[2]);
}

// The in-flight call's effect, if the file shows it happened.
Model apply_pending(Model model, const std::vector<std::string>& w, const Model& file) {
    if (w.empty()) return model;
    if (w[1] == "start") {
        std::vector<std::string> fresh;
        for (const auto& [id, entry] : file) {
            if (!model.contains(id) && entry.ended.empty()) fresh.push_back(id);
        }
        if (fresh.size() == 1) {
            const auto& entry = file.at(fresh[0]);
            apply_start(model, fresh[0], entry.started, entry.description);
        }
    } else if (w[1] == "stop" && file.contains(w[2]) && model.contains(w[2])) {
        model[w[2]].ended = file.at(w[2]).ended;
    } else if (w[1] == "update") {
        if (model.contains(w[2])) model[w[2]].description = w[3];
    } else if (w[1] == "delete") {
        model.erase(w[2]);
    }
    return model;
}

// Effects of the model that the file does not hold as expected (and entries it should not have).
int differences(const Model& expected, const Model& file) {
    int count = 0;
    for (const auto& [id, entry] : expected) {
        auto it = file.find(id);
        if (it == file.end() || it->second != entry) ++count;
    }
    for (const auto& [id, _] : file) count += expected.contains(id) ? 0 : 1;
    return count;
}

struct Reopened {
    std::string integrity;
    Model entries;
    int running = 0;
};

// Opens the file as the program does and reads what it holds.
Reopened reopen(const std::filesystem::path& path) {
    namespace db = kelvodrim::db;
    auto pool = db::open_pool(path);
    if (!pool) {
        ADD_FAILURE() << "open_pool: " << kelvodrim::format_app_error_debug(pool.error());
        return {"open failed", {}, 0};
    }
    Reopened out;
    auto check = (*pool)->fetch_one("PRAGMA integrity_check", {},
                                    [](const db::Row& r) { return r.text("integrity_check"); });
    out.integrity = check ? *check : check.error().message();
    auto rows = (*pool)->fetch_all(
        "SELECT id, description, started_at, ended_at FROM time_entries", {},
        [](const db::Row& r) -> db::SqlResult<std::pair<std::string, Entry>> {
            auto id = r.text("id");
            auto description = r.optional_text("description");
            auto started = r.instant("started_at");
            auto ended = r.optional_instant("ended_at");
            if (!id || !description || !started || !ended)
                return std::unexpected(db::SqlError::row_not_found());
            return std::pair{*id, Entry{description->value_or(""), started->to_reply(),
                                        *ended ? (*ended)->to_reply() : ""}};
        });
    EXPECT_TRUE(rows.has_value());
    if (rows) {
        for (auto& [id, entry] : *rows) {
            out.running += entry.ended.empty() ? 1 : 0;
            out.entries.emplace(id, entry);
        }
    }
    return out;
}

// How many "ack" lines the text holds.
long acks_in(const std::string& text) {
    long count = text.starts_with("ack ") ? 1 : 0;
    for (auto at = text.find("\nack "); at != std::string::npos; at = text.find("\nack ", at + 1)) {
        ++count;
    }
    return count;
}

// Starts the driver, lets it work until it has acknowledged `acks` commands and then for `after`
// more, kills it, returns its lines. Counted in commands, not in time, so a slow or busy machine
// kills it as far into its work as a fast one does.
std::vector<std::string> run_and_kill(const std::filesystem::path& path, std::uint64_t seed,
                                      long acks, std::chrono::milliseconds after,
                                      bool& was_killed) {
    int out[2];
    if (pipe(out) != 0) std::abort();
    // Nothing but async-signal-safe calls between fork and exec: the test has threads.
    const std::string seed_text = std::to_string(seed);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(KELVODRIM_CRASH_DRIVER, KELVODRIM_CRASH_DRIVER, path.c_str(), seed_text.c_str(),
              nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + 30s;
    bool ready = false;
    bool counted = false;
    bool open = true;
    while (open) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        pollfd fd{out[0], POLLIN, 0};
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        if (poll(&fd, 1, static_cast<int>(wait.count()) + 1) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            open = false;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        if (!ready && text.find("ready\n") != std::string::npos) {
            ready = true;
            deadline = std::chrono::steady_clock::now() + 30s;
        }
        if (ready && !counted && acks_in(text) >= acks) {
            counted = true;
            deadline = std::chrono::steady_clock::now() + after;
        }
    }
    kill(pid, SIGKILL);
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    was_killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    EXPECT_TRUE(ready) << "the driver never got ready; status " << status << "\n" << text;

    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // A line cut by the kill is not a line.
    if (!text.empty() && text.back() != '\n' && !lines.empty()) lines.pop_back();
    return lines;
}

TEST(CrashDurability, AcknowledgedCommandsSurviveSigkill) {
    constexpr int kKills = 60;
    TempDir dir;
    const auto path = dir.path() / "db.sqlite";
    std::mt19937_64 random(20260601);

    Model model;
    int kills = 0, integrity_failures = 0, lost = 0, too_many_running = 0;
    long acknowledged = 0, asked = 0;
    for (int round = 0; round < kKills; ++round) {
        bool killed = false;
        // About as many commands as 5-255 ms gave on an idle machine (none: just after the
        // start), then a moment that lands anywhere in the next command.
        const long acks = static_cast<long>(random() % 31);
        const auto after = std::chrono::milliseconds(random() % 10);
        asked += acks;
        auto lines = run_and_kill(path, random(), acks, after, killed);
        kills += killed ? 1 : 0;

        std::vector<std::string> pending;
        for (const auto& line : lines) {
            auto w = words(line);
            if (w.empty() || w[0] == "ready") continue;
            if (w[0] == "begin") {
                pending = w;
            } else if (w[0] == "ack") {
                apply_ack(model, w);
                pending.clear();
                ++acknowledged;
            }
        }

        auto file = reopen(path);
        if (file.integrity != "ok") ++integrity_failures;
        if (file.running > 1) ++too_many_running;
        const int missing =
            std::min(differences(model, file.entries),
                     differences(apply_pending(model, pending, file.entries), file.entries));
        EXPECT_EQ(missing, 0) << "round " << round << " after " << lines.size() << " lines";
        lost += missing;
        // Go on from what the file holds (the in-flight call included, when it happened).
        model = file.entries;
    }

    std::printf(
        "crash durability: %d kills, %ld acknowledged commands, %d integrity failures, "
        "%d lost acknowledged writes, %d times more than one running entry\n",
        kills, acknowledged, integrity_failures, lost, too_many_running);
    RecordProperty("kills", kills);
    RecordProperty("acknowledged", static_cast<int>(acknowledged));
    EXPECT_EQ(kills, kKills);
    EXPECT_GE(acknowledged, asked);
    EXPECT_EQ(integrity_failures, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(too_many_running, 0);
}

}  // namespace
