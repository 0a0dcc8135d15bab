/*
 * Wraps one prepared SQLite statement: it binds Arg values, steps through rows, reads columns by
 * index or by name, and logs each run. A run starts at the first step after creation, reset or the
 * end of the previous run. It ends when step reaches the end or fails, or when reset, move
 * assignment or destruction cut it short. finish writes exactly one log record per run, with the
 * SQL, row counts and elapsed time, at Warn when the run passed the slow threshold. Lookups by
 * name use a cache of column names filled on first use and cleared by reset.
 */
#include "db/sqlite/statement.hpp"

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "base/try.hpp"
#include "log/log.hpp"

namespace kelvodrim::db {
namespace {

constexpr std::string_view kQueryTarget = "sql::query";

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

std::string format_elapsed(std::chrono::nanoseconds elapsed) {
    char buffer[32];
    const double ns = static_cast<double>(elapsed.count());
    if (ns < 1e6) {
        // Each unit covers values below a thousand of the next one. 2,500,000 ns is under 1e9, so
        // it prints as 2.500ms.
        std::snprintf(buffer, sizeof buffer, "%.3fµs", ns / 1e3);
    } else if (ns < 1e9) {
        std::snprintf(buffer, sizeof buffer, "%.3fms", ns / 1e6);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.3fs", ns / 1e9);
    }
    return buffer;
}

SqlError error_of(sqlite3_stmt* stmt) {
    // SQLITE_ERROR is used only when the connection reports no extended code.
    return SqlError::of_connection(sqlite3_db_handle(stmt), SQLITE_ERROR);
}

}  // namespace

std::string_view storage_class_name(StorageClass storage) {
    switch (storage) {
        case StorageClass::Integer:
            return "INTEGER";
        case StorageClass::Real:
            return "REAL";
        case StorageClass::Text:
            return "TEXT";
        case StorageClass::Blob:
            return "BLOB";
        case StorageClass::Null:
            return "NULL";
    }
    // Only an out-of-range enum value falls through the switch.
    return "NULL";
}

Statement::Statement(sqlite3_stmt* stmt, std::chrono::nanoseconds slow_threshold) noexcept
    : m_stmt(stmt), m_slow(slow_threshold) {}

// The source is left with a null handle and no run in progress, so its destructor neither logs nor
// finalizes anything. The name cache is not carried over and is rebuilt on the first lookup.
Statement::Statement(Statement&& other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_slow(other.m_slow),
      m_started(std::exchange(other.m_started, std::nullopt)),
      m_rows_returned(other.m_rows_returned),
      m_rows_affected(other.m_rows_affected) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // A run still in progress on the old statement is logged before its handle is finalized.
        finish();
        sqlite3_finalize(m_stmt);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_slow = other.m_slow;
        m_started = std::exchange(other.m_started, std::nullopt);
        m_rows_returned = other.m_rows_returned;
        m_rows_affected = other.m_rows_affected;
        m_column_names.clear();
    }
    return *this;
}

Statement::~Statement() {
    finish();
    sqlite3_finalize(m_stmt);  // harmless on null
}

SqlResult<void> Statement::bind(int index, const Arg& arg) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so a string_view or span argument
    // only has to live until bind returns.
    const int rc = std::visit(
        Overloaded{
            [&](std::monostate) { return sqlite3_bind_null(m_stmt, index); },
            [&](std::int64_t v) { return sqlite3_bind_int64(m_stmt, index, v); },
            [&](double v) { return sqlite3_bind_double(m_stmt, index, v); },
            [&](std::string_view v) {
                return sqlite3_bind_text64(m_stmt, index, v.data(), v.size(), SQLITE_TRANSIENT,
                                           SQLITE_UTF8);
            },
            [&](const std::string& v) {
                return sqlite3_bind_text64(m_stmt, index, v.data(), v.size(), SQLITE_TRANSIENT,
                                           SQLITE_UTF8);
            },
            [&](Arg::Blob v) {
                return sqlite3_bind_blob64(m_stmt, index, v.data(), v.size(), SQLITE_TRANSIENT);
            },
        },
        arg.value());
    if (rc != SQLITE_OK) return std::unexpected(error_of(m_stmt));
    return {};
}

SqlResult<void> Statement::bind_all(Args args) {
    // SQLite parameters count from 1. Binding stops at the first failure and leaves the earlier
    // parameters bound.
    int index = 1;
    for (const Arg& arg : args.span()) {
        if (auto bound = bind(index++, arg); !bound) return bound;
    }
    return {};
}

