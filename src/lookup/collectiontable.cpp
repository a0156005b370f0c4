#include "lookup/collectiontable.h"

#include "common/failure.h"
#include "dbf/dbfheader.h"
#include "dbf/fielddecoder.h"
#include "dbf/tablefile.h"
#include "lookup/indexlookup.h"
#include "lookup/keymatcher.h"
#include "lookup/recordscanner.h"

#include <QThread>

#include <functional>

using namespace Qt::StringLiterals;

namespace tervano::lookup {

namespace {

// Bounds of reading the table again while another program replaces, cuts, writes or locks
// it: at most this many readings, a pause before each after the first.
constexpr int kReadings = 10;
constexpr int kPauseMs = 100;

// The table was seen to change while it was read: the answer may mix two versions.
struct TableChanged
{
};

} // namespace

struct CollectionTable::State
{
    // Reads the table (the file at `path`, or `device`) until one reading answers for one
    // version of it. A table whose length disagrees with its header is looked at again after
    // a moment: while it changes it is being written, and only one that stays so is damaged.
    void searchSettled(QIODevice* device, const std::optional<SearchCondition>& condition);
    // One reading: throws TableChanged when `changed` says the bytes read are no longer the
    // version the header came from.
    void searchOnce(QIODevice& table, qint64 size, dbf::DbfHeader header, const dbf::CodePage& codePage,
                    const std::optional<SearchCondition>& condition, const std::function<bool()>& changed);

