// Index files written by other programs, damaged at random for a few seconds each: every
// search answers exactly as the scan of the same table does, through the index or by falling
// back to the scan. The seed is fixed, so a failure comes back on the next run.
#include "common/failure.h"
#include "dbf/dbfbytes.h"
#include "lookup/collectiontable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tervano::lookup;
using namespace tervano::dbf;

namespace {

// The clock is read only between runs and starts again for each data row, so how many runs fit
// depends on the machine. The draws follow the row's seed, so a slower machine covers the first
// part of the same sequence.
constexpr qint64 kBudgetMs = 3000;

QString dataDir()
{
    return QStringLiteral(TERVANO_SOURCE_DIR) + u"/tests/data/xbase-indexes"_s;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// What the search left: the count and every field of the record it stands on, or the failure.
QString answer(CollectionTable& t, const QString& field, const QString& key, const QStringList& fields)
{
    // A failure is turned into text like any other answer, so a search that fails in the scan has
    // to fail with the same message when an index lies beside the table.
    try {
        t.open(SearchCondition{field, key});
        QString text = QString::number(t.recordCount());
        if (t.recordCount() > 0) {
            // With no match there is no record to read, hence the count check. std::get throws
            // std::bad_variant_access for a field that is not text, and the catch below does not
            // take that, so a data row may list text fields only.
            for (const QString& name : fields)
                text += u" | "_s + std::get<QString>(t.fieldByName(name));
        }
        return text;
    } catch (const tervano::common::Failure& failure) {
        return u"failure: "_s + failure.message();
    }
}

} // namespace

class TestIndexDamage : public QObject
{
    Q_OBJECT

private slots:
    void damagedIndexes_data();
    void damagedIndexes();
};

void TestIndexDamage::damagedIndexes_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<quint32>("seed");
    // This row and the next share one table and one .cdx. The field searched picks the key order,
    // once with distinct names and once with values that many records may share.
    QTest::newRow("FoxPro .cdx, unique names") << u"rooms.dbf"_s << u"rooms.cdx"_s << u"ROOMNAME"_s
                                               << QStringList{u"ROOMNAME"_s, u"FACILITY"_s} << 2201u;
    QTest::newRow("FoxPro .cdx, repeated values") << u"rooms.dbf"_s << u"rooms.cdx"_s << u"FACILITY"_s
                                                  << QStringList{u"ROOMNAME"_s, u"FACILITY"_s} << 2202u;
    QTest::newRow("Clipper .ntx") << u"ntx-char.dbf"_s << u"ntx-char.ntx"_s << u"V1"_s << QStringList{u"V1"_s}
                                  << 2203u;
}

