#include "app/backgroundread.h"
#include "app/graphicalsession.h"
#include "app_gui/shellapplication.h"
#include "app_gui/UPrincipal.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    // Without a display the application object cannot be made: say so and end with 1.
    tervano::app::WindowSystemStart windowSystem;
    tervano::app::ShellApplication app(argc, argv);
    windowSystem.release();
    tervano::app::installPortugueseTranslations(app);
    // The real dialogs, printers and clock behind the print button.
    tervano::app::TfrmPrincipal window(tervano::app::StartupFolders::current(),
                                       tervano::report::ReportSession{});
    window.show();
    const int code = app.exec();
    // A read left behind (a server that never answered) must not hold the program: end
    // now, before anything it may still touch is torn down.
    if (tervano::app::BackgroundRead::running() > 0) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
