// Writes the application icon as PNG files for the desktop's icon theme:
// OUTDIR/<N>x<N>/apps/tervano.png for each size given.
#include "app_gui/glyphs.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    if (args.size() < 2) {
        err << "usage: tervano-icon OUTDIR SIZE...\n";
        return 2;
    }
    const QDir out(args.first());
    for (const QString& arg : args.mid(1)) {
        bool ok = false;
        const int side = arg.toInt(&ok);
        // Sizes are checked one at a time, so icons for sizes before a bad one are already written
        // when the program stops.
        if (!ok || side < 1 || side > 1024) {
            err << "bad size: " << arg << '\n';
            return 2;
        }
        // Both %1 markers take the same number: 48 gives "48x48/apps".
        const QString folder = QStringLiteral("%1x%1/apps").arg(side);
        const QString file = out.filePath(folder + QStringLiteral("/tervano.png"));
        // The folder is made first, with any missing parents, because saving an image creates no
        // folders; if that fails, nothing is rendered.
        if (!out.mkpath(folder) || !tervano::app::glyphs::renderApplicationImage(side).save(file, "PNG")) {
            err << "cannot write " << file << '\n';
            return 1;
        }
    }
    return 0;
}
