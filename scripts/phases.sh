# Sourced by scripts/test.sh and tests/reliability/sanitized.sh.
#   phase <name> <command> [args...]
# runs the command (failing at its first failing step), prints how long it took and the CPU time
# it used, and notes a failure instead of stopping, so the later phases still run; `phases_end`
# then exits non-zero if any phase failed.
#   phase_beside <name> <command> [args...]
# is the same phase started in the background, for phases that mostly wait: `phases_join` waits
# for every one started so, then prints their output in the order they were started.
#   ctest_names <dir> [ctest selection ...]
# prints the names of the tests the selection holds, one a line, sorted; and
#   ctest_labels_carried <dir> <label> ...
# fails, naming it, for each label no test of the tree carries: a phase that picks or leaves
# out tests by a label that is gone (renamed, or never set) would run other tests than it says.
# Every ctest run is given --no-tests=error: a selection that holds nothing fails.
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

phases_beside_pids=()
phases_beside_names=()
phases_beside_logs=()
phase_beside() {
  local name=$1 log
  log=$(mktemp)
  # Its own file for `times`: the phases beside it write theirs at the same moments.
  (
    phases_times=$(mktemp)
    phase "$@"
    rm -f "$phases_times"
    ((${#phases_failed[@]} == 0))
  ) >"$log" 2>&1 &
  phases_beside_pids+=("$!")
  phases_beside_names+=("$name")
  phases_beside_logs+=("$log")
}

phases_join() {
  local i
  for i in "${!phases_beside_pids[@]}"; do
    if ! wait "${phases_beside_pids[$i]}"; then phases_failed+=("${phases_beside_names[$i]}"); fi
    cat "${phases_beside_logs[$i]}"
    rm -f "${phases_beside_logs[$i]}"
  done
  phases_beside_pids=()
  phases_beside_names=()
  phases_beside_logs=()
}

ctest_names() {
  local dir=$1
  shift
  ctest --test-dir "$dir" -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p' | sort
}

ctest_labels_carried() {
  local dir=$1 label carried missing=0
  shift
  carried=$(ctest --test-dir "$dir" --print-labels | sed -n 's/^  //p')
  for label in "$@"; do
    if ! grep -qxF -- "$label" <<<"$carried"; then
      echo "no test in $dir carries the label $label"
      missing=1
    fi
  done
  return "$missing"
}
