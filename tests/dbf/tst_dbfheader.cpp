// The header parser, code pages and field values, from bytes.
#include "common/failure.h"
#include "dbf/codepage.h"
#include "dbf/dbfbytes.h"
#include "dbf/dbfheader.h"
#include "dbf/fielddecoder.h"
#include "devkit/dbfwriter.h"
#include "lookup/keymatcher.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

using namespace Qt::StringLiterals;
using namespace tervano::lookup;
using namespace tervano::dbf;
using namespace tervano::devkit;

namespace {

// Each record takes 1 flag byte + 10 + 8 = 19 bytes. The header takes 32 bytes, two descriptors of
// 32 and a terminator, 97 in all, so with two records and the end-of-file byte the table has 97 +
// 38 + 1 = 136 bytes. The tests below patch it at fixed offsets and count on these sizes.
QByteArray twoFieldTable()
{
    DbfWriter w({{"PA_ARREC", 'C', 10, 0}, {"VALOR", 'N', 8, 2}});
    return w.table({{u"123"_s, u"12.50"_s}, {u"456"_s, u""_s}});
}

using tervano::dbf::bytes::putLe16;
using tervano::dbf::bytes::putLe32;

} // namespace

// Qt Test ties each slot to the slot of the same name with _data, which supplies its rows. The
// header tests patch bytes made by DbfWriter or laid out by hand; the value and matching tests
// skip the parser and fill a DbfHeader with a single field.
class TestDbfHeader : public QObject
{
    Q_OBJECT

private slots:
    void parsesWrittenTable();
    void fieldNamesIgnoreCaseAndGarbageAfterNul();
    void recordsToRead_data();
    void recordsToRead();
    void damaged_data();
    void damaged();
    void noTerminatorStopsAtHeaderLength();
    void clipperLongCharacterField();
    void visualFoxProNullFlags();
    void languageDrivers_data();
    void languageDrivers();
    void cpgTexts_data();
    void cpgTexts();
    void values_data();
    void values();
    void numbersIgnoreTheUserLocale();
    void numericKeyRanges_data();
    void numericKeyRanges();
    void numericMatching_data();
    void numericMatching();
    void characterMatching_data();
    void characterMatching();
};

void TestDbfHeader::parsesWrittenTable()
{
    const QByteArray bytes = twoFieldTable();
    const DbfHeader h = parseDbfHeader(bytes, bytes.size());
    QCOMPARE(h.version, quint8(0x03));
    QCOMPARE(h.languageDriver, quint8(0x57));
    QCOMPARE(h.recordCount, 2u);
    QCOMPARE(h.headerLength, 32 + 64 + 1);
    QCOMPARE(h.recordLength, 19);
    QCOMPARE(h.fields.size(), size_t(2));
    // The first byte of a record is the deletion flag, so PA_ARREC starts at 1 and VALOR at 1 + 10
    // = 11.
    QCOMPARE(h.fields[1].offset, 11);
    QCOMPARE(h.fields[1].decimals, 2);
    QCOMPARE(h.recordsToRead(bytes.size()), 2);
}

void TestDbfHeader::fieldNamesIgnoreCaseAndGarbageAfterNul()
{
    QByteArray bytes = twoFieldTable();
    bytes[32 + 9] = 'X'; // "PA_ARREC\0X": what follows the NUL is not part of the name
    const DbfHeader h = parseDbfHeader(bytes, bytes.size());
    QCOMPARE(h.fieldIndex(u"pa_arrec"), 0);
    QCOMPARE(h.fieldIndex(u"Valor"), 1);
    // A name the table lacks gives -1, not an exception.
    QCOMPARE(h.fieldIndex(u"pa_vrparc"), -1);
}

// The answer is the smaller of the header's count and the whole records that fit after the header.
// Chopping 10 bytes leaves 126, and (126 - 97) / 19 gives 1 whole record; chopping 1 removes just
// the end-of-file byte and leaves 38 bytes, still 2 records.
void TestDbfHeader::recordsToRead_data()
{
    QTest::addColumn<int>("headerCount");
    QTest::addColumn<int>("chop");
    QTest::addColumn<int>("expected");
    QTest::newRow("as written") << 2 << 0 << 2;
    QTest::newRow("header counts fewer: being appended") << 1 << 0 << 1;
    QTest::newRow("header counts more than the file holds") << 9 << 0 << 2;
    QTest::newRow("trailing partial record ignored") << 2 << 10 << 1;
    QTest::newRow("no end-of-file byte") << 2 << 1 << 2;
    QTest::newRow("count zero") << 0 << 0 << 0;
}

