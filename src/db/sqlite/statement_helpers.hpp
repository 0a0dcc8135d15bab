#pragma once
// StatementHelpers: execute and the fetch calls, mixed into Connection, Transaction and DbPool.
// Self provides with_connection(f), which calls f(Connection&) and returns its result.

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/try.hpp"
#include "db/sqlite/row.hpp"
#include "db/sqlite/sql_error.hpp"
#include "db/sqlite/statement.hpp"

namespace kelvodrim::db {

class Connection;

// What a row decoder (SqlResult<T>(const Row&)) yields.
template <class Decode>
using RowValue = typename std::invoke_result_t<Decode&, const Row&>::value_type;

namespace detail {
SqlResult<std::uint64_t> execute(Connection& connection, std::string_view sql, Args args);
// Prepares (through the cache), binds and steps once; calls on_row for a ready row.
template <class OnRow>
auto first_row(Connection& connection, std::string_view sql, Args args, OnRow&& on_row)
    -> SqlResult<std::optional<typename std::invoke_result_t<OnRow&, const Row&>::value_type>>;
template <class Decode>
SqlResult<std::vector<RowValue<Decode>>> all_rows(Connection& connection, std::string_view sql,
                                                  Args args, Decode& decode);
}  // namespace detail

template <class Self>
class StatementHelpers {
public:
    // Runs one statement; the number of rows it changed.
    SqlResult<std::uint64_t> execute(std::string_view sql, Args args = {}) {
        return self().with_connection([&](Connection& c) { return detail::execute(c, sql, args); });
    }
    template <class Decode>
    SqlResult<std::optional<RowValue<Decode>>> fetch_optional(std::string_view sql, Args args,
                                                              Decode decode) {
        return self().with_connection(
            [&](Connection& c) { return detail::first_row(c, sql, args, decode); });
    }
    // Like fetch_optional, but no row is RowNotFound.
    template <class Decode>
    SqlResult<RowValue<Decode>> fetch_one(std::string_view sql, Args args, Decode decode) {
        auto row = KELVODRIM_TRY(fetch_optional(sql, args, std::move(decode)));
        if (!row) return std::unexpected(SqlError::row_not_found());
        return std::move(*row);
    }
    template <class Decode>
    SqlResult<std::vector<RowValue<Decode>>> fetch_all(std::string_view sql, Args args,
                                                       Decode decode) {
        return self().with_connection(
            [&](Connection& c) { return detail::all_rows(c, sql, args, decode); });
    }

private:
    Self& self() { return static_cast<Self&>(*this); }
};

}  // namespace kelvodrim::db
