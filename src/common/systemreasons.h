#pragma once

#include <QString>

#include <optional>

namespace tervano::common::platform {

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

// The reason one of the system's error numbers names; none for a number the program has no
// words for. Each system's implementation file defines it.
std::optional<SystemReason> systemReasonOf(int systemError);

// The reason in Portuguese ("permissão negada").
QString systemReasonText(SystemReason reason);

} // namespace tervano::common::platform
