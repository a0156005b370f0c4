// Printing through a real print server: a private cupsd (scripts/print-queue.sh) whose
// queues use real printer drivers (PDF printers with Letter or A4 paper and hardware
// margins, a PostScript printer) and one raw queue; every job lands in a file. Skips when this
// machine has no CUPS or printer drivers; fails when the server does not start for another reason.
#include "support/fakereportdialogs.h"
#include "support/pdfwords.h"
#include "support/previewtesting.h"

#include "report/papersizes.h"
#include "report_gui/pageview.h"
#include "report_gui/previewwindow.h"

#include "common_gui/messagebox.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

#include <limits>

using namespace Qt::StringLiterals;
using namespace tervano;
using namespace tervano::report;
using namespace tervano::report::testing;
using namespace tervano::common;

namespace {

using Word = tervano::testing::PdfWord; // points, from the page's top-left corner as shown

// A printed or exported file as a viewer shows it: its first page's size (turned by the
// page's rotation) and the words on it.
struct PrintedPage
{
    QString pdf; // the file itself, or its PostScript made PDF
    QSizeF sizePt;
    QList<Word> words;
    QString error;
};

QString run(const QString& program, const QStringList& arguments, QString* error = nullptr)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        if (error)
            *error = program + u": "_s + QString::fromLocal8Bit(tool.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

PrintedPage readPage(const QString& path, const QString& workDir)
{
    PrintedPage page;
    QString pdf = path;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.read(2) == "%!") {
        // PostScript: its media comment names the paper; Ghostscript turns it into PDF.
        pdf = workDir + u"/job-from-postscript.pdf"_s;
        QFile::remove(pdf);
        if (run(u"ps2pdf"_s, {path, pdf}, &page.error).isNull() && !page.error.isEmpty())
            return page;
    }
    page.pdf = pdf;
    const QString info = run(u"pdfinfo"_s, {pdf}, &page.error);
    const auto size = QRegularExpression(u"Page size:\\s+([\\d.]+) x ([\\d.]+) pts"_s).match(info);
    const auto rotation = QRegularExpression(u"Page rot:\\s+(\\d+)"_s).match(info);
    if (!size.hasMatch()) {
        page.error += u"no page size in: "_s + info;
        return page;
    }
    page.sizePt = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    if (rotation.hasMatch() && rotation.captured(1).toInt() % 180 == 90)
        page.sizePt.transpose();
    const QString xml =
        run(u"pdftotext"_s, {u"-bbox"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, pdf, u"-"_s}, &page.error);
    page.words = tervano::testing::pdfWords(xml);
    return page;
}

constexpr double kMmPerPoint = 25.4 / 72.0;

// The words of a job whose driver laid a landscape sheet turned a quarter on paper fed
// upright, seen again as the sheet: `clockwise` when the sheet's top lies on the right.
QList<Word> turnedBack(const QList<Word>& words, QSizeF pagePt, bool clockwise)
{
    QList<Word> sheet;
    for (const Word& w : words) {
        const QRectF b = w.box;
        const QRectF box = clockwise ? QRectF(QPointF(b.top(), pagePt.width() - b.right()),
                                              QPointF(b.bottom(), pagePt.width() - b.left()))
                                     : QRectF(QPointF(pagePt.height() - b.bottom(), b.left()),
                                              QPointF(pagePt.height() - b.top(), b.right()));
        sheet.append({w.text, box});
    }
    return sheet;
}

// The largest distance in millimetres from each exported word to the nearest printed one
// of the same text, comparing left edges and vertical centres: the two
// fonts set the same glyphs at the same baseline but report their ascent a little
// differently.
double largestWordShiftMm(const QList<Word>& printed, const QList<Word>& exported, QString* why)
{
    double largest = 0;
    for (const Word& e : exported) {
        double nearest = std::numeric_limits<double>::max();
        const Word* match = nullptr;
        for (const Word& p : printed) {
            if (p.text != e.text)
                continue;
            const double d = std::max(std::abs(p.box.left() - e.box.left()),
                                      std::abs(p.box.center().y() - e.box.center().y())) *
                             kMmPerPoint;
            if (d < nearest) {
                nearest = d;
                match = &p;
            }
        }
        if (!match) {
            *why = u"\"%1\" was not printed"_s.arg(e.text);
            return std::numeric_limits<double>::max();
        }
        if (nearest > largest) {
            largest = nearest;
            *why = u"\"%1\" exported at %2, %3 mm; nearest printed at %4, %5 mm"_s.arg(e.text)
                       .arg(e.box.left() * kMmPerPoint, 0, 'f', 2)
                       .arg(e.box.center().y() * kMmPerPoint, 0, 'f', 2)
                       .arg(match->box.left() * kMmPerPoint, 0, 'f', 2)
                       .arg(match->box.center().y() * kMmPerPoint, 0, 'f', 2);
        }
    }
    return largest;
}

// The inked lines of a page as bands of rows (text lines, rules), each with its top,
// bottom, leftmost and rightmost ink in millimetres, from the page drawn at 150 dpi.
struct InkBand
{
    double top = 0, bottom = 0, left = 0, right = 0;
};

QImage drawn(const QString& pdf, const QString& workDir)
{
    const QString stem = workDir + u"/drawn"_s;
    QFile::remove(stem + u".png"_s);
    QString error;
    run(u"pdftoppm"_s,
        {u"-r"_s, u"150"_s, u"-gray"_s, u"-png"_s, u"-singlefile"_s, u"-f"_s, u"1"_s, pdf, stem}, &error);
    return QImage(stem + u".png"_s);
}

// The rules of a drawn page: bands of ink less than a millimetre high and over 100 mm long.
QList<InkBand> ruleBands(const QImage& image);

QList<InkBand> inkBands(const QImage& image)
{
    constexpr double mmPerPixel = 25.4 / 150;
    QList<InkBand> bands;
    bool inBand = false;
    for (int y = 0; y < image.height(); ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                if (left < 0)
                    left = x;
                right = x;
            }
        }
        if (left < 0) {
            inBand = false;
            continue;
        }
        if (!inBand)
            bands.append({y * mmPerPixel, (y + 1) * mmPerPixel, left * mmPerPixel, (right + 1) * mmPerPixel});
        InkBand& band = bands.last();
        band.bottom = (y + 1) * mmPerPixel;
        band.left = std::min(band.left, left * mmPerPixel);
        band.right = std::max(band.right, (right + 1) * mmPerPixel);
        inBand = true;
    }
    return bands;
}

