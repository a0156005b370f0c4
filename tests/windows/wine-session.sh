# Sourced by the Windows tests: their common frame, a private Xvfb display, a throw-away Wine
# prefix, and the helpers that drive windows with real X key and mouse events; session_stop
# ends what session_start began.

# shellcheck source=scripts/windows/wine-common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/windows/wine-common.sh"

# The frame each Windows test shares, its name in its messages: the repository as the
# working folder ($repo), the two build folders ($win_build, $linux_build: TERVANO_WIN_BUILD
# and TERVANO_LINUX_BUILD, else build-win and build), skip/fail/step, a throw-away work folder
# ($work; TERVANO_KEEP_WORK=1 keeps it, logs and prefix included, to look at after a failure)
# and, on exit, the program ($app_pid) ended, the session stopped, then the test's own
# session_on_exit when it defines one.
session_frame() {
  session_test_name=$1
  repo=$PWD
  win_build=$(realpath -m "${TERVANO_WIN_BUILD:-build-win}")
  linux_build=$(realpath -m "${TERVANO_LINUX_BUILD:-build}")
  work=$(mktemp -d)
  app_pid=""
  trap session_cleanup EXIT
}
# The one build output tervano-<version><suffix> in $win_build, as $artifact, and the
# version its name carries, as $version; fails when there is none or more than one.
session_artifact() {
  local suffix=$1 found
  shopt -s nullglob
  found=("$win_build"/tervano-*"$suffix")
  shopt -u nullglob
  [ ${#found[@]} = 1 ] || fail "expected one tervano-<version>$suffix in $win_build, found ${#found[@]}"
  artifact=${found[0]}
  version=$(basename "$artifact" "$suffix")
  version=${version#tervano-}
}
skip() {
  echo "SKIP $session_test_name: $*"
  exit 0
}
fail() {
  echo "FAIL $session_test_name: $*" >&2
  exit 1
}
step() { echo "== $*"; }
session_cleanup() {
  set +e
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  session_stop
  if declare -F session_on_exit >/dev/null; then session_on_exit; fi
  if [ "${TERVANO_KEEP_WORK:-0}" = 1 ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}

wine_program=""
xvfb_pid=""

# The tools the session needs; skips the test when the machine lacks one.
session_require() {
  for tool in Xvfb xdotool xwininfo xclip pdftotext pdfinfo x86_64-w64-mingw32-objdump wrestool icotool \
    python3 "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  wine_find || skip "Wine is not installed"
  wine_program=$wine
}

# Starts Xvfb on a free display, and a Wine prefix of its own under $work/prefix (the
# Liberation fonts in it, as wine-run.sh's prefix has them). Regional
# settings are Brazil's (LANG=pt_BR.UTF-8, from a locale compiled into $work when the system
# has none), so Wine formats numbers and dates as a clerk's Windows does.
session_start() {
  wine_start_display "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  xvfb_pid=$(cat "$work/xvfb.pid")
  export DISPLAY=":$(head -n 1 "$work/display")"

  if ! locale -a 2>/dev/null | grep -qix 'pt_BR.utf8'; then
    mkdir -p "$work/locale"
    localedef -i pt_BR -f UTF-8 "$work/locale/pt_BR.UTF-8" >/dev/null 2>&1 ||
      skip "no pt_BR.UTF-8 locale and none can be compiled (Debian package locales)"
    export LOCPATH="$work/locale"
  fi
  # For the programs started from here: this shell itself cannot load a locale from LOCPATH.
  export LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8 2>/dev/null

  export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEARCH=win64
  # No Mono or Gecko: nothing here needs them, and Wine would offer to download them.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  wine_make_prefix "$work/wineboot.log" || fail "wineboot failed: $(tail -5 "$work/wineboot.log")"
}

session_stop() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "${WINEPREFIX}" ]; then
    "$wineserver" -k 2>/dev/null
    "$wineserver" -w 2>/dev/null
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
}

# The Windows form of a path under Z:, the drive Wine maps to the Unix root.
windows_path() {
  printf 'Z:%s' "${1//\//\\}"
}

# Writes tervano.ini at $1 naming the table $2: Windows-1252, CR LF, as Notepad writes it.
write_ini() {
  printf '; Tabela de arrecadação\r\n[Path]\r\nArrec=%s\r\n' "$2" | iconv -f UTF-8 -t WINDOWS-1252 >"$1"
}

# Waits up to $2 seconds for a visible window whose title is exactly $1; prints its id.
wait_window() {
  local id
  id=$(timeout "${2:-60}" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
  [ -n "$id" ] || return 1
  printf '%s\n' "$id"
}

# Waits up to $2 seconds until the window $1 is no longer shown.
wait_hidden() {
  local tries=$(($2 * 2))
  for _ in $(seq "$tries"); do
    xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable" || return 0
    sleep 0.5
  done
  return 1
}

# A digest of what the window $1 shows.
window_digest() {
  xwd -silent -id "$1" 2>/dev/null | md5sum | cut -d' ' -f1
}

# A Wine sharing the processors with other work has dropped keys typed into a dialog just
# shown. These two type again what did not take: keys that give the same result when typed
# twice, and the Return that closes a dialog.
# Types the keys $2... into the window $1 until it shows a change, five times at most.
keys_until_changed() {
  local window=$1 before
  shift
  before=$(window_digest "$window")
  for _ in 1 2 3 4 5; do
    xdotool key "$@"
    sleep 1
    [ "$(window_digest "$window")" = "$before" ] || return 0
  done
  fail "the window did not change on the keys $*"
}

# Presses Return in the dialog $1 until it closes, three times at most, 15 s apart; $2 names
# it in the failure.
return_until_closed() {
  for _ in 1 2 3; do
    focus_window "$1" 2>/dev/null || return 0
    xdotool key Return
    wait_hidden "$1" 15 && return 0
  done
  fail "$2 did not close on Return"
}

# Gives the window $1 the keyboard focus and waits until it has it.
focus_window() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  sleep 0.5
}

# Saves a screenshot of window $1 (the whole screen when $1 is "root") as $2.png in
# $TERVANO_SHOTS, when that folder is set and xwd and netpbm are installed.
shot() {
  [ -n "${TERVANO_SHOTS:-}" ] || return 0
  command -v xwd >/dev/null && command -v xwdtopnm >/dev/null && command -v pnmtopng >/dev/null || return 0
  mkdir -p "$TERVANO_SHOTS"
  local target=(-root)
  [ "$1" = root ] || target=(-id "$1")
  xwd -silent "${target[@]}" | xwdtopnm 2>/dev/null | pnmtopng >"$TERVANO_SHOTS/$2.png" 2>/dev/null || true
}

# Waits up to $2 seconds for the process $1 to end; returns its exit status, or 124 when it
# is still running.
wait_end() {
  local pid=$1 seconds=${2:-30} status=0
  timeout "$seconds" tail --pid="$pid" -f /dev/null || return 124
  wait "$pid" || status=$?
  return "$status"
}

# The ids of this prefix's processes whose command line matches the extended regular
# expression $1 (Wine shows a program's Windows path there).
prefix_pids() {
  local pid
  for pid in $(pgrep -f "$1"); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$pid"
  done
  return 0
}

# Waits up to $2 seconds (60 unless given) until $1 is a whole PDF file.
wait_file() {
  local tries=$((${2:-60} * 2))
  for _ in $(seq "$tries"); do
    if [ -s "$1" ] && pdfinfo "$1" >/dev/null 2>&1; then return 0; fi
    sleep 0.5
  done
  return 1
}

# Clicks the tool button at "x y" ($2) from window $1's top-left corner: the tool bar's
# buttons take no keyboard focus.
click_tool() {
  local bx by
  read -r bx by <<<"$2"
  focus_window "$1"
  xdotool mousemove --window "$1" "$bx" "$by" sleep 0.3 click 1
}

# Exports the sheet from the preview $1 through its export button at "x y" ($2): Enter on
# the export settings, then the path $3, as the program's file dialog takes it, typed over
# the proposed name. $4 names the screenshots and the failures.
export_from_preview() {
  local preview=$1 button=$2 path=$3 label=$4 dialog save
  click_tool "$preview" "$button"
  dialog=$(wait_window "Exportar para PDF" 30) || {
    shot root "$label-no-export-dialog"
    fail "$label: the export button opened no dialog"
  }
  focus_window "$dialog"
  xdotool key Return
  save=$(wait_window "Salvar como" 30) || fail "$label: no file dialog after the export settings"
  focus_window "$save"
  shot "$save" "$label-save-dialog"
  # The proposed name is selected: the typed path replaces it.
  xdotool key End shift+Home
  xdotool type --delay 40 "$path"
  xdotool key Return
}
