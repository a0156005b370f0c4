#!/bin/sh
# Builds the .deb from the installed tree with dpkg-deb, the same bytes for the same
# commit: every time is SOURCE_DATE_EPOCH, owners are root, modes are Debian's, and
# dpkg-deb writes the members in name order.
#
#   build-deb.sh BUILD_DIR STAGE_DIR CONTROL CONFFILES OUT.deb
#
# CONTROL is the control file with ${Installed-Size} and ${shlibs:Depends} still to fill.
set -eu
build=$1 stage=$2 control=$3 conffiles=$4 out=$5
: "${SOURCE_DATE_EPOCH:?SOURCE_DATE_EPOCH must be set}"
export LC_ALL=C

rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --strip >/dev/null
# Modes whatever the umask: folders and programs 755, every other file 644.
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -perm /111 -exec chmod 755 {} +
find "$stage" -type f ! -perm /111 -exec chmod 644 {} +

# Installed-Size in KiB as dpkg-gencontrol counts it: each regular file's size rounded up,
# 1 for every folder and link. A link is never followed, so /usr/bin/tervano does not
# count the program a second time.
size=$(find "$stage" -printf '%y %s\n' | awk '{ n += ($1 == "f") ? int(($2 + 1023) / 1024) : 1 } END { print n }')

mkdir "$stage/DEBIAN"

# The libraries the programs link, at the versions its symbols need. dpkg-shlibdeps finds
# the package's root by its DEBIAN folder and wants a debian/control where it runs.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/debian"
printf 'Source: tervano\n\nPackage: tervano\nArchitecture: any\n' >"$scratch/debian/control"
program=$(realpath "$stage/usr/lib/tervano/tervano")
console=$(realpath "$stage/usr/lib/tervano/tervano-cli")
depends=$(cd "$scratch" && dpkg-shlibdeps -O "$program" "$console" | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "build-deb.sh: dpkg-shlibdeps found no libraries" >&2; exit 1; }

sed -e "s/\${Installed-Size}/$size/" -e "s/\${shlibs:Depends}/$depends/" "$control" >"$stage/DEBIAN/control"
cp "$conffiles" "$stage/DEBIAN/conffiles"
# Checksums of the shipped files, conffiles aside (dpkg keeps their own), as dh_md5sums does.
sed 's|^/||' "$conffiles" >"$scratch/conffiles"
(cd "$stage" && find . -path ./DEBIAN -prune -o -type f -print | sed 's|^\./||' | sort |
  grep -vxF -f "$scratch/conffiles" | xargs -d '\n' md5sum) >"$stage/DEBIAN/md5sums"
chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/conffiles" "$stage/DEBIAN/md5sums"

find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
dpkg-deb --root-owner-group -Zxz --build "$stage" "$out" >/dev/null
