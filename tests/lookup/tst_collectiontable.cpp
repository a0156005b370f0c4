// The table component over generated tables: the search's outcomes and failures, and a
// file that changes, vanishes or is damaged between searches.
#include "arrecfields.h"

#include "app/recordsearch.h"
#include "app/valuetext.h"
#include "common/failure.h"
#include "dbf/dbfbytes.h"
#include "devkit/dbfwriter.h"
#include "lookup/collectiontable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tervano::lookup;
using namespace tervano::dbf;
using namespace tervano::devkit;
using namespace tervano::app;

namespace {

// Every table here also carries the debtor's name after the shown fields.
std::vector<DbfFieldSpec> arrecFields(char keyType = 'C', int keyLength = 15, bool withAmount = true)
{
    // The last argument fixes withName to true, so a table has eleven fields with the amount and
    // ten without. Each row given to the writer must hold its values in that same order, which is
    // what row() and rowWithoutAmount() do.
    return tervano::test::arrecFields(keyType, keyLength, withAmount, true);
}

// Builds one record in the order of arrecFields(): the key is value 0, the code value 1, the
// amount value 7 and the issue date value 9. Dates are written as yyyymmdd and the amount with a
// decimal point. Passing an empty QString leaves that field blank in the table, as the tests of
// blank values do.
QStringList row(const QString& key, const QString& code, const QString& amount = u"1234.5"_s,
                const QString& issued = u"20110302"_s)
{
    return {key,
            code,
            u"São"_s,
            u"12"_s,
            u"2011"_s,
            u"0"_s,
            u"3"_s,
            amount,
            u"20110315"_s,
            issued,
            u"José da Conceição"_s};
}

QStringList rowWithoutAmount(const QString& key)
{
    QStringList r = row(key, u"1"_s);
    // Index 7 is PA_VRPARC. The value must go when the table is built with withAmount false, or
    // the due date and everything after it would land one field too early.
    r.removeAt(7);
    return r;
}

// The search as the window runs it, through a sink that records the boxes: the texts of
// the boxes filled, then the failure's message (empty when all nine were filled), or
// "not found"; and the count of matches the table was left with.
struct Outcome
{
    QStringList boxes;
    QString failure;
    // Stays at -1 for a table left closed, which keeps that case apart from an open table where
    // nothing matched, whose count is 0.
    qint64 count = -1;
};

// The table is taken by reference and keeps its state afterwards, so a test can read more fields
// of the found record, or search the same object again after changing the file.
Outcome search(CollectionTable& t, const QString& number, const QLocale& locale = QLocale(u"pt_BR"_s))
{
    Outcome o;
    const tervano::app::SearchResult result =
        tervano::app::runSearch(t, number, locale, [&](int box, const QString& text) {
            // Boxes must arrive as 0, 1, 2 and so on with no gap or repeat. This makes the
            // position in the list equal to the box number, so value(6) in a test really is the
            // amount. A violation aborts the run, because it would make the other comparisons
            // meaningless.
            if (box != o.boxes.size())
                qFatal("box %d written after %d boxes", box, int(o.boxes.size()));
            o.boxes << text;
        });
    // Taken after the search has ended, so it reports the state the table was left in and not one
    // seen while the boxes were being filled.
    o.count = t.isOpen() ? t.recordCount() : -1;
    switch (result.outcome) {
    case tervano::app::SearchOutcome::Found:
        // A search reported as found with fewer than nine boxes would otherwise pass in those
        // tests that look only at one box. Partly filled boxes are legitimate only together with a
        // failure.
        if (o.boxes.size() != 9)
            qFatal("found, but %d boxes written", int(o.boxes.size()));
        break;
    case tervano::app::SearchOutcome::NotFound:
        o.failure = u"not found"_s;
        break;
    case tervano::app::SearchOutcome::Failed:
        o.failure = result.failure;
        break;
    }
    return o;
}

bool write(const QString& path, const QByteArray& bytes)
{
    return DbfWriter::writeFile(path, bytes);
}

} // namespace

