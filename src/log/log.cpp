/*
 * Parses log directives into a Filter, keeps one process-wide Logger behind an atomic pointer, and
 * formats and writes one line per record. For each record, the most specific directive whose
 * target matches decides, and no match drops the record. install publishes the first logger and
 * aborts on a second call. write loads the pointer, checks the filter, formats the line and writes
 * it whole under that logger's mutex. Loggers are never freed, so a pointer loaded by any thread
 * stays valid.
 */
#include "log/log.hpp"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/fatal.hpp"
#include "core/text.hpp"

namespace kelvodrim::log {
namespace {

constexpr std::string_view kDefaultDirectives = "kelvodrim=info,shell=warn";

// Case-insensitive for ASCII letters only. "off" returns Error with `off` set, so the directive
// keeps a level yet passes nothing; any other unknown word gives nullopt.
std::optional<Level> parse_level(std::string_view word, bool& off) {
    std::string lower(word);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    off = false;
    if (lower == "trace") return Level::Trace;
    if (lower == "debug") return Level::Debug;
    if (lower == "info") return Level::Info;
    if (lower == "warn") return Level::Warn;
    if (lower == "error") return Level::Error;
    if (lower == "off") {
        off = true;
        return Level::Error;
    }
    return std::nullopt;
}

bool is_target_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == ':' || c == '-' || c == '.';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// "target=level", "level" or "target" (every level of that target).
std::optional<Directive> parse_directive(std::string_view piece) {
    piece = trim(piece);
    const std::size_t equals = piece.find('=');
    std::string_view target = piece.substr(0, equals);
    bool off = false;
    // Without '=', a level word wins over a target name: "warn" becomes a level for every target,
    // while "kelvodrim::db" falls through and becomes a target with every level.
    if (equals == std::string_view::npos) {
        if (auto level = parse_level(piece, off)) return Directive{std::nullopt, *level, off};
    }
    if (target.empty()) return std::nullopt;
    for (char c : target) {
        if (!is_target_char(c)) return std::nullopt;
    }
    if (equals == std::string_view::npos) return Directive{std::string(target), Level::Trace};
    auto level = parse_level(piece.substr(equals + 1), off);
    if (!level) return std::nullopt;
    return Directive{std::string(target), *level, off};
}

// Calls `piece_fn` for every non-empty piece between commas.
template <typename Fn>
void for_each_piece(std::string_view text, Fn piece_fn) {
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view piece = text.substr(0, comma);
        // Empty or blank pieces, as from "a,,b" or a trailing comma, are skipped, not failed.
        if (!trim(piece).empty()) piece_fn(piece);
        if (comma == std::string_view::npos) return;
        text.remove_prefix(comma + 1);
    }
}

// How specifically a directive names a target: -1 when it does not match at all.
int match_length(const Directive& directive, std::string_view target) {
    // A directive without a target matches everything at the lowest specificity, 0; a named one
    // scores its length plus one, so it always beats the catch-all. Example: "kelvodrim" scores 10
    // against "kelvodrim::hotkeys" and -1 against "kelvodrimx", while "shell" also matches
    // "shellx" by plain prefix and scores 6.
    if (!directive.target) return 0;
    const std::string& name = *directive.target;
    if (!target.starts_with(name)) return -1;
    const std::string_view rest = target.substr(name.size());
    // The shell's own targets are matched by plain prefix; the others by module path.
    if (rest.empty() || rest.starts_with("::") || name == kShellTargetPrefix)
        return static_cast<int>(name.size()) + 1;
    return -1;
}

struct Logger {
    Filter filter;
    bool colors;
    int fd;
    std::mutex write_lock;
};

std::atomic<Logger*> g_logger{nullptr};

// Every logger installed stays alive to the very end of the process, past the destruction of
// static objects: a thread that is not joined by then (a runtime worker finishing a task, a
// library's own thread) may still be writing through it, and so may a test's replaced one.
std::mutex g_retired_lock;
std::vector<std::unique_ptr<Logger>>& retired() {
    static auto* loggers = new std::vector<std::unique_ptr<Logger>>;
    return *loggers;
}

void set_logger(Filter filter, bool colors, int fd) {
    // The new logger is published before it is moved into the retired list. The list's lock orders
    // concurrent installs, while readers take only the atomic pointer.
    auto logger = std::make_unique<Logger>(std::move(filter), colors, fd);
    const std::lock_guard lock(g_retired_lock);
    g_logger.store(logger.get(), std::memory_order_release);
    retired().push_back(std::move(logger));
}

// Each word is five characters wide, with Info and Warn padded by a leading space, so the messages
// line up.
std::string_view level_word(Level level) {
    switch (level) {
        case Level::Trace:
            return "TRACE";
        case Level::Debug:
            return "DEBUG";
        case Level::Info:
            return " INFO";
        case Level::Warn:
            return " WARN";
        case Level::Error:
            return "ERROR";
    }
    return "?????";
}

std::string_view level_color(Level level) {
    switch (level) {
        case Level::Trace:
            return "\x1b[35m";
        case Level::Debug:
            return "\x1b[34m";
        case Level::Info:
            return "\x1b[32m";
        case Level::Warn:
            return "\x1b[33m";
        case Level::Error:
            return "\x1b[31m";
    }
    return "";
}

constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kItalic = "\x1b[3m";
constexpr std::string_view kReset = "\x1b[0m";

// "2026-06-01T10:00:00.123456Z"
std::string utc_now_text() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm parts{};
    gmtime_r(&ts.tv_sec, &parts);
    char buffer[40];
    // The nanoseconds are cut to microseconds for the six-digit fraction; tm_year counts from 1900
    // and tm_mon from 0.
    const int written = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ",
                                      parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                                      parts.tm_hour, parts.tm_min, parts.tm_sec, ts.tv_nsec / 1000);
    return std::string(buffer, static_cast<std::size_t>(written));
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take fewer bytes than asked; the loop resumes from what remains, and an
        // interruption by a signal is retried.
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;  // a closed or full output loses the record, never the program
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

