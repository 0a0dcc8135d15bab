#pragma once
// The X11 backend of the global-hotkey plug-in (shell/global_shortcut.hpp).

#include <expected>
#include <memory>
#include <string>

#include "shell/global_shortcut.hpp"

namespace kelvodrim::shell::gtk {

// The plug-in's factory: opens an X11 connection of its own, watched by the GLib main loop.
// Without an X11 display it fails with a text that says so.
std::expected<std::shared_ptr<GlobalShortcut>, std::string> make_x11_global_shortcut(
    const AppHandle& app);

}  // namespace kelvodrim::shell::gtk
