#pragma once
// The global-hotkey plug-in's interface. Its X11 backend lives in gtk/; the program
// registers its hotkeys through AppHandle::global_shortcut().

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kelvodrim::shell {

class AppHandle;
class Plugin;

enum class ShortcutState : unsigned char { Pressed, Released };

struct Shortcut {
    std::uint32_t id = 0;     // fixed for the run once registered
    std::string accelerator;  // as registered, e.g. "CommandOrControl+Shift+S"
};

struct ShortcutEvent {
    std::uint32_t id = 0;
    ShortcutState state = ShortcutState::Pressed;
};

// Called on the main thread for presses and releases.
using ShortcutHandler =
    std::function<void(const AppHandle& app, const Shortcut& shortcut, ShortcutEvent event)>;

class GlobalShortcut {
public:
    virtual ~GlobalShortcut() = default;
    // Fails with a clear text: bad accelerator, already registered here, held by another program.
    virtual std::expected<void, std::string> register_shortcut(std::string_view accelerator,
                                                               ShortcutHandler handler) = 0;
    virtual std::expected<void, std::string> unregister_shortcut(std::string_view accelerator) = 0;
    virtual bool is_registered(std::string_view accelerator) const = 0;
};

// Makes the backend when the plug-in is initialised (main thread, display open).
// May return an error text (no X11 display); registrations then fail with that text.
using GlobalShortcutFactory =
    std::function<std::expected<std::shared_ptr<GlobalShortcut>, std::string>(const AppHandle&)>;

// The plug-in "global-shortcut": stores its backend in the shell's state under GlobalShortcut.
// It grants nothing to pages; every page call of it is refused by the permission check.
std::unique_ptr<Plugin> make_global_shortcut_plugin(GlobalShortcutFactory factory);

// A backend whose every registration fails with `reason`.
std::shared_ptr<GlobalShortcut> unavailable_global_shortcut(std::string reason);

}  // namespace kelvodrim::shell