void TestDbfHeader::recordsToRead()
{
    QFETCH(int, headerCount);
    QFETCH(int, chop);
    QFETCH(int, expected);
    QByteArray bytes = twoFieldTable();
    // The record count is a little-endian 32-bit number at offset 4. It is patched while the file
    // size stays the same, so the two sources can disagree.
    putLe32(bytes, 4, quint32(headerCount));
    bytes.chop(chop);
    QCOMPARE(parseDbfHeader(bytes, bytes.size()).recordsToRead(bytes.size()), expected);
}

// Each row breaks one thing in a good table. Offset 8 holds the header length and offset 10 the
// record length, both 16 bits, low byte first. The flag cut is true where the bytes end before
// what they promise, which more writing could cure, and false where the declared sizes contradict
// each other however long the file gets.
void TestDbfHeader::damaged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("cut");           // what a file still being written looks like too
    const QByteArray good = twoFieldTable(); // 97-byte header, 19-byte records, 136 bytes
    QTest::newRow("empty file") << QByteArray() << u"o arquivo está vazio"_s << true;
    QTest::newRow("shorter than a header")
        << good.left(20) << u"o arquivo é curto demais para uma tabela dBase (20 bytes)"_s << true;
    QByteArray longHeader = good;
    putLe16(longHeader, 8, 5000);
    QTest::newRow("header longer than the file")
        << longHeader << u"o cabeçalho declara 5000 bytes, mas o arquivo tem só 136"_s << true;
    QByteArray zeroRecord = good;
    putLe16(zeroRecord, 10, 0);
    QTest::newRow("record length zero") << zeroRecord << u"o tamanho de registro declarado é zero"_s << false;
    QByteArray shortRecord = good;
    // The fields still need 1 + 10 + 8 = 19 bytes, the flag byte included, which is where the 19
    // in the message comes from.
    putLe16(shortRecord, 10, 12);
    QTest::newRow("fields run past the record")
        << shortRecord << u"os campos somam 19 bytes, mais que o registro de 12 bytes"_s << false;
    QByteArray tinyHeader = good;
    putLe16(tinyHeader, 8, 10);
    QTest::newRow("header length below 32")
        << tinyHeader << u"o cabeçalho declara um tamanho impossível (10 bytes)"_s << false;
    QByteArray wideField = good;
    // Byte 16 of the second descriptor is VALOR's length. It has to be read as unsigned: 1 + 10 +
    // 200 = 211, whereas a signed char would turn 200 into -56 and hide the overrun.
    wideField[32 + 32 + 16] = char(200);
    QTest::newRow("a field far too wide")
        << wideField << u"os campos somam 211 bytes, mais que o registro de 19 bytes"_s << false;
}

void TestDbfHeader::damaged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QFETCH(bool, cut);
    try {
        parseDbfHeader(bytes, bytes.size());
        // Reached only if parsing did not throw. Without it a damaged table accepted by the parser
        // would pass the test.
        QFAIL("read as a table");
    } catch (const DamagedTable& d) {
        QCOMPARE(d.reason, reason);
        // Both parts of the exception count: the reason is text for the user, and cut tells a
        // half-written file from a broken one.
        QCOMPARE(d.cut, cut);
    }
}

void TestDbfHeader::noTerminatorStopsAtHeaderLength()
{
    // One field gives a header of 32 + 32 + 1 = 65 bytes with the terminator at offset 64. Once
    // that byte is gone, the record follows the descriptor directly, and only the patched header
    // length keeps the parser from taking record bytes for another descriptor.
    DbfWriter w({{"A", 'C', 3, 0}});
    QByteArray bytes = w.table({{u"abc"_s}});
    // Drop the terminator: the header now ends right after the one descriptor.
    bytes.remove(64, 1);
    putLe16(bytes, 8, 64);
    const DbfHeader h = parseDbfHeader(bytes, bytes.size());
    QCOMPARE(h.fields.size(), size_t(1));
    QCOMPARE(h.recordsToRead(bytes.size()), 1);

    // A zero-length field reads as blank and takes no room.
    DbfWriter z({{"A", 'C', 0, 0}, {"B", 'C', 2, 0}});
    const QByteArray zb = z.table({{u""_s, u"xy"_s}});
    const DbfHeader zh = parseDbfHeader(zb, zb.size());
    // A has no width, so B starts at the same offset 1, straight after the flag byte.
    QCOMPARE(zh.fields[1].offset, 1);
    const tervano::common::platform::TextCodec dec("windows-1252");
    // decodeField takes the whole record, flag byte included, because field offsets count from the
    // flag.
    const QByteArray record = zb.mid(zh.headerLength, zh.recordLength);
    QCOMPARE(decodeField(zh, 0, record, dec), FieldValue());
    QCOMPARE(decodeField(zh, 1, record, dec), FieldValue(u"xy"_s));
}

