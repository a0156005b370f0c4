#!/bin/sh
# sign.sh FILE|FOLDER...
# Signs each file named (a Windows program or installer), and each .exe of each folder named,
# in place with Authenticode, SHA-256, through osslsigncode, when TERVANO_SIGN_PKCS12 names the
# municipality's PKCS#12 certificate and TERVANO_SIGN_PASSWORD_FILE a file holding its
# password. Without them the files stay unsigned, and the script says so.
set -eu
if [ -n "${TERVANO_SIGN_PKCS12:-}" ]; then
  [ -r "$TERVANO_SIGN_PKCS12" ] || { echo "cannot read the certificate $TERVANO_SIGN_PKCS12" >&2; exit 1; }
  if [ -z "${TERVANO_SIGN_PASSWORD_FILE:-}" ] || [ ! -r "$TERVANO_SIGN_PASSWORD_FILE" ]; then
    echo "TERVANO_SIGN_PASSWORD_FILE must name a readable file holding the certificate's password" >&2
    exit 1
  fi
fi
sign_one() {
  if [ -z "${TERVANO_SIGN_PKCS12:-}" ]; then
    echo "$(basename "$1"): not signed (no certificate given in TERVANO_SIGN_PKCS12)"
    return
  fi
  rm -f "$1.signed"
  osslsigncode sign -pkcs12 "$TERVANO_SIGN_PKCS12" -readpass "$TERVANO_SIGN_PASSWORD_FILE" -h sha256 \
    -n Tervano -in "$1" -out "$1.signed" >/dev/null
  mv "$1.signed" "$1"
  echo "$(basename "$1"): signed with $(basename "$TERVANO_SIGN_PKCS12")"
}
for target in "$@"; do
  if [ -d "$target" ]; then
    for program in "$target"/*.exe; do
      [ -f "$program" ] && sign_one "$program"
    done
  else
    sign_one "$target"
  fi
done
