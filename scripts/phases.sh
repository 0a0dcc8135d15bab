# Sourced by scripts/test.sh and tests/reliability/sanitized.sh.
#   phase <name> <command> [args...]
# runs the command (failing at its first failing step), prints how long it took, and notes a
# failure instead of stopping, so the later phases still run; `phases_end` then exits non-zero
# if any phase failed.
phases_failed=()

phase() {
  local name=$1 start=$SECONDS status=0
  shift
  echo "==> $name"
  set +e
  (set -e; "$@")
  status=$?
  set -e
  if [ "$status" -eq 0 ]; then
    echo "==> $name: done in $((SECONDS - start)) s"
  else
    echo "==> $name: FAILED (exit $status) after $((SECONDS - start)) s"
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
