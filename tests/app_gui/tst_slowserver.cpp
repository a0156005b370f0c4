// The window over a table on a slow or silent file server: the reads run off the window's
// thread, a progress window with "Cancelar" opens after a while, a server that does not
// answer is told as such. The server's slowness and silence come through the window's read
// hook, which runs on the read's own thread as a stuck system call would.
#include "slowreadtesting.h"

#include "system/conventions.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

using namespace tervano;
using namespace Qt::StringLiterals;

namespace {

// The file server as the read hook sees it: a pause for every block read, and silence
// (every read of the table waits) while `silent` is set. Reads left behind may outlive the
// test: they share the state.
class FileServer
{
public:
    void setBlockMs(int ms) { m_state->blockMs = ms; }
    void setSilent(bool silent) { m_state->silent = silent; }
    void setSilentPath(const QString& path) { m_state->silentPath = path; }
    app::TfrmPrincipal::ReadHook hook() const
    {
        return [state = m_state](const QString& path) {
            while (state->silent && path == state->silentPath)
                QThread::msleep(5);
            if (state->blockMs > 0)
                QThread::msleep(static_cast<unsigned long>(state->blockMs.load()));
        };
    }
    ~FileServer() { m_state->silent = false; }

private:
    struct State
    {
        std::atomic<int> blockMs{0};
        std::atomic<bool> silent{false};
        QString silentPath; // set before the first read
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Runs `action` once, on the window's thread, as soon as the progress window shows.
void whenProgressShows(QObject* context, std::function<void(QDialog*)> action)
{
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [poll, action = std::move(action)] {
        if (QDialog* progress = progressWindow()) {
            poll->stop();
            poll->deleteLater();
            action(progress);
        }
    });
    poll->start(10);
}

} // namespace

class TestSlowServer : public QObject
{
    Q_OBJECT

    static app::ReadTiming fastTiming()
    {
        app::ReadTiming timing;
        timing.progressAfterMs = 300;
        timing.silentAfterMs = 1500;
        return timing;
    }

    static bool prepare(WindowFixture& f, FileServer& server, int records)
    {
        if (!tervano::devkit::DbfWriter::writeFile(f.tablePath(), lastRecordTable(records)))
            return false;
        server.setSilentPath(QDir::toNativeSeparators(f.tablePath()));
        f.window->setReadTiming(fastTiming());
        f.window->setReadHook(server.hook());
        return f.showAndSettle();
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }

