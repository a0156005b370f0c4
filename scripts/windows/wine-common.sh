# Sourced by scripts/windows/wine-run.sh (CTest's emulator) and tests/windows/wine-session.sh
# (the Windows tests): the one way to find Wine, start a headless display and make a Wine
# prefix.

# Sets $wine to Wine's 64-bit loader and $wineserver to its server; returns 1 when Wine is
# not installed.
wine_find() {
  # Debian's 64-bit loader itself: its "wine" wrapper looks for a 32-bit Wine first.
  if [ -x /usr/lib/wine/wine64 ]; then
    wine=/usr/lib/wine/wine64
    export WINELOADER=$wine
  else
    wine=$(command -v wine64 || command -v wine || true)
  fi
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
  [ -n "$wine" ]
}

# Starts an Xvfb display of its own, detached, with no terminal or pipe of the caller's
# (CTest waits for those to close): its number in $1/display, its process id in
# $1/xvfb.pid, its messages in $1/xvfb.log. Returns 1 when no display came up.
wine_start_display() {
  local dir=$1
  rm -f "$dir/display" "$dir/xvfb.pid"
  setsid Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>"$dir/display" \
    </dev/null >"$dir/xvfb.log" 2>&1 9>&- &
  echo $! >"$dir/xvfb.pid"
  for _ in $(seq 100); do
    [ -s "$dir/display" ] && return 0
    kill -0 "$(cat "$dir/xvfb.pid")" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Makes the Wine prefix $WINEPREFIX, on the display $DISPLAY: Wine's first start (its
# output in $1), then the Liberation fonts in Windows' fonts folder, as Wine ships no Arial.
# Returns 1 when Wine's first start fails.
wine_make_prefix() {
  local log=$1 fonts=$WINEPREFIX/drive_c/windows/Fonts f
  "$wine" wineboot -i </dev/null >"$log" 2>&1 9>&- || return 1
  "$wineserver" -w
  mkdir -p "$fonts"
  for f in /usr/share/fonts/truetype/liberation2/LiberationSans-*.ttf; do
    if [ -f "$f" ]; then cp "$f" "$fonts/"; fi
  done
}
