#!/usr/bin/env bash
# Sets everything up, builds, and runs every test (native, pages, end to end).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
ctest --test-dir "${KELVODRIM_BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" "$@"
# The display-free native tests again under the sanitizers, and the fuzz run.
tests/reliability/sanitized.sh
