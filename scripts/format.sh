#!/usr/bin/env bash
# Formats every C++ file the repository tracks under .clang-format, in place.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i
