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
#include "devkit/indexwriter.h"
#include "index/cdxindex.h"
#include "index/ntxindex.h"
#include "lookup/collectiontable.h"
#include "lookup/indexlookup.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tervano::lookup;

namespace {

using tervano::test::arrecFields;

QStringList row(const QString& key, const QString& code, const QString& amount = u"1234.5"_s,
                const QString& issued = u"20110302"_s, bool withAmount = true)
{
    QStringList r = {key, code, u"São"_s, u"12"_s, u"2011"_s, u"0"_s, u"3"_s, amount, u"20110315"_s, issued};
    if (!withAmount)
        r.removeAt(7);
    return r;
}

struct Outcome
{
    QStringList boxes;
    QString failure;
    qint64 count = -1;
    bool operator==(const Outcome&) const = default;
};

QString describe(const Outcome& o)
{
    return u"count %1, failure \"%2\", boxes %3"_s.arg(o.count).arg(o.failure, o.boxes.join(u'|'));
}

// The window's search, through the search use case, with the boxes it would fill.
Outcome search(const QString& path, const QString& number)
{
    CollectionTable t(u"t1"_s);
    t.setTablePath(path);
    Outcome o;
    const tervano::app::SearchResult r = tervano::app::runSearch(
        t, number, QLocale(u"pt_BR"_s), [&o](int, const QString& text) { o.boxes << text; });
    o.count = t.recordCount();
    if (r.outcome == tervano::app::SearchOutcome::NotFound)
        o.failure = u"not found"_s;
    else if (r.outcome == tervano::app::SearchOutcome::Failed)
        o.failure = r.failure;
    return o;
}

// What the table component did with the indexes in the search: the index used, or why none was.
IndexSearchReport indexReport(const QString& path, const QString& number)
{
    CollectionTable t(u"t1"_s);
    t.setTablePath(path);
    try {
        t.open(SearchCondition{u"pa_arrec"_s, number});
    } catch (const tervano::Failure&) {
    }
    return t.indexReport();
}

// The key stored for a record's pa_arrec in each format.
QByteArray cdxKeyOf(const DbfFieldSpec& f, const QString& value)
{
    if (f.type == 'N')
        return value.trimmed().isEmpty() ? cdxNumberKey(0) : cdxNumberKey(value.toDouble());
    return value.toLatin1().leftJustified(f.length, ' ', true);
}
QByteArray ntxKeyOf(const DbfFieldSpec& f, const QString& value)
{
    if (f.type == 'N') {
        const QByteArray k = ntxNumberKey(value.toLatin1(), f.length, f.decimals);
        return k.isEmpty() ? QByteArray(f.length, ' ') : k;
    }
    return value.toLatin1().leftJustified(f.length, ' ', true);
}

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
        tag.pad = key.type == 'N' ? '\0' : ' ';
        tag.unique = unique;
        tag.keys = IndexKeys(key.type == 'N' ? 8 : key.length);
        for (const auto& [value, record] : entries)
            tag.keys.add(cdxKeyOf(key, value), record, tag.pad);
        return writeCdx(out, {tag});
    }
    NtxSpec spec;
    spec.expression = "pa_arrec";
    spec.decimals = key.decimals;
    spec.unique = unique;
    spec.keys = IndexKeys(key.length);
    for (const auto& [value, record] : entries)
        spec.keys.add(ntxKeyOf(key, value), record, ' ');
    return writeNtx(out, spec);
}

bool setModified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace

class TestIndexLookup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sameAnswers_data();
    void sameAnswers();
    void fallbacks_data();
    void fallbacks();
    void readerRoundTrip_data();
    void readerRoundTrip();
    void whichIndexFiles();
    void visualFoxProNullableKey();
    void keyForms_data();
    void keyForms();
    void dumpListsTagsAndEntries();
    void recordRewrittenWhileReadThroughTheIndex_data();
    void recordRewrittenWhileReadThroughTheIndex();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

