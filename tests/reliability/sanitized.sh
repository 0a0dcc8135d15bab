#!/usr/bin/env bash
# Builds the display-free native tests under AddressSanitizer + UndefinedBehaviorSanitizer
# (build-asan) and under ThreadSanitizer (build-tsan) and runs them, then builds the fuzz
# target with clang (build-fuzz) and runs its corpus plus 60 s of fuzzing.
# Tests labelled gui (need a display), ui (pages), e2e (the whole program),
# long (long runs in the main build only) or style (format and lint checks) are left out of the
# sanitizer builds.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
exclude='^(gui|ui|e2e|long|style)$'

# The selected tests' executables: each test is named after its executable's target.
test_targets() {
  local names targets
  names=$(ctest --test-dir "$1" --show-only=json-v1 -LE "$exclude" |
    /usr/bin/python3 -c 'import json, sys; print("\n".join(t["name"] for t in json.load(sys.stdin)["tests"]))')
  targets=$(ninja -C "$1" -t targets all | sed -n 's/^\([^ :/]*\): .*/\1/p')
  comm -12 <(sort -u <<<"$names") <(sort -u <<<"$targets")
}

sanitized() {
  local dir=$1 sanitize=$2
  cmake -S . -B "$dir" -G Ninja -DKELVODRIM_SANITIZE="$sanitize" -DKELVODRIM_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" >/dev/null
  mapfile -t targets < <(test_targets "$dir")
  echo "sanitize($sanitize): ${#targets[@]} test executables"
  cmake --build "$dir" -j"$jobs" --target "${targets[@]}"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" -LE "$exclude"
}

ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  sanitized "${KELVODRIM_ASAN_DIR:-build-asan}" address,undefined
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
  sanitized "${KELVODRIM_TSAN_DIR:-build-tsan}" thread

# The fuzz target needs clang's libFuzzer runtime. Ninja builds many targets in one graph.
fuzz_dir=${KELVODRIM_FUZZ_DIR:-build-fuzz}
cmake -S . -B "$fuzz_dir" -G Ninja -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
  -DKELVODRIM_SANITIZE=address,undefined,fuzzer-no-link -DKELVODRIM_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" >/dev/null
cmake --build "$fuzz_dir" -j"$jobs" --target reliability_fuzz_args
ctest --test-dir "$fuzz_dir" --output-on-failure -L '^fuzz$'
