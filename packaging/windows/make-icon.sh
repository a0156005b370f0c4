#!/usr/bin/env bash
# Writes packaging/windows/tervano.ico from the window icon's own drawing: the Linux build's
# tervano-icon renders it at each size and icotool (icoutils) packs the sizes, 256 as PNG
# and the others as 32-bit bitmaps with alpha, the way Explorer reads them.
#   make-icon.sh [BUILD_DIR] [OUT.ico]   (build/ and packaging/windows/tervano.ico by default)
# Run it after changing the drawing and commit the result; tests/windows/test_windows_ship.sh
# checks that the committed file is what the drawing gives.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
out=${2:-$here/tervano.ico}
renderer=$build/bin/tervano-icon
[ -x "$renderer" ] || { echo "no $renderer: build the Linux tree first" >&2; exit 1; }
command -v icotool >/dev/null || { echo "icotool missing (Debian package icoutils)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sizes=(16 20 24 32 40 48 64 256)
QT_QPA_PLATFORM=offscreen "$renderer" "$work" "${sizes[@]}"
pngs=()
for size in "${sizes[@]}"; do
  if [ "$size" = 256 ]; then pngs+=(-r); fi
  pngs+=("$work/${size}x${size}/apps/tervano.png")
done
icotool -c -o "$work/tervano.ico" "${pngs[@]}"
mv "$work/tervano.ico" "$out"
