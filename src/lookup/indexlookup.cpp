#include "lookup/indexlookup.h"

#include "common/platform.h"
#include "index/cdxindex.h"
#include "index/ntxindex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace tervano::lookup {

namespace {

bool hasSuffix(const QString& name, QStringView suffix)
{
    return QFileInfo(name).suffix().compare(suffix, Qt::CaseInsensitive) == 0;
}

// A key as an index stores it: blank- or NUL-padded to the key's length. `prefix` is the
// part of a character key before its padding (the scan takes NUL and blank padding alike).
struct StoredKey
{
    QByteArray key;
    QByteArray prefix;
    char pad = ' ';
};

// One kind of index file: how it is opened and how its keys hold a field's values.
class IndexKind
{
public:
    virtual ~IndexKind() = default;
    virtual std::unique_ptr<index::KeyIndex> open(index::IndexPageSource& source) const = 0;
    // The length of the field's keys without a null marker.
    virtual int valueLength(const dbf::DbfField& field) const = 0;
    // Whether a nullable field's keys may each follow a marker byte.
    virtual bool marksNulls() const = 0;
    // Whether the tag keeps the field's decimals, where its keys depend on them.
    virtual bool decimalsFit(const index::IndexTag& tag, const dbf::DbfField& field) const = 0;
    // The keys of a number or an integer typed as `key`; none where this index cannot hold it.
    virtual std::optional<StoredKey> numberKey(const index::IndexTag& tag, const dbf::DbfField& field,
                                               const QString& key) const = 0;
    virtual std::optional<StoredKey> integerKey(const dbf::DbfField& field, const QString& key) const = 0;
    // Whether a 4-byte integer field's bytes make the key.
    virtual bool integerMakesKey(QByteArrayView raw, QByteArrayView key) const = 0;
};

// FoxPro's .cdx: numbers as 8 sortable bytes, integers as 4.
class CdxKind final : public IndexKind
{
public:
    std::unique_ptr<index::KeyIndex> open(index::IndexPageSource& source) const override
    {
        return std::make_unique<index::CdxIndex>(source);
    }
    int valueLength(const dbf::DbfField& field) const override
    {
        return field.type == 'N' || field.type == 'F' ? 8 : field.length;
    }
    // Visual FoxPro puts a marker byte before the keys of a field that may be null.
    bool marksNulls() const override { return true; }
    bool decimalsFit(const index::IndexTag&, const dbf::DbfField&) const override { return true; }
    std::optional<StoredKey> numberKey(const index::IndexTag&, const dbf::DbfField&,
                                       const QString& key) const override
    {
        bool ok = false;
        const double value = QLocale::c().toDouble(key, &ok);
        if (!ok)
            return std::nullopt;
        return StoredKey{index::cdxNumberKey(value), {}, '\0'};
    }
    std::optional<StoredKey> integerKey(const dbf::DbfField& field, const QString& key) const override
    {
        bool ok = false;
        const qint32 value = key.toInt(&ok);
        if (!ok || field.length != 4)
            return std::nullopt;
        return StoredKey{index::cdxIntegerKey(value), {}, '\0'};
    }
    bool integerMakesKey(QByteArrayView raw, QByteArrayView key) const override
    {
        return index::cdxIntegerKey(dbf::bytes::int32At(raw.data())) == key;
    }
};

// Clipper's .ntx: numbers as their text, with the field's width and decimals; no integers.
class NtxKind final : public IndexKind
{
public:
    std::unique_ptr<index::KeyIndex> open(index::IndexPageSource& source) const override
    {
        return std::make_unique<index::NtxIndex>(source);
    }
    int valueLength(const dbf::DbfField& field) const override { return field.length; }
    bool marksNulls() const override { return false; }
    bool decimalsFit(const index::IndexTag& tag, const dbf::DbfField& field) const override
    {
        return (field.type != 'N' && field.type != 'F') || tag.keyDecimals == field.decimals;
    }
    std::optional<StoredKey> numberKey(const index::IndexTag& tag, const dbf::DbfField& field,
                                       const QString& key) const override
    {
        if (tag.keyLength != field.length || tag.keyDecimals != field.decimals)
            return std::nullopt;
        return StoredKey{index::ntxNumberKey(key.toLatin1(), field.length, field.decimals), {}, ' '};
    }
    std::optional<StoredKey> integerKey(const dbf::DbfField&, const QString&) const override
    {
        return std::nullopt;
    }
    bool integerMakesKey(QByteArrayView, QByteArrayView) const override { return false; }
};

const IndexKind& kindOf(const QString& path)
{
    static const CdxKind cdx;
    static const NtxKind ntx;
    if (hasSuffix(path, u"ntx"))
        return ntx;
    return cdx;
}

// How one tag of one kind of index holds one field's values.
class KeyForm
{
public:
    KeyForm(const IndexKind& kind, const index::IndexTag& tag, const dbf::DbfHeader& header,
            const dbf::DbfField& field)
        : m_kind(kind), m_tag(tag), m_header(header), m_field(field)
    {
    }

