// The search through an index beside the table: the same answers, boxes and messages as the
// scan for every case of the lookup, and a scan whenever the index cannot be trusted.
#include "arrecfields.h"

#include "app/recordsearch.h"
#include "app/valuetext.h"
#include "common/failure.h"
#include "dbf/codepage.h"
#include "dbf/dbfbytes.h"
#include "dbf/dbfheader.h"
#include "devkit/dbfwriter.h"
#include "devkit/indexdump.h"
#include "devkit/indexprobe.h"
#include "devkit/indexwriter.h"
#include "index/cdxindex.h"
#include "index/ntxindex.h"
#include "lookup/collectiontable.h"
#include "lookup/indexlookup.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tervano::lookup;
using namespace tervano::dbf;
using namespace tervano::index;
using namespace tervano::devkit;

namespace {

using tervano::test::arrecFields;

QStringList row(const QString& key, const QString& code, const QString& amount = u"1234.5"_s,
                const QString& issued = u"20110302"_s, bool withAmount = true)
{
    // The order must match the fields that arrecFields returns: the key is value 0 and the amount
    // value 7. That is why leaving the amount out removes position 7, and why callers pair it with
    // a field list built without the amount.
    QStringList r = {key, code, u"São"_s, u"12"_s, u"2011"_s, u"0"_s, u"3"_s, amount, u"20110315"_s, issued};
    if (!withAmount)
        r.removeAt(7);
    return r;
}

// All that a search shows to the user, in comparable form. Two outcomes are equal only when boxes,
// failure text and count all agree, so an index that finds the right record but counts wrongly
// still fails a comparison.
struct Outcome
{
    QStringList boxes;
    QString failure;
    // -1 is a count no finished search gives, so an outcome that was never filled in cannot pass
    // for an empty result.
    qint64 count = -1;
    bool operator==(const Outcome&) const = default;
};

QString describe(const Outcome& o)
{
    // The two texts go in through one arg call, so a percent sign followed by a digit inside a
    // failure message or a box is not taken for a placeholder.
    return u"count %1, failure \"%2\", boxes %3"_s.arg(o.count).arg(o.failure, o.boxes.join(u'|'));
}

// The window's search, through the search use case, with the boxes it would fill; `indexFiles`
// as the configuration's index entry names them.
Outcome search(const QString& path, const QString& number, const QStringList& indexFiles = {})
{
    // A new table object for each search keeps nothing from an earlier one, such as a key count
    // made for an index that has since been replaced.
    CollectionTable t(u"t1"_s);
    t.setTablePath(path);
    t.setIndexFiles(indexFiles);
    Outcome o;
    // The callback drops the box number and appends the texts in the order they arrive, so
    // boxes[0] is the first one filled; the tests below read the record's code there.
    const tervano::app::SearchResult r = tervano::app::runSearch(
        t, number, QLocale(u"pt_BR"_s), [&o](int, const QString& text) { o.boxes << text; });
    o.count = t.recordCount();
    // "Not found" gets a fixed text of its own, which keeps it apart from a real failure and from
    // a hit, where the failure stays empty.
    if (r.outcome == tervano::app::SearchOutcome::NotFound)
        o.failure = u"not found"_s;
    else if (r.outcome == tervano::app::SearchOutcome::Failed)
        o.failure = r.failure;
    return o;
}

// What the table component did with the indexes in the search: the index used, or why none was.
IndexSearchReport indexReport(const QString& path, const QString& number, const QStringList& indexFiles = {})
{
    // The search is run again on a table of its own, straight through open, because search() keeps
    // only what the user would see. It must be given the same path, number and index names to
    // report on the same case.
    CollectionTable t(u"t1"_s);
    t.setTablePath(path);
    t.setIndexFiles(indexFiles);
    try {
        // A failed search still leaves a report, and the report is what the caller asked for, so
        // the failure is dropped here.
        t.open(SearchCondition{u"pa_arrec"_s, number});
    } catch (const tervano::common::Failure&) {
    }
    return t.indexReport();
}

// The key stored for a record's pa_arrec in each format.
QByteArray cdxKeyOf(const DbfFieldSpec& f, const QString& value)
{
    // A numeric key is the 8-byte form of the double, and a blank number is keyed as zero, so a
    // blank and a stored 0 share one key. Text is padded or cut to the field's width: "7" in C(15)
    // becomes 7 and fourteen blanks.
    if (f.type == 'N')
        return value.trimmed().isEmpty() ? cdxNumberKey(0) : cdxNumberKey(value.toDouble());
    return value.toLatin1().leftJustified(f.length, ' ', true);
}
QByteArray ntxKeyOf(const DbfFieldSpec& f, const QString& value)
{
    if (f.type == 'N') {
        // A blank number is keyed as zero.
        const QByteArray k = ntxNumberKey(value.trimmed().isEmpty() ? QByteArray("0") : value.toLatin1(),
                                          f.length, f.decimals);
        // ntxNumberKey gives an empty array for a number that does not fit the field's width or
        // decimals. Such a record still gets an entry, of blanks, so that the index holds one key
        // for each record.
        return k.isEmpty() ? QByteArray(f.length, ' ') : k;
    }
    return value.toLatin1().leftJustified(f.length, ' ', true);
}

// Writes an index holding exactly the entries given, true or not, so a test can leave a record
// out, list it twice or point past the table. The entries need not be sorted: the listing test
// passes 7 before -2.
bool writeIndex(const QString& path, const QString& format, const DbfFieldSpec& key,
                const std::vector<std::pair<QString, quint32>>& entries, bool unique = false)
{
    QFile out(path);
    if (!out.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return false;
    if (format == u"cdx"_s) {
        CdxTagSpec tag;
        tag.name = "PA_ARREC";
        tag.expression = "PA_ARREC";
        // The pad fills short keys and must suit their type: zero bytes for the binary numbers,
        // blanks for text. The same value goes to the tag and to each key added.
        tag.pad = key.type == 'N' ? '\0' : ' ';
        tag.unique = unique;
        // A numeric CDX key takes 8 bytes whatever the field's width; a text key is as long as the
        // field.
        tag.keys = IndexKeys(key.type == 'N' ? 8 : key.length);
        for (const auto& [value, record] : entries)
            tag.keys.add(cdxKeyOf(key, value), record, tag.pad);
        return writeCdx(out, {tag});
    }
    NtxSpec spec;
    spec.expression = "pa_arrec";
    spec.decimals = key.decimals;
    spec.unique = unique;
    // An NTX key is as wide as the field for numbers too, since it keeps them as digits. That is
    // why the pad is a blank for both types here and the decimals are passed on.
    spec.keys = IndexKeys(key.length);
    for (const auto& [value, record] : entries)
        spec.keys.add(ntxKeyOf(key, value), record, ' ');
    return writeNtx(out, spec);
}

bool setModified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    // The file is opened for writing without truncation, because setFileTime needs an open file
    // and the content must stay as it is.
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

// The table's bytes with the header's structural-index flag set.
QByteArray flagged(QByteArray table)
{
    // The bit is OR-ed in, so whatever else the byte holds is kept. The parameter is a copy, and
    // the caller's bytes stay unflagged.
    table[28] = char(table[28] | 0x01);
    return table;
}

// The name under which the search is given an index of `format`: an .ntx is used only when
// the configuration names it, a .cdx only by the table's flag.
QStringList named(const QString& format)
{
    return format == u"ntx"_s ? QStringList{u"arrec.ntx"_s} : QStringList();
}

} // namespace

class TestIndexLookup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each of its data rows, so no
    // row sees the table or index of the one before.
    void init();
    void sameAnswers_data();
    void sameAnswers();
    void fallbacks_data();
    void fallbacks();
    void readerRoundTrip_data();
    void readerRoundTrip();
    void whichIndexFiles();
    void whichIndexIsUsed_data();
    void whichIndexIsUsed();
    void nulPaddedKeys_data();
    void nulPaddedKeys();
    void missAnsweredWhenCovered_data();
    void missAnsweredWhenCovered();
    void fifoIndex();
    void visualFoxProNullableKey();
    void keyForms_data();
    void keyForms();
    void dumpListsTagsAndEntries();
    void recordRewrittenWhileReadThroughTheIndex_data();
    void recordRewrittenWhileReadThroughTheIndex();

private:
    // One folder serves the whole run and is removed with the test object; init() empties it
    // between tests.
    QTemporaryDir m_dir;
    QString m_path;
};

