#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test (the dev
# preset of CMakePresets.json, in build/). A compiler launcher such as ccache
# is used when CMAKE_CXX_COMPILER_LAUNCHER names one.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j"$jobs"
ctest --preset dev -j"$jobs"
