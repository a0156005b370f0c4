// The index readers fed arbitrary bytes as a .cdx and as an .ntx: every tag listed and
// walked, a seek per tag, then the search through that index beside a small table. Faults
// thrown as IndexFault are expected; crashes, hangs and an index that shows a record the
// scan would not are not.
#include "dbf/dbfheader.h"
#include "devkit/dbfwriter.h"
#include "devkit/indexprobe.h"
#include "fuzzcheck.h"
#include "index/cdxindex.h"
#include "index/ntxindex.h"
#include "lookup/indexlookup.h"
#include "lookup/recordscanner.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::StringLiterals;
using namespace tervano::lookup;
using namespace tervano::dbf;
using namespace tervano::index;
using namespace tervano::devkit;

namespace {

constexpr size_t kMaxEntries = 20000;

// The fixed table the fuzzed index stands beside: key 7 in records 2, 3 (deleted) and 5.
const QByteArray& table()
{
    static const QByteArray bytes = [] {
        DbfWriter w({{"PA_ARREC", 'C', 15, 0}, {"DB_COD", 'N', 8, 0}});
        return w.table(
            {{u"5"_s, u"1"_s}, {u"7"_s, u"2"_s}, {u"7"_s, u"3"_s}, {u"8"_s, u"4"_s}, {u"7"_s, u"5"_s}},
            {false, false, true, false, false});
    }();
    return bytes;
}

void walkIndex(KeyIndex& index)
{
    int tags = 0;
    for (const IndexTag& tag : index.tags()) {
        if (++tags > 16)
            break;
        check(tag.keyLength > 0, "key length positive");
        QByteArray first;
        size_t entries = 0;
        try {
            index.forEachEntry(tag, ' ', [&](const IndexEntry& e) {
                check(e.key.size() == tag.keyLength, "entry key of the tag's length");
                if (entries == 0)
                    first = e.key;
                return ++entries < kMaxEntries;
            });
            if (!first.isEmpty())
                recordsWithKey(index, tag, first, ' ');
        } catch (const IndexFault& fault) {
            check(!fault.reason.isEmpty(), "a fault says why");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir(u"/dev/shm/tervano-fuzz-index-XXXXXX"_s);
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    for (int format = 0; format < 2; ++format) {
        BytesPageSource source(bytes);
        try {
            std::unique_ptr<KeyIndex> index;
            if (format == 0)
                index = std::make_unique<CdxIndex>(source);
            else
                index = std::make_unique<NtxIndex>(source);
            walkIndex(*index);
        } catch (const IndexFault& fault) {
            check(!fault.reason.isEmpty(), "a fault says why");
        }
    }

    // The search through the bytes as this table's index: whatever the index says, the
    // answer holds only records the scan matches.
    const QString tablePath = dir.filePath(u"arrec.dbf"_s);
    static const bool tableWritten = DbfWriter::writeFile(tablePath, table());
    check(tableWritten, "table written");
    const DbfHeader header = parseDbfHeader(table(), table().size());
    const KeyMatcher matcher = KeyMatcher::forField(header, 0, u"7"_s, "windows-1252");
    QByteArray copy = table();
    QBuffer tableDevice(&copy);
    tableDevice.open(QIODevice::ReadOnly);
    const ScanResult scanned = scanRecords(tableDevice, header.headerLength,
                                           header.recordsToRead(copy.size()), header.recordLength, matcher);
    for (const QString& name : {u"arrec.cdx"_s, u"arrec.ntx"_s}) {
        const QString indexPath = dir.filePath(name);
        check(DbfWriter::writeFile(indexPath, bytes.toByteArray()), "index written");
        const auto viaIndex = TableIndexes().search(
            {tableDevice, tablePath, header, copy.size(), 0, u"7"_s, "windows-1252", matcher});
        QFile::remove(indexPath);
        if (!viaIndex)
            continue;
        check(viaIndex->matches > 0 && viaIndex->matches <= scanned.matches, "index count within the scan's");
        check(viaIndex->firstMatch.size() == header.recordLength && viaIndex->firstMatch[0] != '*' &&
                  matcher.matches(viaIndex->firstMatch.constData()),
              "the record shown passes the scan's rule");
    }
    return 0;
}
