/*
 * Builds the main tray icon's menu and routes its events to the application. build_tray finds the
 * icon in the shared TrayIcons state, installs a four-item menu, turns off the menu on left click
 * and registers the forward_ functions as handlers. Those call on_tray_menu_event or
 * on_tray_icon_event, which end in show_main_window, an emitted app event or an exit.
 */
#include "tray/tray.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "base/try.hpp"
#include "log/log.hpp"

namespace kelvodrim::tray {
namespace {

constexpr std::string_view kLogTarget = "kelvodrim::tray";

AppError shell_error(std::string text) {
    return AppError::shell(std::make_shared<shell::ShellError>(std::move(text)));
}

AppError shell_error(const shell::TrayError& error) {
    return shell_error(error.message);
}

std::expected<shell::Menu, shell::TrayError> make_tray_menu() {
    // Menu::make gives the separator, third in the list, the id separator-3.
    std::expected<shell::MenuItem, shell::TrayError> made[] = {
        shell::make_menu_item("show-window", "Ko'rsatish", true, std::nullopt),
        shell::make_menu_item("toggle-timer", "Timer'ni start/stop (Ctrl+Shift+S)", true,
                              std::nullopt),
        shell::make_separator(),
        shell::make_menu_item("quit", "Chiqish", true, std::nullopt),
    };
    std::vector<shell::MenuItem> items;
    for (auto& item : made) items.push_back(KELVODRIM_TRY(std::move(item)));
    return shell::Menu::make(std::move(items));
}

}  // namespace

std::expected<void, AppError> build_tray(const shell::AppHandle& app) {
    const auto icons = app.try_state<shell::TrayIcons>();
    // A missing TrayIcons state and a missing icon produce the same error.
    const auto icon = icons ? icons->by_id(shell::kMainTrayIconId) : nullptr;
    if (!icon)
        return std::unexpected(
            shell_error("tray icon " + std::string(shell::kMainTrayIconId) + " does not exist"));

    auto menu = KELVODRIM_TRY_WITH(make_tray_menu(), shell_error);
    KELVODRIM_TRY_WITH(icon->set_menu(std::move(menu)), shell_error);
    // A left click shows the window through on_tray_icon_event, so it must not also open the menu.
    KELVODRIM_TRY_WITH(icon->set_show_menu_on_left_click(false), shell_error);
    icon->on_icon_event(&forward_tray_icon_event);
    icon->on_menu_event(&forward_tray_menu_event);
    return {};
}

void forward_tray_menu_event(const shell::AppHandle& app, shell::MenuEvent event) {
    on_tray_menu_event(app, std::move(event));
}

void forward_tray_icon_event(const shell::TrayIcon& icon, shell::TrayIconEvent event) {
    // The icon handler receives only the icon, so the app handle is taken from it.
    on_tray_icon_event(icon.app_handle(), std::move(event));
}

void on_tray_menu_event(const shell::AppHandle& app, shell::MenuEvent event) {
    // The ids are those of make_tray_menu; any other id is ignored.
    if (event.id == "show-window") {
        show_main_window(app);
    } else if (event.id == "toggle-timer") {
        // A failed emit is logged at WARN and otherwise dropped, so the menu stays usable.
        if (auto emitted = app.emit(kToggleTimerEvent, nullptr); !emitted)
            KLOG(log::Level::Warn, kLogTarget, "tray emit failed",
                 {"err", emitted.error().debug()});
    } else if (event.id == "quit") {
        app.exit(0);
    }
}

void on_tray_icon_event(const shell::AppHandle& app, shell::TrayIconEvent event) {
    // The release does the work; the menu of a right click is the host's business.
    if (event.kind == shell::TrayIconEvent::Kind::Click &&
        event.button == shell::MouseButton::Left && event.state == shell::ButtonState::Up)
        show_main_window(app);
}

void show_main_window(const shell::AppHandle& app) {
    const auto window = shell::get_main_window(app);
    // Without a main window there is nothing to show.
    if (!window) return;
    // Each request is made whatever became of the one before.
    (void)window->show();
    (void)window->set_focus();
    (void)window->unminimize();
}

}  // namespace kelvodrim::tray
