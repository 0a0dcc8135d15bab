# kelvodrim_gui_test(<name> SOURCES ... [LIBS ...] [TIMEOUT s])
# A GoogleTest executable run under its own X server and session bus, so that the
# buses and helper daemons end with the test. -noreset: Xvfb would otherwise reset, refusing
# connections for a moment, whenever its last client leaves.
function(kelvodrim_gui_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kelvodrim::options ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name}
    COMMAND xvfb-run -a -s "-screen 0 1280x800x24 -noreset" dbus-run-session -- $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS gui
    ENVIRONMENT "NO_AT_BRIDGE=1")
endfunction()
