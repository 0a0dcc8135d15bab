#!/usr/bin/env bash
# Builds the display-free native tests under AddressSanitizer + UndefinedBehaviorSanitizer
# (build-asan) and under ThreadSanitizer (build-tsan), and the fuzz target (build-fuzz), then
# runs the three side by side: both test sets, and the fuzz target on its corpus plus 60 s of
# fuzzing. All three trees use clang, whose libFuzzer runtime the fuzz target needs and which
# compiles these trees in about a fifth less time than g++ does, and its linker, which links the
# ASan tree's tests in 8 s against 14 s on two cores; the main build stays with g++ and ld.
# Tests labelled gui (need a display; the whole program's journeys among them), ui (pages) or
# style (format and lint checks) are left out of the sanitizer builds; every other test the main
# build registers runs in both (each tree's build and run check that first, and that each label
# they go by is still carried by a test). The sanitizer trees pack the main build's pages
# (KELVODRIM_BUILD_DIR, default build/, which scripts/build.sh makes first) instead of building
# them again.
# Every phase runs even when an earlier one failed; the script then fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/phases.sh
jobs=$(nproc)
excluded=(gui ui style)
exclude="^($(IFS='|'; echo "${excluded[*]}"))\$"
main=${KELVODRIM_BUILD_DIR:-build}
main_exclude="^($(IFS='|'; echo "${excluded[*]}")|bench)\$"
pages=${KELVODRIM_PAGE_BUILD:-$PWD/$main/ui-dist}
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

# The tree's selection holds every display-free test of the main tree (whose benchmarks' smoke
# runs a sanitizer tree does not build), and the labels it leaves out are still in use.
check_selection() {
  local dir=$1 missing
  if [ ! -f "$main/CTestTestfile.cmake" ]; then
    echo "no main tree in $main to say which tests run: build it first (scripts/build.sh)"
    return 1
  fi
  ctest_labels_carried "$dir" "${excluded[@]}"
  missing=$(comm -23 <(ctest_names "$main" -LE "$main_exclude") <(ctest_names "$dir" -LE "$exclude"))
  if [ -n "$missing" ]; then
    echo "$dir lacks tests the main tree runs without a display:" $missing
    return 1
  fi
}

sanitized_build() {
  local dir=$1 sanitize=$2
  cmake -S . -B "$dir" "${common[@]}" -DKELVODRIM_SANITIZE="$sanitize" >/dev/null
  check_selection "$dir"
  mapfile -t targets < <(test_targets "$dir")
  echo "sanitize($sanitize): ${#targets[@]} test executables"
  cmake --build "$dir" -j"$jobs" --target "${targets[@]}"
}

# sanitized_tests <dir> <jobs> [VAR=value ...]: the tree's tests, with the sanitizer's options.
sanitized_tests() {
  local dir=$1 test_jobs=$2
  shift 2
  check_selection "$dir"
  env "$@" ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$test_jobs" \
    -LE "$exclude"
}

asan=${KELVODRIM_ASAN_DIR:-build-asan}
tsan=${KELVODRIM_TSAN_DIR:-build-tsan}
fuzz=${KELVODRIM_FUZZ_DIR:-build-fuzz}

# Only the fuzz target and what it links are built.
fuzz_build() {
  cmake -S . -B "$fuzz" "${common[@]}" -DKELVODRIM_SANITIZE=address,undefined,fuzzer-no-link >/dev/null
  ctest_labels_carried "$fuzz" fuzz
  cmake --build "$fuzz" -j"$jobs" --target reliability_fuzz_args
}

fuzz_run() {
  ctest_labels_carried "$fuzz" fuzz
  ctest --test-dir "$fuzz" --output-on-failure --no-tests=error -L '^fuzz$'
}

phase "asan+ubsan build" sanitized_build "$asan" address,undefined
phase "tsan build" sanitized_build "$tsan" thread
phase "fuzz build" fuzz_build

# The builds keep every core busy; the runs mostly wait (one after another on two cores, they
# took 180 s and used 150 s of CPU, two fifths of what the cores had), so the three run side by
# side. Together they ask for the machine once: the fuzz run is one busy process, and the two
# test runs share the other cores, one each at the least. That costs time where the tests wait:
# on two cores beside other work the three took 273 s so, 175 s with two jobs for each run.
test_jobs=$((jobs > 1 ? jobs - 1 : 1))
asan_jobs=$(((test_jobs + 1) / 2))
tsan_jobs=$((test_jobs / 2 > 0 ? test_jobs / 2 : 1))
phase_beside "asan+ubsan tests" sanitized_tests "$asan" "$asan_jobs" \
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
phase_beside "tsan tests" sanitized_tests "$tsan" "$tsan_jobs" \
  TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
phase_beside "fuzz run" fuzz_run
phases_join
phases_end
