/*
 * Hosts the page view with its toolbar and status line, and runs the build that fills it. The
 * first show queues startBuild, which queues runBuild; that stores the pages in m_prepared, and
 * finishBuild refreshes the view, the fitted zoom and the buttons. While m_building is set,
 * closing merely requests a cancel, and printing, exporting and page setup are refused. m_zoomMode
 * decides whether the zoom is a fixed percentage or follows the window size. m_prepared is shared
 * with the view by address, so the view must be told after each change to it.
 */
#include "report_gui/previewwindow.h"

#include "report/enginesettings.h"
#include "report_gui/pageview.h"
#include "report_gui/reportjobs.h"
#include "report_gui/toolicons.h"

#include "common_gui/messagebox.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tervano::report {

PreviewWindow::PreviewWindow(SheetReport& report, ReportSession& session, QWidget* parent)
    : QDialog(parent), m_report(report), m_session(session)
{
    setObjectName(u"PreviewWindow"_s);
    setWindowTitle(u"Visualizar"_s);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(u"toolBar"_s);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolBar->setMovable(false);

    // The window is made the parent of each action, which is what action() relies on to find it by
    // name.
    auto makeAction = [this](const QString& name, const QString& tip, const QIcon& icon) {
        auto* action = new QAction(icon, tip, this);
        action->setObjectName(name);
        action->setToolTip(tip);
        return action;
    };
    m_print = makeAction(u"actionPrint"_s, u"Imprimir (Ctrl+P)"_s, toolIcon(ToolGlyph::Print));
    m_print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    m_print->setShortcutContext(Qt::WindowShortcut);
    m_export = makeAction(u"actionExportPdf"_s, u"Exportar para PDF"_s, toolIcon(ToolGlyph::Pdf));
    m_zoomIn = makeAction(u"actionZoomIn"_s, u"Aumentar zoom"_s, toolIcon(ToolGlyph::ZoomIn));
    m_zoomOut = makeAction(u"actionZoomOut"_s, u"Diminuir zoom"_s, toolIcon(ToolGlyph::ZoomOut));
    m_fullScreen = makeAction(u"actionFullScreen"_s, u"Tela cheia"_s, toolIcon(ToolGlyph::FullScreen));
    m_fullScreen->setCheckable(true);
    m_pageSetup = makeAction(u"actionPageSetup"_s, u"Configurar página"_s, toolIcon(ToolGlyph::PageSetup));
    m_close = makeAction(u"actionClose"_s, u"Fechar"_s, QIcon());

    m_zoomBox = new QComboBox(m_toolBar);
    m_zoomBox->setObjectName(u"zoomBox"_s);
    m_zoomBox->setToolTip(u"Zoom"_s);
    // Entries go in list order, so a combo index is also an index into zoomList(); zoomChosen and
    // setZoom both depend on that.
    for (const ZoomEntry& entry : zoomList())
        m_zoomBox->addItem(entry.text);
    m_zoomBox->setEditable(false);
    m_zoomBox->setMinimumContentsLength(16);

    m_toolBar->addAction(m_print);
    // Also on the window itself, so Ctrl+P still prints while full screen hides the bar.
    addAction(m_print);
    m_toolBar->addAction(m_export);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_zoomIn);
    m_toolBar->addWidget(m_zoomBox);
    m_toolBar->addAction(m_zoomOut);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_fullScreen);
    m_toolBar->addAction(m_pageSetup);
    m_toolBar->addSeparator();
    m_toolBar->addAction(m_close);
    // The close button is the one tool that shows its caption: "Fechar" or "Cancelar".
    if (auto* closeButton = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(m_close)))
        closeButton->setToolButtonStyle(Qt::ToolButtonTextOnly);

    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    m_view = new PageView;
    m_view->setObjectName(u"pageView"_s);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"pageScroll"_s);
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The view keeps the size it gives itself from the zoom, and scroll bars appear when that
    // exceeds the viewport.
    m_scroll->setWidgetResizable(false);
    // The same grey around the papers as between them.
    QPalette grey = m_scroll->viewport()->palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    m_scroll->viewport()->setPalette(grey);
    m_scroll->viewport()->setAutoFillBackground(true);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setSizeGripEnabled(false);
    m_status = new QLabel(m_statusBar);
    m_status->setObjectName(u"pageStatus"_s);
    m_statusBar->addWidget(m_status);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_statusBar);

    connect(m_print, &QAction::triggered, this, &PreviewWindow::print);
    connect(m_export, &QAction::triggered, this, &PreviewWindow::exportPdf);
    connect(m_zoomIn, &QAction::triggered, this, [this] {
        // The mode changes before setZoom, which uses it to find the combo entry. It also ends
        // fitting, so the next resize doesn't undo the step.
        m_zoomMode = ZoomMode::Percent;
        setZoom(zoomIn(zoom()));
    });
    connect(m_zoomOut, &QAction::triggered, this, [this] {
        m_zoomMode = ZoomMode::Percent;
        setZoom(zoomOut(zoom()));
    });
    // activated fires for the user's choice and not for setCurrentIndex, so setZoom can update the
    // box without calling back here.
    connect(m_zoomBox, &QComboBox::activated, this, &PreviewWindow::zoomChosen);
    connect(m_fullScreen, &QAction::triggered, this, &PreviewWindow::toggleFullScreen);
    connect(m_pageSetup, &QAction::triggered, this, &PreviewWindow::pageSettings);
    connect(m_close, &QAction::triggered, this, &PreviewWindow::closeOrCancel);
    // A double click leaves full screen but never enters it.
    connect(m_view, &PageView::doubleClicked, this, [this] {
        if (m_fullScreen->isChecked())
            toggleFullScreen();
    });

    // The report is still empty here, but the address stays the same for the window's whole life.
    m_view->setReport(&m_prepared);
    setZoom(1.0);
    updateState();
    placeRestored();
}

