/*
 * Builds the application configuration the shell starts from, entirely from built-in values. It
 * sets one main window of 1100 by 720 with an 880 by 560 minimum, a tray icon whose pixels come
 * from tray_picture, and the bundle and package data. It also sets the window icon, the permission
 * set and the caller's asset table. A version string that fails to parse ends the program through
 * fatal, with a message naming the built-in configuration.
 */
#include "config/app_context.hpp"

#include <string>

#include "base/fatal.hpp"
#include "shell/labels.hpp"

namespace kelvodrim::config {

namespace {

[[noreturn]] void broken(const char* what) {
    fatal(std::string("the built-in configuration: ") + what);
}

}  // namespace

shell::AppContext build_app_context(const shell::AssetTable& assets) {
    auto version = shell::SemVer::parse("0.1.0");
    // Parsed once and used both as the context's version and in the package record.
    if (!version) broken("version 0.1.0");

    shell::WindowConfig main;
    main.label = std::string(shell::kMainWindowLabel);
    main.url = "index.html";
    main.title = "Kelvodrim";
    main.width = 1100;
    main.height = 720;
    main.min_width = 880;
    main.min_height = 560;
    main.center = true;

    shell::TraySettings tray;
    tray.icon.id = std::string(shell::kMainTrayIconId);
    // The picture's pixels are moved into the icon; only its width and height are copied.
    auto picture = tray_picture();
    tray.icon.width = picture.width;
    tray.icon.height = picture.height;
    tray.icon.rgba = std::move(picture.rgba);
    tray.icon.tooltip = "Kelvodrim \u2014 vaqt kuzatuvi";
    tray.icon.title = std::nullopt;
    tray.icon.show_menu_on_left_click = true;  // the set-up hook turns it off with the menu
    tray.icon_as_template = true;
    tray.legacy_menu_on_left_click = false;

    shell::AppContext context;
    context.product_name = "Kelvodrim";
    context.version = *version;
    context.identifier = std::string(kIdentifier);
    context.windows = {std::move(main)};
    context.tray = std::move(tray);
    context.csp = std::string(kContentSecurityPolicy);
    context.bundle.frontend_dist = "../dist";
    context.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                            "icons/icon.png", "icons/icon.ico"};
    context.package = {"Kelvodrim", *version, "A desktop time tracker", "kelvodrim"};
    context.window_icon = window_icon();
    context.permissions = permission_set();
    context.assets = assets;
    return context;
}

}  // namespace kelvodrim::config
