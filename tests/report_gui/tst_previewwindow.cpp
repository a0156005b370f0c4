// The preview window driven through its actions, with every dialog answered by a double.
#include "support/fakereportdialogs.h"
#include "support/previewtesting.h"
#include "system/conventions.h"

#include "report/pagepainter.h"
#include "report_gui/previewwindow.h"
#include "report_gui/showreport.h"

#include "common_gui/messagebox.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using namespace Qt::StringLiterals;
using namespace tervano;
using namespace tervano::report;
using namespace tervano::report::testing;
using namespace tervano::common;

namespace {
// Runs the preview window through its actions and keys and checks what reaches the user, the
// printer and the disk. A Preview bundles a fake environment, a session, a report and the window
// over them; the fake dialogs return prepared answers and record how they were called. The window
// builds its pages in steps inside the event loop, so a test must let events run, or use
// showBuilt, before it looks at pages. Error messages go to a handler that collects them in
// m_messages. A session carries choices from one window to the next, which the tests on settings
// and repeated exports rely on.
const QStringList kSample = {u"1234567"_s, u"12345"_s, u"0001"_s,     u"IPTU"_s,       u"2011"_s,
                             u"1"_s,       u"3"_s,     u"1.234,56"_s, u"10/03/2011"_s, u"25/02/2011"_s};

// A preview window over a sheet of its own (the given texts, or the stored empty ones),
// with every dialog and service answered by a double.
struct Preview
{
    // Members are initialised in this order and destroyed in reverse. The session is made from the
    // environment and the window is handed the report and the session, so the window must stay
    // last: it is built after them and goes before them.
    FakeEnvironment env;
    ReportSession session;
    SheetReport report;
    PreviewWindow window;

    // The report is filled inside the window's initialiser, by which time the report member
    // exists, so the window is constructed over a sheet that already has its texts. An empty
    // settings path is passed on as it is to the environment.
    explicit Preview(const QStringList& texts = {}, const QString& engineSettingsPath = {})
        : session(env.session(engineSettingsPath)), window(filled(report, texts), session)
    {
    }

    // The print dialog answers OK with a print to the PDF file `path`, the one installed
    // printer being "Laser".
    void printsTo(const QString& path)
    {
        // An installed printer is needed first, because with none the window shows an error and
        // never opens the print dialog. The path is captured by value, so the answer stays usable
        // after this function returns.
        env.printers = {u"Laser"_s};
        env.dialogs->printAnswer = [path](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return true;
        };
    }

private:
    // Returns the report it was given, so that it can be used inside an initialiser. With no texts
    // the report is left untouched and keeps its stored empty ones.
    static SheetReport& filled(SheetReport& report, const QStringList& texts)
    {
        if (!texts.isEmpty())
            setVariables(report, texts);
        return report;
    }
};

// Where a built page's ink lies on its paper, in millimetres from the paper's top-left
// corner: the page drawn as the printer and the PDF writer draw it, 10 pixels a millimetre.
struct PaperInk
{
    // Stays at -1 if no dark pixel is found, so a blank page cannot be mistaken for one with ink
    // at the edge.
    double top = -1;        // the topmost ink
    double left = -1;       // the leftmost ink
    QList<double> ruleTops; // rows of ink over 150 mm long, top to bottom
};

// Renders the page to an image and scans it row by row from the top. At 10 pixels a millimetre, A4
// becomes 2100 by 2970 pixels, and a pixel index divided by 10 is a position in millimetres, to a
// tenth.
PaperInk paperInk(const LaidOutPage& page, QSizeF paperMm)
{
    constexpr double pixelsPerMm = 10;
    QImage image((paperMm * pixelsPerMm).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter has a block of its own so that it is destroyed, and painting has ended,
        // before the pixels are read. The scale comes to 10 / 3.77953, about 2.65 pixels for one
        // template unit.
        QPainter painter(&image);
        paintPage(painter, page, 1, pixelsPerMm / 3.77953); // template units: 3.77953 a millimetre
    }
    PaperInk ink;
    bool inRule = false;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int dark = 0;
        for (int x = 0; x < image.width(); ++x) {
            // Pixels of grey 128 or lighter count as paper, so faint smoothing at the edges of
            // letters and lines does not shift the measured position.
            if (qGray(row[x]) >= 128)
                continue;
            ++dark;
            if (ink.left < 0 || x / pixelsPerMm < ink.left)
                ink.left = x / pixelsPerMm;
        }
        if (dark > 0 && ink.top < 0)
            ink.top = y / pixelsPerMm;
        // The dark pixels of the row are counted in total: more than 1500 of the 2100 across an A4
        // page make a rule, which an ordinary line of text does not reach.
        const bool rule = dark > 150 * pixelsPerMm;
        // Only the first row of a run is recorded. A rule covering rows 393 to 395 gives the
        // single entry 39.3, and the flag resets at the first row that is not a rule.
        if (rule && !inRule)
            ink.ruleTops << y / pixelsPerMm;
        inRule = rule;
    }
    return ink;
}
} // namespace

