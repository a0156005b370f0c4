#!/usr/bin/env bash
# The Windows program with its table on a slow file server, under Wine: the table behind
# slowshare (the tests' own FUSE file server: 100 Mbit/s, 0.5 ms a request), named in
# tervano.ini by its Windows path (Z:\...), as a clerk's desk names \\servidor\tributos.
#  1. a search that reads the whole table opens the progress window after half a second;
#     Esc cancels it: the progress window goes, no message box comes, and the next search
#     finds its record without restarting;
#  2. the server stops answering while the program starts: the window shows, the progress
#     window comes, and within the time-out the "Atenção" box names the table and says the
#     server does not answer; the window stays, and once the server answers again a search
#     finds its record;
#  3. a search that meets the silent server ends with the same box, never "não encontrado".
# Runs after scripts/build-windows.sh and the Linux build (build/: gen-arrec and slowshare).
# Skips when the machine lacks Wine, Xvfb, the X tools or /dev/fuse; fails when a build is
# missing. TERVANO_SHOTS names a folder to keep screenshots of the windows in.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=tests/windows/wine-session.sh
source tests/windows/wine-session.sh
session_frame "Windows share test"
session_require fusermount3
[ -e /dev/fuse ] || skip "no /dev/fuse on this machine: FUSE file systems cannot be mounted"

session_artifact -win64.zip
zip=$artifact
for tool in gen-arrec slowshare; do
  [ -x "$linux_build/bin/$tool" ] || fail "no $linux_build/bin/$tool (build the Linux tree first)"
done

share_pid=""
session_on_exit() {
  if [ -n "$share_pid" ]; then
    "$linux_build/bin/slowshare" --send "$work/share.sock" answer >/dev/null 2>&1
    fusermount3 -u -z "$work/share" 2>/dev/null
    kill "$share_pid" 2>/dev/null
    wait "$share_pid" 2>/dev/null
  fi
}
share() {
  "$linux_build/bin/slowshare" --send "$work/share.sock" "$@" >/dev/null || fail "slowshare did not take: $*"
}

step "the table behind slowshare"
mkdir -p "$work/dados" "$work/share" "$work/programa"
# 400,000 records, about 31 MB: a scan over the link takes a few seconds.
"$linux_build/bin/gen-arrec" "$work/dados/arrec.dbf" --records 400000 >"$work/gen.log" ||
  fail "gen-arrec failed: $(cat "$work/gen.log")"
last=$(sed -n 's/.*, \([0-9]*\) (last record)$/\1/p' "$work/gen.log")
[ -n "$last" ] || fail "gen-arrec named no last record: $(cat "$work/gen.log")"
"$linux_build/bin/slowshare" "$work/dados" "$work/share" --control "$work/share.sock" \
  --rate 12500000 --delay-us 500 --ready-fd 3 3>"$work/ready" 2>"$work/slowshare.log" &
share_pid=$!
for _ in $(seq 100); do [ -s "$work/ready" ] && break; sleep 0.1; done
[ -s "$work/ready" ] || fail "slowshare did not mount: $(cat "$work/slowshare.log")"
table_win=$(windows_path "$work/share/arrec.dbf")

session_start
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extract("tervano.exe", sys.argv[2])' "$zip" "$work/programa"
write_ini "$work/programa/tervano.ini" "$table_win"

