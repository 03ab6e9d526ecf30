#!/usr/bin/env bash
# Builds the libFuzzer targets (build/fuzz: clang 14, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each of them for SECONDS (default 5): tools/fuzz.sh [SECONDS]
# With a long time (an hour or more) this is the nightly run.
#
# Corpora grow outside the repository, in $QOR_FUZZ_CORPUS (default ~/.cache/qor-fuzz):
#   seeds/<target>/      regenerated on every run (tools/fuzz-seeds.py and the targets' own seeds)
#   corpus/<target>/     what the runs found, kept from run to run
#   artifacts/<target>/  reproducers of failures (crash-*, leak-*, timeout-*, oom-*)
#   logs/<target>.log    the last run's output
# QOR_FUZZ_TARGETS="fuzz_png fuzz_xml_document" runs only those; QOR_FUZZ_PARALLEL=N runs N targets
# at once (default 1); QOR_FUZZ_BUILD_DIR=<folder> with QOR_FUZZ_SKIP_BUILD=1 runs targets already
# built there (a copy, so that a long run goes on while build/fuzz is rebuilt). A failing target (crash, leak, time-out, out of memory, sanitizer report)
# makes the script exit with status 1 after the others ran, naming its reproducer. Reproduce one
# with: build/fuzz/fuzz/<target> <reproducer>   (QOR_FUZZ_LOG=1 also prints the engine's log rows).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

seconds="${1:-5}"
store="${QOR_FUZZ_CORPUS:-$HOME/.cache/qor-fuzz}"
parallel="${QOR_FUZZ_PARALLEL:-1}"
build="${QOR_FUZZ_BUILD_DIR:-build/fuzz}"

bash tools/install-deps.sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/qor-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
# Only the engine library and the targets: no tests, benchmarks or game.
if [ -z "${QOR_FUZZ_SKIP_BUILD:-}" ]; then
cmake -S "$root" -B "$root/$build" -G Ninja -DQOR_FUZZ=ON -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=None -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$root/$build" -j "${QOR_BUILD_JOBS:-$(nproc)}" --target qor_fuzz_targets
fi

targets=()
for source in fuzz/fuzz_*.cpp; do
  name="$(basename "$source" .cpp)"
  if [ -n "${QOR_FUZZ_TARGETS:-}" ] && ! [[ " $QOR_FUZZ_TARGETS " == *" $name "* ]]; then continue; fi
  targets+=("$name")
done

mkdir -p "$store/seeds" "$store/logs"
rm -rf "$store/seeds"
python3 tools/fuzz-seeds.py "$store/seeds"
for name in fuzz_jpeg fuzz_player_files; do
  mkdir -p "$store/seeds/$name"
  QOR_FUZZ_MAKE_SEEDS="$store/seeds/$name" "$build/fuzz/$name" >/dev/null 2>&1 || true
done

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tools/sanitizers/fuzz-lsan.supp:print_suppressions=0"

dictionary_of() {
  case "$1" in
    fuzz_xml_document) echo fuzz/dict/xml.dict ;;
    fuzz_bitmap_font) echo fuzz/dict/bitmap_font.dict ;;
    fuzz_player_files) echo fuzz/dict/player_files.dict ;;
    fuzz_string_table) echo fuzz/dict/string_table.dict ;;
  esac
}

# Runs one target; its summary line goes to logs/<target>.summary.
run_target() {
  local name="$1"
  local corpus="$store/corpus/$name" artifacts="$store/artifacts/$name" log="$store/logs/$name.log"
  mkdir -p "$corpus" "$artifacts" "$store/seeds/$name"
  local options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=25 -rss_limit_mb=2048
                 -artifact_prefix="$artifacts/" -close_fd_mask=1)
  local dict
  dict="$(dictionary_of "$name")"
  [ -n "$dict" ] && options+=(-dict="$dict")
  local status=0
  "$build/fuzz/$name" "${options[@]}" "$corpus" "$store/seeds/$name" >"$log" 2>&1 || status=$?
  local execs cov corpus_size
  execs="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  cov="$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)"
  corpus_size="$(find "$corpus" -type f | wc -l)"
  if [ "$status" -eq 0 ]; then
    echo "$name: ok, ${execs:-?} exec/s, ${cov:-?} edges, corpus $corpus_size files" >"$store/logs/$name.summary"
  else
    local reproducer
    reproducer="$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -1)"
    echo "$name: FAILED (status $status), reproducer: ${reproducer:-none written}, log: $log" \
      >"$store/logs/$name.summary"
  fi
}

running=0
for name in "${targets[@]}"; do
  rm -f "$store/logs/$name.summary"
  run_target "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

failed=0
for name in "${targets[@]}"; do
  summary="$(cat "$store/logs/$name.summary" 2>/dev/null || echo "$name: FAILED (no summary)")"
  echo "$summary"
  [[ "$summary" == *FAILED* ]] && failed=1
done
exit "$failed"
