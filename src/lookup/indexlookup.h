#pragma once

#include "common/platform.h"
#include "dbf/dbfheader.h"
#include "index/indexfile.h"
#include "lookup/keymatcher.h"
#include "lookup/recordscanner.h"

#include <QHash>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <optional>

namespace tervano::lookup {

// The paths of the configuration's index entry: one per ';', blanks around each removed,
// empty ones dropped.
QStringList splitIndexEntry(const QString& entry);

// The index files kept with the table, in the order they are tried:
// - the table's structural compound index, the .cdx of the table's base name in its folder
//   (letter case ignored), only when the table's header says it has one: every program that
//   writes such a table writes that index too;
// - the .ntx files of `namedIndexes` (the configuration's index entry), each relative to the
//   table's folder or absolute. An .ntx is never taken by its name alone.
QStringList indexFilesForTable(const QString& tablePath, const dbf::DbfHeader& header,
                               const QStringList& namedIndexes);

// What a search through an index did; for the benchmark and the tests.
struct IndexSearchReport
{
    QString indexPath; // the index that answered; empty when none did
    QByteArray tag;
    int pagesRead = 0;
    int recordsRead = 0;
    bool missAnswered = false; // "not found" from the index, without the scan
    bool keysCounted = false;  // this search counted the tag's keys
    QString fallback;          // why the indexes did not answer, when they did not
};

// One search "field = key" in an open table.
struct KeySearch
{
    QIODevice& table;
    QString tablePath;
    const dbf::DbfHeader& header;
    qint64 tableSize;
    int fieldIndex;
    QString key;
    QByteArray codePage;       // the table's, which character keys are written in
    const KeyMatcher& matcher; // the scan's own rule, which every record found must pass
};

// The search "field = key" answered through an index kept with the table whose key is
// exactly that field (no FOR condition, every record indexed), with the scan's answer:
// - a hit: every record the index holds under the key (NUL- and blank-padded texts alike)
//   is read and checked by the matcher, the scan's own rule; the answer holds those that pass;
// - a miss: answered (no match) only when the tag holds exactly one entry for each record of
//   the table, counted once per version of the table and the index and kept for the run.
// std::nullopt when no index is usable or any fault turns up (a page that breaks the format's
// rules, a loop, a key that does not fit the field, a record beyond the table, an index older
// than the table, a tag that does not cover the table): the caller then scans.
class TableIndexes
{
public:
    // The .ntx files the configuration names (see indexFilesForTable).
    void setNamedIndexes(const QStringList& paths);
    const QStringList& namedIndexes() const;

    // Whether a search counts an unproven tag's keys itself (the default). Where a proof runs
    // elsewhere (see adoptProofs) a search meeting an unproven tag leaves it to the scan.
    void setCountOnSearch(bool count) { m_countOnSearch = count; }
    // Takes what `other` has learnt of each index that it has proven for a version of the
    // table; a search checks as ever whether the files are still those versions.
    void adoptProofs(const TableIndexes& other);

    std::optional<ScanResult> search(const KeySearch& search, IndexSearchReport* report = nullptr);

private:
    // What is known of one index file: for one version of it and one layout of the key field,
    // the tag that is the field's (or why none is); for one version of the table as well,
    // whether that tag covers the table.
    struct Known
    {
        common::platform::FileState index;
        QByteArray field; // the field's name, kind, length and decimals
        QByteArray tagName;
        qint64 tagHeader = -1; // -1: no usable tag
        QString reason;        // why not
        std::optional<common::platform::FileState> table;
        bool covers = false;
    };
    struct Query;
    struct Attempt;
    struct Opened;

    Attempt tryIndex(const Query& query, const QString& path, IndexSearchReport& report);
    Attempt searchTag(const Query& query, Opened& opened, IndexSearchReport& report);
    const index::IndexTag* fieldTag(const Query& query, const Opened& opened, Known& known) const;
    std::optional<bool> coversTable(const Query& query, Opened& opened, const index::IndexTag& tag, char pad,
                                    IndexSearchReport& report);

    QStringList m_named;
    QHash<QString, Known> m_known;
    bool m_countOnSearch = true;
};

} // namespace tervano::lookup
