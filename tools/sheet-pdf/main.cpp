// sheet-pdf [--embed-fonts] [--no-compress] OUT.pdf NOSSONRO CODIGO UNIDADE TRIBUTO ANO
//           SUBTRIBUTO PARCELA VALOR DTVENCTO DTEMISSAO
// Builds the identification sheet from the ten texts as they stand in the window and
// writes it with the PDF export's settings.
#include "common/failure.h"
#include "report/pdfexport.h"
#include "report/reportrules.h"
#include "report/sheetreport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace tervano::report;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    PdfExportOptions options;
    QStringList positional;
    const QStringList args = app.arguments().mid(1);
    for (const QString& arg : args) {
        if (arg == u"--embed-fonts"_s)
            options.embeddedFonts = true;
        else if (arg == u"--no-compress"_s)
            options.compressed = false;
        else
            positional.append(arg);
    }
    if (positional.size() != qsizetype(kSheetVariables.size()) + 1) {
        err << "usage: sheet-pdf [--embed-fonts] [--no-compress] OUT.pdf";
        for (const char16_t* name : kSheetVariables)
            err << ' ' << QString::fromUtf16(name).toUpper();
        err << '\n';
        return 2;
    }

    SheetReport report;
    report.setValues(SheetValues::fromTexts(positional.mid(1)));
    try {
        const QDateTime now = QDateTime::currentDateTime();
        writePdf(report.prepare(now, QLocale::system()), positional[0], options, now);
    } catch (const BuildError& error) {
        err << buildErrorMessage(error.lines) << '\n';
        return 1;
    } catch (const tervano::common::Failure& failure) {
        err << failure.message() << '\n';
        return 1;
    }
    return 0;
}
