#pragma once
// Calls commands through dispatch_command on one pool, the way the shell does, and waits
// for the answer.

#include <chrono>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "commands/dispatch.hpp"
#include "db/pool.hpp"
#include "shell/invoke.hpp"
#include "shell/state.hpp"

namespace kelvodrim::reliability {

using nlohmann::json;

struct Answer {
    shell::Outcome outcome = shell::Outcome::Rejected;
    std::string text;

    bool ok() const { return outcome == shell::Outcome::Resolved; }
    json value() const { return json::parse(text); }
    // The ErrorReply's code, or "" for a success or a plain-text rejection.
    std::string code() const {
        if (ok()) return "";
        auto parsed = json::parse(text, nullptr, false);
        return parsed.is_object() ? parsed.value("code", "") : "";
    }
};

class Client {
public:
    explicit Client(std::shared_ptr<db::DbPool> pool) { m_state->manage(std::move(pool)); }

    std::future<Answer> send(const std::string& command, json payload) {
        auto promise = std::make_shared<std::promise<Answer>>();
        auto future = promise->get_future();
        shell::Invoke invoke{command, std::move(payload),
                             shell::Reply([promise](shell::Outcome outcome, std::string text) {
                                 promise->set_value({outcome, std::move(text)});
                             }),
                             "main", m_state};
        if (!commands::dispatch_command(std::move(invoke))) {
            invoke.reply.reject_text("Command " + command + " not found");
        }
        return future;
    }

    // One call, answered within `limit` (a missing answer is a rejection with "timeout").
    Answer call(const std::string& command, json payload = json::object(),
                std::chrono::seconds limit = std::chrono::seconds(60)) {
        auto future = send(command, std::move(payload));
        if (future.wait_for(limit) != std::future_status::ready) {
            return {shell::Outcome::Rejected, "\"timeout\""};
        }
        return future.get();
    }

private:
    std::shared_ptr<shell::StateMap> m_state = std::make_shared<shell::StateMap>();
};

}  // namespace kelvodrim::reliability
