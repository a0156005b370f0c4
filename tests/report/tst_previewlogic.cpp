// Zoom steps, page ranges, paper and unit conversions, printer choice, engine settings.
#include "report/enginesettings.h"
#include "report/pagerange.h"
#include "report/papersizes.h"
#include "report/reportjobs.h"
#include "report/zoom.h"

#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace tervano::report;

// Lets a vector of page numbers travel through QVariant, which QFETCH and the data table rely on.
Q_DECLARE_METATYPE(std::vector<int>)

class TestPreviewLogic : public QObject
{
    Q_OBJECT
private slots:
    // Zoom factors, where 1.0 is 100 %. Both directions move to the next multiple of 0.25 and stay
    // between 0.25 and 10.
    void zoomSteps_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::newRow("100 %") << 1.0 << 1.25 << 0.75;
        QTest::newRow("50 % goes down to the floor") << 0.5 << 0.75 << 0.25;
        QTest::newRow("never below 25 %") << 0.25 << 0.5 << 0.25;
        // From a value off the grid, a step goes to the nearest grid point on that side, not by a
        // full 0.25: 0.87 goes to 1.0 or 0.75, never to 1.12.
        QTest::newRow("a fitted 87 % lands on the grid") << 0.87 << 1.0 << 0.75;
        // A fitted zoom may lie below the floor. Zooming out from there then raises it to 0.25.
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

    // The list is not the grid of the zoom steps: it jumps from 100 % to 150 %, although zoomIn
    // stops at 125 %.
    void zoomListOffersPercentagesAndFits()
    {
        QStringList texts;
        for (const ZoomEntry& e : zoomList())
            texts << e.text;
        QCOMPARE(texts, (QStringList{u"25%"_s, u"50%"_s, u"75%"_s, u"100%"_s, u"150%"_s, u"200%"_s,
                                     u"Largura da página"_s, u"Página inteira"_s}));
    }

    void fittedZooms()
    {
        // A4 at 96 units per inch, in whole units.
        const QSizeF a4(794, 1123);
        // The 10 is a margin taken off on both sides: (1608 - 20) / 794 = 2.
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
        // Page 6 is named twice, in the range and alone, but must be exported once.
        QTest::newRow("list and range, sorted, once")
            << u"5-7, 2,6"_s << 10 << true << std::vector<int>{2, 5, 6, 7};
        QTest::newRow("open range") << u"3-"_s << 4 << true << std::vector<int>{3, 4};
        QTest::newRow("beyond the last page dropped") << u"1-9"_s << 2 << true << std::vector<int>{1, 2};
        // Dropping pages past the end can leave nothing, and that counts as invalid rather than as
        // an empty choice.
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
        // A rejected text gives an empty optional, which must not be dereferenced. The pages
        // column has no meaning in those rows.
        if (valid)
            QCOMPARE(*parsed, pages);
    }

    // The result has three meanings: an empty list stands for all pages, a filled list for just
    // those, and no value for a range that cannot be used.
    void exportPagesFollowTheChoice()
    {
        PdfExportChoices choices;
        QCOMPARE(exportPages(choices, 3, 2), std::optional(std::vector<int>{})); // all
        choices.pageChoice = PageChoice::Current;
        QCOMPARE(exportPages(choices, 3, 2), std::optional(std::vector<int>{2}));
        choices.pageChoice = PageChoice::Range;
        choices.rangeText = u"2-3"_s;
        QCOMPARE(exportPages(choices, 3, 1), std::optional(std::vector<int>{2, 3}));
        choices.rangeText = u"7"_s;
        // Page 7 of 3 leaves no pages. Returned as an empty list, it would export the whole
        // report.
        QVERIFY(!exportPages(choices, 3, 1)); // never "all pages" by mistake
    }

    void printerChoice_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("selected");
        QTest::newRow("Default wins") << QStringList{u"Laser"_s, u"Default"_s} << u"Laser"_s << u"Default"_s;
        // The name comes back in its installed spelling, not as "Default".
        QTest::newRow("letter case ignored")
            << QStringList{u"DEFAULT"_s, u"Laser"_s} << u"Laser"_s << u"DEFAULT"_s;
        QTest::newRow("no Default: current stays")
            << QStringList{u"Laser"_s, u"Jato"_s} << u"Jato"_s << u"Jato"_s;
        // The whole name has to match, so "Default2" does not displace the current printer.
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

    // The same error can be reported more than once. The message lists each line once, in sorted
    // order under the heading.
    void buildErrorLinesSortedOnce()
    {
        QCOMPARE(buildErrorMessage({u"b: erro"_s, u"a: erro"_s, u"b: erro"_s}),
                 u"Erro(s) encontrado(s):\na: erro\nb: erro"_s);
    }

    void printRangeFromDialog()
    {
        QPrinter printer;
        printer.setPrintRange(QPrinter::PageRange);
        // The dialog's range may run past the report: 2 to 9 of 3 pages becomes 2 and 3.
        printer.setFromTo(2, 9);
        QCOMPARE(chosenPrintPages(printer, 3, 1), (std::vector<int>{2, 3}));
        printer.setPrintRange(QPrinter::CurrentPage);
        // The current page comes from the last argument, because the printer does not know which
        // page the preview shows.
        QCOMPARE(chosenPrintPages(printer, 3, 2), (std::vector<int>{2}));
        printer.setPrintRange(QPrinter::AllPages);
        QCOMPARE(chosenPrintPages(printer, 2, 1), (std::vector<int>{1, 2}));
    }

    void paperAndOrientation()
    {
        PageSetup page; // A4 portrait
        const PageSetup wide = withOrientation(page, true);
        QCOMPARE(wide.paperWidthMm, 297.0);
        QCOMPARE(wide.paperHeightMm, 210.0);
        QCOMPARE(withOrientation(wide, true).paperWidthMm, 297.0); // no double swap
        // The letter size is given upright, 215.9 by 279.4 mm, and the sides are swapped because
        // the page was landscape before.
        const PageSetup letter = withPaper(wide, 1, 215.9, 279.4);
        QCOMPARE(letter.paperSizeCode, 1);
        QCOMPARE(letter.paperWidthMm, 279.4); // still landscape
        // QPageLayout keeps size and orientation apart, so 297 by 210 mm must be recognised as A4
        // turned sideways and not as a custom size.
        const QPageLayout layout = paperLayout(wide);
        QCOMPARE(layout.orientation(), QPageLayout::Landscape);
        QCOMPARE(layout.pageSize().id(), QPageSize::A4);
    }

    // Lengths are kept in millimetres and converted for display: 15 mm is 1.5 cm, and 1 inch is
    // 25.4 mm.
    void units()
    {
        QCOMPARE(toUnit(15, MeasureUnit::Centimetres), 1.5);
        QCOMPARE(fromUnit(1, MeasureUnit::Inches), 25.4);
    }

    // Only the value 1 in the designer form's section selects inches. Missing, other or unreadable
    // values must not.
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
        // A null text means that no file is written, so the path stays free for the check that
        // reading creates nothing.
        if (!ini.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(ini.toUtf8());
        }
        // Taken from disk before the call, so the comparison below is between two reads of the
        // same file.
        const QByteArray before = QFile::exists(path) ? [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }() : QByteArray();
        // Checks just whether the unit is inches, so the rows for 2 and 3 do not say which other
        // unit comes back.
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

// A GUI application is needed here because printRangeFromDialog creates a QPrinter.
QTEST_MAIN(TestPreviewLogic)
#include "tst_previewlogic.moc"
