// The real modal dialogs behind ReportDialogs.
#include "report_gui/reportdialogs.h"

#include "report_gui/pagesetupdialog.h"
#include "report_gui/pdfexportdialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

using namespace Qt::StringLiterals;

namespace tervano::report {

namespace {

// Shows a busy bar without a page total, since the interface passes only a text for each step.
class ProgressWindow : public JobProgress
{
public:
    // Minimum and maximum both 0 make Qt show a busy bar instead of a percentage.
    ProgressWindow(QWidget* parent, const QString& caption) : m_dialog(QString(), u"Cancelar"_s, 0, 0, parent)
    {
        m_dialog.setWindowTitle(caption);
        m_dialog.setWindowModality(Qt::ApplicationModal);
        // By default Qt holds the dialog back for a few seconds; 0 removes that delay.
        m_dialog.setMinimumDuration(0);
        m_dialog.show();
    }
    bool step(const QString& text) override
    {
        m_dialog.setLabelText(text);
        // The job runs on the GUI thread, so a click on Cancelar is delivered and the label
        // repainted only while events are processed here. A long page therefore delays the cancel
        // until the next step.
        QApplication::processEvents();
        return !m_dialog.wasCanceled();
    }

private:
    QProgressDialog m_dialog;
};

class QtReportDialogs : public ReportDialogs
{
public:
    bool print(QWidget* parent, QPrinter& printer, int pageCount) override
    {
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(u"Imprimir"_s);
        // With no pages the range is still valid: 0 gives 1 to 1, while 12 gives 1 to 12.
        dialog.setMinMax(1, std::max(1, pageCount));
        // Current page and page range have to be enabled to be offered; chosenPrintPages turns
        // either choice into page numbers.
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
        return dialog.exec() == QDialog::Accepted;
    }

    bool pdfExport(QWidget* parent, PdfExportChoices& choices, int pageCount) override
    {
        PdfExportDialog dialog(choices, pageCount, parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // Reached only after acceptance, so cancelling skips this write to the caller's choices.
        choices = dialog.choices();
        return true;
    }

    std::optional<QString> savePdfFile(QWidget* parent, const QString& proposedName) override
    {
        // Opens in the proposal's folder, with its name selected.
        const QFileInfo proposed(proposedName);
        QFileDialog dialog(parent, u"Salvar como"_s,
                           proposed.isAbsolute() ? proposed.absolutePath() : QString(),
                           u"Arquivo PDF (*.pdf)"_s);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // AnyFile accepts a name that does not exist yet, as a first export needs.
        dialog.setFileMode(QFileDialog::AnyFile);
        // Added only when the typed name has no suffix: "folha" becomes "folha.pdf".
        dialog.setDefaultSuffix(u"pdf"_s);
        dialog.selectFile(proposed.fileName());
        // The empty check keeps constFirst() from being called on an empty list.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }

    std::optional<PageSetupChoice> pageSetup(QWidget* parent, const PageSetup& current,
                                             MeasureUnit unit) override
    {
        PageSetupDialog dialog(current, unit, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.choice();
    }

    std::unique_ptr<JobProgress> progress(QWidget* parent, const QString& caption) override
    {
        // The caller owns the window, and destroying the pointer closes it; printReport and
        // exportReport do so before showing an error box.
        return std::make_unique<ProgressWindow>(parent, caption);
    }
};

} // namespace

std::unique_ptr<ReportDialogs> makeQtReportDialogs()
{
    return std::make_unique<QtReportDialogs>();
}

} // namespace tervano::report
