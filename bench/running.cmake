# What a running timer costs, beside a bare WebKitGTK clock page (bench/running_cpu.sh). Run by
# hand (`cmake --build <dir> --target running_cpu_run`), never timed by ctest.
add_executable(clock_peer ${CMAKE_CURRENT_LIST_DIR}/clock_peer.cpp)
# The WebKitGTK target comes from shell.cmake, included first.
target_link_libraries(clock_peer PRIVATE PkgConfig::KELVODRIM_BENCH_WEBKIT)
set_target_properties(clock_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

# Its tools (node, Xvfb, xdotool, sqlite3) are required by cmake/TestTools.cmake.
kelvodrim_bench_script(running_cpu ${CMAKE_CURRENT_LIST_DIR}/running_cpu.sh DEPENDS kelvodrim clock_peer)