void TestDbfHeader::clipperLongCharacterField()
{
    // A character field longer than 255 bytes spreads its length over two descriptor bytes: the
    // low one in the usual place, the high one where other types keep their decimals. 300 & 0xFF
    // is 44, and the 1 written below at byte 17 adds 256.
    DbfWriter w({{"LONG", 'C', 300 & 0xFF, 0}});
    QByteArray bytes = w.header(0);
    bytes[32 + 17] = 1; // 44 + 256
    // The record length and count are patched by hand, as the writer was given a width of 44 and
    // no records. 301 is the flag byte plus 300.
    putLe16(bytes, 10, 301);
    bytes += QByteArray(301, ' ');
    putLe32(bytes, 4, 1);
    const DbfHeader h = parseDbfHeader(bytes, bytes.size());
    QCOMPARE(h.fields[0].length, 300);
}

void TestDbfHeader::visualFoxProNullFlags()
{
    // NAME C(4) nullable, _NullFlags 0(1): bit 0 marks NAME null.
    QByteArray b(32 + 64 + 1 + 263, '\0');
    b[0] = 0x30;
    putLe32(b, 4, 2);
    putLe16(b, 8, quint16(b.size()));
    putLe16(b, 10, 1 + 4 + 1);
    std::memcpy(b.data() + 32, "NAME", 4);
    b[32 + 11] = 'C';
    b[32 + 12] = 99; // a wrong stored offset is ignored
    b[32 + 16] = 4;
    // This descriptor flag marks the column as nullable, and nullable columns take their bits in
    // _NullFlags in order, so NAME gets bit 0.
    b[32 + 18] = 0x02;
    std::memcpy(b.data() + 64, "_NullFlags", 10);
    b[64 + 11] = '0';
    b[64 + 16] = 1;
    b[96] = 0x0D;
    // The length is given because the literal holds a NUL that a plain C string would stop at. The
    // six bytes are the flag, four of NAME and one of _NullFlags.
    b += QByteArray(" abcd\x00", 6);
    b += QByteArray("     \x01", 6);
    const DbfHeader h = parseDbfHeader(b, b.size());
    QVERIFY(h.visualFoxPro);
    QCOMPARE(h.fields[0].offset, 1);
    QCOMPARE(h.fields[0].nullBit, 0);
    const tervano::common::platform::TextCodec dec("windows-1252");
    QCOMPARE(decodeField(h, 0, b.mid(h.headerLength, 6), dec), FieldValue(u"abcd"_s));
    QCOMPARE(decodeField(h, 0, b.mid(h.headerLength + 6, 6), dec), FieldValue());
}

// Several ids share a code page: 0x02, 0x25 and 0x37 all mean IBM850. Id 0 gives an empty name,
// which leaves the choice to the caller.
void TestDbfHeader::languageDrivers_data()
{
    QTest::addColumn<int>("ldid");
    QTest::addColumn<QByteArray>("codePage");
    QTest::newRow("0x01") << 0x01 << QByteArray("IBM437");
    QTest::newRow("0x02") << 0x02 << QByteArray("IBM850");
    QTest::newRow("0x03") << 0x03 << QByteArray("windows-1252");
    QTest::newRow("0x24") << 0x24 << QByteArray("IBM860");
    QTest::newRow("0x25") << 0x25 << QByteArray("IBM850");
    QTest::newRow("0x37") << 0x37 << QByteArray("IBM850");
    QTest::newRow("0x57") << 0x57 << QByteArray("windows-1252");
    QTest::newRow("0x64") << 0x64 << QByteArray("IBM852");
    QTest::newRow("0x65") << 0x65 << QByteArray("IBM866");
    QTest::newRow("0xC8") << 0xC8 << QByteArray("windows-1250");
    QTest::newRow("0xC9") << 0xC9 << QByteArray("windows-1251");
    QTest::newRow("0x00 says nothing") << 0x00 << QByteArray();
}

