/*
 * Turns a typed page list into sorted page numbers and, when that fails, picks the message that
 * explains why. The text is split at commas, each part becomes a first and a last page, and a set
 * gathers the pages so that overlaps and repeats fall away. The message function starts from the
 * same parser, so the two agree on what is accepted.
 */
#include "report/pagerange.h"

#include <QStringList>

#include <limits>
#include <set>

using namespace Qt::StringLiterals;

namespace tervano::report {

std::optional<std::vector<int>> parsePageRange(const QString& text, int pageCount)
{
    std::set<int> pages;
    const QStringList parts = text.split(u',', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    for (const QString& raw : parts) {
        const QString part = raw.trimmed();
        const qsizetype dash = part.indexOf(u'-');
        bool okFirst = false;
        bool okLast = false;
        int first = 0;
        int last = 0;
        if (dash < 0) {
            first = last = part.toInt(&okFirst);
            okLast = okFirst;
        } else {
            first = part.left(dash).trimmed().toInt(&okFirst);
            const QString tail = part.mid(dash + 1).trimmed();
            // "3-" runs to the last page
            if (tail.isEmpty()) {
                last = pageCount;
                okLast = true;
            } else {
                last = tail.toInt(&okLast);
            }
        }
        // One bad part refuses the whole text: "0", "5-3", or "-5", whose empty start is not a
        // number.
        if (!okFirst || !okLast || first < 1 || last < first)
            return std::nullopt;
        // Cutting the end at pageCount makes "8-20" in a ten-page report give 8, 9 and 10, while a
        // lone "15" adds nothing and is no error by itself.
        for (int p = first; p <= std::min(last, pageCount); ++p)
            pages.insert(p);
    }
    if (pages.empty())
        return std::nullopt;
    return std::vector<int>(pages.begin(), pages.end());
}

QString pageRangeProblem(const QString& text, int pageCount)
{
    if (parsePageRange(text, pageCount))
        return {};
    if (text.trimmed().isEmpty())
        return u"Informe as páginas a exportar, por exemplo 1,3,5-12."_s;
    const QString example =
        u" Use números de página e intervalos separados por vírgulas, por exemplo 1,3,5-12."_s;
    for (const QString& raw : text.split(u',', Qt::SkipEmptyParts)) {
        if (!parsePageRange(raw, std::numeric_limits<int>::max()))
            return u"\"%1\" não é uma página nem um intervalo de páginas."_s.arg(raw.trimmed()) + example;
    }
    return u"Nenhuma das páginas pedidas existe: o relatório tem %1 página(s)."_s.arg(pageCount);
}

} // namespace tervano::report
