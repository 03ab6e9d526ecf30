#!/usr/bin/env bash
# The script-interface fuzzer by hand: builds the sanitizer build (build/asan) when needed and runs
# seeds for SECONDS on several workers (QOR_FUZZ_PARALLEL, default the core count), each start on an
# X server of its own. Arguments go to tools/script-fuzz.py:
#   bash tools/script-fuzz.sh 3600              successive seeds for an hour
#   bash tools/script-fuzz.sh --replay 17       one seed again (its trace and files kept)
#   bash tools/script-fuzz.sh --seeds 3,17,40
# QOR_SCRIPT_FUZZ_SKIP_BUILD=1 runs the host already built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

if [ -z "${QOR_SCRIPT_FUZZ_SKIP_BUILD:-}" ]; then
  bash tools/install-deps.sh
  export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/qor-ccache}"
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
  cmake -S "$root" -B "$root/build/asan" -G Ninja -DQOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
  cmake --build "$root/build/asan" -j "${QOR_BUILD_JOBS:-$(nproc)}" --target script_fuzz_host
fi

exec python3 tools/script-fuzz.py "$@"
