#pragma once
// Calls commands through dispatch_command on one pool, the way the shell does, and waits
// for the answer.

#include <chrono>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "db/safety/pool.hpp"
#include "shell/state.hpp"
#include "support/answer.hpp"

namespace kelvodrim::reliability {

using nlohmann::json;
using testing::Answer;

class Client {
public:
    explicit Client(std::shared_ptr<db::DbPool> pool) { m_state->manage(std::move(pool)); }

    std::future<Answer> send(const std::string& command, json payload) {
        return testing::send(m_state, command, std::move(payload));
    }

    // One call, answered within `limit` (a missing answer is a rejection with "timeout").
    Answer call(const std::string& command, json payload = json::object(),
                std::chrono::seconds limit = std::chrono::seconds(60)) {
        auto future = send(command, std::move(payload));
        if (future.wait_for(limit) != std::future_status::ready) {
            return {shell::Outcome::Rejected, "\"timeout\"", 0};
        }
        return future.get();
    }

private:
    std::shared_ptr<shell::StateMap> m_state = std::make_shared<shell::StateMap>();
};

}  // namespace kelvodrim::reliability
