#pragma once
// The labels of the program's one window and one tray icon: the configuration gives them,
// the permission set names the window, the tray and the hotkeys look both up.

#include <string_view>

namespace kelvodrim::shell {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainTrayIconId = "main-tray";

}  // namespace kelvodrim::shell
