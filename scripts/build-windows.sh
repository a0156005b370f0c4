#!/usr/bin/env bash
# Builds Tervano for Windows on this Debian machine.
#  1. Installs the cross compiler, Wine and the tools it and its tests need
#     (scripts/install-deps.sh --windows), and deb-src entries for the machine's own Debian
#     archives (added once, when Qt or libharu must be built).
#  2. Builds static Qt (from Debian's own qt6-base source, the version the Linux build uses)
#     and libharu for Windows once, into a cache outside the tree keyed by version and
#     options: TERVANO_WIN_CACHE, ~/.cache/tervano-win by default. Later runs reuse it.
#  3. Cross-builds Tervano, its tests and benchmarks into build-win/ and packs
#     build-win/tervano-<version>-win64.zip and the installer build-win/tervano-<version>-x64.msi.
# tervano.exe and the installer are signed (packaging/windows/sign.sh, osslsigncode) when
# TERVANO_SIGN_PKCS12 names a PKCS#12 certificate and TERVANO_SIGN_PASSWORD_FILE a file holding
# its password; unsigned otherwise, as the build says.
# Options: --deps-only (step 1's packages only), --toolchain-only (steps 1-2), --print-prefix
# (prints the cache folder in use).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=all
case "${1:-}" in
  --toolchain-only) mode=toolchain ;;
  --print-prefix) mode=prefix ;;
  --deps-only) mode=deps ;;
  "") ;;
  *) echo "usage: $0 [--deps-only|--toolchain-only|--print-prefix]" >&2; exit 2 ;;
esac

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
jobs=$(nproc)

if [ "$mode" != prefix ]; then
  bash scripts/install-deps.sh --windows
fi
[ "$mode" = deps ] && exit 0

# The sources are Debian's: the same Qt as the Linux build, the same libharu.
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || echo unknown)
haru_version=$(apt-cache show --no-all-versions libhpdf-dev 2>/dev/null | sed -n 's/^Version: //p' | head -1)
haru_version=${haru_version:-unknown}

qt_options=(
  -DBUILD_SHARED_LIBS=OFF -DCMAKE_BUILD_TYPE=Release
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=ON
  # Debian's source leaves out wintab.h.
  -DFEATURE_tabletevent=OFF
  # Qt's own zlib, libpng, FreeType, HarfBuzz and PCRE2, linked in.
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_jpeg=OFF
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_icu=OFF
  # Only what the program and its tests use, at -O2: no OpenGL modules, and not the -O3 Qt
  # gives Core and Gui of its own accord. Building Qt is most of the first run's time.
  # (Direct2D stays: without it Qt 6.4 leaves its DirectWrite font code out of Gui while the
  # Windows platform plugin still calls it, and the program does not link. Direct2D 1.1 goes:
  # it only adds a second Windows platform plugin, drawn with Direct2D, that the program never
  # loads.)
  -DFEATURE_opengl=OFF -DFEATURE_optimize_full=OFF -DFEATURE_direct2d1_1=OFF
  # Without OpenGL, Qt 6.4 still turns dynamic OpenGL on for Windows and its platform plugin
  # then fails to compile.
  -DFEATURE_dynamicgl=OFF
  # Widgets neither the program nor its tests show: about 50 of Qt's 900 files fewer to
  # compile. The calendar stays: the print dialog's date fields need it.
  -DFEATURE_graphicsview=OFF -DFEATURE_printpreviewwidget=OFF -DFEATURE_printpreviewdialog=OFF
  -DFEATURE_wizard=OFF -DFEATURE_mdiarea=OFF -DFEATURE_dockwidget=OFF -DFEATURE_undocommand=OFF
  -DFEATURE_undostack=OFF -DFEATURE_undogroup=OFF -DFEATURE_undoview=OFF
  -DFEATURE_fontcombobox=OFF -DFEATURE_colordialog=OFF -DFEATURE_dial=OFF
  -DFEATURE_lcdnumber=OFF -DFEATURE_keysequenceedit=OFF -DFEATURE_syntaxhighlighter=OFF
  -DFEATURE_splashscreen=OFF -DFEATURE_columnview=OFF -DFEATURE_systemtrayicon=OFF
  -DFEATURE_toolbox=OFF
  -DQT_USE_DEFAULT_CMAKE_OPTIMIZATION_FLAGS=ON
  "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
)
key_text="qt=$qt_version haru=$haru_version ${qt_options[*]} $(cat cmake/toolchain-mingw64.cmake)"
key=$(printf '%s' "$key_text" | sha256sum | cut -c1-10)
cache=${TERVANO_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tervano-win}
prefix=$cache/prefix-${qt_version%%+*}-$key
if [ "$mode" = prefix ]; then
  echo "$prefix"
  exit 0
fi
export TERVANO_WIN_PREFIX=$prefix
mkdir -p "$cache"

