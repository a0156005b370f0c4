#!/usr/bin/env bash
# Builds the Debian package tervano_<version>_amd64.deb from the source tree in a Release
# build folder of its own (build-deb/, or the folder given) and prints the package's path.
# The compiler runs through ccache when it is installed, so a rebuild is quick.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-deb}"
bash scripts/install-deps.sh

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Debian's hardening flags (fortified functions, stack protector, full RELRO).
export CFLAGS="$(dpkg-buildflags --get CFLAGS)"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS)"
export CPPFLAGS="$(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
CFLAGS="$CFLAGS $CPPFLAGS"
CXXFLAGS="$CXXFLAGS $CPPFLAGS"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DTERVANO_TESTS=OFF -DTERVANO_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build"
rm -f "$build"/tervano_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$PWD/$build"/tervano_*_*.deb
