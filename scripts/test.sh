#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test (the dev
# preset of CMakePresets.json, in build/). A compiler launcher such as ccache
# is used when CMAKE_CXX_COMPILER_LAUNCHER names one.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j"$(nproc)"
ctest --preset dev -j"$(nproc)"