// Each test writes a generated table to m_path, points a new CollectionTable at it and checks what
// a search answers. Qt Test runs the private slots as tests and pairs a slot with the one of the
// same name ending in _data, which supplies its rows.
class TestCollectionTable : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again before every data row, so no row
    // starts with the table file of the one before.
    void init();
    void foundFillsNineBoxes();
    void notFound_data();
    void notFound();
    void firstOfTwoMatches();
    void deletedRecordsAreSkipped();
    void fieldNamesInAnyCase();
    void blankIssueDateAfterEightBoxes();
    void blankAmountAfterSixBoxes();
    void missingAmountField();
    void missingKeyField();
    void characterAmount_data();
    void characterAmount();
    void numericKey_data();
    void numericKey();
    void wholeNumbersCompareExactly_data();
    void wholeNumbersCompareExactly();
    void damagedLayoutFillsNoBox();
    void englishSettings();
    void characterKeyEdges_data();
    void characterKeyEdges();
    void noConditionCountsEveryLiveRecord();
    void condition_data();
    void condition();
    void readingWhileClosed();
    void endOfFileByteInsideData();
    void fileDeletedAndRestored();
    void fileChangesBetweenSearches();
    void damagedFiles_data();
    void damagedFiles();
    void codePageFromCpg();

private:
    // One folder serves the whole run and is deleted with the object. The tests therefore share
    // file names, and init() has to clear them.
    QTemporaryDir m_dir;
    QString m_path;
};

void TestCollectionTable::init()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(u"arrec.dbf"_s);
    // The result is ignored because the file is often not there. QFile::remove does not delete a
    // folder, which is why damagedFiles() removes the one it creates by itself.
    QFile::remove(m_path);
    QFile::remove(m_dir.filePath(u"arrec.cpg"_s));
}

void TestCollectionTable::foundFillsNineBoxes()
{
    DbfWriter w(arrecFields());
    // The matching record is the second one, so the codes and boxes prove that the search moved
    // past the first record instead of showing whatever comes first.
    QVERIFY(write(m_path, w.table({row(u"100"_s, u"7"_s), row(u"24100000000"_s, u"4711"_s)})));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    const Outcome o = search(t, u"24100000000"_s);
    QCOMPARE(o.failure, QString());
    QCOMPARE(o.count, 1);
    // The boxes follow the field order without the key and the name. With the pt_BR locale the
    // stored 1234.5 is shown as 1.234,50 with two decimals, and 20110315 as 15/03/2011.
    QCOMPARE(o.boxes, (QStringList{u"4711"_s, u"São"_s, u"12"_s, u"2011"_s, u"0"_s, u"3"_s, u"1.234,50"_s,
                                   u"15/03/2011"_s, u"02/03/2011"_s}));
    QVERIFY(t.isOpen());
    // The same search again shows the same record.
    QCOMPARE(search(t, u"24100000000"_s).boxes, o.boxes);
}

void TestCollectionTable::notFound_data()
{
    QTest::addColumn<QString>("number");
    QTest::newRow("absent number") << u"999"_s;
    QTest::newRow("empty entry searches 0") << u"0"_s;
    // A character key is compared as text, so 123 does not match the stored 000123. Numeric keys
    // behave differently: there leading zeros change nothing, as wholeNumbersCompareExactly()
    // shows.
    QTest::newRow("stored with leading zeros") << u"123"_s;
    QTest::newRow("a prefix of a stored number") << u"10"_s;
    QTest::newRow("quote in the key") << u"1'00"_s;
}

void TestCollectionTable::notFound()
{
    QFETCH(QString, number);
    DbfWriter w(arrecFields());
    QVERIFY(write(m_path, w.table({row(u"100"_s, u"1"_s), row(u"000123"_s, u"2"_s)})));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    const Outcome o = search(t, number);
    QCOMPARE(o.failure, u"not found"_s);
    // Finding nothing is not a failure: the table stays open with a count of 0, and the same
    // object can find another number right after.
    QCOMPARE(o.count, 0);
    QVERIFY(t.isOpen());
    QCOMPARE(search(t, u"000123"_s).boxes.value(0), u"2"_s);
}

void TestCollectionTable::firstOfTwoMatches()
{
    DbfWriter w(arrecFields());
    // Keys 5, 7, 7 carry codes 1, 2, 3. Searching 7 must count both matches and show the earlier
    // one in the file, code 2.
    QVERIFY(write(m_path, w.table({row(u"5"_s, u"1"_s), row(u"7"_s, u"2"_s), row(u"7"_s, u"3"_s)})));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    const Outcome o = search(t, u"7"_s);
    QCOMPARE(o.count, 2);
    QCOMPARE(o.boxes.value(0), u"2"_s);
}

