#!/usr/bin/env bash
# Installs the Debian packages Corvane needs to build, test and benchmark, and
# any further packages named as arguments, skipping those already present.
# Needs root (or sudo) on Debian 12.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

packages=(cmake make g++ qt6-base-dev qt6-svg-dev libqt6svg6 libgl-dev libhwy-dev zlib1g-dev libeigen3-dev fontconfig
          fonts-dejavu-core
          libbenchmark-dev python3-numpy strace
          pybind11-dev python3-dev python3-pytest python3-scipy python3-matplotlib
          clang libclang-rt-14-dev clang-format
          slurm-wlm munge parallel
          "$@")

missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
