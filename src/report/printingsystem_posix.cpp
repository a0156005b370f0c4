#include "report/printingsystem.h"

using namespace Qt::StringLiterals;

namespace tervano::report {

QStringList arialFontFiles(bool bold)
{
    if (bold)
        return {u"/usr/share/fonts/truetype/msttcorefonts/Arial_Bold.ttf"_s,
                u"/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"_s};
    return {u"/usr/share/fonts/truetype/msttcorefonts/Arial.ttf"_s,
            u"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"_s};
}

// CUPS lists every paper a queue takes, and Qt's printer reads that list: nothing to ask.
std::optional<QSizeF> printerPaperMm(const QString&, const PaperRequest&)
{
    return std::nullopt;
}

} // namespace tervano::report
