// The program's two hotkeys through the X11 backend, with real key events from xdotool.
#include "hotkeys/hotkeys.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "../tray/test_window.hpp"
#include "log/log.hpp"
#include "shell/app_handle.hpp"
#include "shell/events.hpp"
#include "shell/gtk/hotkeys.hpp"
#include "shell/support/headless.hpp"

// Last: Xlib's macros (None, Bool, Status) would clash with gtest's names.
#include <X11/Xlib.h>

namespace {

using namespace kelvodrim;
using kelvodrim::testing::RecordingWindow;

// Runs for the whole span (300 ms by default): it drains every pending event of the default GLib
// context, then sleeps 5 ms, so X events that arrive after xdotool returns are still dispatched.
void settle(std::chrono::milliseconds span = std::chrono::milliseconds(300)) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A failed ASSERT here returns only from keys, so the calling test goes on and reports its own
// expectations as well.
void keys(const char* args) {
    const std::string command = std::string("xdotool ") + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Another X client that holds key combinations, as a second program would.
class OtherClient {
public:
    // Opens its own display connection, so its grabs come from a different X client than the
    // backend's.
    OtherClient() : m_display(XOpenDisplay(nullptr)) {}
    ~OtherClient() { XCloseDisplay(m_display); }
    // Grabs only the plain Ctrl+Shift variant, with no lock masks; XSync makes the grab reach the
    // server before the test goes on to register.
    void grab(const char* key) {
        XGrabKey(m_display, XKeysymToKeycode(m_display, XStringToKeysym(key)),
                 ControlMask | ShiftMask, DefaultRootWindow(m_display), False, GrabModeAsync,
                 GrabModeAsync);
        XSync(m_display, False);
    }

private:
    Display* m_display;
};

class Hotkeys : public ::testing::Test {
protected:
    // The backend must be managed as the app's GlobalShortcut before any test calls
    // register_hotkeys. The listeners put both hotkey events on the "main" window with ids 1 and
    // 2, and the log goes to a temporary file so logged() can read it back.
    void SetUp() override {
        m_log = std::tmpfile();
        log::reinstall_for_tests(log::Filter::default_filter(), false, fileno(m_log));
        auto backend = shell::gtk::make_x11_global_shortcut(app);
        ASSERT_TRUE(backend.has_value()) << backend.error();
        app.manage<shell::GlobalShortcut>(*backend);
        app.add_window(window);
        app.events().listen("hotkey:toggle-timer", "main", 1);
        app.events().listen("hotkey:manual-entry", "main", 2);
    }
    // The handlers hold the application, which holds the backend: unregistering ends
    // that cycle, so the backend closes its display and frees the keys for the next test.
    void TearDown() override {
        // The results are ignored because after a failed registration there may be nothing to
        // unregister.
        if (auto shortcuts = app.global_shortcut()) {
            (void)shortcuts->unregister_shortcut(hotkeys::kToggleAccelerator);
            (void)shortcuts->unregister_shortcut(hotkeys::kManualAccelerator);
        }
        std::fclose(m_log);
    }

    // Flushes, then rewinds the same stream and reads the whole log in 512-byte pieces, so each
    // call returns everything logged since SetUp.
    std::string logged() {
        std::fflush(m_log);
        std::string text;
        std::rewind(m_log);
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, m_log) != nullptr) text += buffer;
        return text;
    }
    // Press, let X deliver, then run_pending so the headless loop hands queued emits to the
    // window. The names come back in order, and each payload must be null.
    std::vector<std::string> events_after(const char* args) {
        window->page_calls.clear();
        keys(args);
        settle();
        loop->run_pending();
        std::vector<std::string> names;
        for (const auto& [id, argument] : window->page_calls) {
            EXPECT_TRUE(argument["payload"].is_null());
            names.push_back(argument["event"]);
        }
        return names;
    }

    // Members are initialized in declaration order, so loop must come before app, whose
    // initializer uses it.
    std::shared_ptr<shell::HeadlessLoop> loop = std::make_shared<shell::HeadlessLoop>();
    shell::AppHandle app = shell::headless_app("dev.kelvodrim.tracker", loop);
    std::shared_ptr<RecordingWindow> window = std::make_shared<RecordingWindow>("main");
    std::FILE* m_log = nullptr;
};

using Events = std::vector<std::string>;

