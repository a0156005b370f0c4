#!/usr/bin/env bash
# The Windows program as it ships, checked from end to end on this Debian machine:
#  1. build-win/tervano-<version>-win64.zip holds exactly tervano.exe (stripped), tervano.ini
#     naming arrec.dbf beside it (Windows-1252, CR LF) and LEIA-ME.txt (UTF-8 with a
#     byte-order mark, CR LF);
#  2. tervano.exe imports only DLLs that every Windows has, and carries its icon (the window
#     icon's drawing, packaging/windows/tervano.ico), its manifest (per-monitor DPI awareness,
#     Windows 10) and its version information;
#  3. under Wine, on a private Xvfb display and in a throw-away prefix, the zipped tervano.exe
#     starts beside a tervano.ini naming a generated table by a Windows path (Z:\...); a nosso
#     número typed with real key events finds its record; the sheet exported to PDF through
#     the preview has the same text as the Linux build's PDF of the same record, typed the same
#     way (but for the build time it shows), and an A4 page;
#  4. a second start whose tervano.ini names a missing table shows the "Atenção" box naming
#     that Windows path, and the program ends when it is closed.
# Runs after scripts/build-windows.sh and the Linux build (build/). Skips when the machine
# lacks Wine, Xvfb or the X tools; fails when a build is missing.
# TERVANO_WIN_BUILD and TERVANO_LINUX_BUILD name the two build folders (build-win, build);
# TERVANO_SHOTS names a folder to keep screenshots of the windows in.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=tests/windows/wine-session.sh
source tests/windows/wine-session.sh
session_frame "Windows ship test"
session_require

objdump=x86_64-w64-mingw32-objdump
session_artifact -win64.zip
zip=$artifact
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "odd version '$version' in $(basename "$zip")"
for tool in gen-arrec tervano tervano-icon; do
  [ -x "$linux_build/bin/$tool" ] || fail "no $linux_build/bin/$tool (build the Linux tree first)"
done

step "the zip"
listing=$(python3 -c 'import sys, zipfile; print(" ".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
[ "$listing" = "LEIA-ME.txt guia-ti.txt tervano-cli.exe tervano.exe tervano.ini" ] || fail "the zip holds: $listing"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work/zip"
exe=$work/zip/tervano.exe

# The ini, byte for byte where it matters: Windows-1252 "ç" and "ã", CR LF after every line,
# and the entry naming the table beside the program.
python3 - "$work/zip/tervano.ini" <<'EOF' || fail "tervano.ini is not as shipped"
import sys
data = open(sys.argv[1], "rb").read()
problems = []
if not data.endswith(b"\r\n"):
    problems.append("does not end with CR LF")
if data.replace(b"\r\n", b"").count(b"\n") or data.replace(b"\r\n", b"").count(b"\r"):
    problems.append("has a line end other than CR LF")
if b"arrecada\xe7\xe3o" not in data:
    problems.append("has no Windows-1252 'arrecadação'")
if b"\r\n[Path]\r\nArrec=arrec.dbf\r\n" not in data:
    problems.append("does not name arrec.dbf under [Path]")
for p in problems:
    print("tervano.ini " + p, file=sys.stderr)
sys.exit(1 if problems else 0)
EOF
python3 - "$work/zip/LEIA-ME.txt" "$version" <<'EOF' || fail "LEIA-ME.txt is not as shipped"
import sys
data = open(sys.argv[1], "rb").read()
problems = []
if not data.startswith(b"\xef\xbb\xbf"):
    problems.append("has no UTF-8 byte-order mark")
if data.replace(b"\r\n", b"").count(b"\n") or not data.endswith(b"\r\n"):
    problems.append("has a line end other than CR LF")
text = data.decode("utf-8-sig")
if ("Tervano para Windows, versão " + sys.argv[2] + "\r\n") not in text:
    problems.append("does not name version " + sys.argv[2])
for word in ("tervano.ini", "Arrec=", "\\\\servidor\\tributos\\arrec.dbf", "Windows 10"):
    if word not in text:
        problems.append("does not mention " + word)
for p in problems:
    print("LEIA-ME.txt " + p, file=sys.stderr)
sys.exit(1 if problems else 0)
EOF

step "tervano.exe: imports, symbols, resources"
size=$(stat -c %s "$exe")
echo "tervano.exe: $size bytes ($((size / 1024 / 1024)) MiB)"
"$objdump" -p "$exe" >"$work/pe.txt"
"$objdump" -h "$exe" >"$work/sections.txt"
"$objdump" -t "$exe" >"$work/symbols.txt"
sed -n 's/^\s*DLL Name: //p' "$work/pe.txt" | sort -f >"$work/dlls"
echo "imports: $(tr '\n' ' ' <"$work/dlls")"
[ -s "$work/dlls" ] || fail "no imported DLL found in tervano.exe"
# What every Windows 10 has in System32 (and the API sets its loader resolves); a Qt, MinGW
# runtime, zlib or libharu DLL is not.
system_dlls=" advapi32.dll authz.dll comctl32.dll comdlg32.dll d3d11.dll d3d9.dll dwmapi.dll dwrite.dll
  dxgi.dll gdi32.dll imm32.dll kernel32.dll mpr.dll msvcrt.dll netapi32.dll ole32.dll oleaut32.dll
  setupapi.dll shcore.dll shell32.dll shlwapi.dll user32.dll userenv.dll uxtheme.dll version.dll
  winmm.dll winspool.drv ws2_32.dll wtsapi32.dll api-ms-win-core-synch-l1-2-0.dll
  api-ms-win-core-winrt-l1-1-0.dll api-ms-win-core-winrt-string-l1-1-0.dll "
while read -r dll; do
  lower=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
  case " $(echo $system_dlls) " in
    *" $lower "*) ;;
    *) fail "tervano.exe imports $dll, which is not a Windows system DLL" ;;
  esac
