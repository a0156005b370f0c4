/*
 * Translates between Windows code page numbers and names by scanning two constant tables. The
 * first table gives one name per number and serves both directions; the second only adds names
 * that can be read. A name found in neither table may still be a prefix followed by a number,
 * which counts only if the first table has it.
 */
#include "common/codepagenames.h"

namespace tervano::common {

namespace {

struct NamedPage
{
    int number;
    const char* name;
};

// The program's own name for each page it uses.
constexpr NamedPage ownNames[] = {
    {437, "IBM437"},
    {737, "IBM737"},
    {850, "IBM850"},
    {852, "IBM852"},
    {855, "IBM855"},
    {857, "IBM857"},
    {860, "IBM860"},
    {861, "IBM861"},
    {862, "IBM862"},
    {863, "IBM863"},
    {864, "IBM864"},
    {865, "IBM865"},
    {866, "IBM866"},
    {869, "IBM869"},
    {874, "windows-874"},
    {932, "Shift_JIS"},
    {936, "GBK"},
    {949, "windows-949"},
    {950, "Big5"},
    {1250, "windows-1250"},
    {1251, "windows-1251"},
    {1252, "windows-1252"},
    {1253, "windows-1253"},
    {1254, "windows-1254"},
    {1255, "windows-1255"},
    {1256, "windows-1256"},
    {1257, "windows-1257"},
    {1258, "windows-1258"},
    {10000, "macintosh"},
    {10006, "x-mac-greek"},
    {10007, "x-mac-cyrillic"},
    {10029, "x-mac-centraleurope"},
    {65001, "UTF-8"},
};

// Other names of pages the system converts, which a .cpg file may give.
constexpr NamedPage otherNames[] = {
    {28591, "ISO-8859-1"}, {28591, "latin1"},     {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"}, {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"}, {28599, "ISO-8859-9"}, {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"},
    {20866, "KOI8-R"},     {21866, "KOI8-U"},     {20932, "EUC-JP"},      {51949, "EUC-KR"},
    {936, "GB2312"},       {932, "Shift-JIS"},    {932, "SJIS"},          {10000, "x-mac-roman"},
    {65001, "UTF8"},
};

} // namespace

// A number found only among the other names, such as 28591, gives an empty result here even though
// codePageNumber() can return it.
QByteArray codePageName(int windowsNumber)
{
    for (const NamedPage& page : ownNames) {
        if (page.number == windowsNumber)
            return QByteArray(page.name);
    }
    return {};
}

int codePageNumber(QByteArrayView name)
{
    // Both sides are lowered before comparing, so " Latin1 " becomes "latin1" and gives 28591. An
    // empty name matches nothing and ends as 0.
    const QByteArray wanted = name.trimmed().toByteArray().toLower();
    for (const NamedPage& page : ownNames) {
        if (QByteArray(page.name).toLower() == wanted)
            return page.number;
    }
    for (const NamedPage& page : otherNames) {
        if (QByteArray(page.name).toLower() == wanted)
            return page.number;
    }
    // "cp850", "windows-1252", "IBM437", "ibm-850": the number itself, when it is one in use.
    for (const char* prefix : {"windows-", "ibm-", "ibm", "cp"}) {
        // "cp850" leaves "850" and gives 850. A remainder that is not a number, as in "cp" alone,
        // moves on to the next prefix.
        if (wanted.startsWith(prefix)) {
            bool ok = false;
            const int number = wanted.mid(qsizetype(qstrlen(prefix))).toInt(&ok);
            // Only numbers in the first table pass: "cp28591" parses as a number but still gives
            // 0.
            if (ok && !codePageName(number).isEmpty())
                return number;
        }
    }
    // Neither table has a page numbered 0, so it cannot be mistaken for a match.
    return 0;
}

} // namespace tervano::common