void TestDbfHeader::languageDrivers()
{
    QFETCH(int, ldid);
    QFETCH(QByteArray, codePage);
    QCOMPARE(codePageForLanguageDriver(quint8(ldid)), codePage);
    // With no id in the header and no file at that path to say otherwise, the table falls back to
    // windows-1252.
    if (ldid == 0)
        QCOMPARE(codePageForTable(u"/nonexistent/x.dbf"_s, 0).name, QByteArray("windows-1252"));
}

// The text may be a bare number or carry an ANSI or OEM prefix, and a line end after it does no
// harm. An empty result means the text was not usable as a code page.
void TestDbfHeader::cpgTexts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("codePage");
    QTest::newRow("number") << QByteArray("1252") << QByteArray("windows-1252");
    QTest::newRow("ANSI") << QByteArray("ANSI 1251\r\n") << QByteArray("windows-1251");
    QTest::newRow("OEM") << QByteArray("OEM 850") << QByteArray("IBM850");
    QTest::newRow("utf-8") << QByteArray("UTF-8") << QByteArray("UTF-8");
    QTest::newRow("latin1") << QByteArray("88591") << QByteArray("ISO-8859-1");
    QTest::newRow("nonsense") << QByteArray("no such page") << QByteArray();
    // Names no dBase table can be stored in: field names and numbers are single bytes.
    QTest::newRow("UTF-16") << QByteArray("UTF-16") << QByteArray();
    QTest::newRow("UTF-32BE") << QByteArray("UTF-32BE") << QByteArray();
}

void TestDbfHeader::cpgTexts()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, codePage);
    QCOMPARE(codePageFromCpgText(text), codePage);
}

// Text loses blanks and NULs on the right but keeps leading blanks. Numbers, dates and logicals
// that cannot be read come out blank, neither zero nor false nor an error, so one bad field does
// not stop a table from being read. Rows with embedded NULs pass an explicit length, as QByteArray
// would otherwise stop at the first one.
void TestDbfHeader::values_data()
{
    QTest::addColumn<char>("type");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown"); // text, number or ISO date
    using K = FieldValue::Kind;
    QTest::newRow("C trimmed right") << 'C' << 0 << QByteArray(" ab  ") << int(K::Text) << u" ab"_s;
    QTest::newRow("C cp1252") << 'C' << 0 << QByteArray("S\xe3o ") << int(K::Text) << u"São"_s;
    QTest::newRow("C NUL padded") << 'C' << 0 << QByteArray("ab\0\0\0", 5) << int(K::Text) << u"ab"_s;
    QTest::newRow("C blank") << 'C' << 0 << QByteArray("     ") << int(K::Blank) << QString();
    QTest::newRow("N whole") << 'N' << 0 << QByteArray(" 2011") << int(K::Integer) << u"2011"_s;
    QTest::newRow("N negative") << 'N' << 0 << QByteArray("  -42") << int(K::Integer) << u"-42"_s;
    QTest::newRow("N decimals") << 'N' << 2 << QByteArray("12.50") << int(K::Real) << u"12.5"_s;
    QTest::newRow("N blank") << 'N' << 0 << QByteArray("     ") << int(K::Blank) << QString();
    QTest::newRow("N NULs") << 'N' << 0 << QByteArray(5, '\0') << int(K::Blank) << QString();
    QTest::newRow("N garbage") << 'N' << 0 << QByteArray("12a  ") << int(K::Blank) << QString();
    // The kind follows the stored text rather than the declared decimals: a point with nothing
    // after it still gives a whole number.
    QTest::newRow("N trailing point") << 'N' << 0 << QByteArray("1234.") << int(K::Integer) << u"1234"_s;
    QTest::newRow("F exponent") << 'F' << 0 << QByteArray("1.5E3") << int(K::Real) << u"1500"_s;
    QTest::newRow("D") << 'D' << 0 << QByteArray("20110315") << int(K::Date) << u"2011-03-15"_s;
    QTest::newRow("D blank") << 'D' << 0 << QByteArray("        ") << int(K::Blank) << QString();
    QTest::newRow("D zeros") << 'D' << 0 << QByteArray("00000000") << int(K::Blank) << QString();
    QTest::newRow("D NULs") << 'D' << 0 << QByteArray(8, '\0') << int(K::Blank) << QString();
    // February has no 31st, so eight good digits are not enough to make a date.
    QTest::newRow("D impossible") << 'D' << 0 << QByteArray("20110231") << int(K::Blank) << QString();
    QTest::newRow("D not a date") << 'D' << 0 << QByteArray("NotAYear") << int(K::Blank) << QString();
    QTest::newRow("L true") << 'L' << 0 << QByteArray("T") << int(K::Logical) << u"1"_s;
    QTest::newRow("L no") << 'L' << 0 << QByteArray("n") << int(K::Logical) << u"0"_s;
    QTest::newRow("L unknown") << 'L' << 0 << QByteArray("?") << int(K::Blank) << QString();
    // Four bytes, low byte first, two's complement: 0xFFFFFFFE is -2.
    QTest::newRow("I") << 'I' << 0 << QByteArray("\xfe\xff\xff\xff", 4) << int(K::Integer) << u"-2"_s;
    // Currency is a 64-bit integer counted in ten-thousandths: 0x2710 is 10000, which reads as 1.
    QTest::newRow("Y") << 'Y' << 4 << QByteArray("\x10\x27\0\0\0\0\0\0", 8) << int(K::Real) << u"1"_s;
    QTest::newRow("B double") << 'B' << 0 << QByteArray("\0\0\0\0\0\0\xf8\x3f", 8) << int(K::Real)
                              << u"1.5"_s;
    QTest::newRow("@ timestamp beyond any date")
        << '@' << 0 << QByteArray("\xfe\x37\xe4\x3c\x88\x00\x75\x9c", 8) << int(K::Blank) << QString();
    QTest::newRow("@ timestamp NaN") << '@' << 0 << QByteArray("\xff\xf8\0\0\0\0\0\0", 8) << int(K::Blank)
                                     << QString();
    // A memo field holds only a reference to text kept elsewhere, so it reads as blank, not as the
    // number 12.
    QTest::newRow("M pointer") << 'M' << 0 << QByteArray("        12") << int(K::Blank) << QString();
    QTest::newRow("unknown type as text") << 'X' << 0 << QByteArray("xyz ") << int(K::Text) << u"xyz"_s;
}