void TestIndexLookup::init()
{
    QVERIFY(m_dir.isValid());
    // A leftover arrec.cdx would be picked up by the next flagged table, and the scan taken as the
    // reference would then not be a scan.
    for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files))
        QVERIFY(QFile::remove(m_dir.filePath(name)));
    m_path = m_dir.filePath(u"arrec.dbf"_s);
}

void TestIndexLookup::sameAnswers_data()
{
    QTest::addColumn<char>("keyType");
    QTest::addColumn<int>("keyLength");
    QTest::addColumn<bool>("withAmount");
    QTest::addColumn<std::vector<QStringList>>("rows");
    QTest::addColumn<std::vector<bool>>("deleted");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("indexed"); // the index answers (a hit, or a miss it covers); otherwise the scan

    const std::vector<QStringList> plain = {row(u"100"_s, u"1"_s), row(u"24100000000"_s, u"4711"_s)};
    QTest::newRow("found") << 'C' << 15 << true << plain << std::vector<bool>() << u"24100000000"_s << true;
    QTest::newRow("absent") << 'C' << 15 << true << plain << std::vector<bool>() << u"999"_s << true;
    // The key "10" is the start of the stored "100", so a seek that compared only the characters
    // given would report a hit.
    QTest::newRow("a prefix of a stored number")
        << 'C' << 15 << true << plain << std::vector<bool>() << u"10"_s << true;
    QTest::newRow("first of two") << 'C' << 15 << true
                                  << std::vector<QStringList>{row(u"5"_s, u"1"_s), row(u"7"_s, u"2"_s),
                                                              row(u"7"_s, u"3"_s)}
                                  << std::vector<bool>() << u"7"_s << true;
    // The index is given entries for deleted records too, as sameAnswers adds one for each row.
    // What a deleted record counts for is left to the comparison with the scan.
    QTest::newRow("deleted first") << 'C' << 15 << true
                                   << std::vector<QStringList>{row(u"7"_s, u"1"_s), row(u"7"_s, u"2"_s)}
                                   << std::vector<bool>{true, false} << u"7"_s << true;
    QTest::newRow("deleted only") << 'C' << 15 << true << std::vector<QStringList>{row(u"7"_s, u"1"_s)}
                                  << std::vector<bool>{true} << u"7"_s << true;
    QTest::newRow("blank issue date")
        << 'C' << 15 << true << std::vector<QStringList>{row(u"7"_s, u"1"_s, u"10"_s, QString())}
        << std::vector<bool>() << u"7"_s << true;
    QTest::newRow("blank amount") << 'C' << 15 << true
                                  << std::vector<QStringList>{row(u"7"_s, u"1"_s, QString())}
                                  << std::vector<bool>() << u"7"_s << true;
    // The field list and the row both lack the amount here, so every later field moves up; the key
    // stays field 0 and the index is still usable.
    QTest::newRow("missing amount field")
        << 'C' << 15 << false << std::vector<QStringList>{row(u"7"_s, u"1"_s, {}, u"20110302"_s, false)}
        << std::vector<bool>() << u"7"_s << true;
    QTest::newRow("wide numeric found")
        << 'N' << 17 << true << std::vector<QStringList>{row(u"1"_s, u"9"_s), row(u"24100000000"_s, u"1"_s)}
        << std::vector<bool>() << u"24100000000"_s << true;
    QTest::newRow("wide numeric absent")
        << 'N' << 17 << true << std::vector<QStringList>{row(u"24100000000"_s, u"1"_s)} << std::vector<bool>()
        << u"24100000001"_s << true;
    // Both numbers read as the same double (and the same CDX key): the index's candidates are
    // told apart by the scan's exact rule.
    const std::vector<QStringList> neighbours = {row(u"24100000000000000"_s, u"1"_s),
                                                 row(u"24100000000000001"_s, u"2"_s)};
    QTest::newRow("17-digit neighbours, the second")
        << 'N' << 17 << true << neighbours << std::vector<bool>() << u"24100000000000001"_s << true;
    // Above 2^54 doubles lie 4 apart, so numbers ending in 000, 001 and 002 all round to the one
    // ending in 000. The index offers both records for this key, and only a comparison of the
    // digits can reject them.
    QTest::newRow("17-digit neighbours, held by none")
        << 'N' << 17 << true << neighbours << std::vector<bool>() << u"24100000000000002"_s << true;
    QTest::newRow("negative 32-bit numeric")
        << 'N' << 9 << true << std::vector<QStringList>{row(u"5"_s, u"2"_s), row(u"-123"_s, u"1"_s)}
        << std::vector<bool>() << u"-123"_s << true;
    // The second record's number is blank and is keyed as zero, so a search for 0 gets both
    // records as candidates and must judge the blank one as the scan does.
    QTest::newRow("zero searched") << 'N' << 9 << true
                                   << std::vector<QStringList>{row(u"0"_s, u"1"_s), row(u""_s, u"2"_s)}
                                   << std::vector<bool>() << u"0"_s << true;
    // 40000 is above 32767, the largest signed 16-bit value, and the row expects the scan to deal
    // with it. The next row does the same for 32 bits: 2147483648 is one more than the largest
    // value.
    QTest::newRow("16-bit key out of range")
        << 'N' << 4 << true << std::vector<QStringList>{row(u"1"_s, u"1"_s)} << std::vector<bool>()
        << u"40000"_s << false;
    QTest::newRow("32-bit key too large") << 'N' << 9 << true << std::vector<QStringList>{row(u"1"_s, u"1"_s)}
                                          << std::vector<bool>() << u"2147483648"_s << false;
}

