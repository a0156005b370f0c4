#!/bin/sh
# sign.sh FILE
# Signs FILE (a Windows program or installer) in place with Authenticode, SHA-256, through
# osslsigncode, when TERVANO_SIGN_PKCS12 names the municipality's PKCS#12 certificate and
# TERVANO_SIGN_PASSWORD_FILE a file holding its password; without them FILE stays unsigned
# and the script says so.
set -eu
file=$1
if [ -z "${TERVANO_SIGN_PKCS12:-}" ]; then
  echo "$(basename "$file"): not signed (no TERVANO_SIGN_PKCS12 certificate given)"
  exit 0
fi
[ -r "$TERVANO_SIGN_PKCS12" ] || { echo "cannot read the certificate $TERVANO_SIGN_PKCS12" >&2; exit 1; }
if [ -z "${TERVANO_SIGN_PASSWORD_FILE:-}" ] || [ ! -r "$TERVANO_SIGN_PASSWORD_FILE" ]; then
  echo "TERVANO_SIGN_PASSWORD_FILE must name a readable file holding the certificate's password" >&2
  exit 1
fi
rm -f "$file.signed"
osslsigncode sign -pkcs12 "$TERVANO_SIGN_PKCS12" -readpass "$TERVANO_SIGN_PASSWORD_FILE" -h sha256 \
  -n Tervano -in "$file" -out "$file.signed" >/dev/null
mv "$file.signed" "$file"
echo "$(basename "$file"): signed with $(basename "$TERVANO_SIGN_PKCS12")"
