#pragma once

#include "cli/numberlist.h"
#include "lookup/collectiontable.h"
#include "report/laidoutpage.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>
#include <vector>

namespace tervano::cli {

// Where the sheets go. Each add() gets one sheet as the window builds it; a failure is
// thrown as tervano::common::Failure with its reason in Portuguese.
class SheetSink
{
public:
    virtual ~SheetSink() = default;
    virtual void add(const QString& number, const report::PreparedReport& sheet, const QDateTime& built) = 0;
    // Ends the output (writes the file, ends the print job); the sheets added so far fail
    // with it when it throws.
    virtual void finish() {}
};

// Each sheet to its own PDF in `folder`, named "boleto-<nº>.pdf" as the window proposes;
// an existing file is kept unless `replace`.
std::unique_ptr<SheetSink> folderSink(const QString& folder, bool replace);

// All sheets in one PDF at `path`, one page each, every page keeping its own sheet's page
// count. Throws when the file exists and `replace` is not given.
std::unique_ptr<SheetSink> combinedPdfSink(const QString& path, bool replace, const QDateTime& now);

struct FailedNumber
{
    QString number;
    QString reason;
};

struct DuplicatedNumber
{
    QString number;
    qint64 records = 0;
};

struct FichasSummary
{
    int asked = 0; // numbers read, refused lines not counted
    int found = 0; // found and given their sheet
    QStringList notFound;
    std::vector<DuplicatedNumber> duplicated;
    std::vector<FailedNumber> failed;
    std::vector<RefusedLine> refused;

    bool complete() const { return notFound.isEmpty() && failed.empty() && refused.empty(); }
};

// Reports progress: numbers done of the total.
using Progress = std::function<void(int done, int total)>;

// Searches every number in `table` as the window's search button does (one component for the
// whole list, each search reading the table as it is then) and hands each found record's
// sheet to `sink`, built at `now()` with the system's formats.
FichasSummary makeSheets(lookup::CollectionTable& table, const NumberList& numbers, SheetSink& sink,
                         const std::function<QDateTime()>& now, const Progress& progress = {});

// The summary in Portuguese, ending with a line break.
QString summaryText(const FichasSummary& summary);

} // namespace tervano::cli
