#!/bin/sh
# windows-text.sh IN OUT ENCODING
# Writes the UTF-8 text file IN as Notepad on Windows reads it: CR LF line ends, in
# ENCODING (WINDOWS-1252), or in UTF-8 with a byte-order mark when ENCODING is UTF-8-BOM.
# A character the encoding lacks fails the build rather than turn into "?"; OUT is then
# left as it was.
set -eu
in=$1 out=$2 encoding=$3
tmp=$out.tmp
trap 'rm -f "$tmp" "$tmp.1"' EXIT
if [ "$encoding" = UTF-8-BOM ]; then
  { printf '\357\273\277'; sed 's/$/\r/' "$in"; } >"$tmp"
else
  # Each step on its own: sh has no pipefail, and iconv stops at the first character the
  # encoding lacks.
  if ! iconv -f UTF-8 -t "$encoding" "$in" >"$tmp.1"; then
    echo "windows-text.sh: $in has a character $encoding cannot hold" >&2
    exit 1
  fi
  sed 's/$/\r/' "$tmp.1" >"$tmp"
fi
mv "$tmp" "$out"