    // A slow search: the window keeps its event loop running (a timer keeps firing), takes
    // no key meanwhile (Esc would end the program), shows how far the read has come, and
    // fills the boxes at the end.
    void slowSearchKeepsTheWindowAnswering()
    {
        WindowFixture f;
        FileServer server;
        QVERIFY(prepare(f, server, 60000)); // about 6 MB: several blocks
        server.setBlockMs(120);

        QElapsedTimer clock;
        qint64 lastTick = -1;
        qint64 longestGap = 0;
        QTimer ticks;
        connect(&ticks, &QTimer::timeout, this, [&] {
            const qint64 now = clock.elapsed();
            if (lastTick >= 0)
                longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
        });
        QStringList progressTexts;
        int barValue = -1;
        whenProgressShows(this, [&](QDialog* progress) {
            auto* watch = new QTimer(progress);
            connect(watch, &QTimer::timeout, progress, [&, progress] {
                const QString text = progress->findChild<QLabel*>(u"ReadProgressText"_s)->text();
                if (!progressTexts.contains(text))
                    progressTexts << text;
                barValue = std::max(barValue, progress->findChild<QProgressBar*>()->value());
            });
            watch->start(20);
        });
        // Esc on the window before the progress window shows (which would block it as any
        // modal window does): the read keeps the window's input away itself.
        bool escSentAlone = false;
        QTimer::singleShot(150, f.window.get(), [&] {
            QWidget* focus = QApplication::focusWidget();
            escSentAlone = !progressWindow() && focus && focus->window() == f.window.get();
            QTest::keyClick(focus, Qt::Key_Escape);
        });
        clock.start();
        ticks.start(10);
        typeAndSearch(f, u"20110000123"_s);
        const qint64 took = clock.elapsed();
        ticks.stop();

        QVERIFY2(took >= 500, qPrintable(u"the read took only %1 ms"_s.arg(took)));
        QVERIFY2(longestGap < 250, qPrintable(u"the event loop stood still for %1 ms"_s.arg(longestGap)));
        QVERIFY(escSentAlone);
        QCOMPARE(f.quitRequests, 0);
        QVERIFY(!progressTexts.isEmpty());
        QCOMPARE(progressTexts.first().section(u'\n', 0, 0), u"Procurando o nosso número…"_s);
        QVERIFY2(progressTexts.last().contains(u" MB de 7,0 MB lidos"_s),
                 qPrintable(progressTexts.join(u" | "_s)));
        QVERIFY(barValue > 0);
        QVERIFY(!progressWindow());
        QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.value(0).text));
        QCOMPARE(f.boxTexts(), kLastRecordBoxes);
        QVERIFY(f.button(u"BtnImprimir"_s)->isEnabled());
    }

    void cancelEndsTheSearch_data()
    {
        QTest::addColumn<bool>("byEsc");
        QTest::addColumn<int>("blockMs");
        QTest::newRow("Esc, the read stops between blocks") << true << 40;
        QTest::newRow("Cancelar, the read stuck in one block is left") << false << 5000;
    }

    // Cancel: no message; the boxes and Imprimir as after "não encontrado"; the focus in
    // the number box; the window back at once, whether or not the read could stop.
    void cancelEndsTheSearch()
    {
        QFETCH(bool, byEsc);
        QFETCH(int, blockMs);
        WindowFixture f;
        FileServer server;
        QVERIFY(prepare(f, server, 60000));
        typeAndSearch(f, u"20110000123"_s);
        QCOMPARE(f.boxTexts(), kLastRecordBoxes);
        QVERIFY(f.button(u"BtnImprimir"_s)->isEnabled());

        server.setBlockMs(blockMs);
        QElapsedTimer sinceCancel;
        whenProgressShows(this, [&](QDialog* progress) {
            sinceCancel.start();
            if (byEsc)
                QTest::keyClick(progress, Qt::Key_Escape);
            else
                QTest::mouseClick(progress->findChild<QPushButton*>(u"ReadProgressCancel"_s), Qt::LeftButton);
        });
        typeAndSearch(f, u"20110000123"_s);
        QVERIFY(sinceCancel.isValid());
        const qint64 back = sinceCancel.elapsed();

        QVERIFY2(back < 1000 + SystemConventions::windowHideMs,
                 qPrintable(u"the window came back %1 ms after the cancel"_s.arg(back)));
        QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.value(0).text));
        QCOMPARE(f.boxTexts(), QStringList(9));
        QVERIFY(!f.button(u"BtnImprimir"_s)->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), f.numberBox());
        QVERIFY(!progressWindow());

        // The next search answers, through a table component of its own when the last
        // read was left behind.
        server.setBlockMs(0);
        typeAndSearch(f, u"20110000123"_s);
        QCOMPARE(f.boxTexts(), kLastRecordBoxes);
    }

    // The server stops answering during a search: an error box that says so within the
    // bound, never "não encontrado"; once it answers again the next search works.
    void silentServerOnSearchThenBack()
    {
        WindowFixture f;
        FileServer server;
        QVERIFY(prepare(f, server, 10));
        server.setSilent(true);
        QElapsedTimer clock;
        clock.start();
        typeAndSearch(f, u"20110000123"_s);
        const qint64 took = clock.elapsed();

        QVERIFY2(took >= 1400 && took < 5000, qPrintable(u"gave up after %1 ms"_s.arg(took)));
        QCOMPARE(f.messages.size(), 1);
        QCOMPARE(f.messages[0].caption, u"Atenção"_s);
        QCOMPARE(f.messages[0].text,
                 u"O servidor onde está o arquivo '"_s + QDir::toNativeSeparators(f.tablePath()) +
                     u"' não responde.\r\rVerifique a conexão com a rede e tente novamente."_s);
        QCOMPARE(f.boxTexts(), QStringList(9));
        QVERIFY(!f.button(u"BtnImprimir"_s)->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), f.numberBox());

        server.setSilent(false);
        typeAndSearch(f, u"20110000123"_s);
        QCOMPARE(f.messages.size(), 1);
        QCOMPARE(f.boxTexts(), kLastRecordBoxes);
    }

    // At start the server does not answer: the window is painted and answers, a progress
    // window shows, then the message naming the table; the window stays (the path is known)
    // and a search works once the server is back.
    void silentServerAtStart()
    {
        WindowFixture f;
        FileServer server;
        QVERIFY(tervano::devkit::DbfWriter::writeFile(f.tablePath(), lastRecordTable(10)));
        server.setSilentPath(QDir::toNativeSeparators(f.tablePath()));
        server.setSilent(true);
        f.window->setReadTiming(fastTiming());
        f.window->setReadHook(server.hook());
        bool progressSeen = false;
        whenProgressShows(this, [&](QDialog*) { progressSeen = true; });
        f.window->show();
        QTRY_COMPARE_WITH_TIMEOUT(f.messages.size(), 1, 10000);

        QVERIFY(progressSeen);
        QCOMPARE(f.messages[0].caption, u"Atenção"_s);
        QCOMPARE(f.messages[0].text,
                 u"O servidor onde está o arquivo '"_s + QDir::toNativeSeparators(f.tablePath()) +
                     u"' não responde.\r\rVerifique a conexão com a rede e tente novamente."_s);
        QCOMPARE(f.quitRequests, 0);
        QTRY_COMPARE(f.statusPanel()->text(), QDir::toNativeSeparators(f.tablePath()));

        server.setSilent(false);
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        typeAndSearch(f, u"20110000123"_s);
        QCOMPARE(f.messages.size(), 1);
        QCOMPARE(f.boxTexts(), kLastRecordBoxes);
    }

    // Closing the window during a read ends the program at once.
    void closingDuringAReadEnds()
    {
        WindowFixture f;
        FileServer server;
        QVERIFY(prepare(f, server, 10));
        server.setSilent(true);
        QElapsedTimer sinceClose;
        QTimer::singleShot(200, f.window.get(), [&] {
            sinceClose.start();
            f.window->close();
        });
        typeAndSearch(f, u"20110000123"_s);
        QVERIFY(sinceClose.isValid());
        QVERIFY2(sinceClose.elapsed() < 1000 + SystemConventions::windowHideMs,
                 qPrintable(u"%1 ms"_s.arg(sinceClose.elapsed())));
        QCOMPARE(f.quitRequests, 1);
        QVERIFY(f.messages.isEmpty());
    }
};

QTEST_MAIN(TestSlowServer)
#include "tst_slowserver.moc"
