#!/usr/bin/env bash
# Installs every Debian package Tervano needs to build, run and test.
# Idempotent: packages already present are skipped; runs as root or through sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n libgl-dev
  libhpdf-dev zlib1g-dev fonts-liberation2
  poppler-utils qpdf xvfb xauth
  clang clang-format libclang-rt-14-dev libbenchmark-dev
  cups cups-client cups-bsd cups-filters printer-driver-cups-pdf ghostscript
  ccache dpkg-dev lintian desktop-file-utils appstream
  xdotool x11-utils dbus-daemon at-spi2-core gir1.2-atspi-2.0 python3 python3-gi
)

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

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
