#!/usr/bin/env bash
# Runs the test command of clean clones side by side on this machine, so each runs beside the
# other's builds, web views and disk writes, as on a busy desktop or a shared CI host:
#   scripts/under-load.sh [--copies N] [--rounds N] [--pin CPUS]... [--keep] [-- command ...]
# Each copy is a fresh clone of the commit checked out here (what is not committed is not in
# it), in a folder of its own under $TMPDIR, and runs `CI=1 bash .ci/run`, or the command given
# after `--` (run by bash in the clone, e.g. -- 'scripts/build.sh && ctest --test-dir build -R e2e_').
# --copies: how many side by side (2). --rounds: how many times in a row, each with new clones
# (1). --pin: the CPUs of the copies in turn (taskset -c), e.g. --pin 0,1 --pin 2-7; a copy
# past the last --pin is not pinned. Every round prints each copy's result and time, and the load
# average before and after. A failed copy's clone and log are kept, and named; the others are
# removed unless --keep. Exits non-zero if any copy of any round failed.
set -euo pipefail
cd "$(dirname "$0")/.."

copies=2
rounds=1
keep=0
pins=()
command=(bash -c 'CI=1 bash .ci/run')
while (($#)); do
  case $1 in
    --copies) copies=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --pin) pins+=("$2"); shift 2 ;;
    --keep) keep=1; shift ;;
    --) shift; command=(bash -c "$*"); break ;;
    *) echo "under-load: unknown argument $1 (see the head of $0)" >&2; exit 2 ;;
  esac
done

repo=$PWD
commit=$(git rev-parse HEAD)
if ! git diff --quiet HEAD; then
  echo "under-load: uncommitted changes are not tested; the clones hold $commit"
fi
root=$(mktemp -d "${TMPDIR:-/tmp}/kelvodrim-under-load-XXXXXX")
echo "under-load: $copies copies of $commit, $rounds round(s), in $root: ${command[*]}"

load() { cut -d' ' -f1-3 /proc/loadavg; }

failed=0
for ((round = 1; round <= rounds; round++)); do
  pids=()
  dirs=()
  starts=()
  for ((i = 1; i <= copies; i++)); do
    dir=$root/round$round-copy$i
    git clone --quiet "$repo" "$dir/src"
    git -C "$dir/src" checkout --quiet --detach "$commit"
    pin=()
    if ((i <= ${#pins[@]})); then pin=(taskset -c "${pins[$((i - 1))]}"); fi
    (cd "$dir/src" && exec "${pin[@]}" "${command[@]}") >"$dir/log" 2>&1 &
    pids+=("$!")
    dirs+=("$dir")
    starts+=("$SECONDS")
  done
  echo "round $round: started, load $(load)"
  for i in "${!pids[@]}"; do
    status=0
    wait "${pids[$i]}" || status=$?
    took=$((SECONDS - starts[i]))
    dir=${dirs[$i]}
    pinned=${pins[$i]:-}
    label="round $round, copy $((i + 1))${pinned:+ (CPUs $pinned)}"
    if ((status == 0)); then
      echo "$label: passed in $took s"
      if ((!keep)); then rm -rf "$dir"; fi
    else
      failed=1
      echo "$label: FAILED (exit $status) after $took s; its clone and log are kept in $dir"
      grep -E '^==> |tests? failed|\*\*\*Failed|\(Failed\)|\(Timeout\)' "$dir/log" | tail -20 | sed 's/^/  /'
    fi
  done
  echo "round $round: ended, load $(load)"
done
if ((!failed && !keep)); then rmdir "$root" 2>/dev/null || true; fi
exit "$failed"
