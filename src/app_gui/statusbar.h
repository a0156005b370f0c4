#pragma once

#include <QLabel>
#include <QStatusBar>

namespace tervano::app {

// The status bar with its one panel, which always reaches across the whole bar: the panel
// is the bar's only child and covers it, with a single sunken border of its own (no item
// frame of the bar around it), its text on one line from the left, cut at the right.
class SinglePanelStatusBar : public QStatusBar
{
public:
    explicit SinglePanelStatusBar(QWidget* parent);
    QLabel* panel() const { return m_panel; }

    // The bar's height at which the panel's inside holds the font's whole line.
    int heightForWholeLine() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_panel;
};

} // namespace tervano::app
