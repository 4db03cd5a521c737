#!/usr/bin/env bash
# Installs what is missing, builds the corvane program into build/ and starts
# it in examples/, so that "Load Frames" opens on the example series.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j"$jobs" --target corvane
cd examples
exec ../build/app/corvane "$@"
