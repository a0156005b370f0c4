// The table on a slow file server (slowshare, a FUSE file system of the tests' own): the
// server's link and its silences behave as set, and a search through it answers exactly as
// the same search on the local disk.
#include "app/recordsearch.h"
#include "devkit/arrecsample.h"
#include "devkit/indexwriter.h"
#include "lookup/collectiontable.h"
#include "slowsharemount.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace tervano::lookup;
using namespace tervano::devkit;

namespace {

constexpr qint64 kTableRecords = 20000;

// Reads the whole file with 128 KiB reads as cat does; the errno of a failed open or read,
// else 0, and the bytes read.
struct PlainRead
{
    int error = 0;
    qint64 bytes = 0;
};

PlainRead readWhole(const QString& path)
{
    PlainRead r;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        r.error = errno;
        return r;
    }
    std::vector<char> buffer(128 * 1024);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0)
            r.error = errno;
        if (n <= 0)
            break;
        r.bytes += n;
    }
    ::close(fd);
    return r;
}

struct Outcome
{
    tervano::app::SearchOutcome outcome = tervano::app::SearchOutcome::Failed;
    QStringList boxes;
    QString failure;
};

Outcome search(const QString& tablePath, const QString& number)
{
    CollectionTable table(u"t1"_s);
    table.setTablePath(tablePath);
    Outcome o;
    const auto result = tervano::app::runSearch(table, number, QLocale(u"pt_BR"_s),
                                                [&](int, const QString& text) { o.boxes << text; });
    o.outcome = result.outcome;
    o.failure = result.failure;
    return o;
}

} // namespace

