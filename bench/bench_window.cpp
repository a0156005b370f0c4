// The window over a slow table: how long its event loop stands still during a scan of a
// large table, and how soon it is back after "Cancelar". The link is played by the window's
// read hook (a pause per block read, as a link of the given rate would take). With --shots
// it also saves pictures of the progress window and the server message.
#include "app_gui/UPrincipal.h"
#include "common_gui/messagebox.h"
#include "devkit/arrecsample.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QSaveFile>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>

using namespace tervano;
using namespace tervano::common;
using namespace Qt::StringLiterals;

namespace {

QDialog* progressWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == u"ReadProgress"_s && top->isVisible())
            return qobject_cast<QDialog*>(top);
    return nullptr;
}

void search(app::TfrmPrincipal& window, const QString& number)
{
    // Back from a message or progress window, the window is active again only a moment later.
    (void)QTest::qWaitForWindowActive(&window);
    auto* box = window.findChild<QWidget*>(u"EdtNossoNro"_s);
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(box, number);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(window.findChild<QPushButton*>(u"BtnBuscar"_s), Qt::Key_Return);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString dir = u"/tmp/tervano-bench"_s;
    qint64 records = 1000000;
    double megabytesPerSecond = 12.5; // 100 Mbit/s
    QString shots;
    const QStringList args = app.arguments();
    if (args.contains(u"--help"_s) || args.contains(u"-h"_s)) {
        std::printf("usage: bench_window [--dir D] [--records N] [--rate MB/s] [--shots DIR]\n"
                    "  --dir D       where the generated table is kept (default /tmp/tervano-bench)\n"
                    "  --records N   records of the table searched (default 1000000)\n"
                    "  --rate R      the link's rate in MB/s, a pause per 1 MB block (default 12.5)\n"
                    "  --shots DIR   also save the progress window and the server message as PNG\n");
        return 0;
    }
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--dir"_s)
            dir = args[i + 1];
        else if (args[i] == u"--records"_s)
            records = args[i + 1].toLongLong();
        else if (args[i] == u"--rate"_s)
            megabytesPerSecond = args[i + 1].toDouble();
        else if (args[i] == u"--shots"_s)
            shots = args[i + 1];
    }
    QDir().mkpath(dir);
    const QString table = QDir(dir).filePath(u"arrec-%1.dbf"_s.arg(records));
    const tervano::devkit::DbfWriter writer = tervano::devkit::arrecSampleWriter(false);
    if (QFileInfo(table).size() != writer.headerLength() + records * writer.recordLength() + 1) {
        QSaveFile out(table);
        tervano::devkit::ArrecSampleOptions options;
        options.records = records;
        if (!out.open(QIODevice::WriteOnly) || !tervano::devkit::writeArrecSample(out, options) ||
            !out.commit()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(table));
            return 1;
        }
    }
    const QString exeDir = QDir(dir).filePath(u"window"_s);
    QDir().mkpath(exeDir);
    {
        QFile ini(QDir(exeDir).filePath(u"tervano.ini"_s));
        if (!ini.open(QIODevice::WriteOnly))
            return 1;
        ini.write("[Path]\r\nArrec=" + table.toLocal8Bit() + "\r\n");
    }

    QList<MessageRequest> messages;
    setMessageHandler([&](QWidget*, const MessageRequest& r) { messages << r; });
    std::atomic<bool> silent{false};
    const int blockPauseMs = int(1000.0 / megabytesPerSecond * (double(lookup::kScanBlockBytes) / 1e6));
    app::TfrmPrincipal window(app::StartupFolders{exeDir, exeDir}, report::ReportSession{});
    window.setQuitRequest([] {});
    app::ReadTiming timing;
    timing.silentAfterMs = 2000;
    window.setReadTiming(timing);
    window.setReadHook([&](const QString&) {
        while (silent)
            QThread::msleep(5);
        QThread::msleep(static_cast<unsigned long>(blockPauseMs));
    });
    window.show();
    QTest::qWait(3000); // the start-up check and the indexes' proof

    // Longest stand-still of the event loop during a search for a number not there.
    QElapsedTimer clock;
    qint64 last = -1;
    qint64 longest = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (last >= 0)
            longest = std::max(longest, now - last);
        last = now;
    });
    bool shotTaken = false;
    QTimer shooter;
    QObject::connect(&shooter, &QTimer::timeout, [&] {
        if (QDialog* progress = progressWindow(); progress && !shotTaken && clock.elapsed() > 2500) {
            shotTaken = true;
            progress->grab().save(QDir(shots).filePath(u"progress.png"_s));
            window.grab().save(QDir(shots).filePath(u"window-during-search.png"_s));
        }
    });
    if (!shots.isEmpty())
        shooter.start(50);
    clock.start();
    ticks.start(1);
    search(window, u"1"_s);
    const qint64 scanMs = clock.elapsed();
    ticks.stop();
    std::printf(
        "scan of %lld records at %.1f MB/s: %lld ms; longest event-loop stall %lld ms (target <= 100)\n",
        static_cast<long long>(records), megabytesPerSecond, static_cast<long long>(scanMs),
        static_cast<long long>(longest));

    // Cancel a second search one second after its progress window opened.
    QElapsedTimer sinceCancel;
    QTimer canceller;
    QElapsedTimer sinceProgress;
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        QDialog* progress = progressWindow();
        if (!progress)
            return;
        if (!sinceProgress.isValid())
            sinceProgress.start();
        if (sinceProgress.elapsed() >= 1000 && !sinceCancel.isValid()) {
            sinceCancel.start();
            QTest::mouseClick(progress->findChild<QPushButton*>(u"ReadProgressCancel"_s), Qt::LeftButton);
        }
    });
    canceller.start(5);
    search(window, u"1"_s);
    canceller.stop();
    std::printf("Cancelar to the window's return: %lld ms (target <= 200)\n",
                static_cast<long long>(sinceCancel.isValid() ? sinceCancel.elapsed() : -1));

    if (!shots.isEmpty()) {
        // The server message as the real box shows it.
        setMessageHandler({});
        silent = true;
        QTimer boxShooter;
        QObject::connect(&boxShooter, &QTimer::timeout, [&] {
            if (QWidget* box = QApplication::activeModalWidget();
                box && box->objectName() != u"ReadProgress"_s) {
                box->grab().save(QDir(shots).filePath(u"server-message.png"_s));
                box->close();
            }
        });
        boxShooter.start(300);
        search(window, u"1"_s);
        silent = false;
        std::printf("pictures in %s\n", qPrintable(shots));
    }
    std::fflush(nullptr);
    std::_Exit(0); // reads left behind on the silent "server" are not waited for
}