void TestCollectionTable::deletedRecordsAreSkipped()
{
    DbfWriter w(arrecFields());
    // The second list holds the deletion flags, one per record. Both records have key 7, so the
    // count of 1 and code 2 show that the deleted one is neither counted nor shown.
    QVERIFY(write(m_path, w.table({row(u"7"_s, u"1"_s), row(u"7"_s, u"2"_s)}, {true, false})));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    const Outcome o = search(t, u"7"_s);
    QCOMPARE(o.count, 1);
    QCOMPARE(o.boxes.value(0), u"2"_s);
}

void TestCollectionTable::fieldNamesInAnyCase()
{
    std::vector<DbfFieldSpec> fields = arrecFields();
    for (DbfFieldSpec& f : fields)
        f.name = f.name.toLower();
    // Index 1 is DB_COD, here in mixed case while the other names are all lower case. The lookup
    // below asks for DB_NOME in upper case, so neither the table's spelling nor the caller's may
    // matter.
    fields[1].name = "Db_Cod";
    DbfWriter w(fields);
    QVERIFY(write(m_path, w.table({row(u"7"_s, u"42"_s)})));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    QCOMPARE(search(t, u"7"_s).boxes.value(0), u"42"_s);
    QCOMPARE(valueToText(t.fieldByName(u"DB_NOME"_s), QLocale::c()), u"José da Conceição"_s);
}

void TestCollectionTable::blankIssueDateAfterEightBoxes()
{
    DbfWriter w(arrecFields());
    // The empty last argument blanks the issue date, which belongs to the ninth box. Boxes 0 to 7
    // are written before the conversion fails, and they stay written.
    QVERIFY(write(m_path, w.table({row(u"7"_s, u"1"_s, u"10"_s, QString())})));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    const Outcome o = search(t, u"7"_s);
    QCOMPARE(o.boxes.size(), 8);
    QCOMPARE(o.failure, u"Could not convert variant of type (Null) into type (String)"_s);
}

void TestCollectionTable::blankAmountAfterSixBoxes()
{
    DbfWriter w(arrecFields());
    QVERIFY(write(m_path, w.table({row(u"7"_s, u"1"_s, QString())})));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    const Outcome o = search(t, u"7"_s);
    // The amount is box 6, so boxes 0 to 5 are filled before the failure. The message names Double
    // here and String for a blank date, since the two values are converted to different types.
    QCOMPARE(o.boxes.size(), 6);
    QCOMPARE(o.failure, u"Could not convert variant of type (Null) into type (Double)"_s);
}

void TestCollectionTable::missingAmountField()
{
    DbfWriter w(arrecFields('C', 15, false));
    QVERIFY(write(m_path, w.table({rowWithoutAmount(u"7"_s)})));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    const Outcome o = search(t, u"7"_s);
    QCOMPARE(o.boxes.size(), 6);
    // The message starts with the name given to the component and quotes the field in the lower
    // case it was asked for, not as the table spells it.
    QCOMPARE(o.failure, u"t1: Field 'pa_vrparc' not found"_s);
    QVERIFY(t.isOpen()); // a missing shown field leaves the table open
}

void TestCollectionTable::missingKeyField()
{
    DbfWriter w({{"NUMERO", 'C', 10, 0}});
    QVERIFY(write(m_path, w.table({{u"7"_s}})));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    QCOMPARE(search(t, u"7"_s).failure, u"t1: Field 'pa_arrec' not found"_s);
    // Without the key field the opening itself fails, so the table ends up closed. A missing shown
    // field is only noticed later, while the boxes are filled, and leaves it open.
    QVERIFY(!t.isOpen());
    // A second component with another name over the same file shows that the prefix of the message
    // comes from the constructor argument and not from the path.
    CollectionTable other(u"tabela"_s);
    other.setTablePath(m_path);
    QCOMPARE(search(other, u"7"_s).failure, u"tabela: Field 'pa_arrec' not found"_s);
}

void TestCollectionTable::characterAmount_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("number in the user's format") << u"12,5"_s << u"12,50"_s;
    // Text in a character amount field is read with the user's locale: in pt_BR the point
    // separates thousands and the comma decimals, so 1.234,567 is 1234.567 and is shown rounded as
    // 1.234,57.
    QTest::newRow("with thousands") << u"1.234,567"_s << u"1.234,57"_s;
    QTest::newRow("not a number") << u"abc"_s
                                  << u"Could not convert variant of type (String) into type (Double)"_s;
    QTest::newRow("blank") << QString() << u"Could not convert variant of type (Null) into type (Double)"_s;
}