void PreviewWindow::placeRestored()
{
    // The window opens maximised; restored, it takes most of the screen, centred, rather
    // than the little its contents ask for.
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!where)
        return;
    const QRect available = where->availableGeometry();
    // On an available area of 1920 x 1080 this gives 1536 x 864.
    const QSize size = (QSizeF(available.size()) * 0.8).toSize();
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, available));
}

PreviewWindow::~PreviewWindow() = default;

double PreviewWindow::zoom() const
{
    return m_view->zoom();
}

QString PreviewWindow::statusText() const
{
    return m_status->text();
}

QAction* PreviewWindow::action(const QString& objectName) const
{
    // Limited to direct children, so actions belonging to child widgets aren't found. An unknown
    // name gives null.
    return findChild<QAction*>(objectName, Qt::FindDirectChildrenOnly);
}

void PreviewWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once, for instance after being hidden; the flag keeps that
    // from building again.
    if (!m_started) {
        m_started = true;
        QTimer::singleShot(0, this, &PreviewWindow::startBuild);
    }
}

void PreviewWindow::startBuild()
{
    // Set before the loop turns, so that a close in the meantime counts as a cancel. The flag from
    // an earlier cancel is cleared too, or it would stop this build at once.
    m_building = true;
    m_cancelRequested = false;
    updateState();
    // One turn of the loop first, so the window is drawn and "Cancelar" can be pressed.
    QTimer::singleShot(0, this, &PreviewWindow::runBuild);
}

void PreviewWindow::runBuild()
{
    // A cancel pressed during that turn ends here, before prepare is called. The window stays open
    // with whatever pages it already had.
    if (m_cancelRequested) {
        finishBuild();
        return;
    }
    try {
        // If prepare throws, the assignment doesn't happen and the pages of an earlier build
        // remain.
        m_prepared = m_report.prepare(m_session.services.now(), QLocale());
    } catch (const BuildError& error) {
        // The building state ends before the message appears, so the window behind it already
        // shows "Fechar" and can be closed.
        finishBuild();
        common::showMessage(this, u"Erro"_s, buildErrorMessage(error.lines));
        return;
    }
    m_built = true;
    finishBuild();
}

void PreviewWindow::finishBuild()
{
    m_building = false;
    // A rebuild may give fewer pages: page 7 of a report that now has 3 becomes 3, and the initial
    // 0 becomes 1. The empty case is split off because clamp needs a lower bound no greater than
    // the upper one.
    m_currentPage = m_prepared.pages.empty() ? 0 : std::clamp(m_currentPage, 1, int(m_prepared.pages.size()));
    m_view->setReport(&m_prepared);
    // Comes after setReport, since the fit is taken from the first page's paper, which may have
    // changed.
    applyZoomMode();
    updateState();
}

// Derives captions, enabled tools and status from m_building, m_prepared and m_currentPage, so
// call it after changing one of them.
void PreviewWindow::updateState()
{
    m_close->setText(m_building ? u"Cancelar"_s : u"Fechar"_s);
    m_close->setToolTip(m_close->text());
    const bool hasPages = !m_building && !m_prepared.pages.empty();
    m_print->setEnabled(hasPages);
    m_export->setEnabled(hasPages);
    m_pageSetup->setEnabled(hasPages);
    m_status->setText(m_prepared.pages.empty()
                          ? QString()
                          : u"Página %1 de %2"_s.arg(m_currentPage).arg(m_prepared.pages.size()));
}

void PreviewWindow::closeOrCancel()
{
    if (m_building) {
        m_cancelRequested = true;
        return;
    }
    // Names the base class on purpose: the override below calls this method, and a plain reject()
    // would recurse without end.
    QDialog::reject();
}

// Esc arrives here and is taken in stages: it first leaves full screen, and the next press cancels
// the build or closes the window.
void PreviewWindow::reject()
{
    if (m_fullScreen->isChecked()) {
        toggleFullScreen();
        return;
    }
    closeOrCancel();
}

