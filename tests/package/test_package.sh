#!/usr/bin/env bash
# The Debian package from end to end: builds it twice from scratch (scripts/package.sh, in
# build-deb-check/) and compares the bytes, checks its size field, its dates and that no
# build path is in it, runs lintian --pedantic, desktop-file-validate and appstreamcli,
# installs it with apt-get, starts the installed /usr/bin/tervano on a private Xvfb and
# reads its window through the accessibility bus, then purges it and checks that nothing is
# left. Needs root and dpkg, and skips with a message without them; it also leaves alone a
# machine that already has Tervano installed.
# TERVANO_GEN_ARREC names the table generator (build/bin/gen-arrec by default).
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD
here=$repo/tests/package
gen_arrec="${TERVANO_GEN_ARREC:-$repo/build/bin/gen-arrec}"
export LC_ALL=C.UTF-8

skip() {
  echo "SKIP package test: $*"
  exit 0
}
fail() {
  echo "FAIL package test: $*" >&2
  exit 1
}
step() { echo "== $*"; }

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
command -v dpkg >/dev/null && command -v apt-get >/dev/null || skip "no dpkg/apt-get on this machine"
if dpkg-query -W -f='${Status}\n' tervano 2>/dev/null | grep -Eq "installed|config-files|half"; then
  skip "a tervano package is already on this machine"
fi
for p in /usr/lib/tervano /etc/tervano /usr/bin/tervano /usr/bin/tervano.ini; do
  if [ -e "$p" ] || [ -L "$p" ]; then skip "$p already exists"; fi
done
[ -x "$gen_arrec" ] || fail "no table generator at $gen_arrec (build the tree first)"

program_dir=/usr/lib/tervano
conffile=/etc/tervano/tervano.ini
ini_link=$program_dir/tervano.ini
apt_opts=(-y -qq --no-install-recommends -o DPkg::Lock::Timeout=300)

work=$(mktemp -d)
installed=0
xvfb_pid="" bus_pid="" app_pid=""
cleanup() {
  set +e
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  if [ "$installed" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge "${apt_opts[@]}" tervano >/dev/null
    # What a program that took /usr/bin for its own folder would have written there.
    rm -f /usr/bin/tervano.ini
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The package is built twice from the committed tree as a source archive carries it
# (git archive HEAD), unpacked in two folders, the second inside another git repository whose
# commit has another date: both must give the same bytes, dated from this tree's commit. The
# second takes its objects from ccache when it is installed, so it costs a configure, a link
# and the packaging.
build_dir=build-deb-check
build_package() {
  local src=$1
  mkdir -p "$src"
  git -C "$repo" archive HEAD | tar -x -C "$src"
  deb=$(cd "$src" && bash scripts/package.sh "$build_dir" | tail -n 1)
  [ -f "$deb" ] || fail "scripts/package.sh made no package"
}
step "building the package twice from git archive HEAD"
started=$SECONDS
build_package "$work/first/tervano"
first_seconds=$((SECONDS - started))
cp "$deb" "$work/first.deb"
git init -q "$work/other"
GIT_AUTHOR_DATE="1000000000 +0000" GIT_COMMITTER_DATE="1000000000 +0000" git -C "$work/other" -c user.name=other \
  -c user.email=other@localhost commit -q --allow-empty -m "another repository"
build_package "$work/other/tervano"
second_seconds=$((SECONDS - started - first_seconds))
echo "builds: ${first_seconds}s, then ${second_seconds}s"
sha256sum "$work/first.deb" "$deb"
if ! cmp -s "$work/first.deb" "$deb"; then
  diff <(dpkg-deb -I "$work/first.deb") <(dpkg-deb -I "$deb") || true
  diff <(dpkg-deb -c "$work/first.deb") <(dpkg-deb -c "$deb") || true
  fail "two builds of the same source archive differ"
fi
case "$(basename "$deb")" in
  tervano_*_amd64.deb) ;;
  *) fail "unexpected package name $(basename "$deb")" ;;
esac
dpkg-deb -I "$deb"
dpkg-deb -c "$deb"

step "size, dates and paths"
dpkg-deb -x "$deb" "$work/root"
cmp -s "$work/root/usr/share/doc/tervano/guia-ti.md" docs/guia-ti.md ||
  fail "the package does not carry the IT guide docs/guia-ti.md in /usr/share/doc/tervano"
