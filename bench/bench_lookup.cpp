// bench_lookup [--dir D] [--sizes 100000,1000000,5000000] [--runs N]
//
// Times the search the window runs (runSearch: open at the path, apply the condition, count,
// read the nine fields) against the floor: a plain loop that read()s the same file in 1 MiB blocks
// and compares the key bytes of every record. Warm cache: every file is read once first.
// Tables are generated once into D (default /tmp/tervano-bench) and kept between runs.
#include "app/recordsearch.h"
#include "benchsystem.h"
#include "common/platform.h"
#include "devkit/arrecsample.h"
#include "lookup/collectiontable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace tervano::lookup;
using namespace tervano::devkit;
using tervano::app::runSearch;
using tervano::app::SearchOutcome;
using tervano::app::SearchResult;

namespace {

// The window's search, through a sink that only counts the boxes written; then the number
// of matches the table was left with.
qint64 ourSearch(CollectionTable& table, const QString& key, const QLocale& locale)
{
    int boxes = 0;
    const SearchResult result = runSearch(table, key, locale, [&](int, const QString&) { ++boxes; });
    if (result.outcome == SearchOutcome::Failed) {
        std::fprintf(stderr, "search failed: %s\n", qPrintable(result.failure));
        return -1;
    }
    if (result.outcome == SearchOutcome::Found && boxes != 9)
        return -1;
    return table.recordCount();
}

// The floor: what any full scan must at least do, reading through the system's own calls.
qint64 floorSearch(const QString& path, int headerLength, int recordLength, qint64 records,
                   const QByteArray& key, int keyOffset, int keyLength)
{
    tervano::common::platform::SharedReadFile file;
    if (!file.open(path).isEmpty())
        return -1;
    QByteArray padded = key.leftJustified(keyLength, ' ');
    const qint64 perBlock = (1 << 20) / recordLength;
    std::vector<char> buffer(perBlock * recordLength);
    qint64 at = headerLength;
    qint64 matches = 0, left = records;
    while (left > 0) {
        const qint64 want = std::min(left, perBlock) * recordLength;
        const qint64 got = file.readAt(at, buffer.data(), want);
        if (got <= 0)
            break;
        at += got;
        const qint64 whole = got / recordLength;
        for (qint64 i = 0; i < whole; ++i) {
            const char* r = buffer.data() + i * recordLength;
            if (r[0] != '*' && std::memcmp(r + keyOffset, padded.constData(), keyLength) == 0)
                ++matches;
        }
        left -= whole;
    }
    return matches;
}

// Wall time and this thread's processor time, in milliseconds. On a loaded machine the
// processor time still shows the work done; the wall time shows waiting as well.
struct Clock
{
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = tervano::bench::threadCpuMs();
};

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Medians
{
    double wallA, wallB, cpuA, cpuB;
};

// Times `a` and `b` taken in turns, so that both meet the same load on a shared machine;
// the median of each.
Medians medianMsInTurns(int runs, const std::function<void()>& a, const std::function<void()>& b)
{
    std::vector<double> wallA, wallB, cpuA, cpuB;
    const auto time = [](const std::function<void()>& f, std::vector<double>& wall,
                         std::vector<double>& cpu) {
        const Clock start;
        f();
        wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start.wall).count());
        cpu.push_back(tervano::bench::threadCpuMs() - start.cpu);
    };
    for (int i = 0; i < runs; ++i) {
        time(a, wallA, cpuA);
        time(b, wallB, cpuB);
    }
    return {median(wallA), median(wallB), median(cpuA), median(cpuB)};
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString dir = u"/tmp/tervano-bench"_s;
    QList<qint64> sizes = {100000, 1000000, 5000000};
    int runs = 9;
    const QStringList args = app.arguments();
    if (args.contains(u"--help"_s) || args.contains(u"-h"_s)) {
        std::printf("usage: bench_lookup [--dir D] [--sizes N,N,...] [--runs R]\n"
                    "  --dir D      where the generated tables are kept (default /tmp/tervano-bench)\n"
                    "  --sizes ...  record counts of the tables searched (default 100000,1000000,5000000)\n"
                    "  --runs R     timed runs per search, the median is shown (default 9)\n"
                    "Generates the tables once (about 194 bytes a record) and times the window's search\n"
                    "against a plain read loop over the same file, warm cache.\n");
        return 0;
    }
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--dir"_s) {
            dir = args[i + 1];
        } else if (args[i] == u"--runs"_s) {
            runs = std::max(1, args[i + 1].toInt());
        } else if (args[i] == u"--sizes"_s) {
            sizes.clear();
            for (const QString& s : args[i + 1].split(u','))
                sizes << s.toLongLong();
        }
    }
    QDir().mkpath(dir);

    const DbfWriter writer = arrecSampleWriter(false);
    std::printf("%10s  %-8s  %10s  %10s  %6s  %10s  %10s  %6s\n", "records", "key", "floor ms", "ours ms",
                "ratio", "floor cpu", "ours cpu", "ratio");
    for (const qint64 n : sizes) {
        const QString path = QDir(dir).filePath(u"arrec-%1.dbf"_s.arg(n));
        const qint64 expectedSize = writer.headerLength() + n * writer.recordLength() + 1;
        if (QFileInfo(path).size() != expectedSize) {
            QSaveFile out(path);
            ArrecSampleOptions options;
            options.records = n;
            if (!out.open(QIODevice::WriteOnly) || !writeArrecSample(out, options) || !out.commit()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
        warm(path);
        const struct
        {
            const char* label;
            QString key;
        } cases[] = {{"last", arrecSampleNumber(n - 1)}, {"missing", u"1"_s}};
        for (const auto& c : cases) {
            qint64 ours = 0, floor = 0;
            const QByteArray keyBytes = c.key.toLatin1();
            const QLocale locale(u"pt_BR"_s); // the window's locale exists before any search
            CollectionTable table(u"t1"_s);   // the window's table lives as long as the window
            table.setTablePath(path);
            ourSearch(table, c.key, locale); // one untimed run: first-use costs are not the scan's
            const Medians m = medianMsInTurns(
                runs,
                [&] {
                    floor =
                        floorSearch(path, writer.headerLength(), writer.recordLength(), n, keyBytes, 1, 17);
                },
                [&] { ours = ourSearch(table, c.key, locale); });
            if (ours != floor)
                std::fprintf(stderr, "count differs: ours %lld, floor %lld\n", (long long)ours,
                             (long long)floor);
            std::printf("%10lld  %-8s  %10.2f  %10.2f  %6.2f  %10.2f  %10.2f  %6.2f\n", (long long)n, c.label,
                        m.wallA, m.wallB, m.wallB / m.wallA, m.cpuA, m.cpuB, m.cpuB / m.cpuA);
        }
    }
    tervano::bench::printMemoryUse();
    return 0;
}