void TestIndexLookup::sameAnswers()
{
    QFETCH(char, keyType);
    QFETCH(int, keyLength);
    QFETCH(bool, withAmount);
    QFETCH(std::vector<QStringList>, rows);
    QFETCH(std::vector<bool>, deleted);
    QFETCH(QString, number);
    QFETCH(bool, indexed);

    const std::vector<DbfFieldSpec> fields = arrecFields(keyType, keyLength, withAmount);
    QVERIFY(DbfWriter::writeFile(m_path, flagged(DbfWriter(fields).table(rows, deleted))));
    // No index exists yet, so although the table is flagged this is the scan's answer. It has to
    // be taken before the loop writes the first index.
    const Outcome scanned = search(m_path, number);

    std::vector<std::pair<QString, quint32>> entries;
    for (size_t i = 0; i < rows.size(); ++i)
        entries.emplace_back(rows[i][0], quint32(i + 1));
    // The two formats are tried one after the other on the same table, each against the same
    // scanned outcome.
    for (const QString& format : {u"cdx"_s, u"ntx"_s}) {
        const QString index = m_dir.filePath(u"arrec."_s + format);
        QVERIFY(writeIndex(index, format, fields[0], entries));
        const Outcome viaIndex = search(m_path, number, named(format));
        QVERIFY2(viaIndex == scanned,
                 qPrintable(format + u": "_s + describe(viaIndex) + u" instead of "_s + describe(scanned)));
        const IndexSearchReport report = indexReport(m_path, number, named(format));
        // An empty path means the scan answered, so this fails both when an expected index was
        // passed over and when one was used for a row that must be scanned.
        QVERIFY2(report.indexPath.isEmpty() != indexed, qPrintable(format + u": "_s + report.fallback));
        // The .cdx would otherwise still be there, and in use through the table's flag, when the
        // .ntx is tested.
        QVERIFY(QFile::remove(index));
    }
}

void TestIndexLookup::fallbacks_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason"); // why the index was not used; <index> is its path
    // Each row pairs a kind of damage with the message it must produce. Checking the exact message
    // shows that the intended test caught it and not some other one on the way. The lambda hides
    // the row() function above within this function.
    const auto row = [](const QString& format, const QString& fault, const QString& reason) {
        QTest::newRow(qPrintable(format + u": "_s + fault)) << format << fault << reason;
    };
    row(u"cdx"_s, u"stale"_s, u"<index> é mais antigo que a tabela"_s);
    row(u"cdx"_s, u"damaged page"_s, u"<index>: a folha em 2048 tem campos de bits impossíveis"_s);
    row(u"cdx"_s, u"record beyond the table"_s,
        u"<index>: o índice aponta para o registro 4, além da tabela"_s);
    // The root is set to the file's size plus 4096. This .cdx is 3072 bytes long, which gives
    // 7168; the .ntx below has a header and one page, 2048 bytes, which gives 6144.
    row(u"cdx"_s, u"root outside the file"_s, u"<index>: a página em 7168 fica fora do arquivo"_s);
    // The leaf is the tag's root: a sibling of its own is already one more than a root has.
    row(u"cdx"_s, u"loop"_s, u"<index>: os vizinhos da página em 2048 não conferem com os da página acima"_s);
    row(u"cdx"_s, u"key longer than the field"_s,
        u"<index>: a chave de 16 bytes não cabe no campo PA_ARREC"_s);
    row(u"cdx"_s, u"unique"_s, u"<index>: a ordem PA_ARREC não indexa todos os registros como são"_s);
    row(u"cdx"_s, u"free space"_s, u"<index>: a folha em 2048 declara 483 bytes livres, tem 482"_s);
    // A leaf of 512 bytes has 488 after its 24-byte header. Keys 5, 7 and 7 take 8 of them and
    // leave the 480 declared; with the count cut to two, only 6 are in use and 482 are free.
    row(u"cdx"_s, u"key count cut short"_s, u"<index>: a folha em 2048 declara 480 bytes livres, tem 482"_s);
    row(u"cdx"_s, u"keys out of order"_s, u"<index>: as chaves da folha em 2048 estão fora de ordem"_s);
    row(u"cdx"_s, u"sibling redirected"_s,
        u"<index>: os vizinhos da página em 2048 não conferem com os da página acima"_s);
    row(u"cdx"_s, u"record zero"_s, u"<index>: a folha em 2048 aponta para o registro 0"_s);
    row(u"ntx"_s, u"stale"_s, u"<index> é mais antigo que a tabela"_s);
    row(u"ntx"_s, u"damaged page"_s, u"<index>: a página em 1024 aponta para fora de si"_s);
    row(u"ntx"_s, u"record beyond the table"_s,
        u"<index>: o índice aponta para o registro 4, além da tabela"_s);
    row(u"ntx"_s, u"root outside the file"_s, u"<index>: a página em 6144 fica fora do arquivo"_s);
    // The leaf now has one child among keys without: caught before the loop is followed.
    row(u"ntx"_s, u"loop"_s, u"<index>: a página em 1024 tem só parte dos filhos"_s);
    row(u"ntx"_s, u"key longer than the field"_s,
        u"<index>: a chave de 16 bytes não cabe no campo PA_ARREC"_s);
    row(u"ntx"_s, u"unique"_s, u"<index>: a ordem pa_arrec não indexa todos os registros como são"_s);
    row(u"ntx"_s, u"item used twice"_s, u"<index>: a página em 1024 usa o mesmo item duas vezes"_s);
    row(u"ntx"_s, u"item between slots"_s, u"<index>: a página em 1024 aponta para fora de si"_s);
    row(u"ntx"_s, u"keys out of order"_s, u"<index>: as chaves da página em 1024 estão fora de ordem"_s);
    row(u"ntx"_s, u"children only partly"_s, u"<index>: a página em 1024 tem só parte dos filhos"_s);
    row(u"ntx"_s, u"record zero"_s, u"<index>: a página em 1024 aponta para o registro 0"_s);
}

