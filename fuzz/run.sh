#!/usr/bin/env bash
# Runs the fuzz targets built in BUILD, each for SECONDS on the corpus of the
# repository (fuzz/corpus/<target>, never written) and a working corpus in
# BUILD/corpus/<target> that keeps what the run finds.
#
#   fuzz/run.sh BUILD SECONDS JOBS [TARGET...]
#
# JOBS > 1 runs one target at a time on that many processes (libFuzzer's fork
# mode); "parallel" runs all targets at once, one process each (CI). Crash
# inputs land in BUILD/artifacts/. The status is 1 when any target found
# something.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
seconds=$2
jobs=$3
shift 3
targets=("$@")
if ((${#targets[@]} == 0)); then
  for bin in "$build"/*_fuzz; do
    name=$(basename "$bin")
    targets+=("${name%_fuzz}")
  done
fi
mkdir -p "$build/artifacts"

run_one() {
  local t=$1 procs=$2
  local work="$build/corpus/$t"
  mkdir -p "$work"
  local args=(-max_total_time="$seconds" -timeout=25 -print_final_stats=1
    -artifact_prefix="$build/artifacts/$t-")
  [ -f "$root/fuzz/dict/$t.dict" ] && args+=(-dict="$root/fuzz/dict/$t.dict")
  ((procs > 1)) && args+=(-fork="$procs")
  "$build/${t}_fuzz" "${args[@]}" "$work" "$root/fuzz/corpus/$t" >"$build/$t.log" 2>&1
}

report() {
  local t=$1 status=$2
  if ((status == 0)); then
    echo "fuzz $t: $(grep -E '^#[0-9]+' "$build/$t.log" | tail -1)"
  else
    echo "fuzz $t: FAILED (exit $status); the end of $build/$t.log:"
    tail -40 "$build/$t.log"
  fi
}

failed=0
if [ "$jobs" = parallel ]; then
  declare -A pids
  for t in "${targets[@]}"; do
    run_one "$t" 1 &
    pids[$t]=$!
  done
  for t in "${targets[@]}"; do
    wait "${pids[$t]}"
    status=$?
    report "$t" "$status"
    ((status == 0)) || failed=1
  done
else
  for t in "${targets[@]}"; do
    run_one "$t" "$jobs"
    status=$?
    report "$t" "$status"
    ((status == 0)) || failed=1
  done
fi
exit $failed
