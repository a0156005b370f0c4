// The window over a table on the tests' own FUSE file server (slowshare): the reads really
// stall in the system. A search on a server gone silent ends with its message, the window
// stays, and a search works again once the server answers; a slow search is cancelled.
#include "slowreadtesting.h"

#include "devkit/dbfwriter.h"
#include "slowsharemount.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>

using namespace tervano;
using namespace Qt::StringLiterals;

// Both tests write a table to a temporary folder, mount that folder through SlowShareMount, name
// the mounted file in the fixture's tervano.ini and search through the real window. They differ in
// what the mount does: one falls silent and answers again, the other serves its bytes slowly.
class TestWindowOnShare : public QObject
{
    Q_OBJECT

    // The table in a folder of its own, served by slowshare; the configuration beside the
    // executable names it on the mount.
    struct OnShare
    {
        QTemporaryDir served;
        std::unique_ptr<SlowShareMount> mount;
    };

    // Typing needs the window active, so that is waited for first. A failed wait returns from this
    // helper before anything is typed.
    static void search(WindowFixture& f, const QString& number)
    {
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        typeAndSearch(f, number);
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    void silentServerThenBack()
    {
        QTemporaryDir served;
        QVERIFY(tervano::devkit::DbfWriter::writeFile(QDir(served.path()).filePath(u"arrec.dbf"_s),
                                                      lastRecordTable(10)));
        // Declared after the folder it serves, so it is destroyed before that folder is removed.
        const SlowShareMount share(served.path(), {0, 0});
        // A machine that cannot mount skips the test; a mount that was tried and failed is an
        // error.
        if (share.unavailable())
            QSKIP(qPrintable(u"cannot mount the test file server here: "_s + share.why()));
        QVERIFY2(share.ok(), qPrintable(share.why()));
        // A failed check returns from the test at once, so the guard makes the server answer again
        // before the mount is destroyed.
        const auto release = qScopeGuard([&] { share.answer(); });

        WindowFixture f;
        const QString onShare = share.filePath(u"arrec.dbf"_s);
        {
            // The inner block closes the file, and so flushes it, before the window is shown and
            // looks for its table.
            QFile ini(f.exeDir.filePath(u"tervano.ini"_s));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Path]\r\nArrec=" + onShare.toLocal8Bit() + "\r\n");
        }
        app::ReadTiming timing;
        timing.progressAfterMs = 300;
        timing.silentAfterMs = 1500;
        f.window->setReadTiming(timing);
        QVERIFY(f.showAndSettle());
        QTRY_COMPARE(f.statusPanel()->text(), onShare);
        // This first search shows that the table can be read, so the failure further down comes
        // from the silence.
        search(f, u"20110000123"_s);
        QCOMPARE(f.boxTexts(), kLastRecordBoxes);

        QVERIFY(share.silence());
        QElapsedTimer clock;
        clock.start();
        search(f, u"20110000123"_s);
        const qint64 took = clock.elapsed();
        // The wait is set to 1.5 s above; 5 s leaves room for a slow machine and still catches a
        // search that hangs.
        QVERIFY2(took < 5000, qPrintable(u"gave up after %1 ms"_s.arg(took)));
        QCOMPARE(f.messages.size(), 1);
        QCOMPARE(f.messages[0].text,
                 u"O servidor onde está o arquivo '"_s + onShare +
                     u"' não responde.\r\rVerifique a conexão com a rede e tente novamente."_s);
        // Nine empty texts: the values of the first search must not stay beside a failed one.
        QCOMPARE(f.boxTexts(), QStringList(9));
        QVERIFY(!f.button(u"BtnImprimir"_s)->isEnabled());

        QVERIFY(share.answer());
        search(f, u"20110000123"_s);
        // The list is not cleared, so a count still at 1 means the new search added no message.
        QCOMPARE(f.messages.size(), 1);
        QCOMPARE(f.boxTexts(), kLastRecordBoxes);
    }

    void slowSearchCancelled()
    {
        QTemporaryDir served;
        QVERIFY(tervano::devkit::DbfWriter::writeFile(QDir(served.path()).filePath(u"arrec.dbf"_s),
                                                      lastRecordTable(60000)));
        // A full read takes about 3.5 s, well past the 300 ms after which progress shows.
        const SlowShareMount share(served.path(), {2e6, 500}); // about 7 MB at 2 MB/s
        if (share.unavailable())
            QSKIP(qPrintable(u"cannot mount the test file server here: "_s + share.why()));
        QVERIFY2(share.ok(), qPrintable(share.why()));

        WindowFixture f;
        {
            QFile ini(f.exeDir.filePath(u"tervano.ini"_s));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Path]\r\nArrec=" + share.filePath(u"arrec.dbf"_s).toLocal8Bit() + "\r\n");
        }
        app::ReadTiming timing;
        timing.progressAfterMs = 300;
        f.window->setReadTiming(timing);
        QVERIFY(f.showAndSettle());

        QElapsedTimer sinceCancel;
        QTimer poll;
        // Runs while search() is still waiting. The valid timer doubles as a flag, so Esc is sent
        // once, and it starts before the key so that the handling is timed too.
        connect(&poll, &QTimer::timeout, this, [&] {
            if (QDialog* progress = progressWindow(); progress && !sinceCancel.isValid()) {
                sinceCancel.start();
                QTest::keyClick(progress, Qt::Key_Escape);
            }
        });
        poll.start(10);
        search(f, u"20110000123"_s);
        poll.stop();
        // Without this, a search that ended before any progress window appeared would go
        // unnoticed.
        QVERIFY(sinceCancel.isValid());
        // Below the 3.5 s of a full read, so the return is due to the cancel.
        QVERIFY2(sinceCancel.elapsed() < 1000,
                 qPrintable(u"back %1 ms after Esc"_s.arg(sinceCancel.elapsed())));
        QVERIFY(f.messages.isEmpty());
        QCOMPARE(f.boxTexts(), QStringList(9));
        QVERIFY(!f.button(u"BtnImprimir"_s)->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), f.numberBox());
    }
};

QTEST_MAIN(TestWindowOnShare)
#include "tst_windowonshare.moc"