// Each test makes its own window and fakes; only the message list and the saved handler belong to
// the class, and both are set anew before every test and every data row.
class TestPreviewWindow : public QObject
{
    Q_OBJECT

    QList<MessageRequest> m_messages;
    // The handler that was active before the test, kept so that cleanup can put it back.
    MessageHandler m_previous;

private slots:
    void init()
    {
        m_messages.clear();
        // Collecting the requests replaces showing a message box, which would wait for a click and
        // block the test.
        m_previous = setMessageHandler([this](QWidget*, const MessageRequest& r) { m_messages << r; });
    }
    // Qt Test calls this even after a failed check, so a handler that refers to this object or to
    // a test's local variables does not stay installed for the next test.
    void cleanup() { setMessageHandler(m_previous); }

    // Walks the tool bar in order and compares names, so an added, missing or moved tool fails.
    // The buttons show icons only, which is why each action must also have a tool tip.
    void offersExactlyItsTools()
    {
        Preview p;
        PreviewWindow& window = p.window;
        QCOMPARE(window.windowTitle(), u"Visualizar"_s);
        auto* bar = window.findChild<QToolBar*>(u"toolBar"_s);
        QVERIFY(bar);
        QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QStringList tools;
        for (QAction* a : bar->actions()) {
            if (a->isSeparator())
                continue;
            // The zoom list sits in the tool bar as a widget, so its name is read from the combo
            // box and not from the action that hosts it. For ordinary actions the widget is a tool
            // button and the cast gives null.
            if (auto* w = bar->widgetForAction(a); qobject_cast<QComboBox*>(w)) {
                tools << w->objectName();
                continue;
            }
            tools << a->objectName();
            QVERIFY2(!a->toolTip().isEmpty(), qPrintable(a->objectName()));
        }
        QCOMPARE(tools, (QStringList{u"actionPrint"_s, u"actionExportPdf"_s, u"actionZoomIn"_s, u"zoomBox"_s,
                                     u"actionZoomOut"_s, u"actionFullScreen"_s, u"actionPageSetup"_s,
                                     u"actionClose"_s}));
        QCOMPARE(window.action(u"actionPrint"_s)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
        QCOMPARE(window.zoom(), 1.0);
        QCOMPARE(zoomBox(window)->currentText(), u"100%"_s);
    }

    // The close action has two roles, told apart by its text: Cancelar while pages are being
    // built, Fechar before and after. One round of events is enough to start the build but not to
    // finish it, so both states can be seen.
    void buildsInsideItsLoopThenShowsPageOneOfOne()
    {
        Preview p;
        PreviewWindow& window = p.window;
        QCOMPARE(closeText(window), u"Fechar"_s);
        window.show();
        QCoreApplication::processEvents(); // the build's first step: the window is up
        QCOMPARE(closeText(window), u"Cancelar"_s);
        QVERIFY(isBuilding(window));
        // Keeps the event loop running until the build is done; without that the later build steps
        // would not get their turn.
        QTRY_VERIFY(hasBuilt(window));
        QCOMPARE(closeText(window), u"Fechar"_s);
        QCOMPARE(window.statusText(), u"Página 1 de 1"_s);
        QCOMPARE(shownPages(window).pages.size(), size_t(1));
        QVERIFY(m_messages.isEmpty());
        QVERIFY(window.isVisible());
        window.action(u"actionClose"_s)->trigger();
        QVERIFY(!window.isVisible());
    }

    void cancelStopsTheBuildAndKeepsTheWindow_data()
    {
        QTest::addColumn<bool>("byEsc");
        QTest::newRow("close button") << false;
        QTest::newRow("Esc") << true;
    }
    // Esc and the close action must do the same thing. The first press only stops the build and
    // the window stays; once nothing is being built, the next Esc closes it.
    void cancelStopsTheBuildAndKeepsTheWindow()
    {
        QFETCH(bool, byEsc);
        Preview p;
        PreviewWindow& window = p.window;
        window.show();
        QCoreApplication::processEvents();
        QVERIFY(isBuilding(window));
        if (byEsc)
            QTest::keyClick(&window, Qt::Key_Escape);
        else
            window.action(u"actionClose"_s)->trigger();
        QVERIFY(window.isVisible()); // stopping the build does not close
        // The build ends in the event loop, not inside the key press or trigger, so the test waits
        // for it. The check after it tells a cancelled build from one that simply finished.
        QTRY_VERIFY(!isBuilding(window));
        QVERIFY(!hasBuilt(window));
        QCOMPARE(closeText(window), u"Fechar"_s);
        QVERIFY(window.isVisible());
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    void zoomToolsAndList()
    {
        Preview p;
        PreviewWindow& window = p.window;
        window.resize(1000, 800);
        QVERIFY(showBuilt(window));
        QAction* in = window.action(u"actionZoomIn"_s);
        QAction* out = window.action(u"actionZoomOut"_s);
        in->trigger();
        QCOMPARE(window.zoom(), 1.25);
        // Four steps take 1.25 down to 0.25; the other six must stay at that floor.
        for (int i = 0; i < 10; ++i)
            out->trigger();
        QCOMPARE(window.zoom(), 0.25);
        QCOMPARE(zoomBox(window)->currentText(), u"25%"_s);
        QComboBox* box = zoomBox(window);
        box->setCurrentIndex(box->findText(u"200%"_s));
        // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so
        // the test emits it by hand to make the window react.
        emit box->activated(box->currentIndex());
        QCOMPARE(window.zoom(), 2.0);
        box->setCurrentIndex(box->findText(u"Largura da página"_s));
        emit box->activated(box->currentIndex());
        const double widthZoom = window.zoom();
        QVERIFY(widthZoom > 0.25 && widthZoom < 2.0);
        box->setCurrentIndex(box->findText(u"Página inteira"_s));
        emit box->activated(box->currentIndex());
        QVERIFY(window.zoom() < widthZoom); // 800 px high shows less than the width allows
        in->trigger();                      // from a fitted zoom, the next 25 % step
        // Multiples of 0.25 are exact in binary, so the remainder can be compared with zero
        // without a tolerance.
        QCOMPARE(std::fmod(window.zoom(), 0.25), 0.0);
    }

    // Hiding the tool bar must not disable its shortcuts. A printer is listed so that Ctrl+P gets
    // as far as the print dialog, where the call is counted. Esc then brings the tool bar back and
    // leaves the window open.
    void fullScreenHidesToolbarAndStatusLine()
    {
        Preview p;
        PreviewWindow& window = p.window;
        QVERIFY(showBuilt(window));
        p.env.printers = {u"Laser"_s};
        auto* bar = window.findChild<QToolBar*>(u"toolBar"_s);
        window.action(u"actionFullScreen"_s)->trigger();
        QVERIFY(!bar->isVisible());
        // Ctrl+P still prints with the tool bar hidden.
        QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(p.env.dialogs->printCalls.size(), 1);
        QTest::keyClick(&window, Qt::Key_Escape); // Esc leaves full screen first
        QVERIFY(window.isVisible());
        QVERIFY(bar->isVisible());
    }

    void showReportIsModalMaximisedAndReturnsOnClose()
    {
        FakeEnvironment env;
        ReportSession session = env.session();
        SheetReport report;
        // Looked at inside the modal loop, checked once it has ended: a failed check must
        // not leave the window open.
        bool seen = false;
        QString title;
        Qt::WindowModality modality = Qt::NonModal;
        bool maximised = false;
        QRect screen, restored;
        bool built = false;
        // showReport does not return until its window is closed, so the inspection is queued
        // beforehand and runs from the modal event loop. Values are copied out because the window
        // belongs to that call.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* window = qobject_cast<PreviewWindow*>(modal);
            // If some other modal window came up, it is closed so that the loop can end; seen
            // stays false and the test fails below.
            if (!window) {
                if (modal)
                    modal->close();
                return;
            }
            seen = true;
            title = window->windowTitle();
            modality = window->windowModality();
            maximised = window->windowState() & Qt::WindowMaximized;
            screen = window->screen()->availableGeometry();
            // The geometry the window would have when not maximised, which is what the size and
            // centring checks need.
            restored = window->normalGeometry();
            // Waits inside the modal loop for the build to finish. Only then does the close action
            // close the window; during a build it would just cancel.
            built = QTest::qWaitFor([&] { return hasBuilt(*window); });
            window->action(u"actionClose"_s)->trigger();
        });
        showReport(nullptr, report, session);
        QVERIFY(seen);
        QCOMPARE(title, u"Visualizar"_s);
        QCOMPARE(modality, Qt::ApplicationModal);
        QVERIFY(maximised);
        // Restored, it takes most of the screen, centred.
        QVERIFY2(restored.width() >= screen.width() * 0.7 && restored.height() >= screen.height() * 0.7,
                 qPrintable(u"%1 x %2"_s.arg(restored.width()).arg(restored.height())));
        // Two pixels of slack absorb the rounding of centres to whole pixels when a width or
        // height is even.
        QVERIFY(std::abs(restored.center().x() - screen.center().x()) <= 2);
        QVERIFY(std::abs(restored.center().y() - screen.center().y()) <= 2);
        QVERIFY(built);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // ---- print ----

    void noPrinterIsTold()
    {
        // The fake environment lists no printer unless a test sets one, which is the state this
        // test needs.
        Preview p;
        QVERIFY(showBuilt(p.window));
        p.window.action(u"actionPrint"_s)->trigger();
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.first().caption, u"Erro"_s);
        QCOMPARE(m_messages.first().text, u"Nenhuma impressora instalada no sistema"_s);
        QVERIFY(p.env.dialogs->printCalls.isEmpty());
        QVERIFY(p.window.isVisible()); // the preview stays
    }

