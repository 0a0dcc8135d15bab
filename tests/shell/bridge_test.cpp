#include "shell/bridge.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace kelvodrim::shell;

TEST(Bridge, CommandNamesArePercentDecodedFromTheChannelAddress) {
    struct Case {
        std::string_view uri;
        std::optional<std::string> command;
    };
    const Case cases[] = {
        {"ipc://localhost/list_projects", "list_projects"},
        {"ipc://localhost/plugin%3Aevent%7Clisten", "plugin:event|listen"},
        {"ipc://localhost/start_timer?x=1", "start_timer"},
        {"ipc://localhost/", std::nullopt},
        {"ipc://localhost/bad%2", std::nullopt},
        {"ipc://localhost/bad%zz", std::nullopt},
        {"ipc://elsewhere/list_projects", std::nullopt},
        {"kelvodrim://localhost/list_projects", std::nullopt},
    };
    // Only the ipc scheme on host localhost yields a command. The query is dropped, and an empty
    // name or a bad percent escape yields none.
    for (const auto& c : cases) EXPECT_EQ(ipc_command(c.uri), c.command) << c.uri;
}

TEST(Bridge, KeysAreFreshAndTheScriptCarriesOnlyItsOwn) {
    std::set<std::string> keys;
    // Sixteen keys must all differ, and each is 64 characters long.
    for (int i = 0; i < 16; ++i) keys.insert(make_invoke_key());
    EXPECT_EQ(keys.size(), 16u);
    EXPECT_EQ(keys.begin()->size(), 64u);

    // The data folder's quotes must come out escaped inside a JavaScript string literal.
    const auto script = bridge_script("k3y", "window.__pluginRan = true;", "/home/a \"b\"/data");
    EXPECT_NE(script.find("var key = \"k3y\";"), std::string::npos);
    EXPECT_NE(script.find(R"(var appDataDir = "/home/a \"b\"/data";)"), std::string::npos);
    EXPECT_NE(script.find("window.__pluginRan = true;"), std::string::npos);
    // Pages of any other origin get nothing, key included.
    EXPECT_LT(script.find("window.location.origin !== \"kelvodrim://localhost\""),
              script.find("k3y"));
    EXPECT_EQ(
        callback_script(7, R"({"event":"e","id":1,"payload":null})"),
        R"(window.__KELVODRIM_CALLBACK__ && window.__KELVODRIM_CALLBACK__(7, {"event":"e","id":1,"payload":null});)");
}