// Registration must log one INFO line naming both accelerators before any key is pressed.
TEST_F(Hotkeys, BothRegisteredAndEachPressEmitsItsEventOnce) {
    ASSERT_TRUE(hotkeys::register_hotkeys(app).has_value());
    EXPECT_NE(logged().find(" INFO kelvodrim::hotkeys: global shortcuts registered "
                            "toggle=CommandOrControl+Shift+S manual=CommandOrControl+Shift+M\n"),
              std::string::npos)
        << logged();

    EXPECT_EQ(events_after("key ctrl+shift+s"), Events{"hotkey:toggle-timer"});
    // The toggle does not bring the window forward.
    EXPECT_TRUE(window->requests.empty());
    // Held past the auto-repeat delay: still one.
    EXPECT_EQ(events_after("keydown ctrl+shift+s sleep 1.2 keyup ctrl+shift+s"),
              Events{"hotkey:toggle-timer"});

    // Shown and focused first (each asked although the other failed), never unminimized.
    EXPECT_EQ(events_after("key ctrl+shift+m"), Events{"hotkey:manual-entry"});
    // Show comes before focus, and no other request is made.
    EXPECT_EQ(window->requests, (std::vector<std::string>{"show", "focus"}));
}

// With "main" removed before registering, a press must still emit manual-entry to the other
// window's listener, exactly once, and make no show or focus request to it.
TEST_F(Hotkeys, TheManualEntryEventGoesOutWithoutAWindow) {
    app.remove_window("main");
    ASSERT_TRUE(hotkeys::register_hotkeys(app).has_value());
    // A listener on another page still hears it.
    auto other = std::make_shared<RecordingWindow>("aside");
    app.add_window(other);
    app.events().listen("hotkey:manual-entry", "aside", 3);
    keys("key ctrl+shift+m");
    settle();
    loop->run_pending();
    ASSERT_EQ(other->page_calls.size(), 1u);
    EXPECT_TRUE(other->requests.empty());
}

// The toggle is registered first; when it is taken, registration stops with an Internal error
// whose text begins "hotkey register: ", the manual hotkey is never registered, and pressing it
// yields nothing.
TEST_F(Hotkeys, AToggleHeldElsewhereStopsBeforeTheSecond) {
    OtherClient other;
    other.grab("s");
    auto registered = hotkeys::register_hotkeys(app);
    ASSERT_FALSE(registered.has_value());
    EXPECT_EQ(registered.error().kind(), ErrorKind::Internal);
    EXPECT_EQ(registered.error().text(),
              "hotkey register: the key combination is already held by another program");
    EXPECT_FALSE(app.global_shortcut()->is_registered("CommandOrControl+Shift+M"));
    EXPECT_EQ(logged().find("global shortcuts registered"), std::string::npos);
    EXPECT_TRUE(events_after("key ctrl+shift+m").empty());
}

// Here the toggle is already registered when the manual grab fails: the overall result is an error
// and the success line is not logged, but the toggle keeps emitting.
TEST_F(Hotkeys, AManualHeldElsewhereLeavesTheToggleWorking) {
    OtherClient other;
    other.grab("m");
    auto registered = hotkeys::register_hotkeys(app);
    ASSERT_FALSE(registered.has_value());
    EXPECT_EQ(registered.error().kind(), ErrorKind::Internal);
    EXPECT_EQ(logged().find("global shortcuts registered"), std::string::npos);
    EXPECT_EQ(events_after("key ctrl+shift+s"), Events{"hotkey:toggle-timer"});
}

// DISPLAY must be set when the test starts, and it is put back right after the backend fails so
// later tests see it. The backend's error text is given to the unavailable shortcut, and
// register_hotkeys must report it after its own prefix.
TEST(HotkeysWithoutX11, RegistrationFailsWithTheBackendsText) {
    auto loop = std::make_shared<shell::HeadlessLoop>();
    auto app = shell::headless_app("dev.kelvodrim.tracker", loop);
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    auto backend = shell::gtk::make_x11_global_shortcut(app);
    setenv("DISPLAY", display.c_str(), 1);
    ASSERT_FALSE(backend.has_value());
    app.manage(shell::unavailable_global_shortcut(backend.error()));
    auto registered = hotkeys::register_hotkeys(app);
    ASSERT_FALSE(registered.has_value());
    // rfind with position 0 only matches at the start, so this is a starts-with check.
    EXPECT_EQ(registered.error().text().rfind("hotkey register: no X11 display", 0), 0u)
        << registered.error().text();
}

}  // namespace
