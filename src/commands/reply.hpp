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

// The data file's fault behind a Database failure, if it is one the person can act on.
std::optional<FileFault> file_fault(const AppError& error);

// to_invoke_error's reply (which logs the server-side kinds), with the file's fault as its cause.
ErrorReply failure_reply(AppError&& error);

// Every failure goes through failure_reply.
template <class T>
void answer(shell::Reply& reply, std::expected<T, AppError>&& result) {
    if (result) {
        reply.resolve(reply_json(std::move(*result)));
    } else {
        reply.reject_json(failure_reply(std::move(result.error())).to_json());
    }
}

}  // namespace kelvodrim::commands
