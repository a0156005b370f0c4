// bench_fichas [--dir D] [--records N] [--numbers K[,K...]]
//
// `tervano-cli fichas --arquivo` as the console program runs it (the same command code, one table
// component for the list, one combined PDF) for K numbers (1 000 and 10 000 by default) against a
// table of N records (5 000 000 by default) whose header has the structural-index flag and whose
// .cdx on pa_arrec lies beside it. Each K runs in a process of its own, so its peak resident memory
// is its own. Prints the whole run's time, that time over K × the time of one sheet's PDF export
// (median of 21), and the peak memory of each K with its ratio to the first. The table and its index
// are generated once into D/ and kept between runs.
#include "cli/commandline.h"
#include "dbf/dbfheader.h"
#include "devkit/arrecsample.h"
#include "devkit/indexwriter.h"
#include "report/pdfexport.h"
#include "report/sheetreport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace tervano;
using namespace tervano::dbf;
using namespace tervano::devkit;

namespace {

// ru_maxrss is the highest resident size the process has reached so far, in kilobytes on Linux,
// and it never falls again. A second K measured in the same process would therefore inherit the
// peak of the first.
long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Writes the table, sets its index flag, then reads the keys back from the finished file and
// builds the .cdx from them. False means some step failed.
bool generate(const QString& table, const QString& cdx, qint64 records)
{
    std::printf("generating %lld records and their .cdx in %s\n", static_cast<long long>(records),
                qPrintable(QFileInfo(table).path()));
    // Pushes the message out before the long generation, since stdout is held back when it goes to
    // a pipe or a file.
    std::fflush(stdout);
    QSaveFile out(table);
    ArrecSampleOptions options;
    options.records = records;
    if (!out.open(QIODevice::WriteOnly) || !writeArrecSample(out, options) || !out.commit())
        return false;
    QFile f(table);
    // The header says the table has a structural index: the .cdx beside it counts.
    if (!f.open(QIODevice::ReadWrite) || !f.seek(28) || f.write("\x01", 1) != 1 || !f.seek(0))
        return false;
    const QByteArray head = f.read(4096);
    const DbfHeader h = parseDbfHeader(head, f.size());
    const DbfField& key = h.fields[h.fieldIndex(u"pa_arrec")];
    CdxTagSpec tag;
    tag.name = "PA_ARREC";
    tag.expression = "PA_ARREC";
    tag.keys = IndexKeys(key.length);
    const qint64 count = h.recordsToRead(f.size());
    tag.keys.reserve(size_t(count));
    f.seek(h.headerLength);
    // Whole records that fit in 1 MiB, so a block never splits a record: at 194 bytes a record,
    // 1048576 / 194 gives 5404.
    const qint64 perBlock = (1 << 20) / h.recordLength;
    // r has no step here because the inner loop advances it once per record taken. The min() makes
    // the last block end with the last record, before the file's closing byte.
    for (qint64 r = 0; r < count;) {
        const QByteArray block = f.read(std::min(perBlock, count - r) * h.recordLength);
        if (block.isEmpty())
            return false;
        for (qint64 at = 0; at + h.recordLength <= block.size(); at += h.recordLength, ++r)
            tag.keys.add(QByteArrayView(block.constData() + at + key.offset, key.length), quint32(r + 1),
                         ' ');
    }
    // The table is closed before the index is created, so the .cdx gets the later modification
    // time. main rebuilds both when the .cdx is older than the table.
    f.close();
    QFile index(cdx);
    return index.open(QIODevice::ReadWrite | QIODevice::Truncate) && writeCdx(index, {tag}) && index.flush();
}

// One run in this process: K numbers spread over the table, one in 20 absent.
int child(const QString& dir, qint64 records, int count)
{
    QStringList numbers;
    for (int i = 0; i < count; ++i) {
        // Runs from the first record to the last: with 5000000 records and K = 1000, i = 1 gives
        // 4999999 / 999 = 5005 and i = 999 gives 4999999. The max() avoids dividing by zero when K
        // is 1, and the 64-bit product holds values past 2^31.
        const qint64 index = (records - 1) * qint64(i) / std::max(1, count - 1);
        const QString number = arrecSampleNumber(index);
        // Position 19 of every 20 asks for a sample number plus one, which relies on that number
        // not being in the table. K = 1000 gives 50 such entries, and K below 20 gives none.
        numbers.append(i % 20 == 19 ? QString::number(number.toLongLong() + 1) : number);
    }
    const QString list = QDir(dir).filePath(u"lista-%1.txt"_s.arg(count));
    QFile listFile(list);
    if (!listFile.open(QIODevice::WriteOnly) || listFile.write(numbers.join(u'\n').toUtf8()) < 0)
        return 1;
    listFile.close();

    cli::CliServices services;
    // main has written tervano.ini into this folder with the table's path. The command line below
    // names the PDF and the list but not the table.
    services.folders.executableFolder = QDir(dir).filePath(u"programa"_s);
    services.folders.shownExecutableFolder = services.folders.executableFolder;
    services.folders.workingDirectory = dir;
    services.now = [] { return QDateTime::currentDateTime(); };
    services.readInput = [] { return QByteArray(); };
    QString out, err;
    // The command's text goes to strings, because this process's stdout must carry nothing but the
    // result line the parent parses.
    QTextStream outStream(&out), errStream(&err);
    const QString pdf = QDir(dir).filePath(u"fichas-%1.pdf"_s.arg(count));
    QElapsedTimer timer;
    timer.start();
    const int status =
        cli::runCommand({u"fichas"_s, u"--arquivo"_s, pdf, u"--substituir"_s, u"--lista"_s, list}, services,
                        outStream, errStream);
    const double ms = timer.nsecsElapsed() / 1e6;
    outStream.flush();
    // The parent splits this line on spaces and reads time, peak kilobytes and PDF bytes by
    // position, so the order and the separators must match main. The command's status travels as
    // the first field, not as the exit code.
    std::printf("%d %.1f %ld %lld\n", status, ms, peakRssKb(), static_cast<long long>(QFileInfo(pdf).size()));
    return 0;
}

// The window's export of one sheet: median of 21 runs, in milliseconds.
double oneSheetMs(const QString& dir)
{
    report::SheetReport sheet;
    sheet.setValues(report::SheetValues::fromTexts({u"20110000123"_s, u"000123"_s, u"01.02.003.0004"_s,
                                                    u"IPTU"_s, u"2011"_s, u"0"_s, u"1"_s, u"1.234,56"_s,
                                                    u"10/03/2011"_s, u"25/02/2011"_s}));
    std::vector<double> runs;
    for (int i = 0; i < 21; ++i) {
        // The timer covers preparing the sheet as well as writing the PDF, as both are repeated
        // for each export.
        QElapsedTimer timer;
        timer.start();
        const QDateTime now = QDateTime::currentDateTime();
        report::writePdf(sheet.prepare(now, QLocale()), QDir(dir).filePath(u"uma.pdf"_s),
                         report::PdfExportOptions{}, now);
        runs.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    // With 21 sorted runs this is index 10, with ten runs on either side, so a slow first run does
    // not shift the result much.
    return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString dir = u"/tmp/tervano-bench-fichas"_s;
    qint64 records = 5000000;
    QList<int> counts{1000, 10000};
    // Above zero only in a process started by the loop at the end of main, which passes --child.
    // The usage text does not list that option.
    int childCount = 0;
    const QStringList args = app.arguments();
    if (args.contains(u"--help"_s) || args.contains(u"-h"_s)) {
        std::printf(
            "usage: bench_fichas [--dir D] [--records N] [--numbers K[,K...]]\n"
            "  --dir D        where the table and its .cdx are kept (default /tmp/tervano-bench-fichas)\n"
            "  --records N    records of the table (default 5000000)\n"
            "  --numbers K,.. list lengths, each run in its own process (default 1000,10000)\n");
        return 0;
    }
    // Arguments are taken in pairs of option and value. An unknown option is skipped with its
    // value, and a last option without a value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--dir"_s)
            dir = args[i + 1];
        else if (args[i] == u"--records"_s)
            records = std::max<qint64>(1, args[i + 1].toLongLong());
        else if (args[i] == u"--numbers"_s) {
            // The given list replaces the defaults. Text that is not a number converts to 0 and is
            // raised to 1.
            counts.clear();
            for (const QString& k : args[i + 1].split(u','))
                counts.append(std::max(1, k.toInt()));
        } else if (args[i] == u"--child"_s)
            childCount = args[i + 1].toInt();
    }
    // Parent and child both append arrec-N to the --dir they are given, so they meet in the same
    // folder only if the child receives the folder above it.
    dir = QDir(dir).filePath(u"arrec-%1"_s.arg(records));
    if (childCount > 0)
        return child(dir, records, childCount);

    QDir().mkpath(QDir(dir).filePath(u"programa"_s));
    const QString table = QDir(dir).filePath(u"arrec.dbf"_s);
    const QString cdx = QDir(dir).filePath(u"arrec.cdx"_s);
    const DbfWriter writer = arrecSampleWriter(false);
    // The expected size is the header, N records and one closing byte. A missing table has size 0
    // and so is generated too.
    if (QFileInfo(table).size() != writer.headerLength() + records * writer.recordLength() + 1 ||
        !QFileInfo::exists(cdx) || QFileInfo(cdx).lastModified() < QFileInfo(table).lastModified()) {
        if (!generate(table, cdx, records)) {
            std::fprintf(stderr, "cannot write the table or its index in %s\n", qPrintable(dir));
            return 1;
        }
    }
    QFile ini(QDir(dir).filePath(u"programa/tervano.ini"_s));
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[Path]\r\nArrec=" + table.toUtf8() + "\r\n") < 0)
        return 1;
    // Closing writes the buffered text out before any child reads the file.
    ini.close();

    const double sheetMs = oneSheetMs(dir);
    std::printf("%lld records, table %.0f MB, .cdx %.0f MB; one sheet's PDF export %.2f ms (median of 21)\n",
                static_cast<long long>(records), QFileInfo(table).size() / 1e6, QFileInfo(cdx).size() / 1e6,
                sheetMs);
    std::printf("%8s  %10s  %14s  %12s  %12s  %10s\n", "numbers", "total s", "÷ (K × sheet)", "peak RSS MB",
                "vs first", "PDF MB");
    // Zero means no run has finished yet; the first K then becomes the base of the "vs first"
    // column.
    long firstRss = 0;
    for (const int count : counts) {
        QProcess run;
        // Errors of the child go straight to this process's stderr, while its stdout is kept for
        // parsing.
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Passes the parent of dir, since the child appends arrec-N itself: for
        // /tmp/x/arrec-5000000 it gets /tmp/x.
        run.start(QCoreApplication::applicationFilePath(),
                  {u"--dir"_s, QFileInfo(dir).path(), u"--records"_s, QString::number(records), u"--child"_s,
                   QString::number(count)});
        // -1 waits without limit; the default of 30 seconds could end the wait before a long run
        // does.
        run.waitForFinished(-1);
        const QStringList fields =
            QString::fromUtf8(run.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
        if (run.exitCode() != 0 || fields.size() < 4) {
            std::fprintf(stderr, "the run of %d numbers failed\n", count);
            return 1;
        }
        const double ms = fields[1].toDouble();
        const long rss = fields[2].toLong();
        if (firstRss == 0)
            firstRss = rss;
        // The third column compares the run with K separate exports: 1500 ms for K = 1000 at 2 ms
        // a sheet gives 0.75, less than the sheets exported one by one.
        std::printf("%8d  %10.2f  %14.2f  %12.1f  %11.2fx  %10.1f\n", count, ms / 1000,
                    ms / (count * sheetMs), rss / 1024.0, double(rss) / firstRss, fields[3].toDouble() / 1e6);
    }
    return 0;
}