void TestDbfHeader::values()
{
    QFETCH(char, type);
    QFETCH(int, decimals);
    QFETCH(QByteArray, stored);
    QFETCH(int, kind);
    QFETCH(QString, shown);
    DbfHeader h;
    // The field starts at offset 1 and is as wide as the stored bytes, so each row tests exactly
    // its own bytes. The blank put in front of them below is the flag of a live record.
    h.fields.push_back(DbfField{"F", type, 1, int(stored.size()), decimals});
    h.recordLength = 1 + int(stored.size());
    const tervano::common::platform::TextCodec dec("windows-1252");
    const QByteArray record = ' ' + stored;
    const FieldValue v = decodeField(h, 0, record, dec);
    QCOMPARE(int(v.kind()), kind);
    // The value is a variant, and each alternative becomes text so that one column can hold every
    // expectation. An exact type wins over the generic lambda, which is left with the blank value
    // and returns an empty string. The kind is compared separately because text alone cannot tell
    // the logical 1 from the number 1.
    const QString text =
        std::visit(tervano::dbf::Overloaded{[](const QString& t) { return t; },
                                            [](qint64 whole) { return QString::number(whole); },
                                            [](double real) { return QString::number(real); },
                                            [](QDate date) { return date.toString(Qt::ISODate); },
                                            [](bool logical) { return QString::number(logical); },
                                            [](const auto&) { return QString(); }},
                   v);
    QCOMPARE(text, shown);
}