    // The dialog double sets three copies and then cancels. The second call must again start from
    // one collated copy of all pages, which shows that the first dialog's settings were not
    // carried over.
    void printDialogStartsFromOneCollatedCopyOfAllPages()
    {
        Preview p;
        p.env.printers = {u"Laser"_s};
        QVERIFY(showBuilt(p.window));
        p.env.dialogs->printAnswer = [](QPrinter& printer) {
            printer.setCopyCount(3); // the dialog's changes never outlive the job
            return false;
        };
        p.window.action(u"actionPrint"_s)->trigger();
        p.window.action(u"actionPrint"_s)->trigger();
        QCOMPARE(p.env.dialogs->printCalls.size(), 2);
        for (const PrintDialogCall& call : p.env.dialogs->printCalls) {
            QCOMPARE(call.copies, 1);
            QVERIFY(call.collate);
            QCOMPARE(call.range, QPrinter::AllPages);
            QCOMPARE(call.pageCount, 1);
        }
        // Cancel printed nothing and chose no printer for the run
        QVERIFY(p.env.dialogs->progressTexts.isEmpty());
        QVERIFY(!p.session.printerName);
        QVERIFY(m_messages.isEmpty());
    }

    // Prints to a PDF and reads its text back, so the check covers what was really drawn. The
    // message, progress and file checks come before the skip and so also count where PDF text
    // cannot be read.
    void printToFileDrawsThePage()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath(u"impresso.pdf"_s);
        Preview p(kSample);
        QVERIFY(showBuilt(p.window));
        p.printsTo(out);
        p.window.action(u"actionPrint"_s)->trigger();
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(p.env.dialogs->progressTexts, QStringList{u"Imprimindo página 1"_s});
        QVERIFY(QFile::exists(out));
        if (const char* why = pdfTextUnavailable())
            QSKIP(why);
        const QString text = pdfText(out);
        for (const QString& value : kSample)
            QVERIFY2(text.contains(value), qPrintable(value));
        QVERIFY(text.contains(u"Pág: 1/1"_s));
    }

    // Cancel pressed as the progress window first asks: no job starts, so nothing reaches
    // the printer, not even an empty page.
    void cancelInTheProgressWindowStopsPrinting()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath(u"x.pdf"_s);
        Preview p(kSample);
        p.printsTo(out);
        // Zero cancels at the first question of the progress window. Its text for page 1 has been
        // shown by then, yet neither the PDF nor any other file may appear in the folder.
        p.env.dialogs->cancelProgressAfter = 0;
        QVERIFY(showBuilt(p.window));
        p.window.action(u"actionPrint"_s)->trigger();
        QCOMPARE(p.env.dialogs->printCalls.size(), 1);
        QCOMPARE(p.env.dialogs->progressTexts, QStringList{u"Imprimindo página 1"_s});
        QCOMPARE(p.env.dialogs->openProgress, 0);
        QVERIFY(m_messages.isEmpty());
        QVERIFY2(!QFile::exists(out), qPrintable(u"printed: "_s + pdfText(out)));
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // Values must reach the paper as typed: single and doubled apostrophes unchanged, and text in
    // square brackets printed literally. The null text stands for a field without a value.
    void apostrophesAndEmptyTextsPrintExactly()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath(u"impresso.pdf"_s);
        QStringList texts = kSample;
        texts[1] = u"D'Ávila ''dupla''"_s;
        texts[3] = QString();
        texts[4] = u"[Ano]"_s;
        Preview p(texts);
        p.printsTo(out);
        QVERIFY(showBuilt(p.window));
        QVERIFY(m_messages.isEmpty());
        p.window.action(u"actionPrint"_s)->trigger();
        if (const char* why = pdfTextUnavailable())
            QSKIP(why);
        const QString text = pdfText(out);
        QVERIFY2(text.contains(u"D'Ávila ''dupla''"_s), qPrintable(text));
        QVERIFY(text.contains(u"[Ano]"_s));
        // the empty value's row shows its label only
        const auto lines = text.split(u'\n');
        // Another row's label also contains "Tributo:", so lines with "Sub" are left out. What
        // remains must be the bare label, since its value was the empty text at index 3.
        const auto row = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
            return l.contains(u"Tributo:"_s) && !l.contains(u"Sub"_s);
        });
        QVERIFY(row != lines.end());
        QCOMPARE(row->trimmed(), u"Tributo:"_s);
    }

    void twoPressesGiveTheSameSheetButForDateAndTime()
    {
        QStringList sheets[2];
        for (int press = 0; press < 2; ++press) {
            Preview p(kSample);
            // The clock is moved before the window is shown, because the build reads it. The first
            // press adds nothing and the second 3725 seconds, which is 1 h 2 min 5 s.
            p.env.clock = p.env.clock.addSecs(press * 3725);
            QVERIFY(showBuilt(p.window));
            for (const PageText& t : shownPages(p.window).pages.front().texts)
                sheets[press] << t.text;
        }
        QCOMPARE(sheets[0].size(), sheets[1].size());
        QStringList differing;
        // Texts are compared by position, which is valid because the sizes were found equal just
        // before. A single text may differ, the one that holds the time.
        for (int i = 0; i < sheets[0].size(); ++i)
            if (sheets[0][i] != sheets[1][i])
                differing << sheets[1][i];
        QCOMPARE(differing.size(), 1);
        // 16:58:03 + 1 h 2 min 5 s, as the C locale writes it; under it Wine's regional
        // settings are those of English (United States).
        const QString time = SystemConventions::twelveHourClock ? u"6:00:08 PM"_s : u"18:00:08"_s;
        QVERIFY2(differing.first().contains(time), qPrintable(differing.first()));
    }

    // ---- export ----

    void exportAsksOptionsThenFileAndKeepsChoices()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"boleto.pdf"_s);
        Preview p(kSample);
        FakeReportDialogs& dialogs = *p.env.dialogs;
        QVERIFY(showBuilt(p.window));
        dialogs.saveAnswer = path;
        // The double records the choices as they were offered and then applies this edit. That is
        // why the first recorded call still shows embeddedFonts as false.
        dialogs.exportEdit = [](PdfExportChoices& c) { c.options.embeddedFonts = true; };
        p.window.action(u"actionExportPdf"_s)->trigger();

        QCOMPARE(dialogs.exportCalls.size(), 1);
        const PdfExportChoices first = dialogs.exportCalls.first();
        QCOMPARE(first.pageChoice, PageChoice::All);
        QVERIFY(first.options.compressed);
        QVERIFY(!first.options.embeddedFonts);
        QVERIFY(!first.options.printOptimized);
        QVERIFY(!first.options.outline);
        QVERIFY(!first.options.background);
        QVERIFY(!first.options.openAfterExport);
        // a visible name in the (writable) working directory: tst_exportproposal; on Windows,
        // where a leading dot hides nothing, the engine's own
        const QString name = SystemConventions::leadingDotHides ? u"boleto-1234567.pdf"_s : u".pdf"_s;
        QCOMPARE(dialogs.proposedNames, QStringList{QDir::current().filePath(name)});
        QCOMPARE(dialogs.progressTexts, QStringList{u"Exportando página 1"_s});

        QVERIFY(m_messages.isEmpty());
        QVERIFY(QFile::exists(path));
        if (const char* why = pdfTextUnavailable())
            QSKIP(why);
        const QString text = pdfText(path);
        for (const QString& value : kSample)
            QVERIFY2(text.contains(value), qPrintable(value));
        QVERIFY(text.contains(u"Pág: 1/1"_s));
        QVERIFY(p.env.openedFiles.isEmpty());

        // the next export starts from the choices made and proposes the file just written
        dialogs.exportEdit = [](PdfExportChoices& c) { c.options.openAfterExport = true; };
        // The second export offers embeddedFonts as already set, left from the first, and proposes
        // the path written then. This time the file is opened, and the list of opened files holds
        // it once because the first export opened nothing.
        p.window.action(u"actionExportPdf"_s)->trigger();
        QVERIFY(dialogs.exportCalls.last().options.embeddedFonts);
        QCOMPARE(dialogs.proposedNames.last(), path);
        QCOMPARE(p.env.openedFiles, QStringList{path});
    }

    void exportToAnUnwritableFolderIsToldAndWritesNothing()
    {
        QTemporaryDir dir;
        // a folder that is a plain file: no one can create anything inside it
        const QString blocker = dir.filePath(u"arquivo"_s);
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString path = blocker + u"/boleto.pdf"_s;
        Preview p;
        QVERIFY(showBuilt(p.window));
        p.env.dialogs->saveAnswer = path;
        // Starts at -1 so that a handler that was never called cannot pass for a closed progress
        // window, which is 0.
        int progressOpenAtMessage = -1;
        // Replaces the handler set by init with one that also notes how many progress windows are
        // open at the moment of the message. The state at the end of the export could not show
        // that order.
        setMessageHandler([&](QWidget*, const MessageRequest& r) {
            m_messages << r;
            progressOpenAtMessage = p.env.dialogs->openProgress;
        });
        p.window.action(u"actionExportPdf"_s)->trigger();
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.first().caption, u"Erro"_s);
        QCOMPARE(m_messages.first().text, u"Cannot create file "_s + path);
        QCOMPARE(progressOpenAtMessage, 0); // "Exportando" is gone before the error box
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{u"arquivo"_s});
        QVERIFY(p.session.lastPdfFile.isEmpty()); // nothing was written to propose next time
        QVERIFY(p.window.isVisible());
    }

    void cancelInEitherDialogWritesNothing_data()
    {
        QTest::addColumn<bool>("cancelOptions");
        QTest::newRow("export dialog") << true;
        QTest::newRow("save dialog") << false;
    }
    // Cancelling the options must keep the save dialog from being asked at all, hence no proposed
    // name in that row and one in the other. Neither row may leave a file, a message or a
    // remembered path.
    void cancelInEitherDialogWritesNothing()
    {
        QFETCH(bool, cancelOptions);
        QTemporaryDir dir;
        Preview p;
        FakeReportDialogs& dialogs = *p.env.dialogs;
        QVERIFY(showBuilt(p.window));
        dialogs.exportAccepted = !cancelOptions;
        // The edit marks the choices so that they can be traced. Cancelled in the export dialog it
        // is lost; accepted there and cancelled in the save dialog it stays in the session.
        dialogs.exportEdit = [](PdfExportChoices& c) { c.options.background = true; };
        dialogs.saveAnswer = std::nullopt;
        p.window.action(u"actionExportPdf"_s)->trigger();
        QCOMPARE(dialogs.proposedNames.size(), cancelOptions ? 0 : 1);
        QVERIFY(dialogs.progressTexts.isEmpty());
        QVERIFY(m_messages.isEmpty());
        QVERIFY(QDir(dir.path()).isEmpty());
        QVERIFY(p.session.lastPdfFile.isEmpty());
        // choices cancelled in the export dialog are not kept
        QCOMPARE(p.session.pdfChoices.options.background, !cancelOptions);
    }

    // ---- page settings ----

    void pageSettingsForTheBuiltPageOnly()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(u"report-engine.ini"_s);
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Form.TfrxDesignerForm]\nUnits=1\n");
        // Closed here so that the setting is on disk before the window reads it; the value 1 makes
        // the page dialog work in inches.
        file.close();
        Preview p({}, ini);
        const PageSetup stored = p.report.pageSetup();
        QVERIFY(showBuilt(p.window));
        // A build reads the clock, so the number of reads shows whether the pages were built
        // again.
        const int reads = p.env.clockReads;
        // The second value says whether the change is for all pages. With false, only the page
        // already built takes the new margin, while the report and the session stay as they were.
        PageSetupChoice choice{stored, false};
        choice.setup.leftMm = 30;
        p.env.dialogs->pageSetupAnswer = choice;
        p.window.action(u"actionPageSetup"_s)->trigger();
        QCOMPARE(p.env.dialogs->pageSetupUnits, QList<MeasureUnit>{MeasureUnit::Inches});
        QCOMPARE(shownPages(p.window).pages.front().setup.leftMm, 30.0);
        QCOMPARE(p.env.clockReads, reads); // no rebuild
        QCOMPARE(p.report.pageSetup().leftMm, stored.leftMm);
        QVERIFY(!p.session.allPagesSetup);
    }

    // Three windows in turn: the first changes the settings for all pages, the second shares its
    // session and must start with them, and the third has a new session and must be back at the
    // stored ones.
    void pageSettingsForAllPagesLastTheRun()
    {
        {
            Preview p;
            QVERIFY(showBuilt(p.window));
            QCOMPARE(p.env.dialogs->pageSetupUnits.size(), 0);
            PageSetup changed = p.report.pageSetup();
            changed.leftMm = 25;
            changed.topMm = 20;
            p.env.dialogs->pageSetupAnswer = PageSetupChoice{changed, true};
            const int reads = p.env.clockReads;
            p.window.action(u"actionPageSetup"_s)->trigger();
            QCOMPARE(p.env.dialogs->pageSetupUnits, QList<MeasureUnit>{MeasureUnit::Centimetres});
            // A change for all pages starts a new build in the event loop, so the pages are looked
            // at only once it has ended. The single extra clock read shows that it ran exactly
            // once.
            QTRY_VERIFY(!isBuilding(p.window));
            QCOMPARE(p.env.clockReads, reads + 1); // rebuilt
            QCOMPARE(shownPages(p.window).pages.front().setup.leftMm, 25.0);
            p.window.close();

            // the next sheet of the run keeps them
            PreviewWindow next(p.report, p.session);
            QVERIFY(showBuilt(next));
            const LaidOutPage& page = shownPages(next).pages.front();
            QCOMPARE(page.setup.leftMm, 25.0);
            QCOMPARE(page.setup.topMm, 20.0);
            // The page's contents moved with the margins, 10 mm right and 10 mm down from
            // where the stored ones put them; the footer keeps to the unchanged bottom one.
            const PaperInk ink = paperInk(page, QSizeF(210, 297));
            QVERIFY2(std::abs(ink.left - 25.94) <= 0.3, qPrintable(QString::number(ink.left)));   // Line2
            QVERIFY2(ink.top >= 20.68 && ink.top <= 22.68, qPrintable(QString::number(ink.top))); // Memo1
            // The two upper rules move with the top margin, from 29.32 to 39.32 and from 35.91 to
            // 45.91. The third belongs to the footer and is expected at 280.00 both here and with
            // the stored margins.
            QCOMPARE(ink.ruleTops.size(), 3);
            QVERIFY2(std::abs(ink.ruleTops[0] - 39.32) <= 0.3, qPrintable(QString::number(ink.ruleTops[0])));
            QVERIFY2(std::abs(ink.ruleTops[1] - 45.91) <= 0.3, qPrintable(QString::number(ink.ruleTops[1])));
            QVERIFY2(std::abs(ink.ruleTops[2] - 280.00) <= 0.3, qPrintable(QString::number(ink.ruleTops[2])));
        }
        // a fresh start: the stored settings are back, and the contents where they put them
        Preview p;
        QVERIFY(showBuilt(p.window));
        const LaidOutPage& page = shownPages(p.window).pages.front();
        QCOMPARE(page.setup.leftMm, 15.0);
        QCOMPARE(page.setup.topMm, 10.0);
        // The same measurements with margins of 15 and 10 mm give the baseline: the left edge is
        // at 15.94 here against 25.94 above, so the contents really moved by the 10 mm and not
        // just the numbers in the setup.
        const PaperInk ink = paperInk(page, QSizeF(210, 297));
        QVERIFY2(std::abs(ink.left - 15.94) <= 0.3, qPrintable(QString::number(ink.left)));
        QVERIFY2(ink.top >= 10.68 && ink.top <= 12.68, qPrintable(QString::number(ink.top)));
        QCOMPARE(ink.ruleTops.size(), 3);
        QVERIFY2(std::abs(ink.ruleTops[0] - 29.32) <= 0.3, qPrintable(QString::number(ink.ruleTops[0])));
        QVERIFY2(std::abs(ink.ruleTops[1] - 35.91) <= 0.3, qPrintable(QString::number(ink.ruleTops[1])));
        QVERIFY2(std::abs(ink.ruleTops[2] - 280.00) <= 0.3, qPrintable(QString::number(ink.ruleTops[2])));
    }
};

// Supplies main() with the application object that widgets need, then runs the slots above in the
// order of their declaration.
QTEST_MAIN(TestPreviewWindow)
#include "tst_previewwindow.moc"
