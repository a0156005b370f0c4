#include "app_gui/shellapplication.h"

#include "app/apptitle.h"
#include "app/errortext.h"
#include "app/startupcheck.h"
#include "app_gui/errorguard.h"
#include "app_gui/glyphs.h"
#include "common/failure.h"
#include "common/platform.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace tervano::app {

namespace {
// The command line Qt keeps for the application's lifetime: the program's name alone.
int qtArgc = 1;
char* qtArgv[2] = {nullptr, nullptr};

QString title()
{
    return applicationTitle(common::platform::fileNameText(common::platform::executablePath()));
}

int& programNameOnly(int argc, char** argv)
{
    static char fallback[] = "tervano";
    static char none[] = "";
    qtArgv[0] = argc > 0 && argv[0] ? argv[0] : fallback;
    // Qt names a window whose caption is empty after the program's file: an executable
    // whose title is empty (".hidden") must not have its error box captioned ".hidden".
    if (title().isEmpty())
        qtArgv[0] = none;
    qtArgc = 1;
    return qtArgc;
}
} // namespace

ShellApplication::ShellApplication(int argc, char** argv) : QApplication(programNameOnly(argc, argv), qtArgv)
{
    // The application title is the name the window system gives the program (the X11
    // window class, which taskbars show); the main window keeps its own caption.
    if (const QString name = title(); !name.isEmpty())
        setApplicationName(name);
    setWindowIcon(glyphs::applicationIcon());
}

bool ShellApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const common::Failure& failure) {
        showFailure(activeWindow(), failure.message());
    } catch (const std::exception& failure) {
        showFailure(activeWindow(), unexpectedFailureText(failure));
    }
    return false;
}

void installPortugueseTranslations(QCoreApplication& app)
{
    // The system's Qt texts where there is a system Qt; else the copy built into the program
    // (where Qt is linked in, on Windows).
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_pt_BR"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        translator->load(QStringLiteral(":/tervano/translations/qtbase_pt_BR.qm")))
        app.installTranslator(translator);
    else
        delete translator;
}

} // namespace tervano::app
