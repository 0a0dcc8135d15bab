#include "shell/gtk/hotkeys_x11.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <glib-unix.h>
#include <glib.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "log/log.hpp"
#include "shell/callback_guard.hpp"

namespace kelvodrim::shell::gtk {
namespace {

struct DisplayCloser {
    void operator()(Display* display) const noexcept { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Xlib reports errors through one process-wide handler without user data, so the trap
// keeps its catch here. It is armed only around a grab, on the main thread.
Display* g_trap_display = nullptr;
int g_trap_error = 0;
XErrorHandler g_previous_handler = nullptr;

int trap_error(Display* display, XErrorEvent* event) noexcept {
    if (display != g_trap_display) {
        // Not ours (GDK's own connection): leave it to the handler we displaced.
        return g_previous_handler != nullptr ? g_previous_handler(display, event) : 0;
    }
    if (g_trap_error == 0) g_trap_error = event->error_code;
    return 0;
}

// Collects the X errors of the requests made while it lives; XSync on both ends so that
// every answer is in before the result is read.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : m_display(display) {
        XSync(display, False);
        g_trap_display = display;
        g_trap_error = 0;
        g_previous_handler = XSetErrorHandler(trap_error);
    }
    ~ErrorTrap() {
        if (g_trap_display != nullptr) finish();
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    int finish() {
        XSync(m_display, False);
        XSetErrorHandler(g_previous_handler);
        g_trap_display = nullptr;
        g_previous_handler = nullptr;
        return g_trap_error;
    }

private:
    Display* m_display;
};

constexpr unsigned kRelevantMods = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

unsigned x_modifiers(unsigned modifiers) {
    unsigned mask = 0;
    if ((modifiers & kModShift) != 0) mask |= ShiftMask;
    if ((modifiers & kModControl) != 0) mask |= ControlMask;
    if ((modifiers & kModAlt) != 0) mask |= Mod1Mask;
    if ((modifiers & kModSuper) != 0) mask |= Mod4Mask;
    return mask;
}

// The modifier bit that NumLock sets on this server (usually Mod2).
unsigned num_lock_mask(Display* display) {
    unsigned mask = Mod2Mask;
    const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (map == nullptr || num_lock == 0) {
        if (map != nullptr) XFreeModifiermap(map);
        return mask;
    }
    for (int mod = 0; mod < 8; ++mod) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            if (map->modifiermap[mod * map->max_keypermod + k] == num_lock) mask = 1u << mod;
        }
    }
    XFreeModifiermap(map);
    return mask;
}

std::string error_text(Display* display, int code) {
    if (code == BadAccess) return "the key combination is already held by another program";
    std::array<char, 256> buffer{};
    XGetErrorText(display, code, buffer.data(), static_cast<int>(buffer.size()));
    return "the X server refused the key grab: " + std::string(buffer.data());
}

std::string key_name(KeySym keysym) {
    const char* name = XKeysymToString(keysym);
    return name != nullptr ? name : std::to_string(keysym);
}

}  // namespace

struct X11KeyGrabber::Impl {
    struct Grab {
        unsigned id;
        KeySym keysym;
        KeyCode keycode;  // 0 while the key is on no keycode of the current map
        unsigned mods;
        bool down = false;  // suppresses auto-repeat presses until the release
    };

    DisplayPtr display;
    Callback callback;
    guint source = 0;
    bool detectable_repeat = false;
    unsigned num_lock = Mod2Mask;
    std::vector<Grab> grabs;

    std::array<unsigned, 4> variants() const {
        return {0u, static_cast<unsigned>(LockMask), num_lock,
                static_cast<unsigned>(LockMask) | num_lock};
    }

    // Without detectable auto-repeat a repeat comes as a release and a press with the
    // same time; swallow such a pair.
    bool is_repeat_release(const XKeyEvent& release) {
        if (detectable_repeat || XEventsQueued(display.get(), QueuedAfterReading) == 0)
            return false;
        XEvent next;
        XPeekEvent(display.get(), &next);
        if (next.type == KeyPress && next.xkey.keycode == release.keycode &&
            next.xkey.time == release.time) {
            XNextEvent(display.get(), &next);
            return true;
        }
        return false;
    }

    void grab_variants(KeyCode keycode, unsigned mods) {
        for (unsigned variant : variants())
            XGrabKey(display.get(), keycode, mods | variant, DefaultRootWindow(display.get()),
                     False, GrabModeAsync, GrabModeAsync);
    }
    void ungrab_variants(KeyCode keycode, unsigned mods) {
        for (unsigned variant : variants())
            XUngrabKey(display.get(), keycode, mods | variant, DefaultRootWindow(display.get()));
    }

