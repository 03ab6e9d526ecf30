#!/usr/bin/env bash
# Writes docs/script-interface.md, the list of the script interface, from the interface as the
# engine registers it: script_fuzz_host (built with the tests) runs fuzz/script/ScriptInterfaceList.lua
# in the real script host, with an empty game folder, on an X server of its own. In its "list" phase
# the host registers no script class of its own: a class of the host's in the interface fails the
# run, and with it the check.
#
#   bash tools/script-interface.sh             builds the host in build/asan if needed, writes the file
#   bash tools/script-interface.sh --check     compares instead: fails when the file is out of date
#   ... --host PATH                             the script_fuzz_host to run (the CTest test gives it)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="$root/docs/script-interface.md"
check=0
host=""
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check=1 ;;
    --host) host="$2"; shift ;;
    *) echo "usage: tools/script-interface.sh [--check] [--host PATH]" >&2; exit 2 ;;
  esac
  shift
done

if [ -z "$host" ]; then
  build="$root/build/asan"
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/qor-ccache}"
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DQOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
  fi
  cmake --build "$build" --target script_fuzz_host -j "${QOR_BUILD_JOBS:-$(nproc)}" >/dev/null
  host="$build/fuzz/script/script_fuzz_host"
fi

host="$(realpath "$host")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game/Data" "$work/cache"
supp="$root/tools/sanitizers"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$supp/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp}"
export LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy QOR_TEST_MODE=1
# Nothing of the run outside its folder (the host keeps its storage under --home).
export XDG_CACHE_HOME="$work/cache"

command=("$host" --seed 1 --phase list --home "$work/home" --game "$work/game"
         --driver "$root/fuzz/script/ScriptInterfaceList.lua" --report "$work/script-interface.md")
# On an X server of its own, never on the user's display.
command=(xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset" "${command[@]}")
if ! (cd "$work" && timeout 240 "${command[@]}" >"$work/output.txt" 2>&1) || [ ! -s "$work/script-interface.md" ]; then
  echo "script-interface: the host did not write the list; its output ends:" >&2
  tail -n 40 "$work/output.txt" >&2
  exit 1
fi

if [ "$check" = 1 ]; then
  if ! cmp -s "$work/script-interface.md" "$target"; then
    echo "docs/script-interface.md is out of date (the registered interface differs):" >&2
    diff -u "$target" "$work/script-interface.md" | head -n 60 >&2 || true
    echo "Refresh it with: bash tools/script-interface.sh   (then commit docs/script-interface.md)" >&2
    exit 1
  fi
  echo "docs/script-interface.md is up to date."
else
  mkdir -p "$root/docs"
  cp "$work/script-interface.md" "$target"
  echo "Wrote docs/script-interface.md."
fi
