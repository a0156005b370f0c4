#pragma once
// FIFOs, devices and symbolic links, which a table path may name: Windows has no FIFO or
// device in a folder, and symbolic links need rights a test does not have.

#include <QString>

namespace SpecialFiles {

inline constexpr const char* unavailable =
    "Windows has no FIFO or device node in a folder, and symbolic links need rights a test lacks";

inline bool makeFifo(const QString&)
{
    return false;
}

} // namespace SpecialFiles