    // A new layout may put the letter on another keycode: grab it where it is now, so the
    // chord stays on its letter. A key that is gone or taken stays registered and is tried
    // again at the next change.
    void regrab_all() {
        Display* d = display.get();
        {
            ErrorTrap trap(d);
            for (const Grab& grab : grabs)
                if (grab.keycode != 0) ungrab_variants(grab.keycode, grab.mods);
            trap.finish();
        }
        num_lock = num_lock_mask(d);
        for (Grab& grab : grabs) {
            grab.down = false;
            grab.keycode = XKeysymToKeycode(d, grab.keysym);
            if (grab.keycode == 0) {
                KLOG(log::Level::Warn, "shell::gtk", "hotkey key not on the new keyboard map",
                     {"key", key_name(grab.keysym)});
                continue;
            }
            ErrorTrap trap(d);
            grab_variants(grab.keycode, grab.mods);
            if (const int error = trap.finish(); error != 0) {
                ErrorTrap undo(d);
                ungrab_variants(grab.keycode, grab.mods);
                undo.finish();
                KLOG(log::Level::Warn, "shell::gtk",
                     "hotkey not grabbed again after a keyboard change",
                     {"key", key_name(grab.keysym)}, {"err", error_text(d, error)});
                grab.keycode = 0;
            }
        }
    }

    void handle(XEvent& event) {
        if (event.type == MappingNotify) {
            if (event.xmapping.request == MappingPointer) return;
            XRefreshKeyboardMapping(&event.xmapping);
            regrab_all();
        } else if (event.type == KeyPress) {
            const KeyCode keycode = static_cast<KeyCode>(event.xkey.keycode);
            if (keycode == 0) return;
            for (const Grab& grab : grabs)
                if (grab.keycode == keycode && grab.down) return;  // a repeat of a held key
            const unsigned mods = event.xkey.state & kRelevantMods;
            for (Grab& grab : grabs) {
                if (grab.keycode == keycode && grab.mods == mods) {
                    grab.down = true;
                    callback(grab.id, KeyState::Pressed);
                    return;
                }
            }
        } else if (event.type == KeyRelease) {
            // The modifiers are often let go first, so a release is matched by key alone.
            if (is_repeat_release(event.xkey)) return;
            for (Grab& grab : grabs) {
                if (grab.keycode == event.xkey.keycode && grab.down) {
                    grab.down = false;
                    // Called last: the callback may change the grabs.
                    callback(grab.id, KeyState::Released);
                    return;
                }
            }
        }
    }

    void drain() {
        while (XPending(display.get()) > 0) {
            XEvent event;
            XNextEvent(display.get(), &event);
            handle(event);
        }
    }

    static gboolean on_readable(gint, GIOCondition, gpointer data) {
        // The watch stays for the next events.
        guard_c_callback(
            "the hotkey events", [data] { static_cast<Impl*>(data)->drain(); },
            [](std::string_view) {});
        return G_SOURCE_CONTINUE;
    }
};

std::expected<std::unique_ptr<X11KeyGrabber>, std::string> X11KeyGrabber::open(Callback callback) {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        return std::unexpected(
            "no X11 display: DISPLAY is not set (global hotkeys need X11 or XWayland)");
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display)
        return std::unexpected("cannot open the X11 display \"" + std::string(name) + "\"");

    auto impl = std::make_unique<Impl>();
    Bool supported = False;
    impl->detectable_repeat =
        XkbSetDetectableAutoRepeat(display.get(), True, &supported) == True && supported == True;
    impl->num_lock = num_lock_mask(display.get());
    impl->callback = std::move(callback);
    impl->display = std::move(display);
    impl->source = g_unix_fd_add(ConnectionNumber(impl->display.get()), G_IO_IN, &Impl::on_readable,
                                 impl.get());
    return std::unique_ptr<X11KeyGrabber>(new X11KeyGrabber(std::move(impl)));
}

X11KeyGrabber::X11KeyGrabber(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

X11KeyGrabber::~X11KeyGrabber() {
    if (m_impl->source != 0) g_source_remove(m_impl->source);
}

std::expected<void, std::string> X11KeyGrabber::grab(unsigned id, const Accelerator& accelerator) {
    Display* display = m_impl->display.get();
    const KeySym keysym = XStringToKeysym(accelerator.keysym.c_str());
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (keycode == 0)
        return std::unexpected("the key \"" + accelerator.keysym + "\" is not on this keyboard");
    const unsigned mods = x_modifiers(accelerator.modifiers);
    for (const Impl::Grab& grab : m_impl->grabs) {
        if ((grab.keycode == keycode || grab.keysym == keysym) && grab.mods == mods)
            return std::unexpected("the key combination is already registered");
    }

    ErrorTrap trap(display);
    m_impl->grab_variants(keycode, mods);
    const int error = trap.finish();
    if (error != 0) {
        // Some variants may have been granted; give them back to keep the grab all or nothing.
        ErrorTrap undo(display);
        m_impl->ungrab_variants(keycode, mods);
        undo.finish();
        return std::unexpected(error_text(display, error));
    }
    m_impl->grabs.push_back(Impl::Grab{id, keysym, keycode, mods});
    // XSync may have queued events that the fd watch will not announce.
    m_impl->drain();
    return {};
}

void X11KeyGrabber::ungrab(unsigned id) {
    auto& grabs = m_impl->grabs;
    for (auto it = grabs.begin(); it != grabs.end(); ++it) {
        if (it->id != id) continue;
        if (it->keycode != 0) {
            ErrorTrap trap(m_impl->display.get());
            m_impl->ungrab_variants(it->keycode, it->mods);
            trap.finish();
        }
        grabs.erase(it);
        return;
    }
}

}  // namespace kelvodrim::shell::gtk
