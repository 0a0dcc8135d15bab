// Real key events from xdotool (XTEST) against grabs on the root window of Xvfb.
// Key maps changed here are put back before the case ends.
#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "shell/gtk/hotkeys_x11.hpp"

// Last: Xlib's macros (None, Bool, Status) would clash with gtest's names.
#include <X11/Xlib.h>

namespace {

using namespace kelvodrim::shell::gtk;

struct Seen {
    unsigned id;
    KeyState state;
    bool operator==(const Seen&) const = default;
};

void pump_for(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void keys(const char* args) {
    const std::string command = std::string("xdotool ") + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

const Accelerator kToggle{kModControl | kModShift, "s"};
const Accelerator kManual{kModControl | kModShift, "m"};

class X11Grabber : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = X11KeyGrabber::open([this](unsigned id, KeyState s) {
            seen.push_back({id, s});
        });
        ASSERT_TRUE(opened.has_value()) << opened.error();
        grabber = std::move(*opened);
    }
    // Events land after xdotool returns; give the loop time to read them.
    std::vector<Seen> after(const char* args,
                            std::chrono::milliseconds settle = std::chrono::milliseconds(300)) {
        seen.clear();
        keys(args);
        pump_for(settle);
        return seen;
    }
    std::vector<Seen> seen;
    std::unique_ptr<X11KeyGrabber> grabber;
};

TEST_F(X11Grabber, OnePressAndOneReleasePerChordOnlyForItsOwnHotkey) {
    ASSERT_TRUE(grabber->grab(1, kToggle).has_value());
    ASSERT_TRUE(grabber->grab(2, kManual).has_value());
    const std::vector<Seen> toggle{{1, KeyState::Pressed}, {1, KeyState::Released}};
    const std::vector<Seen> manual{{2, KeyState::Pressed}, {2, KeyState::Released}};
    EXPECT_EQ(after("key ctrl+shift+s"), toggle);
    EXPECT_EQ(after("key ctrl+shift+m"), manual);
    // Neither the bare key nor another chord on the same key is ours.
    EXPECT_TRUE(after("key s key ctrl+s key shift+m").empty());
}

TEST_F(X11Grabber, LockKeysDoNotHideTheChord) {
    ASSERT_TRUE(grabber->grab(1, kToggle).has_value());
    const std::vector<Seen> once{{1, KeyState::Pressed}, {1, KeyState::Released}};
    for (const char* lock : {"Num_Lock", "Caps_Lock"}) {
        keys((std::string("key ") + lock).c_str());
        EXPECT_EQ(after("key ctrl+shift+s"), once) << lock;
        keys((std::string("key ") + lock).c_str());
    }
}

TEST_F(X11Grabber, AHeldChordIsOnePressUntilItsRelease) {
    ASSERT_TRUE(grabber->grab(1, kToggle).has_value());
    // Xvfb starts repeating after about 660 ms.
    const std::vector<Seen> once{{1, KeyState::Pressed}, {1, KeyState::Released}};
    EXPECT_EQ(after("keydown ctrl+shift+s sleep 1.5 keyup ctrl+shift+s"), once);
    // Modifiers let go before the key: the repeats go on without them, still one press.
    EXPECT_EQ(after("keydown ctrl+shift+s sleep 1 keyup ctrl+shift sleep 0.5 keyup s"), once);
    // With the modifiers held, two taps are two presses.
    const std::vector<Seen> twice{{1, KeyState::Pressed},
                                  {1, KeyState::Released},
                                  {1, KeyState::Pressed},
                                  {1, KeyState::Released}};
    EXPECT_EQ(after("keydown ctrl+shift key s key s keyup ctrl+shift"), twice);
}

class OtherClient {
public:
    OtherClient() : m_display(XOpenDisplay(nullptr)) {}
    ~OtherClient() { XCloseDisplay(m_display); }
    void grab(unsigned mods, const char* key) {
        XGrabKey(m_display, XKeysymToKeycode(m_display, XStringToKeysym(key)), mods,
                 DefaultRootWindow(m_display), False, GrabModeAsync, GrabModeAsync);
        XSync(m_display, False);
    }
    void ungrab_all() {
        XUngrabKey(m_display, AnyKey, AnyModifier, DefaultRootWindow(m_display));
        XSync(m_display, False);
    }

private:
    Display* m_display;
};

TEST_F(X11Grabber, AChordHeldByAnotherClientFailsAtOnceAndLeavesNoPartialGrab) {
    OtherClient other;
    // Only the CapsLock variant is taken, so the plain variant would succeed on its own.
    other.grab(ControlMask | ShiftMask | LockMask, "s");
    auto result = grabber->grab(1, kToggle);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "the key combination is already held by another program");
    // The other combination is unaffected.
    EXPECT_TRUE(grabber->grab(2, kManual).has_value());

