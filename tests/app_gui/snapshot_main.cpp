// Saves a picture of the main window as the running X server shows it, frame included,
// to compare its look by eye: snapshot <out.png> [executable folder]
#include "app_gui/shellapplication.h"
#include "app_gui/UPrincipal.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using namespace tervano::app;
using namespace Qt::StringLiterals;

// Returns 2 when no output path is given. The pictures are taken in the timer's callback, which
// can run only once app.exec() has started the event loop. A third argument, whatever its text,
// enables BtnImprimir.
int main(int argc, char* argv[])
{
    ShellApplication app(argc, argv);
    installPortugueseTranslations(app);
    if (argc < 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    StartupFolders folders{argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath(),
                           QDir::currentPath()};
    TfrmPrincipal window(folders, tervano::report::ReportSession{});
    window.setQuitRequest([] {});
    window.show();
    window.activateWindow();
    // The delay gives the window time to be mapped and framed. Capturing by reference holds
    // because main() stays in exec() until the callback calls exit(0).
    QTimer::singleShot(1500, [&] {
        const QStringList sample{u"000001234"_s, u"0042"_s,     u"ISS"_s,        u"2024"_s,      u"01"_s,
                                 u"3"_s,         u"1.234,56"_s, u"10/05/2024"_s, u"02/04/2024"_s};
        const QStringList boxes{u"JvEdtCodigo"_s, u"JvEdtUnid"_s,    u"JvEdtTrib"_s,
                                u"JvEdtAno"_s,    u"JvEdtSubTrib"_s, u"JvEdtParcela"_s,
                                u"JvEdtValor"_s,  u"JvEdtDtVenc"_s,  u"JvEdtDtEmissao"_s};
        for (int i = 0; i < 9; ++i)
            window.findChild<QLineEdit*>(boxes[i])->setText(sample[i]);
        window.findChild<QPushButton*>(u"BtnImprimir"_s)->setEnabled(argc > 3);
        QCoreApplication::processEvents();
        // Cutting four characters expects an ending such as ".png": shot.png gives
        // shot-client.png. This picture is rendered by the widget itself, without the frame.
        window.grab().save(out.left(out.size() - 4) + QStringLiteral("-client.png"));
        const QRect frame = window.frameGeometry();
        // Window id 0 means the whole screen, so the rectangle from frameGeometry() takes in the
        // frame too.
        window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(out);
        QCoreApplication::exit(0);
    });
    return app.exec();
}