// Qt applications take the user's locale for the C library; under pt_BR its decimal
// separator is the comma, and the stored "12.50" must still read as 12.5.
void TestDbfHeader::numbersIgnoreTheUserLocale()
{
    // Declared first so that the folder outlives the guard below, which runs before the folder is
    // deleted.
    QTemporaryDir locales;
    const char* const name = "pt_BR.UTF-8";
    // Windows names it otherwise, and has it always.
    if (!setlocale(LC_NUMERIC, name) && !setlocale(LC_NUMERIC, "Portuguese_Brazil.1252")) {
        // Not installed: compile it into a folder of our own when the tools are there.
        if (QProcess::execute(u"localedef"_s, {u"-i"_s, u"pt_BR"_s, u"-f"_s, u"UTF-8"_s,
                                               locales.filePath(QString::fromLatin1(name))}) != 0)
            QSKIP("no pt_BR locale and no localedef to build one");
        // The C library looks in LOCPATH for compiled locales, so it has to be set before
        // setlocale is tried again.
        qputenv("LOCPATH", QFile::encodeName(locales.path()));
        if (!setlocale(LC_NUMERIC, name))
            QSKIP("the pt_BR locale could not be loaded");
    }
    // The locale belongs to the whole process. The guard puts it back even when a comparison below
    // fails and returns early, or the later tests would run under the comma.
    const auto restore = qScopeGuard([] {
        setlocale(LC_NUMERIC, "C");
        qunsetenv("LOCPATH");
    });
    // Proves that the comma is in force; otherwise the last comparison would pass without testing
    // anything.
    QCOMPARE(*localeconv()->decimal_point, ',');

    DbfHeader h;
    h.fields.push_back(DbfField{"F", 'N', 1, 8, 2});
    h.recordLength = 9;
    const tervano::common::platform::TextCodec dec("windows-1252");
    const FieldValue v = decodeField(h, 0, QByteArray("    12.50"), dec);
    QCOMPARE(v, FieldValue(12.5));
}

void TestDbfHeader::numericKeyRanges_data()
{
    QTest::addColumn<char>("type");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("failure");
    QTest::newRow("N4 in range") << 'N' << 4 << 0 << u"-32768"_s << QString();
    QTest::newRow("N4 above 16 bits") << 'N' << 4 << 0 << u"32768"_s << u"Constant out of range"_s;
    // 2147483648 is one more than 32 bits can hold, so it fails as an invalid integer before the
    // 16-bit range counts. The same field thus gives two different messages.
    QTest::newRow("N4 beyond 32 bits")
        << 'N' << 4 << 0 << u"2147483648"_s << u"'2147483648' is not a valid integer value"_s;
    QTest::newRow("N9 32-bit max") << 'N' << 9 << 0 << u"2147483647"_s << QString();
    QTest::newRow("N9 beyond 32 bits")
        << 'N' << 9 << 0 << u"-2147483649"_s << u"'-2147483649' is not a valid integer value"_s;
    QTest::newRow("I beyond 32 bits")
        << 'I' << 4 << 0 << u"99999999999"_s << u"'99999999999' is not a valid integer value"_s;
    QTest::newRow("N10 is wide") << 'N' << 10 << 0 << u"9223372036854775807"_s << QString();
    // One decimal is enough to lift the limit, even though this key has more digits than the field
    // is wide.
    QTest::newRow("N with decimals is wide") << 'N' << 4 << 1 << u"99999999999"_s << QString();
    QTest::newRow("not a number")
        << 'N' << 12 << 0 << u"abc"_s
        << u"\"abc\" não é um número que o campo da tabela possa guardar. Confira o "
           u"nosso número digitado"_s;
    // The key is a good number here; the type of the field alone causes the refusal, and the
    // message names the field.
    QTest::newRow("date field") << 'D' << 8 << 0 << u"1"_s
                                << u"O campo PA_ARREC da tabela não guarda números nem textos e não pode ser "
                                   u"pesquisado. Avise o suporte de informática"_s;
}

void TestDbfHeader::numericKeyRanges()
{
    QFETCH(char, type);
    QFETCH(int, length);
    QFETCH(int, decimals);
    QFETCH(QString, key);
    QFETCH(QString, failure);
    DbfHeader h;
    h.fields.push_back(DbfField{"PA_ARREC", type, 1, length, decimals});
    h.recordLength = 1 + length;
    QString message;
    try {
        // Only the construction matters: the range check happens here, before a record is looked
        // at, and the matcher is dropped. The message stays empty when nothing is thrown, so a
        // single comparison covers both acceptance and refusal.
        KeyMatcher::forField(h, 0, key, "windows-1252");
    } catch (const tervano::common::Failure& f) {
        message = f.message();
    }
    QCOMPARE(message, failure);
}

