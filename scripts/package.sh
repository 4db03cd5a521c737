#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, configures a Release
# build in build-package/ (installed under /usr, with Debian's hardening
# flags), builds it, runs CPack and moves the package to dist/. The last line
# printed is the package's path.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cd "$(dirname "$0")/.."

scripts/install-deps.sh dpkg-dev file gzip

# ccache when it is there, unless another launcher is named.
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
# The package preset: Release under /usr with Debian's hardening flags, which
# change no arithmetic (-ffp-contract=off stays in force).
cmake --preset package >/dev/null
cmake --build --preset package -j"$jobs"

rm -rf build-package/package
(cd build-package && cpack -G DEB >/dev/null)
debs=(build-package/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || {
    echo "package: expected one .deb in build-package/package" >&2
    exit 1
}
mkdir -p dist
deb=dist/$(basename "${debs[0]}")
mv -f "${debs[0]}" "$deb"
echo "$PWD/$deb"
