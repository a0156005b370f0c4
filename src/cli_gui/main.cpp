#include "app/graphicalsession.h"
#include "app/startupcheck.h"
#include "cli/commandline.h"
#include "cli_gui/printerjob.h"
#include "common/console.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QSysInfo>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

// Qt's own notes (English, for developers, such as a missing XDG_RUNTIME_DIR on a console)
// would mix with the report; only its errors reach the console.
void quietQtNotes(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

} // namespace

int main(int argc, char* argv[])
{
    // The options are plain ASCII: enough to choose the application object.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Printers need Qt's graphics; a console has no display, so Qt draws off screen there.
    std::unique_ptr<QCoreApplication> app;
    if (tervano::cli::needsPrinters(arguments)) {
        const tervano::app::SessionEnvironment session = tervano::app::SessionEnvironment::current();
        if (QSysInfo::kernelType() != QStringLiteral("winnt") && !session.platformPlugin &&
            !session.x11Display && !session.waylandDisplay)
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Before the start's guard, which hands its held messages on to this handler.
        qInstallMessageHandler(quietQtNotes);
        tervano::app::WindowSystemStart windowSystem;
        app = std::make_unique<QGuiApplication>(argc, argv);
        windowSystem.release();
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    // Taken again from Qt, which has them as the system gave them (UTF-16 on Windows).
    arguments = QCoreApplication::arguments().mid(1);

    tervano::cli::CliServices services;
    services.folders = tervano::app::StartupFolders::current();
    services.now = [] { return QDateTime::currentDateTime(); };
    services.readInput = [] {
        QFile input;
        return input.open(stdin, QIODevice::ReadOnly) ? input.readAll() : QByteArray();
    };
    services.printers = tervano::cli::systemPrinters();
    tervano::common::platform::useUtf8Console();
    QTextStream out(stdout);
    QTextStream err(stderr);
    return tervano::cli::runCommand(arguments, services, out, err);
}