void TestIndexLookup::init()
{
    QVERIFY(m_dir.isValid());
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
    QTest::addColumn<bool>("indexed"); // the index answers (a hit); otherwise the scan does

    const std::vector<QStringList> plain = {row(u"100"_s, u"1"_s), row(u"24100000000"_s, u"4711"_s)};
    QTest::newRow("found") << 'C' << 15 << true << plain << std::vector<bool>() << u"24100000000"_s << true;
    QTest::newRow("absent") << 'C' << 15 << true << plain << std::vector<bool>() << u"999"_s << false;
    QTest::newRow("a prefix of a stored number")
        << 'C' << 15 << true << plain << std::vector<bool>() << u"10"_s << false;
    QTest::newRow("first of two") << 'C' << 15 << true
                                  << std::vector<QStringList>{row(u"5"_s, u"1"_s), row(u"7"_s, u"2"_s),
                                                              row(u"7"_s, u"3"_s)}
                                  << std::vector<bool>() << u"7"_s << true;
    QTest::newRow("deleted first") << 'C' << 15 << true
                                   << std::vector<QStringList>{row(u"7"_s, u"1"_s), row(u"7"_s, u"2"_s)}
                                   << std::vector<bool>{true, false} << u"7"_s << true;
    QTest::newRow("deleted only") << 'C' << 15 << true << std::vector<QStringList>{row(u"7"_s, u"1"_s)}
                                  << std::vector<bool>{true} << u"7"_s << false;
    QTest::newRow("blank issue date")
        << 'C' << 15 << true << std::vector<QStringList>{row(u"7"_s, u"1"_s, u"10"_s, QString())}
        << std::vector<bool>() << u"7"_s << true;
    QTest::newRow("blank amount") << 'C' << 15 << true
                                  << std::vector<QStringList>{row(u"7"_s, u"1"_s, QString())}
                                  << std::vector<bool>() << u"7"_s << true;
    QTest::newRow("missing amount field")
        << 'C' << 15 << false << std::vector<QStringList>{row(u"7"_s, u"1"_s, {}, u"20110302"_s, false)}
        << std::vector<bool>() << u"7"_s << true;
    QTest::newRow("wide numeric found")
        << 'N' << 17 << true << std::vector<QStringList>{row(u"1"_s, u"9"_s), row(u"24100000000"_s, u"1"_s)}
        << std::vector<bool>() << u"24100000000"_s << true;
    QTest::newRow("wide numeric absent")
        << 'N' << 17 << true << std::vector<QStringList>{row(u"24100000000"_s, u"1"_s)} << std::vector<bool>()
        << u"24100000001"_s << false;
    // Both numbers read as the same double (and the same CDX key): the index's candidates are
    // told apart by the scan's exact rule.
    const std::vector<QStringList> neighbours = {row(u"24100000000000000"_s, u"1"_s),
                                                 row(u"24100000000000001"_s, u"2"_s)};
    QTest::newRow("17-digit neighbours, the second")
        << 'N' << 17 << true << neighbours << std::vector<bool>() << u"24100000000000001"_s << true;
    QTest::newRow("17-digit neighbours, held by none")
        << 'N' << 17 << true << neighbours << std::vector<bool>() << u"24100000000000002"_s << false;
    QTest::newRow("negative 32-bit numeric")
        << 'N' << 9 << true << std::vector<QStringList>{row(u"5"_s, u"2"_s), row(u"-123"_s, u"1"_s)}
        << std::vector<bool>() << u"-123"_s << true;
    QTest::newRow("zero searched") << 'N' << 9 << true
                                   << std::vector<QStringList>{row(u"0"_s, u"1"_s), row(u""_s, u"2"_s)}
                                   << std::vector<bool>() << u"0"_s << true;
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
    QVERIFY(DbfWriter::writeFile(m_path, DbfWriter(fields).table(rows, deleted)));
    const Outcome scanned = search(m_path, number);

    std::vector<std::pair<QString, quint32>> entries;
    for (size_t i = 0; i < rows.size(); ++i)
        entries.emplace_back(rows[i][0], quint32(i + 1));
    for (const QString& format : {u"cdx"_s, u"ntx"_s}) {
        const QString index = m_dir.filePath(u"arrec."_s + format);
        QVERIFY(writeIndex(index, format, fields[0], entries));
        const Outcome viaIndex = search(m_path, number);
        QVERIFY2(viaIndex == scanned,
                 qPrintable(format + u": "_s + describe(viaIndex) + u" instead of "_s + describe(scanned)));
        const IndexSearchReport report = indexReport(m_path, number);
        QVERIFY2(report.indexPath.isEmpty() != indexed, qPrintable(format + u": "_s + report.fallback));
        QVERIFY(QFile::remove(index));
    }
}

