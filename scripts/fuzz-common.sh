# Sourced by scripts/fuzz.sh and scripts/fuzz-long.sh.
# The search keeps no allocation stacks (a tenth faster); a finding is run again with them, so
# its report lacks nothing.

# fuzz_search TARGET ARGS...: runs the target's search.
fuzz_search() {
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}malloc_context_size=0" "$@"
}

# fuzz_rerun_finding TARGET LOG: runs the input the search wrote (named in LOG) again, with full
# stacks, into INPUT.report, and prints that report's name; prints nothing when LOG names none.
fuzz_rerun_finding() {
  local unit
  unit=$(sed -n 's/.*Test unit written to //p' "$2" | tail -n 1)
  [[ -n "$unit" && -f "$unit" ]] || return 0
  "$1" -timeout=10 -rss_limit_mb=2048 "$unit" >"$unit.report" 2>&1 || true
  echo "$unit.report"
}
