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

// The length of the field's keys without a null marker.
int keyLengthOf(bool ntx, const DbfField& field)
{
    if (!ntx && (field.type == 'N' || field.type == 'F'))
        return 8;
    return field.length;
}

// Visual FoxPro puts a marker byte before the keys of a field that may be null.
bool hasNullMarker(const IndexTag& tag, bool ntx, const DbfHeader& header, const DbfField& field)
{
    return !ntx && header.visualFoxPro && field.nullable && tag.keyLength == keyLengthOf(ntx, field) + 1;
}

// The key as the index stores it for this field, blank-padded, or empty when the index's key
// cannot be the field's (then the index is not used). `*prefix` is the part before the
// padding of a character key: the scan takes NUL and blank padding alike.
QByteArray storedKey(const IndexTag& tag, bool ntx, const DbfHeader& header, const DbfField& field,
                     const QString& key, const QByteArray& codePage, char* pad, QByteArray* prefix)
{
    QByteArray stored;
    prefix->clear();
    int length = 0;
    *pad = ' ';
    switch (field.type) {
    case 'C': {
        bool complete = false;
        stored = platform::TextCodec(codePage).encode(key, &complete);
        if (!complete || stored.isEmpty() || stored.size() > field.length)
            return {};
        *prefix = stored;
        stored = stored.leftJustified(field.length, ' ');
        length = field.length;
        break;
    }
    case 'N':
    case 'F':
        if (ntx) {
            if (tag.keyLength != field.length || tag.keyDecimals != field.decimals)
                return {};
            return ntxNumberKey(key.toLatin1(), field.length, field.decimals);
        } else {
            bool ok = false;
            const double value = QLocale::c().toDouble(key, &ok);
            if (!ok)
                return {};
            stored = cdxNumberKey(value);
            length = 8;
            *pad = '\0';
        }
        break;
    case 'I': {
        bool ok = false;
        const qint32 value = key.toInt(&ok);
        if (ntx || !ok || field.length != 4)
            return {};
        stored = cdxIntegerKey(value);
        length = 4;
        *pad = '\0';
        break;
    }
    default:
        return {};
    }
    if (hasNullMarker(tag, ntx, header, field)) {
        if (!prefix->isEmpty())
            prefix->prepend('\x80');
        return '\x80' + stored;
    }
    return tag.keyLength == length ? stored : QByteArray();
}

// Whether the tag's key length is one the field's values make.
bool keyFitsField(const IndexTag& tag, bool ntx, const DbfHeader& header, const DbfField& field)
{
    if (ntx && (field.type == 'N' || field.type == 'F') && tag.keyDecimals != field.decimals)
        return false;
    return tag.keyLength == keyLengthOf(ntx, field) || hasNullMarker(tag, ntx, header, field);
}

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

// Whether the record's field makes the entry's key: the proof, for the entries next to a key
// the index does not hold, that the index's keys there are the table's.
bool recordMakesKey(QByteArrayView record, const IndexTag& tag, bool ntx, const DbfHeader& header,
                    const DbfField& field, const QByteArray& codePage, QByteArrayView entryKey)
{
    const QByteArrayView raw = record.sliced(field.offset, field.length);
    QByteArrayView key = entryKey;
    if (hasNullMarker(tag, ntx, header, field)) {
        if (key.isEmpty() || key.front() != '\x80')
            return false;
        key = key.sliced(1);
    }
    switch (field.type) {
    case 'C':
        return dbfbytes::trimRight(raw) == dbfbytes::trimRight(key);
    case 'I':
        return !ntx && raw.size() == 4 && cdxIntegerKey(dbfbytes::int32At(raw.data())) == key;
    case 'N':
    case 'F': {
        QByteArray text = dbfbytes::trimRight(raw).toByteArray().trimmed();
        if (text.isEmpty())
            text = "0"; // a blank number is keyed as zero
        char pad = ' ';
        QByteArray prefix;
        const QByteArray expected =
            storedKey(tag, ntx, header, field, QString::fromLatin1(text), codePage, &pad, &prefix);
        return !expected.isEmpty() && expected == entryKey;
    }
    default:
        return false;
    }
}

