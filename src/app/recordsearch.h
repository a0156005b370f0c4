#pragma once

#include "lookup/collectiontable.h"

#include <QLocale>
#include <QString>

#include <array>
#include <functional>

namespace tervano::app {

// A field of the record that the window shows in a box of its own and the sheet prints.
struct ShownField
{
    const char16_t* name;
    bool amount; // shown through the number conversion and the amount format "#,#0.00"
};

// The fields shown, in the order of the display boxes and of the sheet's rows after the number.
inline constexpr std::array<ShownField, 9> kShownFields = {{
    {u"db_cod", false},
    {u"db_unid", false},
    {u"db_trib", false},
    {u"db_ano", false},
    {u"db_strib", false},
    {u"pa_parc", false},
    {u"pa_vrparc", true},
    {u"pa_dtvenc", false},
    {u"pa_dtemi", false},
}};

// Receives the text of shown field `box` (0..8, in kShownFields order) as soon as it is
// read, before the next field is read.
using ShownFieldSink = std::function<void(int box, const QString& text)>;

enum class SearchOutcome
{
    Found,    // all nine fields went to the sink
    NotFound, // no record holds the number; the sink got nothing
    Failed    // the failure's message in `failure`; the fields before the failing one went to the sink
};

struct SearchResult
{
    SearchOutcome outcome = SearchOutcome::Failed;
    QString failure;
};

// One search: reopens the table under the condition on pa_arrec and hands the shown fields
// of the first match to `sink`, in order.
SearchResult runSearch(lookup::CollectionTable& table, const QString& numberText, const QLocale& locale,
                       const ShownFieldSink& sink);

} // namespace tervano::app