// Mounts the test folder at the given link rate (bytes/s) and delay (microseconds); skips only
// when the machine cannot mount FUSE file systems at all.
#define MOUNT_SHARE(share, rate, delay)                                                                      \
    const SlowShareMount share##Mount(m_folder.path(), {rate, delay});                                       \
    if (share##Mount.unavailable())                                                                          \
        QSKIP(qPrintable(u"cannot mount the test file server here: "_s + share##Mount.why()));               \
    QVERIFY2(share##Mount.ok(), qPrintable(share##Mount.why()));                                             \
    const SlowShareMount* const share = &share##Mount

class SharedTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void linkRate();
    void requestDelay();
    void silenceHoldsEveryRead();
    void failureAfterTheGivenTime();
    void searchAnswersAsLocally_data();
    void searchAnswersAsLocally();
    void searchOnAFailingServer();
    void indexedSearchReadsFewBytes_data();
    void indexedSearchReadsFewBytes();

private:
    QTemporaryDir m_folder;
    QString m_table;
    QTemporaryDir m_indexedFolder;
};

void SharedTable::initTestCase()
{
    QVERIFY(m_folder.isValid());
    m_table = m_folder.filePath(u"arrec.dbf"_s);
    QFile out(m_table);
    QVERIFY(out.open(QIODevice::WriteOnly));
    ArrecSampleOptions options;
    options.records = kTableRecords;
    QVERIFY(writeArrecSample(out, options));
    out.close();
    // The same table with a structural .cdx on pa_arrec (the header's flag set), in its own folder.
    QVERIFY(m_indexedFolder.isValid());
    QVERIFY(QFile::copy(m_table, m_indexedFolder.filePath(u"arrec.dbf"_s)));
    {
        QFile indexed(m_indexedFolder.filePath(u"arrec.dbf"_s));
        QVERIFY(indexed.open(QIODevice::ReadWrite));
        QVERIFY(indexed.seek(28) && indexed.write("\x01", 1) == 1);
        // Closed before the index is written: the flag's write, flushed at close, would
        // otherwise date the table after its index, which then reads as stale.
        indexed.close();
        CdxTagSpec tag;
        tag.name = "PA_ARREC";
        tag.expression = "PA_ARREC";
        tag.keys = IndexKeys(17);
        for (qint64 r = 0; r < kTableRecords; ++r)
            tag.keys.add(arrecSampleNumber(r).toLatin1().leftJustified(17, ' '), quint32(r + 1), ' ');
        QFile cdx(m_indexedFolder.filePath(u"arrec.cdx"_s));
        QVERIFY(cdx.open(QIODevice::WriteOnly) && writeCdx(cdx, {tag}));
    }
    QFile blob(m_folder.filePath(u"blob"_s));
    QVERIFY(blob.open(QIODevice::WriteOnly));
    QVERIFY(blob.write(QByteArray(2 * 1024 * 1024, 'x')) == 2 * 1024 * 1024);
}

void SharedTable::linkRate()
{
    // 2 MiB at 4 MB/s: half a second, whatever the size of the requests.
    MOUNT_SHARE(share, 4'000'000, 0);
    QElapsedTimer clock;
    clock.start();
    const PlainRead read = readWhole(share->filePath(u"blob"_s));
    const qint64 took = clock.elapsed();
    QCOMPARE(read.error, 0);
    QCOMPARE(read.bytes, 2097152);
    QVERIFY2(took >= 450, qPrintable(u"read in %1 ms"_s.arg(took)));
    QVERIFY2(took < 5000, qPrintable(u"read in %1 ms"_s.arg(took)));
    QCOMPARE(share->stats().bytes, 2097152);

    // Switched while mounted: no limit.
    QVERIFY(share->setLink({0, 0}));
    clock.restart();
    QCOMPARE(readWhole(share->filePath(u"blob"_s)).bytes, 2097152);
    QVERIFY2(clock.elapsed() < 400, qPrintable(u"read in %1 ms"_s.arg(clock.elapsed())));
}

void SharedTable::requestDelay()
{
    MOUNT_SHARE(share, 0, 30'000);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 10; ++i)
        QVERIFY(QFileInfo(share->filePath(u"blob"_s)).exists());
    // Every stat asks the server at least once: 30 ms each.
    QVERIFY2(clock.elapsed() >= 290, qPrintable(u"10 stats in %1 ms"_s.arg(clock.elapsed())));
}

void SharedTable::silenceHoldsEveryRead()
{
    MOUNT_SHARE(share, 0, 0);
    QVERIFY(share->silence());
    std::atomic<bool> done = false;
    PlainRead read;
    std::jthread reader([&] {
        read = readWhole(share->filePath(u"blob"_s));
        done = true;
    });
    const auto release = qScopeGuard([&] { share->answer(); });
    QTest::qWait(700);
    QVERIFY2(!done, "a read ended while the server was silent");
    QVERIFY(share->answer());
    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    QCOMPARE(read.error, 0);
    QCOMPARE(read.bytes, 2097152);
}

void SharedTable::failureAfterTheGivenTime()
{
    MOUNT_SHARE(share, 0, 0);
    QVERIFY(share->failAfter(600));
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> ended = -1;
    PlainRead read;
    std::jthread reader([&] {
        read = readWhole(share->filePath(u"blob"_s));
        ended = clock.elapsed();
    });
    const auto release = qScopeGuard([&] { share->answer(); });
    QTRY_VERIFY_WITH_TIMEOUT(ended >= 0, 5000);
    QCOMPARE(read.error, EHOSTDOWN);
    QVERIFY2(ended >= 550, qPrintable(u"failed after %1 ms"_s.arg(ended.load())));

    // Answering again, the same file reads whole.
    QVERIFY(share->answer());
    const PlainRead again = readWhole(share->filePath(u"blob"_s));
    QCOMPARE(again.error, 0);
    QCOMPARE(again.bytes, 2097152);
}

void SharedTable::searchAnswersAsLocally_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<tervano::app::SearchOutcome>("expected");
    QTest::newRow("first record") << u"24100000000"_s << tervano::app::SearchOutcome::Found;
    QTest::newRow("held by two records") << u"24100000147"_s << tervano::app::SearchOutcome::Found;
    QTest::newRow("last record") << u"24100059997"_s << tervano::app::SearchOutcome::Found;
    QTest::newRow("missing between") << u"24100000001"_s << tervano::app::SearchOutcome::NotFound;
    QTest::newRow("missing after the last") << u"24100060000"_s << tervano::app::SearchOutcome::NotFound;
}

void SharedTable::searchAnswersAsLocally()
{
    QFETCH(QString, number);
    QFETCH(tervano::app::SearchOutcome, expected);
    // A 100 Mbit/s link with half a millisecond a request.
    MOUNT_SHARE(share, 12'500'000, 500);
    const Outcome local = search(m_table, number);
    const Outcome shared = search(share->filePath(u"arrec.dbf"_s), number);
    QCOMPARE(local.outcome, expected);
    QCOMPARE(shared.outcome, expected);
    QCOMPARE(shared.boxes, local.boxes);
    QCOMPARE(shared.failure, local.failure);
    // A miss reads the whole table through the server.
    if (expected == tervano::app::SearchOutcome::NotFound)
        QVERIFY(share->stats().bytes >= QFileInfo(m_table).size() - 4096);
}

void SharedTable::searchOnAFailingServer()
{
    MOUNT_SHARE(share, 0, 0);
    QVERIFY(share->failAfter(300));
    const Outcome failed = search(share->filePath(u"arrec.dbf"_s), u"24100000001"_s);
    QCOMPARE(failed.outcome, tervano::app::SearchOutcome::Failed);
    QVERIFY2(failed.failure.contains(u"arrec.dbf"_s), qPrintable(failed.failure));
    // The server back, the next search answers without anything started again.
    QVERIFY(share->answer());
    QCOMPARE(search(share->filePath(u"arrec.dbf"_s), u"24100000001"_s).outcome,
             tervano::app::SearchOutcome::NotFound);
}

void SharedTable::indexedSearchReadsFewBytes_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<tervano::app::SearchOutcome>("expected");
    QTest::newRow("hit") << u"24100030000"_s << tervano::app::SearchOutcome::Found;
    QTest::newRow("miss") << u"24100030001"_s << tervano::app::SearchOutcome::NotFound;
}

void SharedTable::indexedSearchReadsFewBytes()
{
    QFETCH(QString, number);
    QFETCH(tervano::app::SearchOutcome, expected);
    const SlowShareMount shareMount(m_indexedFolder.path(), {0, 0});
    if (shareMount.unavailable())
        QSKIP(qPrintable(u"cannot mount the test file server here: "_s + shareMount.why()));
    QVERIFY2(shareMount.ok(), qPrintable(shareMount.why()));
    CollectionTable table(u"t1"_s);
    table.setTablePath(shareMount.filePath(u"arrec.dbf"_s));
    const auto run = [&](const QString& key) {
        return tervano::app::runSearch(table, key, QLocale(u"pt_BR"_s), [](int, const QString&) {}).outcome;
    };
    // The first search may read the whole index to learn that it covers the table.
    QCOMPARE(run(u"24100000001"_s), tervano::app::SearchOutcome::NotFound);
    QVERIFY(shareMount.resetStats());
    QCOMPARE(run(number), expected);
    QVERIFY2(!table.indexReport().indexPath.isEmpty(), qPrintable(table.indexReport().fallback));
    // The pages on the key's path and the record: a few pages each, never whole blocks of the
    // files read ahead (the 3.9 MB table, the index's 200 KB).
    const qint64 bytes = shareMount.stats().bytes;
    QVERIFY2(bytes > 0 && bytes <= 64 * 1024, qPrintable(u"%1 bytes read"_s.arg(bytes)));
}

QTEST_GUILESS_MAIN(SharedTable)
#include "tst_sharedtable.moc"
