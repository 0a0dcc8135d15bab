#pragma once
// What a reply handed to the code under test was answered with, and the calls that collect it.

#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shell/invoke.hpp"
#include "shell/state.hpp"

namespace kelvodrim::testing {

struct Answer {
    std::optional<shell::Outcome> outcome;  // none while unanswered
    std::string text;
    int calls = 0;  // how often the reply's callback ran

    bool ok() const { return outcome == shell::Outcome::Resolved; }
    nlohmann::json value() const { return nlohmann::json::parse(text); }
    // The plain text of a shell rejection.
    std::string rejection() const;
    // The ErrorReply's code and message, "CODE: message".
    std::string error() const;
    // The ErrorReply's code, or "" for a success or a plain-text rejection.
    std::string code() const;
};

// A reply that records into `answer`, which must outlive it.
shell::Reply reply_into(Answer& answer);

// Sends the call through the program's command handler the way the shell does; an unhandled
// name gets the shell's own text. The answer arrives from a runtime worker.
std::future<Answer> send(std::shared_ptr<shell::StateMap> state, const std::string& command,
                         shell::Payload payload);

// `piece` written `times` times in a row.
std::string repeat(std::string_view piece, int times);

}  // namespace kelvodrim::testing
