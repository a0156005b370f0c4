#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tervano::app {

// The modal progress window of a read: its text, a bar of how much has been read and
// "Cancelar" (Esc presses it).
class ReadProgressWindow : public QDialog
{
public:
    ReadProgressWindow(QWidget* parent, const QString& text);
    // `done` of `total` bytes read (a total of 0: not known), and what is being done.
    void showProgress(qint64 done, qint64 total, const QString& text);

private:
    QLabel* m_label;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
};

} // namespace tervano::app