QList<InkBand> ruleBands(const QImage& image)
{
    QList<InkBand> rules;
    for (const InkBand& band : inkBands(image))
        if (band.bottom - band.top < 1 && band.right - band.left > 100)
            rules.append(band);
    return rules;
}

// The largest distance in millimetres between the same bands of ink of two pages.
double largestInkShiftMm(const QList<InkBand>& printed, const QList<InkBand>& exported, QString* why)
{
    if (printed.size() != exported.size()) {
        *why = u"%1 lines of ink printed, %2 exported"_s.arg(printed.size()).arg(exported.size());
        return std::numeric_limits<double>::max();
    }
    double largest = 0;
    for (qsizetype i = 0; i < printed.size(); ++i) {
        const InkBand& p = printed[i];
        const InkBand& e = exported[i];
        const double d = std::max({std::abs(p.top - e.top), std::abs(p.bottom - e.bottom),
                                   std::abs(p.left - e.left), std::abs(p.right - e.right)});
        if (d > largest) {
            largest = d;
            *why = u"line %1 printed %2-%3 mm down, %4-%5 mm across; exported %6-%7, %8-%9"_s.arg(i)
                       .arg(p.top, 0, 'f', 2)
                       .arg(p.bottom, 0, 'f', 2)
                       .arg(p.left, 0, 'f', 2)
                       .arg(p.right, 0, 'f', 2)
                       .arg(e.top, 0, 'f', 2)
                       .arg(e.bottom, 0, 'f', 2)
                       .arg(e.left, 0, 'f', 2)
                       .arg(e.right, 0, 'f', 2);
        }
    }
    return largest;
}

} // namespace

Q_DECLARE_METATYPE(tervano::report::PageSetup)

class TestPrintQueue : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_script = QStringLiteral(TERVANO_SOURCE_DIR "/scripts/print-queue.sh");
    bool m_started = false;

    QString outputOf(const QString& queue) const { return m_dir.filePath(u"out/"_s + queue); }