    bool hasNullMarker() const
    {
        return m_kind.marksNulls() && m_header.visualFoxPro && m_field.nullable &&
               m_tag.keyLength == m_kind.valueLength(m_field) + 1;
    }

    // Whether the tag's key length is one the field's values make.
    bool fitsField() const
    {
        return m_kind.decimalsFit(m_tag, m_field) &&
               (m_tag.keyLength == m_kind.valueLength(m_field) || hasNullMarker());
    }

    // The key as the index stores it for this field; none when the index's key cannot be the
    // field's (then the index is not used).
    std::optional<StoredKey> stored(const QString& key, const QByteArray& codePage) const
    {
        std::optional<StoredKey> value;
        switch (m_field.type) {
        case 'C': {
            bool complete = false;
            const QByteArray text = common::platform::TextCodec(codePage).encode(key, &complete);
            if (!complete || text.isEmpty() || text.size() > m_field.length)
                return std::nullopt;
            value = StoredKey{text.leftJustified(m_field.length, ' '), text, ' '};
            break;
        }
        case 'N':
        case 'F':
            value = m_kind.numberKey(m_tag, m_field, key);
            break;
        case 'I':
            value = m_kind.integerKey(m_field, key);
            break;
        default:
            return std::nullopt;
        }
        if (!value || value->key.isEmpty())
            return std::nullopt;
        if (hasNullMarker()) {
            if (!value->prefix.isEmpty())
                value->prefix.prepend('\x80');
            value->key.prepend('\x80');
            return value;
        }
        if (value->key.size() != m_tag.keyLength)
            return std::nullopt;
        return value;
    }

