#!/usr/bin/env bash
# Configures and builds into build/ (pages included): everything, or only the targets named,
#   scripts/build.sh [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${KELVODRIM_BUILD_DIR:-build}
werror=OFF
if [ -n "${CI:-}" ]; then werror=ON; fi
cmake -S . -B "$build_dir" -DKELVODRIM_WERROR="$werror" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build_dir" -j"$(nproc)" "${targets[@]}"
