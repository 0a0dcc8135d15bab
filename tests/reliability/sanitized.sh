#!/usr/bin/env bash
# Builds the display-free native tests under AddressSanitizer + UndefinedBehaviorSanitizer
# (build-asan) and under ThreadSanitizer (build-tsan), and the fuzz target (build-fuzz), then
# runs the three side by side: both test sets, and the fuzz target on its corpus plus 60 s of
# fuzzing. All three trees use clang, whose libFuzzer runtime the fuzz target needs and which
# compiles these trees in about a fifth less time than g++ does, and its linker, which links the
# ASan tree's tests in 8 s against 14 s on two cores; the main build stays with g++ and ld.
# Tests labelled gui (need a display), ui (pages), e2e (the whole program),
# long (long runs in the main build only) or style (format and lint checks) are left out of the
# sanitizer builds. The sanitizer trees pack the main build's pages (KELVODRIM_BUILD_DIR,
# default build/, which scripts/build.sh makes first) instead of building them again.
# Every phase runs even when an earlier one failed; the script then fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/phases.sh
jobs=$(nproc)
exclude='^(gui|ui|e2e|long|style)$'
pages=${KELVODRIM_PAGE_BUILD:-$PWD/${KELVODRIM_BUILD_DIR:-build}/ui-dist}
common=(-G Ninja -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19
  -DKELVODRIM_BUILD_BENCH=OFF -DKELVODRIM_TEST_PCH=ON -DKELVODRIM_UNITY=ON
  -DKELVODRIM_BUILD_PAGES=OFF -DKELVODRIM_PAGE_BUILD="$pages"
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)

# The selected tests' executables: each test is named after its executable's target.
test_targets() {
  local names targets
  names=$(ctest --test-dir "$1" --show-only=json-v1 -LE "$exclude" |
    /usr/bin/python3 -c 'import json, sys; print("\n".join(t["name"] for t in json.load(sys.stdin)["tests"]))')
  targets=$(ninja -C "$1" -t targets all | sed -n 's/^\([^ :/]*\): .*/\1/p')
  comm -12 <(sort -u <<<"$names") <(sort -u <<<"$targets")
}

sanitized_build() {
  local dir=$1 sanitize=$2
  cmake -S . -B "$dir" "${common[@]}" -DKELVODRIM_SANITIZE="$sanitize" >/dev/null
  mapfile -t targets < <(test_targets "$dir")
  echo "sanitize($sanitize): ${#targets[@]} test executables"
  cmake --build "$dir" -j"$jobs" --target "${targets[@]}"
}

# sanitized_tests <dir> [VAR=value ...]: the tree's tests, with the sanitizer's options.
sanitized_tests() {
  local dir=$1
  shift
  env "$@" ctest --test-dir "$dir" --output-on-failure -j"$jobs" -LE "$exclude"
}

asan=${KELVODRIM_ASAN_DIR:-build-asan}
tsan=${KELVODRIM_TSAN_DIR:-build-tsan}
fuzz=${KELVODRIM_FUZZ_DIR:-build-fuzz}

# Only the fuzz target and what it links are built.
fuzz_build() {
  cmake -S . -B "$fuzz" "${common[@]}" -DKELVODRIM_SANITIZE=address,undefined,fuzzer-no-link >/dev/null
  cmake --build "$fuzz" -j"$jobs" --target reliability_fuzz_args
}

phase "asan+ubsan build" sanitized_build "$asan" address,undefined
phase "tsan build" sanitized_build "$tsan" thread
phase "fuzz build" fuzz_build

# The builds keep every core busy; the runs mostly wait (one after another on two cores, they
# took 180 s and used 150 s of CPU, two fifths of what the cores had), so the three run side by
# side: 80 s.
phase_beside "asan+ubsan tests" sanitized_tests "$asan" \
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
phase_beside "tsan tests" sanitized_tests "$tsan" \
  TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
phase_beside "fuzz run" ctest --test-dir "$fuzz" --output-on-failure -L '^fuzz$'
phases_join
phases_end
