#!/usr/bin/env bash
# Rebuilds engine/ResourceManager/SystemFontData.cpp from DejaVu Sans (fonts-dejavu-core), and
# the demo's bitmap title font game/Data/Fonts/Title.fnt (with Title_0.png) from DejaVu Sans Bold.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
g++ -O1 -std=c++17 "$root/tools/system-font/GenerateSystemFont.cpp" -o "$work/generate" \
  $(pkg-config --cflags --libs freetype2 libpng)
"$work/generate" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 16 "$root/engine/ResourceManager/SystemFontData.cpp"
mkdir -p "$root/game/Data/Fonts"
"$work/generate" /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf 44 "$root/game/Data/Fonts/Title.fnt"