void TestCollectionTable::characterAmount()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    std::vector<DbfFieldSpec> fields = arrecFields();
    // Index 7 is PA_VRPARC. Only its type and decimals change and the width stays 12, so row()
    // still fits the table.
    fields[7] = {"PA_VRPARC", 'C', 12, 0};
    DbfWriter w(fields);
    QVERIFY(write(m_path, w.table({row(u"7"_s, u"1"_s, stored)})));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    const Outcome o = search(t, u"7"_s);
    QCOMPARE(o.failure.isEmpty() ? o.boxes.value(6) : o.failure, shown);
}

void TestCollectionTable::numericKey_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("result"); // the code shown, or the failure
    QTest::newRow("wide numeric found") << 17 << u"24100000000"_s << u"24100000000"_s << u"1"_s;
    QTest::newRow("wide numeric absent") << 17 << u"24100000000"_s << u"24100000001"_s << u"not found"_s;
    QTest::newRow("64-bit key in a wide field")
        << 19 << u"9223372036854775807"_s << u"9223372036854775807"_s << u"1"_s;
    QTest::newRow("32-bit field found") << 9 << u"-123"_s << u"-123"_s << u"1"_s;
    // The width of a numeric field decides which integer range the key must fit. 2147483648 is one
    // more than the largest signed 32-bit value, so the search fails instead of answering that
    // nothing was found.
    QTest::newRow("32-bit field, key too large")
        << 9 << u"1"_s << u"2147483648"_s << u"'2147483648' is not a valid integer value"_s;
    QTest::newRow("16-bit field found") << 4 << u"32"_s << u"32"_s << u"1"_s;
    // 40000 fits 32 bits but exceeds 32767, which gives the range message. The next row's
    // -99999999999 does not even fit 32 bits, so it fails earlier as an invalid integer. Both
    // messages must stay distinct.
    QTest::newRow("16-bit field, key out of range")
        << 4 << u"1"_s << u"40000"_s << u"Constant out of range"_s;
    QTest::newRow("16-bit field, key beyond 32 bits")
        << 4 << u"1"_s << u"-99999999999"_s << u"'-99999999999' is not a valid integer value"_s;
    QTest::newRow("zero searched") << 9 << u"0"_s << u"0"_s << u"1"_s;
}

// Whole numbers compare exactly, however many digits they have; a number with a fraction
// never equals one, and leading zeros, blanks and a zero fraction change nothing.
void TestCollectionTable::wholeNumbersCompareExactly_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("stored"); // the records' keys; their codes are 1, 2, ...
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("result"); // the code shown, or "not found"
    // These neighbours lie above 2^54, where doubles are 4 apart, so both would become the same
    // double. A comparison through floating point would find the first record for either number,
    // and would also find one for the number ending in 2.
    const QStringList neighbours = {u"24100000000000000"_s, u"24100000000000001"_s};
    QTest::newRow("17 digits, the second") << 17 << neighbours << u"24100000000000001"_s << u"2"_s;
    QTest::newRow("17 digits, the first") << 17 << neighbours << u"24100000000000000"_s << u"1"_s;
    QTest::newRow("17 digits, held by none") << 17 << neighbours << u"24100000000000002"_s << u"not found"_s;
    QTest::newRow("19 digits, the largest")
        << 19 << QStringList{u"9223372036854775806"_s, u"9223372036854775807"_s} << u"9223372036854775807"_s
        << u"2"_s;
    QTest::newRow("leading zeros") << 19 << QStringList{u"24100000000000000"_s, u"0024100000000000001"_s}
                                   << u"24100000000000001"_s << u"2"_s;
    QTest::newRow("a zero fraction") << 19 << QStringList{u"24100000000000000"_s, u"24100000000000001.0"_s}
                                     << u"24100000000000001"_s << u"2"_s;
    QTest::newRow("1000.0 is 1000") << 10 << QStringList{u"1000.0"_s} << u"1000"_s << u"1"_s;
    // The field is 19 wide so that 24100000000000001.5 fits whole. That record comes first, so
    // dropping the fraction would show code 1 instead of 2.
    QTest::newRow("a fraction is not a whole number")
        << 19 << QStringList{u"24100000000000001.5"_s, u"24100000000000001"_s} << u"24100000000000001"_s
        << u"2"_s;
    QTest::newRow("negative") << 18 << QStringList{u"-24100000000000000"_s, u"-24100000000000001"_s}
                              << u"-24100000000000001"_s << u"2"_s;
}

