#pragma once
// The shell's tray icons, without any display: menus, menu events and icon events.
// The GTK side (src/shell/gtk/tray.hpp) implements TrayIcon over D-Bus.

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error.hpp"

namespace kelvodrim::shell {

class AppHandle;  // app_handle.hpp

// A failure of the tray component, with its own text.
struct TrayError {
    std::string message;
    std::string debug() const { return "TrayError(" + debug_quoted(message) + ")"; }
};

struct MenuItem {
    enum class Kind : unsigned char { Item, Separator };
    Kind kind = Kind::Item;
    std::string id;  // a separator's id is given by the menu it joins
    std::string text;
    bool enabled = true;
    std::optional<std::string> accelerator;
};

std::expected<MenuItem, TrayError> make_menu_item(std::string id, std::string text, bool enabled,
                                                  std::optional<std::string> accelerator);
std::expected<MenuItem, TrayError> make_separator();

// An ordered menu; item ids are unique within it.
class Menu {
public:
    static std::expected<Menu, TrayError> make(std::vector<MenuItem> items);
    const std::vector<MenuItem>& items() const noexcept { return m_items; }

private:
    explicit Menu(std::vector<MenuItem> items) : m_items(std::move(items)) {}
    std::vector<MenuItem> m_items;
};

// The id of the chosen item.
struct MenuEvent {
    std::string id;
};

enum class MouseButton : unsigned char { Left, Right, Middle };
enum class ButtonState : unsigned char { Up, Down };  // Up: released

struct TrayIconEvent {
    enum class Kind : unsigned char { Click, DoubleClick, Enter, Move, Leave };
    Kind kind = Kind::Click;
    MouseButton button = MouseButton::Left;  // Click and DoubleClick
    ButtonState state = ButtonState::Up;     // Click
    std::string icon_id;
    int x = 0;  // pointer position, as the host reports it
    int y = 0;
};

class TrayIcon;
using MenuEventHandler = std::function<void(const AppHandle&, MenuEvent)>;
using IconEventHandler = std::function<void(const TrayIcon&, TrayIconEvent)>;

// One notification-area icon. Every call is made on the main thread, and the
// handlers are called there, one event at a time.
class TrayIcon {
public:
    virtual ~TrayIcon() = default;
    virtual const std::string& id() const noexcept = 0;
    // The running application that owns the icon.
    virtual AppHandle app_handle() const = 0;

    virtual std::expected<void, TrayError> set_menu(Menu menu) = 0;
    virtual std::expected<void, TrayError> set_show_menu_on_left_click(bool on) = 0;
    // Replaces the icon's event handler.
    virtual void on_icon_event(IconEventHandler handler) = 0;
    // The program-wide menu handler: it receives the events of every menu.
    virtual void on_menu_event(MenuEventHandler handler) = 0;
};

// The application's tray icons by id. The shell keeps one in its shared state
// (AppHandle::manage / try_state<TrayIcons>) once it has created the configured icons.
class TrayIcons {
public:
    void add(std::shared_ptr<TrayIcon> icon) {
        std::lock_guard lock(m_mutex);
        m_icons.push_back(std::move(icon));
    }
    std::shared_ptr<TrayIcon> by_id(std::string_view id) const {
        std::lock_guard lock(m_mutex);
        for (const auto& icon : m_icons)
            if (icon->id() == id) return icon;
        return nullptr;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<TrayIcon>> m_icons;
};

// Configured picture and tooltip of an icon.
struct TrayIconConfig {
    std::string id;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;  // width * height * 4 bytes, rows top to bottom
    std::string tooltip;
    std::optional<std::string> title;
    bool show_menu_on_left_click = true;
};

// ---- inline definitions ----

inline std::expected<MenuItem, TrayError> make_menu_item(std::string id, std::string text,
                                                         bool enabled,
                                                         std::optional<std::string> accelerator) {
    if (id.empty()) return std::unexpected(TrayError{"menu item id is empty"});
    return MenuItem{MenuItem::Kind::Item, std::move(id), std::move(text), enabled,
                    std::move(accelerator)};
}

inline std::expected<MenuItem, TrayError> make_separator() {
    return MenuItem{MenuItem::Kind::Separator, {}, {}, true, std::nullopt};
}

inline std::expected<Menu, TrayError> Menu::make(std::vector<MenuItem> items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].kind == MenuItem::Kind::Separator) {
            items[i].id = "separator-" + std::to_string(i + 1);
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (items[j].id == items[i].id)
                return std::unexpected(TrayError{"duplicate menu item id: " + items[i].id});
        }
    }
    return Menu(std::move(items));
}

}  // namespace kelvodrim::shell
