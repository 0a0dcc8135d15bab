#pragma once
// The application context: everything the shell is told about the program at start-up.

#include <optional>
#include <string>
#include <vector>

#include "shell/assets.hpp"
#include "shell/permissions.hpp"
#include "shell/tray.hpp"

namespace kelvodrim::shell {

struct SemVer {
    unsigned major = 0, minor = 0, patch = 0;
    static std::optional<SemVer> parse(std::string_view text);
    std::string text() const;
    bool operator==(const SemVer&) const = default;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;  // rows top to bottom, straight alpha
};

// Every field is applied by the GTK window (gtk/window.cpp), except `shadow` and `drag_drop`,
// which cannot apply on GTK/X11: that file says why where it reads the configuration.
struct WindowConfig {
    std::string label;
    std::string url;  // relative to the page origin
    std::string title;
    int width = 800, height = 600;
    int min_width = 0, min_height = 0;
    std::optional<int> max_width, max_height;
    bool center = false;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    bool decorations = true, visible = true, focus = true, shadow = true;
    bool fullscreen = false, maximized = false, transparent = false, always_on_top = false;
    bool skip_taskbar = false, drag_drop = true, zoom_hotkeys = false;
};

struct TraySettings {
    TrayIconConfig icon;
    // A template icon (one the desktop recolours) has no StatusNotifierItem counterpart: the
    // item always sends its own pixels, so this is carried for the configuration only.
    bool icon_as_template = false;
    bool legacy_menu_on_left_click = true;  // superseded; nothing reads it
};

struct BundleConfig {
    std::string frontend_dist;
    std::vector<std::string> icons;
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string description;
    std::string package_name;
};

struct AppContext {
    std::string product_name;
    SemVer version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    TraySettings tray;
    std::string csp;  // as stored; served_policy() completes it
    BundleConfig bundle;
    PackageInfo package;
    Image window_icon;
    PermissionSet permissions;
    AssetTable assets;
};

}  // namespace kelvodrim::shell
