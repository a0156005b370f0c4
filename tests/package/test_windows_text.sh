#!/bin/sh
# packaging/windows/windows-text.sh: CR LF line ends in the target code page, and a
# character the code page lacks fails with the earlier output left in place (sh has no
# pipefail: a pipeline would have moved a file cut at that character into place).
set -eu
script=$(cd "$(dirname "$0")/../.." && pwd)/packaging/windows/windows-text.sh
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

printf 'Olá, ação\nfim\n' >"$dir/good.txt"
sh "$script" "$dir/good.txt" "$dir/good.out" WINDOWS-1252 || fail "a text Windows-1252 holds was refused"
printf 'Ol\341, a\347\343o\r\nfim\r\n' >"$dir/expected"
cmp -s "$dir/good.out" "$dir/expected" || fail "not Windows-1252 with CR LF: $(od -c "$dir/good.out")"

sh "$script" "$dir/good.txt" "$dir/bom.out" UTF-8-BOM || fail "UTF-8 with a byte-order mark was refused"
printf '\357\273\277Ol\303\241, a\303\247\303\243o\r\nfim\r\n' >"$dir/expected"
cmp -s "$dir/bom.out" "$dir/expected" || fail "not UTF-8 with its mark and CR LF: $(od -c "$dir/bom.out")"

printf 'antes\n\316\251mega\n' >"$dir/bad.txt"
printf 'earlier build\n' >"$dir/bad.out"
if sh "$script" "$dir/bad.txt" "$dir/bad.out" WINDOWS-1252 2>"$dir/err"; then
  fail "a character Windows-1252 lacks did not fail"
fi
[ "$(cat "$dir/bad.out")" = "earlier build" ] || fail "the output was replaced: $(od -c "$dir/bad.out")"
[ -z "$(find "$dir" -name '*.tmp*')" ] || fail "a temporary file was left: $(ls "$dir")"
grep -q "cannot hold" "$dir/err" || fail "no reason given: $(cat "$dir/err")"
echo "windows-text.sh: ok"
