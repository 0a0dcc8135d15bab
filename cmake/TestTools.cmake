# The programs the tests run, found once for every test folder. Each is required: a missing one
# fails the configure here, naming the tool, instead of a test that quietly is not registered.
# scripts/deps.sh installs them all.

function(kelvodrim_require_program var description)
  find_program(${var} NAMES ${ARGN})
  if(NOT ${var})
    message(FATAL_ERROR "The tests need ${description} (`${ARGN}`), which is not installed: "
                        "run scripts/deps.sh, or configure with -DKELVODRIM_BUILD_TESTS=OFF.")
  endif()
endfunction()

kelvodrim_require_program(KELVODRIM_XVFB "a virtual X server" Xvfb)
kelvodrim_require_program(KELVODRIM_DBUS_RUN_SESSION "a private session bus" dbus-run-session)
kelvodrim_require_program(KELVODRIM_NODE "Node.js" node)
kelvodrim_require_program(KELVODRIM_WEBDRIVER "the web view's WebDriver" WebKitWebDriver)
kelvodrim_require_program(KELVODRIM_OPENBOX "a window manager" openbox)
kelvodrim_require_program(KELVODRIM_XDOTOOL "X11 input events" xdotool)
kelvodrim_require_program(KELVODRIM_CLANG_FORMAT "Debian's clang-format 14" clang-format-14)
kelvodrim_require_program(KELVODRIM_SQLITE3 "the sqlite3 shell, to seed data files" sqlite3)
kelvodrim_require_program(KELVODRIM_GIT "git, to list the tracked sources" git)

# Debian's interpreter, where python3-gi and python3-dbus are installed (the scripts' shebangs
# name it too); another python3 earlier on PATH would lack them.
find_program(KELVODRIM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(KELVODRIM_PYTHON3)
  execute_process(COMMAND ${KELVODRIM_PYTHON3} -c "import dbus, gi"
                  RESULT_VARIABLE _python_modules OUTPUT_QUIET ERROR_QUIET)
endif()
if(NOT KELVODRIM_PYTHON3 OR NOT _python_modules EQUAL 0)
  message(FATAL_ERROR "The tests need /usr/bin/python3 with the dbus and gi modules "
                      "(python3-dbus, python3-gi): run scripts/deps.sh.")
endif()

# KELVODRIM_TEST_PCH: every test file gets GoogleTest, the JSON library and the standard headers
# they use from one precompiled header. With clang (the sanitizer trees) test files then compile
# in about a third less time; with g++ 12 it does not pay (see bench/NOTES.md). The
# header is made by a target of its own, with the tests' own flags, so all of them can reuse it.
option(KELVODRIM_TEST_PCH "One precompiled header for the test files (pays with clang)" OFF)
if(KELVODRIM_TEST_PCH)
  file(WRITE ${CMAKE_BINARY_DIR}/test_pch_main.cpp "int main() { return 0; }\n")
  add_executable(kelvodrim_test_pch ${CMAKE_BINARY_DIR}/test_pch_main.cpp)
  target_link_libraries(kelvodrim_test_pch PRIVATE
    kelvodrim::options GTest::gtest nlohmann_json::nlohmann_json)
  target_compile_options(kelvodrim_test_pch PRIVATE -Og)
  target_precompile_headers(kelvodrim_test_pch PRIVATE
    <gtest/gtest.h> <nlohmann/json.hpp>
    <chrono> <filesystem> <functional> <map> <mutex> <string> <thread> <vector>)
endif()

# The start of a command that runs the rest on its own virtual X server and session bus. Xvfb
# picks the free display itself, so tests started side by side never share one.
set(KELVODRIM_ON_DISPLAY ${PROJECT_SOURCE_DIR}/tests/with-display.sh)

# The cores this machine gives the tests, as counted at configure time (nproc heeds the CPU
# affinity too).
execute_process(COMMAND nproc OUTPUT_VARIABLE KELVODRIM_CORES OUTPUT_STRIP_TRAILING_WHITESPACE)

# kelvodrim_holds(<WEBKIT|DISPLAY> <test> ...)
# What a test that starts a display holds while it runs, so that `ctest -j` on a busy machine
# never packs several of them into their timeouts. WEBKIT: a web view, the program's or its own,
# with WebKit's web and network processes and an X server. Alone on two cores one used 0.2 to 1.1
# of them on average (measured), more while a page loads: it holds two cores where there are four
# or more. On two cores it holds one, as holding both ran them one by one beside an idle core
# (ctest took 316 s, against 254 s holding one). DISPLAY: an X server and a GTK or X11 client,
# well under one.
function(kelvodrim_holds kind)
  if(kind STREQUAL "WEBKIT" AND KELVODRIM_CORES GREATER_EQUAL 4)
    set(processors 2)
  elseif(kind STREQUAL "WEBKIT" OR kind STREQUAL "DISPLAY")
    set(processors 1)
  else()
    message(FATAL_ERROR "kelvodrim_holds: WEBKIT or DISPLAY, not ${kind}")
  endif()
  set_tests_properties(${ARGN} PROPERTIES PROCESSORS ${processors})
endfunction()

# kelvodrim_gui_test(<name> SOURCES ... [LIBS ...] [TIMEOUT s])
# A GoogleTest executable run on a display of its own, so that the buses and helper daemons end
# with the test. It holds a display; one that also starts the program says so itself.
function(kelvodrim_gui_test name)
  kelvodrim_test(${name} ${ARGN} LABELS gui RUNNER ${KELVODRIM_ON_DISPLAY})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "NO_AT_BRIDGE=1")
  kelvodrim_holds(DISPLAY ${name})
endfunction()

# kelvodrim_webdriver_test(<name> <script>)
# A node test script that drives the real program through WebKitWebDriver on a display of its own.
function(kelvodrim_webdriver_test name script)
  add_test(NAME ${name} COMMAND ${KELVODRIM_ON_DISPLAY} ${KELVODRIM_NODE} --test ${script})
  set_tests_properties(${name} PROPERTIES TIMEOUT 180 LABELS "gui"
    ENVIRONMENT "KELVODRIM_BINARY=$<TARGET_FILE:kelvodrim>;NO_AT_BRIDGE=1")
  kelvodrim_holds(WEBKIT ${name})
endfunction()