void TestCollectionTable::wholeNumbersCompareExactly()
{
    QFETCH(int, length);
    QFETCH(QStringList, stored);
    QFETCH(QString, number);
    QFETCH(QString, result);
    std::vector<QStringList> rows;
    // Codes count from 1 in record order, so the code shown tells which of the stored keys was
    // matched.
    for (qsizetype i = 0; i < stored.size(); ++i)
        rows.push_back(row(stored[i], QString::number(i + 1)));
    QVERIFY(write(m_path, DbfWriter(arrecFields('N', length)).table(rows)));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    const Outcome o = search(t, number);
    QCOMPARE(o.failure.isEmpty() ? o.boxes.value(0) : o.failure, result);
}

// A header whose record length disagrees with its fields places every record after the
// first wrongly: the damage is told before any box is filled.
void TestCollectionTable::damagedLayoutFillsNoBox()
{
    DbfWriter w(arrecFields());
    QByteArray bytes =
        w.table({row(u"4100000001"_s, u"1"_s), row(u"4100000002"_s, u"2"_s), row(u"4100000003"_s, u"3"_s)});
    // Offset 10 of the header holds the record length as a 16-bit little-endian number. Only the
    // declared length grows by one; the fields and the records stay as written.
    tervano::dbf::bytes::putLe16(bytes, 10, quint16(w.recordLength() + 1));
    QVERIFY(write(m_path, bytes));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    // The first record lies where it should even with the wrong length, and the third is shifted
    // by two bytes. Both must give the same message, so the layout is checked before looking at
    // which record matches.
    for (const QString& number : {u"4100000001"_s, u"4100000003"_s}) {
        const Outcome o = search(t, number);
        QCOMPARE(o.boxes, QStringList());
        QCOMPARE(o.failure,
                 u"A tabela \"%1\" está danificada: o registro declara %2 bytes, mas os campos (com o "
                 u"byte de controle de cada registro) somam %3. Avise o suporte de informática"_s
                     .arg(QDir::toNativeSeparators(m_path))
                     .arg(w.recordLength() + 1)
                     .arg(w.recordLength()));
    }
}

void TestCollectionTable::numericKey()
{
    QFETCH(int, length);
    QFETCH(QString, stored);
    QFETCH(QString, number);
    QFETCH(QString, result);
    DbfWriter w(arrecFields('N', length));
    QVERIFY(write(m_path, w.table({row(stored, u"1"_s)})));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    const Outcome o = search(t, number);
    QCOMPARE(o.failure.isEmpty() ? o.boxes.value(0) : o.failure, result);
    // A key that cannot be converted to the field's type makes the opening fail, so the table must
    // be closed. The rows answering "not found" or a code are not checked for this, as they leave
    // it open.
    if (result.contains(u"valid"_s) || result.contains(u"range"_s))
        QVERIFY(!t.isOpen());
}

// The scan compares short keys as words when the record holds 16 bytes from the key on,
// and with memcmp otherwise; both must keep exactly the records the condition keeps.
void TestCollectionTable::characterKeyEdges_data()
{
    QTest::addColumn<int>("keyLength");
    QTest::addColumn<bool>("keyLast"); // the key field ends the record
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("count");
    // With the key last the record is 1 + 10 + 5 = 16 bytes and the key starts at byte 11, so only
    // 5 bytes remain from there. Reading 16 would run into the next record or past the data.
    QTest::newRow("short field ending the record") << 5 << true << u"123"_s << u"123"_s << 1;
    QTest::newRow("short field ending the record, prefix") << 5 << true << u"123"_s << u"12"_s << 0;
    QTest::newRow("short field ending the record, longer") << 5 << true << u"12"_s << u"123"_s << 0;
    QTest::newRow("16 bytes") << 16 << false << u"1234567890123456"_s << u"1234567890123456"_s << 1;
    QTest::newRow("16 bytes, last differs")
        << 16 << false << u"1234567890123456"_s << u"1234567890123457"_s << 0;
    QTest::newRow("20 bytes") << 20 << false << u"12345678901234567890"_s << u"12345678901234567890"_s << 1;
    QTest::newRow("20 bytes, prefix")
        << 20 << false << u"12345678901234567890"_s << u"1234567890123456789"_s << 0;
    // The stored 241 is followed by 14 blanks in a field of 17. The searched 2410 has a digit
    // where the first blank stands, so it must not match.
    QTest::newRow("padding after the key") << 17 << false << u"241"_s << u"2410"_s << 0;
}