// A single failing piece discards every directive of the text, so the caller can fall back as a
// whole rather than keep a partial filter.
std::optional<Filter> Filter::parse_strict(std::string_view text) {
    Filter filter;
    bool failed = false;
    for_each_piece(text, [&](std::string_view piece) {
        if (auto directive = parse_directive(piece)) {
            filter.m_directives.push_back(std::move(*directive));
        } else {
            failed = true;
        }
    });
    if (failed) return std::nullopt;
    return filter;
}

Filter Filter::parse_lenient(std::string_view text) {
    Filter filter;
    for_each_piece(text, [&](std::string_view piece) {
        if (auto directive = parse_directive(piece)) {
            filter.m_directives.push_back(std::move(*directive));
        } else {
            std::fprintf(stderr, "warning: ignoring log directive that does not parse: %.*s\n",
                         static_cast<int>(piece.size()), piece.data());
        }
    });
    return filter;
}

Filter Filter::default_filter() {
    return parse_lenient(kDefaultDirectives);
}

Filter Filter::from_environment(const char* value) {
    if (value == nullptr || !is_valid_utf8(value)) return default_filter();
    // Empty text parses to no directive at all: nothing is written.
    if (auto filter = parse_strict(value)) return std::move(*filter);
    return default_filter();
}

bool Filter::enabled(Level level, std::string_view target) const noexcept {
    // The most specific matching directive decides; among equals, the later one.
    const Directive* chosen = nullptr;
    // Worked example with the default "kelvodrim=info,shell=warn": target "kelvodrim::hotkeys"
    // scores 10 on the first directive and -1 on the second, so Info and above pass. "sql" matches
    // neither, which leaves chosen null, so nothing passes.
    int best = -1;
    for (const Directive& directive : m_directives) {
        const int length = match_length(directive, target);
        // Using >= lets a later directive of equal specificity replace an earlier one; for
        // example, "info,warn" ends at warn.
        if (length >= 0 && length >= best) {
            best = length;
            chosen = &directive;
        }
    }
    return chosen != nullptr && !chosen->off && level >= chosen->level;
}

bool colors_from_environment(const char* no_color) {
    return no_color == nullptr || no_color[0] == '\0' || !is_valid_utf8(no_color);
}

void install(Filter filter, bool colors, int fd) {
    // The exchange makes exactly one caller win, even across threads. reinstall_for_tests never
    // sets this flag.
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) fatal("a process-wide logger is installed already");
    set_logger(std::move(filter), colors, fd);
}

void reinstall_for_tests(Filter filter, bool colors, int fd) {
    set_logger(std::move(filter), colors, fd);
}

bool enabled(Level level, std::string_view target) noexcept {
    const Logger* logger = g_logger.load(std::memory_order_acquire);
    return logger != nullptr && logger->filter.enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message,
           std::span<const Field> fields) {
    Logger* logger = g_logger.load(std::memory_order_acquire);
    // The filter is checked here as well, so a direct call without KLOG is filtered too, and
    // against the same logger that will write. The clock read and the formatting happen before the
    // lock; only the write itself is serialised, per logger.
    if (logger == nullptr || !logger->filter.enabled(level, target)) return;
    const std::string line =
        format_line(utc_now_text(), level, target, message, fields, logger->colors);
    const std::lock_guard lock(logger->write_lock);
    write_all(logger->fd, line);
}

// Layout: time, five-wide level, "target:", message, then " name=value" for each field, then a
// newline. With colours, each painted part is followed by a reset, and the target with its colon
// is dimmed as one span.
std::string format_line(std::string_view utc_time, Level level, std::string_view target,
                        std::string_view message, std::span<const Field> fields, bool colors) {
    std::string line;
    line.reserve(64 + target.size() + message.size());
    const auto paint = [&](std::string_view style, std::string_view text) {
        if (colors) line += style;
        line += text;
        if (colors) line += kReset;
    };
    paint(kDim, utc_time);
    line += ' ';
    paint(level_color(level), level_word(level));
    line += ' ';
    if (colors) line += kDim;
    line += target;
    line += ':';
    if (colors) line += kReset;
    line += ' ';
    line += message;
    for (const Field& field : fields) {
        line += ' ';
        paint(kItalic, field.name);
        paint(kDim, "=");
        line += field.value;
    }
    line += '\n';
    return line;
}

}  // namespace kelvodrim::log
