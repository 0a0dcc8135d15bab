#pragma once
// The built-in configuration: identity, window, tray icon, policy, icons and permission set.

#include <string_view>

#include "shell/context.hpp"

namespace kelvodrim::config {

inline constexpr std::string_view kIdentifier = "dev.kelvodrim.tracker";

// The policy as stored; the shell adds its script sources when serving. The pages reach
// nothing but this shell's own channel; the shell has no asset protocol.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; connect-src ipc:";

// Builds everything in one pass; aborts on a broken built-in value.
shell::AppContext build_app_context(const shell::AssetTable& assets);

// The grant list: the 129 keys, to the main window, local pages only.
shell::PermissionSet permission_set();

// Drawn for this program: a white clock outline, and the initial on an indigo disc.
shell::Image tray_picture();  // 32 x 32
shell::Image window_icon();   // 32 x 32

}  // namespace kelvodrim::config
