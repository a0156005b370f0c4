#pragma once

#include "dbf/fieldvalue.h"
#include "lookup/indexlookup.h"

#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tervano::lookup {

// "field = 'literal'": keeps the records whose field equals the literal (see KeyMatcher).
struct SearchCondition
{
    QString field;
    QString literal;
};

// The table component over the collection table (named "t1" in the window): exactly the
// operations the search needs. Every failure is thrown as tervano::common::Failure with the text
// the user sees in the application's error box.
class CollectionTable
{
public:
    // How the component waits before it reads a changing table again; the fuzzer, whose
    // tables never change, waits for nothing.
    using Pause = std::function<void(int milliseconds)>;
    static void sleep(int milliseconds);

    explicit CollectionTable(QString componentName, Pause pause = &CollectionTable::sleep);
    ~CollectionTable();
    CollectionTable(const CollectionTable&) = delete;
    CollectionTable& operator=(const CollectionTable&) = delete;

    const QString& name() const;

    // Closing an already closed table does nothing.
    void close();
    bool isOpen() const;

    // Only while closed.
    void setTablePath(const QString& path);
    const QString& tablePath() const;
    // The .ntx files kept with the table, as the configuration names them (relative to the
    // table's folder or absolute); none by default. See indexFilesForTable.
    void setIndexFiles(const QStringList& paths);
    const QStringList& indexFiles() const;

    // Reads the file as it is now, applies the condition (none: every live record) and
    // stands on the first match. Throws (table left closed) when the file cannot be read, is
    // damaged, lacks the condition's field, or the condition cannot be formed for the
    // field's kind; also when nothing matches in a table whose header's numbers do not
    // hold together, since the records it cannot place may hold the key.
    void open(const std::optional<SearchCondition>& condition);
    // The same over the bytes of `table` (a random-access device, at any position) instead
    // of the file: messages name tablePath(), and the code page and the indexes are looked
    // for beside it.
    void open(QIODevice& table, const std::optional<SearchCondition>& condition);

    // Told of the scan's progress between blocks, and once before each reading after the
    // first (with 0 of 0); it may throw to stop the opening, which then leaves the table closed.
    void setReadWatch(ReadWatch watch);

    // See TableIndexes::setCountOnSearch and adoptProofs; `other` must not be in use.
    void setIndexCountOnSearch(bool count);
    void adoptIndexProofs(const CollectionTable& other);

    // Records satisfying the condition; -1 when unknown.
    qint64 recordCount() const;

    // A field of the current record by name (letter case ignored).
    // Throws "<name>: Field '<field>' not found" for a field the table lacks.
    dbf::FieldValue fieldByName(const QString& field) const;

    // What the last opening did with the table's indexes: the one used, or why none was.
    // What was learnt of the indexes (which tag is the field's, whether it covers the table)
    // is kept for the component's life, for as long as neither file changes.
    const IndexSearchReport& indexReport() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace tervano::lookup