    other.ungrab_all();
    EXPECT_TRUE(after("key ctrl+shift+s").empty());
    // And the failed one can be taken once it is free.
    ASSERT_TRUE(grabber->grab(1, kToggle).has_value());
    EXPECT_EQ(after("key ctrl+shift+s").size(), 2u);
}

TEST_F(X11Grabber, RefusesTheSameChordTwice) {
    ASSERT_TRUE(grabber->grab(1, kToggle).has_value());
    auto again = grabber->grab(2, kToggle);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), "the key combination is already registered");
}

// Swaps the symbols of two keys on the server, as a new layout would, and puts them back.
class SwappedKeys {
public:
    SwappedKeys(const char* a, const char* b) : m_display(XOpenDisplay(nullptr)) {
        m_a = XKeysymToKeycode(m_display, XStringToKeysym(a));
        m_b = XKeysymToKeycode(m_display, XStringToKeysym(b));
        swap();
    }
    ~SwappedKeys() {
        swap();
        XCloseDisplay(m_display);
    }
    SwappedKeys(const SwappedKeys&) = delete;
    SwappedKeys& operator=(const SwappedKeys&) = delete;

private:
    void swap() {
        int per = 0;
        KeySym* a = XGetKeyboardMapping(m_display, m_a, 1, &per);
        KeySym* b = XGetKeyboardMapping(m_display, m_b, 1, &per);
        XChangeKeyboardMapping(m_display, m_a, per, b, 1);
        XChangeKeyboardMapping(m_display, m_b, per, a, 1);
        XFree(a);
        XFree(b);
        XSync(m_display, False);
    }
    Display* m_display;
    KeyCode m_a;
    KeyCode m_b;
};

TEST_F(X11Grabber, AKeyboardMapChangeKeepsTheChordOnItsLetter) {
    ASSERT_TRUE(grabber->grab(1, kToggle).has_value());
    ASSERT_TRUE(grabber->grab(2, kManual).has_value());
    const std::vector<Seen> toggle{{1, KeyState::Pressed}, {1, KeyState::Released}};
    const std::vector<Seen> manual{{2, KeyState::Pressed}, {2, KeyState::Released}};
    {
        // S now sits where D was, and D where S was.
        SwappedKeys swapped("s", "d");
        pump_for(std::chrono::milliseconds(200));
        EXPECT_EQ(after("key ctrl+shift+s"), toggle);
        EXPECT_TRUE(after("key ctrl+shift+d").empty());
        EXPECT_EQ(after("key ctrl+shift+m"), manual);
    }
    // And back again.
    pump_for(std::chrono::milliseconds(200));
    EXPECT_EQ(after("key ctrl+shift+s"), toggle);
    EXPECT_TRUE(after("key ctrl+shift+d").empty());
}

TEST(X11GrabberOpen, WithoutAnX11DisplayTheErrorSaysSo) {
    const std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    auto opened = X11KeyGrabber::open([](unsigned, KeyState) {});
    setenv("DISPLAY", display.c_str(), 1);
    ASSERT_FALSE(opened.has_value());
    EXPECT_NE(opened.error().find("no X11 display"), std::string::npos) << opened.error();
}

}  // namespace
