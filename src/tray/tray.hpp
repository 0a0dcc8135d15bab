#pragma once
// The tray icon's menu and handlers.

#include <expected>
#include <memory>
#include <string_view>

#include "error.hpp"
#include "shell/app_handle.hpp"
#include "shell/main_window.hpp"
#include "shell/tray.hpp"

namespace kelvodrim::tray {

inline constexpr std::string_view kToggleTimerEvent = "tray:toggle-timer";

// Gives the icon kMainTrayIconId ("main-tray") its menu and handlers. Fails only with AppError
// Shell.
std::expected<void, AppError> build_tray(const shell::AppHandle& app);

// The handlers as the shell calls them; they hold nothing and pass the event on.
void forward_tray_menu_event(const shell::AppHandle& app, shell::MenuEvent event);
void forward_tray_icon_event(const shell::TrayIcon& icon, shell::TrayIconEvent event);

void on_tray_menu_event(const shell::AppHandle& app, shell::MenuEvent event);
void on_tray_icon_event(const shell::AppHandle& app, shell::TrayIconEvent event);

// Show, focus and unminimize the main window; failures are dropped.
void show_main_window(const shell::AppHandle& app);

}  // namespace kelvodrim::tray