// Keys are compared by value, not by digits: leading zeros, 123.00 and 1.23E2 all equal 123.
// Nothing is rounded or cut, so 123.50 does not match. Fields that are blank or unreadable match
// no key, not even 0.
void TestDbfHeader::numericMatching_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("matches");
    QTest::newRow("right aligned") << QByteArray("        123") << 0 << u"123"_s << true;
    QTest::newRow("leading zeros stored") << QByteArray("00000000123") << 0 << u"123"_s << true;
    QTest::newRow("different") << QByteArray("        124") << 0 << u"123"_s << false;
    QTest::newRow("prefix only") << QByteArray("       1234") << 0 << u"123"_s << false;
    QTest::newRow("with decimals") << QByteArray("     123.00") << 2 << u"123"_s << true;
    QTest::newRow("with a fraction") << QByteArray("     123.50") << 2 << u"123"_s << false;
    QTest::newRow("negative") << QByteArray("       -123") << 0 << u"-123"_s << true;
    QTest::newRow("sign differs") << QByteArray("       -123") << 0 << u"123"_s << false;
    QTest::newRow("zero") << QByteArray("          0") << 0 << u"0"_s << true;
    QTest::newRow("blank is not zero") << QByteArray("           ") << 0 << u"0"_s << false;
    QTest::newRow("exponent form") << QByteArray("     1.23E2") << 0 << u"123"_s << true;
    QTest::newRow("NUL padded") << QByteArray("123\0\0\0\0\0\0\0\0", 11) << 0 << u"123"_s << true;
    QTest::newRow("garbage") << QByteArray("    12x3   ") << 0 << u"123"_s << false;
    // Eleven digits exceed 32 bits, so this row fails if either side is narrowed.
    QTest::newRow("large") << QByteArray("99999999999") << 0 << u"99999999999"_s << true;
}

void TestDbfHeader::numericMatching()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, decimals);
    QFETCH(QString, key);
    QFETCH(bool, matches);
    DbfHeader h;
    h.fields.push_back(DbfField{"PA_ARREC", 'N', 1, int(stored.size()), decimals});
    h.recordLength = 1 + int(stored.size());
    // matches gets a bare pointer without a length, so the buffer must hold the full recordLength
    // bytes and stay alive during the call.
    const QByteArray record = ' ' + stored;
    QCOMPARE(KeyMatcher::forField(h, 0, key, "windows-1252").matches(record.constData()), matches);
}

// Unlike numbers, text has to agree byte for byte once the padding on the right is set aside:
// case, leading zeros and leading blanks all count. The key is turned into the table's code page
// first, so São matches the stored byte E3.
void TestDbfHeader::characterMatching_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("matches");
    QTest::newRow("padded") << QByteArray("123     ") << u"123"_s << true;
    QTest::newRow("full width") << QByteArray("12345678") << u"12345678"_s << true;
    QTest::newRow("key longer than field") << QByteArray("12345678") << u"123456789"_s << false;
    QTest::newRow("leading zeros are kept") << QByteArray("000123  ") << u"123"_s << false;
    QTest::newRow("leading blank kept") << QByteArray(" 123    ") << u"123"_s << false;
    QTest::newRow("prefix") << QByteArray("1234    ") << u"123"_s << false;
    QTest::newRow("case matters") << QByteArray("abc     ") << u"ABC"_s << false;
    QTest::newRow("NUL padding") << QByteArray("123\0\0\0\0\0", 8) << u"123"_s << true;
    QTest::newRow("cp1252 key") << QByteArray("S\xe3o     ") << u"São"_s << true;
    // The key has no form in windows-1252. Encoders often put a question mark in place of such a
    // character, which would wrongly find this record.
    QTest::newRow("key outside the code page") << QByteArray("?       ") << u"\u4e2d"_s << false;
    // An empty key padded to the field's width would equal a blank field, so it needs a rule of
    // its own: it finds nothing.
    QTest::newRow("empty key finds no blank") << QByteArray("        ") << QString() << false;
}

void TestDbfHeader::characterMatching()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, key);
    QFETCH(bool, matches);
    DbfHeader h;
    h.fields.push_back(DbfField{"PA_ARREC", 'C', 1, int(stored.size()), 0});
    h.recordLength = 1 + int(stored.size());
    const QByteArray record = ' ' + stored;
    QCOMPARE(KeyMatcher::forField(h, 0, key, "windows-1252").matches(record.constData()), matches);
}

QTEST_GUILESS_MAIN(TestDbfHeader)
#include "tst_dbfheader.moc"
