/*
 * Reads typed values from the current row of a statement, found by column name. Every reader
 * starts with find, which turns an unknown name into an error and a NULL into either an empty
 * optional or a mismatch. The required readers wrap the optional ones and refuse NULL. A value
 * must have the storage class asked for; only instants accept several, and booleans are read as
 * integers.
 */
#include "db/sqlite/row.hpp"

#include "base/try.hpp"

namespace kelvodrim::db {
namespace {

SqlError mismatch(std::string_view column, std::string_view expected, StorageClass found) {
    return SqlError::type_mismatch(column, expected, storage_class_name(found));
}

}  // namespace

// With `optional` false, a NULL is an error, so the result is empty only for a NULL when
// `optional` is true.
SqlResult<std::optional<int>> Row::find(std::string_view column, bool optional) const {
    const auto index = m_statement.column_index(column);
    if (!index) return std::unexpected(SqlError::column_not_found(column));
    if (m_statement.column_type(*index) == StorageClass::Null) {
        if (optional) return std::optional<int>();
        return std::unexpected(mismatch(column, "a value", StorageClass::Null));
    }
    return index;
}

SqlResult<std::optional<std::string>> Row::optional_text(std::string_view column) const {
    auto index = KELVODRIM_TRY(find(column, true));
    if (!index) return std::optional<std::string>();
    const StorageClass storage = m_statement.column_type(*index);
    if (storage != StorageClass::Text) return std::unexpected(mismatch(column, "TEXT", storage));
    return std::string(m_statement.column_text(*index));
}

SqlResult<std::optional<std::int64_t>> Row::optional_integer(std::string_view column) const {
    auto index = KELVODRIM_TRY(find(column, true));
    if (!index) return std::optional<std::int64_t>();
    const StorageClass storage = m_statement.column_type(*index);
    if (storage != StorageClass::Integer) {
        return std::unexpected(mismatch(column, "INTEGER", storage));
    }
    return m_statement.column_int64(*index);
}

// A time may be stored three ways: TEXT is parsed, INTEGER is taken as unix seconds, REAL as a
// Julian day; a BLOB is a mismatch.
SqlResult<std::optional<Instant>> Row::optional_instant(std::string_view column) const {
    auto index = KELVODRIM_TRY(find(column, true));
    if (!index) return std::optional<Instant>();
    const int i = *index;
    std::expected<Instant, std::string> value;
    switch (m_statement.column_type(i)) {
        case StorageClass::Text:
            value = Instant::from_column_text(m_statement.column_text(i));
            break;
        case StorageClass::Integer:
            value = Instant::from_unix_seconds(m_statement.column_int64(i));
            break;
        case StorageClass::Real:
            value = Instant::from_julian_day(m_statement.column_double(i));
            break;
        default:
            return std::unexpected(
                mismatch(column, "TEXT, INTEGER or REAL", m_statement.column_type(i)));
    }
    // A value of the right storage class that does not parse becomes a decode error carrying the
    // parser's message.
    if (!value) return std::unexpected(SqlError::column_decode(column, std::move(value.error())));
    return *value;
}

// The required kinds: the optional reading, with NULL refused.
namespace {
// For example, text on a NULL column: optional_text answers an empty optional, and this turns it
// into a mismatch expecting "a value".
template <class T>
SqlResult<T> required(const Row& row, std::string_view column,
                      SqlResult<std::optional<T>> (Row::*read)(std::string_view) const) {
    auto value = KELVODRIM_TRY((row.*read)(column));
    if (!value) return std::unexpected(mismatch(column, "a value", StorageClass::Null));
    return std::move(*value);
}
}  // namespace

SqlResult<std::string> Row::text(std::string_view column) const {
    return required<std::string>(*this, column, &Row::optional_text);
}

SqlResult<std::int64_t> Row::integer(std::string_view column) const {
    return required<std::int64_t>(*this, column, &Row::optional_integer);
}

// Any nonzero integer is true, so 2 and -1 both read as true; a NULL is an error and TEXT "1" is a
// mismatch.
SqlResult<bool> Row::boolean(std::string_view column) const {
    auto value = KELVODRIM_TRY(integer(column));
    return value != 0;
}

SqlResult<Instant> Row::instant(std::string_view column) const {
    return required<Instant>(*this, column, &Row::optional_instant);
}

SqlResult<std::vector<std::uint8_t>> Row::blob(std::string_view column) const {
    // Passing false makes find refuse NULL, so the index below is always set.
    auto index = KELVODRIM_TRY(find(column, false));
    const StorageClass storage = m_statement.column_type(*index);
    if (storage != StorageClass::Blob) return std::unexpected(mismatch(column, "BLOB", storage));
    const auto bytes = m_statement.column_blob(*index);
    // The bytes are copied into a vector the caller owns, so the result stays valid after the
    // statement steps or resets.
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace kelvodrim::db
