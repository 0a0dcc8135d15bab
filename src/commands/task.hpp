#pragma once
// The shapes of the command tasks: decode `state` and the arguments in order, refuse
// with the shell's text on the first failure, else run the command and answer.

#include <cstdint>
#include <expected>
#include <string_view>

#include "commands/args.hpp"
#include "commands/reply.hpp"
#include "db/safety/pool.hpp"
#include "error.hpp"
#include "shell/invoke.hpp"

namespace kelvodrim::commands {

// `input`: an input record.
template <class Input, class Result>
void run_with_input(shell::Invoke& invoke, std::string_view command,
                    DecodeResult<Input> (*decode)(const Json&),
                    std::expected<Result, AppError> (*body)(db::DbPool&, const Input&)) {
    ArgReader args(command, invoke);
    auto pool = args.state<db::DbPool>();
    auto input = args.value("input", decode);
    if (args.failed()) return args.reject(invoke.reply);
    answer(invoke.reply, body(*pool, input));
}

// `id`: a text.
template <class Result>
void run_with_id(shell::Invoke& invoke, std::string_view command,
                 std::expected<Result, AppError> (*body)(db::DbPool&, std::string_view)) {
    ArgReader args(command, invoke);
    auto pool = args.state<db::DbPool>();
    auto id = args.text("id");
    if (args.failed()) return args.reject(invoke.reply);
    answer(invoke.reply, body(*pool, id));
}

// `from`, `to` (instants) and `limit` (optional, `default_limit` when absent or null).
template <class Result>
void run_with_range(shell::Invoke& invoke, std::string_view command, std::int64_t default_limit,
                    std::expected<Result, AppError> (*body)(db::DbPool&, const Instant&,
                                                            const Instant&, std::int64_t)) {
    ArgReader args(command, invoke);
    auto pool = args.state<db::DbPool>();
    auto from = args.instant("from");
    auto to = args.instant("to");
    auto limit = args.optional_i64("limit", default_limit);
    if (args.failed()) return args.reject(invoke.reply);
    answer(invoke.reply, body(*pool, from, to, limit));
}

}  // namespace kelvodrim::commands
