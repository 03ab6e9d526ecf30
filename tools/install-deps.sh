#!/usr/bin/env bash
# Installs the Debian 12 packages that the engine, its tests and its demo need.
# Only missing packages are installed; the package lists are refreshed only when needed.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # the demo art generator
  python3
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the fuzz targets (tools/fuzz.sh): clang 14 with its sanitizer and libFuzzer runtimes
  clang-14 libclang-rt-14-dev
  # scripting
  liblua5.2-dev lua5.2 libluabind-dev
  # core libraries
  libboost-dev libboost-filesystem-dev libboost-system-dev libboost-thread-dev libboost-date-time-dev
  libtinyxml-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev libfreetype-dev libzip-dev libutfcpp-dev
  # video and audio
  libvpx-dev libwebm-dev libogg-dev libtheora-dev libvorbis-dev libopenal-dev libopenal1
  # window and OpenGL; RandR for the desktop's size and its changes
  libsdl2-dev libx11-dev libxkbcommon-dev libxrandr-dev libglew-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri mesa-utils
  # the Wayland client library: on SDL's Wayland back end the game's own keyboard (keymap, modifiers)
  # and the connection's loss
  libwayland-dev
  # headless display for tests
  xvfb xauth
  # the X core fonts that SDL's message boxes draw their text with (without them no box shows)
  xfonts-base
  # real key presses for the typing tests, and the keyboard layouts they type on (setxkbmap, xkbcomp)
  xdotool x11-xkb-utils
  # fonts the text tests and the demo read (Latin and CJK)
  fonts-dejavu-core fonts-wqy-microhei
  # locale sources: the save-file tests build a decimal-comma locale with localedef
  locales
  # real Ogg Vorbis files for the audio tests
  sound-theme-freedesktop
  # the X libraries the real-pointer tests load (XTest pointer moves and clicks)
  libx11-6 libxtst6
  # a sound server of the tests' own, stopped, or killed and started again, while the game plays
  # through it; its client tools (pactl, parec) tell what plays on it
  pulseaudio pulseaudio-utils
  # data packages encrypted with AES as players' tools make them (7z a -tzip -mem=AES256)
  p7zip-full
  # a desktop whose size changes under the game: an X server nested in a window (its screen takes
  # the window's size), with a window manager and without
  xserver-xephyr openbox
  # a Wayland desktop for the tests: a headless compositor, run as an unprivileged user (setpriv),
  # with Xwayland and its access list (xhost), read through its IPC (jq over swaymsg's tree);
  # the tests' own client of its protocols is made with wayland-scanner (libwayland-dev above)
  sway xwayland util-linux x11-xserver-utils jq libwayland-bin wayland-protocols
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]}"
if ! $SUDO apt-get install -y --no-install-recommends "${missing[@]}"; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
