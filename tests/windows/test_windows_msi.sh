#!/usr/bin/env bash
# The installer under Wine, in a throw-away prefix on a private Xvfb display:
#  1. msiexec /i tervano-<version>-x64.msi /qn ARREC=Z:\... installs tervano.exe (the zip's
#     program, byte for byte) into Program Files\Tervano, the Start-menu shortcut "Tervano",
#     and tervano.ini naming the table given;
#  2. the program started through the shortcut finds that table: its window opens and no
#     "Atenção" box does;
#  3. an upgrade to a rebuilt installer with a higher version, without ARREC, keeps the
#     tervano.ini that IT changed meanwhile, byte for byte, and leaves one Tervano installed;
#  4. a further upgrade given ARREC (a path with spaces) and INDICE rewrites Arrec and writes
#     Indice, keeping the file's other lines;
#  5. msiexec /x removes the program and the shortcuts and leaves tervano.ini as IT left it.
# The IT guide guia-ti.txt is installed beside the program with a Start-menu entry of its own.
# Runs after scripts/build-windows.sh and the Linux build (build/, for the table generator).
# Skips when the machine lacks Wine, Xvfb, the X tools or msitools; fails when a build is
# missing. TERVANO_WIN_BUILD, TERVANO_LINUX_BUILD and TERVANO_SHOTS as in test_windows_ship.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=tests/windows/wine-session.sh
source tests/windows/wine-session.sh
session_frame "Windows installer test"
session_require wixl msibuild msiinfo

session_artifact -x64.msi
msi=$artifact
stage=$win_build/packaging/windows/zip
[ -f "$stage/tervano.exe" ] && [ -f "$stage/tervano.ini" ] || fail "no $stage (build the target windows-zip)"
[ -x "$linux_build/bin/gen-arrec" ] || fail "no $linux_build/bin/gen-arrec (build the Linux tree first)"
echo "$(basename "$msi"): $(stat -c %s "$msi") bytes"

# What the installer holds, as msiinfo reads it.
msiinfo export "$msi" File | tr -d '\r' | tail -n +4 | cut -f 3 | sort | tr '\n' ' ' >"$work/files"
[ "$(cat "$work/files")" = "guia-ti.txt tervano-cli.exe tervano.exe tervano.ini " ] || fail "the installer's files: $(cat "$work/files")"
msiinfo export "$msi" Property | tr -d '\r' | grep -q "^ProductVersion	$version$" || fail "ProductVersion is not $version"

session_start
# Wine would otherwise write the shortcut's menu entry into this user's Linux desktop.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
program_dir="$WINEPREFIX/drive_c/Program Files/Tervano"
mkdir -p "$work/dados"
"$linux_build/bin/gen-arrec" "$work/dados/arrec.dbf" >/dev/null
table_win=$(windows_path "$work/dados/arrec.dbf")

# Runs msiexec with the arguments given, its log in $work/$1.log; fails on a non-zero exit.
msiexec_logged() {
  local log=$1
  shift
  "$wine_program" msiexec "$@" /qn /l*v "$(windows_path "$work/$log.log")" >"$work/$log.out" 2>&1 ||
    fail "msiexec $* failed: $(grep -a -i 'erro\|return value 3\|retorno 3' "$work/$log.log" | head -5)"
  wineserver -w
}
# A property's value as the installer's log shows it at the end.
logged_property() {
  sed -n "s/^Property(S): $2 = //p" "$work/$1.log" | tail -n 1 | tr -d '\r'
}
unix_path() {
  "$wine_program" winepath -u "$1" 2>/dev/null | tail -n 1
}

step "install with ARREC=$table_win"
msiexec_logged install /i "$(windows_path "$msi")" "ARREC=$table_win"
[ -f "$program_dir/tervano.exe" ] || fail "no tervano.exe in Program Files\\Tervano"
cmp -s "$program_dir/tervano.exe" "$stage/tervano.exe" || fail "the installed tervano.exe is not the zip's"
python3 - "$program_dir/tervano.ini" "$table_win" <<'EOF' || fail "the installed tervano.ini does not name $table_win"
import sys
data = open(sys.argv[1], "rb").read()
want = b"[Path]\r\nArrec=" + sys.argv[2].encode("cp1252") + b"\r\n"
ok = want in data and b"arrecada\xe7\xe3o" in data
if not ok:
    print(repr(data), file=sys.stderr)
sys.exit(0 if ok else 1)
EOF
menu=$(logged_property install ProgramMenuFolder)
[ -n "$menu" ] || fail "the installer's log names no ProgramMenuFolder"
shortcut=$(realpath -m "$(unix_path "$menu")/Tervano.lnk")
[ -f "$shortcut" ] || fail "no shortcut Tervano.lnk in $menu"
[ -f "$program_dir/guia-ti.txt" ] || fail "no guia-ti.txt beside the program"
[ -f "$(dirname "$shortcut")/Tervano - guia de TI.lnk" ] || fail "no shortcut to the IT guide in $menu"
# The shortcut's target and working folder, as the .lnk stores them (UTF-16 or 8-bit).
python3 - "$shortcut" <<'EOF' || fail "the shortcut does not start Program Files\\Tervano\\tervano.exe"
import sys
data = open(sys.argv[1], "rb").read()
text = data.decode("latin-1") + data.decode("utf-16-le", errors="replace")
sys.exit(0 if "Tervano\\tervano.exe" in text else 1)
EOF

