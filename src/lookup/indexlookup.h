#pragma once

#include "dbf/dbfheader.h"
#include "lookup/keymatcher.h"
#include "lookup/recordscanner.h"

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <optional>

namespace tervano::lookup {

// The index files that may belong to a table: the compound .cdx of the table's base name,
// and the .ntx files in its folder (all of them when the folder holds no other table,
// otherwise those whose names begin with the table's base name). Letter case is ignored.
QStringList indexFilesForTable(const QString& tablePath);

// What a search through an index did; for the benchmark and the tests.
struct IndexSearchReport
{
    QString indexPath; // the index used; empty when none was
    QByteArray tag;
    int pagesRead = 0;
    int recordsRead = 0;
    QString fallback; // why the indexes were not used, when they were not
};

// The search "field = key" narrowed by an index of the table whose key is exactly that
// field (no FOR condition, every record indexed). Every record the index points at is read
// from `table` and checked by `matcher`, the scan's own rule; the answer holds the records
// that pass. std::nullopt when no index is usable, any fault turns up (a page outside the
// file, a loop, a key that does not fit the field, a record beyond the table, an index
// older than the table) or the index leads to no passing record: the caller then scans.
std::optional<ScanResult> searchByIndex(QIODevice& table, const QString& tablePath, const DbfHeader& header,
                                        qint64 tableSize, int fieldIndex, const QString& key,
                                        const QByteArray& codePage, const KeyMatcher& matcher,
                                        IndexSearchReport* report = nullptr);

} // namespace tervano::lookup
