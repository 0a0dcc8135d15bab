// Test-only: one copy of the program's data layer on a data folder. Opens the file the
// program's way, with folds due after <fold_ms>, writes <count> projects named <prefix><n>,
// one every <interval_ms>, printing "ack <name>" once each is taken and "fail <name> <error>"
// when one is refused, then "done". Then it waits for a line (or the end) on standard input
// and ends as told: "close" (the program's way out) or "exit" (no way out at all, as a
// crash leaves the files). Its log goes to standard error.
//   copy_driver <db.sqlite> <prefix> <count> <interval_ms> <fold_ms> <close|exit>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "db/store/open.hpp"
#include "log/log.hpp"

namespace {

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: copy_driver <db> <prefix> <count> <interval_ms> <fold_ms> "
                     "<close|exit>\n");
        return 2;
    }
    namespace db = kelvodrim::db;
    namespace log = kelvodrim::log;
    log::install(log::Filter::default_filter(), false, STDERR_FILENO);
    const std::string prefix = argv[2];
    const int count = std::atoi(argv[3]);
    const std::chrono::milliseconds interval(std::atol(argv[4]));
    auto options = db::pool_options();
    options.fold_after = std::chrono::milliseconds(std::atol(argv[5]));
    options.fold_within = options.fold_after * 3;
    auto pool = db::open_pool(argv[1], db::embedded_migrations(), options);
    if (!pool) {
        std::fprintf(stderr, "copy_driver: open: %s\n",
                     kelvodrim::format_app_error_debug(pool.error()).c_str());
        return 2;
    }
    for (int i = 0; i < count; ++i) {
        const std::string name = prefix + std::to_string(i);
        auto done = (*pool)->execute("INSERT INTO projects (id, name) VALUES (?1, ?1)", {name});
        say(done ? "ack " + name : "fail " + name + " " + done.error().debug());
        std::this_thread::sleep_for(interval);
    }
    say("done");
    char line[16];
    (void)!std::fgets(line, sizeof line, stdin);
    if (std::string(argv[6]) == "exit") _exit(0);
    auto closed = (*pool)->close();
    if (!closed) {
        std::fprintf(stderr, "copy_driver: close: %s\n", closed.error().debug().c_str());
        return 1;
    }
    return 0;
}
