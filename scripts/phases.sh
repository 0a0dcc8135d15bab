# Sourced by scripts/test.sh and tests/reliability/sanitized.sh.
#   phase <name> <command> [args...]
# runs the command (failing at its first failing step), prints how long it took and the CPU time
# it used, and notes a failure instead of stopping, so the later phases still run; `phases_end`
# then exits non-zero if any phase failed.
phases_failed=()

# CPU seconds (user + system) of every process this shell has waited for so far, into
# phases_cpu_now. `times` runs in this shell, not in a command substitution's copy of it.
phases_times=$(mktemp)
trap 'rm -f "$phases_times"' EXIT
phases_cpu() {
  times >"$phases_times"
  phases_cpu_now=$(awk 'NR == 2 {
    s = 0
    for (i = 1; i <= 2; i++) { split($i, p, "m"); s += p[1] * 60 + p[2] }
    printf "%d", s
  }' "$phases_times")
}

phase() {
  local name=$1 start=$SECONDS cpu status=0
  shift
  phases_cpu
  cpu=$phases_cpu_now
  echo "==> $name"
  set +e
  (set -e; "$@")
  status=$?
  set -e
  phases_cpu
  local took="$((SECONDS - start)) s, CPU $((phases_cpu_now - cpu)) s"
  if [ "$status" -eq 0 ]; then
    echo "==> $name: done in $took"
  else
    echo "==> $name: FAILED (exit $status) after $took"
    phases_failed+=("$name")
  fi
  return 0
}

phases_end() {
  if ((${#phases_failed[@]})); then
    printf '==> failed: %s\n' "${phases_failed[@]}"
    exit 1
  fi
}
