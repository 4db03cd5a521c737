#!/usr/bin/env bash
# Builds the Debian package: installs what is missing, configures a Release
# build in build-package/ (installed under /usr, with Debian's hardening
# flags), builds it, runs CPack and moves the package to dist/. The last line
# printed is the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

scripts/install-deps.sh dpkg-dev file gzip

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The hardening flags change no arithmetic; -ffp-contract=off stays in force.
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DCORVANE_BUILD_TESTS=OFF -DCORVANE_BUILD_BENCHMARKS=OFF -DCORVANE_FUZZ=OFF \
    -DCORVANE_SANITIZE=OFF "${launcher[@]}" \
    -DCMAKE_CXX_FLAGS="-fstack-protector-strong -Wformat -D_FORTIFY_SOURCE=2" \
    -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" >/dev/null
cmake --build build-package -j"$jobs"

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