void TestIndexLookup::fallbacks_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason"); // why the index was not used; <index> is its path
    const auto row = [](const QString& format, const QString& fault, const QString& reason) {
        QTest::newRow(qPrintable(format + u": "_s + fault)) << format << fault << reason;
    };
    row(u"cdx"_s, u"stale"_s, u"<index> é mais antigo que a tabela"_s);
    row(u"cdx"_s, u"damaged page"_s, u"<index>: a folha em 2048 tem campos de bits impossíveis"_s);
    row(u"cdx"_s, u"record beyond the table"_s,
        u"<index>: o índice aponta para o registro 4, além da tabela"_s);
    row(u"cdx"_s, u"root outside the file"_s, u"<index>: a página em 7168 fica fora do arquivo"_s);
    row(u"cdx"_s, u"loop"_s, u"<index>: as folhas formam um laço"_s);
    row(u"cdx"_s, u"key longer than the field"_s,
        u"<index>: a chave de 16 bytes não cabe no campo PA_ARREC"_s);
    row(u"cdx"_s, u"unique"_s, u"<index>: a ordem PA_ARREC não indexa todos os registros como são"_s);
    row(u"ntx"_s, u"stale"_s, u"<index> é mais antigo que a tabela"_s);
    row(u"ntx"_s, u"damaged page"_s, u"<index>: a página em 1024 aponta para fora de si"_s);
    row(u"ntx"_s, u"record beyond the table"_s,
        u"<index>: o índice aponta para o registro 4, além da tabela"_s);
    row(u"ntx"_s, u"root outside the file"_s, u"<index>: a página em 6144 fica fora do arquivo"_s);
    row(u"ntx"_s, u"loop"_s, u"<index>: as páginas do índice formam um laço"_s);
    row(u"ntx"_s, u"key longer than the field"_s,
        u"<index>: a chave de 16 bytes não cabe no campo PA_ARREC"_s);
    row(u"ntx"_s, u"unique"_s, u"<index>: a ordem pa_arrec não indexa todos os registros como são"_s);
}

void TestIndexLookup::fallbacks()
{
    QFETCH(QString, format);
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    // Key 7 is held by records 2 and 3. The index claims it for record 3 alone: used, it
    // would show record 3 (code 30) with a count of 1; the scan shows record 2 (code 20).
    const std::vector<DbfFieldSpec> fields = arrecFields('C', 15);
    const std::vector<QStringList> rows = {row(u"5"_s, u"10"_s), row(u"7"_s, u"20"_s), row(u"7"_s, u"30"_s)};
    QVERIFY(DbfWriter::writeFile(m_path, DbfWriter(fields).table(rows)));
    const QString index = m_dir.filePath(u"arrec."_s + format);
    DbfFieldSpec key = fields[0];
    std::vector<std::pair<QString, quint32>> entries = {{u"5"_s, 1}, {u"7"_s, 3}};
    if (fault == u"record beyond the table"_s)
        entries = {{u"5"_s, 1}, {u"7"_s, 3}, {u"7"_s, 4}};
    if (fault == u"key longer than the field"_s)
        key.length = 16;
    QVERIFY(writeIndex(index, format, key, entries, fault == u"unique"_s));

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
            dbfbytes::putLe16(bytes, leaf + 2, 60000); // item outside the page
    } else if (fault == u"root outside the file"_s) {
        dbfbytes::putLe32(bytes, cdx ? tagHeader : 4, quint32(bytes.size() + 4096));
    } else if (fault == u"loop"_s) {
        // A leaf's sibling (CDX) or the child left of key 7 (NTX) is the page itself.
        if (cdx)
            dbfbytes::putLe32(bytes, leaf + 8, leaf);
        else
            dbfbytes::putLe32(bytes, leaf + dbfbytes::le16(bytes, leaf + 4), leaf);
    }
    QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
    file.close();

    // The index is newer than the table unless it is the stale one.
    const QDateTime tableTime = QFileInfo(m_path).lastModified();
    QVERIFY(setModified(index, fault == u"stale"_s ? tableTime.addSecs(-60) : tableTime.addSecs(1)));

    const Outcome o = search(m_path, u"7"_s);
    QCOMPARE(o.count, 2);
    QCOMPARE(o.boxes.value(0), u"20"_s);
    const IndexSearchReport report = indexReport(m_path, u"7"_s);
    QVERIFY2(report.indexPath.isEmpty(), qPrintable(report.indexPath));
    QCOMPARE(QString(report.fallback).replace(index, u"<index>"_s), reason);
}

