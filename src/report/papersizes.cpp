/*
 * Holds the table of known papers and the small functions that change a page's paper, turn it or
 * convert its measures. The paper is stored short side first, with the orientation apart in its
 * own flag, and the page functions return a changed copy.
 */
#include "report/papersizes.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace tervano::report {

const std::vector<PaperSize>& paperSizes()
{
    static const std::vector<PaperSize> sizes = {
        {9, u"A4"_s, 210, 297},
        {8, u"A3"_s, 297, 420},
        {11, u"A5"_s, 148, 210},
        {13, u"B5 (JIS)"_s, 182, 257},
        {1, u"Carta"_s, 215.9, 279.4},
        {5, u"Ofício (Legal)"_s, 215.9, 355.6},
        {7, u"Executivo"_s, 184.15, 266.7},
    };
    return sizes;
}

const PaperSize* findPaper(int code)
{
    const auto& sizes = paperSizes();
    const auto it =
        std::find_if(sizes.begin(), sizes.end(), [code](const PaperSize& p) { return p.code == code; });
    // Points into the static table, so it stays valid between calls and the caller must not delete
    // it.
    return it == sizes.end() ? nullptr : &*it;
}

PageSetup withPaper(PageSetup page, int code, double widthMm, double heightMm)
{
    page.paperSizeCode = code;
    page.paperWidthMm = std::min(widthMm, heightMm);
    page.paperHeightMm = std::max(widthMm, heightMm);
    return page;
}

PageSetup withOrientation(PageSetup page, bool landscape)
{
    page.landscape = landscape;
    return page;
}

PageSetup withLaidOutSize(PageSetup page, double widthMm, double heightMm)
{
    // The orientation has to be read from the typed order, because withPaper sorts the sides: 300
    // by 200 becomes landscape with 200 by 300 stored.
    if (widthMm != heightMm)
        page.landscape = widthMm > heightMm;
    return withPaper(page, kCustomPaperCode, widthMm, heightMm);
}

double toUnit(double mm, MeasureUnit unit)
{
    return unit == MeasureUnit::Inches ? mm / 25.4 : mm / 10.0;
}
double fromUnit(double value, MeasureUnit unit)
{
    return unit == MeasureUnit::Inches ? value * 25.4 : value * 10.0;
}
QString unitSuffix(MeasureUnit unit)
{
    return unit == MeasureUnit::Inches ? u" pol"_s : u" cm"_s;
}

} // namespace tervano::report
