#!/usr/bin/env bash
# Fails when a C++ file the repository tracks differs from what clang-format
# makes of it under .clang-format; prints each difference. scripts/format.sh
# applies the format.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >/dev/null
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
echo "Every C++ file is formatted."