done <"$work/dlls"
if grep -q '\.debug_' "$work/sections.txt"; then fail "tervano.exe in the zip keeps its debug sections"; fi
if grep -q '^\[' "$work/symbols.txt"; then fail "tervano.exe in the zip keeps its symbol table"; fi
grep -q '^Subsystem\s*00000002\s*(Windows GUI)$' "$work/pe.txt" || fail "tervano.exe is not a window program"

# The icon: the group holds the drawing at every size the Windows shell asks for, and the
# committed .ico is what the window icon's drawing gives today.
wrestool -x -t 14 -o "$work/group.ico" "$exe" 2>/dev/null || true
[ -s "$work/group.ico" ] || fail "tervano.exe carries no icon"
icon_sizes=$(icotool -l "$work/group.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p' | sort -n | tr '\n' ' ')
[ "$icon_sizes" = "16x16 20x20 24x24 32x32 40x40 48x48 64x64 256x256 " ] || fail "icon sizes: $icon_sizes"
bash packaging/windows/make-icon.sh "$linux_build" "$work/drawn.ico"
# Qt's raster engine picks its blending code by the processor it runs on, so machines differ by
# a unit here and there in the antialiased edges: each size must hold the same picture within
# 2 of 255 in every channel, in at most 1 % of its bytes; a changed drawing differs far more.
mkdir -p "$work/committed" "$work/drawn"
icotool -x -o "$work/committed" packaging/windows/tervano.ico
icotool -x -o "$work/drawn" "$work/drawn.ico"
for png in "$work"/committed/*.png; do
  size=${png##*_}
  drawn=$(ls "$work"/drawn/*_"$size")
  pngtopam -alphapam "$png" >"$work/a.pam"
  pngtopam -alphapam "$drawn" >"$work/b.pam"
  python3 - "$work/a.pam" "$work/b.pam" <<'PY' ||
import sys
a, b = (open(name, "rb").read() for name in sys.argv[1:3])
head_a, head_b = a[:a.index(b"ENDHDR\n")], b[:b.index(b"ENDHDR\n")]
if head_a != head_b or len(a) != len(b):
    sys.exit(1)
far = sum(1 for x, y in zip(a, b) if abs(x - y) > 2)
near = sum(1 for x, y in zip(a, b) if x != y)
sys.exit(1 if far or near > len(a) // 100 else 0)
PY
    fail "packaging/windows/tervano.ico is not the window icon's drawing ($size): run packaging/windows/make-icon.sh"
done
# What the exe carries is the committed icon, image for image.
mkdir -p "$work/icon-exe" "$work/icon-drawn"
icotool -x -o "$work/icon-exe" "$work/group.ico"
icotool -x -o "$work/icon-drawn" packaging/windows/tervano.ico
diff -r <(cd "$work/icon-exe" && sha256sum ./*.png | sed 's/group_/x_/') \
  <(cd "$work/icon-drawn" && sha256sum ./*.png | sed 's/tervano_/x_/') >/dev/null ||
  fail "the icon in tervano.exe differs from packaging/windows/tervano.ico"

# The manifest: per-monitor DPI awareness (v2, and the older per-monitor setting), Windows
# 10's compatibility entry, and no UTF-8 code page (the program speaks Windows-1252).
wrestool -x --raw -t 24 "$exe" >"$work/manifest.xml" 2>/dev/null || true
[ -s "$work/manifest.xml" ] || fail "tervano.exe carries no manifest"
grep -q '<dpiAwareness[^>]*>PerMonitorV2</dpiAwareness>' "$work/manifest.xml" || fail "manifest: no PerMonitorV2"
grep -q '<dpiAware[^>]*>true/pm</dpiAware>' "$work/manifest.xml" || fail "manifest: no per-monitor dpiAware"
grep -qi '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' "$work/manifest.xml" ||
  fail "manifest: no Windows 10 compatibility entry"
if grep -qi 'activeCodePage' "$work/manifest.xml"; then fail "manifest sets an active code page"; fi
grep -q 'requestedExecutionLevel level="asInvoker"' "$work/manifest.xml" || fail "manifest: not asInvoker"

# The version information: the fixed block's numbers and the Portuguese string table.
wrestool -x --raw -t 16 "$exe" >"$work/version.bin" 2>/dev/null || true
[ -s "$work/version.bin" ] || fail "tervano.exe carries no version information"
python3 - "$work/version.bin" "$version" <<'EOF' || fail "the version information is wrong"
import struct, sys
data = open(sys.argv[1], "rb").read()
want = [int(x) for x in sys.argv[2].split(".")] + [0]
problems = []
at = data.find(struct.pack("<I", 0xFEEF04BD))
if at < 0:
    problems.append("no fixed file information")
else:
    fms, fls, pms, pls = struct.unpack_from("<IIII", data, at + 8)
    got = [fms >> 16, fms & 0xFFFF, fls >> 16, fls & 0xFFFF]
    if got != want:
        problems.append("file version %s" % got)
    if [pms >> 16, pms & 0xFFFF, pls >> 16, pls & 0xFFFF] != want:
        problems.append("product version differs from %s" % want)
text = data.decode("utf-16-le", errors="replace")
for key, value in (("ProductName", "Tervano"), ("FileDescription", "Tervano"),
                   ("OriginalFilename", "tervano.exe"), ("ProductVersion", sys.argv[2]),
                   ("FileVersion", sys.argv[2]),
                   ("Comments", "Identificação cadastral de boletos bancários municipais"),
                   ("LegalCopyright", "© 2026 Equipe Tervano")):
    at = text.find(key + "\0")
    if at < 0:
        problems.append("no " + key)
        continue
    rest = text[at + len(key):].lstrip("\0")
    if not rest.startswith(value + "\0"):
        problems.append("%s is %r" % (key, rest.split("\0")[0]))
if "041604b0" not in text.lower():
    problems.append("no Portuguese (Brazil) string table")
if struct.pack("<HH", 0x0416, 1200) not in data:
    problems.append("no pt-BR Unicode translation entry")
for p in problems:
    print("version information: " + p, file=sys.stderr)
sys.exit(1 if problems else 0)
EOF

step "under Wine: a search, the preview and its PDF"
session_start
echo "display $DISPLAY, Wine prefix ready"
mkdir -p "$work/dados" "$work/programa" "$work/linux"
"$linux_build/bin/gen-arrec" "$work/dados/arrec.dbf" >/dev/null
table_win=$(windows_path "$work/dados/arrec.dbf")
cp "$exe" "$work/programa/tervano.exe"
write_ini "$work/programa/tervano.ini" "$table_win"
number=24100000000

# Types the number into the window $1, searches, opens the preview and exports the sheet to
# the PDF file whose path, as the program's file dialog takes it, is $2. $3 is the export
# button's place in the preview, from the window's top-left corner ("x y"): the tool bar's
# second button, whose size comes from each system's style.
search_and_export() {
  local window=$1 pdf_path=$2 button=$3 preview label=$4
  focus_window "$window"
  xdotool type --delay 60 "$number"
  xdotool key --delay 300 Return Return
  sleep 1
  shot "$window" "$label-window"
  xdotool key --delay 300 Tab Return
  preview=$(wait_window "Visualizar" 60) || fail "$label: no preview window after the search"
  sleep 2
  shot "$preview" "$label-preview"
  # The preview opens maximised: the program takes it to be at the screen's top-left corner,
  # where a window manager would put it. There is none on this display, so the window is put
  # there by hand, for the mouse's place in it to be where the program thinks.
  xdotool windowmove --sync "$preview" 0 0
  export_from_preview "$preview" "$button" "$pdf_path" "$label"
}

# Closes the preview and then the window with Esc; the program ends with status 0.
close_and_wait() {
  local preview
  preview=$(wait_window "Visualizar" 5) && { focus_window "$preview"; xdotool key Escape; sleep 1; }
  focus_window "$1"
  xdotool key Escape
  local status=0
  wait_end "$app_pid" 60 || status=$?
  app_pid=""
  [ "$status" = 0 ] || fail "$2 ended with status $status"
}

# The Windows program.
(cd "$work/programa" && exec "$wine_program" tervano.exe >"$work/wine.log" 2>&1) &
app_pid=$!
window=$(wait_window "Tervano" 120) || fail "tervano.exe showed no window: $(tail -20 "$work/wine.log")"
if wait_window "Atenção" 2 >/dev/null; then fail "tervano.exe did not find $table_win"; fi
search_and_export "$window" "$(windows_path "$work/ficha-windows.pdf")" "${TERVANO_WIN_EXPORT_BUTTON:-47 17}" windows
wait_file "$work/ficha-windows.pdf" 30 || fail "tervano.exe wrote no PDF: $(tail -20 "$work/wine.log")"
close_and_wait "$window" tervano.exe

# The Linux program, on the same display, the same table and the same keys.
cp "$linux_build/bin/tervano" "$work/linux/tervano"
printf '[Path]\nArrec=%s\n' "$work/dados/arrec.dbf" >"$work/linux/tervano.ini"
(cd "$work/linux" && QT_QPA_PLATFORM=xcb exec ./tervano >"$work/linux.log" 2>&1) &
app_pid=$!
window=$(wait_window "Tervano" 60) || fail "the Linux tervano showed no window: $(tail -20 "$work/linux.log")"
search_and_export "$window" "$work/ficha-linux.pdf" "${TERVANO_LINUX_EXPORT_BUTTON:-53 19}" linux
wait_file "$work/ficha-linux.pdf" 30 || fail "the Linux tervano wrote no PDF: $(tail -20 "$work/linux.log")"
close_and_wait "$window" "the Linux tervano"

# The sheet shows when it was built, a line "dd/mm/yyyy - hh:mm:ss" that differs between the
# two runs; it must be there in that form, the rest must be the same.
for side in windows linux; do
  pdftotext "$work/ficha-$side.pdf" "$work/$side.raw.txt"
  [ "$(grep -cE '^[0-3][0-9]/[01][0-9]/20[0-9][0-9] - [0-2][0-9]:[0-5][0-9]:[0-5][0-9]$' "$work/$side.raw.txt")" = 1 ] ||
    fail "the $side PDF has no build time in the Brazilian form: $(tail -3 "$work/$side.raw.txt")"
  sed -E 's|^[0-3][0-9]/[01][0-9]/20[0-9][0-9] - [0-2][0-9]:[0-5][0-9]:[0-5][0-9]$|(build time)|' \
    "$work/$side.raw.txt" >"$work/$side.txt"
done
if ! cmp -s "$work/windows.txt" "$work/linux.txt"; then
  diff "$work/linux.txt" "$work/windows.txt" >&2 || true
  fail "the Windows PDF's text differs from the Linux PDF's (above: Linux <, Windows >)"
fi
# The text is the record's, not an empty sheet twice.
for word in "IDENTIFICAÇÃO CADASTRAL DE BOLETO BANCÁRIO" "$number"; do
  grep -qF "$word" "$work/windows.txt" || fail "the Windows PDF does not show '$word'"
done
pdfinfo "$work/ficha-windows.pdf" >"$work/windows.info"
grep -q '^Pages: *1$' "$work/windows.info" || fail "the Windows PDF has not one page: $(cat "$work/windows.info")"
grep -q '^Page size: *595.2[0-9]* x 841.8[0-9]* pts (A4)$' "$work/windows.info" ||
  fail "the Windows PDF's page is not A4: $(grep 'Page size' "$work/windows.info")"
echo "same text in both PDFs ($(wc -l <"$work/windows.txt") lines), $(grep 'Page size' "$work/windows.info")"

step "under Wine: a missing table"
missing_win=$(windows_path "$work/sem tabela/arrec.dbf")
write_ini "$work/programa/tervano.ini" "$missing_win"
(cd "$work/programa" && exec "$wine_program" tervano.exe >"$work/wine.log" 2>&1) &
app_pid=$!
box=$(wait_window "Atenção" 120) || fail "no \"Atenção\" box for a missing table: $(tail -20 "$work/wine.log")"
sleep 1
shot "$box" windows-missing-table
focus_window "$box"
# A Windows message box copies its text with Ctrl+C; Wine hands it to the X clipboard.
printf '' | xclip -selection clipboard
xdotool key ctrl+c
sleep 1
copied=$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r')
expected="Não foi encontrado o arquivo '$missing_win'."
grep -qF "$expected" <<<"$copied" || fail "the box says:"$'\n'"$copied"$'\n'"not: $expected"
grep -qF "Localize o arquivo 'arrec.dbf' e adicione em 'tervano.ini'" <<<"$copied" ||
  fail "the box does not say where to fix it:"$'\n'"$copied"
xdotool key Return
status=0
wait_end "$app_pid" 60 || status=$?
app_pid=""
[ "$status" = 0 ] || fail "tervano.exe ended with status $status after the \"Atenção\" box"
echo "the \"Atenção\" box names $missing_win; the program ended"
echo "PASS Windows ship test"