std::unique_ptr<KeyIndex> openIndex(bool ntx, IndexPageSource& source)
{
    if (ntx)
        return std::make_unique<NtxIndex>(source);
    return std::make_unique<CdxIndex>(source);
}

QByteArray fieldSignature(const DbfField& field)
{
    return field.name + '/' + field.type + '/' + QByteArray::number(field.length) + '/' +
           QByteArray::number(field.decimals) + '/' + QByteArray::number(field.nullable);
}

// Whether the tag holds exactly one entry for each record 1..records.
bool coversTable(KeyIndex& index, const IndexTag& tag, char pad, qint64 records)
{
    if (records < 0 || records > qint64(0xFFFFFFFFu))
        return false;
    std::vector<bool> seen(size_t(records) + 1, false);
    qint64 entries = 0;
    bool once = true;
    index.forEachEntry(tag, pad, [&](const IndexEntry& e) {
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

QString unprovenReason(const QString& path, const IndexTag& tag)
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

QStringList indexFilesForTable(const QString& tablePath, const DbfHeader& header,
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

std::optional<ScanResult> TableIndexes::search(QIODevice& table, const QString& tablePath,
                                               const DbfHeader& header, qint64 tableSize, int fieldIndex,
                                               const QString& key, const QByteArray& codePage,
                                               const KeyMatcher& matcher, IndexSearchReport* report)
{
    IndexSearchReport local;
    IndexSearchReport& r = report ? *report : local;
    r = IndexSearchReport();
    const DbfField& field = header.fields[fieldIndex];
    const qint64 records = header.recordsToRead(tableSize);
    // The table's version: what a key count holds for. A device that is not the file at the
    // path (the sizes differ) has no version the count could be kept for.
    std::optional<platform::FileState> tableState = platform::stateOf(tablePath);
    if (tableState && tableState->size != tableSize)
        tableState.reset();
    // A miss is answered only where the key's stored forms are certain: a character key
    // compared byte for byte (the matcher's plain mode), or a number.
    const bool missProvable = field.type != 'C' || matcher.requiredBytes().bytes != nullptr;

    for (const QString& path : indexFilesForTable(tablePath, header, m_named)) {
        platform::SharedReadFile file;
        const QString refused = file.open(path);
        if (!refused.isEmpty()) {
            r.fallback = path + u": "_s + refused;
            continue;
        }
        if (tableState && file.openedState().modifiedNs < tableState->modifiedNs) {
            r.fallback = u"%1 é mais antigo que a tabela"_s.arg(path);
            continue;
        }
        const bool ntx = hasSuffix(path, u"ntx");
        SharedFilePageSource source(file);
        try {
            const std::unique_ptr<KeyIndex> index = openIndex(ntx, source);
            Known& known = m_known[path];
            const QByteArray signature = fieldSignature(field);
            if (known.index != file.openedState() || known.field != signature) {
                known = Known();
                known.index = file.openedState();
                known.field = signature;
                for (const IndexTag& tag : index->tags()) {
                    if (!isFieldExpression(tag.keyExpression, field.name))
                        continue;
                    // A tag that may leave records out (FOR condition, one entry per value,
                    // custom or temporary orders) or changes the keys cannot stand for the scan.
                    if (!tag.forExpression.isEmpty() || tag.unique || tag.partial || tag.ignoreCase ||
                        (tag.candidateOrCustom && !header.visualFoxPro)) {
                        known.reason = u"%1: a ordem %2 não indexa todos os registros como são"_s.arg(
                            path, QString::fromLatin1(tag.name.isEmpty() ? tag.keyExpression : tag.name));
                        continue;
                    }
                    // Option 0x02 is sound only as Visual FoxPro means it: keys of a nullable
                    // field, each after a marker byte; elsewhere it marks a partial order.
                    if (tag.markedNulls && !hasNullMarker(tag, ntx, header, field)) {
                        known.reason = u"%1: a ordem %2 pode não indexar todos os registros"_s.arg(
                            path, QString::fromLatin1(tag.name));
                        continue;
                    }
                    if (!keyFitsField(tag, ntx, header, field)) {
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
                    known.reason = u"%1: nenhuma ordem do índice é o campo %2"_s.arg(
                        path, QString::fromLatin1(field.name));
            }
            const IndexTag* found = nullptr;
            for (const IndexTag& tag : index->tags()) {
                if (known.tagHeader >= 0 && tag.headerOffset == known.tagHeader && tag.name == known.tagName)
                    found = &tag;
            }
            if (!found) {
                r.fallback = known.reason;
                continue;
            }
            const IndexTag& tag = *found;
            const bool countKnown = tableState && known.table == tableState;
            if (countKnown && !known.covers) {
                r.fallback = u"%1: a ordem %2 não tem uma chave para cada registro da tabela"_s.arg(
                    path, QString::fromLatin1(tag.name));
                continue;
            }

            char pad = ' ';
            QByteArray prefix;
            const QByteArray stored = storedKey(tag, ntx, header, field, key, codePage, &pad, &prefix);
            if (stored.isEmpty()) {
                r.fallback = u"%1: o número não tem forma de chave nesta ordem"_s.arg(path);
                continue; // no stored key can equal this one
            }
            // A character key is held under every mix of NUL and blank padding the scan takes
            // as the same value; they all lie between the NUL-padded and the blank-padded form.
            // Every entry in that range is checked against its record below, those that are no
            // such mix included: a damaged key may sort there too.
            std::vector<IndexEntry> pointed;
            RangeEdges edges;
            const QByteArray low = prefix.isEmpty() ? stored : prefix.leftJustified(tag.keyLength, '\0');
            index->forEachInRange(
                tag, low, stored, pad,
                [&](const IndexEntry& e) {
                    pointed.push_back(e);
                    return true;
                },
                &edges);
            const auto byRecord = [](const IndexEntry& a, const IndexEntry& b) {
                return a.record < b.record;
            };
            std::sort(pointed.begin(), pointed.end(), byRecord);
            if (std::adjacent_find(pointed.begin(), pointed.end(),
                                   [](const IndexEntry& a, const IndexEntry& b) {
                                       return a.record == b.record;
                                   }) != pointed.end())
                throw IndexFault{u"o índice guarda um registro duas vezes"_s};
            if (!pointed.empty() && (pointed.front().record == 0 || pointed.back().record > records))
                throw IndexFault{
                    u"o índice aponta para o registro %1, além da tabela"_s.arg(pointed.back().record)};

            ScanResult result;
            QByteArray record(header.recordLength, Qt::Uninitialized);
            const auto recordAt = [&header](quint32 number) {
                return header.headerLength + qint64(number - 1) * header.recordLength;
            };
            for (const IndexEntry& entry : pointed) {
                const quint32 number = entry.record;
                if (!table.seek(recordAt(number)) ||
                    table.read(record.data(), record.size()) != record.size())
                    throw IndexFault{u"o registro %1 não pôde ser lido"_s.arg(number)};
                ++r.recordsRead;
                // A record the index files under the key must make that key, even when the scan
                // would not take it (deleted, or a number that only rounds to the key's).
                if (!recordMakesKey(record, tag, ntx, header, field, codePage, entry.key))
                    throw IndexFault{u"a chave do registro %1 não é a que o índice guarda"_s.arg(number)};
                if (record[0] == '*' || !matcher.matches(record.constData()))
                    continue;
                if (result.matches++ == 0)
                    result.firstIndex = number - 1;
            }
            // A key damaged in place keeps its neighbours' order, and so does one of several equal
            // keys: the entries on both sides of the key's place must be their records' keys.
            for (const std::optional<IndexEntry>& edge : {edges.before, edges.after}) {
                if (!edge)
                    continue;
                if (edge->record == 0 || edge->record > records || !table.seek(recordAt(edge->record)) ||
                    table.read(record.data(), record.size()) != record.size())
                    throw IndexFault{u"o registro %1 não pôde ser lido"_s.arg(edge->record)};
                ++r.recordsRead;
                if (!recordMakesKey(record, tag, ntx, header, field, codePage, edge->key))
                    throw IndexFault{
                        u"a chave do registro %1 não é a que o índice guarda"_s.arg(edge->record)};
            }
            // Whether the tag holds every record once, counted once per version of the table and
            // kept only when the index did not change while it was counted.
            const auto countKeys = [&] {
                known.covers = coversTable(*index, tag, pad, records);
                r.keysCounted = true;
                const std::optional<platform::FileState> now = file.currentState();
                if (now && *now == file.openedState())
                    known.table = tableState;
            };
            if (result.matches == 0) {
                // Not found through the index: the answer only when the tag provably holds
                // every record of this version of the table.
                if (!missProvable || !tableState) {
                    r.pagesRead = source.pagesRead();
                    r.fallback = u"o índice não leva a nenhum registro"_s;
                    return std::nullopt;
                }
                if (!countKnown && !m_countOnSearch) {
                    r.pagesRead = source.pagesRead();
                    r.fallback = unprovenReason(path, tag);
                    return std::nullopt;
                }
                if (!countKnown)
                    countKeys();
                r.pagesRead = source.pagesRead();
                if (!known.covers) {
                    r.fallback =
                        u"o índice não leva a nenhum registro e não tem uma chave para cada registro"_s;
                    return std::nullopt;
                }
                r.indexPath = path;
                r.tag = tag.name;
                r.missAnswered = true;
                return result;
            }
            // A hit stands only on a tag that holds every record once: a damaged page that still
            // parses may have lost or doubled one of several equal keys.
            if (!countKnown) {
                if (!tableState) {
                    r.fallback = u"a versão da tabela não é conhecida"_s;
                    return std::nullopt;
                }
                if (!m_countOnSearch) {
                    r.pagesRead = source.pagesRead();
                    r.fallback = unprovenReason(path, tag);
                    return std::nullopt;
                }
                countKeys();
            }
            r.pagesRead = source.pagesRead();
            if (!known.covers) {
                r.fallback = u"%1: a ordem %2 não tem uma chave para cada registro da tabela"_s.arg(
                    path, QString::fromLatin1(tag.name));
                continue;
            }
            // The record shown is one version of it, never half of two while another
            // program rewrites it; when it will not settle or no longer matches, the scan
            // (which knows how to wait for it) answers instead.
            QString error;
            result.firstMatch = readSettledRecord(table, recordAt(quint32(result.firstIndex + 1)),
                                                  header.recordLength, &error);
            if (result.firstMatch.isEmpty() || result.firstMatch[0] == '*' ||
                !matcher.matches(result.firstMatch.constData())) {
                r.fallback = u"o registro %1 mudou durante a leitura"_s.arg(result.firstIndex + 1);
                return std::nullopt;
            }
            r.indexPath = path;
            r.tag = tag.name;
            return result;
        } catch (const IndexFault& fault) {
            r.fallback = path + u": "_s + fault.reason;
            r.pagesRead = source.pagesRead();
        }
    }
    return std::nullopt;
}

std::optional<ScanResult> searchByIndex(QIODevice& table, const QString& tablePath, const DbfHeader& header,
                                        qint64 tableSize, int fieldIndex, const QString& key,
                                        const QByteArray& codePage, const KeyMatcher& matcher,
                                        IndexSearchReport* report)
{
    TableIndexes indexes;
    return indexes.search(table, tablePath, header, tableSize, fieldIndex, key, codePage, matcher, report);
}

} // namespace tervano::lookup
