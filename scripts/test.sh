#!/usr/bin/env bash
# Sets everything up, builds, and runs every test (native, pages, end to end), then the
# display-free native tests again under the sanitizers, and the fuzz run. A failed test phase
# does not hide the later ones: all of them run, and the script fails at the end. Each phase
# prints how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/phases.sh
scripts/deps.sh
phase build scripts/build.sh
# Without the main build there is nothing to test, and no pages for the sanitizer trees.
phases_end
build_dir=${KELVODRIM_BUILD_DIR:-build}

# The display tests wait on X servers, drivers and pages much of the time: meanwhile the
# sanitizer trees are built ahead on the cores they leave idle (never before a test). What is
# left when the tests are done is built next, at the usual priority.
ahead "$build_dir/sanitizer-builds-ahead.log" tests/reliability/sanitized.sh --build-only asan tsan fuzz
phase ctest ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" "$@"
ahead_stop
phase sanitizers-and-fuzz tests/reliability/sanitized.sh
phases_end
