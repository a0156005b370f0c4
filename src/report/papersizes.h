#pragma once

#include "report/laidoutpage.h"
#include "report/reportdialogs.h"

#include <QString>

#include <vector>

namespace tervano::report {

// A paper the page settings dialog offers; `code` is the paper code the page stores
// (9 = A4), sizes in portrait.
struct PaperSize
{
    int code = 0;
    QString name;
    double widthMm = 0;
    double heightMm = 0;
};

inline constexpr int kCustomPaperCode = 256;

const std::vector<PaperSize>& paperSizes();
// The listed paper matching the page's code, or nothing for a custom size.
const PaperSize* findPaper(int code);

// The page with another paper (sides in any order), keeping its orientation.
PageSetup withPaper(PageSetup page, int code, double widthMm, double heightMm);
// The same paper turned; the paper's sides stay as they are.
PageSetup withOrientation(PageSetup page, bool landscape);
// A custom paper typed as it should lie on the page: its orientation follows the shape
// typed (wider than tall is landscape; a square keeps the current orientation).
PageSetup withLaidOutSize(PageSetup page, double widthMm, double heightMm);

// Margins and sizes in the dialog's unit.
double toUnit(double mm, MeasureUnit unit);
double fromUnit(double value, MeasureUnit unit);
QString unitSuffix(MeasureUnit unit);

} // namespace tervano::report
