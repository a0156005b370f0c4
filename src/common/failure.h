#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tervano::common {

// A failure that no handler catches: it ends the handler at the failing step and the
// event loop shows its message in the application's error box.
class Failure : public std::exception
{
public:
    explicit Failure(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace tervano::common
