#!/usr/bin/env bash
# Printing from the preview of tervano.exe through Windows printing, under Wine, onto a
# private print server (scripts/print-queue.sh) whose queues Wine takes as its printers:
#  1. the sheet printed on "Carta" (a PDF printer driver whose own paper is Letter) comes out
#     as one A4 portrait page with the footer, each word within 0.5 mm of where the PDF
#     export of the same sheet puts it;
#  2. after "Paisagem" in the page settings, the print is landscape: the driver turns the
#     sheet a quarter on upright paper, and turned back each word lies within 0.5 mm of the
#     landscape export's;
#  3. a 300 x 200 mm paper, which the "Laser" driver cannot take, gives the "Erro" box naming
#     the printer, and nothing is printed.
# Everything is driven with real X key and mouse events on a private Xvfb display, in a
# throw-away Wine prefix. Runs after scripts/build-windows.sh and the Linux build (build/,
# for the sample table). Skips when the machine lacks Wine, Xvfb, the X tools, or CUPS with
# the printer drivers scripts/print-queue.sh uses; fails when a build is missing.
# TERVANO_WIN_BUILD and TERVANO_LINUX_BUILD name the two build folders (build-win, build);
# TERVANO_SHOTS names a folder to keep screenshots of the windows in.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=tests/windows/wine-session.sh
source tests/windows/wine-session.sh
session_frame "Windows print test"
server_started=""
# The print server stops after Wine, which holds it open.
session_on_exit() {
  [ -z "$server_started" ] || bash "$repo/scripts/print-queue.sh" stop "$work/cups"
}
session_require cupsd lpadmin xwd md5sum

exe=$win_build/bin/tervano.exe
[ -f "$exe" ] || fail "no $exe (run scripts/build-windows.sh first)"
[ -x "$linux_build/bin/gen-arrec" ] || fail "no $linux_build/bin/gen-arrec (build the Linux tree first)"

step "a private print server, and Wine's printers from it"
# The server's backend runs as its own user, who must reach the job folder inside.
chmod 0711 "$work"
# 77: this machine lacks CUPS or a driver; any other failure is the script's own.
server_status=0
server=$(bash scripts/print-queue.sh start "$work/cups" 2>"$work/cups.err") || server_status=$?
[ "$server_status" -ne 77 ] || skip "no print server on this machine: $(cat "$work/cups.err")"
[ "$server_status" -eq 0 ] || fail "the print server did not start (exit $server_status): $(cat "$work/cups.err")"
server_started=1
# Wine reaches the server through libcups, and its first start in the prefix (wineboot)
# writes each queue into the registry as a printer.
export CUPS_SERVER=$server
session_start
echo "display $DISPLAY, print server $server"
for queue in Carta Laser Default; do
  grep -qF "Print\\\\Printers\\\\$queue]" "$WINEPREFIX/system.reg" ||
    fail "Wine has no printer $queue from the print server"
done

mkdir -p "$work/dados" "$work/programa"
"$linux_build/bin/gen-arrec" "$work/dados/arrec.dbf" >/dev/null
cp "$exe" "$work/programa/tervano.exe"
write_ini "$work/programa/tervano.ini" "$(windows_path "$work/dados/arrec.dbf")"
number=24100000000
jobs=$work/cups/out

# Where the preview's tool buttons are, from the window's top-left corner ("x y"): export is
# the second, page settings the last but one before "Fechar".
export_button=${TERVANO_WIN_EXPORT_BUTTON:-47 17}
page_setup_button=${TERVANO_WIN_PAGE_SETUP_BUTTON:-338 17}

# Exports the built sheet to the PDF file $2 (a Unix path) from the preview $1.
export_sheet() {
  export_from_preview "$1" "$export_button" "$(windows_path "$2")" "export-$(basename "$2" .pdf)"
  wait_file "$2" || fail "no PDF exported to $2: $(tail -20 "$work/wine.log")"
}

# Prints from the preview $1 with Ctrl+P, choosing in the print dialog's printer list the
# first printer whose name starts with the letter $2; $3 names the screenshots.
print_sheet() {
  local dialog
  focus_window "$1"
  xdotool key ctrl+p
  dialog=$(wait_window "Imprimir" 30) || fail "Ctrl+P opened no print dialog"
  sleep 1
  shot "$dialog" "winprint-$3-dialog"
  focus_window "$dialog"
  # The printer list has the focus and shows "Default"; a letter picks the first name starting
  # with it, and the lines below the list then describe that printer.
  keys_until_changed "$dialog" "$2"
  shot "$dialog" "winprint-$3-dialog-chosen"
  return_until_closed "$dialog" "the print dialog"
}

