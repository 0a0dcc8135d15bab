#pragma once
// The tray icon as a StatusNotifierItem on the session bus, with its menu exported
// through dbusmenu. With no tray host on the bus the icon stays invisible and the
// program runs on; it registers again whenever a host's watcher appears.

#include <expected>
#include <memory>

#include "shell/tray.hpp"

namespace kelvodrim::shell::gtk {

// Call on the main thread after gtk_init. The bus connection is made asynchronously,
// so this never blocks on D-Bus.
std::expected<std::shared_ptr<TrayIcon>, TrayError> create_status_notifier_icon(
    TrayIconConfig config, AppHandle app);

// Creates the icon and adds it to the TrayIcons of the application's shared state
// (made there when missing). This is how the shell creates its configured icon.
std::expected<std::shared_ptr<TrayIcon>, TrayError> install_tray_icon(const AppHandle& app,
                                                                      TrayIconConfig config);

}  // namespace kelvodrim::shell::gtk
