/*
 * Prints prepared sheets as one Qt print job and supplies the callbacks that list printers, test
 * their paper and open such a job. Opening a job settles the printer and its paper, adding sheets
 * draws their pages, and finishing closes the painter. The printer and painter are shared by all
 * the sheets of a job. Problems surface as exceptions carrying a Portuguese message.
 */
#include "cli_gui/printerjob.h"

#include "common/failure.h"
#include "report/pagepainter.h"
#include "report_gui/reportjobs.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

using namespace Qt::StringLiterals;

namespace tervano::cli {

namespace {

// Template units are 1/96 inch.
constexpr double kUnitsPerInch = 96.0;

// One job for all the sheets: each sheet's pages drawn as printReport draws them, each
// keeping its own sheet's page count.
class PrintJob : public SheetSink
{
public:
    // Refuses a bad printer or paper here, before any sheet is drawn. An empty name means the
    // system's default printer.
    explicit PrintJob(const QString& name) : m_printer(QPrinter::HighResolution)
    {
        const QStringList installed = QPrinterInfo::availablePrinterNames();
        if (installed.isEmpty())
            throw common::Failure(u"nenhuma impressora instalada no sistema"_s);
        const QString chosen = name.isEmpty() ? QPrinterInfo::defaultPrinterName() : name;
        if (chosen.isEmpty())
            throw common::Failure(
                u"não há impressora padrão; diga o nome da impressora depois de --imprimir"_s);
        // The match is exact, letter case included.
        if (!installed.contains(chosen))
            throw common::Failure(u"a impressora %1 não está instalada; as instaladas são: %2"_s.arg(
                chosen, installed.join(u", "_s)));
        m_printer.setPrinterName(chosen);
        m_printer.setCopyCount(1);
        m_printer.setDocName(u"Fichas de identificação"_s);
        if (!report::setPrinterPaper(m_printer, report::PageSetup{}))
            throw common::Failure(report::paperRefusedMessage(chosen, report::PageSetup{}));
    }

    void add(const QString&, const report::PreparedReport& sheet, const QDateTime&) override
    {
        for (const report::LaidOutPage& page : sheet.pages) {
            // The paper is set before the painter begins or the next page starts, because a page
            // takes the layout in force when it starts.
            if (!report::setPrinterPaper(m_printer, page.setup))
                throw common::Failure(report::paperRefusedMessage(m_printer.printerName(), page.setup));
            // Painting begins with the first page, so a job that receives no pages never starts
            // one.
            if (!m_painter.isActive()) {
                if (!m_painter.begin(&m_printer))
                    throw common::Failure(
                        u"não foi possível iniciar a impressão em %1"_s.arg(m_printer.printerName()));
            } else if (!m_printer.newPage()) {
                throw common::Failure(
                    u"a impressora %1 recusou uma nova página"_s.arg(m_printer.printerName()));
            }
            // The painter's origin is the corner of the printable area, so this offset leads back
            // to the paper's corner: paper at (0, 0) and printable area at (100, 100) give (-100,
            // -100).
            const QPointF paperCorner = m_printer.paperRect(QPrinter::DevicePixel).topLeft() -
                                        m_printer.pageRect(QPrinter::DevicePixel).topLeft();
            // The scale is device pixels per template unit: 600 dpi / 96 = 6.25.
            report::paintPage(m_painter, page, int(sheet.pages.size()),
                              m_printer.resolution() / kUnitsPerInch, paperCorner);
        }
    }

    void finish() override
    {
        // Without an active painter there is nothing to end, and the call succeeds.
        if (m_painter.isActive() && !m_painter.end())
            throw common::Failure(u"a impressora %1 não aceitou o trabalho"_s.arg(m_printer.printerName()));
    }

private:
    QPrinter m_printer;
    // Declared after the printer so that it is destroyed first: an active painter must not outlive
    // its device.
    QPainter m_painter;
};

} // namespace

PrinterSeam systemPrinters()
{
    PrinterSeam seam;
    seam.names = [] { return QPrinterInfo::availablePrinterNames(); };
    seam.defaultName = [] { return QPrinterInfo::defaultPrinterName(); };
    // Asks a temporary printer object of its own, so no job is started and no open job is
    // disturbed.
    seam.takesA4Portrait = [](const QString& name) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(name);
        return report::setPrinterPaper(printer, report::PageSetup{});
    };
    seam.openJob = [](const QString& name) -> std::unique_ptr<SheetSink> {
        return std::make_unique<PrintJob>(name);
    };
    return seam;
}

} // namespace tervano::cli
