/*
 * Tests how `App::route` dispatches a command from a page. A command named
 * `plugin:<name>|<command>` is checked against the permission set for the calling window and page
 * origin before any plug-in sees it. Other names go to the program's invoke handler, which skips
 * the permission set, and a name nothing claims is rejected as not found. The fixture builds an
 * `App` with the standard plug-ins, an opener callback that records each URI instead of opening
 * it, and a handler that claims only `list_projects`. Each call collects its single answer into an
 * `Answer`. Plug-in behaviour, throwing handlers and setup failure are checked through that
 * answer, the headless loop and captured stderr.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "shell/app.hpp"
#include "shell/events.hpp"
#include "shell/plugins.hpp"
#include "shell/support/headless.hpp"
#include "support/answer.hpp"

using namespace kelvodrim::shell;
using nlohmann::json;

namespace {

using kelvodrim::testing::Answer;
using kelvodrim::testing::reply_into;

PermissionSet main_only(std::vector<std::string> keys) {
    // Grants the given keys to the window labelled "main" only, with the grant's flag set.
    return PermissionSet({Grant{std::move(keys), {"main"}, true}});
}

struct Fixture {
    std::shared_ptr<HeadlessLoop> loop = std::make_shared<HeadlessLoop>();
    std::vector<std::string> opened;
    std::vector<std::string> handled;
    std::unique_ptr<App> app;

    explicit Fixture(PermissionSet permissions) {
        AppBuilder builder;
        // The opener only records the URI and reports success, so the tests can count which URIs
        // got past the scheme check. The last argument is null.
        add_standard_plugins(
            builder,
            [this](const std::string& uri) -> std::expected<void, ShellError> {
                opened.push_back(uri);
                return {};
            },
            nullptr);
        builder.invoke_handler([this](Invoke&& invoke) {
            // Returning false leaves the command unclaimed, so routing goes on to its "not found"
            // rejection.
            if (invoke.command != "list_projects") return false;
            handled.push_back(invoke.command);
            Invoke taken = std::move(invoke);
            taken.reply.resolve("[]");
            return true;
        });
        app = std::make_unique<App>(std::move(builder), "dev.kelvodrim.tracker",
                                    std::move(permissions), loop);
    }

    // Defaults to the main window and a local page with empty arguments, matching the one grant
    // `main_only` makes.
    Answer call(std::string command, json args = json::object(), std::string label = "main",
                PageOrigin origin = PageOrigin::Local) {
        Answer answer;
        app->route(std::move(command), std::move(args), reply_into(answer), std::move(label),
                   origin);
        return answer;
    }
};

}  // namespace

TEST(Routing, PluginsAreRegisteredInStartUpOrder) {
    Fixture f(PermissionSet{});
    // `plugin_names` reports registration order, so this list fixes the order in which the
    // standard plug-ins are added.
    std::vector<std::string_view> expected = {"shell",           "dialog", "fs",     "notification",
                                              "global-shortcut", "os",     "process"};
    EXPECT_EQ(plugin_names(f.app->plugins()), expected);
}

TEST(Routing, PermissionCheckComesBeforeThePlugin) {
    Fixture f(main_only({"plugin:event|listen", "plugin:os|platform", "plugin:shell|open"}));
    struct Case {
        std::string command;
        std::string label;
        PageOrigin origin;
        bool allowed;
    };
    const Case cases[] = {
        {"plugin:os|platform", "main", PageOrigin::Local, true},
        {"plugin:os|platform", "other", PageOrigin::Local, false},
        {"plugin:os|platform", "main", PageOrigin::Remote, false},
        {"plugin:os|arch", "main", PageOrigin::Local, false},  // not in this set
        {"plugin:global-shortcut|register", "main", PageOrigin::Local, false},
        {"plugin:dialog|message", "main", PageOrigin::Local, false},
        {"plugin:os", "main", PageOrigin::Local, false},  // malformed
    };
    for (const auto& c : cases) {
        auto answer = f.call(c.command, json::object(), c.label, c.origin);
        ASSERT_TRUE(answer.outcome) << c.command;
        if (c.allowed) {
            EXPECT_EQ(*answer.outcome, Outcome::Resolved) << c.command;
        } else {
            EXPECT_EQ(*answer.outcome, Outcome::Rejected) << c.command;
            // The rejection comes from the permission check, not from the plug-in: its text is
            // `refusal_text` for that command and window label.
            EXPECT_EQ(json::parse(answer.text), refusal_text(c.command, c.label));
        }
    }
}

TEST(Routing, ProgramCommandsSkipThePermissionSetAndUnknownOnesAreNotFound) {
    Fixture f(PermissionSet{});
    // Called from a window with no grants at all, yet resolved, because program commands never
    // consult the permission set.
    auto listed = f.call("list_projects", json::object(), "other");
    EXPECT_EQ(listed.outcome, Outcome::Resolved);
    EXPECT_EQ(f.handled.size(), 1u);
    auto unknown = f.call("no_such_command");
    EXPECT_EQ(unknown.outcome, Outcome::Rejected);
    // The not-found text is a JSON string, so it is parsed before comparison.
    EXPECT_EQ(json::parse(unknown.text), "Command no_such_command not found");
}

TEST(Routing, EventListenUnlistenAndEmit) {
    Fixture f(main_only({"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit"}));
    auto listened =
        f.call("plugin:event|listen",
               {{"event", "tray:toggle-timer"}, {"target", {{"kind", "Any"}}}, {"handler", 4}});
    ASSERT_EQ(listened.outcome, Outcome::Resolved) << listened.text;
    const auto id = json::parse(listened.text).get<std::uint32_t>();
    auto listeners = f.app->handle().events().listeners_of("tray:toggle-timer");
    ASSERT_EQ(listeners.size(), 1u);
    EXPECT_EQ(listeners[0].callback_id, 4u);
    EXPECT_EQ(listeners[0].window_label, "main");

    // An event name with a space or '!' is rejected, and so is a listen call with no handler.
    EXPECT_EQ(f.call("plugin:event|listen", {{"event", "bad name!"}, {"handler", 1}}).outcome,
              Outcome::Rejected);
    EXPECT_EQ(f.call("plugin:event|listen", {{"event", "e"}}).outcome, Outcome::Rejected);

    // Removing by the id `listen` returned leaves no listener for the event.
    auto left = f.call("plugin:event|unlisten", {{"event", "tray:toggle-timer"}, {"eventId", id}});
    EXPECT_EQ(left.outcome, Outcome::Resolved);
    EXPECT_TRUE(f.app->handle().events().listeners_of("tray:toggle-timer").empty());
}

TEST(Routing, OpenerOpensOnlyTheFourSchemes) {
    Fixture f(main_only({"plugin:shell|open"}));
    struct Case {
        std::string uri;
        bool opens;
    };
    // Only the exact lower-case schemes https, http, mailto and tel open, and a URI with nothing
    // after its scheme fails. Upper-case HTTPS is refused, so the scheme check is case-sensitive.
    const Case cases[] = {
        {"https://example.org/a", true},
        {"http://example.org", true},
        {"mailto:a@example.org", true},
        {"tel:+998901234567", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"kelvodrim://localhost/", false},
        {"HTTPS://example.org", false},
        {"https://", false},
    };
    for (const auto& c : cases) {
        auto answer = f.call("plugin:shell|open", {{"path", c.uri}});
        EXPECT_EQ(answer.outcome, c.opens ? Outcome::Resolved : Outcome::Rejected) << c.uri;
    }
    // Four URIs resolved and four reached the callback, so no refused URI ever reached the opener.
    EXPECT_EQ(f.opened.size(), 4u);
}

TEST(Routing, UnofferedCommandsAnswerAClearRejection) {
    Fixture f(main_only({"plugin:notification|notify", "plugin:window|title", "plugin:fs|read_file",
                         "plugin:process|exit"}));
    // The permission check passes for these keys, so each rejection text comes from the plug-in
    // itself.
    EXPECT_EQ(json::parse(f.call("plugin:notification|notify").text),
              "plugin:notification|notify is not available in this shell");
    EXPECT_EQ(json::parse(f.call("plugin:window|title").text),
              "plugin:window|title is not available in this shell");
    EXPECT_EQ(json::parse(f.call("plugin:fs|read_file", {{"path", "/etc/passwd"}}).text),
              "forbidden path: /etc/passwd");
    // Exit resolves the call and passes the code to the loop's `quit`, where `exit_code()` reads
    // it back.
    EXPECT_EQ(f.call("plugin:process|exit", {{"code", 4}}).outcome, Outcome::Resolved);
    EXPECT_EQ(f.loop->exit_code(), 4);
}

// What a plug-in or the handler throws goes on to the caller (the command channel, which logs
// it); the reply it dropped on the way answers the page as failed, once.
TEST(Routing, AThrowAnswersTheCallAsFailed) {
    struct Throwing final : Plugin {
        std::string_view name() const noexcept override { return "boom"; }
        void handle(const AppHandle&, PluginCall) override { throw std::runtime_error("plug-in"); }
    };
    AppBuilder builder;
    builder.plugin(std::make_unique<Throwing>());
    builder.invoke_handler([](Invoke&&) -> bool { throw std::runtime_error("handler"); });
    App app(std::move(builder), "x", main_only({"plugin:boom|go"}),
            std::make_shared<HeadlessLoop>());
    // The granted plug-in command reaches the throwing plug-in, and `list_projects` reaches the
    // throwing handler; each must end with the same single Failed answer.
    for (const char* command : {"plugin:boom|go", "list_projects"}) {
        Answer answer;
        EXPECT_THROW(
            app.route(command, json::object(), reply_into(answer), "main", PageOrigin::Local),
            std::runtime_error);
        EXPECT_EQ(answer.calls, 1) << command;
        EXPECT_EQ(answer.outcome, Outcome::Failed) << command;
        // The page gets a fixed message as a JSON string, not the exception's own text.
        EXPECT_EQ(answer.text, R"("the call could not be carried out")") << command;
    }
}

TEST(Routing, SetupFailureIsReportedWithTheDisplayText) {
    struct Failure final : kelvodrim::ErrorSource {
        std::string message() const override { return "Database xatosi"; }
        std::string debug() const override { return "Failure"; }
    };
    AppBuilder builder;
    int runs = 0;
    builder.setup([&](App&) -> std::expected<void, kelvodrim::ErrorSourcePtr> {
        ++runs;
        return std::unexpected(std::make_shared<Failure>());
    });
    App app(std::move(builder), "x", {}, std::make_shared<HeadlessLoop>());
    // The failure's `message()` text, not its `debug()` text, is what must appear on stderr.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(app.run_setup().has_value());
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Database xatosi"), std::string::npos);
    // A second run reports success without calling the setup function again, as the count of runs
    // shows.
    EXPECT_TRUE(app.run_setup().has_value());  // once only
    EXPECT_EQ(runs, 1);
}
