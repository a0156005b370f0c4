#pragma once

#include "lookup/collectiontable.h"

#include <QLocale>
#include <QString>

#include <array>
#include <functional>

namespace tervano::app {

// The fields shown, in the order of the display boxes.
inline constexpr std::array<const char16_t*, 9> kShownFields = {u"db_cod",    u"db_unid",   u"db_trib",
                                                                u"db_ano",    u"db_strib",  u"pa_parc",
                                                                u"pa_vrparc", u"pa_dtvenc", u"pa_dtemi"};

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
