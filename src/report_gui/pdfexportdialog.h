#pragma once

#include "report_gui/reportdialogs.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace tervano::report {

// "Exportar para PDF": the pages to write and the writer's options.
class PdfExportDialog : public QDialog
{
    Q_OBJECT
public:
    // `pageCount`: the pages of the built sheet, which a range must name.
    PdfExportDialog(const PdfExportChoices& choices, int pageCount, QWidget* parent = nullptr);
    PdfExportChoices choices() const;

    void accept() override; // refuses a range that names no page

private:
    PdfExportChoices m_initial;
    int m_pageCount = 0;
    QRadioButton* m_all = nullptr;
    QRadioButton* m_current = nullptr;
    QRadioButton* m_range = nullptr;
    QLineEdit* m_rangeText = nullptr;
    QLabel* m_rangeProblem = nullptr;
    QCheckBox* m_compressed = nullptr;
    QCheckBox* m_embeddedFonts = nullptr;
    QCheckBox* m_printOptimized = nullptr;
    QCheckBox* m_outline = nullptr;
    QCheckBox* m_background = nullptr;
    QCheckBox* m_openAfter = nullptr;
};

} // namespace tervano::report
