// Started where no window can be opened (a text console, SSH), the program says so in
// Portuguese and ends with status 1 instead of Qt's abort.
#include "app/graphicalsession.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QTest>

using namespace tervano::app;
using namespace Qt::StringLiterals;

namespace {
const QString kNothingNamed =
    u"Tervano precisa de uma sessão gráfica: nenhuma tela foi indicada (as variáveis "
    u"DISPLAY e WAYLAND_DISPLAY estão vazias).\nAbra o Tervano pela área de trabalho.\n"_s;
// Only the opening of the message. failureText_data appends the support heading and Qt's lines to
// it, and programEndsWithOne tests it as a prefix of what the real program prints.
const QString kNotOpened =
    u"Tervano precisa de uma sessão gráfica: não foi possível abrir a tela indicada.\n"
    u"Abra o Tervano pela área de trabalho; se o erro continuar, avise o suporte de informática.\n"_s;
// Passed to windowSystemFailureText in every row, also in the one that expects only kNothingNamed,
// so that row shows the lines being left out.
const QStringList kQtLines = {u"qt.qpa.xcb: could not connect to display :9"_s,
                              u"This application failed to start because no Qt platform plugin could be "
                              u"initialized."_s};
} // namespace

class TestGraphicalSession : public QObject
{
    Q_OBJECT
private slots:
    void failureText_data()
    {
        QTest::addColumn<bool>("platform");
        QTest::addColumn<bool>("x11");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<QString>("text");
        // Each Qt line ends with its own line feed: join puts one between the two entries and the
        // last `+` closes the second.
        const QString withQtLines =
            kNotOpened + u"Detalhes técnicos para o suporte (em inglês):\n"_s + kQtLines.join(u'\n') + u'\n';
        QTest::newRow("nothing named: the sentence alone") << false << false << false << kNothingNamed;
        QTest::newRow("an X display that did not open") << false << true << false << withQtLines;
        QTest::newRow("a Wayland display that did not open") << false << false << true << withQtLines;
        QTest::newRow("a platform plugin named by the user") << true << false << false << withQtLines;
        QTest::newRow("everything named") << true << true << true << withQtLines;
    }
    void failureText()
    {
        QFETCH(bool, platform);
        QFETCH(bool, x11);
        QFETCH(bool, wayland);
        QFETCH(QString, text);
        // The braces fill the three flags by position. All are bool, so a changed order would
        // still compile and quietly test the wrong row.
        QCOMPARE(windowSystemFailureText({platform, x11, wayland}, kQtLines), text);
    }

    // The real program, with the environment of a text console or of an X display that is
    // not there.
    void programEndsWithOne_data()
    {
        // An empty value means that DISPLAY is left out of the environment altogether, not set to
        // an empty string.
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("stderrStart");
        // True demands exactly `stderrStart` and nothing more; false demands it as a prefix, with
        // the display's name somewhere in the output.
        QTest::addColumn<bool>("whole");
        QTest::newRow("no display at all") << QString() << kNothingNamed << true;
        QTest::newRow("a display no server answers") << u":4711"_s << kNotOpened << false;
    }
    void programEndsWithOne()
    {
        QFETCH(QString, display);
        QFETCH(QString, stderrStart);
        QFETCH(bool, whole);
        const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + u"/platforms"_s);
        if (platforms.entryList({u"*xcb*"_s}, QDir::Files).isEmpty())
            QSKIP("Qt has no X11 platform plugin here: windows open without a display");
        // An X server for display :N on this machine listens on the socket file XN in this folder,
        // so X4711 existing means that the connection could succeed and the row would prove
        // nothing.
        if (!display.isEmpty() && QFileInfo::exists(u"/tmp/.X11-unix/X4711"_s))
            QSKIP("an X server listens on :4711 here");

        // A default-constructed environment is empty rather than a copy of the current one. The
        // DISPLAY or WAYLAND_DISPLAY of the session that runs the tests therefore cannot reach the
        // program.
        QProcessEnvironment environment;
        environment.insert(u"PATH"_s, u"/usr/bin:/bin"_s);
        environment.insert(u"HOME"_s, QDir::homePath());
        environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
        if (!display.isEmpty())
            environment.insert(u"DISPLAY"_s, display);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(QDir::tempPath());
        program.start(QStringLiteral(TERVANO_BIN_DIR "/tervano"), {});
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
        // QFAIL returns from the function, so the process is killed and waited for first. The 30
        // seconds bound the run if the program does open a window and stays.
        if (!program.waitForFinished(30000)) {
            program.kill();
            program.waitForFinished();
            QFAIL("tervano kept running without a display");
        }
        const QString err = QString::fromUtf8(program.readAllStandardError());
        // Checked before the exit code, which has a meaning only after a normal exit.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit); // no abort, no core
        QCOMPARE(program.exitCode(), 1);
        QVERIFY2(err.startsWith(stderrStart), qPrintable(err));
        if (whole)
            QCOMPARE(err, stderrStart);
        else
            QVERIFY2(err.contains(display), qPrintable(err)); // Qt's reason, for the administrator
        QVERIFY(program.readAllStandardOutput().isEmpty());
    }
};

// Runs on a QCoreApplication, so the test itself needs no display.
QTEST_GUILESS_MAIN(TestGraphicalSession)
#include "tst_graphicalsession.moc"