# Installed-Size: every regular file once, in KiB rounded up, and 1 for each folder and link,
# as dpkg-gencontrol counts; the link /usr/bin/tervano is not the program a second time.
declared=$(dpkg-deb -f "$deb" Installed-Size)
counted=$(find "$work/root" -printf '%y %s\n' | awk '{ n += ($1 == "f") ? int(($2 + 1023) / 1024) : 1 } END { print n }')
echo "Installed-Size $declared KiB; unpacked $counted KiB, $(du -s --apparent-size --block-size=1K "$work/root" | cut -f1) KiB by du"
[ "$declared" = "$counted" ] || fail "Installed-Size is $declared KiB, the unpacked files make $counted KiB"
# Every date is the commit's: the files' times, the changelog's and the AppStream release's.
epoch=$(git log -1 --format=%ct)
other_times=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time --utc | awk -v want="$(date -u -d "@$epoch" '+%F %T')" '$4 " " $5 != want')
[ -z "$other_times" ] || fail "files not dated from the commit:"$'\n'"$other_times"
changelog_date=$(zcat "$work/root/usr/share/doc/tervano/changelog.gz" | sed -n 's/^ -- .*>  //p')
[ "$changelog_date" = "$(LC_ALL=C date -u -R -d "@$epoch")" ] || fail "changelog dated '$changelog_date'"
grep -q "<release version=\"[^\"]*\" date=\"$(date -u -d "@$epoch" +%F)\"/>" \
  "$work/root/usr/share/metainfo/tervano.metainfo.xml" || fail "AppStream release not dated from the commit"
# Nothing names the folders it was built in.
for built_in in "$repo" "$work"; do
  if grep -rlF "$built_in" "$work/root"; then fail "the files above carry the build's path $built_in"; fi
done
# No address was set, so none is invented: the fields are left out.
for field in Maintainer Homepage Bugs; do
  [ -z "$(dpkg-deb -f "$deb" "$field")" ] || fail "$field: $(dpkg-deb -f "$deb" "$field") though none was set"
done
if grep -q "<url" "$work/root/usr/share/metainfo/tervano.metainfo.xml"; then fail "AppStream names a URL"; fi
if grep -rqiE "example\.(org|com|net)|github\.io" "$work/root/usr/share"; then fail "an invented address is shipped"; fi
# The shipped configuration has LF line ends.
if grep -q $'\r' "$work/root/etc/tervano/tervano.ini"; then fail "/etc/tervano/tervano.ini has CR LF line ends"; fi

step "lintian --pedantic"
lintian_out=$(lintian --pedantic --fail-on none "$deb" 2>&1 | grep -v "running with root privileges" || true)
[ -z "$lintian_out" ] || echo "$lintian_out"
# What lintian still says of a package built with the defaults, and why it stays:
# - required-field Maintainer: nobody was named (TERVANO_MAINTAINER), so the field is left
#   out rather than filled with an address no one reads;
# - bogus-mail-host-in-debian-changelog: for the same reason the changelog is signed by the
#   copyright holder with an empty address.
# Anything else fails.
unexplained=$(grep -vE "^E: tervano: required-field [^ ]+\.deb Maintainer\$|^E: tervano: bogus-mail-host-in-debian-changelog Equipe Tervano <> " <<<"$lintian_out" || true)
[ -z "$unexplained" ] || fail "lintian says more than the maintainer left out:"$'\n'"$unexplained"

step "desktop entry, metainfo and icons"
desktop-file-validate "$work/root/usr/share/applications/tervano.desktop" || fail "desktop-file-validate"
# The AppStream id is the desktop file's name without ".desktop". It is not a reverse domain
# name because the program has no domain to name; appstreamcli's warning about that is
# lowered to a note.
grep -q "<id>tervano</id>" "$work/root/usr/share/metainfo/tervano.metainfo.xml" || fail "AppStream id"
grep -q '<launchable type="desktop-id">tervano.desktop</launchable>' \
  "$work/root/usr/share/metainfo/tervano.metainfo.xml" || fail "AppStream launchable"
