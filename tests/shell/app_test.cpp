/*
 * Exercises the shell's application handle without a display. It covers the app data folder rule,
 * event delivery to page listeners across windows and threads, shared state and exit codes,
 * plug-in key parsing, and the global-shortcut plug-in without a backend. Headless pairs a
 * HeadlessLoop with an app built on it, so work posted from other threads waits until the test
 * runs the loop. FakeWindow succeeds at every window call and records each page callback it
 * receives.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "shell/app_handle.hpp"
#include "shell/events.hpp"
#include "shell/global_shortcut.hpp"
#include "shell/permissions.hpp"
#include "shell/plugin.hpp"
#include "shell/support/headless.hpp"

using namespace kelvodrim::shell;

namespace {

// Holds one webview labelled like the window itself. Each callback argument is parsed as JSON, so
// tests compare delivered events by structure rather than by text.
class FakeWindow final : public Window {
public:
    explicit FakeWindow(std::string label) : m_label(std::move(label)) {}
    const std::string& label() const noexcept override { return m_label; }
    std::vector<std::string> webview_labels() const override { return {m_label}; }
    std::expected<void, ShellError> show() override { return {}; }
    std::expected<void, ShellError> set_focus() override { return {}; }
    std::expected<void, ShellError> unminimize() override { return {}; }
    void call_page_callback(std::uint32_t id, const std::string& argument) override {
        calls.emplace_back(id, nlohmann::json::parse(argument));
    }
    std::vector<std::pair<std::uint32_t, nlohmann::json>> calls;

private:
    std::string m_label;
};

// The loop is declared first so it is initialized before the app that is built on it.
struct Headless {
    std::shared_ptr<HeadlessLoop> loop = std::make_shared<HeadlessLoop>();
    AppHandle app = headless_app("dev.kelvodrim.tracker", loop);
};

}  // namespace

TEST(AppDataDir, FollowsTheXdgRule) {
    struct Case {
        const char* xdg;
        const char* home;
        std::optional<std::string> expected;
    };
    // An absolute XDG folder wins. An unset, empty or relative one falls back to
    // home/.local/share. No home, or an empty one, gives the "unknown path" error.
    const Case cases[] = {
        {"/x/data", "/home/u", "/x/data/dev.kelvodrim.tracker"},
        {nullptr, "/home/u", "/home/u/.local/share/dev.kelvodrim.tracker"},
        {"", "/home/u", "/home/u/.local/share/dev.kelvodrim.tracker"},
        {"relative/data", "/home/u", "/home/u/.local/share/dev.kelvodrim.tracker"},
        {nullptr, nullptr, std::nullopt},
        {nullptr, "", std::nullopt},
    };
    for (const auto& c : cases) {
        auto dir = resolve_app_data_dir(c.xdg, c.home, "dev.kelvodrim.tracker");
        if (c.expected) {
            ASSERT_TRUE(dir.has_value());
            EXPECT_EQ(dir->string(), *c.expected);
        } else {
            ASSERT_FALSE(dir.has_value());
            EXPECT_EQ(dir.error().text(), "unknown path");
            EXPECT_EQ(dir.error().debug(), "ShellError(\"unknown path\")");
        }
    }
}

TEST(Emit, ReachesEveryListenerUntilUnlisten) {
    Headless h;
    auto main = std::make_shared<FakeWindow>("main");
    auto other = std::make_shared<FakeWindow>("other");
    h.app.add_window(main);
    h.app.add_window(other);
    // A listener is keyed by event name and window label; 7, 3 and 9 are the page-side callback
    // ids returned in `calls`.
    const auto a = h.app.events().listen("tray:toggle-timer", "main", 7);
    h.app.events().listen("tray:toggle-timer", "other", 3);
    h.app.events().listen("hotkey:toggle-timer", "main", 9);

    ASSERT_TRUE(h.app.emit("tray:toggle-timer", nullptr));
    ASSERT_EQ(main->calls.size(), 1u);
    EXPECT_EQ(main->calls[0].first, 7u);
    // The page receives an object holding the event name, the listener id returned by listen, and
    // the payload.
    EXPECT_EQ(main->calls[0].second,
              (nlohmann::json{{"event", "tray:toggle-timer"}, {"id", a}, {"payload", nullptr}}));
    EXPECT_EQ(other->calls.size(), 1u);

    EXPECT_TRUE(h.app.events().unlisten("tray:toggle-timer", a));
    // Removing an id a second time reports false.
    EXPECT_FALSE(h.app.events().unlisten("tray:toggle-timer", a));
    ASSERT_TRUE(h.app.emit("tray:toggle-timer", nullptr));
    EXPECT_EQ(main->calls.size(), 1u);
    // After the unlisten only "other" receives the event: main stays at one call and other reaches
    // two.
    EXPECT_EQ(other->calls.size(), 2u);

    // A page that goes away takes its listeners along.
    h.app.remove_window("other");
    // Main's listener was already removed, so dropping "other" leaves this event with no listeners
    // at all.
    EXPECT_TRUE(h.app.events().listeners_of("tray:toggle-timer").empty());
}

TEST(Emit, FromAWorkerIsDeliveredOnTheMainThread) {
    Headless h;
    auto main = std::make_shared<FakeWindow>("main");
    h.app.add_window(main);
    h.app.events().listen("e", "main", 1);
    // From a worker, emit succeeds but only queues the delivery; nothing reaches the page until
    // run_pending runs that single job.
    std::thread([&] { ASSERT_TRUE(h.app.emit("e", {{"n", 1}})); }).join();
    EXPECT_TRUE(main->calls.empty());
    EXPECT_EQ(h.loop->run_pending(), 1u);
    ASSERT_EQ(main->calls.size(), 1u);
    EXPECT_EQ(main->calls[0].second["payload"]["n"], 1);
}

TEST(Emit, APayloadThatCannotBeWrittenFails) {
    Headless h;
    h.app.events().listen("e", "main", 1);
    // These two bytes are not valid UTF-8, so the payload cannot be serialized and emit fails with
    // text naming the event payload.
    auto result = h.app.emit("e", std::string("\xff\xfe"));
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().text().find("event payload"), std::string::npos);
}

TEST(AppHandle, StateWindowsAndExit) {
    Headless h;
    // Copies of the handle share managed state, windows and the exit request.
    AppHandle copy = h.app;
    EXPECT_TRUE(copy.manage(std::make_shared<int>(5)));
    EXPECT_EQ(*h.app.try_state<int>(), 5);
    EXPECT_EQ(window_by_label(h.app, "main"), nullptr);
    h.app.add_window(std::make_shared<FakeWindow>("main"));
    EXPECT_NE(window_by_label(copy, "main"), nullptr);
    EXPECT_NE(copy.get_webview_window("main"), nullptr);
    copy.exit(3);
    h.app.exit(0);  // the first request wins
    EXPECT_EQ(h.loop->exit_code(), 3);
}

TEST(PluginKey, Parses) {
    struct Case {
        std::string_view text;
        std::optional<std::pair<std::string_view, std::string_view>> parts;
    };
    // A key needs the "plugin:" prefix, a "|" separator and non-empty names on both sides of it.
    const Case cases[] = {
        {"plugin:event|listen", std::pair{"event", "listen"}},
        {"plugin:dialog|message", std::pair{"dialog", "message"}},
        {"list_projects", std::nullopt},
        {"plugin:event", std::nullopt},
        {"plugin:|listen", std::nullopt},
        {"plugin:event|", std::nullopt},
    };
    for (const auto& c : cases) {
        auto key = parse_plugin_key(c.text);
        ASSERT_EQ(key.has_value(), c.parts.has_value()) << c.text;
        if (key) {
            EXPECT_EQ(key->plugin, c.parts->first);
            EXPECT_EQ(key->command, c.parts->second);
        }
    }
}

TEST(GlobalShortcut, UnavailableBackendExplainsWhy) {
    Headless h;
    // The backend factory fails. The plug-in still installs a shortcut object, whose registrations
    // fail with the factory's message.
    auto plugin = make_global_shortcut_plugin(
        [](const AppHandle&) -> std::expected<std::shared_ptr<GlobalShortcut>, std::string> {
            return std::unexpected("no X11 display");
        });
    EXPECT_EQ(plugin->name(), "global-shortcut");
    plugin->initialize(h.app);
    auto shortcuts = h.app.global_shortcut();
    ASSERT_NE(shortcuts, nullptr);
    auto result = shortcuts->register_shortcut("CommandOrControl+Shift+S", {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "no X11 display");
}
