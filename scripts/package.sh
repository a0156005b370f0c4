#!/usr/bin/env bash
# Builds the Debian package tervano_<version>_<arch>.deb from the source tree in a Release
# build folder of its own (build-deb/, or the folder given) and prints the package's path.
# Two runs on the same commit give the same bytes (dates from the commit, see
# packaging/build-deb.sh). The compiler runs through ccache when it is installed, so a
# rebuild is quick. Who the package names is set with -D options passed after the folder,
# e.g. -DTERVANO_MAINTAINER="Nome <conta@dominio>" (packaging/CMakeLists.txt); nothing is
# named by default.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-deb}"
shift || true
bash scripts/install-deps.sh

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths below the tree hash as relative ones (its folder is mapped to "." below), so the
  # same sources unpacked in another folder are taken from the cache too.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
fi

# Debian's hardening flags (fortified functions, stack protector, full RELRO, bind now) and
# its reproducibility flags (the source folder's path mapped to "."), given on every run so
# an existing build folder takes them too.
export DEB_BUILD_MAINT_OPTIONS=hardening=+bindnow
cppflags="$(dpkg-buildflags --get CPPFLAGS)"
configured=$(cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DTERVANO_TESTS=OFF -DTERVANO_BENCH=OFF "${launcher[@]}" \
      -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
      ${TERVANO_WERROR:+-DTERVANO_WERROR=$TERVANO_WERROR} "$@")
grep '^-- Package' <<<"$configured" || true # who the package names, and its date
rm -f "$build"/tervano_*.deb
cmake --build "$build" --target deb
ls "$(cd "$build" && pwd)"/tervano_*_*.deb