appstreamcli validate --pedantic --no-net --override=cid-desktopapp-is-not-rdns=info \
  "$work"/root/usr/share/metainfo/tervano.metainfo.xml || fail "appstreamcli validate"
# Each icon file holds a picture of its folder's size, with some opaque pixels.
/usr/bin/python3 - "$work/root/usr/share/icons/hicolor" <<'PY' || fail "icon files"
import pathlib, struct, sys
root = pathlib.Path(sys.argv[1])
sizes = sorted(int(p.name.split("x")[0]) for p in root.iterdir())
assert sizes == [16, 32, 48, 64, 128, 256], sizes
for side in sizes:
    data = (root / f"{side}x{side}" / "apps" / "tervano.png").read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", side
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    assert (width, height) == (side, side), (side, width, height)
    assert colour == 6, f"{side}: no alpha channel"
PY

step "installing with apt-get"
# Everything the package depends on is already here (scripts/install-deps.sh), so apt-get
# installs tervano alone and purging it restores the machine.
extra=$(apt-get install -s --no-install-recommends "$deb" 2>/dev/null | awk '/^Inst / && $2 != "tervano" {print $2}')
[ -z "$extra" ] || skip "installing would also bring in: $extra"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install "${apt_opts[@]}" "$deb" >/dev/null

[ "$(readlink -f /usr/bin/tervano)" = "$program_dir/tervano" ] || fail "/usr/bin/tervano does not lead to $program_dir/tervano"
[ -L /usr/bin/tervano ] && [ -x "$program_dir/tervano" ] && [ ! -L "$program_dir/tervano" ] || fail "program layout"
[ "$(readlink "$ini_link")" = "$conffile" ] || fail "$ini_link is not a link to $conffile"
dpkg-query -W -f='${Conffiles}\n' tervano | grep -q "^ $conffile " || fail "$conffile is not a conffile"
grep -q '^Arrec=' "$conffile" || fail "the shipped configuration names no table"

step "the console companion, installed beside the program"
[ "$(readlink -f /usr/bin/tervano-cli)" = "$program_dir/tervano-cli" ] || fail "/usr/bin/tervano-cli does not lead to $program_dir/tervano-cli"
(cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/tervano-cli --help) >"$work/out" 2>&1 || fail "tervano-cli --help: $(cat "$work/out")"
grep -q "^Uso: tervano-cli" "$work/out" || fail "tervano-cli --help said: $(cat "$work/out")"
# It reads the configuration beside the program, as the window does, without a display.
status=0
(cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/tervano-cli verificar) >"$work/out" 2>&1 || status=$?
[ "$status" = 0 ] || [ "$status" = 1 ] || fail "tervano-cli verificar ended with status $status: $(cat "$work/out")"
grep -q "^  Arquivo: $ini_link\$" "$work/out" || fail "tervano-cli verificar read another configuration: $(cat "$work/out")"

step "starting /usr/bin/tervano without a display"
status=0
(cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/tervano) >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 1 ] || fail "without a display tervano ended with status $status: $(cat "$work/err")"
grep -q "^Tervano precisa de uma sessão gráfica" "$work/err" || fail "without a display tervano said: $(cat "$work/err")"

step "starting /usr/bin/tervano on a private X server"
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
: >"$work/display" # there before Xvfb's shell opens it, for the loop below to read
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 100); do
  display=$(tr -d '\n' <"$work/display")
  [ -n "$display" ] && break
  sleep 0.1
done
[ -n "$display" ] || fail "Xvfb did not start"
export DISPLAY=":$display"
bus_address=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$work/bus.pid")
bus_pid=$(cat "$work/bus.pid")
export DBUS_SESSION_BUS_ADDRESS="$bus_address"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export QT_ACCESSIBILITY=1