    QString name;
    Pause pause;
    ReadWatch watch;
    QString path;
    bool open = false;
    dbf::DbfHeader header;
    QByteArray codePage;
    qint64 matches = 0;
    QByteArray current; // the record the table stands on; empty when no record matched
    IndexSearchReport indexReport;
    TableIndexes indexes;
};

CollectionTable::CollectionTable(QString componentName, Pause pause) : d(std::make_unique<State>())
{
    d->name = std::move(componentName);
    d->pause = std::move(pause);
}

void CollectionTable::sleep(int milliseconds)
{
    QThread::msleep(static_cast<unsigned long>(milliseconds));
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
    d->header = dbf::DbfHeader();
    d->indexReport = IndexSearchReport();
}

void CollectionTable::setIndexCountOnSearch(bool count)
{
    d->indexes.setCountOnSearch(count);
}

void CollectionTable::adoptIndexProofs(const CollectionTable& other)
{
    d->indexes.adoptProofs(other.d->indexes);
}

void CollectionTable::setReadWatch(ReadWatch watch)
{
    d->watch = std::move(watch);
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
void CollectionTable::setIndexFiles(const QStringList& paths)
{
    d->indexes.setNamedIndexes(paths);
}
const QStringList& CollectionTable::indexFiles() const
{
    return d->indexes.namedIndexes();
}
void CollectionTable::open(const std::optional<SearchCondition>& condition)
{
    close();
    d->searchSettled(nullptr, condition);
}

void CollectionTable::open(QIODevice& table, const std::optional<SearchCondition>& condition)
{
    close();
    d->searchSettled(&table, condition);
}

void CollectionTable::State::searchSettled(QIODevice* device, const std::optional<SearchCondition>& condition)
{
    // What the file looked like after a reading that found its length wrong.
    bool lengthDamageSeen = false;
    std::optional<common::platform::FileState> lookThen;
    const auto look = [&]() -> std::optional<common::platform::FileState> {
        if (device)
            return common::platform::FileState{{}, device->size(), 0};
        return common::platform::stateOf(path);
    };
    for (int reading = 0; reading < kReadings; ++reading) {
        if (reading > 0) {
            pause(kPauseMs);
            if (watch)
                watch(0, 0);
        }
        try {
            if (device) {
                const qint64 size = device->size();
                dbf::DbfHeader header = dbf::readTableHeader(*device, size, path);
                const dbf::CodePage codePage = dbf::codePageForTable(path, header.languageDriver);
                searchOnce(*device, size, std::move(header), codePage, condition,
                           [&] { return device->size() != size; });
            } else {
                dbf::OpenedTable table = dbf::openTable(path);
                // Cut or grown under the open file, or the path now names another file.
                dbf::TableFile& file = *table.file;
                const auto changed = [&] {
                    const std::optional<common::platform::FileState> now = file.currentState();
                    const std::optional<common::platform::FileState> there = common::platform::stateOf(path);
                    return !now || !there || now->size != file.openedState().size ||
                           there->identity != file.openedState().identity;
                };
                searchOnce(file, file.size(), std::move(table.header), table.codePage, condition, changed);
            }
            return;
        } catch (const TableChanged&) {
            lengthDamageSeen = false;
        } catch (const dbf::TableLocked&) {
            lengthDamageSeen = false; // a record being written: read it again a moment later
        } catch (const dbf::TableLengthDamage&) {
            const std::optional<common::platform::FileState> now = look();
            if (lengthDamageSeen && now == lookThen)
                throw; // looked at again, and nothing changed: damaged
            lengthDamageSeen = true;
            lookThen = now;
        }
    }
    throw common::Failure(dbf::tableReadError(path, changingTableReason()));
}

void CollectionTable::State::searchOnce(QIODevice& table, qint64 size, dbf::DbfHeader header,
                                        const dbf::CodePage& codePage,
                                        const std::optional<SearchCondition>& condition,
                                        const std::function<bool()>& changed)
{
    const auto throwDamaged = [&] {
        if (header.layoutDamaged)
            throw common::Failure(dbf::tableDamagedError(path, header.damage));
        throw dbf::TableLengthDamage(dbf::tableDamagedError(path, header.damage));
    };
    // Every record after the first would be read shifted: no record of it can be shown.
    if (header.layoutDamaged)
        throwDamaged();
    KeyMatcher matcher = KeyMatcher::all();
    int keyField = -1;
    QString key;
    if (condition) {
        const int field = header.fieldIndex(condition->field);
        if (field < 0 && !header.damage.isEmpty())
            throwDamaged(); // the field may be among those the damage hides
        if (field < 0)
            throw common::Failure(u"%1: Field '%2' not found"_s.arg(name, condition->field));
        matcher = KeyMatcher::forField(header, field, condition->literal, codePage.name);
        keyField = field;
        key = condition->literal;
    }

    // An index of the table only narrows the records read; without one (or a sound one) the
    // whole table is scanned.
    std::optional<ScanResult> viaIndex;
    if (keyField >= 0)
        viaIndex =
            indexes.search({table, path, header, size, keyField, key, codePage.name, matcher}, &indexReport);
    const ScanResult result = viaIndex ? std::move(*viaIndex)
                                       : searchRecords(table, header.headerLength, header.recordsToRead(size),
                                                       header.recordLength, matcher, watch);
    if (!result.readError.isEmpty()) {
        if (dbf::lastReadMetLock(table))
            throw dbf::TableLocked(dbf::tableReadError(path, result.readError));
        throw common::Failure(dbf::tableReadError(path, result.readError));
    }
    if (result.cut || changed())
        throw TableChanged();
    // Records cut off or beyond the count may hold the key.
    if (result.matches == 0 && !header.damage.isEmpty())
        throwDamaged();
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

dbf::FieldValue CollectionTable::fieldByName(const QString& field) const
{
    if (!d->open)
        throw common::Failure(u"%1: a tabela está fechada. Faça a pesquisa novamente"_s.arg(d->name));
    const int index = d->header.fieldIndex(field);
    if (index < 0)
        throw common::Failure(u"%1: Field '%2' not found"_s.arg(d->name, field));
    if (d->current.isEmpty())
        return dbf::FieldValue();
    return dbf::decodeField(d->header, index, d->current, common::platform::TextCodec(d->codePage));
}

const IndexSearchReport& CollectionTable::indexReport() const
{
    return d->indexReport;
}

} // namespace tervano::lookup
