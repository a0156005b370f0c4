/*
 * Keeps one label stretched over a status bar. The label is placed by hand, not through addWidget,
 * so resizeEvent must set its geometry again after each change of size.
 */
#include "app_gui/statusbar.h"

#include <QFontMetrics>

namespace tervano::app {

SinglePanelStatusBar::SinglePanelStatusBar(QWidget* parent) : QStatusBar(parent), m_panel(new QLabel(this))
{
    m_panel->setTextFormat(Qt::PlainText);
    m_panel->setWordWrap(false);
    m_panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_panel->setLineWidth(1);
    m_panel->setMargin(0);
    m_panel->setIndent(2);
    m_panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_panel->setGeometry(rect());
}

int SinglePanelStatusBar::heightForWholeLine() const
{
    // A font 13 high with a frame of 1 gives 13 + 2 + 2 = 17.
    return QFontMetrics(m_panel->font()).height() + 2 * m_panel->frameWidth() + 2;
}

void SinglePanelStatusBar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    m_panel->setGeometry(rect());
}

} // namespace tervano::app
