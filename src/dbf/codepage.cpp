/*
 * Settles which text encoding a table's character data is read with, and keeps a note of where
 * that answer came from. codePageForTable asks in a fixed order: a .cpg file beside the table,
 * then the header's language driver byte, then the default. The two lookups return an empty name
 * for "unknown", and the helpers decodable and holdable turn such names away, so that the next
 * source gets its turn. The reason for passing over a .cpg travels along in the result even when a
 * later source wins.
 */
#include "dbf/codepage.h"

#include "common/codepagenames.h"
#include "common/platform.h"
#include "dbf/tablefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace tervano::dbf {

namespace {

bool decodable(const QByteArray& name)
{
    return !name.isEmpty() && common::platform::TextCodec(name).isValid();
}

// A table's field names, numbers and dates are ASCII bytes: an encoding that writes them
// otherwise (UTF-16, UTF-32, EBCDIC) cannot be the one its texts are stored in.
bool holdable(const QByteArray& name)
{
    if (!decodable(name))
        return false;
    // In UTF-16 each of these characters takes two bytes and in EBCDIC the letters have other
    // values, so either result differs from the probe. UTF-8 passes, because it writes ASCII
    // unchanged.
    static constexpr char probe[] = "PA_ARREC 0123456789.-+ abcxyzABCXYZ";
    bool complete = false;
    const QByteArray encoded =
        common::platform::TextCodec(name).encode(QString::fromLatin1(probe), &complete);
    return complete && encoded == QByteArrayView(probe);
}

} // namespace

QByteArray defaultCodePageName()
{
    return QByteArrayLiteral("windows-1252");
}

QByteArray codePageForLanguageDriver(quint8 ldid)
{
    int number = 0;
    switch (ldid) {
    case 0x01:
    case 0x09:
    case 0x0B:
    case 0x0D:
    case 0x0F:
    case 0x11:
    case 0x15:
    case 0x18:
    case 0x19:
    case 0x1B:
        number = 437;
        break;
    case 0x02:
    case 0x0A:
    case 0x0E:
    case 0x10:
    case 0x12:
    case 0x14:
    case 0x16:
    case 0x1A:
    case 0x1D:
    case 0x25:
    case 0x37:
        number = 850;
        break;
    case 0x03:
    case 0x57:
    case 0x58:
    case 0x59:
        number = 1252;
        break;
    case 0x04:
        number = 10000;
        break;
    case 0x08:
    case 0x17:
    case 0x66:
        number = 865;
        break;
    case 0x13:
    case 0x7B:
        number = 932;
        break;
    case 0x1C:
    case 0x6C:
        number = 863;
        break;
    case 0x1F:
    case 0x22:
    case 0x23:
    case 0x40:
    case 0x64:
    case 0x87:
        number = 852;
        break;
    case 0x24:
        number = 860;
        break;
    case 0x26:
    case 0x65:
        number = 866;
        break;
    case 0x4D:
    case 0x7A:
        number = 936;
        break;
    case 0x4E:
    case 0x79:
        number = 949;
        break;
    case 0x4F:
    case 0x78:
        number = 950;
        break;
    case 0x50:
    case 0x7C:
        number = 874;
        break;
    case 0x67:
        number = 861;
        break;
    case 0x6A:
    case 0x86:
        number = 737;
        break;
    case 0x6B:
    case 0x88:
        number = 857;
        break;
    case 0x7D:
        number = 1255;
        break;
    case 0x7E:
        number = 1256;
        break;
    case 0x96:
        number = 10007;
        break;
    case 0x97:
        number = 10029;
        break;
    case 0x98:
        number = 10006;
        break;
    case 0xC8:
        number = 1250;
        break;
    case 0xC9:
        number = 1251;
        break;
    case 0xCA:
        number = 1254;
        break;
    case 0xCB:
        number = 1253;
        break;
    case 0xCC:
        number = 1257;
        break;
    default:
        // An unlisted byte, 0x00 among them, gives an empty name, which sends codePageForTable on
        // to the default.
        return {};
    }
    return common::codePageName(number);
}

QByteArray codePageFromCpgText(QByteArrayView text)
{
    // The upper-case copy serves only the comparisons; the fallback at the end goes back to the
    // text as written.
    QByteArray t = text.trimmed().toByteArray().toUpper();
    // At most one prefix is removed: "ANSI 1252" and "CP1252" both leave "1252".
    for (const char* prefix : {"ANSI ", "OEM ", "CP", "WINDOWS-", "IBM"}) {
        if (t.startsWith(prefix)) {
            t = t.mid(qstrlen(prefix)).trimmed();
            break;
        }
    }
    if (t == "UTF-8" || t == "UTF8")
        return QByteArrayLiteral("UTF-8");
    // This has to precede the number parsing, which would take "88591" for code page number 88591.
    if (t == "88591" || t == "8859_1" || t == "ISO-8859-1" || t == "ISO88591" || t == "LATIN1")
        return QByteArrayLiteral("ISO-8859-1");
    bool ok = false;
    const int number = t.toInt(&ok);
    if (ok)
        return common::codePageName(number);
    const QByteArray asIs = text.trimmed().toByteArray();
    return holdable(asIs) ? asIs : QByteArray();
}

CodePage codePageForTable(const QString& tablePath, quint8 languageDriver)
{
    const QFileInfo info(tablePath);
    const QDir dir = info.absoluteDir();
    // Only the last extension is dropped, so "a.b.dbf" looks for "a.b.cpg".
    const QString base = info.completeBaseName();
    QString ignored;
    for (const QString& extension : {u".cpg"_s, u".CPG"_s, u".Cpg"_s}) {
        const QString cpgPath = dir.filePath(base + extension);
        const std::optional<QByteArray> text = readSmallRegularFile(cpgPath, 256);
        if (!text)
            continue;
        const QByteArray name = codePageFromCpgText(*text);
        // A number in the file became a name without any test, so the name must prove itself here
        // before it is used.
        if (holdable(name))
            return {name, u"cpg"_s, {}};
        // The first rejected file supplies the reason, and later spellings do not overwrite it.
        // The quoted text is cut to 64 bytes and read as Latin-1, which has a character for any
        // byte.
        if (ignored.isEmpty())
            ignored = u"%1 names \"%2\", unknown or not a single-byte-compatible encoding: ignored"_s.arg(
                QFileInfo(cpgPath).fileName(), QString::fromLatin1(text->trimmed().left(64)));
    }
    const QByteArray fromDriver = codePageForLanguageDriver(languageDriver);
    if (decodable(fromDriver))
        return {fromDriver, u"language driver 0x%1"_s.arg(languageDriver, 2, 16, QLatin1Char('0')), ignored};
    return {defaultCodePageName(), u"default"_s, ignored};
}

} // namespace tervano::dbf