void TestIndexLookup::fallbacks()
{
    QFETCH(QString, format);
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    // Key 7 is held by records 2 and 3. The index claims it for record 3 alone: used, it
    // would show record 3 (code 30) with a count of 1; the scan shows record 2 (code 20).
    const std::vector<DbfFieldSpec> fields = arrecFields('C', 15);
    // The three codes differ, so the first box tells which record the search stopped on.
    const std::vector<QStringList> rows = {row(u"5"_s, u"10"_s), row(u"7"_s, u"20"_s), row(u"7"_s, u"30"_s)};
    QVERIFY(DbfWriter::writeFile(m_path, flagged(DbfWriter(fields).table(rows))));
    const QString index = m_dir.filePath(u"arrec."_s + format);
    DbfFieldSpec key = fields[0];
    std::vector<std::pair<QString, quint32>> entries = {{u"5"_s, 1}, {u"7"_s, 3}};
    // The table has three records, so an entry for record 4 points just past its end.
    if (fault == u"record beyond the table"_s)
        entries = {{u"5"_s, 1}, {u"7"_s, 3}, {u"7"_s, 4}};
    // This index is complete and correct before its count is cut. With the last key dropped, the
    // answer would be a plausible count of 1, which the free-space check prevents.
    if (fault == u"key count cut short"_s)
        entries = {{u"5"_s, 1}, {u"7"_s, 2}, {u"7"_s, 3}};
    // One byte more than the C(15) field. The record data stays as it was; only the keys in the
    // index grow.
    if (fault == u"key longer than the field"_s)
        key.length = 16;
    if (fault == u"sibling redirected"_s) {
        // Two tags: the field's holds key 5 alone, the other key 7 for record 3; the field's
        // leaf is sent on to the other tag's.
        QFile out(index);
        QVERIFY(out.open(QIODevice::ReadWrite | QIODevice::Truncate));
        CdxTagSpec own, other;
        own.name = "PA_ARREC";
        own.expression = "PA_ARREC";
        // Both tags use 15-byte keys, so a walk that strayed from one leaf to the other would find
        // keys of a fitting shape and report record 3.
        own.keys = IndexKeys(15);
        own.keys.add(cdxKeyOf(key, u"5"_s), 1, ' ');
        other.name = "OTHER";
        other.expression = "DB_UNID";
        other.keys = IndexKeys(15);
        other.keys.add(cdxKeyOf(key, u"7"_s), 3, ' ');
        QVERIFY(writeCdx(out, {own, other}));
    } else {
        // For "unique" the entries are the usual ones and only the flag differs; that flag alone
        // must be enough to refuse the index.
        QVERIFY(writeIndex(index, format, key, entries, fault == u"unique"_s));
    }

    QFile file(index);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const bool cdx = format == u"cdx"_s;
    // The tag's header follows the directory header; its root is the page after it (CDX),
    // the NTX root is the first page.
    const int tagHeader = 1024;
    const int leaf = cdx ? 2048 : 1024;
    if (fault == u"damaged page"_s) {
        if (cdx)
            bytes[leaf + 23] = 12; // more info bytes than a leaf can have
        else
            tervano::dbf::bytes::putLe16(bytes, leaf + 2, 60000); // item outside the page
    } else if (fault == u"root outside the file"_s) {
        // The root's page offset is the first value of the CDX tag header, but lies 4 bytes into
        // the NTX header.
        tervano::dbf::bytes::putLe32(bytes, cdx ? tagHeader : 4, quint32(bytes.size() + 4096));
    } else if (fault == u"free space"_s) {
        // The free-space field is raised by one, from 482 to 483. Nothing else changes, so the
        // keys themselves remain readable.
        tervano::dbf::bytes::putLe16(bytes, leaf + 12,
                                     quint16(tervano::dbf::bytes::le16(bytes, leaf + 12) + 1));
    } else if (fault == u"key count cut short"_s) {
        // Only the count changes. The third key and the declared free space stay in place, and the
        // two no longer agree.
        tervano::dbf::bytes::putLe16(bytes, leaf + 2, 2);
    } else if (fault == u"keys out of order"_s && cdx) {
        // Keys fill a leaf from its end backwards, so the first key's single stored byte is the
        // last of the page. Searching back from offset 511 finds it, and the order becomes 9, 7.
        bytes[bytes.lastIndexOf('5', leaf + 511)] = '9'; // key 5, the page's last bytes, becomes 9
    } else if (fault == u"keys out of order"_s) {
        // An NTX item is a 4-byte child, a 4-byte record number and then the key, so 8 bytes past
        // the item's start is the first character of the key. Key 5 becomes 9 and stands before 7.
        bytes[leaf + tervano::dbf::bytes::le16(bytes, leaf + 2) + 8] = '9';
    } else if (fault == u"record zero"_s && cdx) {
        bytes[leaf + 24] = 0; // the first info's low record bits: record 1 becomes 0
    } else if (fault == u"record zero"_s) {
        // The offset of the first item is read from the slot at leaf + 2, and its record number
        // sits after the 4-byte child pointer.
        tervano::dbf::bytes::putLe32(bytes, leaf + tervano::dbf::bytes::le16(bytes, leaf + 2) + 4, 0);
    } else if (fault == u"sibling redirected"_s) {
        BytesPageSource source(bytes);
        CdxIndex parsed(source);
        QCOMPARE(parsed.tags().size(), size_t(2));
        // OTHER comes before PA_ARREC in the tag list although it was written second, so the
        // field's tag is entry 1. The check on 2048 confirms that the leaf about to be changed is
        // the right one.
        const qint64 own = parsed.tags()[1].root, other = parsed.tags()[0].root;
        QCOMPARE(own, 2048);
        // The right sibling sits 8 bytes into the page. Followed, it would lead from key 5 into
        // the other tag's key 7 for record 3.
        tervano::dbf::bytes::putLe32(bytes, own + 8, quint32(other));
    } else if (fault == u"item used twice"_s) {
        // The second slot gets the first slot's offset, so the page names key 5 twice and key 7
        // not at all.
        tervano::dbf::bytes::putLe16(bytes, leaf + 4, tervano::dbf::bytes::le16(bytes, leaf + 2));
    } else if (fault == u"item between slots"_s) {
        // One byte further on, the second offset still lies inside the page but no longer at the
        // start of an item.
        tervano::dbf::bytes::putLe16(bytes, leaf + 4,
                                     quint16(tervano::dbf::bytes::le16(bytes, leaf + 4) + 1));
    } else if (fault == u"children only partly"_s) {
        // The item of key 7 gets a child while the others have none. 2048 is where this two-page
        // file ends, but the page is refused before the child is followed.
        tervano::dbf::bytes::putLe32(bytes, leaf + tervano::dbf::bytes::le16(bytes, leaf + 4), 2048);
    } else if (fault == u"loop"_s) {
        // A leaf's sibling (CDX) or the child left of key 7 (NTX) is the page itself.
        if (cdx)
            tervano::dbf::bytes::putLe32(bytes, leaf + 8, leaf);
        else
            tervano::dbf::bytes::putLe32(bytes, leaf + tervano::dbf::bytes::le16(bytes, leaf + 4), leaf);
    }
    // The length has not changed, so writing over the file from its start replaces it entirely.
    QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
    file.close();

    // The index is newer than the table unless it is the stale one.
    const QDateTime tableTime = QFileInfo(m_path).lastModified();
    // The times are set outright because the table and index were written moments apart and could
    // carry the same one. Otherwise a damaged index might be refused for its age and the damage
    // never be looked at.
    QVERIFY(setModified(index, fault == u"stale"_s ? tableTime.addSecs(-60) : tableTime.addSecs(1)));

    const Outcome o = search(m_path, u"7"_s, named(format));
    // Count 2 and code 20 can only come from the scan; the damaged index, if believed, gives count
    // 1 and code 30.
    QCOMPARE(o.count, 2);
    QCOMPARE(o.boxes.value(0), u"20"_s);
    const IndexSearchReport report = indexReport(m_path, u"7"_s, named(format));
    QVERIFY2(report.indexPath.isEmpty(), qPrintable(report.indexPath));
    // The message carries the temporary path, which differs from run to run, so it is replaced by
    // the mark used in the data table.
    QCOMPARE(QString(report.fallback).replace(index, u"<index>"_s), reason);
}

void TestIndexLookup::readerRoundTrip_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("count");
    for (const QString& format : {u"cdx"_s, u"ntx"_s}) {
        // 0 tests the empty tree and 1 the smallest leaf. 3000 entries cannot fit one page in
        // either format, so reading them takes upper pages as well.
        for (int count : {0, 1, 50, 3000})
            QTest::newRow(qPrintable(format + u" "_s + QString::number(count))) << format << count;
    }
}

