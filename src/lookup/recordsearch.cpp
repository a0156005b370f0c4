/*
 * Runs one lookup in the collection table and shows its first record in the view, or tells the
 * user that nothing was found and returns the focus to the number entry.
 */
#include "lookup/recordsearch.h"

#include "lookup/searchcondition.h"
#include "lookup/valuetext.h"

namespace tervano::lookup {

void runSearch(CollectionTable& table, SearchView& view, const QLocale& locale)
{
    const QString number = view.numberText();

    table.close();
    table.open(SearchCondition{QStringLiteral("pa_arrec"), number});

    if (table.recordCount() <= 0) {
        view.showAttention(QStringLiteral("Nosso número não encontrado."));
        view.setPrintEnabled(false);
        view.focusNumberEntry();
        return;
    }

    for (int box = 0; box < int(kShownFields.size()); ++box) {
        const FieldValue value = table.fieldByName(QString::fromUtf16(kShownFields[box]));
        // Only box 6 goes through a number, for its two fixed decimals; the others show the
        // field's text.
        const QString text = box == kAmountBox ? formatAmount(valueToNumber(value, locale), locale)
                                               : valueToText(value, locale);
        view.setDisplayText(box, text);
    }
    view.setPrintEnabled(true);
}

} // namespace tervano::lookup
