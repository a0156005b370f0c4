#!/usr/bin/env bash
# Times the window's search on the same table with the Linux bench_lookup and with the
# Windows one under Wine, one after the other, and prints the ratio of their medians.
#   bench/compare-windows.sh [RECORDS] [RUNS]    (1000000 and 9 by default)
# Needs build/bin/bench_lookup and build-win/bin/bench_lookup.exe (TERVANO_LINUX_BUILD,
# TERVANO_WIN_BUILD name other build folders). The table is written once into
# TERVANO_BENCH_DIR (/tmp/tervano-bench) and read by both. Wine runs in a prefix of its own
# under that folder.
set -euo pipefail
cd "$(dirname "$0")/.."
records=${1:-1000000}
runs=${2:-9}
linux=$(realpath -m "${TERVANO_LINUX_BUILD:-build}")/bin/bench_lookup
windows=$(realpath -m "${TERVANO_WIN_BUILD:-build-win}")/bin/bench_lookup.exe
dir=$(realpath -m "${TERVANO_BENCH_DIR:-/tmp/tervano-bench}")
[ -x "$linux" ] || { echo "no $linux" >&2; exit 1; }
[ -f "$windows" ] || { echo "no $windows" >&2; exit 1; }
wine=$(command -v wine64 || command -v wine) || { echo "Wine is not installed" >&2; exit 1; }
mkdir -p "$dir"
export WINEPREFIX="$dir/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -f "$WINEPREFIX/system.reg" ] || { "$wine" wineboot -i >/dev/null 2>&1; wineserver -w; }

echo "== Linux: $linux"
"$linux" --dir "$dir" --sizes "$records" --runs "$runs" | tee "$dir/linux.txt"
echo "== Windows under Wine: $windows"
"$wine" "$windows" --dir "Z:${dir//\//\\}" --sizes "$records" --runs "$runs" 2>&1 | tr -d '\r' | tee "$dir/windows.txt"
wineserver -w

# Columns: records, key, floor ms, ours ms, ratio, floor cpu, ours cpu, ratio.
awk -v records="$records" '
  FNR == 1 { side = (FILENAME ~ /linux/) ? "linux" : "windows" }
  $1 == records { ms[side, $2] = $4 }
  END {
    for (k in ms) { split(k, part, SUBSEP); keys[part[2]] = 1 }
    for (key in keys)
      printf "%s: Linux %.2f ms, Windows under Wine %.2f ms, ratio %.2f\n",
             key, ms["linux", key], ms["windows", key], ms["windows", key] / ms["linux", key]
  }' "$dir/linux.txt" "$dir/windows.txt"
