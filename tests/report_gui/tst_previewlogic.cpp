// Zoom steps, page ranges, paper and unit conversions, printer choice, engine settings.
#include "report/enginesettings.h"
#include "report/pagegeometry.h"
#include "report/pagerange.h"
#include "report/papersizes.h"
#include "report/zoom.h"
#include "report_gui/reportjobs.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tervano::report;

// Checks the calculations and messages behind a report preview and its print and export dialogs,
// without opening a window. Much of it is table-driven: a slot ending in _data adds named rows,
// and the slot of the same name runs once per row and fetches the columns by name. Rows are
// carried as QVariants, so the vector of ints and PageSetup are declared as metatypes before a
// column uses them. The tests share no state and do not depend on their order; the one on the unit
// setting writes a file, in a temporary folder of its own.
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(tervano::report::PageSetup)

class TestPreviewLogic : public QObject
{
    Q_OBJECT
private slots:
    // Both directions go to the next multiple of 0.25 strictly past the starting zoom and stay
    // within 0.25 to 10. From 0.87 that gives 1.0 going in and 0.75 going out; from 0.12, already
    // under the floor, both directions give 0.25.
    void zoomSteps_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("100 %") << 1.0 << 1.25 << 0.75;
        QTest::newRow("50 % goes down to the floor") << 0.5 << 0.75 << 0.25;
        QTest::newRow("never below 25 %") << 0.25 << 0.5 << 0.25;
        QTest::newRow("a fitted 87 % lands on the grid") << 0.87 << 1.0 << 0.75;
        QTest::newRow("a fitted 12 % goes up to 25 %") << 0.12 << 0.25 << 0.25;
        QTest::newRow("at the ceiling") << 10.0 << 10.0 << 9.75;
    }
    void zoomSteps()
    {
        QFETCH(double, from);
        QFETCH(double, in);
        QFETCH(double, out);
        QCOMPARE(zoomIn(from), in);
        QCOMPARE(zoomOut(from), out);
    }

    // The texts are compared as one list, so their order counts too: rising percentages first,
    // then the two fitted zooms. The preview window's tests look entries up by these exact texts.
    void zoomListOffersPercentagesAndFits()
    {
        QStringList texts;
        for (const ZoomEntry& e : zoomList())
            texts << e.text;
        QCOMPARE(texts, (QStringList{u"25%"_s, u"50%"_s, u"75%"_s, u"100%"_s, u"150%"_s, u"200%"_s,
                                     u"Largura da página"_s, u"Página inteira"_s}));
    }

    // The last argument is a margin taken off both ends of the view. By width, (1608 - 20) / 794 =
    // 2.0. For the whole page the height gives (1143 - 20) / 1123 = 1.0, and this smaller factor
    // wins over the 2.0 that the width would allow.
    void fittedZooms()
    {
        const QSizeF a4(794, 1123);
        QCOMPARE(zoomForPageWidth(a4, QSizeF(1608, 500), 10), 2.0);
        // the whole page is bound by the height here
        QCOMPARE(zoomForWholePage(a4, QSizeF(1608, 1143), 10), 1.0);
    }

    void pageRanges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<std::vector<int>>("pages");
        QTest::newRow("single") << u"1"_s << 1 << true << std::vector<int>{1};
        // Covers four rules at once: spaces around a part are ignored, parts may come in any
        // order, the result is sorted, and page 6, named alone and again inside 5-7, appears once.
        QTest::newRow("list and range, sorted, once")
            << u"5-7, 2,6"_s << 10 << true << std::vector<int>{2, 5, 6, 7};
        QTest::newRow("open range") << u"3-"_s << 4 << true << std::vector<int>{3, 4};
        QTest::newRow("beyond the last page dropped") << u"1-9"_s << 2 << true << std::vector<int>{1, 2};
        // Dropping pages past the end must not leave an empty list that passes for a valid answer.
        // Page 3 of a one-page report therefore makes the whole text invalid, while 1-9 of two
        // pages still yields 1 and 2.
        QTest::newRow("only beyond the last page") << u"3"_s << 1 << false << std::vector<int>{};
        QTest::newRow("empty") << u""_s << 1 << false << std::vector<int>{};
        QTest::newRow("zero") << u"0"_s << 1 << false << std::vector<int>{};
        QTest::newRow("backwards") << u"3-1"_s << 5 << false << std::vector<int>{};
        QTest::newRow("letters") << u"um"_s << 5 << false << std::vector<int>{};
    }
    void pageRanges()
    {
        QFETCH(QString, text);
        QFETCH(int, pageCount);
        QFETCH(bool, valid);
        QFETCH(std::vector<int>, pages);
        const auto parsed = parsePageRange(text, pageCount);
        QCOMPARE(parsed.has_value(), valid);
        // A refused text gives an empty optional, so the pages are compared only for valid rows.
        // The check above leaves the function on a mismatch, which keeps this line from
        // dereferencing an optional without a value.
        if (valid)
            QCOMPARE(*parsed, pages);
    }

    // What the export dialog says when it refuses a range.
    void pageRangeProblems_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<QString>("problem");
        // An empty problem text means the range is accepted. Pages past the end are no problem as
        // long as one page remains, so 1-9 of two pages passes here just as it does in the parser.
        QTest::newRow("a valid range") << u"1-9"_s << 2 << QString();
        QTest::newRow("empty") << u" "_s << 1 << u"Informe as páginas a exportar, por exemplo 1,3,5-12."_s;
        // Only the faulty part is quoted, trimmed of its leading space: of "1, 3-1" the message
        // names 3-1 and leaves out the valid 1.
        QTest::newRow("backwards")
            << u"1, 3-1"_s << 5
            << u"\"3-1\" não é uma página nem um intervalo de páginas. Use números de página e intervalos "
               u"separados por vírgulas, por exemplo 1,3,5-12."_s;
        QTest::newRow("past the last page")
            << u"4-6"_s << 3 << u"Nenhuma das páginas pedidas existe: o relatório tem 3 página(s)."_s;
    }
    void pageRangeProblems()
    {
        QFETCH(QString, text);
        QFETCH(int, pageCount);
        QFETCH(QString, problem);
        QCOMPARE(pageRangeProblem(text, pageCount), problem);
    }

    // The print failure names its cause and what to do.
    void printStartFailure_data()
    {
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("text");
        QTest::newRow("printer gone")
            << int(PrintStartCause::PrinterUnavailable)
            << u"Não foi possível iniciar a impressão: a impressora HP-Sala2 não está disponível (desligada, "
               u"desconectada ou removida do sistema). Verifique a impressora ou escolha outra"_s;
        QTest::newRow("printer in error") << int(PrintStartCause::PrinterError)
                                          << u"Não foi possível iniciar a impressão: a impressora HP-Sala2 "
                                             u"informou um erro. Verifique papel, "
                                             u"tampa e conexão da impressora ou escolha outra"_s;
        QTest::newRow("print to a file") << int(PrintStartCause::OutputFile)
                                         << u"Não foi possível iniciar a impressão: o arquivo "
                                            u"\"ficha.pdf\" não pôde ser criado. "
                                            u"Escolha outra pasta ou outro nome"_s;
        QTest::newRow("refused by the spooler")
            << int(PrintStartCause::Refused)
            << u"Não foi possível iniciar a impressão: o sistema de impressão recusou o trabalho para a "
               u"impressora "
               u"HP-Sala2. Tente novamente; se o erro continuar, avise o suporte de informática"_s;
    }
    // The cause is stored in the table as an int and cast back here. Printer name and file name
    // are passed for every cause, and the expected texts show which one is used: the file name for
    // OutputFile, the printer name for the other three.
    void printStartFailure()
    {
        QFETCH(int, cause);
        QFETCH(QString, text);
        QCOMPARE(printStartFailedMessage(u"HP-Sala2"_s, PrintStartCause(cause), u"ficha.pdf"_s), text);
    }

    // The result has two kinds of emptiness that must stay apart: an empty vector stands for all
    // pages, while an empty optional means there is nothing valid to export. The arguments after
    // the choices are the page count and the current page.
    void exportPagesFollowTheChoice()
    {
        PdfExportChoices choices;
        QCOMPARE(exportPages(choices, 3, 2), std::optional(std::vector<int>{})); // all
        choices.pageChoice = PageChoice::Current;
        QCOMPARE(exportPages(choices, 3, 2), std::optional(std::vector<int>{2}));
        choices.pageChoice = PageChoice::Range;
        choices.rangeText = u"2-3"_s;
        QCOMPARE(exportPages(choices, 3, 1), std::optional(std::vector<int>{2, 3}));
        // Page 7 of 3 must come back as an empty optional. An empty vector here would export the
        // whole report.
        choices.rangeText = u"7"_s;
        QVERIFY(!exportPages(choices, 3, 1)); // never "all pages" by mistake
    }

    // An installed printer whose whole name is Default, in any letter case, is taken before the
    // current one, and the result keeps the installed spelling, as with DEFAULT. Default2 does not
    // match, so there the current printer stays.
    void printerChoice_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("selected");
        QTest::newRow("Default wins") << QStringList{u"Laser"_s, u"Default"_s} << u"Laser"_s << u"Default"_s;
        QTest::newRow("letter case ignored")
            << QStringList{u"DEFAULT"_s, u"Laser"_s} << u"Laser"_s << u"DEFAULT"_s;
        QTest::newRow("no Default: current stays")
            << QStringList{u"Laser"_s, u"Jato"_s} << u"Jato"_s << u"Jato"_s;
        QTest::newRow("a name merely containing Default")
            << QStringList{u"Default2"_s, u"Laser"_s} << u"Laser"_s << u"Laser"_s;
    }
    void printerChoice()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, current);
        QFETCH(QString, selected);
        QCOMPARE(printerToSelect(installed, current), selected);
    }

    // Three lines go in and two come out: the repeated b line is dropped, and a sorts before b
    // although it was given second.
    void buildErrorLinesSortedOnce()
    {
        QCOMPARE(buildErrorMessage({u"b: erro"_s, u"a: erro"_s, u"b: erro"_s}),
                 u"Erro(s) encontrado(s):\na: erro\nb: erro"_s);
    }

    // The dialog's range is cut to the pages that exist, so 2 to 9 of three pages becomes 2 and 3.
    // Unlike exportPages, the choice of all pages is spelled out here as a full list, not as an
    // empty one.
    void printRangeFromDialog()
    {
        QPrinter printer;
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 9);
        QCOMPARE(chosenPrintPages(printer, 3, 1), (std::vector<int>{2, 3}));
        printer.setPrintRange(QPrinter::CurrentPage);
        QCOMPARE(chosenPrintPages(printer, 3, 2), (std::vector<int>{2}));
        printer.setPrintRange(QPrinter::AllPages);
        QCOMPARE(chosenPrintPages(printer, 2, 1), (std::vector<int>{1, 2}));
    }

    // A sheet is described by its two sides plus an orientation, and laidOut is the size as the
    // page lies: the short side runs across in portrait, the long side in landscape. The row that
    // turns A4 and then picks Letter shows that a change of paper keeps the orientation.
    void paperAndOrientation_data()
    {
        QTest::addColumn<PageSetup>("setup");
        QTest::addColumn<QPageSize::PageSizeId>("size");
        QTest::addColumn<QPageLayout::Orientation>("orientation");
        QTest::addColumn<QSizeF>("laidOut");
        const PageSetup a4;
        QTest::newRow("A4 portrait") << a4 << QPageSize::A4 << QPageLayout::Portrait << QSizeF(210, 297);
        QTest::newRow("A4 landscape")
            << withOrientation(a4, true) << QPageSize::A4 << QPageLayout::Landscape << QSizeF(297, 210);
        QTest::newRow("landscape, then Letter")
            << withPaper(withOrientation(a4, true), 1, 215.9, 279.4) << QPageSize::Letter
            << QPageLayout::Landscape << QSizeF(279.4, 215.9);
        PageSetup custom = withPaper(a4, kCustomPaperCode, 300, 200);
        QTest::newRow("custom 300 x 200 portrait")
            << custom << QPageSize::Custom << QPageLayout::Portrait << QSizeF(200, 300);
        QTest::newRow("custom 300 x 200 landscape") << withOrientation(custom, true) << QPageSize::Custom
                                                    << QPageLayout::Landscape << QSizeF(300, 200);
        // sides given the other way round name the same sheet
        PageSetup turned = a4;
        // Only the two sides are changed, with no call to withPaper, and the row still expects
        // Custom. Portrait puts the shorter side across, so 300 by 200 lies as 200 by 300.
        turned.paperWidthMm = 300;
        turned.paperHeightMm = 200;
        QTest::newRow("sides reversed, portrait")
            << turned << QPageSize::Custom << QPageLayout::Portrait << QSizeF(200, 300);
        // withLaidOutSize takes the sides as the page should lie and derives the orientation from
        // them: wider than tall turns a portrait setup to landscape, and the next row turns a
        // landscape one back to portrait.
        QTest::newRow("typed wider than tall") << withLaidOutSize(a4, 300, 200) << QPageSize::Custom
                                               << QPageLayout::Landscape << QSizeF(300, 200);
        QTest::newRow("typed taller than wide")
            << withLaidOutSize(withOrientation(a4, true), 200, 300) << QPageSize::Custom
            << QPageLayout::Portrait << QSizeF(200, 300);
    }

    void paperAndOrientation()
    {
        QFETCH(PageSetup, setup);
        QFETCH(QPageSize::PageSizeId, size);
        QFETCH(QPageLayout::Orientation, orientation);
        QFETCH(QSizeF, laidOut);
        const PagePaper paper = pagePaper(setup);
        QCOMPARE(paper.size.id(), size);
        QCOMPARE(paper.orientation, orientation);
        QCOMPARE(paper.laidOutMm, laidOut);
        QCOMPARE(paperSizeMm(setup), laidOut);
        // the printer's layout is the same paper, lying the same way
        const QPageLayout layout = paperLayout(setup);
        QCOMPARE(layout.orientation(), orientation);
        // Half a millimetre of difference is allowed on each side. A sheet lying the wrong way
        // still fails clearly, since A4 would be off by 87 mm.
        const QSizeF full = layout.fullRect(QPageLayout::Millimeter).size();
        QVERIFY2(std::abs(full.width() - laidOut.width()) < 0.5 &&
                     std::abs(full.height() - laidOut.height()) < 0.5,
                 qPrintable(u"%1 x %2"_s.arg(full.width()).arg(full.height())));
        // the printable area follows the paper as it lies
        QCOMPARE(printableSizeUnits(setup).width(),
                 unitsFromMm(laidOut.width() - setup.leftMm - setup.rightMm));
    }

    // Millimetres are the base on both sides: 15 mm are 1.5 cm, and 1 inch is 25.4 mm.
    void units()
    {
        QCOMPARE(toUnit(15, MeasureUnit::Centimetres), 1.5);
        QCOMPARE(fromUnit(1, MeasureUnit::Inches), 25.4);
    }

    // Only the value 1, under this key in this section, selects inches. A missing file or key,
    // another number, text that is no number and the same key in another section must all give
    // some other unit.
    void unitSetting_data()
    {
        QTest::addColumn<QString>("ini"); // empty: no file at all
        QTest::addColumn<bool>("inches");
        QTest::newRow("no file") << QString() << false;
        QTest::newRow("no key") << u"[Form.TfrxDesignerForm]\nOther=1\n"_s << false;
        QTest::newRow("0") << u"[Form.TfrxDesignerForm]\nUnits=0\n"_s << false;
        QTest::newRow("1: inches") << u"[Form.TfrxDesignerForm]\nUnits=1\n"_s << true;
        QTest::newRow("2") << u"[Form.TfrxDesignerForm]\nUnits=2\n"_s << false;
        QTest::newRow("3") << u"[Form.TfrxDesignerForm]\nUnits=3\n"_s << false;
        QTest::newRow("not a number") << u"[Form.TfrxDesignerForm]\nUnits=pol\n"_s << false;
        QTest::newRow("other section") << u"[Form.Other]\nUnits=1\n"_s << false;
    }
    void unitSetting()
    {
        QFETCH(QString, ini);
        QFETCH(bool, inches);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"report-engine.ini"_s);
        // A null string, not merely an empty one, marks the row without a file. The QFile lives in
        // this block so that its data is flushed and the file closed before it is read again
        // below.
        if (!ini.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(ini.toUtf8());
        }
        // The bytes are captured before the setting is read, so that the comparison at the end can
        // notice a reader that rewrites the file.
        const QByteArray before = QFile::exists(path) ? [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }() : QByteArray();
        QCOMPARE(readMeasureUnit(path) == MeasureUnit::Inches, inches);
        // only read: the file is neither created nor changed
        QCOMPARE(QFile::exists(path), !ini.isNull());
        if (!ini.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        }
    }
};

// Supplies main(), which creates the application object that QPrinter needs before running the
// slots. The moc output is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_MAIN(TestPreviewLogic)
#include "tst_previewlogic.moc"