void TestIndexLookup::readerRoundTrip()
{
    // Our writer's files read back entry for entry, deep trees and duplicates included, and
    // every key is found by a seek.
    QFETCH(QString, format);
    QFETCH(int, count);
    const int keyLength = 12;
    IndexKeys keys(keyLength);
    std::vector<std::pair<QByteArray, quint32>> expected;
    for (int i = 0; i < count; ++i) {
        // The modulus is about half the count, which makes duplicates and scatters the order. With
        // 50 entries it is 26: i = 1 gives 7919 % 26 = 15, and i = 0 and i = 26 both give 0, so
        // key 000000 belongs to records 1 and 27.
        const QByteArray k = QByteArray::number((i * 7919) % (count / 2 + 1)).rightJustified(6, '0');
        keys.add(k, quint32(i + 1), ' ');
        expected.emplace_back(k.leftJustified(keyLength, ' '), quint32(i + 1));
    }
    // Sorting the pairs orders equal keys by record number, so the comparison below also demands
    // that order from the index.
    std::sort(expected.begin(), expected.end());
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::ReadWrite));
    if (format == u"cdx"_s) {
        CdxTagSpec tag;
        tag.name = "KEY";
        tag.expression = "key";
        tag.keys = keys;
        // The second tag holds the same entries under another name, which shows that two trees in
        // one file are kept apart when read.
        CdxTagSpec other = tag;
        other.name = "OTHER";
        QVERIFY(writeCdx(buffer, {tag, other}));
    } else {
        NtxSpec spec;
        spec.expression = "key";
        spec.keys = keys;
        QVERIFY(writeNtx(buffer, spec));
    }
    BytesPageSource source(buffer.data());
    std::unique_ptr<KeyIndex> index;
    if (format == u"cdx"_s)
        index = std::make_unique<CdxIndex>(source);
    else
        index = std::make_unique<NtxIndex>(source);
    QCOMPARE(index->tags().size(), size_t(format == u"cdx"_s ? 2 : 1));
    const IndexTag tag = index->tags().front();
    QCOMPARE(tag.keyExpression, QByteArray("key"));
    std::vector<std::pair<QByteArray, quint32>> listed;
    // Returning true for each entry lets the listing go on to the end; the full comparison then
    // catches a missing, extra or misplaced one.
    index->forEachEntry(tag, ' ', [&](const IndexEntry& e) {
        listed.emplace_back(e.key, e.record);
        return true;
    });
    QVERIFY(listed == expected);
    // Each seek is checked against a linear pass over all entries, so only every 37th is tried: 82
    // seeks for 3000 entries.
    for (size_t i = 0; i < expected.size(); i += 37) {
        std::vector<quint32> want;
        for (const auto& [k, r] : expected) {
            if (k == expected[i].first)
                want.push_back(r);
        }
        // The result must hold every record of the key in index order, even where its duplicates
        // run over from one leaf to the next.
        QCOMPARE(recordsWithKey(*index, tag, expected[i].first, ' '), want);
    }
    // "zzz" sorts after any key of digits, so this seek runs past the last entry. With a count of
    // 0 it also covers a seek in an empty tree.
    QVERIFY(recordsWithKey(*index, tag, QByteArray("zzz").leftJustified(keyLength, ' '), ' ').empty());
}

void TestIndexLookup::keyForms_data()
{
    // The stored forms as FoxPro and Clipper/Harbour write them (the CDX ones as found in
    // the shared fixtures' indexes).
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QByteArray>("cdx");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QByteArray>("ntx");
    // A CDX key is the big-endian double with its sign bit flipped for positive numbers: 54 is
    // 404b... and becomes c04b.... Compared as plain bytes, positive keys then sort above negative
    // ones. The NTX key is the number padded with zeros to the field's width.
    QTest::newRow("54") << QByteArray("54") << QByteArray::fromHex("c04b000000000000") << 5 << 0
                        << QByteArray("00054");
    QTest::newRow("20") << QByteArray("20") << QByteArray::fromHex("c034000000000000") << 3 << 0
                        << QByteArray("020");
    // For a negative number all bits are inverted in CDX: -1 is bff0... and becomes 400f.... In
    // NTX each digit's code is taken from 92, so 0 (48) becomes a comma (44) and 1 a plus sign.
    // Larger digits give smaller codes, which puts the more negative number first.
    QTest::newRow("-1") << QByteArray("-1") << QByteArray::fromHex("400fffffffffffff") << 4 << 0
                        << QByteArray(",,,+");
    QTest::newRow("-12.5") << QByteArray("-12.5") << QByteArray::fromHex("3fd6ffffffffffff") << 8 << 2
                           << QByteArray(",,,+*.',");
    QTest::newRow("12.5 in 2 decimals")
        << QByteArray("12.50") << QByteArray::fromHex("c029000000000000") << 8 << 2 << QByteArray("00012.50");
    // Negative zero must share the key of plain zero, or a search for 0 would miss the record.
    QTest::newRow("zero") << QByteArray("-0") << QByteArray::fromHex("8000000000000000") << 3 << 0
                          << QByteArray("000");
    // "-12345" has six characters and the key five, so there is no NTX key, which an empty array
    // stands for. The CDX form does not depend on the width.
    QTest::newRow("too wide for the key")
        << QByteArray("-12345") << QByteArray::fromHex("3f37e37fffffffff") << 5 << 0 << QByteArray();
    // Rounding 1.25 to one decimal would file it under another number, so again no NTX key is
    // given.
    QTest::newRow("more decimals than the key")
        << QByteArray("1.25") << QByteArray::fromHex("bff4000000000000") << 6 << 1 << QByteArray();
}

void TestIndexLookup::keyForms()
{
    QFETCH(QByteArray, number);
    QFETCH(QByteArray, cdx);
    QFETCH(int, width);
    QFETCH(int, decimals);
    QFETCH(QByteArray, ntx);
    // Compared as hex text, a mismatch prints legibly.
    QCOMPARE(cdxNumberKey(number.toDouble()).toHex(), cdx.toHex());
    // Starting from 1, a conversion that reported success without storing anything would show up
    // in the row for zero.
    double back = 1;
    QVERIFY(cdxKeyToNumber(cdx, &back));
    QCOMPARE(back, number.toDouble());
    QCOMPARE(ntxNumberKey(number, width, decimals), ntx);
    // Rows without an NTX form have nothing to convert back.
    if (!ntx.isEmpty()) {
        QVERIFY(ntxKeyToNumber(ntx, &back));
        QCOMPARE(back, number.toDouble());
    }
}

void TestIndexLookup::visualFoxProNullableKey()
{
    // Visual FoxPro keys a field that may be null with a marker byte before the value.
    std::vector<DbfFieldSpec> fields = arrecFields('C', 15);
    fields.push_back({"_NullFlags", '0', 1, 0});
    const DbfWriter writer(fields, 0x03, "windows-1252", 0x30);
    QStringList first = row(u"5"_s, u"1"_s), second = row(u"7"_s, u"2"_s);
    first << QString() << QString();
    second << QString() << QString();
    QByteArray table = writer.table({first, second});
    // The first field's descriptor starts after the 32-byte table header, and its flags are at
    // offset 18 within it. The key is the first field, so this marks the key and no other.
    table[32 + 18] = 0x02; // pa_arrec may be null
    QVERIFY(DbfWriter::writeFile(m_path, flagged(table)));
    // Taken before the .cdx exists, so it is the scan's answer; the code is checked too, to make
    // sure that the altered header still reads correctly.
    const Outcome scanned = search(m_path, u"7"_s);
    QCOMPARE(scanned.boxes.value(0), u"2"_s);

    QFile out(m_dir.filePath(u"arrec.cdx"_s));
    QVERIFY(out.open(QIODevice::ReadWrite | QIODevice::Truncate));
    CdxTagSpec tag;
    tag.name = "PA_ARREC";
    tag.expression = "pa_arrec";
    // One marker byte and the 15 of the field. Elsewhere a 16-byte key on this field is refused;
    // here the field may be null and the extra byte is expected.
    tag.keys = IndexKeys(16);
    // The literal is split because a hex escape takes in as many hex digits as follow: written in
    // one piece, the 5 would become part of the escape. The call pads the key to 16 bytes with
    // blanks.
    tag.keys.add("\x80"
                 "5",
                 1, ' ');
    tag.keys.add("\x80"
                 "7",
                 2, ' ');
    QVERIFY(writeCdx(out, {tag}));
    // Closing writes out what is still buffered; the searches below open the file by its path.
    out.close();
    QCOMPARE(search(m_path, u"7"_s), scanned);
    const IndexSearchReport report = indexReport(m_path, u"7"_s);
    QVERIFY2(!report.indexPath.isEmpty(), qPrintable(report.fallback));
}

