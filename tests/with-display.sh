#!/usr/bin/env bash
# Runs a command on a private Xvfb display inside its own D-Bus session. Every X server of the
# tests and benchmarks starts here.
# - Xvfb picks a free display number itself (-displayfd), so tests started in parallel never race
#   for the same one.
# - -noreset: without it the server resets when its last client leaves and drops a client whose
#   connection it has taken but not yet set up, which then "cannot open the display" (a poller
#   such as xdotool leaving while the program connects).
# - The server's own log (with each client's connect and disconnect) is kept and printed when the
#   command fails, so a failed connect shows what the server saw.
set -euo pipefail
screen=${KELVODRIM_TEST_SCREEN:-1280x800x24}
fifo=$(mktemp -u)
xlog=$(mktemp)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset -audit 4 3>"$fifo" 2>"$xlog" &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; rm -f "$fifo" "$xlog"' EXIT
show_log() {
  echo "with-display: $1; the X server's log (pid $xvfb_pid, display :${display:-?}):" >&2
  sed 's/^/  Xvfb: /' "$xlog" >&2
}
display=""
if ! read -r -t 20 display <"$fifo" || [ -z "$display" ]; then
  show_log "Xvfb did not start"
  exit 125
fi
export DISPLAY=":$display"
export NO_AT_BRIDGE=1
status=0
dbus-run-session -- "$@" || status=$?
if [ "$status" -ne 0 ]; then show_log "the command exited with $status"; fi
exit "$status"
