#!/bin/bash
# Runs the shell benchmarks under their own Xvfb and session bus:
#   bench/shell_bench.sh <build dir> [--smoke]      (RUNS=5 CALLS=500 by default)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: shell_bench.sh <build dir> [--smoke]}" && pwd)"
shift
exec "$here/../tests/with-display.sh" node "$here/shell_bench.mjs" "$build" "$@"
