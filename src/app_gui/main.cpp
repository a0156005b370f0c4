#include "app_gui/shellapplication.h"
#include "app_gui/UPrincipal.h"

int main(int argc, char* argv[])
{
    tervano::app::ShellApplication app(argc, argv);
    tervano::app::installPortugueseTranslations(app);
    tervano::app::TfrmPrincipal window(tervano::app::StartupFolders::current());
    window.show();
    return app.exec();
}
