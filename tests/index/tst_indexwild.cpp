// Every .cdx index under the shared dbf-wild fixtures, written by other programs: each tag
// lists, and a tag keyed on one field holds exactly the table's (value, record) pairs.
#include "common/failure.h"
#include "dbf/codepage.h"
#include "dbf/dbfbytes.h"
#include "dbf/dbfheader.h"
#include "dbf/fielddecoder.h"
#include "devkit/indexprobe.h"
#include "devkit/indexwriter.h"
#include "index/cdxindex.h"
#include "lookup/indexlookup.h"
#include "lookup/keymatcher.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace tervano::lookup;
using namespace tervano::dbf;
using namespace tervano::index;
using namespace tervano::devkit;

namespace {

// Exercises the CDX reader on index files from other programs, one data row per file, in three
// ways. One test compares a tag's listed entries with keys rebuilt from the table's field bytes;
// another checks the raw page layout, rewrites the tags with writeCdx and reads them back; the
// last runs the same search through the index and by a full scan. cdx_data supplies the rows of
// all three. The search test counts the answers it got from an index in m_indexedSearches, which
// cleanupTestCase checks at the end, so a run in which no index was used does not pass.
QString fixtureDir()
{
    return QStringLiteral(TERVANO_SHARED_FIXTURES) + u"/dbf-wild"_s;
}

// Base name and suffix are compared without regard to case, so X.CDX finds x.dbf on a
// case-sensitive file system too. completeBaseName keeps inner dots: a.b.cdx pairs with a.b.dbf,
// not with a.dbf. An empty result means no table was found.
QString tableBeside(const QString& indexPath)
{
    const QFileInfo info(indexPath);
    const QDir dir = info.dir();
    for (const QString& name : dir.entryList(QDir::Files)) {
        const QFileInfo candidate(name);
        if (candidate.completeBaseName().compare(info.completeBaseName(), Qt::CaseInsensitive) == 0 &&
            candidate.suffix().compare(u"dbf"_s, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return {};
}

using Pair = std::pair<QByteArray, quint32>;

// Tags that disagree with their table in the fixture files themselves.
const QHash<QString, QString> kStale = {
    {u"vulpo__example.cdx:ID"_s,
     u"record 4 holds student_id 124344, the tag still has 157264: the table was edited after the index"_s},
    {u"XSharp-VFP__Customers.CDX:CUSTOMERID"_s, u"the tag's root is an empty leaf: no record is indexed"_s}};

// The key a record's field makes in a FoxPro index, or nothing for kinds not compared here.
std::optional<QByteArray> expectedKey(const DbfHeader& h, const DbfField& f, QByteArrayView record,
                                      int keyLength)
{
    const QByteArrayView raw = fieldBytes(f, record);
    QByteArray key;
    switch (f.type) {
    case 'C':
    case 'L':
        // Text and logical fields are keyed by their bytes as stored, at full field width with any
        // padding.
        key = raw.toByteArray();
        break;
    case 'N':
    case 'F': {
        // Text that parseNumericText refuses is expected under the key of 0, not left out of the
        // index.
        double value = 0;
        qint64 whole = 0;
        bool isWhole = false;
        if (!parseNumericText(raw, &value, &whole, &isWhole))
            value = 0;
        key = cdxNumberKey(value);
        break;
    }
    case 'D': {
        // A date is keyed as a number, its Julian day: 20000101 becomes the key of 2451545. A
        // blank or impossible date is expected under the key of 0.
        const QDate d = QDate::fromString(QString::fromLatin1(raw), u"yyyyMMdd"_s);
        key = cdxNumberKey(d.isValid() ? double(d.toJulianDay()) : 0.0);
        break;
    }
    case 'I':
        key = cdxIntegerKey(qFromLittleEndian<qint32>(raw.data()));
        break;
    default:
        // No key means the caller gives up comparing the whole tag, not just this record.
        return std::nullopt;
    }
    if (keyLength == key.size() + 1) { // a nullable field's keys carry a leading null marker
        // With a key length of 6 on a 5-byte text field, a null record gives six zero bytes and
        // any other record gives 0x80 followed by its five bytes, so nulls sort ahead of the
        // values.
        if (isNullByFlags(h, f, record))
            return QByteArray(keyLength, '\0');
        key.prepend('\x80');
    }
    return key;
}

// What every leaf page of a FoxPro index keeps, read straight from its bytes: the masks match
// the bit counts, the bit counts fill the info bytes exactly, and the free-space field is
// what the infos and the key bytes leave over. Empty when all hold.
QString leafLayoutProblem(const QByteArray& file, qint64 at, int keyLength)
{
    // Nothing here checks bounds: the caller must pass the offset of a page whose 512 bytes lie
    // within the file, as the offsets from leafPages do.
    const char* p = file.constData() + at;
    const int count = qFromLittleEndian<quint16>(p + 2);
    const int freeSpace = qFromLittleEndian<quint16>(p + 12);
    const quint32 recordMask = qFromLittleEndian<quint32>(p + 14);
    const int dupMask = quint8(p[18]), trailMask = quint8(p[19]);
    const int recordBits = quint8(p[20]), dupBits = quint8(p[21]), trailBits = quint8(p[22]);
    const int infoBytes = quint8(p[23]);
    // For example, 16 record bits, 4 duplicate bits and 4 trailing bits make 24, exactly 3 info
    // bytes.
    if (recordBits + dupBits + trailBits != infoBytes * 8)
        return u"bits do not fill the info bytes"_s;
    // The shift is done in 64 bits because a record number may take 32 bits, and shifting a 32-bit
    // value by 32 is undefined.
    if (recordMask != quint32((1ULL << recordBits) - 1) || dupMask != (1 << dupBits) - 1 ||
        trailMask != (1 << trailBits) - 1)
        return u"masks differ from the bit counts"_s;
    int keyBytes = 0;
    for (int i = 0; i < count; ++i) {
        quint64 info = 0;
        // Each info is little-endian, so its bytes are taken from the last to the first. The
        // record number ends up in the lowest bits, the duplicate count above it and the trailing
        // count on top.
        for (int b = infoBytes - 1; b >= 0; --b)
            info = (info << 8) | quint8(p[24 + i * infoBytes + b]);
        const int dup = int((info >> recordBits) & dupMask);
        const int trail = int((info >> (recordBits + dupBits)) & trailMask);
        // Bytes shared with the previous key and trailing pad bytes are not stored: a key of
        // length 10 with 3 duplicate and 4 trailing bytes takes 3 bytes on the page.
        keyBytes += keyLength - dup - trail;
    }
    // After the 24-byte page header, 10 entries with 3 info bytes each and 50 key bytes in total
    // must leave 512 - 24 - 30 - 50 = 408 bytes free.
    if (freeSpace != 512 - 24 - count * infoBytes - keyBytes)
        return u"free space %1, the page leaves %2"_s.arg(freeSpace).arg(512 - 24 - count * infoBytes -
                                                                         keyBytes);
    return {};
}

// The offsets of a tag's leaf pages, left to right, read straight from the file: down the
// first children from the root, then along the right siblings.
std::vector<qint64> leafPages(const QByteArray& file, const IndexTag& tag)
{
    qint64 page = tag.root;
    // An interior entry holds the key, a 4-byte record number and then the big-endian child
    // offset. With a key length of 10 the first child's offset is therefore at page + 26. The
    // depth limit ends the descent even if the pages point back at each other.
    for (int depth = 0; depth < 64 && page + 512 <= file.size() && (file[page] & 2) == 0; ++depth)
        page = tervano::dbf::bytes::be32(file, page + 12 + tag.keyLength + 4);
    std::vector<qint64> pages;
    // The walk stops at a sibling that does not fit within the file or at a page already seen, so
    // a chain that loops still ends.
    while (page + 512 <= file.size() && std::find(pages.begin(), pages.end(), page) == pages.end()) {
        pages.push_back(page);
        page = tervano::dbf::bytes::le32(file, page + 8);
    }
    return pages;
}

// CdxIndex is used only to find the tags and their header offsets; the checks themselves read the
// raw bytes. The first problem met is returned, and an empty string means that none was found.
QString layoutProblem(const QByteArray& file)
{
    BytesPageSource source(file);
    CdxIndex index(source);
    for (const IndexTag& tag : index.tags()) {
        const char* h = file.constData() + tag.headerOffset;
        // Both bits of 0x60 must be set while the others may vary, so options of 0x61 pass and
        // 0x20 do not.
        if ((quint8(h[14]) & 0x60) != 0x60 || h[15] != 1)
            return u"tag %1: options %2, signature %3"_s.arg(QString::fromLatin1(tag.name))
                .arg(quint8(h[14]), 0, 16)
                .arg(int(h[15]));
        // The key expression opens the pool; the FOR expression follows it.
        if (qFromLittleEndian<quint16>(h + 508) != 0 ||
            qFromLittleEndian<quint16>(h + 504) != qFromLittleEndian<quint16>(h + 510))
            return u"tag %1: expression pool laid out differently"_s.arg(QString::fromLatin1(tag.name));
        for (const qint64 leaf : leafPages(file, tag)) {
            const QString problem = leafLayoutProblem(file, leaf, tag.keyLength);
            if (!problem.isEmpty())
                return u"tag %1, leaf at %2: %3"_s.arg(QString::fromLatin1(tag.name)).arg(leaf).arg(problem);
        }
    }
    const char* d = file.constData();
    // The tag directory's own header is at offset 0 and is not among the listed tags, so it is
    // checked apart, with 0xE0 required in its options where a tag needs 0x60.
    if (qFromLittleEndian<quint16>(d + 12) != 10 || (quint8(d[14]) & 0xE0) != 0xE0)
        return u"the tag directory's header differs"_s;
    return {};
}

} // namespace

class TestIndexWild : public QObject
{
    Q_OBJECT

private slots:
    void cdx_data();
    void cdx();
    void ourLayoutIsTheirs_data();
    void ourLayoutIsTheirs();
    void lookupAgreesWithScan_data();
    void lookupAgreesWithScan();
    void cleanupTestCase();

private:
    // Adds up over the rows of lookupAgreesWithScan, since Qt Test runs them all on one object.
    int m_indexedSearches = 0;
};

// The other two data functions call this one, so a skip here skips their tests as well. A checkout
// without the shared fixtures therefore skips rather than fails.
void TestIndexWild::cdx_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(fixtureDir());
    const QStringList indexes = dir.entryList({u"*.cdx"_s, u"*.CDX"_s}, QDir::Files, QDir::Name);
    if (indexes.isEmpty())
        QSKIP("the shared dbf-wild fixtures are not present beside the repository");
    for (const QString& name : indexes)
        QTest::newRow(qPrintable(name)) << dir.filePath(name);
}

void TestIndexWild::cdx()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString tablePath = tableBeside(path);
    QVERIFY2(!tablePath.isEmpty(), "every fixture index has its table beside it");
    QFile tableFile(tablePath);
    QVERIFY(tableFile.open(QIODevice::ReadOnly));
    const QByteArray table = tableFile.readAll();
    const DbfHeader h = parseDbfHeader(table, table.size());

    try {
        DevicePageSource source(file);
        CdxIndex index(source);
        index.checkKeyOrder(false); // expression tags may follow the writer's collation
        QVERIFY(!index.tags().empty());
        int compared = 0;
        for (const IndexTag& tag : index.tags()) {
            // A negative index means the key expression is not simply the name of a field, and no
            // expected keys can be built for it.
            const int field = h.fieldIndex(QString::fromLatin1(tag.keyExpression));
            // A leaf drops trailing pad bytes, and the reader needs the right byte to restore
            // them: blank for text, zero for the binary keys of other field types. Expressions
            // that are not a field are listed with blanks.
            const char pad = field >= 0 && h.fields[field].type != 'C' ? '\0' : ' ';
            std::vector<Pair> listed;
            // Listing comes before the tests that pass over a tag, so tags that cannot be compared
            // with the table are still walked to their end.
            index.forEachEntry(tag, pad, [&](const IndexEntry& e) {
                listed.emplace_back(e.key, e.record);
                return true;
            });
            const bool everyRecord = tag.forExpression.isEmpty();
            // Two kinds of tag can be predicted from the table: those without a FOR expression,
            // and those whose FOR expression only leaves out deleted records. Any other condition
            // would have to be evaluated here.
            const bool liveOnly = tag.forExpression.compare(".NOT.DELETED()", Qt::CaseInsensitive) == 0;
            if (field < 0 || !(everyRecord || liveOnly))
                continue;
            std::vector<Pair> expected;
            bool comparable = true;
            const qint64 records = h.recordsToRead(table.size());
            for (qint64 r = 0; r < records && comparable; ++r) {
                const QByteArrayView record =
                    QByteArrayView(table).sliced(h.headerLength + r * h.recordLength, h.recordLength);
                // The first byte of a record is its deletion flag, '*' for a deleted one. A tag
                // without a FOR expression keeps such records, so they are expected there.
                if (liveOnly && record[0] == '*')
                    continue;
                const auto key = expectedKey(h, h.fields[field], record, tag.keyLength);
                if (!key)
                    comparable = false;
                else
                    expected.emplace_back(*key, quint32(r + 1));
            }
            if (!comparable)
                continue;
            if (tag.unique) { // a unique tag keeps the first record of each value
                // Pairs sort by key and then by record number, so the erase keeps the lowest
                // record of each key: (A,3), (A,7), (B,2) becomes (A,3), (B,2).
                std::sort(expected.begin(), expected.end());
                expected.erase(std::unique(expected.begin(), expected.end(),
                                           [](const Pair& a, const Pair& b) { return a.first == b.first; }),
                               expected.end());
            }
            // Single-field tags sort by the stored bytes (other expressions may follow a
            // collation of the program that wrote them).
            for (size_t i = 1; i < listed.size(); ++i)
                QVERIFY2(
                    listed[i - 1].first <= listed[i].first,
                    qPrintable(u"tag %1 out of order at %2"_s.arg(QString::fromLatin1(tag.name)).arg(i)));
            // The order of the keys was checked just above. Sorting both sides now makes the
            // comparison independent of the order in which records with equal keys are listed.
            std::vector<Pair> sortedListed = listed;
            std::sort(sortedListed.begin(), sortedListed.end());
            std::sort(expected.begin(), expected.end());
            if (sortedListed != expected) {
                // The first differing pair is printed before the verdict, because the comparison
                // below tells only that the lists differ. An empty key with record 0 marks the
                // side that ran out.
                for (size_t i = 0; i < std::max(expected.size(), sortedListed.size()); ++i) {
                    if (i >= expected.size() || i >= sortedListed.size() || expected[i] != sortedListed[i]) {
                        qWarning() << "tag" << tag.name << tag.keyExpression << "first difference at" << i
                                   << (i < sortedListed.size() ? sortedListed[i].first.toHex() : QByteArray())
                                   << (i < sortedListed.size() ? sortedListed[i].second : 0)
                                   << (i < expected.size() ? expected[i].first.toHex() : QByteArray())
                                   << (i < expected.size() ? expected[i].second : 0);
                        break;
                    }
                }
            }
            // kStale is looked up by file name and tag name joined with a colon, spelled as they
            // are in the file.
            const QString known =
                kStale.value(QFileInfo(path).fileName() + u':' + QString::fromLatin1(tag.name));
            if (!known.isEmpty()) {
                // A listed tag must still differ. Once a fixture is replaced by one that agrees,
                // this fails until its kStale entry is removed.
                QVERIFY2(sortedListed != expected, "a known stale tag now agrees with its table");
                qInfo() << "known difference:" << known;
                continue;
            }
            QCOMPARE(sortedListed.size(), expected.size());
            QVERIFY(sortedListed == expected);
            ++compared;
        }
        qInfo() << QFileInfo(path).fileName() << index.tags().size() << "tags," << compared
                << "compared with the table";
    } catch (const IndexFault& f) {
        QFAIL(qPrintable(f.reason));
    }
}

void TestIndexWild::ourLayoutIsTheirs_data()
{
    cdx_data();
}

void TestIndexWild::ourLayoutIsTheirs()
{
    // The layout rules our test-only writer follows hold in the indexes other programs
    // wrote, and a copy of each of their tags written by ours reads back entry for entry.
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray theirs = file.readAll();
    // Comparing with an empty string, instead of testing for one, puts the problem's text in the
    // failure message.
    QCOMPARE(layoutProblem(theirs), QString());

    BytesPageSource source(theirs);
    CdxIndex index(source);
    index.checkKeyOrder(false); // listed with a blank pad whatever the key's kind
    std::vector<CdxTagSpec> specs;
    std::vector<std::vector<Pair>> listed;
    for (const IndexTag& tag : index.tags()) {
        CdxTagSpec spec;
        spec.name = tag.name;
        spec.expression = tag.keyExpression;
        spec.forExpression = tag.forExpression;
        spec.unique = tag.unique;
        spec.pad = ' ';
        spec.keys = IndexKeys(tag.keyLength);
        std::vector<Pair> entries;
        // The same blank pad is used to list, to write and to read back. Binary keys may thus end
        // in blanks where their bytes were zeros, but both sides are changed alike and still
        // compare equal; a different pad in one of the steps would break that.
        index.forEachEntry(tag, ' ', [&](const IndexEntry& e) {
            spec.keys.add(e.key, e.record, ' ');
            entries.emplace_back(e.key, e.record);
            return true;
        });
        std::sort(entries.begin(), entries.end());
        listed.push_back(std::move(entries));
        specs.push_back(std::move(spec));
    }
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::ReadWrite));
    QVERIFY(writeCdx(buffer, specs));
    const QByteArray ours = buffer.data();
    // The written copy must pass the same layout checks as the original before its entries are
    // compared.
    QCOMPARE(layoutProblem(ours), QString());
    BytesPageSource oursSource(ours);
    CdxIndex reread(oursSource);
    // The sizes must match before the loop, which uses one position for both tag lists and so also
    // requires the writer to keep the order of the tags.
    QCOMPARE(reread.tags().size(), index.tags().size());
    for (size_t t = 0; t < index.tags().size(); ++t) {
        const IndexTag& tag = reread.tags()[t];
        QCOMPARE(tag.name, index.tags()[t].name);
        QCOMPARE(tag.keyExpression, index.tags()[t].keyExpression);
        QCOMPARE(tag.forExpression, index.tags()[t].forExpression);
        std::vector<Pair> entries;
        reread.forEachEntry(tag, ' ', [&](const IndexEntry& e) {
            entries.emplace_back(e.key, e.record);
            return true;
        });
        std::sort(entries.begin(), entries.end()); // theirs may follow a collation, ours bytes
        QVERIFY(entries == listed[t]);
    }
}