# Opens the preview's page settings, runs the command $3... there (the dialog's window is
# $page_dialog) and applies them to the built page; $2 names the screenshot.
page_dialog=""
page_settings() {
  local preview=$1 label=$2
  shift 2
  click_tool "$preview" "$page_setup_button"
  page_dialog=$(wait_window "Configurar p.+gina" 30) || fail "the page settings button opened no dialog"
  focus_window "$page_dialog"
  "$@"
  sleep 0.5
  shot "$page_dialog" "winprint-page-settings-$label"
  return_until_closed "$page_dialog" "the page settings"
  sleep 1
}

# Compares the words of the printed job $1 with those of the exported PDF $2: the same words,
# each within $3 points of its place. The job's page may carry the sheet turned a quarter
# (a landscape sheet on upright paper); it is then turned back first. Prints the largest
# distance found and how the sheet lay.
compare_words() {
  python3 - "$1" "$2" "$3" <<'EOF'
import re, subprocess, sys

def page(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    w, h = map(float, re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts", info).group(1, 2))
    rot = int(re.search(r"Page rot:\s+(\d+)", info).group(1))
    if rot % 180 == 90:
        w, h = h, w
    xml = subprocess.run(["pdftotext", "-bbox", "-f", "1", "-l", "1", path, "-"],
                         capture_output=True, text=True, check=True).stdout
    words = [(m.group(5), float(m.group(1)), float(m.group(2)), float(m.group(3)), float(m.group(4)))
             for m in re.finditer(r'<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" '
                                  r'yMax="([\d.-]+)">([^<]*)</word>', xml)]
    return w, h, words

def turned(words, w, h, clockwise):
    # The sheet's top on the paper's right (clockwise) or left edge, seen again upright.
    if clockwise:
        return [(t, y0, w - x1, y1, w - x0) for t, x0, y0, x1, y1 in words]
    return [(t, h - y1, x0, h - y0, x1) for t, x0, y0, x1, y1 in words]

def largest(printed, exported):
    worst, why = 0.0, ""
    for t, x0, y0, x1, y1 in exported:
        same = [p for p in printed if p[0] == t]
        if not same:
            return float("inf"), '"%s" was not printed' % t
        d, p = min((max(abs(p[1] - x0), abs((p[2] + p[4]) / 2 - (y0 + y1) / 2)), p) for p in same)
        if d > worst:
            worst, why = d, '"%s" exported at %.1f, %.1f pt, printed at %.1f, %.1f pt' % (
                t, x0, (y0 + y1) / 2, p[1], (p[2] + p[4]) / 2)
    return worst, why

pw, ph, printed = page(sys.argv[1])
ew, eh, exported = page(sys.argv[2])
limit = float(sys.argv[3])
if sorted(p[0] for p in printed) != sorted(e[0] for e in exported):
    print("printed words: %s\nexported words: %s" % (sorted(p[0] for p in printed),
                                                    sorted(e[0] for e in exported)))
    sys.exit(1)
ways = [("upright", printed)]
if abs(pw - eh) < 1 and abs(ph - ew) < 1 and abs(pw - ph) > 1:
    ways = [("turned clockwise", turned(printed, pw, ph, True)),
            ("turned counter-clockwise", turned(printed, pw, ph, False))]
lay, (worst, why) = min(((name, largest(words, exported)) for name, words in ways), key=lambda x: x[1][0])
print("%s, largest shift %.3f pt (%.3f mm)%s" % (lay, worst, worst * 25.4 / 72, "" if worst <= limit else ": " + why))
sys.exit(0 if worst <= limit else 1)
EOF
}

# The size of the first page of the PDF $1 in points, as "W x H" rounded to whole points.
page_size() {
  pdfinfo "$1" | sed -n 's/^Page size: *\([0-9.]*\) x \([0-9.]*\) pts.*/\1 \2/p' |
    LC_ALL=C awk '{ printf "%d x %d\n", $1 + 0.5, $2 + 0.5 }'
}

step "under Wine: a search and the preview"
(cd "$work/programa" && exec "$wine_program" tervano.exe >"$work/wine.log" 2>&1) &
app_pid=$!
window=$(wait_window "Tervano" 120) || fail "tervano.exe showed no window: $(tail -20 "$work/wine.log")"
focus_window "$window"
xdotool type --delay 60 "$number"
xdotool key --delay 300 Return Return
sleep 1
xdotool key --delay 300 Tab Return
preview=$(wait_window "Visualizar" 60) || fail "no preview window after the search"
sleep 2
# No window manager here: the maximised preview is put where the program thinks it is.
xdotool windowmove --sync "$preview" 0 0
shot "$preview" winprint-preview

step "the sheet printed on Carta, a driver whose own paper is Letter"
export_sheet "$preview" "$work/retrato.pdf"
print_sheet "$preview" c carta
wait_file "$jobs/Carta" || fail "nothing printed on Carta: $(tail -20 "$work/wine.log")"
pdfinfo "$jobs/Carta" >"$work/carta.info"
grep -q '^Pages: *1$' "$work/carta.info" || fail "the job on Carta has not one page: $(cat "$work/carta.info")"
[ "$(page_size "$jobs/Carta")" = "595 x 842" ] || fail "the job on Carta is $(page_size "$jobs/Carta") pt, not A4 portrait"
grep -q '^Page rot: *0$' "$work/carta.info" || fail "the job on Carta is rotated: $(grep 'Page rot' "$work/carta.info")"
[ "$(page_size "$work/retrato.pdf")" = "595 x 842" ] || fail "the export is $(page_size "$work/retrato.pdf") pt"
pdftotext "$jobs/Carta" "$work/carta.txt"
for word in "IDENTIFICAÇÃO CADASTRAL DE BOLETO BANCÁRIO" "$number" "Pág: 1/1"; do
  grep -qF "$word" "$work/carta.txt" || fail "the job on Carta does not show '$word'"
done
shift_report=$(compare_words "$jobs/Carta" "$work/retrato.pdf" 1.42) ||
  fail "the job on Carta and the export differ: $shift_report"
echo "Carta: one A4 portrait page with the footer; $shift_report"
mv "$jobs/Carta" "$work/carta-retrato.pdf"

step "landscape from the page settings"
page_settings "$preview" landscape eval 'keys_until_changed "$page_dialog" alt+p'
export_sheet "$preview" "$work/paisagem.pdf"
[ "$(page_size "$work/paisagem.pdf")" = "842 x 595" ] || fail "the landscape export is $(page_size "$work/paisagem.pdf") pt"
print_sheet "$preview" c carta-landscape
wait_file "$jobs/Carta" || fail "nothing printed on Carta in landscape: $(tail -20 "$work/wine.log")"
grep -q '^Pages: *1$' <(pdfinfo "$jobs/Carta") || fail "the landscape job has not one page"
case "$(page_size "$jobs/Carta")" in
  "595 x 842" | "842 x 595") ;;
  *) fail "the landscape job is $(page_size "$jobs/Carta") pt, not A4" ;;