void TestIndexLookup::whichIndexFiles()
{
    // One letter of content is enough, since the files are chosen by name and the header is passed
    // in separately.
    for (const QString& name :
         {u"arrec.dbf"_s, u"ARREC.CDX"_s, u"arrec_nn.ntx"_s, u"other.ntx"_s, u"x.txt"_s})
        QVERIFY(DbfWriter::writeFile(m_dir.filePath(name), "x"));
    DbfHeader header;
    // No flag, nothing named: none, whatever lies beside the table.
    QCOMPARE(indexFilesForTable(m_path, header, {}), QStringList());
    // The flag brings the .cdx of the table's name; an .ntx only by the configuration, relative
    // to the table's folder or absolute, in the order named, each once, .ntx only.
    header.productionIndex = true;
    // The .cdx is found although its name is in capitals and the table's is not, and it is
    // returned as spelled on disk.
    QCOMPARE(indexFilesForTable(m_path, header, {}), QStringList{m_dir.filePath(u"ARREC.CDX"_s)});
    // The blanks around the first name are trimmed and the empty parts dropped. The second mention
    // of other.ntx and the .txt file are left out, and the .cdx brought by the flag comes first.
    QCOMPARE(indexFilesForTable(m_path, header,
                                splitIndexEntry(u" other.ntx ; ;"_s + m_dir.filePath(u"arrec_nn.ntx"_s) +
                                                u";other.ntx;x.txt"_s)),
             (QStringList{m_dir.filePath(u"ARREC.CDX"_s), m_dir.filePath(u"other.ntx"_s),
                          m_dir.filePath(u"arrec_nn.ntx"_s)}));
}

void TestIndexLookup::whichIndexIsUsed_data()
{
    // The setting is read by its words: the first gives the file or files, and the last says how
    // the table gets to know of them.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("used"); // the index that answers, empty: the scan answers
    // The table holds key 1010 in records 1 (code 1) and 11 (code 11); arrec_bak.dbf, a
    // backup, holds it in record 11 only, and its .ntx says so: used for this table, it would
    // show record 11.
    QTest::newRow("backup's .ntx named like the table") << u"arrec_bak.ntx beside"_s << QString();
    QTest::newRow("lone .ntx in the folder") << u"numero.ntx beside"_s << QString();
    QTest::newRow(".ntx named in the configuration") << u"arrec.ntx named"_s << u"arrec.ntx"_s;
    QTest::newRow(".ntx named by its full path") << u"arrec.ntx named by path"_s << u"arrec.ntx"_s;
    // The whole text before the blank is the configuration entry, so a name whose file does not
    // exist must be passed over and not end the search for an index.
    QTest::newRow("named .ntx missing, next one used") << u"gone.ntx;arrec.ntx named"_s << u"arrec.ntx"_s;
    QTest::newRow(".cdx of an unflagged table") << u"arrec.cdx unflagged"_s << QString();
    QTest::newRow(".cdx of a flagged table") << u"arrec.cdx flagged"_s << u"arrec.cdx"_s;
}

void TestIndexLookup::whichIndexIsUsed()
{
    QFETCH(QString, setting);
    QFETCH(QString, used);
    const std::vector<DbfFieldSpec> fields = arrecFields('C', 15);
    std::vector<QStringList> own, backup;
    for (int i = 0; i < 12; ++i) {
        // Record i + 1 gets 1010 + i, except record 11, which repeats record 1's key 1010 in place
        // of 1020. In the backup the numbers start at 1000, so there record 11 is the only one
        // with 1010.
        own.push_back(row(QString::number(i == 10 ? 1010 : 1010 + i), QString::number(i + 1)));
        backup.push_back(row(QString::number(1000 + i), u"0"_s));
    }
    const QByteArray table = DbfWriter(fields).table(own);
    // Only the "unflagged" setting leaves the bit out. The .ntx rows keep it, with no .cdx
    // present, so the flag alone must not bring in an .ntx.
    QVERIFY(DbfWriter::writeFile(m_path, setting.endsWith(u"unflagged"_s) ? table : flagged(table)));
    if (setting.startsWith(u"arrec_bak"_s))
        QVERIFY(DbfWriter::writeFile(m_dir.filePath(u"arrec_bak.dbf"_s), DbfWriter(fields).table(backup)));
    std::vector<std::pair<QString, quint32>> ownEntries, backupEntries;
    for (int i = 0; i < 12; ++i) {
        ownEntries.emplace_back(own[size_t(i)][0], quint32(i + 1));
        backupEntries.emplace_back(backup[size_t(i)][0], quint32(i + 1));
    }
    const QString file = setting.section(u' ', 0, 0);
    // "beside" marks an index that belongs to another table and is not named anywhere; it keeps
    // its own name and gets the backup's entries.
    const bool foreign = setting.endsWith(u"beside"_s);
    const QString format = file.right(3);
    // The table's own index, unless the file beside it is the backup's.
    QVERIFY(writeIndex(m_dir.filePath(foreign ? file : u"arrec."_s + format), format, fields[0],
                       foreign ? backupEntries : ownEntries));
    // The entry stays empty for the settings that name nothing, so those depend on the flag alone.
    QStringList entry;
    if (setting.endsWith(u"named"_s))
        entry = splitIndexEntry(file);
    else if (setting.endsWith(u"by path"_s))
        entry = {m_dir.filePath(file)};

    // The answer is the same for each setting. Only the report shows whether it came from the
    // index or the scan.
    const Outcome o = search(m_path, u"1010"_s, entry);
    QCOMPARE(o.boxes.value(0), u"1"_s);
    QCOMPARE(o.count, 2);
    const IndexSearchReport report = indexReport(m_path, u"1010"_s, entry);
    QCOMPARE(report.indexPath, used.isEmpty() ? QString() : m_dir.filePath(used));
}

void TestIndexLookup::nulPaddedKeys_data()
{
    QTest::addColumn<bool>("tableNul"); // the record's key is NUL-padded in the table
    QTest::addColumn<bool>("indexNul"); // and in the index
    QTest::newRow("NUL in both") << true << true;
    QTest::newRow("NUL in the table, blanks in the index") << true << false;
    QTest::newRow("blanks in the table, NUL in the index") << false << true;
}

