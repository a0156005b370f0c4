/*
 * Asks which pages to export and with which options, starting from the choices passed in. The
 * constructor copies them into the widgets, and choices() reads them back over the initial set. OK
 * goes through accept(), which checks a typed range against the page count and keeps the dialog
 * open with a message when it's refused. Cancel has no such check.
 */
#include "report_gui/pdfexportdialog.h"

#include "report_gui/dialogbuttons.h"

#include "report/pagerange.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tervano::report {

PdfExportDialog::PdfExportDialog(const PdfExportChoices& choices, int pageCount, QWidget* parent)
    : QDialog(parent), m_initial(choices), m_pageCount(pageCount)
{
    setObjectName(u"PdfExportDialog"_s);
    setWindowTitle(u"Exportar para PDF"_s);

    auto* pagesBox = new QGroupBox(u"Intervalo de páginas"_s, this);
    // The three buttons share a parent, which makes them mutually exclusive, so one page choice is
    // in force at a time.
    m_all = new QRadioButton(u"&Todas"_s, pagesBox);
    m_current = new QRadioButton(u"Página &atual"_s, pagesBox);
    m_range = new QRadioButton(u"&Páginas:"_s, pagesBox);
    // The earlier range text is filled in even when another choice is selected, ready for a switch
    // to "Páginas".
    m_rangeText = new QLineEdit(choices.rangeText, pagesBox);
    m_rangeText->setObjectName(u"rangeText"_s);
    auto* hint = new QLabel(
        u"Informe números de página e/ou intervalos separados por vírgulas. Ex.: 1,3,5-12"_s, pagesBox);
    hint->setWordWrap(true);
    auto* pagesLayout = new QGridLayout(pagesBox);
    pagesLayout->addWidget(m_all, 0, 0, 1, 2);
    pagesLayout->addWidget(m_current, 1, 0, 1, 2);
    pagesLayout->addWidget(m_range, 2, 0);
    pagesLayout->addWidget(m_rangeText, 2, 1);
    pagesLayout->addWidget(hint, 3, 0, 1, 2);

    auto* optionsBox = new QGroupBox(u"Opções"_s, this);
    m_compressed = new QCheckBox(u"&Compactado"_s, optionsBox);
    m_embeddedFonts = new QCheckBox(u"&Incorporar fontes"_s, optionsBox);
    m_printOptimized = new QCheckBox(u"&Otimizado para impressão"_s, optionsBox);
    m_outline = new QCheckBox(u"E&strutura de tópicos"_s, optionsBox);
    m_background = new QCheckBox(u"&Fundo"_s, optionsBox);
    m_openAfter = new QCheckBox(u"Abrir após e&xportar"_s, optionsBox);
    // This order is also the order of the check boxes on screen, because the loop below both names
    // them and adds them to the layout.
    const std::pair<QCheckBox*, QString> names[] = {
        {m_compressed, u"compressed"_s},         {m_embeddedFonts, u"embeddedFonts"_s},
        {m_printOptimized, u"printOptimized"_s}, {m_outline, u"outline"_s},
        {m_background, u"background"_s},         {m_openAfter, u"openAfterExport"_s},
    };
    auto* optionsLayout = new QVBoxLayout(optionsBox);
    for (const auto& [box, name] : names) {
        box->setObjectName(name);
        optionsLayout->addWidget(box);
    }

    m_all->setObjectName(u"allPages"_s);
    m_current->setObjectName(u"currentPage"_s);
    m_range->setObjectName(u"pageRange"_s);
    (choices.pageChoice == PageChoice::Current ? m_current
     : choices.pageChoice == PageChoice::Range ? m_range
                                               : m_all)
        ->setChecked(true);
    m_compressed->setChecked(choices.options.compressed);
    m_embeddedFonts->setChecked(choices.options.embeddedFonts);
    m_printOptimized->setChecked(choices.options.printOptimized);
    m_outline->setChecked(false);
    // Disabled as well as unchecked, so the user can't turn on something that choices() would
    // report as false anyway.
    m_outline->setEnabled(false); // the preview has no outline to export
    m_background->setChecked(choices.options.background);
    m_openAfter->setChecked(choices.options.openAfterExport);

    // The start state is set by hand because the button was checked before the connection below
    // existed; from then on toggled keeps the field in step.
    m_rangeText->setEnabled(m_range->isChecked());
    connect(m_range, &QRadioButton::toggled, m_rangeText, &QLineEdit::setEnabled);

    // Why a range is refused, shown in the dialog itself until the clerk corrects it.
    m_rangeProblem = new QLabel(pagesBox);
    m_rangeProblem->setObjectName(u"rangeProblem"_s);
    m_rangeProblem->setWordWrap(true);
    m_rangeProblem->setStyleSheet(u"color: #b00000"_s);
    // Hidden until accept() has something to say, so it takes no room in the layout.
    m_rangeProblem->hide();
    pagesLayout->addWidget(m_rangeProblem, 4, 0, 1, 2);
    // textEdited reports the user's own typing, so the message disappears with the first
    // correction and not through a programmatic change of the text.
    connect(m_rangeText, &QLineEdit::textEdited, m_rangeProblem, &QLabel::hide);

    auto* buttons = okCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pagesBox);
    layout->addWidget(optionsBox);
    layout->addWidget(buttons);
}

PdfExportChoices PdfExportDialog::choices() const
{
    // Starting from the initial choices carries along any value that has no widget here.
    PdfExportChoices result = m_initial;
    // "Todas" is the fallback and needs no test of its own, since one of the three is checked from
    // the constructor on.
    result.pageChoice = m_current->isChecked() ? PageChoice::Current
                        : m_range->isChecked() ? PageChoice::Range
                                               : PageChoice::All;
    // The text is returned whichever pages are chosen and may be unusable unless the choice is
    // Range, because accept() checks it in that case alone.
    result.rangeText = m_rangeText->text();
    result.options.compressed = m_compressed->isChecked();
    result.options.embeddedFonts = m_embeddedFonts->isChecked();
    result.options.printOptimized = m_printOptimized->isChecked();
    // Fixed to false even if the choices passed in asked for an outline.
    result.options.outline = false;
    result.options.background = m_background->isChecked();
    result.options.openAfterExport = m_openAfter->isChecked();
    return result;
}

// Reached from the OK button through the virtual call. A bad text left in the field doesn't matter
// while "Todas" or "Página atual" is selected.
void PdfExportDialog::accept()
{
    // A range that names no page of the sheet would write nothing: the dialog stays.
    if (m_range->isChecked() && !parsePageRange(m_rangeText->text(), m_pageCount)) {
        m_rangeProblem->setText(pageRangeProblem(m_rangeText->text(), m_pageCount));
        m_rangeProblem->show();
        // Focus and selection let the user type a new range straight over the refused one.
        m_rangeText->setFocus();
        m_rangeText->selectAll();
        return;
    }
    // The base version closes the dialog with an accepted result; calling accept() here instead
    // would recurse.
    QDialog::accept();
}

} // namespace tervano::report