void TestCollectionTable::characterKeyEdges()
{
    QFETCH(int, keyLength);
    QFETCH(bool, keyLast);
    QFETCH(QString, stored);
    QFETCH(QString, number);
    QFETCH(int, count);
    std::vector<DbfFieldSpec> fields = {{"DB_NOME", 'C', 10, 0}};
    const DbfFieldSpec key{"PA_ARREC", 'C', keyLength, 0};
    fields.insert(keyLast ? fields.end() : fields.begin(), key);
    const QStringList other = {u"x"_s};
    // Puts the key on the same side as the insertion into fields above; the two must change
    // together, or the key's text would be written into DB_NOME.
    const auto record = [&](const QString& k) {
        return keyLast ? other + QStringList{k} : QStringList{k} + other;
    };
    QVERIFY(write(m_path, DbfWriter(fields).table({record(u"9"_s), record(stored), record(u"8"_s)})));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    // Opens the table directly instead of going through search(), because this table has none of
    // the shown fields and filling the boxes would fail.
    t.open(SearchCondition{u"pa_arrec"_s, number});
    QCOMPARE(t.recordCount(), qint64(count));
}

void TestCollectionTable::englishSettings()
{
    DbfWriter w(arrecFields());
    // The amount has three decimals although the field declares two, and its 11 characters fit the
    // 12 of the field. It is rounded only when shown, as 1,234,567.89.
    QVERIFY(write(m_path, w.table({row(u"7"_s, u"1"_s, u"1234567.891"_s)})));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    const QLocale us(u"en_US"_s);
    const Outcome o = search(t, u"7"_s, us);
    QCOMPARE(o.boxes.value(6), u"1,234,567.89"_s);
    QCOMPARE(o.boxes.value(7), u"3/15/11"_s);
}

void TestCollectionTable::noConditionCountsEveryLiveRecord()
{
    DbfWriter w(arrecFields());
    QVERIFY(write(m_path, w.table({row(u"1"_s, u"1"_s), row(u"2"_s, u"2"_s), row(u"3"_s, u"3"_s)},
                                  {false, true, false})));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    // Without a condition the live records are counted: three are stored, the second is flagged
    // deleted, and 2 remain.
    t.open(std::nullopt);
    QCOMPARE(t.recordCount(), 2);
    // An opening that fails leaves the table closed.
    QVERIFY_THROWS_EXCEPTION(tervano::common::Failure, t.open(SearchCondition{u"pa_nada"_s, u"2"_s}));
    QVERIFY(!t.isOpen());
    QCOMPARE(t.recordCount(), -1);
}

// The condition takes the field and the literal as they are: a quote or an operator in the
// literal is a character like any other, and no literal widens the condition.
void TestCollectionTable::condition_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("literal");
    QTest::addColumn<QString>("answer"); // "<count> <first match's PA_ARREC>", or the failure
    QTest::newRow("plain") << u"pa_arrec"_s << u"123"_s << u"1 123"_s;
    QTest::newRow("doubled quote") << u"pa_arrec"_s << u"a'b"_s << u"1 a'b"_s;
    // No record has an empty key, so the count is 0 and no text follows the blank. An empty
    // literal must not act as a condition that matches everything.
    QTest::newRow("empty literal") << u"pa_arrec"_s << QString() << u"0 "_s;
    // X holds 1 in the first and the fourth record, hence a count of 2 and the key 123 of the
    // first one.
    QTest::newRow("no spaces") << u"X"_s << u"1"_s << u"2 123"_s;
    QTest::newRow("unclosed") << u"pa_arrec"_s << u"'12"_s << u"1 '12"_s;
    QTest::newRow("trailing text") << u"pa_arrec"_s << u"1' or 1"_s << u"1 1' or 1"_s;
    QTest::newRow("no field") << QString() << u"1"_s << u"t1: Field '' not found"_s;
}

void TestCollectionTable::condition()
{
    QFETCH(QString, field);
    QFETCH(QString, literal);
    QFETCH(QString, answer);
    const DbfWriter w({{"PA_ARREC", 'C', 10, 0}, {"X", 'C', 3, 0}});
    QVERIFY(write(m_path, w.table({{u"123"_s, u"1"_s},
                                   {u"a'b"_s, u"2"_s},
                                   {u"a"_s, u"3"_s},
                                   {u"'12"_s, u"1"_s},
                                   {u"1' or 1"_s, u"5"_s},
                                   {u"12"_s, u"6"_s}})));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    try {
        t.open(SearchCondition{field, literal});
        const FieldValue key = t.fieldByName(u"pa_arrec"_s);
        // Gives null when the value is not text, as for a blank one, and the answer then ends
        // after the count and its blank.
        const QString* text = std::get_if<QString>(&key);
        QCOMPARE(QString::number(t.recordCount()) + u' ' + (text ? *text : QString()), answer);
    } catch (const tervano::common::Failure& failure) {
        QCOMPARE(failure.message(), answer);
    }
}