void TestIndexLookup::readerRoundTrip_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("count");
    for (const QString& format : {u"cdx"_s, u"ntx"_s}) {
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
        const QByteArray k = QByteArray::number((i * 7919) % (count / 2 + 1)).rightJustified(6, '0');
        keys.add(k, quint32(i + 1), ' ');
        expected.emplace_back(k.leftJustified(keyLength, ' '), quint32(i + 1));
    }
    std::sort(expected.begin(), expected.end());
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::ReadWrite));
    if (format == u"cdx"_s) {
        CdxTagSpec tag;
        tag.name = "KEY";
        tag.expression = "key";
        tag.keys = keys;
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
    index->forEachEntry(tag, ' ', [&](const IndexEntry& e) {
        listed.emplace_back(e.key, e.record);
        return true;
    });
    QVERIFY(listed == expected);
    for (size_t i = 0; i < expected.size(); i += 37) {
        std::vector<quint32> want;
        for (const auto& [k, r] : expected) {
            if (k == expected[i].first)
                want.push_back(r);
        }
        QCOMPARE(index->seek(tag, expected[i].first, ' '), want);
    }
    QVERIFY(index->seek(tag, QByteArray("zzz").leftJustified(keyLength, ' '), ' ').empty());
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
    QTest::newRow("54") << QByteArray("54") << QByteArray::fromHex("c04b000000000000") << 5 << 0
                        << QByteArray("00054");
    QTest::newRow("20") << QByteArray("20") << QByteArray::fromHex("c034000000000000") << 3 << 0
                        << QByteArray("020");
    QTest::newRow("-1") << QByteArray("-1") << QByteArray::fromHex("400fffffffffffff") << 4 << 0
                        << QByteArray(",,,+");
    QTest::newRow("-12.5") << QByteArray("-12.5") << QByteArray::fromHex("3fd6ffffffffffff") << 8 << 2
                           << QByteArray(",,,+*.',");
    QTest::newRow("12.5 in 2 decimals")
        << QByteArray("12.50") << QByteArray::fromHex("c029000000000000") << 8 << 2 << QByteArray("00012.50");
    QTest::newRow("zero") << QByteArray("-0") << QByteArray::fromHex("8000000000000000") << 3 << 0
                          << QByteArray("000");
    QTest::newRow("too wide for the key")
        << QByteArray("-12345") << QByteArray::fromHex("3f37e37fffffffff") << 5 << 0 << QByteArray();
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
    QCOMPARE(cdxNumberKey(number.toDouble()).toHex(), cdx.toHex());
    double back = 1;
    QVERIFY(cdxKeyToNumber(cdx, &back));
    QCOMPARE(back, number.toDouble());
    QCOMPARE(ntxNumberKey(number, width, decimals), ntx);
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
    table[32 + 18] = 0x02; // pa_arrec may be null
    QVERIFY(DbfWriter::writeFile(m_path, table));
    const Outcome scanned = search(m_path, u"7"_s);
    QCOMPARE(scanned.boxes.value(0), u"2"_s);

    QFile out(m_dir.filePath(u"arrec.cdx"_s));
    QVERIFY(out.open(QIODevice::ReadWrite | QIODevice::Truncate));
    CdxTagSpec tag;
    tag.name = "PA_ARREC";
    tag.expression = "pa_arrec";
    tag.keys = IndexKeys(16);
    tag.keys.add("\x80"
                 "5",
                 1, ' ');
    tag.keys.add("\x80"
                 "7",
                 2, ' ');
    QVERIFY(writeCdx(out, {tag}));
    out.close();
    QCOMPARE(search(m_path, u"7"_s), scanned);
    const IndexSearchReport report = indexReport(m_path, u"7"_s);
    QVERIFY2(!report.indexPath.isEmpty(), qPrintable(report.fallback));
}

void TestIndexLookup::whichIndexFiles()
{
    for (const QString& name :
         {u"arrec.dbf"_s, u"ARREC.CDX"_s, u"arrec_nn.ntx"_s, u"other.ntx"_s, u"x.txt"_s})
        QVERIFY(DbfWriter::writeFile(m_dir.filePath(name), "x"));
    // One table in the folder: every .ntx there is its own.
    QCOMPARE(indexFilesForTable(m_path),
             (QStringList{m_dir.filePath(u"ARREC.CDX"_s), m_dir.filePath(u"arrec_nn.ntx"_s),
                          m_dir.filePath(u"other.ntx"_s)}));
    // Two tables: only the .ntx files named after this one.
    QVERIFY(DbfWriter::writeFile(m_dir.filePath(u"other.dbf"_s), "x"));
    QCOMPARE(indexFilesForTable(m_path),
             (QStringList{m_dir.filePath(u"ARREC.CDX"_s), m_dir.filePath(u"arrec_nn.ntx"_s)}));
}

