#pragma once
// FIFOs, devices and symbolic links, which a table path may name.

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace SpecialFiles {

// Why the system cannot make these for a test; null here.
inline constexpr const char* unavailable = nullptr;

inline bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

} // namespace SpecialFiles