void TestCollectionTable::readingWhileClosed()
{
    CollectionTable t(u"t1"_s);
    // The table was never opened here, so closing must also be harmless before the first search.
    // Reading a field in this state throws instead of giving a blank value.
    t.close();
    t.close(); // closing twice does nothing
    QVERIFY_THROWS_EXCEPTION(tervano::common::Failure, t.fieldByName(u"db_cod"_s));
}

void TestCollectionTable::endOfFileByteInsideData()
{
    DbfWriter w(arrecFields());
    QByteArray bytes = w.table({row(u"1"_s, u"1"_s), row(u"2"_s, u"2"_s)});
    // 0x1A is the byte that marks the end of a dBase file. Here it sits inside the name field, so
    // a reader that stopped at the first one would never reach the second record. The header's
    // count has to decide where the records end.
    bytes[w.headerLength() + w.recordLength() - 1] = 0x1A; // last byte of the first record
    QVERIFY(write(m_path, bytes));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    QCOMPARE(search(t, u"2"_s).boxes.value(0), u"2"_s);
}

void TestCollectionTable::fileDeletedAndRestored()
{
    DbfWriter w(arrecFields());
    const QByteArray good = w.table({row(u"7"_s, u"1"_s)});
    QVERIFY(write(m_path, good));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    QCOMPARE(search(t, u"7"_s).count, 1);
    QVERIFY(QFile::remove(m_path));
    // The record already found stays readable: the table keeps its copy.
    QCOMPARE(valueToText(t.fieldByName(u"db_cod"_s), QLocale::c()), u"1"_s);
    // The component searches the file anew each time: with the file gone it must fail, naming the
    // path, and close, rather than answer from the copy it still held a line earlier. Once the
    // file is back the same object works again.
    const Outcome gone = search(t, u"7"_s);
    QVERIFY2(gone.failure.contains(QDir::toNativeSeparators(m_path)), qPrintable(gone.failure));
    QVERIFY(!t.isOpen());
    QVERIFY(write(m_path, good));
    QCOMPARE(search(t, u"7"_s).count, 1);
}

void TestCollectionTable::fileChangesBetweenSearches()
{
    DbfWriter w(arrecFields());
    std::vector<QStringList> rows;
    // Keys 0 to 9 carry codes 100 to 109, so the code shown identifies the record in each step
    // below.
    for (int i = 0; i < 10; ++i)
        rows.push_back(row(QString::number(i), QString::number(100 + i)));
    QVERIFY(write(m_path, w.table(rows)));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    QCOMPARE(search(t, u"9"_s).boxes.value(0), u"109"_s);

    // Replaced by another table.
    QVERIFY(write(m_path, w.table({row(u"9"_s, u"555"_s)})));
    QCOMPARE(search(t, u"9"_s).boxes.value(0), u"555"_s);

    // Appended by another program: the new record counts once the header says so; until
    // then a number the counted records do not hold is told as damage naming both counts.
    QByteArray bytes = w.table(rows);
    // Drops the end-of-file byte so that the appended record starts right after the tenth. The
    // count in the header still says 10, while 11 whole records are there.
    bytes.chop(1);
    bytes += w.record(row(u"77"_s, u"777"_s));
    QVERIFY(write(m_path, bytes));
    // Key 9 is among the ten counted records, so it is found as usual. The disagreement is only
    // reported when the number is not found among them.
    QCOMPARE(search(t, u"9"_s).boxes.value(0), u"109"_s);
    QCOMPARE(search(t, u"77"_s).failure, u"A tabela \"%1\" está danificada: o cabeçalho conta 10 registros, "
                                         u"mas o arquivo guarda 11 completos. Avise "
                                         u"o suporte de informática"_s.arg(QDir::toNativeSeparators(m_path)));
    // Offset 4 of the header holds the record count as a 32-bit little-endian number; raising it
    // to 11 makes the appended record part of the table.
    tervano::dbf::bytes::putLe32(bytes, 4, 11);
    QVERIFY(write(m_path, bytes));
    QCOMPARE(search(t, u"77"_s).boxes.value(0), u"777"_s);

    // Truncated in the middle of a record: the records really there are read, and a number
    // not among them is told as damage, not as "not found": it may be in the lost records.
    bytes.truncate(w.headerLength() + 5 * w.recordLength() + 20);
    QVERIFY(write(m_path, bytes));
    // The cut leaves records 0 to 4 whole and 20 bytes of the next. Key 4 is therefore still found
    // with code 104, while key 5 was in the cut record and must be answered as damage.
    QCOMPARE(search(t, u"4"_s).boxes.value(0), u"104"_s);
    QVERIFY(search(t, u"5"_s).failure.contains(u"danificada"_s));

    // Cut inside the header: a clear failure, then good again.
    bytes.truncate(40);
    QVERIFY(write(m_path, bytes));
    QVERIFY(search(t, u"4"_s).failure.contains(u"danificada"_s));
    QVERIFY(write(m_path, w.table(rows)));
    QCOMPARE(search(t, u"4"_s).boxes.value(0), u"104"_s);
}