# Source entries for the Debian archives the machine already installs from (its own
# mirror, suites and keyring), added once: a desk behind a local mirror fetches from it.
add_deb_src() {
  local entries
  entries=$(apt-get indextargets --format '$(ORIGIN)|$(TARGET_OF)|$(REPO_URI)|$(RELEASE)|$(COMPONENT)' |
    awk -F'|' '$1 == "Debian" && $2 == "deb" && $5 == "main" {print $3 "|" $4}' | sort -u)
  if [ -z "$entries" ]; then
    echo "No Debian archive among the machine's apt sources: cannot fetch Debian's sources" >&2
    exit 1
  fi
  echo "Adding deb-src entries for the machine's Debian archives"
  local uri suite
  while IFS='|' read -r uri suite; do
    printf '%s\n' "Types: deb-src" "URIs: $uri" "Suites: $suite" "Components: main" \
      "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" ""
  done <<<"$entries" | $SUDO tee /etc/apt/sources.list.d/tervano-deb-src.sources >/dev/null
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
}

# Debian's source package of the given version, unpacked once into dir/src.
fetch_source() {
  local package=$1 version=$2 dir=$3
  [ -d "$dir/src" ] && return 0
  if ! apt-get source --print-uris -q "$package=$version" >/dev/null 2>&1; then
    add_deb_src
  fi
  rm -rf "$dir.tmp" && mkdir -p "$dir.tmp"
  # The whole source package when the archive has it; when only its upstream tarball can be
  # fetched (some mirrors lack a package's .debian.tar.xz), that tarball: Debian's patches
  # there are packaging only, which a static cross build does not use.
  if ! (cd "$dir.tmp" && apt-get source -q "$package=$version" >/dev/null 2>"$dir.tmp.log"); then
    local orig
    orig=$(find "$dir.tmp" -maxdepth 1 -name "${package}_*.orig.tar.*" | head -1)
    [ -n "$orig" ] || { cat "$dir.tmp.log" >&2; exit 1; }
    echo "Only the upstream tarball of $package could be fetched: building it unpatched"
    find "$dir.tmp" -mindepth 1 -maxdepth 1 -type d -exec rm -rf {} +
    tar -C "$dir.tmp" -xf "$orig"
  fi
  rm -f "$dir.tmp.log"
  local extracted
  extracted=$(find "$dir.tmp" -mindepth 1 -maxdepth 1 -type d | head -1)
  mkdir -p "$dir" && mv "$extracted" "$dir/src" && rm -rf "$dir.tmp"
}

# Builds Debian's source package $2 of version $3 for Windows into $prefix, once: its
# marker there is .complete-$4, its work folder $cache/$5, and $1 names it in messages. The
# arguments after these are its own CMake options.
build_into_prefix() {
  local label=$1 package=$2 version=$3 marker=$4 work=$cache/$5
  shift 5
  [ -f "$prefix/.complete-$marker" ] && return 0
  local start=$SECONDS
  echo "Building $label for Windows into $prefix (once)"
  fetch_source "$package" "$version" "$work"
  cmake -G Ninja -S "$work/src" -B "$work/build-$key" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$work/configure-$key.log" 2>&1 ||
    { tail -40 "$work/configure-$key.log"; exit 1; }
  cmake --build "$work/build-$key" --parallel "$jobs" >"$work/build-$key.log" 2>&1 ||
    { grep -m5 -B2 -A10 "error" "$work/build-$key.log" | tail -60; exit 1; }
  cmake --install "$work/build-$key" >/dev/null
  touch "$prefix/.complete-$marker"
  # Each file's compile time, kept for whoever makes this build shorter.
  cp "$work/build-$key/.ninja_log" "$work/ninja-$key.log" 2>/dev/null || true
  rm -rf "$work/build-$key"
  echo "$label built in $((SECONDS - start)) s"
}

build_into_prefix "static Qt $qt_version" qt6-base "$qt_version" qt "qt-$qt_version" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake "${qt_options[@]}"
# A binary rebuild (+bN) has no source of its own: the source is the version without it.
build_into_prefix "libharu $haru_version" libharu "${haru_version%+b*}" haru "haru-$haru_version" \
  -DCMAKE_BUILD_TYPE=Release -DLIBHPDF_SHARED=OFF -DLIBHPDF_STATIC=ON -DLIBHPDF_EXAMPLES=OFF \
  -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include \
  -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON
[ "$mode" = toolchain ] && exit 0

stage_start=$SECONDS
# -O2 as Debian builds the Linux program, not the -O3 of CMake's Release: this build is on the
# first run's longest path, after static Qt.
cmake -S . -B build-win -G Ninja -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_PREFIX_PATH="$prefix" -DTERVANO_WERROR="${TERVANO_WERROR:-OFF}" >/dev/null
cmake --build build-win --parallel "$jobs"
# Packed again on every run: whether they are signed follows this run's environment.
rm -f build-win/tervano-*-win64.zip build-win/tervano-*-x64.msi
cmake --build build-win --target windows-zip windows-msi
echo "Tervano for Windows built in $((SECONDS - stage_start)) s: build-win/bin/tervano.exe"