void TestIndexLookup::dumpListsTagsAndEntries()
{
    const std::vector<DbfFieldSpec> fields = arrecFields('N', 9);
    QVERIFY(
        DbfWriter::writeFile(m_path, DbfWriter(fields).table({row(u"7"_s, u"1"_s), row(u"-2"_s, u"2"_s)})));
    for (const QString& format : {u"cdx"_s, u"ntx"_s}) {
        const QString index = m_dir.filePath(u"arrec."_s + format);
        QVERIFY(writeIndex(index, format, fields[0], {{u"7"_s, 1}, {u"-2"_s, 2}}));
        const QJsonObject dump = dumpIndex(index, u"pa_arrec"_s);
        QCOMPARE(dump[u"format"_s].toString(), format);
        QCOMPARE(dump[u"tags"_s].toArray().size(), 1);
        QCOMPARE(dump[u"tags"_s][0][u"expression"_s].toString().toLower(), u"pa_arrec"_s);
        const QJsonArray entries = dump[u"entries"_s].toArray();
        QCOMPARE(entries.size(), 2);
        // Index order: the negative number first, each with its record.
        QCOMPARE(entries[0][u"number"_s].toDouble(), -2.0);
        QCOMPARE(entries[0][u"record"_s].toInt(), 2);
        QCOMPARE(entries[1][u"number"_s].toDouble(), 7.0);
        QCOMPARE(entries[1][u"record"_s].toInt(), 1);
        if (format == u"cdx"_s) // an .ntx has one key, whatever the name asked for
            QVERIFY_THROWS_EXCEPTION(tervano::Failure, dumpIndex(index, u"nope"_s));
        QVERIFY(QFile::remove(index));
    }
    QVERIFY(DbfWriter::writeFile(m_dir.filePath(u"broken.cdx"_s), QByteArray(700, '\xFF')));
    QVERIFY_THROWS_EXCEPTION(tervano::Failure, dumpIndex(m_dir.filePath(u"broken.cdx"_s)));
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
        setBuffer(&m_bytes);
    }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 from = pos();
        const qint64 n = QBuffer::readData(data, max);
        if (n > 0 && from <= m_at && m_at < from + n && m_changes > 0) {
            --m_changes;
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
    QTest::newRow("holds still after two changes") << 2 << true << u"1 | 20"_s;
    QTest::newRow("holds still after three changes") << 3 << true << u"1 | 21"_s;
    QTest::newRow("never holds still")
        << 1000 << false
        << u"Erro ao ler a tabela \"<table>\": a tabela está sendo alterada por outro programa; tente novamente"_s;
}

void TestIndexLookup::recordRewrittenWhileReadThroughTheIndex()
{
    QFETCH(int, changes);
    QFETCH(bool, indexed);
    QFETCH(QString, answer);
    const std::vector<DbfFieldSpec> fields = arrecFields('C', 15);
    QVERIFY(
        DbfWriter::writeFile(m_path, DbfWriter(fields).table({row(u"5"_s, u"10"_s), row(u"7"_s, u"20"_s)})));
    const QString index = m_dir.filePath(u"arrec.cdx"_s);
    QVERIFY(writeIndex(index, u"cdx"_s, fields[0], {{u"5"_s, 1}, {u"7"_s, 2}}, false));
    QVERIFY(setModified(index, QFileInfo(m_path).lastModified().addSecs(1)));

    QFile file(m_path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The last byte of the second record's DB_COD, an N(8) after the flag and PA_ARREC C(15).
    const int headerLength = 32 + 32 * int(fields.size()) + 1;
    const int recordLength = int(bytes.size() - 1 - headerLength) / 2;
    RewrittenTable table(bytes, headerLength + recordLength + 1 + 15 + 8 - 1, changes);
    QVERIFY(table.open(QIODevice::ReadOnly));
    CollectionTable t(u"t1"_s);
    t.setTablePath(m_path);
    QString shown;
    try {
        t.open(table, SearchCondition{u"pa_arrec"_s, u"7"_s});
        shown = QString::number(t.recordCount()) + u" | "_s +
                QString::number(std::get<qint64>(t.fieldByName(u"db_cod"_s)));
    } catch (const tervano::Failure& failure) {
        shown = failure.message();
        shown.replace(QDir::toNativeSeparators(m_path), u"<table>"_s);
    }
    QCOMPARE(shown, answer);
    QCOMPARE(t.indexReport().indexPath.isEmpty(), !indexed);
    if (!indexed)
        QVERIFY2(t.indexReport().fallback.contains(u"mudou"_s), qPrintable(t.indexReport().fallback));
}

QTEST_GUILESS_MAIN(TestIndexLookup)
#include "tst_indexlookup.moc"
