/*
 * Shows a message to the user through a replaceable handler or, when none is set, in a modal Qt
 * box that blocks until it is closed.
 */
#include "common_gui/messagebox.h"

#include <QMessageBox>

namespace tervano::common {

namespace {
MessageHandler& currentHandler()
{
    static MessageHandler handler;
    return handler;
}

QMessageBox::Icon toQtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Error:
        break;
    }
    return QMessageBox::Critical;
}
} // namespace

void showMessage(QWidget* parent, const QString& caption, const QString& text, MessageIcon icon)
{
    const MessageRequest request{caption, text, icon};
    // The handler gets the text with its line breaks unchanged.
    if (currentHandler()) {
        currentHandler()(parent, request);
        return;
    }
    // A lone carriage return breaks the line, as on the desktop the messages were written for.
    QString shown = text;
    // Pairs go first: "a\r\nb" becomes "a\nb", where replacing lone returns first would give two
    // breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QMessageBox box(toQtIcon(icon), caption, shown, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

// Returns the handler that was set before, so a caller can put it back; an empty one brings back
// the Qt box.
MessageHandler setMessageHandler(MessageHandler handler)
{
    return std::exchange(currentHandler(), std::move(handler));
}

} // namespace tervano::common
