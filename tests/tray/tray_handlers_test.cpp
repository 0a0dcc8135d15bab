// The program's tray menu and handlers against the display-free shell.
#include <gtest/gtest.h>

#include "shell/app_handle.hpp"
#include "shell/events.hpp"
#include "shell/support/headless.hpp"
#include "shell/tray.hpp"
#include "test_window.hpp"
#include "tray/tray.hpp"

namespace {

using namespace kelvodrim;
using kelvodrim::testing::RecordingWindow;

// A TrayIcon that keeps whatever build_tray hands it (the menu, the left-click flag and both
// handlers), so tests can inspect them and call the handlers directly.
class RecordingIcon final : public shell::TrayIcon {
public:
    RecordingIcon(std::string id, shell::AppHandle app)
        : m_id(std::move(id)), m_app(std::move(app)) {}
    const std::string& id() const noexcept override { return m_id; }
    // Dereferences m_app, so it must not be called after forget_app.
    shell::AppHandle app_handle() const override { return *m_app; }
    // The app's state holds this icon, so the icon lets go of the app to end the cycle.
    void forget_app() { m_app.reset(); }
    std::expected<void, shell::TrayError> set_menu(shell::Menu m) override {
        menu = std::move(m);
        return {};
    }
    std::expected<void, shell::TrayError> set_show_menu_on_left_click(bool on) override {
        menu_on_left_click = on;
        return {};
    }
    void on_icon_event(shell::IconEventHandler h) override { icon_handler = std::move(h); }
    void on_menu_event(shell::MenuEventHandler h) override { menu_handler = std::move(h); }

    std::optional<shell::Menu> menu;
    // Starts true so the test can see build_tray turn it off.
    bool menu_on_left_click = true;
    shell::IconEventHandler icon_handler;
    shell::MenuEventHandler menu_handler;

private:
    std::string m_id;
    std::optional<shell::AppHandle> m_app;
};

class Tray : public ::testing::Test {
protected:
    // The icon goes into the app's managed TrayIcons state before any build_tray call, because
    // build_tray configures it from there and fails without it, as TrayBuild shows. Listener id 41
    // is the id page_calls must carry.
    void SetUp() override {
        app.manage(std::make_shared<shell::TrayIcons>());
        app.try_state<shell::TrayIcons>()->add(icon);
        app.add_window(window);
        app.events().listen("tray:toggle-timer", "main", 41);
    }
    // Without this, the app and the icon would keep each other alive after the test.
    void TearDown() override { icon->forget_app(); }
    // Calls the installed menu handler as a menu click would, then runs the loop's queued work,
    // where emitted events are delivered.
    void choose(const char* id) {
        icon->menu_handler(app, shell::MenuEvent{id});
        loop->run_pending();
    }
    void click(shell::TrayIconEvent::Kind kind, shell::MouseButton button,
               shell::ButtonState state) {
        // The icon id and the position 10,20 stay fixed; only kind, button and state vary between
        // cases.
        icon->icon_handler(*icon, shell::TrayIconEvent{kind, button, state, "main-tray", 10, 20});
    }

