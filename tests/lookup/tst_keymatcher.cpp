// The key matcher against its definition: for every record, the matcher accepts a key exactly
// when the value the reader hands out for the key field equals that key. Tables of odd stored
// contents (code pages where bytes read alike, Visual FoxPro varchar lengths and null flags,
// numbers beyond a double's digits, every binary number kind) and real tables.
#include "common/failure.h"
#include "dbf/dbfbytes.h"
#include "dbf/dbfheader.h"
#include "dbf/fielddecoder.h"
#include "dbf/tablefile.h"
#include "lookup/keymatcher.h"

#include <QDir>
#include <QtEndian>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tervano::lookup;
using namespace tervano::dbf;

namespace {

// A test table as the tests need it: the header that says where the fields lie, the code page name
// handed to both reader and matcher, and the raw records. Each record must be exactly
// header.recordLength bytes, because field offsets count from its flag byte and the matcher gets
// only a bare pointer to the data.
struct Layout
{
    DbfHeader header;
    QByteArray codePage;
    std::vector<QByteArray> records; // whole records, flag byte first
};

// One key field of `width` bytes; records given as the field's stored bytes.
Layout oneField(char type, int width, int decimals, const QByteArray& codePage,
                const QList<QByteArray>& stored, quint8 version = 0x03)
{
    Layout l;
    l.header.version = version;
    // The field starts at offset 1 because byte 0 of a record is its flag; the same byte accounts
    // for the 1 in recordLength.
    l.header.fields.push_back(DbfField{"PA_ARREC", type, 1, width, decimals});
    l.header.recordLength = 1 + width;
    l.codePage = codePage;
    // Stored bytes are padded with blanks, or cut, to the field width. A one-byte "\x1a" in a
    // four-byte field thus becomes 1a 20 20 20, so binary contents must be given at full width or
    // the padding becomes part of the value.
    for (const QByteArray& s : stored)
        l.records.push_back(' ' + s.leftJustified(width, ' ', true));
    return l;
}

// Visual FoxPro: PA_ARREC of `type` and `width`, maybe nullable, then _NullFlags(1); records
// given as stored bytes and the flag byte.
Layout foxPro(char type, int width, bool nullable, const QList<std::pair<QByteArray, quint8>>& stored)
{
    Layout l;
    l.header.version = 0x30;
    l.header.visualFoxPro = true;
    DbfField key{"PA_ARREC", type, 1, width, 0};
    // Bits of the flag byte are handed out in order, the length bit before the null bit. For a
    // nullable V, bit 0 says the length byte is in use and bit 1 says null, so flags of 3 set
    // both. A nullable C has only the null bit, at bit 0, so there 1 means null and 2 sets a bit
    // no field owns.
    int bit = 0;
    if (type == 'V')
        key.varLengthBit = bit++;
    if (nullable) {
        key.nullable = true;
        key.nullBit = bit++;
    }
    l.header.fields.push_back(key);
    // The flags field follows the key directly, at 1 + width, and nullFlagsField is its index in
    // fields. The record therefore has two bytes beyond the key: the flag byte in front and the
    // null flags behind.
    l.header.fields.push_back(DbfField{"_NullFlags", '0', 1 + width, 1, 0});
    l.header.nullFlagsField = 1;
    l.header.recordLength = 2 + width;
    l.codePage = "windows-1252";
    for (const auto& [bytes, flags] : stored)
        l.records.push_back(' ' + bytes.leftJustified(width, ' ', true) + char(flags));
    return l;
}

// The cast to unsigned keeps the two's complement bits, so -7 is stored as f9 ff ff ff.
QByteArray int32Bytes(qint32 v)
{
    QByteArray b(4, '\0');
    tervano::dbf::bytes::putLe32(b, 0, quint32(v));
    return b;
}
QByteArray le64(qint64 v)
{
    QByteArray b(8, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray leDouble(double v)
{
    QByteArray b(8, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray level7(qint32 v)
{
    QByteArray b(4, '\0');
    tervano::dbf::bytes::putLevel7Int32(b.data(), v);
    return b;
}
QByteArray level7(double v)
{
    QByteArray b(8, '\0');
    tervano::dbf::bytes::putLevel7Double(b.data(), v);
    return b;
}

// The key a clerk would type to find a value: the value as text.
std::optional<QString> keyFor(const FieldValue& v)
{
    if (const auto* text = std::get_if<QString>(&v))
        return *text;
    if (const auto* whole = std::get_if<qint64>(&v))
        return QString::number(*whole);
    // Seventeen significant digits are enough to tell any two doubles apart, so 0.1 becomes
    // 0.10000000000000001, which reads back as the same double. Fewer digits could name a
    // neighbouring value.
    if (const auto* real = std::get_if<double>(&v))
        return QString::number(*real, 'g', 17);
    // A value of another kind, such as a null, has no text to type. Its record adds no key but is
    // still compared with the keys of the others.
    return std::nullopt;
}

// Every key from the records, and the extra ones, against every record.
void checkAgreement(const DbfHeader& h, int field, const QByteArray& codePage,
                    const std::vector<QByteArray>& records, QStringList keys)
{
    const tervano::common::platform::TextCodec decoder(codePage);
    // Each value read is added as a key, so every record with a typeable value is expected to
    // match at least one key, and the other records show whether that key accepts too much.
    // Repeated values are simply tried again.
    for (const QByteArray& r : records) {
        if (const auto key = keyFor(decodeField(h, field, r, decoder)))
            keys << *key;
    }
    for (const QString& key : std::as_const(keys)) {
        std::optional<KeyMatcher> matcher;
        try {
            matcher = KeyMatcher::forField(h, field, key, codePage);
        } catch (const tervano::common::Failure&) {
            continue; // a condition that cannot be formed for this kind
        }
        for (size_t i = 0; i < records.size(); ++i) {
            const FieldValue v = decodeField(h, field, records[i], decoder);
            // The expected answer comes from the decoded value together with the field's stored
            // bytes, independently of the matcher, which sees the whole record and finds the field
            // through the header.
            const bool equal =
                valueEqualsKey(v, fieldBytes(h.fields[field], records[i]), h.fields[field], key);
            // QFAIL leaves only this function, not the test slot that called it, so a caller with
            // more work to do must ask QTest::currentTestFailed(). The message derives the
            // matcher's answer as the opposite of the expected one.
            if (matcher->matches(records[i].constData()) != equal)
                QFAIL(qPrintable(
                    u"key \"%1\", record %2 (%3): the matcher says %4, the reader's value %5"_s.arg(
                        key, QString::number(i), QString::fromLatin1(records[i].toHex().left(96)),
                        equal ? u"no"_s : u"yes"_s, equal ? u"equals it"_s : u"differs"_s)));
        }
    }
}

} // namespace

// Lets QTest carry a Layout in a data column and hand it back through QFETCH. It stands outside
// the unnamed namespace because the macro must be used at global scope.
Q_DECLARE_METATYPE(Layout)

class TestKeyMatcher : public QObject
{
    Q_OBJECT

private slots:
    // QTest pairs the slots by name: the one ending in _data runs first and fills the rows, then
    // the other runs once per row.
    void agreesWithTheReader_data();
    void agreesWithTheReader();
    void agreesOnRealTables_data();
    void agreesOnRealTables();
};

void TestKeyMatcher::agreesWithTheReader_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<QStringList>("keys");

    // The last key cannot be written in windows-1252 and the empty one has no characters at all;
    // both still have to agree with the reader on every record.
    QTest::newRow("C padded, NUL padded, leading blank, prefix, cp1252")
        << oneField('C', 8, 0, "windows-1252",
                    {"123", QByteArray("123\0\0\0\0\0", 8), " 123", "1234", "S\xe3o", "12 3"})
        << QStringList{u"123"_s, u"São"_s, u"123 "_s, u""_s, u"\u4e2d"_s};
    QTest::newRow("C IBM850 control bytes read as ASCII")
        << oneField('C', 4, 0, "IBM850", {"\x1a", "\x7f", "a\x1c", "\xb5"})
        << QStringList{u"\u001a"_s, u"\u007f"_s};
    // The bytes ff and fe never occur in valid UTF-8, while ef bf bd is the proper encoding of
    // U+FFFD. Different stored bytes can therefore read as the same text, which comparing with a
    // single encoded key would miss.
    QTest::newRow("C UTF-8 with broken sequences")
        << oneField('C', 6, 0, "UTF-8", {"\xff", "\xfe", "\xef\xbf\xbd", "S\xc3\xa3o", "S\xc3"})
        << QStringList{u"\ufffd"_s, u"São"_s};
    // 81 and 82 begin two-byte characters, but the byte after them here is a padding blank, which
    // cannot complete one.
    QTest::newRow("C Shift_JIS with lone lead bytes")
        << oneField('C', 6, 0, "Shift_JIS", {"\x82\xa0", "\x81", "\x82", "ab"}) << QStringList{u"\ufffd"_s};
    // With width 12, the last byte can hold the length: 0b means 11 characters, 03 means 3 and 00
    // none. 0c and ff exceed the 11 bytes before it, and with flag 0 the twelfth byte is ordinary
    // text, as in 241000000001.
    QTest::newRow("V length byte set and not set")
        << foxPro('V', 12, false,
                  {{"24100000000\x0b", 1},
                   {"24100000000 ", 0},
                   {"241000000001", 0},
                   {"24100000000\x0c", 1},
                   {"24100000000\xff", 1},
                   {QByteArray("241\0\0\0\0\0\0\0\0\x03", 12), 1},
                   {QByteArray(11, ' ') + '\0', 1}})
        << QStringList{u"24100000000"_s, u"241"_s, u"24100000000\u000b"_s};
    QTest::newRow("V nullable") << foxPro('V', 6, true,
                                          {{"12\x02   ", 1}, {"12\x02   ", 3}, {"12    ", 2}, {"12    ", 0}})
                                << QStringList{u"12"_s};
    QTest::newRow("C nullable") << foxPro('C', 4, true, {{"12", 1}, {"12", 0}, {"12", 2}})
                                << QStringList{u"12"_s};
    // 9007199254740993 is 2^53 + 1 and rounds to 9007199254740992 as a double, so comparing
    // doubles would confuse the two records. The group around 1000 is the reverse case: different
    // spellings of one number.
    QTest::newRow("N wide: more digits than a double holds")
        << oneField('N', 20, 0, "windows-1252",
                    {"12345678901234567890", "12345678901234567891", "9007199254740993", "9007199254740992",
                     "1.5", "1.50", "-0", "0", "1e3", "1000", "0001000", "1000.", "abc"})
        << QStringList{u"1000"_s, u"0"_s, u"12345678901234567890"_s};
    // At this size doubles lie 4 apart, so 24100000000000001 and 24100000000000002 both round to
    // 24100000000000000. 9223372036854775808 is one more than a qint64 holds, and the key just
    // below it must not match through overflow or rounding.
    QTest::newRow("N 17 digits: whole numbers exactly")
        << oneField('N', 20, 0, "windows-1252",
                    {"24100000000000000", "24100000000000001", "24100000000000001.5", "0024100000000000001",
                     "24100000000000001.0", "2.41E16", "-24100000000000001", "9223372036854775808",
                     "24100000000000001.00000000000000000001"})
        << QStringList{u"24100000000000001"_s, u"24100000000000002"_s, u"-24100000000000001"_s,
                       u"9223372036854775807"_s};
    QTest::newRow("N with decimals") << oneField('N', 12, 2, "windows-1252",
                                                 {"12.50", "12.5", "  12.500", "-0.00", "0.1", "1e-1"})
                                     << QStringList{u"12.5"_s, u"0"_s};
    QTest::newRow("N narrow: 16-bit and 32-bit keys")
        << oneField('N', 5, 0, "windows-1252", {"  1.0", "    1", "1e0", "   -1", "32767"})
        << QStringList{u"1"_s};
    QTest::newRow("I little-endian") << oneField('I', 4, 0, "windows-1252",
                                                 {int32Bytes(7), int32Bytes(-7), int32Bytes(0)})
                                     << QStringList{u"7"_s};
    // The header differs from the little-endian row above only in its version, 0x04, so that byte
    // is what tells the two integer encodings apart.
    QTest::newRow("I dBase 7") << oneField('I', 4, 0, "windows-1252", {level7(qint32(7)), level7(qint32(-7))},
                                           0x04)
                               << QStringList{u"7"_s};
    // Currency is stored as a whole number of ten-thousandths: 125000 is 12.5 and -1 is -0.0001.
    QTest::newRow("Y currency") << oneField('Y', 8, 4, "windows-1252", {le64(125000), le64(-1), le64(0)})
                                << QStringList{u"12.5"_s};
    QTest::newRow("B double") << oneField('B', 8, 0, "windows-1252",
                                          {leDouble(0.1), leDouble(-0.0), leDouble(1e300)})
                              << QStringList{u"0.1"_s, u"0"_s};
    QTest::newRow("O dBase 7 double")
        << oneField('O', 8, 0, "windows-1252", {level7(0.1), level7(-2.5), level7(0.0)}, 0x04)
        << QStringList{u"-2.5"_s};
}

void TestKeyMatcher::agreesWithTheReader()
{
    QFETCH(Layout, layout);
    QFETCH(QStringList, keys);
    // Both layout builders put the key field first, hence index 0.
    checkAgreement(layout.header, 0, layout.codePage, layout.records, keys);
}

void TestKeyMatcher::agreesOnRealTables_data()
{
    QTest::addColumn<QString>("name");
    const QString dir = QStringLiteral(TERVANO_SHARED_FIXTURES) + u"/dbf-wild"_s;
    if (!QDir(dir).exists())
        QSKIP("the shared dbf-wild fixtures are not present beside the repository");
    // Visual FoxPro varchar fields with and without their length byte, and null flags.
    for (const QString& name : {u"javadbf__56-testdata.dbf"_s, u"infused-dbf__dbase_32.dbf"_s,
                                u"infused-dbf__dbase_30.dbf"_s, u"infused-dbf__dbase_f5.dbf"_s})
        QTest::newRow(qPrintable(name)) << dir + u'/' + name;
}

// Every field of a kind the condition can name, every record's value as the key.
void TestKeyMatcher::agreesOnRealTables()
{
    QFETCH(QString, name);
    // The folder is there (else no rows): a named table gone from it is a stale list.
    QVERIFY2(QFile::exists(name), qPrintable(name + u" is not among the shared fixtures"_s));
    OpenedTable table = openTable(name);
    const DbfHeader& h = table.header;
    const qint64 count = h.recordsToRead(table.file->size());
    std::vector<QByteArray> records;
    QVERIFY(table.file->seek(h.headerLength));
    // Records follow one another without gaps from headerLength, so one seek is enough and each
    // read continues where the last ended.
    for (qint64 i = 0; i < count; ++i)
        records.push_back(table.file->read(h.recordLength));
    int checked = 0;
    for (int f = 0; f < int(h.fields.size()); ++f) {
        // No extra keys are passed: the field's own values are the keys. Each is tried against
        // every record, so the work grows with the square of the record count.
        checkAgreement(h, f, table.codePage.name, records, {});
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(u"field "_s + QString::fromLatin1(h.fields[f].name)));
        checked += h.fields[f].type == 'V';
    }
    // Without this check the test could pass on these two tables without having met a single
    // varchar field.
    if (name.contains(u"56-testdata"_s) || name.contains(u"dbase_32"_s))
        QVERIFY2(checked > 0, "the table has varchar fields");
}

QTEST_GUILESS_MAIN(TestKeyMatcher)
#include "tst_keymatcher.moc"