step "the installed program, started through its shortcut"
# Wine's start does not wait for a program started through a shortcut: the program is
# followed by its process, which shows its Windows path.
installed_program='Program Files\\Tervano\\tervano\.exe'
start_through_shortcut() {
  (cd "$work" && exec "$wine_program" start /unix "$shortcut" >"$work/app.log" 2>&1)
  window=$(wait_window "Tervano" 120) || fail "the shortcut started no window: $(tail -20 "$work/app.log")"
  [ -n "$(prefix_pids "$installed_program")" ] || fail "the window is not the installed program's"
  if wait_window "Atenção" 3 >/dev/null; then
    shot root "$1-attention"
    fail "the installed program did not find its table ($1)"
  fi
  sleep 1
  shot "$window" "$1"
  focus_window "$window"
  xdotool key Escape
  for _ in $(seq 60); do
    [ -z "$(prefix_pids "$installed_program")" ] && return 0
    sleep 1
  done
  fail "the installed program did not end after Esc"
}
start_through_shortcut msi-installed-window

step "IT changes tervano.ini; an upgrade keeps it"
mkdir -p "$work/outra"
cp "$work/dados/arrec.dbf" "$work/outra/arrec.dbf"
write_ini "$program_dir/tervano.ini" "$(windows_path "$work/outra/arrec.dbf")"
cp "$program_dir/tervano.ini" "$work/changed.ini"
IFS=. read -r major minor patch <<<"$version"
newer=$major.$minor.$((patch + 1))
mkdir -p "$work/stage"
cp "$stage/tervano.exe" "$stage/tervano-cli.exe" "$stage/tervano.ini" "$stage/guia-ti.txt" "$work/stage/"
cp packaging/windows/tervano.ico "$work/stage/"
sh packaging/windows/make-msi.sh "$work/stage" "$newer" "$work/tervano-$newer-x64.msi"
msiexec_logged upgrade /i "$(windows_path "$work/tervano-$newer-x64.msi")"
grep -aq "RemoveExistingProducts" "$work/upgrade.log" || fail "the upgrade removed no older product"
cmp -s "$program_dir/tervano.ini" "$work/changed.ini" || fail "the upgrade changed tervano.ini: $(cat -A "$program_dir/tervano.ini")"
[ -f "$program_dir/tervano.exe" ] && [ -f "$shortcut" ] || fail "the upgrade left no program or no shortcut"
"$wine_program" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' >"$work/uninstall.txt"
installed=$(grep -c 'DisplayName.*REG_SZ.*Tervano$' "$work/uninstall.txt" || true)
[ "$installed" = 1 ] || fail "$installed Tervano products installed after the upgrade"
grep -q "DisplayVersion.*REG_SZ.*$newer$" "$work/uninstall.txt" || fail "the installed version is not $newer"
start_through_shortcut msi-upgraded-window

step "a rebuild of the installed version replaces it"
mkdir -p "$work/rebuilt"
sh packaging/windows/make-msi.sh "$work/stage" "$newer" "$work/rebuilt/tervano-$newer-x64.msi"
product_code() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }
[ "$(product_code "$work/rebuilt/tervano-$newer-x64.msi")" != "$(product_code "$work/tervano-$newer-x64.msi")" ] ||
  fail "the rebuilt installer has the same product code"
msiexec_logged reinstall /i "$(windows_path "$work/rebuilt/tervano-$newer-x64.msi")"
"$wine_program" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' >"$work/uninstall.txt"
installed=$(grep -c 'DisplayName.*REG_SZ.*Tervano$' "$work/uninstall.txt" || true)
[ "$installed" = 1 ] || fail "$installed Tervano products installed after installing a rebuild of $newer"
cmp -s "$program_dir/tervano.ini" "$work/changed.ini" || fail "the rebuild changed tervano.ini"

step "an upgrade given ARREC and INDICE rewrites Arrec and writes Indice, keeping the other lines"
newest=$major.$minor.$((patch + 2))
sh packaging/windows/make-msi.sh "$work/stage" "$newest" "$work/tervano-$newest-x64.msi"
mkdir -p "$work/pasta com espacos"
cp "$work/dados/arrec.dbf" "$work/pasta com espacos/arrec.dbf"
moved_win=$(windows_path "$work/pasta com espacos/arrec.dbf")
msiexec_logged upgrade-arrec /i "$(windows_path "$work/tervano-$newest-x64.msi")" "ARREC=$moved_win" "INDICE=arrec.ntx"
python3 - "$program_dir/tervano.ini" "$moved_win" <<'EOF' || fail "the upgrade with ARREC did not rewrite Arrec: $(cat -A "$program_dir/tervano.ini")"
import sys
lines = open(sys.argv[1], "rb").read().decode("cp1252").replace("\r\n", "\n").split("\n")
ok = ("Arrec=" + sys.argv[2]) in lines and "Indice=arrec.ntx" in lines and "; Tabela de arrecadação" in lines
ok = ok and sum(1 for line in lines if line.lower().startswith("arrec=")) == 1
sys.exit(0 if ok else 1)
EOF
cp "$program_dir/tervano.ini" "$work/changed.ini"

step "uninstall"
msiexec_logged uninstall /x "$(windows_path "$work/tervano-$newest-x64.msi")"
[ ! -e "$program_dir/tervano.exe" ] || fail "tervano.exe is still there after the uninstall"
[ ! -e "$shortcut" ] || fail "the shortcut is still there after the uninstall"
[ ! -e "$program_dir/guia-ti.txt" ] || fail "guia-ti.txt is still there after the uninstall"
left=$(cd "$program_dir" && ls -A | tr '\n' ' ')
[ "$left" = "tervano.ini " ] || fail "Program Files\\Tervano holds after the uninstall: $left"
cmp -s "$program_dir/tervano.ini" "$work/changed.ini" || fail "the uninstall changed tervano.ini"
echo "PASS Windows installer test"
