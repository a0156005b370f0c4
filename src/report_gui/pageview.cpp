/*
 * Shows a report as a column of sheets and sizes itself to hold them, for use inside a scroll
 * area. A new report or zoom recomputes the widget's size from sizeHint and repaints; paintEvent
 * then walks the pages with the same gaps and paper sizes. The report is borrowed, not copied, so
 * it must outlive its use here.
 */
#include "report_gui/pageview.h"

#include "report/pagegeometry.h"
#include "report/pagepainter.h"

#include <QPainter>

namespace tervano::report {

PageView::PageView(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(false);
}

void PageView::setReport(const PreparedReport* report)
{
    // Call this again after changing the pages behind the same pointer, since the widget's size is
    // worked out here and not while painting.
    m_report = report;
    updateGeometry();
    adjustSize();
    update();
}

void PageView::setZoom(double zoom)
{
    m_zoom = zoom;
    updateGeometry();
    adjustSize();
    update();
}

// At 120 dpi and a zoom of 2, one unit is 2 * 120 / 96 = 2.5 pixels.
double PageView::pixelsPerUnit() const
{
    // Template units are 1/96 inch; 100 % shows the paper at its real size.
    return m_zoom * logicalDpiX() / 96.0;
}

QSizeF PageView::paperPixels(const LaidOutPage& page) const
{
    return paperSizeMm(page.setup) * (kUnitsPerMm * pixelsPerUnit());
}

QSizeF PageView::paperPixelsAtFullSize() const
{
    const PageSetup setup =
        m_report && !m_report->pages.empty() ? m_report->pages.front().setup : PageSetup{};
    // Leaves m_zoom out on purpose: a fitted zoom computed from this size must not depend on the
    // zoom already set.
    return paperSizeMm(setup) * (kUnitsPerMm * logicalDpiX() / 96.0);
}

QSize PageView::sizeHint() const
{
    if (!m_report || m_report->pages.empty())
        return {1, 1};
    double width = 0;
    // One gap on top and one after each sheet: two sheets of 100 pixels need 10 + 110 + 110 = 230.
    double height = kGap;
    for (const LaidOutPage& page : m_report->pages) {
        const QSizeF paper = paperPixels(page);
        width = std::max(width, paper.width());
        height += paper.height() + kGap;
    }
    return QSizeF(width + 2 * kGap, height).toSize();
}

void PageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
    if (!m_report)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int total = static_cast<int>(m_report->pages.size());
    double top = kGap;
    for (const LaidOutPage& page : m_report->pages) {
        const QSizeF paper = paperPixels(page);
        const QPointF origin((width() - paper.width()) / 2, top);
        const QRectF sheet(origin, paper);
        // The shadow goes first so that the sheet covers all but its right and lower edges.
        painter.fillRect(sheet.translated(3, 3), QColor(0x40, 0x40, 0x40));
        painter.fillRect(sheet, Qt::white);
        painter.save();
        // Contents that run over the paper are cut at its edge; restore lifts the clip before the
        // next sheet.
        painter.setClipRect(sheet);
        paintPage(painter, page, total, pixelsPerUnit(), origin);
        painter.restore();
        top += paper.height() + kGap;
    }
}

void PageView::mouseDoubleClickEvent(QMouseEvent*)
{
    emit doubleClicked();
}

} // namespace tervano::report
