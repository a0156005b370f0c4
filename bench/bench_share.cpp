// bench_share [--dir D] [--records N] [--scan-records M] [--rate BYTES_PER_S] [--delay-us U]
//
// The table on a file server: slowshare (tools/slowshare) shows the folders of generated tables
// at a link rate and per-request delay (100 Mbit/s and 0.5 ms by default) and the search the
// window runs (runSearch on one table component, as the window keeps t1) reads through it. In
// one run it prints:
// - the scan's throughput through the share for a missing number in an M-record table (1 000 000
//   by default) against cat's through the same mount, and their ratio;
// - the first hit and the first miss through a kept .cdx in an N-record table (5 000 000 by
//   default), the search coming 5 s after the component was made, on the share and on the local
//   disk with the files in the page cache, next to the local warm scan;
// - later searches on the share: the median time and the most file bytes the server sent for
//   one answer (slowshare's own count).
// Tables are generated once into D/ and kept between runs.
#include "app/backgroundread.h"
#include "app/recordsearch.h"
#include "dbf/dbfheader.h"
#include "devkit/arrecsample.h"
#include "devkit/indexwriter.h"
#include "index/indexfile.h"
#include "lookup/collectiontable.h"
#include "slowsharemount.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace tervano::lookup;
using namespace tervano::dbf;
using namespace tervano::devkit;

