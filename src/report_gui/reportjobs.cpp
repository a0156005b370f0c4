#include "report_gui/reportjobs.h"

#include "report/pagegeometry.h"
#include "report/pagepainter.h"
#include "report/pdfexport.h"
#include "report/pdfname.h"
#include "report/printingsystem.h"

#include "common/failure.h"
#include "common_gui/messagebox.h"

#include <QDir>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tervano::report {

namespace {
const QString kErrorCaption = u"Erro"_s;
// Template units are 1/96 inch.
constexpr double kUnitsPerInch = 96.0;
} // namespace

QPageLayout paperLayout(const PageSetup& setup)
{
    const PagePaper paper = pagePaper(setup);
    return QPageLayout(paper.size, paper.orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

namespace {
// Whether the printer's driver lists the paper or takes custom sizes; a queue without a
// driver (raw) and a file take any paper.
bool printerTakes(const QPrinter& printer, const QPageSize& size)
{
    if (printer.outputFormat() != QPrinter::NativeFormat)
        return true;
    const QPrinterInfo info(printer);
    const QList<QPageSize> listed = info.supportedPageSizes();
    if (listed.isEmpty() || info.supportsCustomPageSizes())
        return true;
    const QSizeF wanted = size.size(QPageSize::Millimeter);
    return std::any_of(listed.begin(), listed.end(), [&](const QPageSize& paper) {
        const QSizeF sides = paper.size(QPageSize::Millimeter);
        return std::abs(sides.width() - wanted.width()) < 0.5 &&
               std::abs(sides.height() - wanted.height()) < 0.5;
    });
}
} // namespace

bool setPrinterPaper(QPrinter& printer, const PageSetup& setup)
{
    const PagePaper paper = pagePaper(setup);
    if (!printerTakes(printer, paper.size))
        return false;
    printer.setFullPage(true);
    // Orientation first: the driver's margins for the size are then taken for the paper
    // as it lies.
    if (!printer.setPageOrientation(paper.orientation) || !printer.setPageSize(paper.size))
        return false;
    // Drawing starts at the paper's corner only without margins: Windows' print engine puts
    // its origin at the margins' corner even on the whole paper, and the driver's margins
    // are those of its printable area.
    if (!printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter))
        return false;
    const QPageLayout result = printer.pageLayout();
    const QSizeF laidOut = result.fullRect(QPageLayout::Millimeter).size();
    const auto sameSize = [&](QSizeF sides) {
        return std::abs(sides.width() - paper.laidOutMm.width()) < 0.5 &&
               std::abs(sides.height() - paper.laidOutMm.height()) < 0.5;
    };
    if (result.orientation() != paper.orientation || !sameSize(laidOut))
        return false;
    if (printer.outputFormat() != QPrinter::NativeFormat)
        return true;
    // The printer's page layout repeats what it was asked; where the system can tell, the
    // driver says which paper it will really feed.
    PaperRequest request;
    request.systemPaperCode = paper.size.id() == QPageSize::Custom ? 0 : paper.size.windowsId();
    request.portraitMm = paper.size.size(QPageSize::Millimeter);
    request.landscape = paper.orientation == QPageLayout::Landscape;
    const auto fed = printerPaperMm(printer.printerName(), request);
    return !fed || sameSize(*fed);
}

PrintStartCause printStartCause(const QPrinter& printer)
{
    if (!printer.outputFileName().isEmpty())
        return PrintStartCause::OutputFile;
    if (!printer.isValid())
        return PrintStartCause::PrinterUnavailable;
    if (printer.printerState() == QPrinter::Error)
        return PrintStartCause::PrinterError;
    return PrintStartCause::Refused;
}

QString printStartFailedMessage(const QString& printerName, PrintStartCause cause, const QString& outputFile)
{
    switch (cause) {
    case PrintStartCause::OutputFile:
        return u"Não foi possível iniciar a impressão: o arquivo \"%1\" não pôde ser criado. Escolha outra "
               u"pasta "
               u"ou outro nome"_s.arg(QDir::toNativeSeparators(outputFile));
    case PrintStartCause::PrinterUnavailable:
        return u"Não foi possível iniciar a impressão: a impressora %1 não está disponível (desligada, "
               u"desconectada ou removida do sistema). Verifique a impressora ou escolha outra"_s.arg(
                   printerName);
    case PrintStartCause::PrinterError:
        return u"Não foi possível iniciar a impressão: a impressora %1 informou um erro. Verifique papel, "
               u"tampa e conexão da impressora ou escolha outra"_s.arg(printerName);
    case PrintStartCause::Refused:
        break;
    }
    return u"Não foi possível iniciar a impressão: o sistema de impressão recusou o trabalho para a "
           u"impressora "
           u"%1. Tente novamente; se o erro continuar, avise o suporte de informática"_s.arg(printerName);
}

QString paperRefusedMessage(const QString& printerName, const PageSetup& setup)
{
    const PagePaper paper = pagePaper(setup);
    const QSizeF sides = paper.size.size(QPageSize::Millimeter);
    const QString name = paper.size.id() == QPageSize::Custom
                             ? u"%1 × %2 mm"_s.arg(QLocale().toString(sides.width(), 'g', 5),
                                                   QLocale().toString(sides.height(), 'g', 5))
                             : paper.size.name();
    return u"A impressora %1 não aceita o papel %2 em %3. Escolha outra impressora ou outro papel."_s.arg(
        printerName, name, setup.landscape ? u"paisagem"_s : u"retrato"_s);
}

std::vector<int> chosenPrintPages(const QPrinter& printer, int pageCount, int currentPage)
{
    std::vector<int> pages;
    switch (printer.printRange()) {
    case QPrinter::PageRange:
        for (int p = std::max(1, printer.fromPage()); p <= std::min(pageCount, printer.toPage()); ++p)
            pages.push_back(p);
        break;
    case QPrinter::CurrentPage:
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

bool paintPagesOn(QPrinter& printer, const PreparedReport& report, const std::vector<int>& pages,
                  JobProgress* progress)
{
    if (pages.empty())
        return true;
    const int total = static_cast<int>(report.pages.size());
    // Every paper is checked before anything is sent, so a refused one prints nothing.
    for (const int number : pages)
        if (!setPrinterPaper(printer, report.pages[number - 1].setup))
            throw common::Failure(paperRefusedMessage(printer.printerName(), report.pages[number - 1].setup));
    const PageSetup& firstPaper = report.pages[pages.front() - 1].setup;
    if (!setPrinterPaper(printer, firstPaper))
        throw common::Failure(paperRefusedMessage(printer.printerName(), firstPaper));
    // The job starts with its first page: a cancel before it sends nothing, not even an
    // empty page.
    QPainter painter;
    int copies = 1; // known once the job has started
    for (int copy = 0; copy < copies; ++copy) {
        for (const int number : pages) {
            if (progress && !progress->step(u"Imprimindo página %1"_s.arg(number))) {
                if (painter.isActive())
                    painter.end();
                return false;
            }
            const LaidOutPage& page = report.pages[number - 1];
            if (!painter.isActive()) {
                if (!painter.begin(&printer))
                    throw common::Failure(printStartFailedMessage(
                        printer.printerName(), printStartCause(printer), printer.outputFileName()));
                copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
            } else {
                if (!setPrinterPaper(printer, page.setup)) {
                    painter.end();
                    throw common::Failure(paperRefusedMessage(printer.printerName(), page.setup));
                }
                printer.newPage();
            }
            // The device's origin may lie at the driver's margins rather than at the
            // paper's corner: draw from the paper's corner, at the true scale.
            const QPointF paperCorner = printer.paperRect(QPrinter::DevicePixel).topLeft() -
                                        printer.pageRect(QPrinter::DevicePixel).topLeft();
            const double scale = printer.resolution() / kUnitsPerInch;
            paintPage(painter, page, total, scale, paperCorner);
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
        common::showMessage(parent, kErrorCaption, u"Nenhuma impressora instalada no sistema"_s);
        return;
    }
    if (report.pages.empty())
        return;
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
    // The dialog's page settings start from the sheet's paper; a printer that cannot take
    // it is told about after the dialog, once the printer is final.
    setPrinterPaper(printer, report.pages.front().setup);

    const int pageCount = static_cast<int>(report.pages.size());
    // Cancel leaves the printer that was current before the dialog.
    if (!services.dialogs->print(parent, printer, pageCount))
        return;
    if (printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty())
        session.printerName = printer.printerName();

    const auto pages = chosenPrintPages(printer, pageCount, currentPage);
    auto progress = services.dialogs->progress(parent, u"Imprimindo"_s);
    try {
        paintPagesOn(printer, report, pages, progress.get());
    } catch (const common::Failure& failure) {
        progress.reset(); // the progress window goes before the error box
        common::showMessage(parent, kErrorCaption, failure.message());
    }
}

void exportReport(QWidget* parent, const PreparedReport& report, int currentPage, ReportSession& session,
                  const QString& nossoNumero)
{
    const ReportServices& services = session.services;
    PdfExportChoices choices = session.pdfChoices;
    // The preview shows no outline, so the export never writes one.
    choices.options.outline = false;
    const int pageCount = static_cast<int>(report.pages.size());
    if (!services.dialogs->pdfExport(parent, choices, pageCount))
        return;
    session.pdfChoices = choices;

    const QString proposed =
        session.lastPdfFile.isEmpty() ? firstPdfProposal(nossoNumero) : session.lastPdfFile;
    const auto path = services.dialogs->savePdfFile(parent, proposed);
    if (!path || path->isEmpty())
        return;

    PdfExportOptions options = choices.options;
    const auto pages = exportPages(choices, pageCount, currentPage);
    if (!pages)
        return; // a range beyond the last page: nothing to write
    options.pages = *pages;
    auto progress = services.dialogs->progress(parent, u"Exportando"_s);
    std::vector<int> counted = options.pages;
    if (counted.empty())
        for (int p = 1; p <= pageCount; ++p)
            counted.push_back(p);
    for (const int number : counted)
        if (progress && !progress->step(u"Exportando página %1"_s.arg(number)))
            return; // cancelled before anything was written

    try {
        writePdf(report, *path, options, services.now());
    } catch (const common::Failure& failure) {
        progress.reset(); // the progress window goes before the error box
        common::showMessage(parent, kErrorCaption, failure.message());
        return;
    }
    progress.reset();
    session.lastPdfFile = *path;
    if (options.openAfterExport && services.openFile)
        services.openFile(*path);
}

} // namespace tervano::report