private slots:
    void initTestCase()
    {
        QProcess script;
        script.start(u"bash"_s, {m_script, u"start"_s, m_dir.path()});
        const bool finished = script.waitForFinished(60000) && script.exitStatus() == QProcess::NormalExit;
        // Under Wine the Windows build finds no bash to run the script with: its printing is
        // tried by the Windows print test instead.
        if (script.error() == QProcess::FailedToStart)
            QSKIP("bash cannot be started here, so the print server script cannot run");
        const QString said = QString::fromLocal8Bit(script.readAllStandardError()).trimmed();
        // 77: this machine lacks CUPS or a driver; any other failure is the script's own.
        if (finished && script.exitCode() == 77)
            QSKIP(qPrintable(u"no print server on this machine: "_s + said));
        QVERIFY2(finished && script.exitCode() == 0,
                 qPrintable(u"the print server did not start (exit %1): "_s.arg(script.exitCode()) + said));
        m_started = true;
        // Qt reaches the print server through libcups, which reads this once.
        qputenv("CUPS_SERVER", script.readAllStandardOutput().trimmed());
    }

    void cleanupTestCase()
    {
        if (m_started)
            QProcess::execute(u"bash"_s, {m_script, u"stop"_s, m_dir.path()});
    }

    void printsOnTheQueueNamedDefault()
    {
        QList<MessageRequest> messages;
        const auto previous = setMessageHandler([&](QWidget*, const MessageRequest& r) { messages << r; });
        FakeEnvironment env;
        ReportSession session = env.session();
        // the machine's own printer list, as in production
        const ReportServices real = ReportServices::production();
        session.services.printers = real.printers;
        QVERIFY(session.services.printers.names().contains(u"Default"_s));
        QCOMPARE(session.services.printers.defaultName(), u"Laser"_s);

        SheetReport report;
        setVariables(report, {u"7654321"_s, u"D'Ávila"_s, QString(), u"ISS"_s, u"2011"_s, u"0"_s, u"2"_s,
                              u"99,90"_s, u"01/04/2011"_s, u"02/03/2011"_s});
        PreviewWindow window(report, session);
        QVERIFY(showBuilt(window));
        env.dialogs->printAnswer = [](QPrinter&) { return true; };
        window.action(u"actionPrint"_s)->trigger();
        setMessageHandler(previous);

        QCOMPARE(messages.size(), 0);
        QCOMPARE(env.dialogs->printCalls.size(), 1);
        QCOMPARE(env.dialogs->printCalls.first().printerName, u"Default"_s);
        QCOMPARE(session.printerName, std::optional(u"Default"_s)); // kept for the run
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(outputOf(u"Default"_s)); }, 30000));
        QVERIFY(!QFile::exists(outputOf(u"Laser"_s)));
        QFile printed(outputOf(u"Default"_s));
        QVERIFY(printed.open(QIODevice::ReadOnly));
        QVERIFY(printed.read(5) == "%PDF-");
        const QString text = pdfText(printed.fileName());
        QVERIFY2(text.contains(u"D'Ávila"_s), qPrintable(text));
        QVERIFY(text.contains(u"7654321"_s));
        QVERIFY(text.contains(u"Pág: 1/1"_s));
    }

    // Prints and exports the same sheet and compares the two files as a viewer shows them.
    void printsOnTheSheetsPaper_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::addColumn<bool>("byWords"); // else by where the rules lie
        QTest::addColumn<PageSetup>("setup");
        QTest::addColumn<QSizeF>("paperMm"); // across and down the sheet as it lies
        QTest::addColumn<bool>("allPages");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("chosenInDialog"); // else the print starts on the queue itself

        const PageSetup a4;
        const PageSetup custom = withPaper(a4, kCustomPaperCode, 300, 200);
        const struct
        {
            const char* name;
            PageSetup setup;
            QSizeF paperMm;
            bool allPages;
            bool custom;
        } cases[] = {
            {"A4 portrait", a4, {210, 297}, false, false},
            {"A4 landscape, all pages", withOrientation(a4, true), {297, 210}, true, false},
            {"Letter, this page", withPaper(a4, 1, 215.9, 279.4), {215.9, 279.4}, false, false},
            {"300 x 200 mm portrait, all pages", custom, {200, 300}, true, true},
            {"300 x 200 mm landscape, all pages", withOrientation(custom, true), {300, 200}, true, true},
        };
        // The PostScript driver's fonts lose their character codes and their outlines are
        // redrawn, so its pages are compared by where their rules lie; every other queue
        // keeps the words readable, and they are compared word by word.
        const struct
        {
            QString name;
            bool byWords;
        } queues[] = {{u"Laser"_s, true},
                      {u"Escritorio"_s, true},
                      {u"Carta"_s, true},
                      {u"PostScript"_s, false},
                      {u"Default"_s, true}};
        for (const auto& queue : queues)
            for (const auto& c : cases)
                for (const bool chosen : {false, true})
                    if (queue.name != u"Default"_s || chosen)
                        QTest::addRow("%s: %s%s", qPrintable(queue.name), c.name,
                                      chosen ? ", chosen in the dialog" : "")
                            << queue.name << queue.byWords << c.setup << c.paperMm << c.allPages
                            << (c.custom && queue.name == u"Laser"_s) << chosen;
    }

    void printsOnTheSheetsPaper()
    {
        QFETCH(QString, queue);
        QFETCH(bool, byWords);
        QFETCH(PageSetup, setup);
        QFETCH(QSizeF, paperMm);
        QFETCH(bool, allPages);
        QFETCH(bool, refused);
        QFETCH(bool, chosenInDialog);

        QList<MessageRequest> messages;
        const auto previous = setMessageHandler([&](QWidget*, const MessageRequest& r) { messages << r; });
        const auto restore = qScopeGuard([&] { setMessageHandler(previous); });
        FakeEnvironment env;
        ReportSession session = env.session();
        session.services.printers = ReportServices::production().printers;
        if (!chosenInDialog) {
            // Without a queue named "Default" the print starts on the printer last chosen.
            session.services.printers.names = [] {
                QStringList names = ReportServices::production().printers.names();
                names.removeAll(u"Default"_s);
                return names;
            };
            session.printerName = queue;
        }

        SheetReport report;
        setVariables(report, {u"7654321"_s, u"D'Ávila"_s, u"12"_s, u"ISS"_s, u"2011"_s, u"0"_s, u"2"_s,
                              u"99,90"_s, u"01/04/2011"_s, u"02/03/2011"_s});
        PreviewWindow window(report, session);
        QVERIFY(showBuilt(window));

        env.dialogs->pageSetupAnswer = PageSetupChoice{setup, allPages};
        window.action(u"actionPageSetup"_s)->trigger();
        QVERIFY(QTest::qWaitFor([&] { return !isBuilding(window); }, 5000));
        QCOMPARE(shownPages(window).pages.size(), size_t(1));

        const QString exported = m_dir.filePath(u"sheet.pdf"_s);
        QFile::remove(exported);
        env.dialogs->saveAnswer = exported;
        window.action(u"actionExportPdf"_s)->trigger();
        QVERIFY2(messages.isEmpty(), qPrintable(messages.value(0).text));

        const QString job = outputOf(queue);
        QFile::remove(job);
        env.dialogs->printAnswer = [&](QPrinter& printer) {
            if (chosenInDialog)
                printer.setPrinterName(queue);
            return true;
        };
        window.action(u"actionPrint"_s)->trigger();
        QCOMPARE(env.dialogs->printCalls.size(), 1);
        if (!chosenInDialog)
            QCOMPARE(env.dialogs->printCalls.first().printerName, queue);

        if (refused) {
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages.first().caption, u"Erro"_s);
            QVERIFY2(messages.first().text.contains(u"não aceita o papel"_s),
                     qPrintable(messages.first().text));
            QVERIFY2(messages.first().text.contains(queue), qPrintable(messages.first().text));
            QTest::qWait(1000);
            QVERIFY(!QFile::exists(job)); // nothing else printed instead
            return;
        }
        QVERIFY2(messages.isEmpty(), qPrintable(messages.value(0).text));
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(job); }, 60000));

        // To look at the jobs afterwards: TERVANO_KEEP_PRINT_JOBS=<folder>.
        const QString keep = qEnvironmentVariable("TERVANO_KEEP_PRINT_JOBS");
        if (!keep.isEmpty()) {
            const QString name = QString::fromLatin1(QTest::currentDataTag())
                                     .replace(QRegularExpression(u"[^A-Za-z0-9]+"_s), u"-"_s);
            QFile::copy(job, keep + u'/' + name);
            QFile::copy(exported, keep + u'/' + name + u"-exported.pdf"_s);
        }

        const PrintedPage want = readPage(exported, m_dir.path());
        const PrintedPage got = readPage(job, m_dir.path());
        QVERIFY2(want.error.isEmpty(), qPrintable(want.error));
        QVERIFY2(got.error.isEmpty(), qPrintable(got.error));
        const QSizeF paperPt = paperMm / kMmPerPoint;
        auto sizeText = [](QSizeF pt) {
            return u"%1 x %2 mm"_s.arg(pt.width() * kMmPerPoint, 0, 'f', 1)
                .arg(pt.height() * kMmPerPoint, 0, 'f', 1);
        };
        // Within a point: drivers name A4 as 595 x 842 pt.
        auto near = [](QSizeF a, QSizeF b) {
            return std::abs(a.width() - b.width()) < 1 && std::abs(a.height() - b.height()) < 1;
        };
        QVERIFY2(near(want.sizePt, paperPt), qPrintable(u"exported "_s + sizeText(want.sizePt)));
        // A driver feeds a landscape sheet as upright paper with the sheet turned on it
        // (CUPS's own way); the raw queue carries the landscape page itself.
        const bool landscape = want.sizePt.width() > want.sizePt.height();
        const bool turned = landscape && near(got.sizePt.transposed(), want.sizePt);
        QVERIFY2(near(got.sizePt, want.sizePt) || turned,
                 qPrintable(u"printed "_s + sizeText(got.sizePt) + u", exported "_s + sizeText(want.sizePt)));

        QString why;
        double shift = std::numeric_limits<double>::max();
        if (byWords) {
            // Both pages carry the sheet's words, the printed one as text a reader can find.
            for (const PrintedPage* page : {&want, &got})
                for (const QString& expected : {u"PREFEITURA"_s, u"7654321"_s, u"99,90"_s})
                    QVERIFY2(std::any_of(page->words.begin(), page->words.end(),
                                         [&](const Word& w) { return w.text == expected; }),
                             qPrintable(expected + u" is not a word of "_s + page->pdf));
            for (const bool clockwise : {false, true}) {
                QString reason;
                const QList<Word> words = turned ? turnedBack(got.words, got.sizePt, clockwise) : got.words;
                const double s = largestWordShiftMm(words, want.words, &reason);
                if (s < shift || why.isEmpty()) {
                    shift = s;
                    why = reason;
                }
            }
            QStringList printedTexts, exportedTexts;
            for (const Word& w : got.words)
                printedTexts << w.text;
            for (const Word& w : want.words)
                exportedTexts << w.text;
            printedTexts.sort();
            exportedTexts.sort();
            QCOMPARE(printedTexts, exportedTexts);
        } else {
            const QImage printedImage = drawn(got.pdf, m_dir.path());
            const QList<InkBand> exportedInk = ruleBands(drawn(want.pdf, m_dir.path()));
            QVERIFY(!printedImage.isNull());
            QVERIFY(exportedInk.size() >= 2); // the footer's rule lies below a Letter paper laid out for A4
            for (const int degrees : {90, 270}) {
                QString reason;
                const QImage image =
                    turned ? printedImage.transformed(QTransform().rotate(degrees)) : printedImage;
                const double s = largestInkShiftMm(ruleBands(image), exportedInk, &reason);
                if (s < shift || why.isEmpty()) {
                    shift = s;
                    why = reason;
                }
            }
        }
        QVERIFY2(shift <= 0.5, qPrintable(u"%1 mm: "_s.arg(shift) + why));
        // The footer reaches the paper whenever the sheet was laid out on it.
        if (allPages || paperMm.height() >= 297)
            QVERIFY(std::any_of(want.words.begin(), want.words.end(),
                                [](const Word& w) { return w.text == u"1/1"_s; }));

        // The preview shows the same shape of paper.
        const QSizeF preview = window.findChild<PageView*>(u"pageView"_s)->paperPixelsAtFullSize();
        QVERIFY(std::abs(preview.width() / preview.height() - want.sizePt.width() / want.sizePt.height()) <
                0.005);

        qInfo("| %s | printed %s%s | exported %s | largest shift %.3f mm%s |", QTest::currentDataTag(),
              qPrintable(sizeText(got.sizePt)), turned ? " (sheet turned on it)" : "",
              qPrintable(sizeText(want.sizePt)), shift, byWords ? " (words)" : " (rules)");
    }
};

QTEST_MAIN(TestPrintQueue)
#include "tst_printqueue.moc"
