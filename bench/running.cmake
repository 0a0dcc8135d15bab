# What a running timer costs, beside a bare WebKitGTK clock page (bench/running_cpu.sh). Run by
# hand (`cmake --build <dir> --target running_cpu_run`), never timed by ctest.
add_executable(clock_peer ${CMAKE_CURRENT_LIST_DIR}/clock_peer.cpp)
# The WebKitGTK target comes from shell.cmake, included first.
target_link_libraries(clock_peer PRIVATE PkgConfig::KELVODRIM_BENCH_WEBKIT)
set_target_properties(clock_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

add_custom_target(running_cpu_run
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/running_cpu.sh ${PROJECT_BINARY_DIR}
  DEPENDS kelvodrim clock_peer
  USES_TERMINAL)

# A short smoke (seconds a subject): checks that every subject is started and counted, never the
# figures. Its tools (node, Xvfb, xdotool, sqlite3) are required by cmake/TestTools.cmake.
if(KELVODRIM_BUILD_TESTS)
  add_test(NAME running_cpu_smoke
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/running_cpu.sh ${PROJECT_BINARY_DIR} --smoke)
  set_tests_properties(running_cpu_smoke PROPERTIES TIMEOUT 300 LABELS "bench;gui")
endif()