void TestCollectionTable::damagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The kind tells damagedFiles() how to prepare the path and what to expect: "readable" must
    // still find the record, "dir" and "missing" ignore the bytes, and the others must fail with
    // the path in the message.
    QTest::addColumn<QString>("kind");
    DbfWriter w(arrecFields());
    const QByteArray good = w.table({row(u"7"_s, u"1"_s)});
    QTest::newRow("0-byte file") << QByteArray() << u"file"_s;
    QTest::newRow("a few bytes") << good.left(7) << u"file"_s;
    QTest::newRow("header cut") << good.left(w.headerLength() - 40) << u"file"_s;
    QByteArray longer = good;
    tervano::dbf::bytes::putLe16(longer, 8, 60000);
    QTest::newRow("header length beyond the file") << longer << u"file"_s;
    QByteArray shortRecord = good;
    // The fields with the deletion flag add up to 101 bytes, so a declared length of 20 cannot
    // hold them.
    tervano::dbf::bytes::putLe16(shortRecord, 10, 20);
    QTest::newRow("fields beyond the record") << shortRecord << u"file"_s;
    QByteArray zero = good;
    tervano::dbf::bytes::putLe16(zero, 10, 0);
    QTest::newRow("record length zero") << zero << u"file"_s;
    QByteArray noTerminator = good;
    noTerminator[w.headerLength() - 1] = 'X';
    // Overwriting the byte that closes the field list does not stop the reading: the header's
    // length is intact and also bounds the list.
    QTest::newRow("terminator overwritten") << noTerminator << u"readable"_s;
    QTest::newRow("a directory") << QByteArray() << u"dir"_s;
    QTest::newRow("missing") << QByteArray() << u"missing"_s;
}

void TestCollectionTable::damagedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, kind);
    if (kind == u"dir"_s)
        QVERIFY(QDir(m_dir.path()).mkpath(u"arrec.dbf"_s));
    else if (kind != u"missing"_s)
        QVERIFY(write(m_path, bytes));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    const Outcome o = search(t, u"7"_s);
    if (kind == u"readable"_s) {
        QCOMPARE(o.boxes.value(0), u"1"_s);
    } else {
        QVERIFY2(o.failure.contains(QDir::toNativeSeparators(m_path)), qPrintable(o.failure));
        QVERIFY(!t.isOpen());
    }
    // The folder stands at the path of the table, where init() cannot remove it, and the row for a
    // missing file that comes next would find it there.
    if (kind == u"dir"_s)
        QVERIFY(QDir(m_dir.path()).rmdir(u"arrec.dbf"_s));
}

void TestCollectionTable::codePageFromCpg()
{
    // The same bytes read as cp850 when a .cpg says so: 0xC6 is "ã" there.
    DbfWriter w(arrecFields(), 0x57, "IBM850");
    QVERIFY(write(m_path, w.table({row(u"7"_s, u"1"_s)})));
    QFile cpg(m_dir.filePath(u"arrec.cpg"_s));
    QVERIFY(cpg.open(QIODevice::WriteOnly));
    cpg.write("850");
    // Closing flushes the text to disk, so the search that follows reads a complete .cpg file.
    cpg.close();
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    QCOMPARE(search(t, u"7"_s).boxes.value(1), u"São"_s);
    // The same table object then decodes differently, so the code page must be determined anew at
    // each search and not kept from the first.
    QVERIFY(QFile::remove(cpg.fileName()));
    QCOMPARE(search(t, u"7"_s).boxes.value(1), u"S\u00c6o"_s); // cp1252 from the language driver
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCollectionTable)
#include "tst_collectiontable.moc"