void TestIndexLookup::nulPaddedKeys()
{
    // The scan takes "7" padded with NULs or blanks as the same value; so does the index, so
    // that a miss it answers is one the scan would give.
    QFETCH(bool, tableNul);
    QFETCH(bool, indexNul);
    const std::vector<DbfFieldSpec> fields = arrecFields('C', 15);
    QByteArray table = flagged(DbfWriter(fields).table({row(u"5"_s, u"10"_s), row(u"7"_s, u"20"_s)}));
    const int headerLength = 32 + 32 * int(fields.size()) + 1;
    // The file is the header (32 bytes, 32 for each field and one end mark), two records and one
    // closing byte, so half of what remains is one record.
    const int recordLength = int(table.size() - 1 - headerLength) / 2;
    // The second record starts with its deletion flag and the digit 7, so the padding begins 2
    // bytes in and is 14 long. The length stays the same and no other field moves.
    if (tableNul)
        table.replace(headerLength + recordLength + 2, 14, QByteArray(14, '\0'));
    QVERIFY(DbfWriter::writeFile(m_path, table));
    for (const QString& format : {u"cdx"_s, u"ntx"_s}) {
        const QString index = m_dir.filePath(u"arrec."_s + format);
        QFile out(index);
        QVERIFY(out.open(QIODevice::ReadWrite | QIODevice::Truncate));
        IndexKeys keys(15);
        keys.add(QByteArray("5").leftJustified(15, ' '), 1, ' ');
        // The key is already 15 long, so the blank given to add pads nothing and the NULs reach
        // the file.
        keys.add(QByteArray("7").leftJustified(15, indexNul ? '\0' : ' '), 2, ' ');
        if (format == u"cdx"_s) {
            CdxTagSpec tag;
            tag.name = "PA_ARREC";
            tag.expression = "PA_ARREC";
            tag.keys = keys;
            QVERIFY(writeCdx(out, {tag}));
        } else {
            NtxSpec spec;
            spec.expression = "PA_ARREC";
            spec.keys = keys;
            QVERIFY(writeNtx(out, spec));
        }
        out.close();
        const Outcome o = search(m_path, u"7"_s, named(format));
        QCOMPARE(o.boxes.value(0), u"20"_s);
        QCOMPARE(o.count, 1);
        const IndexSearchReport report = indexReport(m_path, u"7"_s, named(format));
        // The index itself must have answered: a fallback to the scan would give the same code and
        // count and hide the difference in padding.
        QVERIFY2(report.indexPath == index, qPrintable(format + u": "_s + report.fallback));
        QVERIFY(QFile::remove(index));
    }
}

void TestIndexLookup::missAnsweredWhenCovered_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("change"); // what happens to the table after the index was written
    QTest::addColumn<QString>("number"); // the number searched
    QTest::addColumn<QString>("shown");  // the code shown, empty: "not found"
    QTest::addColumn<bool>("fromIndex"); // the index answers the second search
    for (const QString& format : {u"cdx"_s, u"ntx"_s}) {
        // Three keys for three records: the index accounts for the whole table, so its miss can be
        // believed without a scan.
        QTest::newRow(qPrintable(format + u": covered miss"_s))
            << format << QString() << u"999"_s << QString() << true;
        // After the append there are 3 keys for 4 records. The times do not betray it, so only the
        // count shows that the index may have missed the number.
        QTest::newRow(qPrintable(format + u": appended, equal times"_s))
            << format << u"append"_s << u"999"_s << u"99"_s << false;
        QTest::newRow(qPrintable(format + u": a record left out"_s))
            << format << u"left out"_s << u"999"_s << QString() << false;
        // Four keys for three records. The total is not merely checked for being large enough; a
        // surplus also sends the miss to the scan.
        QTest::newRow(qPrintable(format + u": a record indexed twice"_s))
            << format << u"twice"_s << u"999"_s << QString() << false;
    }
}

void TestIndexLookup::missAnsweredWhenCovered()
{
    QFETCH(QString, format);
    QFETCH(QString, change);
    QFETCH(QString, number);
    QFETCH(QString, shown);
    QFETCH(bool, fromIndex);
    const std::vector<DbfFieldSpec> fields = arrecFields('C', 15);
    std::vector<QStringList> rows = {row(u"5"_s, u"10"_s), row(u"7"_s, u"20"_s), row(u"8"_s, u"30"_s)};
    std::vector<std::pair<QString, quint32>> entries = {{u"5"_s, 1}, {u"7"_s, 2}, {u"8"_s, 3}};
    // The last record, key 8, loses its entry. The number searched is 999, so the missing key is
    // not the one asked for, yet the miss is no longer certain.
    if (change == u"left out"_s)
        entries.pop_back();
    if (change == u"twice"_s)
        entries.push_back({u"8"_s, 3});
    QVERIFY(DbfWriter::writeFile(m_path, flagged(DbfWriter(fields).table(rows))));
    const QString index = m_dir.filePath(u"arrec."_s + format);
    QVERIFY(writeIndex(index, format, fields[0], entries));
    if (change == u"append"_s) {
        // Another program appends a record holding the number and leaves the index as it
        // was; both files end with the same time, as FAT's 2-second clock or "cp -p" leave them.
        rows.push_back(row(u"999"_s, u"99"_s));
        QVERIFY(DbfWriter::writeFile(m_path, flagged(DbfWriter(fields).table(rows))));
        const QDateTime when = QFileInfo(m_path).lastModified();
        // Both files are given the same time through the same call, so any rounding by the file
        // system affects them alike.
        QVERIFY(setModified(index, when));
        QVERIFY(setModified(m_path, when));
    }

    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    t.setIndexFiles(named(format));
    // The two searches share one table object on purpose: the second shows what is kept from the
    // first.
    for (int search = 0; search < 2; ++search) {
        t.open(SearchCondition{u"pa_arrec"_s, number});
        if (shown.isEmpty())
            QCOMPARE(t.recordCount(), 0);
        else
            QCOMPARE(std::get<qint64>(t.fieldByName(u"db_cod"_s)), shown.toLongLong());
        const IndexSearchReport& report = t.indexReport();
        // Path and miss flag go together here: the number is never in the index, so when the index
        // answers it can only be with a miss.
        QCOMPARE(report.indexPath.isEmpty(), !fromIndex);
        QCOMPARE(report.missAnswered, fromIndex);
        // The keys are counted by the first miss only; the count is kept for the next.
        QCOMPARE(report.keysCounted, search == 0);
    }
}

void TestIndexLookup::fifoIndex()
{
    // A flagged table whose .cdx is a link to a FIFO: opening it for reading would wait for a
    // writer forever; it is refused instead, and the scan answers.
    const std::vector<DbfFieldSpec> fields = arrecFields('C', 15);
    QVERIFY(DbfWriter::writeFile(m_path, flagged(DbfWriter(fields).table({row(u"7"_s, u"20"_s)}))));
    const QString fifo = m_dir.filePath(u"pipe"_s);
    // Where the command is absent or the file system refuses, the case is skipped, since there is
    // nothing to test.
    if (QProcess::execute(u"mkfifo"_s, {fifo}) != 0)
        QSKIP("no mkfifo here");
    QVERIFY(QFile::link(fifo, m_dir.filePath(u"arrec.cdx"_s)));
    const Outcome o = search(m_path, u"7"_s);
    QCOMPARE(o.boxes.value(0), u"20"_s);
    const IndexSearchReport report = indexReport(m_path, u"7"_s);
    QVERIFY(report.indexPath.isEmpty());
    // The reason must name the FIFO, which shows that it was recognised and not passed over for
    // some other cause.
    QVERIFY2(report.fallback.contains(u"FIFO"_s), qPrintable(report.fallback));
}