namespace {

struct Timed
{
    double ms = 0;
    tervano::app::SearchOutcome outcome = tervano::app::SearchOutcome::Failed;
    QString failure;
};

// `before` runs inside the timed search first, as the window's read does before searching.
Timed windowSearch(CollectionTable& t, const QString& key, const std::function<void()>& before = {})
{
    Timed r;
    const auto start = std::chrono::steady_clock::now();
    if (before)
        before();
    const tervano::app::SearchResult result =
        tervano::app::runSearch(t, key, QLocale(u"pt_BR"_s), [](int, const QString&) {});
    r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    r.outcome = result.outcome;
    r.failure = result.failure;
    return r;
}

const char* outcomeText(const Timed& t)
{
    switch (t.outcome) {
    case tervano::app::SearchOutcome::Found:
        return "found";
    case tervano::app::SearchOutcome::NotFound:
        return "not found";
    case tervano::app::SearchOutcome::Failed:
        break;
    }
    return "failed";
}

double msOf(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void warm(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        std::vector<char> b(1 << 20);
        while (f.read(b.data(), qint64(b.size())) > 0) {
        }
    }
}

bool writeTable(const QString& path, qint64 records, bool structuralIndex)
{
    QDir().mkpath(QFileInfo(path).path());
    const DbfWriter writer = arrecSampleWriter(false);
    if (QFileInfo(path).size() == writer.headerLength() + records * writer.recordLength() + 1)
        return true;
    std::printf("generating %lld records in %s\n", static_cast<long long>(records), qPrintable(path));
    std::fflush(stdout);
    QSaveFile out(path);
    ArrecSampleOptions options;
    options.records = records;
    if (!out.open(QIODevice::WriteOnly) || !writeArrecSample(out, options) || !out.commit())
        return false;
    // The header says the table has a structural index: the .cdx beside it counts.
    QFile flag(path);
    return !structuralIndex ||
           (flag.open(QIODevice::ReadWrite) && flag.seek(28) && flag.write("\x01", 1) == 1);
}

// The .cdx of the table's pa_arrec, written beside it unless it is there.
bool writeCdxFor(const QString& table, const QString& cdx)
{
    if (QFileInfo::exists(cdx))
        return true;
    QFile f(table);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(4096);
    const DbfHeader h = parseDbfHeader(head, f.size());
    const DbfField& key = h.fields[h.fieldIndex(u"pa_arrec")];
    const qint64 records = h.recordsToRead(f.size());
    CdxTagSpec tag;
    tag.name = "PA_ARREC";
    tag.expression = "PA_ARREC";
    tag.keys = IndexKeys(key.length);
    tag.keys.reserve(size_t(records));
    f.seek(h.headerLength);
    const qint64 perBlock = (1 << 20) / h.recordLength;
    for (qint64 r = 0; r < records;) {
        const QByteArray block = f.read(std::min(perBlock, records - r) * h.recordLength);
        if (block.isEmpty())
            return false;
        for (qint64 at = 0; at + h.recordLength <= block.size(); at += h.recordLength, ++r)
            tag.keys.add(QByteArrayView(block.constData() + at + key.offset, key.length), quint32(r + 1),
                         ' ');
    }
    QSaveFile out(cdx);
    return out.open(QIODevice::WriteOnly) && writeCdx(out, {tag}) && out.commit();
}

// cat's time for the file, in ms; negative when it failed.
double catMs(const QString& path)
{
    QProcess cat;
    cat.setStandardOutputFile(QProcess::nullDevice());
    double ms = -1;
    const double took = msOf([&] {
        cat.start(u"cat"_s, {path});
        if (cat.waitForFinished(-1) && cat.exitStatus() == QProcess::NormalExit && cat.exitCode() == 0)
            ms = 0;
    });
    return ms < 0 ? ms : took;
}

std::unique_ptr<CollectionTable> component(const QString& table)
{
    auto t = std::make_unique<CollectionTable>(u"t1"_s);
    t->setTablePath(table);
    return t;
}

// The first search of a component made `afterMs` before it, as the window's first search
// comes a while after start: as in the window, the indexes are proven off the search's way
// from the start, and the search waits for a proof under way, takes what it has learnt and
// never counts keys itself. `*proven` says whether the proof had ended when the search came.
Timed firstSearch(const QString& table, const QString& key, int afterMs, bool* proven)
{
    auto t = component(table);
    t->setIndexCountOnSearch(false);
    tervano::app::IndexProof proof(t->tablePath(), t->indexFiles());
    proof.start();
    QThread::msleep(static_cast<unsigned long>(afterMs));
    *proven = !proof.running();
    // As the window's search: a proof under way is waited for (up to 10 s), then adopted.
    tervano::app::ReadControl control;
    const Timed r = windowSearch(*t, key, [&] { proof.waitAndAdopt(control, 10000, *t); });
    while (proof.running())
        QThread::msleep(10); // the proof reads the component's files: it ends before they go
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString dir = u"/tmp/tervano-bench"_s;
    qint64 n = 5000000;
    qint64 scanN = 1000000;
    double rate = 12'500'000;
    int delayUs = 500;
    const QStringList args = app.arguments();
    if (args.contains(u"--help"_s) || args.contains(u"-h"_s)) {
        std::printf("usage: bench_share [--dir D] [--records N] [--scan-records M] [--rate BYTES_PER_S] "
                    "[--delay-us U]\n"
                    "  --dir D           where the generated tables are kept (default /tmp/tervano-bench)\n"
                    "  --records N       records of the indexed table (default 5000000)\n"
                    "  --scan-records M  records of the scanned table (default 1000000)\n"
                    "  --rate R          the share's link in bytes/s (default 12500000: 100 Mbit/s)\n"
                    "  --delay-us U      the share's delay per request (default 500)\n");
        return 0;
    }
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--dir"_s)
            dir = args[i + 1];
        else if (args[i] == u"--records"_s)
            n = std::max<qint64>(1, args[i + 1].toLongLong());
        else if (args[i] == u"--scan-records"_s)
            scanN = std::max<qint64>(1, args[i + 1].toLongLong());
        else if (args[i] == u"--rate"_s)
            rate = args[i + 1].toDouble();
        else if (args[i] == u"--delay-us"_s)
            delayUs = args[i + 1].toInt();
    }
    const QString scanFolder = QDir(dir).filePath(u"share-scan-%1"_s.arg(scanN));
    const QString cdxFolder = QDir(dir).filePath(u"share-cdx-%1"_s.arg(n));
    if (!writeTable(scanFolder + u"/arrec.dbf"_s, scanN, false) ||
        !writeTable(cdxFolder + u"/arrec.dbf"_s, n, true) ||
        !writeCdxFor(cdxFolder + u"/arrec.dbf"_s, cdxFolder + u"/arrec.cdx"_s)) {
        std::fprintf(stderr, "cannot write the tables in %s\n", qPrintable(dir));
        return 1;
    }
    const QString missing = QString::number(arrecSampleNumber(0).toLongLong() + 1);
    const SlowShareMount::Link link{rate, delayUs};
    std::printf("share: %.1f Mbit/s, %d us a request (slowshare)\n", rate * 8 / 1e6, delayUs);