# The number of visible windows titled "Tervano": the main window, and the progress window
# while a read runs.
tervano_windows() {
  xdotool search --onlyvisible --name '^Tervano$' 2>/dev/null | wc -l
}
# Waits up to $2 seconds until tervano_windows is $1; prints the milliseconds it took.
wait_windows() {
  local started now
  started=$(date +%s%3N)
  while :; do
    now=$(date +%s%3N)
    [ "$(tervano_windows)" = "$1" ] && { echo $((now - started)); return 0; }
    [ $((now - started)) -lt $(($2 * 1000)) ] || return 1
    sleep 0.05
  done
}
# The text of the message box $1, read with Ctrl+C as a Windows message box copies it.
box_text() {
  focus_window "$1"
  printf '' | xclip -selection clipboard
  xdotool key ctrl+c
  sleep 1
  xclip -o -selection clipboard 2>/dev/null | tr -d '\r'
}
# Types the number $2 into the window $1 and searches: Enter leaves the number box for
# "Buscar", a second Enter presses it.
search() {
  focus_window "$1"
  # A click in the number box (28, 33, 105 x 21 in the window), wherever the focus was.
  xdotool mousemove --window "$1" 80 43 click 1
  sleep 0.3
  xdotool key ctrl+a BackSpace
  xdotool type --delay 60 "$2"
  xdotool key --delay 300 Return Return
}
# Waits for the search just started to end: its progress window, when it comes (after half
# a second), goes again; Wine takes up to 2 s to let a hidden window go.
wait_search_end() {
  wait_windows 2 3 >/dev/null || true
  wait_windows 1 "$1" >/dev/null || return 1
  sleep 2.5
}
# The record was found: the print button, next after "Buscar", opens the preview, which Esc
# closes once it has the keyboard (an Esc that reached the window would end the program).
expect_found() {
  local preview focused
  focus_window "$1"
  xdotool key --delay 300 Tab Return
  preview=$(wait_window "Visualizar" 60) || { shot root "$2-no-preview"; fail "$2: no preview, the record was not found"; }
  sleep 3
  for _ in $(seq 10); do
    focus_window "$preview" 2>/dev/null || true
    focused=$(xdotool getwindowfocus 2>/dev/null || true)
    [ "$focused" = "$preview" ] && break
    sleep 0.5
  done
  [ "$focused" = "$preview" ] || fail "$2: the preview never had the keyboard"
  xdotool key Escape
  for _ in $(seq 20); do
    wait_window "Visualizar" 1 >/dev/null || break
    sleep 0.5
  done
  if wait_window "Visualizar" 1 >/dev/null; then fail "$2: the preview did not close with Esc"; fi
  sleep 1
  focus_window "$1"
}
# No message box came: every visible window with a title is a "Tervano" one.
expect_no_box() {
  local others
  others=$(xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null | grep -vx 'Tervano' | grep -v '^$' || true)
  [ -z "$others" ] || { shot root "$1-box"; fail "$1: a window came: $others"; }
}
start_program() {
  (cd "$work/programa" && exec "$wine_program" tervano.exe >"$work/wine.log" 2>&1) &
  app_pid=$!
}

step "under Wine: a long search, cancelled"
start_program
window=$(wait_window "Tervano" 120) || fail "tervano.exe showed no window: $(tail -20 "$work/wine.log")"
sleep 2
expect_no_box "start-up"
search "$window" 99999999999
shown=$(wait_windows 2 10) || { shot root share-no-progress; fail "no progress window during a search over the link"; }
sleep 0.5
progress=$(xdotool search --onlyvisible --name '^Tervano$' | grep -vx "$window" | head -n 1)
shot "$progress" windows-share-progress
focus_window "$progress"
cancelled_at=$(date +%s%3N)
xdotool key Escape
gone=$(wait_windows 1 10) || fail "the progress window stayed after Esc"
gone=$(($(date +%s%3N) - cancelled_at))
sleep 1
expect_no_box "after cancel"
shot "$window" windows-share-cancelled
echo "progress window after ${shown} ms of the search; gone ${gone} ms after Esc (Wine waits up to 2 s for a hidden window)"
search "$window" "$last"
wait_search_end 60 || fail "the search after the cancel did not end"
expect_found "$window" "after cancel"
echo "after the cancel, $last was found"
focus_window "$window"
xdotool key Escape
wait_end "$app_pid" 60 || fail "tervano.exe did not end after Esc"
app_pid=""

step "under Wine: the server stops answering at start-up"
share silent
start_program
window=$(wait_window "Tervano" 120) || fail "tervano.exe showed no window on a silent server"
wait_windows 2 20 >/dev/null || { shot root share-silent-start; fail "no progress window while the server is silent"; }
box=$(wait_window "Atenção" 40) || { shot root share-silent-no-box; fail "no \"Atenção\" box for a silent server"; }
sleep 1
shot "$box" windows-share-silent-start
copied=$(box_text "$box")
expected="O servidor onde está o arquivo '$table_win' não responde."
grep -qF "$expected" <<<"$copied" || fail "the box says:"$'\n'"$copied"$'\n'"not: $expected"
xdotool key Return
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "tervano.exe ended after the silent-server box"
share answer
search "$window" "$last"
wait_search_end 60 || fail "the search after the server answered again did not end"
expect_found "$window" "server back"
echo "the box names $table_win; once the server answered, $last was found"

step "under Wine: a search meets the silent server"
share silent
search "$window" "$last"
box=$(wait_window "Atenção" 40) || { shot root share-silent-search; fail "no \"Atenção\" box for a search on a silent server"; }
sleep 1
shot "$box" windows-share-silent-search
copied=$(box_text "$box")
grep -qF "$expected" <<<"$copied" || fail "the box says:"$'\n'"$copied"$'\n'"not: $expected"
if grep -qiF "não encontrado" <<<"$copied"; then fail "the box says not found: $copied"; fi
xdotool key Return
share answer
focus_window "$window"
xdotool key Escape
wait_end "$app_pid" 60 || fail "tervano.exe did not end after Esc"
app_pid=""
echo "PASS Windows share test"
