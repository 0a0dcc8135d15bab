#!/usr/bin/env bash
# Configures and builds everything into build/ (pages included).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${KELVODRIM_BUILD_DIR:-build}
werror=OFF
if [ -n "${CI:-}" ]; then werror=ON; fi
cmake -S . -B "$build_dir" -DKELVODRIM_WERROR="$werror" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
