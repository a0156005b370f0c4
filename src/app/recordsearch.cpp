/*
 * Runs one search on the collection table and turns the outcome, failures included, into a
 * SearchResult, so that neither a Failure nor a std::exception reaches the caller.
 */
#include "app/recordsearch.h"

#include "app/errortext.h"
#include "app/valuetext.h"
#include "common/failure.h"

#include <exception>

namespace tervano::app {

SearchResult runSearch(lookup::CollectionTable& table, const QString& numberText, const QLocale& locale,
                       const ShownFieldSink& sink)
{
    try {
        table.close();
        table.open(lookup::SearchCondition{QStringLiteral("pa_arrec"), numberText});

        if (table.recordCount() <= 0)
            return {SearchOutcome::NotFound, {}};

        for (int box = 0; box < int(kShownFields.size()); ++box) {
            const ShownField& shown = kShownFields[box];
            // An amount passes through valueToNumber before formatting, the rest through
            // valueToText. Both throw on a null field, which ends the search as Failed with the
            // earlier boxes already filled.
            const dbf::FieldValue value = table.fieldByName(QString::fromUtf16(shown.name));
            sink(box, shown.amount ? formatAmount(valueToNumber(value, locale), locale)
                                   : valueToText(value, locale));
        }
        return {SearchOutcome::Found, {}};
    } catch (const common::Failure& failure) {
        return {SearchOutcome::Failed, failure.message()};
    } catch (const std::exception& failure) {
        return {SearchOutcome::Failed, unexpectedFailureText(failure)};
    }
}

} // namespace tervano::app
