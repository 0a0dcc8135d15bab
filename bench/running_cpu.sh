#!/bin/bash
# What a running timer costs, beside a bare WebKitGTK clock page (bench/running_cpu.mjs):
#   bench/running_cpu.sh <build dir> [--smoke]      (RUNS=1 WINDOW=30 SETTLE=10 by default)
# Each subject gets its own Xvfb and session bus; nothing else is needed around it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:?usage: running_cpu.sh <build dir> [--smoke]}" && pwd)"
shift
exec node "$here/running_cpu.mjs" "$build" "$@"
