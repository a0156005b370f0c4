#include "app_gui/shellapplication.h"
#include "app_gui/UPrincipal.h"

int main(int argc, char* argv[])
{
    tervano::app::ShellApplication app(argc, argv);
    tervano::app::installPortugueseTranslations(app);
    // The real dialogs, printers and clock behind the print button.
    tervano::app::TfrmPrincipal window(tervano::app::StartupFolders::current(),
                                       tervano::report::ReportSession{});
    window.show();
    return app.exec();
}
