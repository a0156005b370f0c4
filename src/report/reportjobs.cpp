/*
 * Runs the print and PDF export commands for a finished report, from the first dialog to painted
 * pages or a written file. Both jobs take their dialogs from the session's services and store what
 * the user accepted back in the session, so the next job starts from it. printReport prepares a
 * QPrinter, resolves the chosen pages and hands them to paintPagesOn, while exportReport settles
 * options, path and pages before it calls writePdf. Page numbers are 1-based throughout and
 * report.pages is 0-based, hence the "- 1" when indexing. A cancel returns quietly, and a Failure
 * from painting or writing ends in a message box.
 */
#include "report/reportjobs.h"

#include "report/pagepainter.h"
#include "report/pdfexport.h"

#include "common/failure.h"
#include "common/messagebox.h"

#include <QPageSize>
#include <QPainter>
#include <QPrinter>

using namespace Qt::StringLiterals;

namespace tervano::report {

namespace {
const QString kErrorCaption = u"Erro"_s;
// Template units are 1/96 inch.
constexpr double kUnitsPerInch = 96.0;
} // namespace

// The size is described short side first and the orientation carries the turn: a 297 x 210 mm
// setup becomes a 210 x 297 size with Landscape. Equal sides count as portrait.
QPageLayout paperLayout(const PageSetup& setup)
{
    const double shortSide = std::min(setup.paperWidthMm, setup.paperHeightMm);
    const double longSide = std::max(setup.paperWidthMm, setup.paperHeightMm);
    const QPageSize size(QSizeF(shortSide, longSide), QPageSize::Millimeter, QString(),
                         QPageSize::FuzzyMatch);
    const auto orientation =
        setup.paperWidthMm > setup.paperHeightMm ? QPageLayout::Landscape : QPageLayout::Portrait;
    return QPageLayout(size, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// The result is ascending and holds only existing pages. With three pages, a range of 2 to 9 gives
// 2 and 3, and 5 to 9 gives an empty list, which paintPagesOn treats as nothing to do.
std::vector<int> chosenPrintPages(const QPrinter& printer, int pageCount, int currentPage)
{
    std::vector<int> pages;
    switch (printer.printRange()) {
    case QPrinter::PageRange:
        for (int p = std::max(1, printer.fromPage()); p <= std::min(pageCount, printer.toPage()); ++p)
            pages.push_back(p);
        break;
    case QPrinter::CurrentPage:
        // A current page outside the report yields no page here, whereas exportPages moves it to
        // the nearest one.
        if (currentPage >= 1 && currentPage <= pageCount)
            pages.push_back(currentPage);
        break;
    case QPrinter::AllPages:
    case QPrinter::Selection:
        for (int p = 1; p <= pageCount; ++p)
            pages.push_back(p);
        break;
    }
    return pages;
}

// Returns false only when the progress reports a cancel; an empty list counts as done. Every
// number must lie between 1 and the report's page count because it indexes report.pages, which
// chosenPrintPages ensures. A null progress means the job cannot be cancelled.
bool paintPagesOn(QPrinter& printer, const PreparedReport& report, const std::vector<int>& pages,
                  JobProgress* progress)
{
    if (pages.empty())
        return true;
    const int total = static_cast<int>(report.pages.size());
    printer.setFullPage(true);
    printer.setPageLayout(paperLayout(report.pages[pages.front() - 1].setup));
    QPainter painter;
    if (!painter.begin(&printer))
        throw Failure(u"Não foi possível iniciar a impressão"_s);
    // A printer that makes copies itself receives the pages once. Otherwise the whole list is
    // repeated, so pages 1 and 2 in three copies are painted 1 2 1 2 1 2, already collated.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    bool first = true;
    for (int copy = 0; copy < copies; ++copy) {
        for (const int number : pages) {
            if (progress && !progress->step(u"Imprimindo página %1"_s.arg(number))) {
                // Pages painted before the cancel stay in the job, which end closes.
                painter.end();
                return false;
            }
            const LaidOutPage& page = report.pages[number - 1];
            // Beginning the painter already opened a page, so calling newPage before the first one
            // would put out a blank sheet.
            if (!first) {
                printer.setPageLayout(paperLayout(page.setup));
                printer.newPage();
            }
            first = false;
            // Device pixels per template unit: at 600 dpi this is 600 / 96 = 6.25, so a row 18.9
            // units high covers about 118 pixels.
            const double scale = printer.resolution() / kUnitsPerInch;
            paintPage(painter, page, total, scale, QPointF(0, 0));
        }
    }
    painter.end();
    return true;
}

void printReport(QWidget* parent, const PreparedReport& report, int currentPage, ReportSession& session)
{
    const ReportServices& services = session.services;
    const QStringList installed = services.printers.names();
    if (installed.isEmpty()) {
        showMessage(parent, kErrorCaption, u"Nenhuma impressora instalada no sistema"_s);
        return;
    }
    // The page setup below is taken from the first page, so there must be one.
    if (report.pages.empty())
        return;
    // A printer remembered in the session wins over the system default.
    const QString current = session.printerName.value_or(services.printers.defaultName());

    // Every print starts from the template's print settings: a fresh printer each time.
    QPrinter printer(QPrinter::HighResolution);
    const QString selected = printerToSelect(installed, current);
    if (!selected.isEmpty())
        printer.setPrinterName(selected);
    printer.setCopyCount(1);
    printer.setCollateCopies(true);
    printer.setPrintRange(QPrinter::AllPages);
    printer.setFromTo(0, 0);
    printer.setPageLayout(paperLayout(report.pages.front().setup));

    const int pageCount = static_cast<int>(report.pages.size());
    // Cancel leaves the printer that was current before the dialog.
    if (!services.dialogs->print(parent, printer, pageCount))
        return;
    // Only a native printer is remembered; output to a PDF file leaves the session's printer as it
    // was.
    if (printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty())
        session.printerName = printer.printerName();

    const auto pages = chosenPrintPages(printer, pageCount, currentPage);
    const auto progress = services.dialogs->progress(parent, u"Imprimindo"_s);
    try {
        paintPagesOn(printer, report, pages, progress.get());
    } catch (const Failure& failure) {
        showMessage(parent, kErrorCaption, failure.message());
    }
}

void exportReport(QWidget* parent, const PreparedReport& report, int currentPage, ReportSession& session)
{
    const ReportServices& services = session.services;
    // The dialog edits a copy, so cancelling it leaves the session's choices untouched.
    PdfExportChoices choices = session.pdfChoices;
    // The preview shows no outline, so the export never writes one.
    choices.options.outline = false;
    if (!services.dialogs->pdfExport(parent, choices))
        return;
    // Stored before the file dialog opens, so the choices survive a cancel there or a failed
    // write.
    session.pdfChoices = choices;

    const QString proposed = session.lastPdfFile.isEmpty() ? u".pdf"_s : session.lastPdfFile;
    const auto path = services.dialogs->savePdfFile(parent, proposed);
    if (!path || path->isEmpty())
        return;

    const int pageCount = static_cast<int>(report.pages.size());
    // The resolved page numbers go into this separate copy. The session keeps the choice itself,
    // which is resolved afresh against the next report.
    PdfExportOptions options = choices.options;
    const auto pages = exportPages(choices, pageCount, currentPage);
    if (!pages)
        return; // a range beyond the last page: nothing to write
    options.pages = *pages;
    const auto progress = services.dialogs->progress(parent, u"Exportando"_s);
    // An empty options.pages means all pages to the writer, but the progress needs real numbers,
    // so they are spelled out here and options.pages stays empty.
    std::vector<int> counted = options.pages;
    if (counted.empty())
        for (int p = 1; p <= pageCount; ++p)
            counted.push_back(p);
    for (const int number : counted)
        if (progress && !progress->step(u"Exportando página %1"_s.arg(number)))
            return; // cancelled before anything was written

    try {
        writePdf(report, *path, options, services.now());
    } catch (const Failure& failure) {
        showMessage(parent, kErrorCaption, failure.message());
        return;
    }
    // Reached only after writePdf returned normally, so a file that failed is neither proposed
    // next time nor opened.
    session.lastPdfFile = *path;
    if (options.openAfterExport && services.openFile)
        services.openFile(*path);
}

} // namespace tervano::report
