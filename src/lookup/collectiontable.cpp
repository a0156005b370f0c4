#include "lookup/collectiontable.h"

#include "common/failure.h"
#include "dbf/dbfheader.h"
#include "dbf/fielddecoder.h"
#include "dbf/tablefile.h"
#include "lookup/indexlookup.h"
#include "lookup/keymatcher.h"
#include "lookup/recordscanner.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace tervano::lookup {

struct CollectionTable::State
{
    void search(QIODevice& table, DbfHeader header, const CodePage& codePage,
                const std::optional<SearchCondition>& condition);

    QString name;
    QString path;
    bool open = false;
    DbfHeader header;
    QByteArray codePage;
    qint64 matches = 0;
    QByteArray current; // the record the table stands on; empty when no record matched
    IndexSearchReport indexReport;
};

CollectionTable::CollectionTable(QString componentName) : d(std::make_unique<State>())
{
    d->name = std::move(componentName);
}
CollectionTable::~CollectionTable() = default;
const QString& CollectionTable::name() const
{
    return d->name;
}

void CollectionTable::close()
{
    d->open = false;
    d->matches = 0;
    d->current.clear();
    d->header = DbfHeader();
    d->indexReport = IndexSearchReport();
}

bool CollectionTable::isOpen() const
{
    return d->open;
}
void CollectionTable::setTablePath(const QString& path)
{
    d->path = path;
}
const QString& CollectionTable::tablePath() const
{
    return d->path;
}
void CollectionTable::open(const std::optional<SearchCondition>& condition)
{
    close();
    OpenedTable table = openTable(d->path);
    d->search(*table.file, std::move(table.header), table.codePage, condition);
}

void CollectionTable::open(QIODevice& table, const std::optional<SearchCondition>& condition)
{
    close();
    DbfHeader header = readTableHeader(table, table.size(), d->path);
    const CodePage codePage = codePageForTable(d->path, header.languageDriver);
    d->search(table, std::move(header), codePage, condition);
}

void CollectionTable::State::search(QIODevice& table, DbfHeader header, const CodePage& codePage,
                                    const std::optional<SearchCondition>& condition)
{
    KeyMatcher matcher = KeyMatcher::all();
    int keyField = -1;
    QString key;
    const auto damaged = [&] { return Failure(tableDamagedError(path, header.damage)); };
    if (condition) {
        const int field = header.fieldIndex(condition->field);
        if (field < 0 && !header.damage.isEmpty())
            throw damaged(); // the field may be among those the damage hides
        if (field < 0)
            throw Failure(u"%1: Field '%2' not found"_s.arg(name, condition->field));
        matcher = KeyMatcher::forField(header, field, condition->literal, codePage.name);
        keyField = field;
        key = condition->literal;
    }

    // An index of the table only narrows the records read; without one (or a sound one) the
    // whole table is scanned.
    const qint64 fileSize = table.size();
    std::optional<ScanResult> viaIndex;
    if (keyField >= 0)
        viaIndex =
            searchByIndex(table, path, header, fileSize, keyField, key, codePage.name, matcher, &indexReport);
    const ScanResult result = viaIndex
                                  ? std::move(*viaIndex)
                                  : searchRecords(table, header.headerLength, header.recordsToRead(fileSize),
                                                  header.recordLength, matcher);
    if (!result.readError.isEmpty())
        throw Failure(tableReadError(path, result.readError));
    if (result.matches == 0 && !header.damage.isEmpty())
        throw damaged();
    this->header = std::move(header);
    this->codePage = codePage.name;
    matches = result.matches;
    current = result.firstMatch;
    open = true;
}

qint64 CollectionTable::recordCount() const
{
    return d->open ? d->matches : -1;
}

FieldValue CollectionTable::fieldByName(const QString& field) const
{
    if (!d->open)
        throw Failure(u"%1: Cannot perform this operation on a closed dataset"_s.arg(d->name));
    const int index = d->header.fieldIndex(field);
    if (index < 0)
        throw Failure(u"%1: Field '%2' not found"_s.arg(d->name, field));
    if (d->current.isEmpty())
        return FieldValue();
    QStringDecoder decoder(d->codePage.constData(), QStringDecoder::Flag::Stateless);
    return decodeField(d->header, index, d->current, decoder);
}

const IndexSearchReport& CollectionTable::indexReport() const
{
    return d->indexReport;
}

} // namespace tervano::lookup
