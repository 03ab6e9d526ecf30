#!/usr/bin/env bash
# Instructions per iteration of Google Benchmark cases, counted by valgrind's callgrind: a figure
# that a loaded machine does not move, for comparing two builds of the same benchmark.
#   tools/bench-instructions.sh BENCHMARK_PROGRAM [FILTER_REGEX] [MIN_TIME_SECONDS]
# Each case runs once under callgrind (MIN_TIME of slowed run time, default 0.5). Counting starts
# when the timed loop starts and the counts are written when it ends, so the set-up outside the
# loop is left out; the last loop run's instructions divided by its iterations is printed with
# the iterations.
set -euo pipefail
program="$(realpath "$1")"
filter="${2:-.}"
min_time="${3:-0.5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$program" --benchmark_list_tests=true --benchmark_filter="$filter" 2>/dev/null | while read -r name; do
  exact="^$(printf '%s' "$name" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$"
  rm -f "$work"/cg.out*
  (cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" \
    --zero-before='benchmark::State::StartKeepRunning*' --dump-before='benchmark::State::FinishKeepRunning*' \
    "$program" --benchmark_filter="$exact" --benchmark_min_time="$min_time" >"$work/run.log" 2>&1) || true
  iterations="$(awk -v n="$name" '$1 == n { print $6 }' "$work/run.log")"
  last="$(ls "$work"/cg.out.* 2>/dev/null | sort -t. -k3 -n | tail -1)" || true  # none: no figure
  if [ -z "$iterations" ] || [ -z "$last" ]; then
    # The run's output goes with the work folder at exit: its end says what went wrong.
    printf '%-55s (no figure; the end of its output:)\n' "$name"
    tail -n 20 "$work/run.log" | sed 's/^/    /'
    continue
  fi
  instructions="$(awk '$1 == "totals:" { print $2 }' "$last")"
  awk -v name="$name" -v it="$iterations" -v ir="$instructions" \
    'BEGIN { printf "%-55s %8d %16.0f\n", name, it, ir / it }'
done
