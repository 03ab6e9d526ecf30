#!/usr/bin/env bash
# Installs what is missing, builds the engine with sanitizers and runs every test on a virtual X
# display of its own with Mesa's software renderer and OpenAL's null output.
# QOR_TEST_FLAVOUR picks the sanitizers: "asan" (the default: AddressSanitizer and
# UndefinedBehaviorSanitizer, in build/asan) or "tsan" (ThreadSanitizer, in build/tsan, to check the
# main thread and the resource loader thread for data races; any report fails its test).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

flavour="${QOR_TEST_FLAVOUR:-asan}"
case "$flavour" in
  asan)
    build_options=(-DQOR_SANITIZE=ON)
    timeout=600
    # intercept_tls_get_addr=0: GCC 12's leak checker crashes at exit tracking the GL driver's thread-local storage.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0"
    export LSAN_OPTIONS="suppressions=$root/tools/sanitizers/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tools/sanitizers/ubsan.supp"
    ;;
  tsan)
    build_options=(-DQOR_TSAN=ON)
    timeout=900
    # ignore_noninstrumented_modules=1: the memcpy, memset and malloc calls of libraries built
    # without the sanitizer (Mesa's software GL driver above all: vertex uploads, texture stores,
    # whole-window clears, megabytes every frame) are not checked byte by byte; checked, a frame
    # took a third of a second or more on a loaded machine and tests that take a turn per key
    # (the every-key sweep: ten minutes) or time a quit in seconds failed. The engine's own code
    # is checked as before. (A called_from_lib suppression for the driver alone cannot be used:
    # the sanitizer ends the process when a driver that made no context is unloaded.)
    export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$root/tools/sanitizers/tsan.supp"
    ;;
  *)
    echo "QOR_TEST_FLAVOUR must be asan or tsan, not '$flavour'" >&2
    exit 2
    ;;
esac

bash tools/install-deps.sh
bash tools/build.sh "build/$flavour" "${build_options[@]}" -DCMAKE_BUILD_TYPE=Debug

export LIBGL_ALWAYS_SOFTWARE=1
export ALSOFT_DRIVERS=null
export SDL_AUDIODRIVER=dummy
export QOR_TEST_MODE=1

jobs="${QOR_TEST_JOBS:-$(nproc)}"
cd "build/$flavour"
# Each test program starts an X server (Xvfb) of its own and runs in a home of its own
# (tests/support/TestSession.cpp), as each start of the script fuzzer's host does: no test's window
# takes another's keyboard focus, and nothing is written into the user's home.
ctest --output-on-failure --timeout "$timeout" -j "$jobs" "$@"