void TestIndexLookup::dumpListsTagsAndEntries()
{
    const std::vector<DbfFieldSpec> fields = arrecFields('N', 9);
    QVERIFY(
        DbfWriter::writeFile(m_path, DbfWriter(fields).table({row(u"7"_s, u"1"_s), row(u"-2"_s, u"2"_s)})));
    for (const QString& format : {u"cdx"_s, u"ntx"_s}) {
        const QString index = m_dir.filePath(u"arrec."_s + format);
        QVERIFY(writeIndex(index, format, fields[0], {{u"7"_s, 1}, {u"-2"_s, 2}}));
        // The name is asked for in lower case while the .cdx tag is PA_ARREC, so finding it also
        // shows that case does not matter.
        const QJsonObject dump = dumpIndex(index, u"pa_arrec"_s);
        QCOMPARE(dump[u"format"_s].toString(), format);
        QCOMPARE(dump[u"tags"_s].toArray().size(), 1);
        // writeIndex puts the expression in capitals in a .cdx and in small letters in an .ntx,
        // hence the toLower.
        QCOMPARE(dump[u"tags"_s][0][u"expression"_s].toString().toLower(), u"pa_arrec"_s);
        const QJsonArray entries = dump[u"entries"_s].toArray();
        QCOMPARE(entries.size(), 2);
        // Index order: the negative number first, each with its record.
        QCOMPARE(entries[0][u"number"_s].toDouble(), -2.0);
        QCOMPARE(entries[0][u"record"_s].toInt(), 2);
        QCOMPARE(entries[1][u"number"_s].toDouble(), 7.0);
        QCOMPARE(entries[1][u"record"_s].toInt(), 1);
        if (format == u"cdx"_s) // an .ntx has one key, whatever the name asked for
            QVERIFY_THROWS_EXCEPTION(tervano::common::Failure, dumpIndex(index, u"nope"_s));
        QVERIFY(QFile::remove(index));
    }
    // A file with no usable header must end in a Failure, not in an empty dump.
    QVERIFY(DbfWriter::writeFile(m_dir.filePath(u"broken.cdx"_s), QByteArray(700, '\xFF')));
    QVERIFY_THROWS_EXCEPTION(tervano::common::Failure, dumpIndex(m_dir.filePath(u"broken.cdx"_s)));
}

namespace {

// The table's bytes, with one byte flipping between two values after every read that covers
// it, a given number of times: a record another program rewrites in place while we read.
class RewrittenTable : public QBuffer
{
public:
    RewrittenTable(QByteArray bytes, qint64 at, int changes)
        : m_bytes(std::move(bytes)), m_at(at), m_changes(changes)
    {
        // The buffer is pointed at the object's own copy, after the move into it, so changes made
        // between reads show in the next read and the caller's bytes are untouched.
        setBuffer(&m_bytes);
    }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        // The position is taken before the read so that the range just handed out is known: from
        // inclusive, from + n exclusive.
        const qint64 from = pos();
        const qint64 n = QBuffer::readData(data, max);
        if (n > 0 && from <= m_at && m_at < from + n && m_changes > 0) {
            --m_changes;
            // The flip comes after the bytes were copied out, so this read gives the old value and
            // the next one the new. With changes at 0 the device behaves like a plain buffer.
            m_bytes[m_at] = m_bytes[m_at] == '0' ? '1' : '0';
        }
        return n;
    }

private:
    QByteArray m_bytes;
    qint64 m_at;
    int m_changes;
};

} // namespace

void TestIndexLookup::recordRewrittenWhileReadThroughTheIndex_data()
{
    QTest::addColumn<int>("changes");
    QTest::addColumn<bool>("indexed"); // false: the index gives way to the scan
    QTest::addColumn<QString>("answer");
    QTest::newRow("holds still") << 0 << true << u"1 | 20"_s;
    // The code's last digit goes 0, 1, 0, so after two changes the record reads 20 again.
    QTest::newRow("holds still after two changes") << 2 << true << u"1 | 20"_s;
    // The third change leaves the digit at 1, so 21 is the true content once the record is at
    // rest, and the answer must not be an earlier reading.
    QTest::newRow("holds still after three changes") << 3 << true << u"1 | 21"_s;
    // 1000 changes outlast the attempts to read the record. The index gives up, and the scan meets
    // the same moving table, so the user gets a message and no guess.
    QTest::newRow("never holds still")
        << 1000 << false
        << u"Não foi possível ler a tabela \"<table>\": a tabela está sendo alterada por outro programa. Tente novamente em instantes; se o erro continuar, avise o suporte de informática"_s;
}

void TestIndexLookup::recordRewrittenWhileReadThroughTheIndex()
{
    QFETCH(int, changes);
    QFETCH(bool, indexed);
    QFETCH(QString, answer);
    const std::vector<DbfFieldSpec> fields = arrecFields('C', 15);
    QVERIFY(DbfWriter::writeFile(
        m_path, flagged(DbfWriter(fields).table({row(u"5"_s, u"10"_s), row(u"7"_s, u"20"_s)}))));
    const QString index = m_dir.filePath(u"arrec.cdx"_s);
    QVERIFY(writeIndex(index, u"cdx"_s, fields[0], {{u"5"_s, 1}, {u"7"_s, 2}}, false));
    // A clearly newer index rules out a refusal for age, so a fallback here can only come from the
    // changing record.
    QVERIFY(setModified(index, QFileInfo(m_path).lastModified().addSecs(1)));

    QFile file(m_path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The last byte of the second record's DB_COD, an N(8) after the flag and PA_ARREC C(15).
    const int headerLength = 32 + 32 * int(fields.size()) + 1;
    const int recordLength = int(bytes.size() - 1 - headerLength) / 2;
    // Past the first record come 1 flag byte, 15 of the key and 8 of the code; minus 1 this is
    // offset 23 of the second record, the units digit of 20.
    RewrittenTable table(bytes, headerLength + recordLength + 1 + 15 + 8 - 1, changes);
    QVERIFY(table.open(QIODevice::ReadOnly));
    CollectionTable t(u"t1"_s);
    // The path still matters although the table is read from the device passed to open: the index
    // beside it is found from the path, and the message names it.
    t.setTablePath(m_path);
    QString shown;
    try {
        t.open(table, SearchCondition{u"pa_arrec"_s, u"7"_s});
        shown = QString::number(t.recordCount()) + u" | "_s +
                QString::number(std::get<qint64>(t.fieldByName(u"db_cod"_s)));
    } catch (const tervano::common::Failure& failure) {
        shown = failure.message();
        // The path in the message is in the platform's own notation, so it is converted the same
        // way before being replaced by the mark.
        shown.replace(QDir::toNativeSeparators(m_path), u"<table>"_s);
    }
    QCOMPARE(shown, answer);
    QCOMPARE(t.indexReport().indexPath.isEmpty(), !indexed);
    // The fallback text must say that the table changed, which ties the retreat to the rewritten
    // record.
    if (!indexed)
        QVERIFY2(t.indexReport().fallback.contains(u"mudou"_s), qPrintable(t.indexReport().fallback));
}

QTEST_GUILESS_MAIN(TestIndexLookup)
#include "tst_indexlookup.moc"
