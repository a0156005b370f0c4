#!/usr/bin/env bash
# Tries the README's Quick start as on a new Debian 12 machine: makes a minimal Debian 12
# root with mmdebstrap from the Debian archives this machine's own apt sources name, clones
# the committed tree into it and runs there, as root with /proc, /sys and /dev bound:
#   1. the run command (bash scripts/run.sh) on a private Xvfb, until the main window shows;
#   2. the test command (bash scripts/test.sh, with CI=true as CI runs it).
# It prints each stage's time and ends with the test command's own exit status.
#
#   scripts/test-fresh.sh [--cold] [--keep]
#
# By default the new root sees this machine's static-Qt cache for Windows read-only (so a run
# takes about half an hour, not about an hour); --cold leaves it out and the root builds its
# own. --keep leaves the root in place afterwards. The base root and the downloaded packages
# are cached in TERVANO_FRESH_CACHE (~/.cache/tervano-fresh by default) between runs; the
# root itself lives in TERVANO_FRESH_DIR (/var/tmp/tervano-fresh by default). Needs root.
# Not part of the test command: it takes as long as two of them.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

cold=0 keep=0
for arg in "$@"; do
  case "$arg" in
    --cold) cold=1 ;;
    --keep) keep=1 ;;
    -h | --help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "usage: $0 [--cold] [--keep]" >&2; exit 2 ;;
  esac
done
[ "$(id -u)" -eq 0 ] || { echo "test-fresh.sh: needs root (it makes a root file system and mounts into it)" >&2; exit 2; }

start=$SECONDS
stage_start=$SECONDS
stage_done() {
  echo "== fresh machine: $1: $((SECONDS - stage_start)) s"
  stage_start=$SECONDS
}

bash scripts/install-deps.sh mmdebstrap
cache=${TERVANO_FRESH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tervano-fresh}
work=${TERVANO_FRESH_DIR:-/var/tmp/tervano-fresh}
root=$work/root
mkdir -p "$cache/archives" "$work"

# The machine's own Debian archives: its mirror, its suites (bookworm, -updates, -security).
mapfile -t sources < <(apt-get indextargets \
  --format '$(ORIGIN)|$(TARGET_OF)|$(COMPONENT)|$(REPO_URI)|$(RELEASE)|$(CODENAME)' |
  awk -F'|' '$1 == "Debian" && $2 == "deb" && $3 == "main" {print $4 "|" $5 "|" $6}' | sort -u)
[ ${#sources[@]} -gt 0 ] || { echo "test-fresh.sh: no Debian archive among this machine's apt sources" >&2; exit 1; }
# The release's own codename, not that of its -updates or -security suites.
suite=$(cut -d'|' -f3 <<<"${sources[0]}")
suite=${suite%%-*}
[ "$suite" = bookworm ] || echo "test-fresh.sh: this machine's archive is $suite, not bookworm: using it" >&2
mirrors=()
for s in "${sources[@]}"; do
  IFS='|' read -r uri release _ <<<"$s"
  mirrors+=("deb $uri $release main")
done

# Everything mounted below the root, deepest first; the root is removed only once none is left.
unmount_all() {
  local target
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ] && kill -9 "$pid" 2>/dev/null || true
  done
  sleep 1
  while target=$(findmnt -rn -o TARGET | grep -F "$root/" | sort -r | head -1) && [ -n "$target" ]; do
    umount -l "$target" || break
  done
}
xvfb_pid=""
cleanup() {
  set +e
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  unmount_all
  if [ "$keep" = 1 ]; then
    echo "The root stays in $root"
  elif findmnt -rn -o TARGET | grep -qF "$root/"; then
    echo "test-fresh.sh: something is still mounted below $root: not removing it" >&2
  else
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT

# The base: Debian 12's minimal system with git (the README's prerequisites: root, access to
# Debian's archive, git), made once per set of mirrors and kept as a tarball.
key=$(printf '%s\n' "${mirrors[@]}" | sha256sum | cut -c1-10)
base=$cache/base-$suite-$key.tar
if [ ! -s "$base" ]; then
  # mmdebstrap tells a tarball from a folder by the name's ending.
  mmdebstrap --quiet --variant=minbase --include=git,ca-certificates "$suite" "$base.part.tar" \
    "${mirrors[@]}"
  mv "$base.part.tar" "$base"
fi
unmount_all
rm -rf --one-file-system "$root"
mkdir -p "$root"
tar -C "$root" -xf "$base"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp /etc/hosts "$root/etc/hosts"
stage_done "base root ($base)"

mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys"
mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev"
# Downloaded packages kept between runs: only the download is saved, every install still runs.
mkdir -p "$root/var/cache/apt/archives"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"

# A clean clone of the committed tree, with the shared fixtures beside it as CI has them.
mkdir -p "$root/srv/tervano"
git clone --quiet --no-local "$repo" "$root/srv/tervano/main"
if [ -d "$repo/../shared" ]; then
  mkdir -p "$root/srv/tervano/shared"
  mount --bind "$repo/../shared" "$root/srv/tervano/shared"
  mount -o remount,bind,ro "$root/srv/tervano/shared"
fi
if [ "$cold" = 0 ]; then
  prefix=$(bash scripts/build-windows.sh --print-prefix)
  if [ -f "$prefix/.complete-haru" ]; then
    inside=/root/.cache/tervano-win/$(basename "$prefix")
    mkdir -p "$root$inside"
    mount --bind "$prefix" "$root$inside"
    mount -o remount,bind,ro "$root$inside"
    echo "Static Qt for Windows from this machine's cache, read-only: $prefix"
  else
    echo "No complete static Qt in this machine's cache ($prefix): the run builds its own"
  fi
fi
stage_done "clone and mounts"

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG="${LANG:-C.UTF-8}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

# 1. The run command, on an X server of this machine's own: the root reaches it through
# the abstract socket the two share.
display_file=$(mktemp)
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$display_file" </dev/null >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
display=:$(cat "$display_file")
rm -f "$display_file"
run_log=$work/run.log
in_root DISPLAY="$display" bash -c 'cd /srv/tervano/main && exec bash scripts/run.sh' >"$run_log" 2>&1 </dev/null &
run_pid=$!
shown=0
while kill -0 "$run_pid" 2>/dev/null; do
  if DISPLAY=$display xdotool search --onlyvisible --name '^Tervano$' >/dev/null 2>&1; then
    shown=1
    break
  fi
  sleep 2
done
if [ "$shown" = 1 ]; then
  stage_done "run command, until the main window showed"
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ] &&
      [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = tervano ] && kill "$pid" 2>/dev/null || true
  done
  wait "$run_pid" 2>/dev/null || true
else
  tail -40 "$run_log"
  stage_done "run command FAILED: no main window (log: $run_log)"
  exit 1
fi
kill "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""

# 2. The test command, as CI runs it.
status=0
in_root CI=true bash -c 'cd /srv/tervano/main && exec bash scripts/test.sh' </dev/null || status=$?
stage_done "test command (exit status $status)"
echo "== fresh machine: total $((SECONDS - start)) s; the test command exited with $status"
exit "$status"