void TestIndexWild::lookupAgreesWithScan_data()
{
    cdx_data();
}

void TestIndexWild::lookupAgreesWithScan()
{
    // The search through their index on each field a usable tag covers, for the values of
    // the first records, gives the scan's count and first record (a copy of the table and
    // index, the index written last so that it is not older than the table).
    QFETCH(QString, path);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Table and index get one base name in one case, whatever the case of the fixture's names.
    const QString table = dir.filePath(u"t.dbf"_s);
    const QString index = dir.filePath(u"t.cdx"_s);
    QVERIFY(QFile::copy(tableBeside(path), table));
    QVERIFY(QFile::copy(path, index));
    // QFile::copy carries the permissions over, so the copy of a read-only fixture could not be
    // opened for writing below.
    QFile(index).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    {
        // setFileTime works on an open file; the block closes it again before any search reads the
        // index.
        QFile touch(index);
        QVERIFY(touch.open(QIODevice::ReadWrite));
        QVERIFY(
            touch.setFileTime(QFileInfo(table).lastModified().addSecs(1), QFileDevice::FileModificationTime));
    }
    QFile file(table);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const DbfHeader h = parseDbfHeader(bytes, bytes.size());
    const QByteArray codePage = codePageForTable(table, h.languageDriver).name;
    const tervano::common::platform::TextCodec decoder(codePage);
    const qint64 records = h.recordsToRead(bytes.size());
    for (int field = 0; field < int(h.fields.size()); ++field) {
        // At most 12 records supply search values for a field, but each search and scan covers the
        // whole table.
        for (qint64 r = 0; r < std::min<qint64>(records, 12); ++r) {
            const QByteArrayView record =
                QByteArrayView(bytes).sliced(h.headerLength + r * h.recordLength, h.recordLength);
            const FieldValue v = decodeField(h, field, record, decoder);
            // Only values decoded as text or as whole numbers are turned into a search key;
            // records with other kinds of value are passed over.
            QString key;
            if (const auto* text = std::get_if<QString>(&v))
                key = *text;
            else if (const auto* whole = std::get_if<qint64>(&v))
                key = QString::number(*whole);
            else
                continue;
            std::optional<KeyMatcher> matcher;
            try {
                // A value for which no matcher can be made throws, and there is then nothing to
                // compare. The optional lets the matcher be built inside the try and used after
                // it.
                matcher = KeyMatcher::forField(h, field, key, codePage);
            } catch (const tervano::common::Failure&) {
                continue;
            }
            IndexSearchReport report;
            // No result means the index gave no answer for this field, which is allowed and not
            // counted. A new TableIndexes for each search keeps this object from carrying anything
            // over from the previous one.
            const auto viaIndex = TableIndexes().search(
                {file, table, h, bytes.size(), field, key, codePage, *matcher}, &report);
            if (!viaIndex)
                continue;
            // The scan uses the same matcher and record count, so a difference in the count or the
            // first match comes from the way through the index.
            const ScanResult scanned = scanRecords(file, h.headerLength, records, h.recordLength, *matcher);
            QCOMPARE(viaIndex->matches, scanned.matches);
            QCOMPARE(viaIndex->firstMatch, scanned.firstMatch);
            ++m_indexedSearches;
        }
    }
}

// Qt Test calls this after the last test function. Searches without an index answer are passed
// over one by one, so only the total can show that none was answered; it is required only where
// the fixture folder exists.
void TestIndexWild::cleanupTestCase()
{
    qInfo() << m_indexedSearches << "searches answered through the real indexes agreed with the scan";
    if (QDir(fixtureDir()).exists())
        QVERIFY(m_indexedSearches > 0);
}

QTEST_GUILESS_MAIN(TestIndexWild)
#include "tst_indexwild.moc"
