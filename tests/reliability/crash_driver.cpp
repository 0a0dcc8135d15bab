// Test-only driver: runs a random stream of start / stop / update / delete commands through
// dispatch_command on one database file until it is killed. Before each call it prints
// "begin <op> ...", after each acknowledged (successful) call "ack <op> ...", one write per line,
// so the killer knows every effect that must survive and the one that may have.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "client.hpp"
#include "db/store/open.hpp"

namespace {

using kelvodrim::reliability::Answer;
using kelvodrim::reliability::Client;
using kelvodrim::reliability::json;

// Writes the whole line with raw write calls, looping over partial writes and aborting on an error
// or a zero return; with no stdio buffer, each line is in the pipe before the next call starts, so
// a SIGKILL cannot drop an acknowledgement already made.
void say(const std::string& line) {
    std::string out = line + "\n";
    const char* data = out.data();
    std::size_t left = out.size();
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, data, left);
        if (n <= 0) std::abort();
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Any refused command ends the driver with status 2 before an "ack" line is printed, so a refused
// call never counts as acknowledged.
[[noreturn]] void fail(const std::string& what, const Answer& answer) {
    std::fprintf(stderr, "crash_driver: %s failed: %s\n", what.c_str(), answer.text.c_str());
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: crash_driver <db.sqlite> <seed>\n");
        return 2;
    }
    auto pool = kelvodrim::db::open_pool(argv[1]);
    if (!pool) {
        std::fprintf(stderr, "crash_driver: open: %s\n",
                     kelvodrim::format_app_error_debug(pool.error()).c_str());
        return 2;
    }
    Client client(*pool);
    // The seed comes from the command line, so the same seed replays the same stream of choices.
    std::mt19937_64 random(std::strtoull(argv[2], nullptr, 10));

    // The entries left by earlier runs.
    std::vector<std::string> ids;
    // Reads back the entries of earlier runs on this file so updates and deletes can target them;
    // when more than one has a null endedAt, the last one listed becomes `running`.
    auto listed = client.call(
        "list_entries_in_range",
        {{"from", "0001-01-01T00:00:00Z"}, {"to", "9999-12-31T23:59:59Z"}, {"limit", -1}});
    if (!listed.ok()) fail("list", listed);
    std::string running;
    for (const auto& entry : listed.value()) {
        ids.push_back(entry.at("id"));
        if (entry.at("endedAt").is_null()) running = entry.at("id");
    }
    // Printed only once the listing is done, so nothing before it is a command of this run.
    say("ready");

    for (std::uint64_t n = 0;; ++n) {
        // Picks 0-3 start (as does any pick while ids is empty), 4-5 stop, 6-8 update and 9
        // delete; with nothing running, 4-5 fall through to update.
        const auto pick = random() % 10;
        if (pick < 4 || ids.empty()) {
            // Kept free of spaces so it stays one word of the ack line; n=7 with a draw of 3 gives
            // "d7-xxx".
            const std::string description =
                "d" + std::to_string(n) + "-" + std::string(random() % 64, 'x');
            say("begin start");
            auto answer = client.call("start_timer", {{"input", {{"description", description}}}});
            if (!answer.ok()) fail("start_timer", answer);
            auto entry = answer.value();
            say("ack start " + entry.at("id").get<std::string>() + " " +
                entry.at("startedAt").get<std::string>() + " " + description);
            ids.push_back(entry.at("id"));
            running = entry.at("id");
        } else if (pick < 6 && !running.empty()) {
            say("begin stop " + running);
            auto answer = client.call("stop_timer", {{"input", {{"entryId", running}}}});
            if (!answer.ok()) fail("stop_timer", answer);
            say("ack stop " + running + " " + answer.value().at("endedAt").get<std::string>());
            running.clear();
        } else if (pick < 9) {
            const auto& id = ids[random() % ids.size()];
            const std::string description = "u" + std::to_string(n);
            say("begin update " + id + " " + description);
            auto answer = client.call("update_entry",
                                      {{"input", {{"id", id}, {"description", description}}}});
            if (!answer.ok()) fail("update_entry", answer);
            say("ack update " + id + " " + description);
        } else {
            // The index is kept so the entry is dropped from ids only after the delete is
            // acknowledged.
            const auto at = random() % ids.size();
            const std::string id = ids[at];
            say("begin delete " + id);
            auto answer = client.call("delete_entry", {{"id", id}});
            if (!answer.ok()) fail("delete_entry", answer);
            say("ack delete " + id);
            ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
            if (id == running) running.clear();
        }
    }
}
