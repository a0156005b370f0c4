#pragma once

#include <QString>

namespace tervano::platform {

// Why a call to the system failed, as the user is told it, whichever system said it. Each
// system's implementation file maps its own error numbers onto these.
enum class SystemReason
{
    NoSuchFile,
    NoSuchFolderOnPath,
    AccessDenied,
    NotPermitted,
    InUseByAnotherProgram,
    InputOutput,
    IsAFolder,
    NotAFolderOnPath,
    InvalidName,
    NameTooLong,
    TooManyLinks,
    TooManyOpenFiles,
    OutOfMemory,
    NoDevice,
    TemporarilyUnavailable,
    TimedOut,
    NoSuchShare,
    ShareFileGone,
    ShareConnectionLost,
    DiskFull,
    FileTooLarge,
    InvalidArgument,
    NotOpen,
};

// The reason in Portuguese ("permissão negada").
QString systemReasonText(SystemReason reason);

// An error number the program has no words for: "erro do sistema nº 1234".
QString unnamedSystemErrorText(int systemError);

} // namespace tervano::platform
