#pragma once
// Calls commands through dispatch_command on a real database file in a temporary folder,
// the way the shell does, and reads back the reply text.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/safety/pool.hpp"
#include "db/store/open.hpp"
#include "shell/invoke.hpp"
#include "shell/state.hpp"
#include "support/answer.hpp"
#include "support/temp_dir.hpp"

namespace kelvodrim::commands::testing {

using nlohmann::json;

using kelvodrim::testing::Answer;
using kelvodrim::testing::repeat;
using kelvodrim::testing::TempDir;

// A pending call: the reply arrives from a runtime worker.
class Pending {
public:
    explicit Pending(std::future<Answer> future) : m_future(std::move(future)) {}
    Answer get() {
        if (m_future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "no answer within 60 s";
            return {shell::Outcome::Rejected, "\"timeout\"", 0};
        }
        return m_future.get();
    }

private:
    std::future<Answer> m_future;
};

class CommandTest : public ::testing::Test {
protected:
    CommandTest() {
        auto opened = db::open_pool(m_dir.path() / "db.sqlite");
        if (!opened) throw std::runtime_error("open_pool failed");
        m_pool = *opened;
        m_state->manage(m_pool);
    }

    // Sends the call as the shell would; an unhandled name gets the shell's own text.
    Pending send(std::string command, shell::Payload payload) {
        return Pending(kelvodrim::testing::send(m_state, command, std::move(payload)));
    }
    Answer call(std::string command, json payload = json::object()) {
        return send(std::move(command), std::move(payload)).get();
    }
    // The payload as the JSON text the page sent (repeated keys keep the last value).
    Answer call_text(std::string command, std::string_view text) {
        return call(std::move(command), json::parse(text));
    }

    // The first column of the first row of `sql`, as text ("NULL" for none).
    std::string scalar(std::string_view sql) {
        auto row =
            m_pool->fetch_optional(sql, {}, [](const db::Row& r) -> db::SqlResult<std::string> {
                const auto& statement = r.statement();
                if (statement.column_type(0) == db::StorageClass::Null) return std::string("NULL");
                return std::string(statement.column_text(0));
            });
        if (!row || !*row) return "<no row>";
        return **row;
    }
    std::int64_t count(std::string_view table) {
        return std::stoll(scalar("SELECT count(*) FROM " + std::string(table)));
    }
    void exec(std::string_view sql) {
        auto done = m_pool->execute(sql);
        ASSERT_TRUE(done.has_value()) << (done ? "" : done.error().message());
    }

    // Convenience calls for set-up, asserting success.
    json start(json input = json::object()) {
        auto answer = call("start_timer", {{"input", std::move(input)}});
        EXPECT_TRUE(answer.ok()) << answer.text;
        return answer.ok() ? answer.value() : json();
    }
    json create_project(std::string name, std::string color = "#6366f1") {
        auto answer =
            call("create_project", {{"input", {{"name", std::move(name)}, {"color", color}}}});
        EXPECT_TRUE(answer.ok()) << answer.text;
        return answer.ok() ? answer.value() : json();
    }

    TempDir m_dir;
    std::shared_ptr<shell::StateMap> m_state = std::make_shared<shell::StateMap>();
    std::shared_ptr<db::DbPool> m_pool;
};

}  // namespace kelvodrim::commands::testing