    // Whether the record's field makes the entry's key: the proof, for the entries next to a
    // key the index does not hold, that the index's keys there are the table's.
    bool recordMakesKey(QByteArrayView record, QByteArrayView entryKey, const QByteArray& codePage) const
    {
        const QByteArrayView raw = record.sliced(m_field.offset, m_field.length);
        QByteArrayView key = entryKey;
        if (hasNullMarker()) {
            if (key.isEmpty() || key.front() != '\x80')
                return false;
            key = key.sliced(1);
        }
        switch (m_field.type) {
        case 'C':
            return dbf::bytes::trimRight(raw) == dbf::bytes::trimRight(key);
        case 'I':
            return raw.size() == 4 && m_kind.integerMakesKey(raw, key);
        case 'N':
        case 'F': {
            QByteArray text = dbf::bytes::trimRight(raw).toByteArray().trimmed();
            if (text.isEmpty())
                text = "0"; // a blank number is keyed as zero
            const std::optional<StoredKey> expected = stored(QString::fromLatin1(text), codePage);
            return expected && expected->key == entryKey;
        }
        default:
            return false;
        }
    }

private:
    const IndexKind& m_kind;
    const index::IndexTag& m_tag;
    const dbf::DbfHeader& m_header;
    const dbf::DbfField& m_field;
};

// A key expression that is the field itself: its name, or "FIELD->name", "_FIELD->name" or
// "alias->name" as Clipper and Harbour write them. Letter case and blanks around are ignored.
bool isFieldExpression(const QByteArray& expression, const QByteArray& field)
{
    QByteArray e = expression.trimmed();
    const qsizetype arrow = e.lastIndexOf("->");
    if (arrow >= 0) {
        const QByteArray qualifier = e.left(arrow).trimmed();
        if (qualifier.isEmpty())
            return false;
        for (const char c : qualifier) {
            if (!(c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                return false;
        }
        e = e.mid(arrow + 2).trimmed();
    }
    return e.compare(field, Qt::CaseInsensitive) == 0;
}

QByteArray fieldSignature(const dbf::DbfField& field)
{
    return field.name + '/' + field.type + '/' + QByteArray::number(field.length) + '/' +
           QByteArray::number(field.decimals) + '/' + QByteArray::number(field.nullable);
}

// Whether the tag holds exactly one entry for each record 1..records.
bool holdsEachRecordOnce(index::KeyIndex& index, const index::IndexTag& tag, char pad, qint64 records)
{
    if (records < 0 || records > qint64(0xFFFFFFFFu))
        return false;
    std::vector<bool> seen(size_t(records) + 1, false);
    qint64 entries = 0;
    bool once = true;
    index.forEachEntry(tag, pad, [&](const index::IndexEntry& e) {
        if (e.record == 0 || e.record > records || seen[e.record]) {
            once = false;
            return false;
        }
        seen[e.record] = true;
        ++entries;
        return true;
    });
    return once && entries == records;
}

QString unprovenReason(const QString& path, const index::IndexTag& tag)
{
    return u"%1: ainda não se sabe se a ordem %2 tem uma chave para cada registro desta versão da tabela"_s
        .arg(path, QString::fromLatin1(tag.name));
}

} // namespace

QStringList splitIndexEntry(const QString& entry)
{
    QStringList paths;
    for (const QString& part : entry.split(u';')) {
        const QString path = part.trimmed();
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

QStringList indexFilesForTable(const QString& tablePath, const dbf::DbfHeader& header,
                               const QStringList& namedIndexes)
{
    const QFileInfo table(tablePath);
    const QDir folder = table.dir();
    QStringList found;
    if (header.productionIndex) {
        const QString base = table.completeBaseName();
        for (const QString& name : folder.entryList(QDir::Files | QDir::System, QDir::Name)) {
            const QFileInfo f(name);
            if (hasSuffix(name, u"cdx") && f.completeBaseName().compare(base, Qt::CaseInsensitive) == 0) {
                found.append(folder.filePath(name));
                break;
            }
        }
    }
    for (const QString& named : namedIndexes) {
        const QString path = folder.filePath(QDir::fromNativeSeparators(named));
        if (hasSuffix(path, u"ntx") && !found.contains(path))
            found.append(path);
    }
    return found;
}

void TableIndexes::setNamedIndexes(const QStringList& paths)
{
    m_named = paths;
}

const QStringList& TableIndexes::namedIndexes() const
{
    return m_named;
}

void TableIndexes::adoptProofs(const TableIndexes& other)
{
    for (auto it = other.m_known.cbegin(); it != other.m_known.cend(); ++it)
        if (it->table)
            m_known[it.key()] = *it;
}

// The search with what follows from it: the field, the records the table holds, its version.
struct TableIndexes::Query
{
    const KeySearch& search;
    const dbf::DbfField& field;
    qint64 records;
    // The table's version: what a key count holds for. A device that is not the file at the
    // path (the sizes differ) has no version the count could be kept for.
    std::optional<common::platform::FileState> tableState;
    // A miss is answered only where the key's stored forms are certain: a character key
    // compared byte for byte (the matcher's plain mode), or a number.
    bool missProvable;

    qint64 recordOffset(quint32 number) const
    {
        return search.header.headerLength + qint64(number - 1) * search.header.recordLength;
    }
};

// One index file, open for one search.
struct TableIndexes::Opened
{
    QString path;
    const IndexKind& kind;
    common::platform::SharedReadFile& file;
    index::KeyIndex& index;
    Known& known;
};

// What one index made of the search: the answer, or why it gave none and whether the next
// index may still answer or the scan must.
struct TableIndexes::Attempt
{
    enum class Then
    {
        Answer,
        NextIndex,
        Scan
    };
    Then then = Then::NextIndex;
    QString reason;
    ScanResult result;
    QByteArray tag;

    static Attempt answer(ScanResult result, const QByteArray& tag)
    {
        return {Then::Answer, {}, std::move(result), tag};
    }
    static Attempt nextIndex(const QString& reason) { return {Then::NextIndex, reason, {}, {}}; }
    static Attempt scan(const QString& reason) { return {Then::Scan, reason, {}, {}}; }
};

std::optional<ScanResult> TableIndexes::search(const KeySearch& search, IndexSearchReport* report)
{
    IndexSearchReport local;
    IndexSearchReport& r = report ? *report : local;
    r = IndexSearchReport();
    const dbf::DbfField& field = search.header.fields[search.fieldIndex];
    std::optional<common::platform::FileState> tableState = common::platform::stateOf(search.tablePath);
    if (tableState && tableState->size != search.tableSize)
        tableState.reset();
    const Query query{search, field, search.header.recordsToRead(search.tableSize), tableState,
                      field.type != 'C' || search.matcher.requiredBytes().bytes != nullptr};

    for (const QString& path : indexFilesForTable(search.tablePath, search.header, m_named)) {
        Attempt attempt = tryIndex(query, path, r);
        if (attempt.then == Attempt::Then::Answer) {
            r.indexPath = path;
            r.tag = attempt.tag;
            return std::move(attempt.result);
        }
        r.fallback = attempt.reason;
        if (attempt.then == Attempt::Then::Scan)
            return std::nullopt;
    }
    return std::nullopt;
}

TableIndexes::Attempt TableIndexes::tryIndex(const Query& query, const QString& path, IndexSearchReport& r)
{
    common::platform::SharedReadFile file;
    const QString refused = file.open(path);
    if (!refused.isEmpty())
        return Attempt::nextIndex(path + u": "_s + refused);
    if (query.tableState && file.openedState().modifiedNs < query.tableState->modifiedNs)
        return Attempt::nextIndex(u"%1 é mais antigo que a tabela"_s.arg(path));
    const IndexKind& kind = kindOf(path);
    index::SharedFilePageSource source(file);
    Attempt attempt;
    try {
        const std::unique_ptr<index::KeyIndex> index = kind.open(source);
        Opened opened{path, kind, file, *index, m_known[path]};
        attempt = searchTag(query, opened, r);
    } catch (const index::IndexFault& fault) {
        attempt = Attempt::nextIndex(path + u": "_s + fault.reason);
    }
    r.pagesRead = source.pagesRead();
    return attempt;
}

const index::IndexTag* TableIndexes::fieldTag(const Query& query, const Opened& opened, Known& known) const
{
    const dbf::DbfHeader& header = query.search.header;
    const dbf::DbfField& field = query.field;
    const QString& path = opened.path;
    const QByteArray signature = fieldSignature(field);
    if (known.index != opened.file.openedState() || known.field != signature) {
        known = Known();
        known.index = opened.file.openedState();
        known.field = signature;
        for (const index::IndexTag& tag : opened.index.tags()) {
            if (!isFieldExpression(tag.keyExpression, field.name))
                continue;
            // A tag that may leave records out (FOR condition, one entry per value, custom or
            // temporary orders) or changes the keys cannot stand for the scan.
            if (!tag.forExpression.isEmpty() || tag.unique || tag.partial || tag.ignoreCase ||
                (tag.candidateOrCustom && !header.visualFoxPro)) {
                known.reason = u"%1: a ordem %2 não indexa todos os registros como são"_s.arg(
                    path, QString::fromLatin1(tag.name.isEmpty() ? tag.keyExpression : tag.name));
                continue;
            }
            const KeyForm form(opened.kind, tag, header, field);
            // Option 0x02 is sound only as Visual FoxPro means it: keys of a nullable field,
            // each after a marker byte; elsewhere it marks a partial order.
            if (tag.markedNulls && !form.hasNullMarker()) {
                known.reason = u"%1: a ordem %2 pode não indexar todos os registros"_s.arg(
                    path, QString::fromLatin1(tag.name));
                continue;
            }
            if (!form.fitsField()) {
                known.reason = path + u": "_s +
                               u"a chave de %1 bytes não cabe no campo %2"_s.arg(tag.keyLength)
                                   .arg(QString::fromLatin1(field.name));
                continue;
            }
            known.tagName = tag.name;
            known.tagHeader = tag.headerOffset;
            known.reason.clear();
            break;
        }
        if (known.tagHeader < 0 && known.reason.isEmpty())
            known.reason =
                u"%1: nenhuma ordem do índice é o campo %2"_s.arg(path, QString::fromLatin1(field.name));
    }
    const index::IndexTag* found = nullptr;
    for (const index::IndexTag& tag : opened.index.tags()) {
        if (known.tagHeader >= 0 && tag.headerOffset == known.tagHeader && tag.name == known.tagName)
            found = &tag;
    }
    return found;
}

std::optional<bool> TableIndexes::coversTable(const Query& query, Opened& opened, const index::IndexTag& tag,
                                              char pad, IndexSearchReport& r)
{
    Known& known = opened.known;
    if (query.tableState && known.table == query.tableState)
        return known.covers;
    if (!m_countOnSearch)
        return std::nullopt;
    // Counted once per version of the table, and kept only when the index did not change
    // while it was counted.
    known.covers = holdsEachRecordOnce(opened.index, tag, pad, query.records);
    r.keysCounted = true;
    const std::optional<common::platform::FileState> now = opened.file.currentState();
    if (now && *now == opened.file.openedState())
        known.table = query.tableState;
    return known.covers;
}

TableIndexes::Attempt TableIndexes::searchTag(const Query& query, Opened& opened, IndexSearchReport& r)
{
    const KeySearch& search = query.search;
    const dbf::DbfHeader& header = search.header;
    const QString& path = opened.path;
    const index::IndexTag* found = fieldTag(query, opened, opened.known);
    if (!found)
        return Attempt::nextIndex(opened.known.reason);
    const index::IndexTag& tag = *found;
    const auto notCovering = [&] {
        return u"%1: a ordem %2 não tem uma chave para cada registro da tabela"_s.arg(
            path, QString::fromLatin1(tag.name));
    };
    if (query.tableState && opened.known.table == query.tableState && !opened.known.covers)
        return Attempt::nextIndex(notCovering());

    const KeyForm form(opened.kind, tag, header, query.field);
    const std::optional<StoredKey> stored = form.stored(search.key, search.codePage);
    if (!stored) // no stored key can equal this one
        return Attempt::nextIndex(u"%1: o número não tem forma de chave nesta ordem"_s.arg(path));

    // A character key is held under every mix of NUL and blank padding the scan takes as the
    // same value; they all lie between the NUL-padded and the blank-padded form. Every entry
    // in that range is checked against its record below, those that are no such mix included:
    // a damaged key may sort there too.
    std::vector<index::IndexEntry> pointed;
    index::RangeEdges edges;
    const QByteArray low =
        stored->prefix.isEmpty() ? stored->key : stored->prefix.leftJustified(tag.keyLength, '\0');
    opened.index.forEachInRange(
        tag, low, stored->key, stored->pad,
        [&](const index::IndexEntry& e) {
            pointed.push_back(e);
            return true;
        },
        &edges);
    std::sort(pointed.begin(), pointed.end(),
              [](const index::IndexEntry& a, const index::IndexEntry& b) { return a.record < b.record; });
    if (std::adjacent_find(pointed.begin(), pointed.end(),
                           [](const index::IndexEntry& a, const index::IndexEntry& b) {
                               return a.record == b.record;
                           }) != pointed.end())
        throw index::IndexFault{u"o índice guarda um registro duas vezes"_s};
    if (!pointed.empty() && (pointed.front().record == 0 || pointed.back().record > query.records))
        throw index::IndexFault{
            u"o índice aponta para o registro %1, além da tabela"_s.arg(pointed.back().record)};

    // A record the index files under the key must make that key, even when the scan would not
    // take it (deleted, or a number that only rounds to the key's).
    QByteArray record(header.recordLength, Qt::Uninitialized);
    const auto readKeyed = [&](quint32 number, QByteArrayView key) {
        if (number == 0 || number > query.records || !search.table.seek(query.recordOffset(number)) ||
            search.table.read(record.data(), record.size()) != record.size())
            throw index::IndexFault{u"o registro %1 não pôde ser lido"_s.arg(number)};
        ++r.recordsRead;
        if (!form.recordMakesKey(record, key, search.codePage))
            throw index::IndexFault{u"a chave do registro %1 não é a que o índice guarda"_s.arg(number)};
    };
    ScanResult result;
    for (const index::IndexEntry& entry : pointed) {
        readKeyed(entry.record, entry.key);
        if (record[0] == '*' || !search.matcher.matches(record.constData()))
            continue;
        if (result.matches++ == 0)
            result.firstIndex = entry.record - 1;
    }
    // A key damaged in place keeps its neighbours' order, and so does one of several equal
    // keys: the entries on both sides of the key's place must be their records' keys.
    for (const std::optional<index::IndexEntry>& edge : {edges.before, edges.after}) {
        if (edge)
            readKeyed(edge->record, edge->key);
    }

    if (result.matches == 0) {
        // Not found through the index: the answer only when the tag provably holds every
        // record of this version of the table.
        if (!query.missProvable || !query.tableState)
            return Attempt::scan(u"o índice não leva a nenhum registro"_s);
        const std::optional<bool> covers = coversTable(query, opened, tag, stored->pad, r);
        if (!covers)
            return Attempt::scan(unprovenReason(path, tag));
        if (!*covers)
            return Attempt::scan(
                u"o índice não leva a nenhum registro e não tem uma chave para cada registro"_s);
        r.missAnswered = true;
        return Attempt::answer(result, tag.name);
    }
    // A hit stands only on a tag that holds every record once: a damaged page that still
    // parses may have lost or doubled one of several equal keys.
    if (!query.tableState)
        return Attempt::scan(u"a versão da tabela não é conhecida"_s);
    const std::optional<bool> covers = coversTable(query, opened, tag, stored->pad, r);
    if (!covers)
        return Attempt::scan(unprovenReason(path, tag));
    if (!*covers)
        return Attempt::nextIndex(notCovering());
    // The record shown is one version of it, never half of two while another program
    // rewrites it; when it will not settle or no longer matches, the scan (which knows how to
    // wait for it) answers instead.
    QString error;
    result.firstMatch = readSettledRecord(search.table, query.recordOffset(quint32(result.firstIndex + 1)),
                                          header.recordLength, &error);
    if (result.firstMatch.isEmpty() || result.firstMatch[0] == '*' ||
        !search.matcher.matches(result.firstMatch.constData()))
        return Attempt::scan(u"o registro %1 mudou durante a leitura"_s.arg(result.firstIndex + 1));
    return Attempt::answer(result, tag.name);
}

} // namespace tervano::lookup
