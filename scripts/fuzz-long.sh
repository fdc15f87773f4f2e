#!/usr/bin/env bash
# The long fuzzing run, not part of CI: builds the targets as scripts/fuzz.sh does, then runs
# every target for FUZZ_LONG_SECONDS (default 600) each, FUZZ_LONG_JOBS (default 1) targets at a
# time. A target that finds a fault is started again on its grown corpus until its time is up,
# so one finding does not end its run; each finding is kept in build-fuzz/long/, beside the
# report of running it again with full allocation stacks (NAME-crash-....report). Prints one line
# per target: executions, executions per second and findings. Exit status 1 when anything was
# found. FUZZ_LONG_TARGETS (names separated by spaces) runs only those targets; their results go
# to build-fuzz/long-NAMES so that two runs can stand side by side.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
source scripts/fuzz-common.sh
seconds=${FUZZ_LONG_SECONDS:-600}
jobs=${FUZZ_LONG_JOBS:-1}
FUZZ_BUILD_ONLY=1 scripts/fuzz.sh
out=build-fuzz/long
if [[ -n "${FUZZ_LONG_TARGETS:-}" ]]; then
  out=build-fuzz/long-$(tr ' ' '-' <<<"$FUZZ_LONG_TARGETS" | tr -s '-')
fi
rm -rf "$out"
mkdir -p "$out"

# One target for its whole time; writes its line to $out/NAME.result.
run_target() {
  local t=$1 name
  name=$(basename "$t")
  local corpus="$out/$name.corpus"
  mkdir -p "$corpus"
  [[ -d fuzz/corpus/$name ]] && cp -r "fuzz/corpus/$name/." "$corpus/"
  local start=$SECONDS left execs=0 findings=0 n
  while :; do
    left=$((seconds - (SECONDS - start)))
    ((left > 0)) || break
    if fuzz_search "$t" -max_total_time="$left" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
          -artifact_prefix="$out/$name-" "$corpus" >"$out/$name.log" 2>&1; then
      status=0
    else
      status=1
    fi
    cat "$out/$name.log" >>"$out/$name.all.log"
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$name.log" | tail -n 1)
    execs=$((execs + ${n:-0}))
    if ((status != 0)); then
      findings=$((findings + 1))
      grep -m 1 -E 'ERROR|SUMMARY|deadly signal|Test unit written' "$out/$name.log" >>"$out/$name.findings" || true
      fuzz_rerun_finding "$t" "$out/$name.log" >/dev/null
      # A fault that comes at once would loop here: after three, the target's time ends.
      ((findings < 3)) || break
    fi
  done
  local took=$((SECONDS - start))
  ((took > 0)) || took=1
  printf '%-28s %8ds %14d executions %10d exec/s %3d findings\n' "$name" "$took" "$execs" \
    $((execs / took)) "$findings" >"$out/$name.result"
}

targets=()
for t in build-fuzz/fuzz/*; do
  [[ -x "$t" && -f "$t" ]] || continue
  if [[ -n "${FUZZ_LONG_TARGETS:-}" && " $FUZZ_LONG_TARGETS " != *" $(basename "$t") "* ]]; then
    continue
  fi
  targets+=("$t")
done
running=0
for t in "${targets[@]}"; do
  run_target "$t" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
done
wait
found=0
for t in "${targets[@]}"; do
  name=$(basename "$t")
  cat "$out/$name.result"
  if [[ -s "$out/$name.findings" ]]; then
    sed 's/^/    /' "$out/$name.findings"
    found=1
  fi
done
exit $found
