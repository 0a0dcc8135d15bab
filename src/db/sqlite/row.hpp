#pragma once
// Row: the current result row of a Statement, read by column name with storage-class checks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/instant.hpp"
#include "db/sqlite/sql_error.hpp"
#include "db/sqlite/statement.hpp"

namespace kelvodrim::db {

// Every getter fails with ColumnNotFound for a missing column and TypeMismatch for a
// storage class the kind does not take; NULL is none for the optional getters and a
// mismatch for the others. Text and integer kinds take only TEXT and INTEGER; instants
// take TEXT, INTEGER (Unix seconds) and REAL (Julian day), never BLOB.
class Row {
public:
    explicit Row(const Statement& statement) noexcept : m_statement(statement) {}

    SqlResult<std::string> text(std::string_view column) const;
    SqlResult<std::optional<std::string>> optional_text(std::string_view column) const;
    SqlResult<std::int64_t> integer(std::string_view column) const;
    SqlResult<std::optional<std::int64_t>> optional_integer(std::string_view column) const;
    // True when the integer is not 0.
    SqlResult<bool> boolean(std::string_view column) const;
    SqlResult<Instant> instant(std::string_view column) const;
    SqlResult<std::optional<Instant>> optional_instant(std::string_view column) const;
    SqlResult<std::vector<std::uint8_t>> blob(std::string_view column) const;

    const Statement& statement() const noexcept { return m_statement; }

private:
    // The column's index, or the error of a missing column or a NULL where none is allowed.
    SqlResult<std::optional<int>> find(std::string_view column, bool optional) const;
    const Statement& m_statement;
};

}  // namespace kelvodrim::db
