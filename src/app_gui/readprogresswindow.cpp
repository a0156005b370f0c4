/*
 * Shows how far a read has come and lets the user give it up, while blocking the program's other
 * windows. It starts as a moving bar and turns into a measured one at the first showProgress call
 * with a known total. Cancelling only rejects the dialog; nothing here stops the read itself.
 */
#include "app_gui/readprogresswindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tervano::app {

ReadProgressWindow::ReadProgressWindow(QWidget* parent, const QString& text)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_label(new QLabel(text, this)), m_bar(new QProgressBar(this)),
      m_cancel(new QPushButton(QStringLiteral("Cancelar"), this))
{
    setObjectName(QStringLiteral("ReadProgress"));
    setWindowTitle(QStringLiteral("Tervano"));
    setWindowModality(Qt::ApplicationModal);
    m_label->setObjectName(QStringLiteral("ReadProgressText"));
    m_label->setTextFormat(Qt::PlainText);
    m_bar->setRange(0, 0); // moving until the size of what is read is known
    m_bar->setTextVisible(false);
    m_cancel->setObjectName(QStringLiteral("ReadProgressCancel"));
    m_cancel->setAutoDefault(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    setMinimumWidth(300);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ReadProgressWindow::showProgress(qint64 done, qint64 total, const QString& text)
{
    m_label->setText(text);
    if (total > 0) {
        m_bar->setRange(0, 1000);
        // Thousandths keep large byte counts within int: 512 of 2048 gives 250, and more than the
        // total stays at 1000.
        m_bar->setValue(int(std::min<qint64>(1000, done * 1000 / total)));
    }
}

} // namespace tervano::app
