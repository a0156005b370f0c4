#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace tervano::common {

// The name a code page goes by in this program ("IBM850", "windows-1252", "Shift_JIS",
// "UTF-8") from its Windows number (850, 1252, 932, 65001); empty for a number it does not
// use.
QByteArray codePageName(int windowsNumber);

// The Windows number of a code page from any of its usual names, letter case ignored
// ("IBM850", "cp850", "windows-1252", "ISO-8859-2", "KOI8-R"); 0 for a name it does not know.
int codePageNumber(QByteArrayView name);

} // namespace tervano::common