# Starts the installed program from folder $1, waits for a visible window titled $2 and
# prints the accessible tree once an object's name contains $3.
start_and_read() {
  (cd "$1" && exec /usr/bin/tervano) >"$work/tervano.log" 2>&1 &
  app_pid=$!
  timeout 30 xdotool search --sync --onlyvisible --name "^$2\$" >"$work/window" ||
    fail "no window titled '$2' (log: $(cat "$work/tervano.log"))"
  xwininfo -id "$(head -n 1 "$work/window")" | grep -q "Map State: IsViewable" || fail "window '$2' not viewable"
  /usr/bin/python3 "$here/accessible_tree.py" tervano --timeout 30 --expect "$3" >"$work/tree" ||
    fail "the window never showed '$3'; it shows:"$'\n'"$(cat "$work/tree")"
}
# Presses a key in the window titled $1 and waits for the program to end with status 0.
press_and_wait_end() {
  local window
  window=$(xdotool search --onlyvisible --name "^$1\$" | head -n 1)
  xdotool windowfocus --sync "$window" key "$2"
  local status=0
  timeout 20 tail --pid="$app_pid" -f /dev/null || fail "tervano did not end after $2 in '$1'"
  wait "$app_pid" || status=$?
  app_pid=""
  [ "$status" = 0 ] || fail "tervano ended with status $status"
}

# 1. The administrator points the conffile at the municipality's table: the window shows
#    that path in its status bar.
table="$work/Arrecadação 2026/arrec.dbf"
mkdir -p "$(dirname "$table")"
"$gen_arrec" "$table" >/dev/null
sed -i "s|^Arrec=.*\$|Arrec=$table|" "$conffile"
start_and_read "$work" Tervano "$table"
status_text=$(awk -F'\t' '/^ *status bar\t/ {getline; sub(/^ */, "", $0); split($0, f, "\t"); print f[2]; exit}' "$work/tree")
[ "$status_text" = "$table" ] || fail "status bar shows '$status_text', expected '$table'"
press_and_wait_end Tervano Escape

# 2. A configuration without the entry, written through the program folder's link: the
#    program adds the default (its own real folder, not /usr/bin) to the file in /etc,
#    which stays a regular file with its other lines, and says the table is missing.
printf '; comentário do administrador\r\n[Path]\r\nOutra=1\r\n\r\n[Janela]\r\nx=2\r\n' >"$ini_link"
printf '; comentário do administrador\r\n[Path]\r\nOutra=1\r\nArrec=%s\r\n\r\n[Janela]\r\nx=2\r\n' \
  "$program_dir/arrec.dbf" >"$work/expected.ini"
start_and_read / "Atenção" "Não foi encontrado o arquivo '$program_dir/arrec.dbf'."
press_and_wait_end "Atenção" Return
[ -L "$ini_link" ] && [ "$(readlink "$ini_link")" = "$conffile" ] || fail "$ini_link is no longer the link to $conffile"
[ -f "$conffile" ] && [ ! -L "$conffile" ] || fail "$conffile is no longer a regular file"
cmp -s "$conffile" "$work/expected.ini" ||
  fail "$conffile after the program added its entry:"$'\n'"$(cat -A "$conffile")"
[ "$(stat -c %a "$conffile")" = 644 ] || fail "$conffile mode changed to $(stat -c %a "$conffile")"
[ "$(ls -A /etc/tervano)" = tervano.ini ] || fail "/etc/tervano holds more: $(ls -A /etc/tervano)"
[ "$(LC_ALL=C ls -A "$program_dir" | tr '\n' ' ')" = "tervano tervano-cli tervano.ini " ] || fail "$program_dir holds more: $(ls -A "$program_dir")"

kill "$bus_pid" "$xvfb_pid" 2>/dev/null || true
bus_pid="" xvfb_pid=""

step "purging"
DEBIAN_FRONTEND=noninteractive apt-get purge "${apt_opts[@]}" tervano >/dev/null
installed=0
if dpkg-query -W -f='${Status}\n' tervano 2>/dev/null | grep -Eq "installed|config-files|half"; then
  fail "dpkg still knows tervano after the purge"
fi
for p in "$program_dir" /etc/tervano /usr/bin/tervano /usr/bin/tervano-cli /usr/share/applications/tervano.desktop \
  /usr/share/metainfo/tervano.metainfo.xml /usr/share/man/man1/tervano.1.gz \
  /usr/share/doc/tervano /usr/share/icons/hicolor/256x256/apps/tervano.png; do
  if [ -e "$p" ] || [ -L "$p" ]; then fail "$p is left after the purge"; fi
done
echo "package test: passed ($(basename "$deb"), $(stat -c %s "$deb") bytes, ${SECONDS}s)"