esac
shift_report=$(compare_words "$jobs/Carta" "$work/paisagem.pdf" 1.42) ||
  fail "the landscape job and the export differ: $shift_report"
case "$shift_report" in
  upright*) [ "$(page_size "$jobs/Carta")" = "842 x 595" ] || fail "the landscape job lies upright on portrait paper" ;;
esac
echo "Carta in landscape: $(page_size "$jobs/Carta") pt, $shift_report"

step "a paper the printer cannot take"
page_settings "$preview" custom eval 'xdotool key alt+l ctrl+a; xdotool type 30; xdotool key alt+a ctrl+a; xdotool type 20'
print_sheet "$preview" l laser
box=$(wait_window "Erro" 30) || {
  sleep 3
  fail "no \"Erro\" box for 300 x 200 mm on Laser; printed: $(ls "$jobs")"
}
sleep 1
shot "$box" winprint-laser-paper-refused
focus_window "$box"
printf '' | xclip -selection clipboard
xdotool key ctrl+c
sleep 1
copied=$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r')
grep -qF "A impressora Laser não aceita o papel" <<<"$copied" || fail "the box says:"$'\n'"$copied"
xdotool key Return
sleep 3
[ ! -e "$jobs/Laser" ] || fail "the refused paper was printed on Laser all the same ($(page_size "$jobs/Laser") pt)"
echo "the \"Erro\" box: $(grep -F "não aceita" <<<"$copied")"

step "closing"
focus_window "$preview"
xdotool key Escape
sleep 1
focus_window "$window"
xdotool key Escape
status=0
wait_end "$app_pid" 60 || status=$?
app_pid=""
[ "$status" = 0 ] || fail "tervano.exe ended with status $status"
echo "PASS Windows print test"
