#!/bin/bash
# Started by WebKitWebDriver in place of the program: stamps the wall clock (no fork), then
# becomes the program with the bench's marker library preloaded.
printf '%s\n' "$EPOCHREALTIME" >"$SHELL_BENCH_STAMP"
LD_PRELOAD="$SHELL_BENCH_PRELOAD" exec "$SHELL_BENCH_TARGET" "$@"
