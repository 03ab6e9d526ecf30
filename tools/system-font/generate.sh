#!/usr/bin/env bash
# Rebuilds engine/ResourceManager/SystemFontData.cpp from DejaVu Sans (fonts-dejavu-core).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
g++ -O1 -std=c++17 "$root/tools/system-font/GenerateSystemFont.cpp" -o "$work/generate" \
  $(pkg-config --cflags --libs freetype2 libpng)
"$work/generate" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf 17 "$root/engine/ResourceManager/SystemFontData.cpp"
