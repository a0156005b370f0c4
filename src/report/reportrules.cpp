/*
 * Holds stateless rules for the report commands: the error text, the starting printer and the
 * pages to export, where nullopt stops an export and an empty list means all pages.
 */
#include "report/reportrules.h"

#include "report/pagerange.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tervano::report {

QString buildErrorMessage(const QStringList& lines)
{
    QStringList sorted = lines;
    sorted.sort();
    sorted.removeDuplicates();
    return u"Erro(s) encontrado(s):\n"_s + sorted.join(u'\n');
}

QString printerToSelect(const QStringList& installed, const QString& current)
{
    for (const QString& name : installed)
        if (name.compare(u"Default"_s, Qt::CaseInsensitive) == 0)
            return name;
    return current;
}

std::optional<std::vector<int>> exportPages(const PdfExportChoices& choices, int pageCount, int currentPage)
{
    switch (choices.pageChoice) {
    case PageChoice::Current:
        // With three pages, 0 becomes 1 and 7 becomes 3. The inner max keeps the bounds in order
        // for a pageCount of 0, as clamp requires.
        return std::vector<int>{std::clamp(currentPage, 1, std::max(1, pageCount))};
    case PageChoice::Range:
        return parsePageRange(choices.rangeText, pageCount);
    case PageChoice::All:
        break;
    }
    return std::vector<int>{};
}

} // namespace tervano::report
