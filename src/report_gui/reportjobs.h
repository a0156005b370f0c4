#pragma once

#include "report/laidoutpage.h"
#include "report/reportrules.h"
#include "report_gui/reportsession.h"

#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QPrinter;
class QWidget;

namespace tervano::report {

// The paper of a built page as Qt sees it, without margins (pages are drawn on the
// whole paper).
QPageLayout paperLayout(const PageSetup& setup);

// Puts the page's paper and orientation on `printer`, whatever its own default, on the
// whole paper without margins (pages are drawn from the paper's corner). False when the
// printer, or its driver once asked, does not take that paper; it may then hold another one.
bool setPrinterPaper(QPrinter& printer, const PageSetup& setup);

// The report error box's text when the printer cannot take the page's paper.
QString paperRefusedMessage(const QString& printerName, const PageSetup& setup);

// Why a print job could not start, as far as the printer object tells.
enum class PrintStartCause
{
    PrinterUnavailable,
    PrinterError,
    OutputFile,
    Refused
};
PrintStartCause printStartCause(const QPrinter& printer);

// The report error box's text when the job could not start, naming the cause.
QString printStartFailedMessage(const QString& printerName, PrintStartCause cause, const QString& outputFile);

// The 1-based pages chosen in the print dialog.
std::vector<int> chosenPrintPages(const QPrinter& printer, int pageCount, int currentPage);

// Prints the built sheet from the preview: printer selection, print dialog, progress.
void printReport(QWidget* parent, const PreparedReport& report, int currentPage, ReportSession& session);

// Draws the chosen pages on an open printer, one paper each; false when the progress
// window was cancelled (the pages already sent stay printed).
bool paintPagesOn(QPrinter& printer, const PreparedReport& report, const std::vector<int>& pages,
                  JobProgress* progress);

// Exports the built sheet to PDF: export dialog, save dialog, progress, optional opening.
// The first export of a run proposes a name from the sheet's `nossoNumero` (pdfname.h).
void exportReport(QWidget* parent, const PreparedReport& report, int currentPage, ReportSession& session,
                  const QString& nossoNumero);

} // namespace tervano::report
