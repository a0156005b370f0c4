/*
 * Words failures for the application's error box, in Portuguese for unexpected exceptions.
 */
#include "app/errortext.h"

#include <new>

using namespace Qt::StringLiterals;

namespace tervano::app {

QString errorBoxText(const QString& message)
{
    // "Falha" gains a "."; a message ending in "!" (33) or a line break stays as it is.
    if (message.isEmpty() || message.back().unicode() <= u'.')
        return message;
    return message + u'.';
}

QString unexpectedFailureText(const std::exception& failure)
{
    // Also matches types derived from std::bad_alloc.
    if (dynamic_cast<const std::bad_alloc*>(&failure))
        return u"Não há memória suficiente para concluir a operação. Feche outros programas e tente novamente"_s;
    return u"Não foi possível concluir a operação por um erro interno do Tervano. Tente novamente; se o erro "
           u"continuar, avise o suporte de informática"_s;
}

} // namespace tervano::app
