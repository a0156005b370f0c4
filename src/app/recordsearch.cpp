#include "app/recordsearch.h"

#include "app/errortext.h"
#include "app/valuetext.h"
#include "common/failure.h"

#include <exception>

namespace tervano::app {

namespace {

// The amount goes through the number conversion and the amount format.
constexpr int kAmountField = 6;

} // namespace

SearchResult runSearch(lookup::CollectionTable& table, const QString& numberText, const QLocale& locale,
                       const ShownFieldSink& sink)
{
    try {
        table.close();
        table.open(lookup::SearchCondition{QStringLiteral("pa_arrec"), numberText});

        if (table.recordCount() <= 0)
            return {SearchOutcome::NotFound, {}};

        for (int box = 0; box < int(kShownFields.size()); ++box) {
            const lookup::FieldValue value = table.fieldByName(QString::fromUtf16(kShownFields[box]));
            sink(box, box == kAmountField ? lookup::formatAmount(lookup::valueToNumber(value, locale), locale)
                                          : lookup::valueToText(value, locale));
        }
        return {SearchOutcome::Found, {}};
    } catch (const Failure& failure) {
        return {SearchOutcome::Failed, failure.message()};
    } catch (const std::exception& failure) {
        return {SearchOutcome::Failed, unexpectedFailureText(failure)};
    }
}

} // namespace tervano::app
