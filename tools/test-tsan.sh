#!/usr/bin/env bash
# The tests under ThreadSanitizer: tools/test.sh with QOR_TEST_FLAVOUR=tsan (builds in build/tsan).
set -euo pipefail
QOR_TEST_FLAVOUR=tsan exec bash "$(dirname "${BASH_SOURCE[0]}")/test.sh" "$@"
