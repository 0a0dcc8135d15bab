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
phase ctest ctest --test-dir "${KELVODRIM_BUILD_DIR:-build}" --output-on-failure --no-tests=error \
  -j"$(nproc)" "$@"
phase sanitizers-and-fuzz tests/reliability/sanitized.sh
phases_end
