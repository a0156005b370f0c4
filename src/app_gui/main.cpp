#include "app/graphicalsession.h"
#include "app_gui/shellapplication.h"
#include "app_gui/UPrincipal.h"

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
    return app.exec();
}
