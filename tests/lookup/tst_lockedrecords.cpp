// Another program writing the table locks the record it writes, and on Windows a read that
// meets the locked bytes fails until the lock is released. The search then waits a moment and
// reads again; while the lock stays, it asks the user to try again. It never answers "not
// found", another record, or the system's error as if the table could not be read.
#include "support/memorydevice.h"

#include "common/failure.h"
#include "dbf/tablefile.h"
#include "devkit/arrecsample.h"
#include "lookup/collectiontable.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tervano::lookup;
using namespace tervano::dbf;
using namespace tervano::devkit;
using tervano::testing::MemoryDevice;

namespace {

// A table in memory whose bytes [lockFrom, lockTo) fail the next `failures` reads that touch
// them: as met locks, or as a plain read error.
class LockingDevice : public MemoryDevice, public LockedRangeReport
{
public:
    LockingDevice(QByteArray bytes, qint64 lockFrom, qint64 lockTo, int failures, bool asLock)
        : MemoryDevice(std::move(bytes)), m_from(lockFrom), m_to(lockTo), m_failures(failures),
          m_asLock(asLock)
    {
    }
    bool lastReadMetLock() const override { return m_metLock; }

protected:
    qint64 prepareRead(qint64 at, qint64 maxSize) override
    {
        const qint64 n = available(at, maxSize);
        m_metLock = false;
        if (m_failures > 0 && at < m_to && at + n > m_from) {
            --m_failures;
            m_metLock = m_asLock;
            setErrorString(m_asLock ? u"o arquivo tem uma parte bloqueada por outro programa"_s
                                    : u"erro de entrada/saída"_s);
            return -1;
        }
        return n;
    }

private:
    qint64 m_from;
    qint64 m_to;
    int m_failures;
    bool m_asLock;
    bool m_metLock = false;
};

QByteArray sampleTable()
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    writeArrecSample(out, ArrecSampleOptions{300, false, 3});
    return bytes;
}

} // namespace

class TestLockedRecords : public QObject
{
    Q_OBJECT

private slots:
    void readsMeetingALock_data();
    void readsMeetingALock();
};

void TestLockedRecords::readsMeetingALock_data()
{
    QTest::addColumn<QString>("locked"); // "record" (the one searched for) or "header"
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("asLock");
    QTest::addColumn<QString>("answer"); // "found", or the message after the path
    QTest::addColumn<int>("pauses");

    const QString changing = u"a tabela está sendo alterada por outro programa"_s;
    QTest::newRow("the record locked for two readings") << u"record"_s << 2 << true << u"found"_s << 2;
    QTest::newRow("the header locked for one reading") << u"header"_s << 1 << true << u"found"_s << 1;
    QTest::newRow("the record locked throughout") << u"record"_s << 1000 << true << changing << 9;
    QTest::newRow("the header locked throughout") << u"header"_s << 1000 << true << changing << 9;
    QTest::newRow("a read that fails for good is not waited for")
        << u"record"_s << 1000 << false << u"erro de entrada/saída"_s << 0;
}

void TestLockedRecords::readsMeetingALock()
{
    QFETCH(QString, locked);
    QFETCH(int, failures);
    QFETCH(bool, asLock);
    QFETCH(QString, answer);
    QFETCH(int, pauses);

    const QByteArray bytes = sampleTable();
    const QString key = arrecSampleNumber(200);
    const qint64 keyAt = bytes.indexOf(key.toLatin1());
    QVERIFY(keyAt > 0);
    const qint64 from = locked == u"header"_s ? 4 : keyAt;
    LockingDevice table(bytes, from, from + 8, failures, asLock);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"arrec.dbf"_s);
    int paused = 0;
    CollectionTable t(u"t1"_s, [&](int milliseconds) {
        QCOMPARE(milliseconds, 100);
        ++paused;
    });
    t.setTablePath(path);
    QString got;
    try {
        t.open(table, SearchCondition{u"pa_arrec"_s, key});
        got = t.recordCount() == 1 && std::get<QString>(t.fieldByName(u"pa_arrec"_s)) == key
                  ? u"found"_s
                  : u"%1 records"_s.arg(t.recordCount());
    } catch (const tervano::common::Failure& failure) {
        got = failure.message();
    }
    if (answer != u"found"_s)
        answer =
            u"Não foi possível ler a tabela \"%1\": %2. Tente novamente em instantes; se o erro continuar, "
            u"avise o suporte de informática"_s.arg(QDir::toNativeSeparators(path), answer);
    QCOMPARE(got, answer);
    QCOMPARE(paused, pauses);
}

QTEST_GUILESS_MAIN(TestLockedRecords)
#include "tst_lockedrecords.moc"
