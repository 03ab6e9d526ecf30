#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it in a window.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash tools/install-deps.sh
bash tools/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQOR_BUILD_TESTS=OFF -DQOR_BUILD_BENCH=OFF
cd build/release/game
# A 1366 by 768 window unless the caller asks otherwise (QOR_WINDOWED=0 starts fullscreen).
export QOR_WINDOWED="${QOR_WINDOWED:-1}"
# The demo's Ctrl+F12 screenshots.
export QOR_SCREENSHOTS="${QOR_SCREENSHOTS:-1}"
exec ./qor_game "$@"
