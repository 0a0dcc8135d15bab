#pragma once
// System-wide key grabs on the X11 root window, on a connection of their own that the
// GLib main loop watches. Everything here runs on the main thread.

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "shell/gtk/hotkeys_accelerator.hpp"

namespace kelvodrim::shell::gtk {

enum class KeyState : unsigned char { Pressed, Released };

class X11KeyGrabber {
public:
    using Callback = std::function<void(unsigned id, KeyState state)>;

    // Fails with a clear text when there is no X11 display (a Wayland session
    // without XWayland, or DISPLAY unset).
    static std::expected<std::unique_ptr<X11KeyGrabber>, std::string> open(Callback callback);
    ~X11KeyGrabber();
    X11KeyGrabber(const X11KeyGrabber&) = delete;
    X11KeyGrabber& operator=(const X11KeyGrabber&) = delete;

    // Grabs the combination with every NumLock / CapsLock variant, all or nothing.
    // A combination that another client holds fails here, synchronously.
    std::expected<void, std::string> grab(unsigned id, const Accelerator& accelerator);
    void ungrab(unsigned id);

private:
    struct Impl;
    explicit X11KeyGrabber(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kelvodrim::shell::gtk