void PreviewWindow::closeEvent(QCloseEvent* event)
{
    // The window stays while the sheet is being built; closing stops the build instead.
    if (m_building) {
        m_cancelRequested = true;
        event->ignore();
        return;
    }
    // QDialog's handler goes through reject(), so closing from full screen returns to the normal
    // view first.
    QDialog::closeEvent(event);
}

void PreviewWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Refits the page to the new viewport; with a fixed percentage this call does nothing.
    applyZoomMode();
}

void PreviewWindow::print()
{
    if (m_building || m_prepared.pages.empty())
        return;
    printReport(this, m_prepared, m_currentPage, m_session);
}

void PreviewWindow::exportPdf()
{
    if (m_building || m_prepared.pages.empty())
        return;
    // The value of the first sheet variable goes along as the last argument, or an empty string if
    // it isn't set.
    exportReport(this, m_prepared, m_currentPage, m_session,
                 m_report.variable(QString::fromUtf16(kSheetVariables[0])).value_or(QString()));
}

void PreviewWindow::pageSettings()
{
    if (m_building || m_prepared.pages.empty())
        return;
    // m_currentPage counts from 1, and finishBuild keeps it within the pages whenever there are
    // some.
    LaidOutPage& page = m_prepared.pages[m_currentPage - 1];
    // Read at each opening, so a changed unit shows up the next time without restarting the
    // preview.
    const MeasureUnit unit = readMeasureUnit(m_session.services.engineSettingsPath);
    const auto choice = m_session.services.dialogs->pageSetup(this, page.setup, unit);
    if (!choice)
        return;
    if (choice->allPages) {
        // Into the template for the rest of the run, then a fresh build.
        m_session.allPagesSetup = choice->setup;
        m_report.setPageSetup(choice->setup);
        // This just queues the build. The build will replace m_prepared and with it the page
        // referred to above, so nothing may use that reference afterwards.
        startBuild();
        return;
    }
    // Changes the built page alone. The template isn't touched, so the next build drops this
    // setup.
    page.setup = choice->setup;
    m_view->setReport(&m_prepared);
    applyZoomMode();
}

void PreviewWindow::toggleFullScreen()
{
    // Goes by the window's real state because the callers differ: a click has already flipped the
    // action, while Esc and a double click haven't. setChecked then brings it in line without
    // triggering the action again.
    const bool full = !isFullScreen();
    m_fullScreen->setChecked(full);
    m_toolBar->setVisible(!full);
    m_statusBar->setVisible(!full);
    if (full)
        showFullScreen();
    else
        showMaximized();
}

void PreviewWindow::zoomChosen(int index)
{
    const auto& list = zoomList();
    // The extra entry that setZoom may append lies just past the list, so picking it leaves mode
    // and zoom as they are.
    if (index < 0 || index >= int(list.size()))
        return;
    m_zoomMode = list[index].mode;
    if (m_zoomMode == ZoomMode::Percent)
        setZoom(list[index].percent / 100.0);
    else
        applyZoomMode();
}

void PreviewWindow::setZoom(double zoom)
{
    m_view->setZoom(zoom);
    const auto& list = zoomList();
    // A fitting mode matches by mode alone; a percentage must match in value too, with tolerance
    // for the rounding in zoom * 100.
    const auto it = std::find_if(list.begin(), list.end(), [&](const ZoomEntry& e) {
        return e.mode == m_zoomMode &&
               (m_zoomMode != ZoomMode::Percent || qFuzzyCompare(e.percent, zoom * 100));
    });
    if (it != list.end()) {
        m_zoomBox->setCurrentIndex(int(it - list.begin()));
    } else {
        // A percentage off the list is shown as an extra last entry.
        const int extra = int(list.size());
        // The extra entry is added once and then relabelled. At 125 % it takes index 8, after the
        // eight fixed ones, and 175 % later reuses it.
        if (m_zoomBox->count() == extra)
            m_zoomBox->addItem(QString());
        m_zoomBox->setItemText(extra, zoomText(zoom));
        m_zoomBox->setCurrentIndex(extra);
    }
}

void PreviewWindow::applyZoomMode()
{
    if (m_zoomMode == ZoomMode::Percent)
        return;
    // The size at 100 % makes the result independent of the current zoom. With paper 794 wide, a
    // viewport of 1000 and a scroll bar of 16, page width gives (984 - 20) / 794, about 1.21.
    const QSizeF paper = m_view->paperPixelsAtFullSize();
    const QSizeF viewport = m_scroll->viewport()->size();
    // Leave room for the vertical scroll bar in page-width mode.
    const double z =
        m_zoomMode == ZoomMode::PageWidth
            ? zoomForPageWidth(paper, viewport - QSizeF(m_scroll->verticalScrollBar()->sizeHint().width(), 0),
                               PageView::kGap)
            : zoomForWholePage(paper, viewport, PageView::kGap);
    // Goes straight to the view, so the box keeps showing the mode's name and not the resulting
    // percentage.
    m_view->setZoom(z);
}

} // namespace tervano::report
