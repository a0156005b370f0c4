#include "lookup/collectiontable.h"

#include "common/failure.h"
#include "dbf/dbfheader.h"
#include "dbf/fielddecoder.h"
#include "dbf/tablefile.h"
#include "lookup/indexlookup.h"
#include "lookup/keymatcher.h"
#include "lookup/recordscanner.h"

#include <QDir>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace tervano::lookup {

struct CollectionTable::State
{
    QString name;
    QString path;
    QString filter;
    bool filtered = false;
    bool open = false;
    DbfHeader header;
    QByteArray codePage;
    qint64 matches = 0;
    QByteArray current; // the record the table stands on; empty when no record matched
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
void CollectionTable::setFilter(const QString& expression)
{
    d->filter = expression;
}
void CollectionTable::setFiltered(bool filtered)
{
    d->filtered = filtered;
}

void CollectionTable::open()
{
    close();
    std::optional<SearchCondition> condition;
    if (d->filtered && !d->filter.trimmed().isEmpty()) {
        condition = parseSearchCondition(d->filter);
        if (!condition)
            throw Failure(u"%1: Invalid filter expression: %2"_s.arg(d->name, d->filter));
    }
    open(condition);
}

void CollectionTable::open(const std::optional<SearchCondition>& condition)
{
    close();
    OpenedTable table = openTable(d->path);
    const DbfHeader& header = table.header;

    KeyMatcher matcher = KeyMatcher::all();
    int keyField = -1;
    QString key;
    const auto damaged = [&] {
        return Failure(
            u"A tabela \"%1\" está danificada: %2"_s.arg(QDir::toNativeSeparators(d->path), header.damage));
    };
    if (condition) {
        const int field = header.fieldIndex(condition->field);
        if (field < 0 && !header.damage.isEmpty())
            throw damaged(); // the field may be among those the damage hides
        if (field < 0)
            throw Failure(u"%1: Field '%2' not found"_s.arg(d->name, condition->field));
        matcher = KeyMatcher::forField(header, field, condition->literal, table.codePage.name);
        keyField = field;
        key = condition->literal;
    }

    // An index of the table only narrows the records read; without one (or a sound one) the
    // whole table is scanned.
    const qint64 fileSize = table.file->size();
    std::optional<ScanResult> viaIndex;
    if (keyField >= 0)
        viaIndex = searchByIndex(*table.file, d->path, header, fileSize, keyField, key, table.codePage.name,
                                 matcher);
    const ScanResult result =
        viaIndex ? std::move(*viaIndex)
                 : searchRecords(*table.file, header.headerLength, header.recordsToRead(fileSize),
                                 header.recordLength, matcher);
    if (!result.readError.isEmpty())
        throw Failure(tableReadError(d->path, result.readError));
    if (result.matches == 0 && !header.damage.isEmpty())
        throw damaged();
    d->header = std::move(table.header);
    d->codePage = table.codePage.name;
    d->matches = result.matches;
    d->current = result.firstMatch;
    d->open = true;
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
        return FieldValue::blank();
    QStringDecoder decoder(d->codePage.constData(), QStringDecoder::Flag::Stateless);
    return decodeField(d->header, index, d->current, decoder);
}

} // namespace tervano::lookup
