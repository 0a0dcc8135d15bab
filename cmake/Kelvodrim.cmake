# Shared compile settings and the helpers every module uses.

add_library(kelvodrim_options INTERFACE)
add_library(kelvodrim::options ALIAS kelvodrim_options)
target_compile_options(kelvodrim_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Wunused -Woverloaded-virtual -Wimplicit-fallthrough
  $<$<BOOL:${KELVODRIM_WERROR}>:-Werror>)
target_include_directories(kelvodrim_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

# KELVODRIM_UNITY: each module's files are compiled up to eight at a time as one (CMake's unity
# build), so the headers they share are parsed, and the templates they share instantiated, once:
# the shell and command modules took 170 s of CPU so against 295 s (measured). For trees built
# whole once (CI, the sanitizer trees); a tree edited file by file keeps it off, as one edit
# recompiles its whole batch. A file whose file-local names clash with a neighbour's stands alone
# (SKIP_UNITY_BUILD_INCLUSION, beside its module). Test files are one per executable: nothing to join.
option(KELVODRIM_UNITY "Compile each module's files a few at a time as one" OFF)

# kelvodrim_module(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library kelvodrim_<name> with the alias kelvodrim::<name>.
function(kelvodrim_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(kelvodrim_${name} STATIC ${ARG_SOURCES})
  set_target_properties(kelvodrim_${name} PROPERTIES UNITY_BUILD ${KELVODRIM_UNITY})
  add_library(kelvodrim::${name} ALIAS kelvodrim_${name})
  target_link_libraries(kelvodrim_${name}
    PUBLIC kelvodrim::options kelvodrim::base ${ARG_PUBLIC_LIBS}
    PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# kelvodrim_test(<name> SOURCES ... [LIBS ...] [TIMEOUT s] [LABELS ...] [RUNNER command ...])
# One GoogleTest executable per test file, registered with ctest as one test; RUNNER is a command
# that runs it (a display of its own, say).
function(kelvodrim_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;RUNNER" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kelvodrim::options ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  # The test's own file is run, not measured: -Og compiles it in about a third less time than
  # -O2 (measured). What it tests keeps the build's optimization.
  target_compile_options(${name} PRIVATE -Og -g1)
  if(TARGET kelvodrim_test_pch)
    target_precompile_headers(${name} REUSE_FROM kelvodrim_test_pch)
  endif()
  add_test(NAME ${name} COMMAND ${ARG_RUNNER} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# KELVODRIM_SANITIZE: a -fsanitize= list ("address,undefined" or "thread") for every module and
# test, so the same tests run instrumented from another build directory. Any finding aborts.
set(KELVODRIM_SANITIZE "" CACHE STRING "Sanitizers for every target: address,undefined or thread")
if(KELVODRIM_SANITIZE)
  target_compile_options(kelvodrim_options INTERFACE
    -fsanitize=${KELVODRIM_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(kelvodrim_options INTERFACE -fsanitize=${KELVODRIM_SANITIZE})
endif()
