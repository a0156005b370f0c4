#!/usr/bin/env bash
# Signing of the Windows files: makes a throw-away code-signing certificate with openssl,
# packs the zip and the installer of build-win again through their build targets with it
# (packaging/windows/sign.sh, as scripts/build-windows.sh does given TERVANO_SIGN_PKCS12 and
# TERVANO_SIGN_PASSWORD_FILE), and checks with osslsigncode verify, against that certificate,
# that every .exe of the zip and the .msi carry a valid signature. The signed files stay in
# build-win, so that the Wine tests run after it install and start signed files; the test
# command packs them again unsigned at the end. Runs after scripts/build-windows.sh; skips
# when osslsigncode or openssl is missing. TERVANO_WIN_BUILD as in test_windows_ship.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tests/windows/wine-session.sh
session_frame "Windows signing test"
for tool in osslsigncode openssl python3; do
  command -v "$tool" >/dev/null || skip "no $tool (scripts/install-deps.sh --windows installs it)"
done
[ -f "$win_build/build.ninja" ] || fail "no $win_build (run scripts/build-windows.sh first)"

step "a throw-away certificate"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj "/CN=Prefeitura de Teste/O=Tervano" -addext "extendedKeyUsage=codeSigning" 2>/dev/null
printf 'senha de teste\n' >"$work/password"
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/test.p12" \
  -passout "file:$work/password"

step "the zip and the installer packed again, signed"
rm -f "$win_build"/tervano-*-win64.zip "$win_build"/tervano-*-x64.msi
TERVANO_SIGN_PKCS12=$work/test.p12 TERVANO_SIGN_PASSWORD_FILE=$work/password \
  cmake --build "$win_build" --target windows-zip windows-msi >"$work/pack.log" 2>&1 ||
  fail "packing failed: $(tail -5 "$work/pack.log")"
grep -q "tervano.exe: signed with test.p12" "$work/pack.log" || fail "the build did not sign tervano.exe"
session_artifact -win64.zip
zip=$artifact
session_artifact -x64.msi
msi=$artifact
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work/zip"

step "osslsigncode verify against the certificate"
for file in "$work"/zip/*.exe "$msi"; do
  osslsigncode verify -CAfile "$work/cert.pem" -in "$file" >"$work/verify.txt" 2>&1 ||
    fail "$(basename "$file") does not verify: $(tail -5 "$work/verify.txt")"
  grep -q "^Signature verification: ok" "$work/verify.txt" || fail "$(basename "$file"): no verified signature"
  grep -q "Subject: /CN=Prefeitura de Teste/O=Tervano" "$work/verify.txt" ||
    fail "$(basename "$file") is not signed with the test certificate"
  echo "$(basename "$file"): $(grep -c '^Signature verification: ok' "$work/verify.txt") signature verified"
done
# A file changed after signing no longer verifies.
cp "$work/zip/tervano.exe" "$work/changed.exe"
printf 'x' | dd of="$work/changed.exe" bs=1 seek=4096 conv=notrunc 2>/dev/null
if osslsigncode verify -CAfile "$work/cert.pem" -in "$work/changed.exe" >/dev/null 2>&1; then
  fail "a changed tervano.exe still verifies"
fi
echo "PASS Windows signing test"
