// bench_index [--dir D] [--records N] [--runs R]
//
// The search the window runs (runSearch on one table component kept for the run, as the window keeps t1)
// on an indexed table of N records (5 000 000 by default, about 194 bytes each) whose header has the
// structural-index flag, for a key in the last record and for a missing key, three ways in the same run:
// through the table's .cdx, through an .ntx named as the configuration's index entry names it, and the
// scan of the same table with no index beside it. First the first miss of a fresh component (which counts
// the tag's keys once), then warm cache (the files read once first), median of R runs; then one cold-cache
// run of each (the pages dropped with posix_fadvise). Also prints how many index pages and records the
// index path reads. Files are generated once into D/indexed-N-{cdx,ntx,scan}/ (the table shared by hard
// links) and kept between runs.
#include "app/recordsearch.h"
#include "dbf/codepage.h"
#include "dbf/dbfheader.h"
#include "devkit/arrecsample.h"
#include "devkit/indexwriter.h"
#include "index/indexfile.h"
#include "lookup/collectiontable.h"
#include "lookup/indexlookup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace tervano::lookup;
using namespace tervano::dbf;
using namespace tervano::devkit;

namespace {

// Returns true for a found key. A missing key and a failed search both come back as false.
bool windowSearch(CollectionTable& t, const QString& key)
{
    qint64 shown = 0;
    // The sink takes the texts as the window's boxes would, but only adds up their lengths.
    const tervano::app::SearchResult result = tervano::app::runSearch(
        t, key, QLocale(u"pt_BR"_s), [&](int, const QString& text) { shown += text.size(); });
    return result.outcome == tervano::app::SearchOutcome::Found;
}

// The steady clock is used because it does not jump when the system time is adjusted.
double msOf(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Needs at least one run, since an empty list has no middle element; main raises --runs to 1. For
// an even count it takes the upper of the two middle values: index 2 of 4.
double medianMs(int runs, const std::function<void()>& f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(msOf(f));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Reads the file to its end and discards the data, leaving its pages in the system's cache. The
// end of the file and a read error both stop the loop, and a file that cannot be opened is skipped
// silently.
void warm(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        std::vector<char> b(1 << 20);
        while (f.read(b.data(), qint64(b.size())) > 0) {
        }
    }
}

// Drops the file's pages from the page cache.
bool dropCache(const QString& path)
{
    // The sync below comes before the advice because POSIX_FADV_DONTNEED leaves pages not yet
    // written to disk in the cache, which matters just after generation.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    ::fdatasync(fd);
    // A length of 0 means up to the end of the file. posix_fadvise returns the error number
    // itself, so 0 is success.
    const bool ok = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return ok;
}

bool link(const QString& from, const QString& to)
{
    // link(2) refuses a target that already exists, so the old name goes first. Both names must
    // lie on one file system, which the sibling folders under D normally do.
    QFile::remove(to);
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The table's pa_arrec keys read back from the file, in record order.
bool readKeys(const QString& path, IndexKeys& cdxKeys, IndexKeys& ntxKeys)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray head = f.read(4096);
    const DbfHeader h = parseDbfHeader(head, f.size());
    const DbfField& key = h.fields[h.fieldIndex(u"pa_arrec")];
    const qint64 records = h.recordsToRead(f.size());
    cdxKeys.reserve(size_t(records));
    ntxKeys.reserve(size_t(records));
    f.seek(h.headerLength);
    // Blocks hold whole records, so a key is never cut at a block's edge.
    const qint64 perBlock = (1 << 20) / h.recordLength;
    for (qint64 r = 0; r < records;) {
        const QByteArray block = f.read(std::min(perBlock, records - r) * h.recordLength);
        if (block.isEmpty())
            return false;
        for (qint64 at = 0; at + h.recordLength <= block.size(); at += h.recordLength, ++r) {
            const QByteArrayView k(block.constData() + at + key.offset, key.length);
            // Record numbers in the index start at 1 while r starts at 0. Both key lists get the
            // same keys in a single pass over the table.
            cdxKeys.add(k, quint32(r + 1), ' ');
            ntxKeys.add(k, quint32(r + 1), ' ');
        }
    }
    return true;
}

// True only if opening, writing and flushing all succeed. The flush brings out a write error that
// buffering would otherwise hide until the file is closed.
bool writeIndexFile(const QString& path, const std::function<bool(QIODevice&)>& write)
{
    QFile out(path);
    return out.open(QIODevice::ReadWrite | QIODevice::Truncate) && write(out) && out.flush();
}

// Makes the index search directly, without a table component, to obtain the counts of pages and
// records read. A table that cannot be opened gives a default report.
IndexSearchReport indexPath(const QString& path, const QString& key, const QStringList& indexFiles)
{
    QFile f(path);
    IndexSearchReport report;
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return report;
    const QByteArray head = f.read(4096);
    const DbfHeader h = parseDbfHeader(head, f.size());
    const int field = h.fieldIndex(u"pa_arrec");
    const QByteArray codePage = codePageForTable(path, h.languageDriver).name;
    const KeyMatcher matcher = KeyMatcher::forField(h, field, key, codePage);
    // The indexes object is new on each call, so nothing learnt by the components in main carries
    // over into these counts.
    TableIndexes indexes;
    indexes.setNamedIndexes(indexFiles);
    indexes.search({f, path, h, f.size(), field, key, codePage, matcher}, &report);
    return report;
}

// The process's high-water mark, in kilobytes on Linux; it can rise but never fall.
long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString dir = u"/tmp/tervano-bench"_s;
    qint64 n = 5000000;
    int runs = 9;
    const QStringList args = app.arguments();
    if (args.contains(u"--help"_s) || args.contains(u"-h"_s)) {
        std::printf(
            "usage: bench_index [--dir D] [--records N] [--runs R]\n"
            "  --dir D      where the generated table and indexes are kept (default /tmp/tervano-bench)\n"
            "  --records N  records of the table (default 5000000, about 194 bytes each)\n"
            "  --runs R     timed runs per search, the median is shown (default 9)\n"
            "Times a hit and a miss through a flagged .cdx, an .ntx named in the configuration and\n"
            "the scan, the first miss of a fresh table component (which counts the keys), warm and\n"
            "cold cache.\n");
        return 0;
    }
    // Steps over pairs of option and value, so a last option without a value has no effect.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--dir"_s)
            dir = args[i + 1];
        else if (args[i] == u"--runs"_s)
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == u"--records"_s)
            n = std::max<qint64>(1, args[i + 1].toLongLong());
    }
    // The three folders differ in what lies beside the table: nothing for the scan, arrec.cdx or
    // arrec.ntx for the others. The flag is in the shared table, so the missing .cdx is what
    // leaves the scan folder without an index.
    const QString base = QDir(dir).filePath(u"indexed-%1"_s.arg(n));
    const QString scanTable = base + u"-scan/arrec.dbf"_s;
    const QString cdxTable = base + u"-cdx/arrec.dbf"_s;
    const QString ntxTable = base + u"-ntx/arrec.dbf"_s;
    for (const QString& t : {scanTable, cdxTable, ntxTable})
        QDir().mkpath(QFileInfo(t).path());

    const DbfWriter writer = arrecSampleWriter(false);
    // Header, n records and one closing byte. Setting the flag later overwrites a byte in place,
    // so the size still matches on the next run.
    const qint64 expectedSize = writer.headerLength() + n * writer.recordLength() + 1;
    const QString cdxPath = base + u"-cdx/arrec.cdx"_s;
    const QString ntxPath = base + u"-ntx/arrec.ntx"_s;
    if (QFileInfo(scanTable).size() != expectedSize || !QFileInfo::exists(cdxPath) ||
        !QFileInfo::exists(ntxPath)) {
        std::printf("generating %lld records and their indexes in %s-*\n", static_cast<long long>(n),
                    qPrintable(base));
        // QSaveFile puts the table under its name at commit(), so an interrupted generation does
        // not leave a partial table there.
        QSaveFile out(scanTable);
        ArrecSampleOptions options;
        options.records = n;
        if (!out.open(QIODevice::WriteOnly) || !writeArrecSample(out, options) || !out.commit()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(scanTable));
            return 1;
        }
        // The header says the table has a structural index: the .cdx beside it counts.
        {
            // The enclosing block closes this file, and so writes the flag byte out, before the
            // table is read again below.
            QFile flag(scanTable);
            if (!flag.open(QIODevice::ReadWrite) || !flag.seek(28) || flag.write("\x01", 1) != 1) {
                std::fprintf(stderr, "cannot flag %s\n", qPrintable(scanTable));
                return 1;
            }
        }
        // The links must be made after the commit, which puts a new file under the name: links
        // from an earlier generation would still lead to the old one.
        if (!link(scanTable, cdxTable) || !link(scanTable, ntxTable)) {
            std::fprintf(stderr, "cannot link the table\n");
            return 1;
        }
        // Returns the field by value, because the header it comes from ends with the lambda.
        const DbfField key = [&] {
            QFile f(scanTable);
            f.open(QIODevice::ReadOnly);
            const QByteArray head = f.read(4096);
            const DbfHeader h = parseDbfHeader(head, f.size());
            return h.fields[h.fieldIndex(u"pa_arrec")];
        }();
        CdxTagSpec tag;
        tag.name = "PA_ARREC";
        tag.expression = "PA_ARREC";
        tag.keys = IndexKeys(key.length);
        NtxSpec spec;
        spec.expression = "PA_ARREC";
        spec.keys = IndexKeys(key.length);
        // The order matters: the keys must be read before either index is written, and the first
        // failure skips the rest.
        if (!readKeys(scanTable, tag.keys, spec.keys) ||
            !writeIndexFile(cdxPath, [&](QIODevice& d) { return writeCdx(d, {tag}); }) ||
            !writeIndexFile(ntxPath, [&](QIODevice& d) { return writeNtx(d, spec); })) {
            std::fprintf(stderr, "cannot write the indexes\n");
            return 1;
        }
    }
    // A peak taken here includes the key lists if the files were just generated. The figure
    // printed at the end then rises only if the searches need more than generation did; with kept
    // files the starting point is much lower.
    const long rssBefore = peakRssKb();

    struct Case
    {
        const char* name;
        QString key;
    };
    // The code below picks these by position: cases[0] is the key of the last record, cases[1] the
    // missing one. The missing key is the first sample number plus one.
    const Case cases[] = {{"last", arrecSampleNumber(n - 1)},
                          {"missing", QString::number(arrecSampleNumber(0).toLongLong() + 1)}};
    std::printf("%lld records, table %.0f MB, .cdx %.0f MB, .ntx %.0f MB, %d runs (median)\n",
                static_cast<long long>(n), QFileInfo(scanTable).size() / 1e6, QFileInfo(cdxPath).size() / 1e6,
                QFileInfo(ntxPath).size() / 1e6, runs);
    std::printf("%-8s  %-6s  %12s  %12s  %12s  %10s  %10s\n", "key", "cache", "scan ms", "cdx ms", "ntx ms",
                "scan/cdx", "scan/ntx");
    // Reading the table under one name is enough, since the hard links share the same cached
    // pages.
    for (const QString& f : {scanTable, cdxPath, ntxPath})
        warm(f);
    // One component per table, kept for the run as the window keeps t1.
    const auto component = [](const QString& table, const QStringList& indexFiles) {
        auto t = std::make_unique<CollectionTable>(u"t1"_s);
        t->setTablePath(table);
        t->setIndexFiles(indexFiles);
        return t;
    };
    const QStringList ntxEntry = {u"arrec.ntx"_s};
    {
        // The first miss of a fresh component: the tag's keys are counted once.
        auto cdx = component(cdxTable, {});
        auto ntx = component(ntxTable, ntxEntry);
        // Timed on a component that has made no search yet. The later loop cannot show this cost,
        // because its components answer an untimed search first.
        const double cdxMs = msOf([&] { windowSearch(*cdx, cases[1].key); });
        // "yes" needs both conditions: the keys were counted in this search and the index itself
        // answered the miss.
        const bool cdxCounted = cdx->indexReport().keysCounted && cdx->indexReport().missAnswered;
        const double ntxMs = msOf([&] { windowSearch(*ntx, cases[1].key); });
        const bool ntxCounted = ntx->indexReport().keysCounted && ntx->indexReport().missAnswered;
        std::printf("%-8s  %-6s  %12s  %12.3f  %12.3f   (first miss of a fresh component, keys counted: "
                    "cdx %s, ntx %s)\n",
                    "missing", "first", "", cdxMs, ntxMs, cdxCounted ? "yes" : "no",
                    ntxCounted ? "yes" : "no");
    }
    // These three components serve both the warm and the cold searches.
    auto scanT = component(scanTable, {});
    auto cdxT = component(cdxTable, {});
    auto ntxT = component(ntxTable, ntxEntry);
    for (const Case& c : cases) {
        // Slot 0 is the scan, 1 the .cdx and 2 the .ntx.
        bool found[3] = {};
        windowSearch(*cdxT, c.key); // one untimed run of each: first-use costs
        windowSearch(*ntxT, c.key);
        const double cdxMs = medianMs(runs, [&] { found[1] = windowSearch(*cdxT, c.key); });
        // The report describes the component's latest search, so it is read here, after the timed
        // runs for this key. An empty path is treated below as no index having answered.
        const QString cdxUsed = cdxT->indexReport().indexPath;
        const double ntxMs = medianMs(runs, [&] { found[2] = windowSearch(*ntxT, c.key); });
        const QString ntxUsed = ntxT->indexReport().indexPath;
        // At most 5 runs, as one scan goes through the whole table: about 970 MB for 5000000
        // records.
        const double scanMs = medianMs(std::min(runs, 5), [&] { found[0] = windowSearch(*scanT, c.key); });
        // Times are printed only when the three ways agree on whether the key exists.
        if (found[0] != found[1] || found[0] != found[2]) {
            std::fprintf(stderr, "the answers differ for %s\n", c.name);
            return 1;
        }
        // Without this check, a search that had fallen back from its index would be listed as an
        // index time.
        if (cdxUsed.isEmpty() || ntxUsed.isEmpty()) {
            std::fprintf(stderr, "an index did not answer for %s: %s / %s\n", c.name,
                         qPrintable(cdxT->indexReport().fallback), qPrintable(ntxT->indexReport().fallback));
            return 1;
        }
        // The ratios say how many times longer the scan takes: 500 ms against 0.25 ms prints 2000.
        std::printf("%-8s  %-6s  %12.3f  %12.3f  %12.3f  %10.0f  %10.0f   (%s)\n", c.name, "warm", scanMs,
                    cdxMs, ntxMs, scanMs / cdxMs, scanMs / ntxMs, found[0] ? "found" : "not found");
    }
    // Cold: the last key once each with the table and the index dropped from the cache.
    {
        const QString key = cases[0].key;
        // Dropping the table under its scan name also empties the cache for the other two names,
        // which are links to the same file. It is repeated before each search because the one
        // before has read pages back in.
        dropCache(scanTable);
        dropCache(cdxPath);
        // The component has already searched in the warm runs, so the file pages are cold but
        // whatever it keeps in memory is not.
        const double cdxMs = msOf([&] { windowSearch(*cdxT, key); });
        dropCache(scanTable);
        dropCache(ntxPath);
        const double ntxMs = msOf([&] { windowSearch(*ntxT, key); });
        dropCache(scanTable);
        const double scanMs = msOf([&] { windowSearch(*scanT, key); });
        std::printf("%-8s  %-6s  %12.3f  %12.3f  %12.3f  %10.0f  %10.0f\n", "last", "cold", scanMs, cdxMs,
                    ntxMs, scanMs / cdxMs, scanMs / ntxMs);
    }
    // The last value is the index's page size, 512 bytes for .cdx and 1024 for .ntx. It also
    // decides below whether the .ntx entry is passed, so changing it changes which index is named.
    for (const auto& [name, table, pageSize] :
         {std::tuple{"cdx", cdxTable, 512}, std::tuple{"ntx", ntxTable, 1024}}) {
        const IndexSearchReport r =
            indexPath(table, cases[0].key, pageSize == 1024 ? ntxEntry : QStringList());
        // Bytes are pages times page size: 4 pages of a .cdx make 2048 bytes.
        std::printf("%s path, last key: %d index pages read (%d bytes), %d records read\n", name, r.pagesRead,
                    r.pagesRead * pageSize, r.recordsRead);
    }
    std::printf("peak resident set: %ld kB after generation, %ld kB after the searches\n", rssBefore,
                peakRssKb());
    return 0;
}
