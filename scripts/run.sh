#!/usr/bin/env bash
# Sets everything up, builds the program (not the tests), and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh kelvodrim
program="${KELVODRIM_BUILD_DIR:-build}/kelvodrim"
# With no display (a server, a container), the window opens on a virtual one of its own.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec tests/with-display.sh "$program" "$@"
fi
exec "$program" "$@"
