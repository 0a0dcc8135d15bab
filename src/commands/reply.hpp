#pragma once
// Answering a call with a command's result: its JSON form, or its ErrorReply.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/records.hpp"
#include "error.hpp"
#include "shell/invoke.hpp"

namespace kelvodrim::commands {

// A command whose reply is null.
struct Null {};
// A reply already written as JSON.
struct JsonText {
    std::string text;
};

std::string reply_json(const Project& project);
std::string reply_json(const TimeEntry& entry);
std::string reply_json(const std::optional<TimeEntry>& entry);
std::string reply_json(const std::vector<Project>& projects);
std::string reply_json(const std::vector<TimeEntry>& entries);
std::string reply_json(const std::vector<ActivitySnapshot>& snapshots);
std::string reply_json(Null);
std::string reply_json(JsonText&& json);

// Every failure goes through to_invoke_error (which logs the server-side kinds).
template <class T>
void answer(shell::Reply& reply, std::expected<T, AppError>&& result) {
    if (result) {
        reply.resolve(reply_json(std::move(*result)));
    } else {
        reply.reject_json(to_invoke_error(std::move(result.error())).to_json());
    }
}

}  // namespace kelvodrim::commands
