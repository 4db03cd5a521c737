#!/usr/bin/env bash
# Installs what is missing, builds the corvane program into build/ and starts
# it in examples/, so that "Load Frames" opens on the example series.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target corvane
cd examples
exec ../build/app/corvane "$@"
