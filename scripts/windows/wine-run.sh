#!/usr/bin/env bash
# Runs a program built for Windows under Wine, headless: CTest's emulator for the Windows
# build. Everything it keeps lives in STATE (one per build folder): a Wine prefix of its own,
# created once, and an Xvfb display that it starts when none of its own is running.
#
#   wine-run.sh STATE program.exe [arguments]   runs the program, its exit code passed on
#   wine-run.sh --start STATE                    prepares the prefix, the display and Wine's
#                                                server, which then stay up between programs
#   wine-run.sh --stop STATE                     stops the server and the display it started
#
# Programs see TERVANO_WINE_UNC_SHARE=\\servidor\tributos, a network share in the prefix
# that names the folder STATE/unc/servidor/tributos, the Liberation fonts in the Windows
# fonts folder (Wine ships no Arial), and QT_FORCE_STDERR_LOGGING=1. Under the C locale the
# tests run in, Wine's regional settings are those of English (United States).
set -euo pipefail

mode=run
case "${1:-}" in
  --start) mode=start; shift ;;
  --stop) mode=stop; shift ;;
esac
[ $# -ge 1 ] || { echo "usage: $0 [--start|--stop] STATE [program.exe arguments]" >&2; exit 2; }
mkdir -p "$1"
state=$(cd "$1" && pwd)
shift

# shellcheck source=scripts/windows/wine-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine-common.sh"
export WINEPREFIX=$state/prefix
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs: nothing here needs .NET or a browser engine.
export WINEDLLOVERRIDES="mscoree,mshtml="
wine_find || { echo "wine-run.sh: Wine is not installed (apt-get install wine64)" >&2; exit 1; }

# This script's own Xvfb, if it is still up.
own_display() {
  local pid
  pid=$(cat "$state/xvfb.pid" 2>/dev/null) || return 1
  [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] || return 1
  [ -s "$state/display" ] || return 1
}

start_display() {
  own_display && return 0
  wine_start_display "$state" && return 0
  echo "wine-run.sh: Xvfb did not start: $(cat "$state/xvfb.log" 2>/dev/null)" >&2
  return 1
}

prepare_prefix() {
  # The marker names what the prefix holds: a prefix made by an older form of this script is
  # made again.
  [ -f "$WINEPREFIX/.tervano-prefix-3" ] && return 0
  if [ -d "$WINEPREFIX" ]; then "$wineserver" -k 2>/dev/null || true; fi
  rm -rf "$WINEPREFIX"
  DISPLAY=":$(cat "$state/display")" wine_make_prefix "$state/wineboot.log" ||
    { echo "wine-run.sh: wineboot failed: $(tail -5 "$state/wineboot.log")" >&2; exit 1; }
  mkdir -p "$state/unc/servidor/tributos" "$WINEPREFIX/dosdevices/unc/servidor"
  ln -sfn "$state/unc/servidor/tributos" "$WINEPREFIX/dosdevices/unc/servidor/tributos"
  # Wine hands its programs no QT_ variable from the caller's environment, so this one is
  # set in the prefix: Qt's messages and Qt Test's report then go to the caller's stderr and
  # stdout, not to a debugger.
  "$wine" reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /d 1 /f </dev/null >/dev/null 2>&1 9>&-
  # The tests' windows are not left to a window manager: the display has none, and Wine
  # would wait two seconds for one each time a window is hidden or closed, which is most of
  # the widget tests' time. (The scripts that drive the program with real keys keep Wine's
  # default: xdotool's focus and window search need managed windows.)
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1 9>&-
  "$wineserver" -w
  touch "$WINEPREFIX/.tervano-prefix-3"
}

case $mode in
  stop)
    if [ -d "$WINEPREFIX" ]; then "$wineserver" -k 2>/dev/null || true; fi
    if own_display; then kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true; fi
    rm -f "$state/display" "$state/xvfb.pid"
    exit 0
    ;;
esac

# One preparation at a time (CTest may start several programs at once). What starts here
# and stays up must not hold the lock: each is given its descriptor closed.
exec 9>"$state/lock"
flock 9
start_display
prepare_prefix
if [ "$mode" = start ]; then
  # Wine's server and its desktop process stay up until --stop, detached like the display.
  DISPLAY=":$(cat "$state/display")" setsid "$wineserver" -p </dev/null >/dev/null 2>&1 9>&- || true
  DISPLAY=":$(cat "$state/display")" "$wine" cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  exit 0
fi
flock -u 9
exec 9>&-

export DISPLAY=":$(cat "$state/display")"
export TERVANO_WINE_UNC_SHARE='\\servidor\tributos'
exec "$wine" "$@"
