#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer in build-asan and runs it. Any report fails the run; only
# Qt's own one-time allocations are suppressed (tests/sanitizers/lsan.supp).
# The build (-O1, so the run is fast and the stack traces readable) and the
# sanitizer options are the asan presets of CMakePresets.json.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$0")/.."

cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs" "$@"
