#pragma once
// KELVODRIM_TRY: the one way a failed std::expected is handed up to the caller.
//
//   auto row = KELVODRIM_TRY(statement.step());        // the value, or return its error
//   KELVODRIM_TRY(transaction.commit());               // expected<void, E>: nothing to take
//   auto pool = KELVODRIM_TRY_WITH(open(path), database_error);  // the error converted first
//
// A GCC/Clang statement expression (marked __extension__ so -Wpedantic accepts it). The result
// is moved out of `expr`; the enclosing function's return type must be constructible from
// std::unexpected of the (converted) error. Do not nest one inside another's argument.

#include <expected>
#include <type_traits>
#include <utility>

namespace kelvodrim::base_detail {

template <class R>
auto take_value(R&& result) {
    if constexpr (!std::is_void_v<typename std::remove_cvref_t<R>::value_type>)
        return *std::forward<R>(result);
}

}  // namespace kelvodrim::base_detail

#define KELVODRIM_TRY(expr)                                                    \
    __extension__({                                                            \
        auto&& kelvodrim_try_result = (expr);                                  \
        if (!kelvodrim_try_result)                                             \
            return std::unexpected(std::move(kelvodrim_try_result).error());   \
        ::kelvodrim::base_detail::take_value(std::move(kelvodrim_try_result)); \
    })

#define KELVODRIM_TRY_WITH(expr, convert)                                             \
    __extension__({                                                                   \
        auto&& kelvodrim_try_result = (expr);                                         \
        if (!kelvodrim_try_result)                                                    \
            return std::unexpected(convert(std::move(kelvodrim_try_result).error())); \
        ::kelvodrim::base_detail::take_value(std::move(kelvodrim_try_result));        \
    })