SqlResult<bool> Statement::step() {
    // The first step of a run starts the clock and zeroes both counters; later steps of the same
    // run keep counting.
    if (!m_started) {
        m_started = std::chrono::steady_clock::now();
        m_rows_returned = 0;
        m_rows_affected = 0;
    }
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        ++m_rows_returned;
        return true;
    }
    if (rc == SQLITE_DONE) {
        // sqlite3_changes64 reports the connection's last INSERT, UPDATE or DELETE. For a
        // read-only statement that count would belong to an earlier statement, so reads keep 0.
        if (!sqlite3_stmt_readonly(m_stmt)) {
            m_rows_affected =
                static_cast<std::uint64_t>(sqlite3_changes64(sqlite3_db_handle(m_stmt)));
        }
        finish();
        return false;
    }
    // The error is taken off the connection before finish and sqlite3_reset run. The reset leaves
    // the statement ready to run again with its bindings kept.
    SqlError error = error_of(m_stmt);
    finish();
    sqlite3_reset(m_stmt);
    return std::unexpected(std::move(error));
}

SqlResult<std::uint64_t> Statement::run() {
    while (true) {
        auto ready = KELVODRIM_TRY(step());
        // Rows are stepped past without being read; a read-only statement returns 0.
        if (!ready) return m_rows_affected;
    }
}

void Statement::reset() noexcept {
    // A run abandoned before its end is logged here, and clearing the bindings makes every
    // parameter NULL again.
    finish();
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_column_names.clear();
}

void Statement::finish() noexcept {
    if (!m_started) return;
    const auto elapsed = std::chrono::steady_clock::now() - *m_started;
    m_started.reset();
    // A run exactly at the threshold is not slow; only a longer one logs at Warn.
    const bool slow = elapsed > m_slow;
    const auto level = slow ? log::Level::Warn : log::Level::Debug;
    KLOG(level, kQueryTarget, slow ? "slow statement" : "statement", {"sql", debug_quoted(sql())},
         {"rows_returned", std::to_string(m_rows_returned)},
         {"rows_affected", std::to_string(m_rows_affected)}, {"elapsed", format_elapsed(elapsed)});
}

int Statement::column_count() const noexcept {
    return sqlite3_column_count(m_stmt);
}

std::string_view Statement::column_name(int index) const noexcept {
    const char* name = sqlite3_column_name(m_stmt, index);
    return name != nullptr ? std::string_view(name) : std::string_view();
}

std::optional<int> Statement::column_index(std::string_view name) const noexcept {
    // Names are copied once per cache fill, so later lookups compare strings without calling
    // SQLite.
    if (m_column_names.empty()) {
        const int count = column_count();
        m_column_names.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) m_column_names.emplace_back(column_name(i));
    }
    // Decoders read the columns in select order, so the search starts after the last find.
    const std::size_t count = m_column_names.size();
    // The search wraps around. Take columns id, name, note, with the last find at name
    // (m_next_column 2). A lookup of note matches on the first comparison, and a lookup of id
    // wraps to index 0 on the second. After a find at the last column, m_next_column equals count
    // and the modulo brings it back to 0. With duplicate names, the first match from the current
    // position wins.
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t i = (m_next_column + step) % count;
        if (m_column_names[i] == name) {
            m_next_column = i + 1;
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

StorageClass Statement::column_type(int index) const noexcept {
    switch (sqlite3_column_type(m_stmt, index)) {
        case SQLITE_INTEGER:
            return StorageClass::Integer;
        case SQLITE_FLOAT:
            return StorageClass::Real;
        case SQLITE_TEXT:
            return StorageClass::Text;
        case SQLITE_BLOB:
            return StorageClass::Blob;
        // SQLITE_NULL, the only other type code, lands here.
        default:
            return StorageClass::Null;
    }
}

std::int64_t Statement::column_int64(int index) const noexcept {
    return sqlite3_column_int64(m_stmt, index);
}

double Statement::column_double(int index) const noexcept {
    return sqlite3_column_double(m_stmt, index);
}

std::string_view Statement::column_text(int index) const noexcept {
    // The text is fetched before its byte count, so the count matches the text form just produced.
    // A NULL gives an empty view. The view points into SQLite's memory and lasts only until the
    // next step or reset.
    const auto* text = sqlite3_column_text(m_stmt, index);
    const int size = sqlite3_column_bytes(m_stmt, index);
    if (text == nullptr) return {};
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)};
}

std::span<const std::uint8_t> Statement::column_blob(int index) const noexcept {
    const void* blob = sqlite3_column_blob(m_stmt, index);
    const int size = sqlite3_column_bytes(m_stmt, index);
    // A zero-length blob also comes back as a null pointer, so it and NULL both give an empty
    // span.
    if (blob == nullptr) return {};
    return {static_cast<const std::uint8_t*>(blob), static_cast<std::size_t>(size)};
}

bool Statement::writes() const noexcept {
    return sqlite3_stmt_readonly(m_stmt) == 0;
}

std::string_view Statement::sql() const noexcept {
    // A moved-from statement has no handle and reads as empty SQL.
    const char* text = m_stmt != nullptr ? sqlite3_sql(m_stmt) : nullptr;
    return text != nullptr ? std::string_view(text) : std::string_view();
}

}  // namespace kelvodrim::db