void TestIndexDamage::damagedIndexes()
{
    QFETCH(QString, table);
    QFETCH(QString, index);
    QFETCH(QString, field);
    QFETCH(QStringList, fields);
    QFETCH(quint32, seed);
    const QByteArray tableBytes = readAll(QDir(dataDir()).filePath(table));
    const QByteArray indexBytes = readAll(QDir(dataDir()).filePath(index));
    QVERIFY2(!tableBytes.isEmpty() && !indexBytes.isEmpty(), qPrintable(dataDir()));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const bool ntx = index.endsWith(u".ntx"_s);
    // The scan's answers come from a copy of the table with no index beside it.
    QVERIFY(QDir(dir.path()).mkdir(u"scan"_s));
    const QString scanTable = dir.filePath(u"scan/arrec.dbf"_s);
    QVERIFY(writeAll(scanTable, tableBytes));
    QByteArray flagged = tableBytes;
    // The .cdx is looked for only when this bit is set; without it the .cdx rows would compare the
    // scan with itself. An .ntx is found through `named` instead.
    flagged[28] = char(flagged[28] | 0x01);
    const QString tablePath = dir.filePath(u"arrec.dbf"_s);
    const QString indexPath = dir.filePath(ntx ? u"arrec.ntx"_s : u"arrec.cdx"_s);
    QVERIFY(writeAll(tablePath, flagged));
    const QStringList named = ntx ? QStringList{u"arrec.ntx"_s} : QStringList();

    // Every value the table holds, and some it does not.
    QStringList keys = {u"0"_s, u"zz"_s, u"Bay 99"_s, u"A"_s, u"~"_s, u"11"_s, u"999"_s};
    {
        CollectionTable all(u"t1"_s);
        all.setTablePath(scanTable);
        const DbfHeader header = [&] { return parseDbfHeader(tableBytes, tableBytes.size()); }();
        const int f = header.fieldIndex(field);
        QVERIFY(f >= 0);
        for (qint64 r = 0; r < header.recordsToRead(tableBytes.size()); ++r) {
            // The value is cut straight from the file's bytes and the deletion flag is not looked
            // at, so keys held only by deleted records are searched too.
            const QByteArray raw =
                tableBytes.mid(header.headerLength + r * header.recordLength + header.fields[f].offset,
                               header.fields[f].length);
            const QString value = QString::fromLatin1(raw).trimmed();
            if (!value.isEmpty() && !keys.contains(value))
                keys << value;
        }
    }
    CollectionTable scan(u"t1"_s);
    scan.setTablePath(scanTable);
    QHash<QString, QString> expected;
    for (const QString& key : keys)
        expected[key] = answer(scan, field, key, fields);

    // Undamaged, the index answers hits and misses alike.
    QVERIFY(writeAll(indexPath, indexBytes));
    int intactHits = 0, intactMisses = 0;
    {
        CollectionTable t(u"t1"_s);
        t.setTablePath(tablePath);
        t.setIndexFiles(named);
        for (const QString& key : keys) {
            QCOMPARE(answer(t, field, key, fields), expected[key]);
            // An empty index path means the scan answered, so only searches the index settled are
            // tallied.
            if (!t.indexReport().indexPath.isEmpty())
                ++(t.indexReport().missAnswered ? intactMisses : intactHits);
        }
    }
    // Both tallies must be above zero before any damage is done. If the intact index were never
    // used, each damaged run would fall back and the comparison would prove nothing.
    QVERIFY2(intactHits > 0 && intactMisses > 0,
             qPrintable(u"%1 hits, %2 misses from the intact index"_s.arg(intactHits).arg(intactMisses)));

    QRandomGenerator random(seed);
    const int pageSize = ntx ? 1024 : 512;
    const qint64 pages = indexBytes.size() / pageSize;
    int runs = 0, fromIndex = 0, missesFromIndex = 0, scanned = 0;
    QHash<QString, int> kinds;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kBudgetMs) {
        QByteArray damaged = indexBytes;
        // Page 0 is left out of the page-wise damage; with 7 pages the draw gives 1 to 6. The
        // single bit flip below ranges over the whole file, page 0 included.
        const qint64 page = 1 + random.bounded(pages - 1);
        const qint64 at = page * pageSize;
        QString kind;
        switch (random.bounded(5)) {
        case 0:
            kind = u"bit flipped"_s;
            damaged[random.bounded(damaged.size())] ^= char(1 << random.bounded(8));
            break;
        case 1:
            kind = u"byte in a page set"_s;
            // The new byte may equal the old one, which leaves the index intact for that run. The
            // comparison must hold then as well.
            damaged[at + random.bounded(pageSize)] = char(random.bounded(256));
            break;
        case 2: {
            kind = u"key count changed"_s;
            const int count = tervano::dbf::bytes::le16(damaged, at + 2);
            // The draw adds -3 to +1, so a .cdx page with 2 keys ends with 0 to 3. The clamp stops
            // a negative count from wrapping to a huge 16-bit one.
            tervano::dbf::bytes::putLe16(damaged, at + (ntx ? 0 : 2),
                                         quint16(std::max(0, count + int(random.bounded(5)) - 3)));
            break;
        }
        case 3: {
            kind = u"pointer redirected"_s;
            const quint32 target = quint32(random.bounded(pages) * pageSize);
            // The offset comes from one of the page's first four slots. The remainder by 1020 is
            // at most 1019, so the four bytes written end inside the 1024-byte page even when the
            // slot holds no real offset.
            if (ntx) // the child of one of the page's items
                tervano::dbf::bytes::putLe32(
                    damaged, at + tervano::dbf::bytes::le16(damaged, at + 2 + 2 * random.bounded(4)) % 1020,
                    target);
            else // the left or right sibling
                tervano::dbf::bytes::putLe32(damaged, at + (random.bounded(2) ? 4 : 8), target);
            break;
        }
        default: {
            kind = u"byte at the end of a page set"_s; // where a leaf keeps its keys
            // One of the last 64 bytes becomes a printable character, 32 to 126, so the page can
            // keep a plausible structure while a key in it reads differently.
            damaged[at + pageSize - 1 - random.bounded(64)] = char(random.bounded(32, 127));
            break;
        }
        }
        ++kinds[kind];
        // The index is rewritten after the table in each run, so it is not refused merely for
        // being older than the table.
        QVERIFY(writeAll(indexPath, damaged));
        const QString key = keys[random.bounded(keys.size())];
        // A table object keeps its key count from one search to the next, so each run takes a new
        // one; a count made on the previous damaged file would otherwise carry over.
        CollectionTable t(u"t1"_s);
        t.setTablePath(tablePath);
        t.setIndexFiles(named);
        const QString got = answer(t, field, key, fields);
        if (got != expected[key]) {
            // The copy is made before QFAIL returns, because the temporary folder and the damaged
            // index in it are deleted when the test function ends.
            QFile::copy(indexPath, QDir::temp().filePath(u"tervano-damaged-"_s + index));
            QFAIL(qPrintable(
                u"run %1 (%2), key \"%3\": %4 instead of %5 (index kept as %6; answered by %7)"_s.arg(runs)
                    .arg(kind, key, got, expected[key], QDir::temp().filePath(u"tervano-damaged-"_s + index),
                         t.indexReport().indexPath.isEmpty() ? u"the scan: "_s + t.indexReport().fallback
                                                             : u"the index"_s)));
        }
        ++runs;
        // The three tallies add up to the number of runs and show in the summary how often damage
        // went unnoticed by the search or drove it to the scan.
        if (t.indexReport().indexPath.isEmpty())
            ++scanned;
        else if (t.indexReport().missAnswered)
            ++missesFromIndex;
        else
            ++fromIndex;
    }
    QStringList tried;
    for (auto k = kinds.cbegin(); k != kinds.cend(); ++k)
        tried << u"%1 %2"_s.arg(k.value()).arg(k.key());
    qInfo("%s: %d damaged searches, all as the scan: %d hits and %d misses answered by the index, %d by the "
          "scan (%s)",
          qPrintable(index), runs, fromIndex, missesFromIndex, scanned, qPrintable(tried.join(u", "_s)));
    QVERIFY(runs > 0);
}

QTEST_GUILESS_MAIN(TestIndexDamage)
#include "tst_indexdamage.moc"
