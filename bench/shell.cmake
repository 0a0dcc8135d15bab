# The shell's benchmarks: the program beside a bare WebKitGTK window (bench/shell_bench.mjs).
if(TARGET kelvodrim)
  pkg_check_modules(KELVODRIM_BENCH_WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
  add_executable(shell_peer ${CMAKE_CURRENT_LIST_DIR}/shell_peer.cpp)
  target_link_libraries(shell_peer PRIVATE PkgConfig::KELVODRIM_BENCH_WEBKIT)
  set_target_properties(shell_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
endif()
