#!/bin/sh
# make-msi.sh STAGE VERSION OUT.msi
# Builds the installer from tervano.wxs with wixl, in STAGE (the folder holding tervano.exe,
# tervano.ini, guia-ti.txt and tervano.ico), then adds with msibuild what wixl cannot write:
#  - the IniFile rows that write Arrec=[ARREC] and Indice=[INDICE] into tervano.ini, and the
#    actions that write and remove ini entries;
#  - the configuration's components made permanent, the shipped tervano.ini also never
#    overwritten: an upgrade, a repair or an uninstall leaves the file as IT left it;
#  - the conditions that write [ARREC] and [INDICE] only when the property is given, so an
#    upgrade without it keeps the entry already configured;
#  - a rebuild of the installed version replacing it, as a newer version does, instead of
#    installing beside it as a second product over the same files.
set -eu
stage=$1 version=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
tmp=$out.tmp
rm -f "$tmp"
(cd "$stage" && wixl -a x64 -D Version="$version" -o "$tmp" "$here/tervano.wxs" 2>&1 |
  grep -v -e 'unimplemented' -e '^$' >&2 || true)
[ -s "$tmp" ] || { echo "wixl made no installer" >&2; exit 1; }
# Component attributes: 256 = 64-bit, 16 = permanent, 128 = never overwrite.
msibuild "$tmp" -q "CREATE TABLE \`IniFile\` (\`IniFile\` CHAR(72) NOT NULL, \`FileName\` CHAR(255) NOT NULL LOCALIZABLE, \`DirProperty\` CHAR(72), \`Section\` CHAR(96) NOT NULL LOCALIZABLE, \`Key\` CHAR(128) NOT NULL LOCALIZABLE, \`Value\` CHAR(255) NOT NULL LOCALIZABLE, \`Action\` SHORT NOT NULL, \`Component_\` CHAR(72) NOT NULL PRIMARY KEY \`IniFile\`)"
msibuild "$tmp" -q "INSERT INTO \`IniFile\` (\`IniFile\`, \`FileName\`, \`DirProperty\`, \`Section\`, \`Key\`, \`Value\`, \`Action\`, \`Component_\`) VALUES ('ArrecEntry', 'tervano.ini', 'INSTALLDIR', 'Path', 'Arrec', '[ARREC]', 0, 'ConfiguredTable')"
msibuild "$tmp" -q "INSERT INTO \`IniFile\` (\`IniFile\`, \`FileName\`, \`DirProperty\`, \`Section\`, \`Key\`, \`Value\`, \`Action\`, \`Component_\`) VALUES ('IndiceEntry', 'tervano.ini', 'INSTALLDIR', 'Path', 'Indice', '[INDICE]', 0, 'ConfiguredIndex')"
msibuild "$tmp" -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveIniValues', 3100)"
msibuild "$tmp" -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteIniValues', 5100)"
msibuild "$tmp" -q "UPDATE \`Component\` SET \`Attributes\` = 400 WHERE \`Component\` = 'Configuration'"
msibuild "$tmp" -q "UPDATE \`Component\` SET \`Attributes\` = 272, \`Condition\` = 'ARREC' WHERE \`Component\` = 'ConfiguredTable'"
msibuild "$tmp" -q "UPDATE \`Component\` SET \`Attributes\` = 272, \`Condition\` = 'INDICE' WHERE \`Component\` = 'ConfiguredIndex'"
# A long file name needs an 8.3 one before it ("short|long"), which wixl does not write.
msibuild "$tmp" -q "UPDATE \`Shortcut\` SET \`Name\` = 'GUIATI.LNK|Tervano - guia de TI' WHERE \`Shortcut\` = 'GuideShortcut'"
# Upgrade attributes: 1 = migrate features, 512 = the maximum version itself included.
# The attributes are part of the row's key: the row is written again.
upgrade_code=$(msiinfo export "$tmp" Upgrade | tr -d '\r' | awk -F '\t' '$7 == "WIX_UPGRADE_DETECTED" { print $1 }')
[ -n "$upgrade_code" ] || { echo "wixl wrote no upgrade row" >&2; exit 1; }
msibuild "$tmp" -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'WIX_UPGRADE_DETECTED'"
msibuild "$tmp" -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ('$upgrade_code', '$version', 513, 'WIX_UPGRADE_DETECTED')"
mv "$tmp" "$out"
