#!/usr/bin/env bash
# Installs the Debian packages Tervano needs to build, run and test on Linux; with --windows,
# those the Windows build (scripts/build-windows.sh) and its tests under Wine need instead.
# Further package names given as arguments are installed too.
# Idempotent: packages already present are skipped; runs as root or through sudo.
# When another apt or dpkg holds its lock (an automatic update on a fresh desktop, a second
# terminal) it says so and waits, up to TERVANO_APT_LOCK_WAIT seconds (600 by default).
set -euo pipefail

linux_packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n libgl-dev
  libhpdf-dev zlib1g-dev fonts-liberation2
  # The faces the window's layout is measured with where "MS Sans Serif" is not installed.
  fonts-dejavu-core fonts-dejavu-extra
  poppler-utils qpdf xvfb xauth
  clang clang-format libclang-rt-14-dev libbenchmark-dev
  cups cups-client cups-bsd cups-filters printer-driver-cups-pdf ghostscript
  ccache dpkg-dev lintian desktop-file-utils appstream
  xdotool x11-utils dbus-daemon at-spi2-core gir1.2-atspi-2.0 python3 python3-gi
  procps psmisc fuse3 libfuse3-dev
)
# The cross compiler and its zlib; Wine (the "wine" package brings wineboot and the wine
# wrapper, "wine64" the 64-bit loader); Debian's Qt for the host tools the cross build runs;
# what packs the zip and the installer; and what the Windows tests drive and read the program
# with: X key and mouse events, windows found by name, the X clipboard, screenshots, the
# resources inside tervano.exe, Brazil's regional settings, the PDFs, the print server, the
# slow file server (FUSE) and the checks written in Python.
windows_packages=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev
  wine wine64 xvfb xauth cmake ninja-build dpkg-dev zip msitools wixl osslsigncode openssl
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n poppler-utils
  xdotool x11-utils xclip x11-apps netpbm icoutils locales procps psmisc fuse3 python3
  cups cups-client cups-bsd cups-filters printer-driver-cups-pdf ghostscript
)

packages=("${linux_packages[@]}")
if [ "${1:-}" = --windows ]; then
  packages=("${windows_packages[@]}")
  shift
fi
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

lock_wait=${TERVANO_APT_LOCK_WAIT:-600}
deadline=$((SECONDS + lock_wait))
# apt-get waits for dpkg's lock by itself (DPkg::Lock::Timeout), but "apt-get update" does not
# wait for the package lists' lock: a run that failed on a lock is tried again until the
# deadline.
apt_get() {
  local log status
  log=$(mktemp)
  while true; do
    status=0
    $SUDO apt-get -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) "$@" 2>&1 |
      tee "$log" || status=$?
    if [ $status = 0 ] || ! grep -qE "Could not get lock|Unable to lock|Unable to acquire" "$log" ||
       [ $SECONDS -ge $deadline ]; then
      rm -f "$log"
      return $status
    fi
    local pause=$((deadline - SECONDS < 5 ? deadline - SECONDS : 5))
    echo "Another apt or dpkg is at work (an automatic update?); trying again in $pause s," \
         "for at most $((deadline - SECONDS)) s more." >&2
    sleep "$pause"
  done
}

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
