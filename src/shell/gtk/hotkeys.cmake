# The X11 side of the global-hotkey plug-in. Included from src/hotkeys/CMakeLists.txt so that
# the program's hotkey module and its GTK implementation are configured together.
pkg_check_modules(KELVODRIM_HOTKEYS_X11 REQUIRED IMPORTED_TARGET glib-2.0 x11)

# Accelerator parsing needs no display; it has its own target so its tests need none either.
kelvodrim_module(shell_gtk_accelerator
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hotkeys_accelerator.cpp)

kelvodrim_module(shell_gtk_hotkeys
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hotkeys_x11.cpp ${CMAKE_CURRENT_LIST_DIR}/hotkeys.cpp
  PUBLIC_LIBS kelvodrim::shell_gtk_accelerator kelvodrim::shell
  PRIVATE_LIBS PkgConfig::KELVODRIM_HOTKEYS_X11)
