#!/usr/bin/env bash
# Runs a command on a private Xvfb display inside its own D-Bus session.
# Xvfb picks a free display number itself (-displayfd), so tests started in
# parallel never race for the same one as `xvfb-run -a` can.
set -euo pipefail
screen=${KELVODRIM_TEST_SCREEN:-1280x800x24}
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$fifo" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; rm -f "$fifo"' EXIT
display=""
if ! read -r -t 20 display <"$fifo" || [ -z "$display" ]; then
  echo "with-display: Xvfb did not start" >&2
  exit 125
fi
export DISPLAY=":$display"
export NO_AT_BRIDGE=1
dbus-run-session -- "$@"
