#pragma once

#include "report/laidoutpage.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPointF>
#include <QSizeF>

#include <algorithm>

namespace tervano::report {

inline constexpr double kPointsPerMm = 72.0 / 25.4;

inline double unitsFromMm(double mm)
{
    return mm * kUnitsPerMm;
}
inline double mmFromUnits(double units)
{
    return units / kUnitsPerMm;
}
inline double pointsFromUnits(double units)
{
    return mmFromUnits(units) * kPointsPerMm;
}

// The one definition of a page's paper, used by the preview, the printer and the PDF
// writer alike. A paper is a sheet with a short and a long side: `PageSetup` names it by
// its two sides (stored short side first; a setup giving them the other way round names
// the same sheet), and the orientation alone decides how it lies: portrait puts the
// short side across the page, landscape the long side.
struct PagePaper
{
    QPageSize size; // the sheet, in portrait
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QSizeF laidOutMm; // width across and height down the page as drawn
};

inline PagePaper pagePaper(const PageSetup& setup)
{
    const double shortSide = std::min(setup.paperWidthMm, setup.paperHeightMm);
    const double longSide = std::max(setup.paperWidthMm, setup.paperHeightMm);
    PagePaper paper;
    // A size within a fraction of a millimetre of a named paper is that paper, so the
    // printer is asked for "A4", not for a custom sheet of the same size.
    paper.size =
        QPageSize(QSizeF(shortSide, longSide), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch);
    paper.orientation = setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    paper.laidOutMm = setup.landscape ? QSizeF(longSide, shortSide) : QSizeF(shortSide, longSide);
    return paper;
}

// The paper as it lies on the page, in millimetres.
inline QSizeF paperSizeMm(const PageSetup& setup)
{
    return pagePaper(setup).laidOutMm;
}

// The printable area in template units.
inline QSizeF printableSizeUnits(const PageSetup& setup)
{
    const QSizeF paper = paperSizeMm(setup);
    return {unitsFromMm(paper.width() - setup.leftMm - setup.rightMm),
            unitsFromMm(paper.height() - setup.topMm - setup.bottomMm)};
}

// Where the printable area's top-left corner lies on the paper, in template units.
inline QPointF printableOriginUnits(const PageSetup& setup)
{
    return {unitsFromMm(setup.leftMm), unitsFromMm(setup.topMm)};
}

} // namespace tervano::report
