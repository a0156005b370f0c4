#pragma once
// What the tests expect of this system where it differs from Windows.

#include <QString>

namespace SystemConventions {

// A leading dot hides a file, so a proposed name never starts with one.
inline constexpr bool leadingDotHides = true;

// The C locale writes the time of day on a 24-hour clock.
inline constexpr bool twelveHourClock = false;

// Why paths in Windows notation ("C:\dados", "\\servidor\share") name no file here.
inline constexpr const char* windowsNotationUnavailable =
    "paths in Windows notation name files on Windows only";

// Why the save dialog cannot be read and answered by a test; null: it is Qt's own.
inline constexpr const char* saveDialogUnreadable = nullptr;

// Why a PDF's text cannot be read back with pdftotext; null: it can (a missing tool fails).
inline const char* pdfTextUnavailable()
{
    return nullptr;
}

// Hiding a top-level window takes no noticeable time.
inline constexpr int windowHideMs = 0;

// A file renamed over one another process holds open replaces it.
inline constexpr bool renameOverOpenFile = true;

} // namespace SystemConventions
