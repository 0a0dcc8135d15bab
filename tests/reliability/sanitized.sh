#!/usr/bin/env bash
# Builds the display-free native tests under AddressSanitizer + UndefinedBehaviorSanitizer
# (build-asan) and under ThreadSanitizer (build-tsan) and runs them, then builds the fuzz
# target with clang (build-fuzz) and runs its corpus plus 60 s of fuzzing.
# Tests labelled gui (need a display), ui (pages), e2e (the whole program),
# long (long runs in the main build only) or style (format and lint checks) are left out of the
# sanitizer builds. The sanitizer trees pack the main build's pages (KELVODRIM_BUILD_DIR,
# default build/, which scripts/build.sh makes first) instead of building them again.
# Every phase runs even when an earlier one failed; the script then fails.
#
#   tests/reliability/sanitized.sh                    builds and runs all three
#   tests/reliability/sanitized.sh --build-only TREE...   builds asan, tsan and/or fuzz only
#
# Tests wait on processes and locks much of the time: while one tree's tests run, the trees
# after it are built ahead on the cores they leave idle (SCHED_IDLE, so never before a test).
# A tree's own build phase stops that first, since two builds must not share a tree, and
# finishes at the usual priority what it began.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/phases.sh
jobs=$(nproc)
exclude='^(gui|ui|e2e|long|style)$'
pages=${KELVODRIM_PAGE_BUILD:-$PWD/${KELVODRIM_BUILD_DIR:-build}/ui-dist}
common=(-G Ninja -DKELVODRIM_BUILD_BENCH=OFF -DKELVODRIM_BUILD_PAGES=OFF
  -DKELVODRIM_PAGE_BUILD="$pages" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1")
asan=${KELVODRIM_ASAN_DIR:-build-asan}
tsan=${KELVODRIM_TSAN_DIR:-build-tsan}
fuzz=${KELVODRIM_FUZZ_DIR:-build-fuzz}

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

# The fuzz target needs clang's libFuzzer runtime; only it and what it links are built.
fuzz_build() {
  cmake -S . -B "$fuzz" "${common[@]}" -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
    -DKELVODRIM_SANITIZE=address,undefined,fuzzer-no-link >/dev/null
  cmake --build "$fuzz" -j"$jobs" --target reliability_fuzz_args
}

build_tree() {
  case $1 in
    asan) phase "asan+ubsan build" sanitized_build "$asan" address,undefined ;;
    tsan) phase "tsan build" sanitized_build "$tsan" thread ;;
    fuzz) phase "fuzz build" fuzz_build ;;
    *) echo "sanitized.sh: no tree $1 (asan, tsan, fuzz)" >&2; exit 2 ;;
  esac
}

if [ "${1:-}" = --build-only ]; then
  shift
  for tree in "$@"; do build_tree "$tree"; done
  phases_end
  exit 0
fi

# build_ahead TREE...: those trees built ahead (scripts/phases.sh), their output in the main
# build's folder.
build_ahead() {
  ahead "${KELVODRIM_BUILD_DIR:-build}/sanitizer-builds-ahead.log" \
    tests/reliability/sanitized.sh --build-only "$@"
}

# sanitized_tests <dir> [VAR=value ...]: the tree's tests, with the sanitizer's options.
sanitized_tests() {
  local dir=$1
  shift
  env "$@" ctest --test-dir "$dir" --output-on-failure -j"$jobs" -LE "$exclude"
}

build_tree asan
build_ahead tsan fuzz
phase "asan+ubsan tests" sanitized_tests "$asan" \
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ahead_stop

build_tree tsan
build_ahead fuzz
phase "tsan tests" sanitized_tests "$tsan" \
  TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
ahead_stop

build_tree fuzz
phase "fuzz run" ctest --test-dir "$fuzz" --output-on-failure -L '^fuzz$'
phases_end
