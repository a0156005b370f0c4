/*
 * Holds back Qt's messages while the window system starts. WindowSystemStart installs holdMessage,
 * which collects them in a list under a lock. A fatal message turns the list into an explanation
 * on stderr and ends the process; otherwise release() restores the former handler and replays the
 * list in order. List, handler and flag are shared by the whole file, which is why two objects
 * must not overlap.
 */
#include "app/graphicalsession.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;

namespace tervano::app {

SessionEnvironment SessionEnvironment::current()
{
    // The values follow the order in which the struct declares its members.
    return {!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"), !qEnvironmentVariableIsEmpty("DISPLAY"),
            !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")};
}

QString windowSystemFailureText(const SessionEnvironment& environment, const QStringList& qtLines)
{
    if (!environment.platformPlugin && !environment.x11Display && !environment.waylandDisplay)
        return u"Tervano precisa de uma sessão gráfica: nenhuma tela foi indicada (as variáveis DISPLAY e "
               u"WAYLAND_DISPLAY estão vazias).\nAbra o Tervano pela área de trabalho.\n"_s;
    QString text =
        u"Tervano precisa de uma sessão gráfica: não foi possível abrir a tela indicada.\n"
        u"Abra o Tervano pela área de trabalho; se o erro continuar, avise o suporte de informática.\n"_s;
    if (!qtLines.isEmpty())
        text += u"Detalhes técnicos para o suporte (em inglês):\n"_s;
    for (const QString& line : qtLines)
        text += line + u'\n';
    return text;
}

namespace {

struct HeldMessage
{
    QtMsgType type;
    // A copy, since the context's pointer need not outlive the handler call.
    QByteArray category;
    QString text;
};

std::mutex heldLock;
std::vector<HeldMessage> held;
QtMessageHandler previousHandler = nullptr;
bool holding = false;

QString formatted(QtMsgType type, const QByteArray& category, const QString& text)
{
    const QMessageLogContext context(nullptr, 0, nullptr,
                                     category.isEmpty() ? nullptr : category.constData());
    return qFormatLogMessage(type, context, text);
}

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    std::lock_guard lock(heldLock);
    // Stored before the type is tested, so the fatal message itself is among the lines printed
    // below.
    held.push_back({type, QByteArray(context.category), text});
    if (type != QtFatalMsg)
        return;
    QStringList lines;
    for (const HeldMessage& message : held)
        lines.append(formatted(message.type, message.category, message.text));
    const QByteArray out = windowSystemFailureText(SessionEnvironment::current(), lines).toLocal8Bit();
    std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    std::fflush(stderr);
    // Not exit(): the half-built application object must not be torn down by static destructors.
    std::_Exit(1);
}

} // namespace

WindowSystemStart::WindowSystemStart()
{
    previousHandler = qInstallMessageHandler(holdMessage);
    holding = true;
}

WindowSystemStart::~WindowSystemStart()
{
    // Does nothing after an earlier release(), which has cleared the flag.
    release();
}

void WindowSystemStart::release()
{
    if (!holding)
        return;
    // Restored first, so the messages replayed below reach the former handler instead of being
    // held again.
    qInstallMessageHandler(previousHandler);
    holding = false;
    std::vector<HeldMessage> messages;
    {
        // Another thread may still be inside holdMessage, so the list is taken under the lock and
        // replayed outside it.
        std::lock_guard lock(heldLock);
        messages.swap(held);
    }
    for (const HeldMessage& message : messages) {
        const QMessageLogContext context(nullptr, 0, nullptr,
                                         message.category.isEmpty() ? nullptr : message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
}

} // namespace tervano::app
