#!/bin/sh
# windows-text.sh IN OUT ENCODING
# Writes the UTF-8 text file IN as Notepad on Windows reads it: CR LF line ends, in
# ENCODING (WINDOWS-1252), or in UTF-8 with a byte-order mark when ENCODING is UTF-8-BOM.
# A character the encoding lacks fails the build rather than turn into "?".
set -eu
in=$1 out=$2 encoding=$3
tmp=$out.tmp
if [ "$encoding" = UTF-8-BOM ]; then
  { printf '\357\273\277'; sed 's/$/\r/' "$in"; } > "$tmp"
else
  iconv -f UTF-8 -t "$encoding" "$in" | sed 's/$/\r/' > "$tmp"
fi
mv "$tmp" "$out"
