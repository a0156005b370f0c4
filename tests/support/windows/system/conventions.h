#pragma once
// What the tests expect of Windows where it differs from the other systems.

#include <QStandardPaths>
#include <QString>

namespace SystemConventions {

// A leading dot hides nothing, so the engine's own ".pdf" may be proposed.
inline constexpr bool leadingDotHides = false;

// Under Wine the regional settings are those of English (United States): a 12-hour clock.
inline constexpr bool twelveHourClock = true;

// Null: paths in Windows notation name files here.
inline constexpr const char* windowsNotationUnavailable = nullptr;

inline constexpr const char* saveDialogUnreadable =
    "on Windows the save dialog is the system's own window, which a test cannot read or answer";

// pdftotext is the Linux build's tool, which the Windows build, run under Wine, cannot start
// unless one is on the path.
inline const char* pdfTextUnavailable()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        return "pdftotext is a Linux program here: the PDF's text is read by the Linux build's tests";
    return nullptr;
}

// Wine on a bare X server (no window manager) waits up to 2 s for a top-level window it hides
// to be withdrawn: a window that closes comes back that much later there.
inline constexpr int windowHideMs = 2000;

// Wine refuses to rename a file over one another handle holds open ("Access denied"), though
// the table is opened sharing deletion as Windows would allow: a copy made that way is refused.
inline constexpr bool renameOverOpenFile = false;

} // namespace SystemConventions