    std::shared_ptr<shell::HeadlessLoop> loop = std::make_shared<shell::HeadlessLoop>();
    shell::AppHandle app = shell::headless_app("dev.kelvodrim.tracker", loop);
    std::shared_ptr<RecordingIcon> icon = std::make_shared<RecordingIcon>("main-tray", app);
    std::shared_ptr<RecordingWindow> window = std::make_shared<RecordingWindow>("main");
};

TEST_F(Tray, BuildGivesTheIconItsFourEntriesAndTurnsTheLeftClickMenuOff) {
    ASSERT_TRUE(tray::build_tray(app).has_value());
    ASSERT_TRUE(icon->menu.has_value());
    const auto& items = icon->menu->items();
    ASSERT_EQ(items.size(), 4u);
    using Kind = shell::MenuItem::Kind;
    // The separator's id is not checked (nullptr), since Menu::make assigns separator ids itself.
    const std::tuple<Kind, const char*, const char*> expected[] = {
        {Kind::Item, "show-window", "Ko'rsatish"},
        {Kind::Item, "toggle-timer", "Timer'ni start/stop (Ctrl+Shift+S)"},
        {Kind::Separator, nullptr, ""},
        {Kind::Item, "quit", "Chiqish"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& [kind, id, text] = expected[i];
        EXPECT_EQ(items[i].kind, kind) << i;
        if (id != nullptr) {
            EXPECT_EQ(items[i].id, id);
        }
        EXPECT_EQ(items[i].text, text);
        EXPECT_TRUE(items[i].enabled);
        EXPECT_FALSE(items[i].accelerator.has_value());
    }
    // build_tray turns this off, leaving the left click to icon_handler, which shows the window.
    EXPECT_FALSE(icon->menu_on_left_click);
    EXPECT_TRUE(icon->icon_handler && icon->menu_handler);
}

// No TrayIcons state is managed here, so build_tray has no icon to configure and returns an error
// of the Shell kind.
TEST(TrayBuild, WithoutTheConfiguredIconFailsAsShellError) {
    auto loop = std::make_shared<shell::HeadlessLoop>();
    auto app = shell::headless_app("dev.kelvodrim.tracker", loop);
    auto built = tray::build_tray(app);
    ASSERT_FALSE(built.has_value());
    EXPECT_EQ(built.error().kind(), ErrorKind::Shell);
}

TEST_F(Tray, MenuChoices) {
    ASSERT_TRUE(tray::build_tray(app).has_value());

    choose("toggle-timer");
    ASSERT_EQ(window->page_calls.size(), 1u);
    EXPECT_EQ(window->page_calls[0].first, 41u);
    EXPECT_EQ(window->page_calls[0].second["event"], "tray:toggle-timer");
    EXPECT_TRUE(window->page_calls[0].second["payload"].is_null());
    EXPECT_TRUE(window->requests.empty());

    // Show, focus and unminimize, each asked although the one before failed.
    choose("show-window");
    EXPECT_EQ(window->requests, (std::vector<std::string>{"show", "focus", "unminimize"}));

    // Ids are matched whole and case-sensitively.
    for (const char* other : {"Quit", "quit ", "toggle", ""}) choose(other);
    EXPECT_EQ(window->page_calls.size(), 1u);
    EXPECT_EQ(window->requests.size(), 3u);
    EXPECT_FALSE(loop->exit_code().has_value());

    choose("quit");
    EXPECT_EQ(loop->exit_code(), 0);
}

TEST_F(Tray, OnlyTheReleaseOfALeftClickShowsTheWindow) {
    ASSERT_TRUE(tray::build_tray(app).has_value());
    using K = shell::TrayIconEvent::Kind;
    using B = shell::MouseButton;
    using S = shell::ButtonState;
    // Only the last row, a plain click released with the left button, shows the window. Each row
    // starts from cleared requests.
    const std::tuple<K, B, S, bool> cases[] = {
        {K::Click, B::Left, S::Down, false}, {K::Click, B::Right, S::Up, false},
        {K::Click, B::Middle, S::Up, false}, {K::DoubleClick, B::Left, S::Up, false},
        {K::Enter, B::Left, S::Up, false},   {K::Move, B::Left, S::Up, false},
        {K::Leave, B::Left, S::Up, false},   {K::Click, B::Left, S::Up, true},
    };
    for (const auto& [kind, button, state, shows] : cases) {
        window->requests.clear();
        click(kind, button, state);
        // Three requests stand for show, focus and unminimize.
        EXPECT_EQ(window->requests.size(), shows ? 3u : 0u)
            << static_cast<int>(kind) << "/" << static_cast<int>(button) << "/"
            << static_cast<int>(state);
    }
}

// get_main_window returns the window labelled main only when it has a single webview. A window
// holding view main among others does not count, and showing it must request nothing.
TEST_F(Tray, MainWindowIsFoundOnlyAsAPlainSingleViewWindow) {
    EXPECT_EQ(shell::get_main_window(app), window);
    app.remove_window("main");
    EXPECT_EQ(shell::get_main_window(app), nullptr);
    tray::show_main_window(app);  // nothing to show, nothing happens

    auto shared =
        std::make_shared<RecordingWindow>("host", std::vector<std::string>{"main", "other"});
    app.add_window(shared);
    EXPECT_EQ(shell::get_main_window(app), nullptr);
    tray::show_main_window(app);
    EXPECT_TRUE(shared->requests.empty());
}

TEST(TrayMenu, SeparatorsGetIdsAndDuplicateIdsAreRefused) {
    auto a = shell::make_menu_item("a", "A", true, std::nullopt);
    // The two copies of a are not adjacent, yet the duplicate is still found across the separator
    // between them.
    auto menu = shell::Menu::make({*a, *shell::make_separator(), *a});
    ASSERT_FALSE(menu.has_value());
    EXPECT_EQ(menu.error().message, "duplicate menu item id: a");
    EXPECT_FALSE(shell::make_menu_item("", "x", true, std::nullopt).has_value());
    auto ok = shell::Menu::make({*a, *shell::make_separator()});
    ASSERT_TRUE(ok.has_value());
    // The separator in second place, at index 1, is given the id separator-2.
    EXPECT_EQ(ok->items()[1].id, "separator-2");
}

}  // namespace
