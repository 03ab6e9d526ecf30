#!/usr/bin/env bash
# Builds the engine with ThreadSanitizer and runs every test under a virtual X display, to check
# the main thread and the resource loader thread for data races. Any report fails its test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash tools/install-deps.sh
bash tools/build.sh build/tsan -DQOR_TSAN=ON -DCMAKE_BUILD_TYPE=Debug

export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1"
export LIBGL_ALWAYS_SOFTWARE=1
export ALSOFT_DRIVERS=null
export SDL_AUDIODRIVER=dummy
export QOR_TEST_MODE=1

jobs="${QOR_TEST_JOBS:-$(nproc)}"
cd build/tsan
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset" \
  ctest --output-on-failure --timeout 900 -j "$jobs" "$@"