    {
        const SlowShareMount share(scanFolder, link);
        if (!share.ok()) {
            std::fprintf(stderr, "cannot mount the share: %s\n", qPrintable(share.why()));
            return 1;
        }
        const QString table = share.filePath(u"arrec.dbf"_s);
        const double bytes = double(QFileInfo(scanFolder + u"/arrec.dbf"_s).size());
        const double cat = catMs(table);
        share.resetStats();
        auto t = component(table);
        const Timed scan = windowSearch(*t, missing);
        const SlowShareMount::Stats s = share.stats();
        if (cat < 0 || scan.outcome != tervano::app::SearchOutcome::NotFound) {
            std::fprintf(stderr, "the scan or cat failed: %s\n", qPrintable(scan.failure));
            return 1;
        }
        std::printf(
            "scan of %lld records (%.0f MB) for a missing number on the share: cat %.0f ms (%.1f MB/s), "
            "scan %.0f ms (%.1f MB/s, %lld read requests, %.0f KB each): scan/cat %.2f\n",
            static_cast<long long>(scanN), bytes / 1e6, cat, bytes / 1e3 / cat, scan.ms,
            bytes / 1e3 / scan.ms, static_cast<long long>(s.requests),
            s.requests > 0 ? double(s.bytes) / s.requests / 1024 : 0.0, cat / scan.ms);
    }

    const QString last = arrecSampleNumber(n - 1);
    const QString localTable = cdxFolder + u"/arrec.dbf"_s;
    std::printf("%lld records through the kept .cdx (%.0f MB table, %.0f MB .cdx), first search 5 s after "
                "the component was made:\n",
                static_cast<long long>(n), QFileInfo(localTable).size() / 1e6,
                QFileInfo(cdxFolder + u"/arrec.cdx"_s).size() / 1e6);
    {
        const SlowShareMount share(cdxFolder, link);
        if (!share.ok()) {
            std::fprintf(stderr, "cannot mount the share: %s\n", qPrintable(share.why()));
            return 1;
        }
        const QString table = share.filePath(u"arrec.dbf"_s);
        for (const auto& [name, key] : {std::pair{"first hit", last}, std::pair{"first miss", missing}}) {
            share.resetStats();
            bool proven = false;
            const Timed r = firstSearch(table, key, 5000, &proven);
            std::printf("  share  %-10s %10.1f ms  %10.1f KB read in all, proof included  (%s; %s)\n", name,
                        r.ms, share.stats().bytes / 1024.0, outcomeText(r),
                        proven ? "index proven by then" : "waited for the proof under way");
        }
        // Later searches of one component: what each answer costs once the first is past.
        auto t = component(table);
        windowSearch(*t, missing);
        std::vector<double> times;
        qint64 mostBytes = 0;
        for (int i = 0; i < 10; ++i) {
            const QString key = i % 2 ? QString::number(arrecSampleNumber(n / 10 * i).toLongLong() + 1)
                                      : arrecSampleNumber(n / 10 * i + 7);
            share.resetStats();
            const Timed r = windowSearch(*t, key);
            if (r.outcome == tervano::app::SearchOutcome::Failed) {
                std::fprintf(stderr, "a later search failed: %s\n", qPrintable(r.failure));
                return 1;
            }
            times.push_back(r.ms);
            mostBytes = std::max(mostBytes, share.stats().bytes);
        }
        std::sort(times.begin(), times.end());
        std::printf("  share  later searches (5 hits, 5 misses): median %.1f ms, slowest %.1f ms, at most "
                    "%.1f KB read per answer\n",
                    times[times.size() / 2], times.back(), mostBytes / 1024.0);
    }
    warm(localTable);
    warm(cdxFolder + u"/arrec.cdx"_s);
    for (const auto& [name, key] : {std::pair{"first hit", last}, std::pair{"first miss", missing}}) {
        bool proven = false;
        const Timed r = firstSearch(localTable, key, 5000, &proven);
        std::printf("  local  %-10s %10.1f ms  (%s, warm cache; %s)\n", name, r.ms, outcomeText(r),
                    proven ? "index proven by then" : "waited for the proof under way");
    }
    {
        // The scan of the same table, for comparison: the table without its index beside it.
        const QString scanOnly = QDir(dir).filePath(u"share-noindex-%1/arrec.dbf"_s.arg(n));
        QDir().mkpath(QFileInfo(scanOnly).path());
        QFile::remove(scanOnly);
        if (::link(QFile::encodeName(localTable).constData(), QFile::encodeName(scanOnly).constData()) == 0) {
            auto t = component(scanOnly);
            windowSearch(*t, missing);
            std::vector<double> times;
            for (int i = 0; i < 3; ++i)
                times.push_back(windowSearch(*t, missing).ms);
            std::sort(times.begin(), times.end());
            std::printf("  local  warm scan  %10.1f ms  (median of 3, the table without its index)\n",
                        times[1]);
        }
    }
    return 0;
}
