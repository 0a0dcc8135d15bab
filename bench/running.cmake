# What a running timer costs, beside a bare WebKitGTK clock page (bench/running_cpu.sh). Run by
# hand (`cmake --build <dir> --target running_cpu_run`), never timed by ctest.
if(TARGET kelvodrim)
  add_executable(clock_peer ${CMAKE_CURRENT_LIST_DIR}/clock_peer.cpp)
  # The WebKitGTK target comes from shell.cmake, included first.
  target_link_libraries(clock_peer PRIVATE PkgConfig::KELVODRIM_BENCH_WEBKIT)
  set_target_properties(clock_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

  add_custom_target(running_cpu_run
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/running_cpu.sh ${PROJECT_BINARY_DIR}
    DEPENDS kelvodrim clock_peer
    USES_TERMINAL)
endif()

# A short smoke (seconds a subject): checks that every subject is started and counted, never the
# figures. node is found by shell.cmake.
find_program(KELVODRIM_BENCH_XVFB Xvfb)
find_program(KELVODRIM_BENCH_XDOTOOL xdotool)
find_program(KELVODRIM_BENCH_SQLITE3 sqlite3)
if(TARGET kelvodrim AND KELVODRIM_BUILD_TESTS AND KELVODRIM_BENCH_NODE AND KELVODRIM_BENCH_XVFB
   AND KELVODRIM_BENCH_XDOTOOL AND KELVODRIM_BENCH_SQLITE3)
  add_test(NAME running_cpu_smoke
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/running_cpu.sh ${PROJECT_BINARY_DIR} --smoke)
  set_tests_properties(running_cpu_smoke PROPERTIES TIMEOUT 300 LABELS "bench;gui")
endif()
