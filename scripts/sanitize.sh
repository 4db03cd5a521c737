#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer in build-asan and runs it. Any report fails the run; only
# Qt's own one-time allocations are suppressed (tests/sanitizers/lsan.supp).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
jobs=${JOBS:-$(nproc)}

# -O1 keeps the run fast while the stack traces stay readable.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DCORVANE_SANITIZE=ON -DCORVANE_BUILD_BENCHMARKS=OFF -DCORVANE_FUZZ=OFF >/dev/null
cmake --build build-asan -j"$jobs"

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:print_summary=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:report_error_type=1
export LSAN_OPTIONS=suppressions=$repo/tests/sanitizers/lsan.supp:print_suppressions=0
export QT_QPA_PLATFORM=offscreen
cd build-asan
ctest --output-on-failure --no-tests=error -j"$jobs" "$@"
