/*
 * Turns a system error number into a Portuguese phrase for the user, in two steps. errorText asks
 * the platform's systemReasonOf for a system-neutral reason, and systemReasonText then picks that
 * reason's wording. A number with no mapped reason still gets a text, one that carries the number
 * itself.
 */
#include "common/systemreasons.h"

#include "common/platform.h"

using namespace Qt::StringLiterals;

namespace tervano::common::platform {

QString systemReasonText(SystemReason reason)
{
    // With no default label, a compiler can warn about an enumerator that lacks a case; a value
    // outside the enum reaches the empty string at the end.
    switch (reason) {
    case SystemReason::NoSuchFile:
        return u"o arquivo não existe"_s;
    case SystemReason::NoSuchFolderOnPath:
        return u"uma pasta do caminho não existe"_s;
    case SystemReason::AccessDenied:
        return u"permissão negada"_s;
    case SystemReason::NotPermitted:
        return u"operação não permitida"_s;
    case SystemReason::InUseByAnotherProgram:
        return u"o arquivo está em uso por outro programa"_s;
    case SystemReason::InputOutput:
        return u"erro de entrada e saída (disco ou rede com falha)"_s;
    // On Windows, SharedReadFile::open gets this text by passing ERROR_DIRECTORY itself once the
    // attributes show a folder.
    case SystemReason::IsAFolder:
        return u"o caminho é uma pasta, não um arquivo"_s;
    case SystemReason::NotAFolderOnPath:
        return u"uma parte do caminho não é uma pasta"_s;
    case SystemReason::InvalidName:
        return u"o nome do arquivo é inválido"_s;
    case SystemReason::NameTooLong:
        return u"o nome do arquivo é longo demais"_s;
    case SystemReason::TooManyLinks:
        return u"links simbólicos demais no caminho"_s;
    case SystemReason::TooManyOpenFiles:
        return u"arquivos abertos demais"_s;
    case SystemReason::OutOfMemory:
        return u"memória insuficiente"_s;
    case SystemReason::NoDevice:
        return u"o dispositivo não existe ou não está pronto"_s;
    case SystemReason::TemporarilyUnavailable:
        return u"o arquivo está temporariamente indisponível"_s;
    case SystemReason::TimedOut:
        return u"o tempo de espera se esgotou"_s;
    case SystemReason::NoSuchShare:
        return u"o compartilhamento de rede não foi encontrado"_s;
    case SystemReason::ShareFileGone:
        return u"o arquivo no compartilhamento de rede não está mais disponível"_s;
    case SystemReason::ShareConnectionLost:
        return u"a conexão com o compartilhamento de rede foi perdida"_s;
    case SystemReason::DiskFull:
        return u"o disco está cheio"_s;
    case SystemReason::FileTooLarge:
        return u"o arquivo é grande demais"_s;
    case SystemReason::InvalidArgument:
        return u"argumento inválido"_s;
    case SystemReason::NotOpen:
        return u"o arquivo não está aberto"_s;
    }
    return {};
}

QString errorText(int systemError)
{
    // The result must not be empty, because SharedReadFile::open reports success with an empty
    // string. On Windows ERROR_DISK_FULL gives "o disco está cheio", while the unmapped 9999 gives
    // "erro do sistema nº 9999".
    const std::optional<SystemReason> reason = systemReasonOf(systemError);
    return reason ? systemReasonText(*reason) : u"erro do sistema nº %1"_s.arg(systemError);
}

} // namespace tervano::common::platform
