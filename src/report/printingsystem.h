#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

// What differs between the systems for the sheet's output: where the fonts it embeds are
// kept and the paper a printer's driver really feeds. One implementation file per system:
// printingsystem_posix.cpp, printingsystem_win.cpp.
namespace tervano::report {

// Where the system keeps the TrueType file of Arial, regular or bold, and then of its
// metric twin Liberation Sans: the first that exists is the one to embed.
QStringList arialFontFiles(bool bold);

// A paper as a printer is asked for it: the system's code for a named paper (A4 is 9 on
// Windows; 0 for a paper the system does not name), the sheet's sides in millimetres in
// portrait (width <= height) and how it lies.
struct PaperRequest
{
    int systemPaperCode = 0;
    QSizeF portraitMm;
    bool landscape = false;
};

// The paper, in millimetres across and down as it lies, that the named printer's driver
// prints on when asked for `wanted`: a driver that cannot take the paper keeps another one
// without saying so. Empty where the system's own print set-up already tells what the
// printer takes (Linux: CUPS lists its papers) or when the driver cannot be asked.
std::optional<QSizeF> printerPaperMm(const QString& printerName, const PaperRequest& wanted);

} // namespace tervano::report
