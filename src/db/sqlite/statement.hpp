#pragma once
// Statement: the one owner of a prepared sqlite3_stmt; binding, stepping, column access.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/instant.hpp"
#include "db/sqlite/sql_error.hpp"

struct sqlite3_stmt;

namespace kelvodrim::db {

enum class StorageClass : unsigned char { Integer, Real, Text, Blob, Null };
std::string_view storage_class_name(StorageClass storage);

// One bound argument. Instants bind as their stored text form; none binds NULL.
class Arg {
public:
    using Blob = std::span<const std::uint8_t>;
    Arg(std::nullptr_t) {}
    Arg(std::nullopt_t) {}
    Arg(std::int64_t value) : m_value(value) {}
    Arg(int value) : m_value(std::int64_t{value}) {}
    Arg(bool value) : m_value(std::int64_t{value ? 1 : 0}) {}
    Arg(double value) : m_value(value) {}
    Arg(const char* text) : m_value(std::string_view(text)) {}
    Arg(std::string_view text) : m_value(text) {}
    Arg(const std::string& text) : m_value(std::string_view(text)) {}
    Arg(std::string&& text) : m_value(std::move(text)) {}
    Arg(const Instant& instant) : m_value(instant.to_stored()) {}
    template <class T>
    Arg(const std::optional<T>& value) : Arg(value ? Arg(*value) : Arg(nullptr)) {}
    static Arg blob(Blob bytes) {
        Arg arg(nullptr);
        arg.m_value = bytes;
        return arg;
    }

    using Value =
        std::variant<std::monostate, std::int64_t, double, std::string_view, std::string, Blob>;
    const Value& value() const noexcept { return m_value; }

private:
    Value m_value;
};

// Arguments of one call: a braced list, a span or a vector of Arg.
class Args {
public:
    Args() = default;
    Args(std::initializer_list<Arg> list) : m_args(list.begin(), list.size()) {}
    Args(std::span<const Arg> args) : m_args(args) {}
    std::span<const Arg> span() const noexcept { return m_args; }

private:
    std::span<const Arg> m_args;
};

class Statement {
public:
    Statement(sqlite3_stmt* stmt, std::chrono::nanoseconds slow_threshold) noexcept;
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    SqlResult<void> bind(int index, const Arg& arg);  // 1-based, as "?1"
    SqlResult<void> bind_all(Args args);              // binds 1..n
    // True while a row is ready; false once the statement is done.
    SqlResult<bool> step();
    // Steps to the end; the rows changed by an INSERT, UPDATE or DELETE.
    SqlResult<std::uint64_t> run();
    // Ready to run again: reset, bindings cleared.
    void reset() noexcept;

    int column_count() const noexcept;
    std::string_view column_name(int index) const noexcept;
    std::optional<int> column_index(std::string_view name) const noexcept;
    StorageClass column_type(int index) const noexcept;
    std::int64_t column_int64(int index) const noexcept;
    double column_double(int index) const noexcept;
    std::string_view column_text(int index) const noexcept;
    std::span<const std::uint8_t> column_blob(int index) const noexcept;

    std::string_view sql() const noexcept;
    // Whether running it can change the database (BEGIN, COMMIT and reads cannot).
    bool writes() const noexcept;

private:
    void finish() noexcept;  // writes the statement's log record once per run
    sqlite3_stmt* m_stmt;
    std::chrono::nanoseconds m_slow;
    std::optional<std::chrono::steady_clock::time_point> m_started;
    std::uint64_t m_rows_returned = 0;
    std::uint64_t m_rows_affected = 0;
    // Column names, read once per run: lookups by name stay off the SQLite API (and its mutex).
    mutable std::vector<std::string> m_column_names;
    mutable std::size_t m_next_column = 0;
};

}  // namespace kelvodrim::db
