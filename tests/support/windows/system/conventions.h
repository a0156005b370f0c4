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

} // namespace SystemConventions
