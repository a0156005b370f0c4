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

# Debian's hardening flags (fortified functions, stack protector, full RELRO, bind now),
# given on every run so an existing build folder takes them too.
export DEB_BUILD_MAINT_OPTIONS=hardening=+bindnow
cppflags="$(dpkg-buildflags --get CPPFLAGS)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DTERVANO_TESTS=OFF -DTERVANO_BENCH=OFF "${launcher[@]}" \
      -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build"
rm -f "$build"/tervano_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$PWD/$build"/tervano_*_*.deb
