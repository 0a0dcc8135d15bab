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

kelvodrim_bench_script(shell_bench ${CMAKE_CURRENT_LIST_DIR}/shell_bench.sh
  DEPENDS kelvodrim shell_peer shell_marks)
