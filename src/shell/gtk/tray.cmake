# The StatusNotifierItem tray icon. Included from src/tray/CMakeLists.txt.
pkg_check_modules(KELVODRIM_TRAY_DBUS REQUIRED IMPORTED_TARGET gio-2.0 dbusmenu-glib-0.4)

kelvodrim_module(shell_gtk_tray
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tray.cpp
  PUBLIC_LIBS kelvodrim::shell
  PRIVATE_LIBS kelvodrim::log PkgConfig::KELVODRIM_TRAY_DBUS)
