#!/usr/bin/env bash
# Configures and builds into build/ (pages included): everything, or only the targets named,
#   scripts/build.sh [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${KELVODRIM_BUILD_DIR:-build}
# CI builds a clean tree once: warnings fail it, and the modules compile as unity builds
# (KELVODRIM_UNITY, cmake/Kelvodrim.cmake), which a tree edited file by file would not want.
werror=OFF
unity=OFF
if [ -n "${CI:-}" ]; then
  werror=ON
  unity=ON
fi
# Ninja for a new tree (it schedules across targets better than make); a tree configured before
# keeps the generator it was made with.
generator=()
if [ ! -f "$build_dir/CMakeCache.txt" ]; then generator=(-G Ninja); fi
cmake -S . -B "$build_dir" "${generator[@]}" -DKELVODRIM_WERROR="$werror" -DKELVODRIM_UNITY="$unity" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build_dir" -j"$(nproc)" "${targets[@]}"
