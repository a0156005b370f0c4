#pragma once

#include "report/reportchoices.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tervano::report {

// The report error box's text for a failed build: each line once, sorted.
QString buildErrorMessage(const QStringList& lines);

// The printer a print starts on: one named "Default" (letter case ignored) when
// installed, else the current one.
QString printerToSelect(const QStringList& installed, const QString& current);

// The pages an export writes: empty for all, as the writer expects; nothing when the
// chosen range names no page of the sheet.
std::optional<std::vector<int>> exportPages(const PdfExportChoices& choices, int pageCount, int currentPage);

} // namespace tervano::report
