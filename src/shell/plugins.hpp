#pragma once
// The shell's plug-ins. The seven that start-up registers, and the built-in event plug-in.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/global_shortcut.hpp"
#include "shell/plugin.hpp"
#include "shell/shell_error.hpp"

namespace kelvodrim::shell {

// Hands an address to the desktop's default handler.
using UriLauncher = std::function<std::expected<void, ShellError>(const std::string& uri)>;

// Only these open outside the web view: http, https, mailto and tel addresses.
bool may_open_externally(std::string_view uri);

// 1 "shell": URL and program opening; its page script sends new-window links to `open`.
std::unique_ptr<Plugin> make_opener_plugin(UriLauncher launcher);
// 2 "dialog": its page script routes alert / confirm to `message` / `ask`, which are refused.
std::unique_ptr<Plugin> make_dialog_plugin();
// 3 "fs": every path is outside its (empty) scope.
std::unique_ptr<Plugin> make_fs_plugin();
// 4 "notification".
std::unique_ptr<Plugin> make_notification_plugin();
// 5 "global-shortcut": global_shortcut.hpp.
// 6 "os": type, version, family and architecture read once, at creation.
std::unique_ptr<Plugin> make_os_plugin();
// 7 "process": `exit` ends the program with the given code.
std::unique_ptr<Plugin> make_process_plugin();

// Built in: "event" with listen, unlisten, emit, emit_to.
std::unique_ptr<Plugin> make_event_plugin();

// Registers the seven in start-up order: shell, dialog, fs, notification, global-shortcut, os,
// process.
class AppBuilder;
void add_standard_plugins(AppBuilder& builder, UriLauncher launcher,
                          GlobalShortcutFactory shortcuts);

// The rejection of a plug-in command this shell does not offer.
std::string unavailable_text(std::string_view plugin, std::string_view command);

}  // namespace kelvodrim::shell
