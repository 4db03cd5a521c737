#!/usr/bin/env bash
# Builds the frame-reading fuzzer in build-fuzz (clang, libFuzzer, ASan, UBSan)
# and runs it for a bounded time: scripts/fuzz.sh [seconds] (default 120).
# Whatever it finds (crash, hang, memory beyond the limits) is copied to
# fuzz/corpus/regressions/, which the normal test suite replays, and the
# script fails.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$0")/.."
repo=$(pwd)
seconds=${1:-120}

# The fuzz preset: clang, -O1 -g, the fuzz target only.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"

# New inputs go to a work corpus outside the repository; the seeds are read only.
work=build-fuzz/corpus
artifacts=build-fuzz/artifacts
mkdir -p "$work" "$artifacts"
rm -f "$artifacts"/*

export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$repo/tests/sanitizers/lsan.supp

# Inputs up to 16 KiB. A correct reader needs a small multiple of the input, so
# a single allocation over 16 MiB (the cells of 2048 x 2048, i.e. anything
# sized by rows x rows before the fields are counted), a process over 2 GiB or
# an input taking more than 10 s counts as a finding.
status=0
build-fuzz/fuzz/fuzz_frame_load "$work" fuzz/corpus fuzz/corpus/regressions \
    -dict=fuzz/frame.dict -max_total_time="$seconds" -max_len=16384 \
    -malloc_limit_mb=16 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$artifacts/" -print_final_stats=1 || status=$?

found=0
for f in "$artifacts"/*; do
    [ -e "$f" ] || continue
    name=$(basename "$f")
    cp "$f" "fuzz/corpus/regressions/$name"
    echo "fuzz: saved fuzz/corpus/regressions/$name"
    found=1
done
if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    echo "fuzz: the fuzzer found a problem (exit status $status)" >&2
    exit 1
fi
echo "fuzz: no findings in ${seconds} s"
