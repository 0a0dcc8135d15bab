# The shell's benchmarks: the program beside a bare WebKitGTK window (bench/shell_bench.sh).
# Built with the program; run by hand (`cmake --build <dir> --target shell_bench_run`), never
# timed by ctest.
pkg_check_modules(KELVODRIM_BENCH_WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
add_executable(shell_peer ${CMAKE_CURRENT_LIST_DIR}/shell_peer.cpp)
target_link_libraries(shell_peer PRIVATE PkgConfig::KELVODRIM_BENCH_WEBKIT)
set_target_properties(shell_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

# Preloaded by bench/shell_exec.sh into both windows: adds the bench's marker script.
add_library(shell_marks MODULE ${CMAKE_CURRENT_LIST_DIR}/shell_marks.cpp)
target_link_libraries(shell_marks PRIVATE PkgConfig::KELVODRIM_BENCH_WEBKIT ${CMAKE_DL_LIBS})
set_target_properties(shell_marks PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY
                                                       ${PROJECT_BINARY_DIR})

add_custom_target(shell_bench_run
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/shell_bench.sh ${PROJECT_BINARY_DIR}
  DEPENDS kelvodrim shell_peer shell_marks
  USES_TERMINAL)

# A one-run smoke (a few seconds): checks that every mark arrives, never the timings.
if(KELVODRIM_BUILD_TESTS)
  add_test(NAME shell_bench_smoke
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/shell_bench.sh ${PROJECT_BINARY_DIR} --smoke)
  set_tests_properties(shell_bench_smoke PROPERTIES TIMEOUT 300 LABELS "bench;gui")
endif()
