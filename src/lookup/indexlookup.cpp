#include "lookup/indexlookup.h"

#include "common/platform.h"
#include "index/cdxindex.h"
#include "index/ntxindex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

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

// The key as the index stores it for this field, or empty when the index's key cannot be
// the field's (then the index is not used).
QByteArray storedKey(const IndexTag& tag, bool ntx, const DbfHeader& header, const DbfField& field,
                     const QString& key, const QByteArray& codePage, char* pad)
{
    QByteArray stored;
    int length = 0;
    *pad = ' ';
    switch (field.type) {
    case 'C': {
        bool complete = false;
        stored = platform::TextCodec(codePage).encode(key, &complete);
        if (!complete || stored.isEmpty() || stored.size() > field.length)
            return {};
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
    if (hasNullMarker(tag, ntx, header, field))
        return '\x80' + stored;
    return tag.keyLength == length ? stored : QByteArray();
}

// Whether the tag's key length is one the field's values make.
bool keyFitsField(const IndexTag& tag, bool ntx, const DbfHeader& header, const DbfField& field)
{
    if (ntx && (field.type == 'N' || field.type == 'F') && tag.keyDecimals != field.decimals)
        return false;
    return tag.keyLength == keyLengthOf(ntx, field) || hasNullMarker(tag, ntx, header, field);
}

std::unique_ptr<KeyIndex> openIndex(const QString& path, IndexPageSource& source)
{
    if (hasSuffix(path, u"cdx"))
        return std::make_unique<CdxIndex>(source);
    return std::make_unique<NtxIndex>(source);
}

} // namespace

QStringList indexFilesForTable(const QString& tablePath)
{
    const QFileInfo table(tablePath);
    const QString base = table.completeBaseName();
    const QStringList names = table.dir().entryList(QDir::Files, QDir::Name);
    QStringList found;
    int tables = 0;
    for (const QString& name : names) {
        if (hasSuffix(name, u"dbf"))
            ++tables;
    }
    for (const QString& name : names) {
        const QFileInfo f(name);
        if (hasSuffix(name, u"cdx") && f.completeBaseName().compare(base, Qt::CaseInsensitive) == 0)
            found.prepend(table.dir().filePath(name));
        else if (hasSuffix(name, u"ntx") && (tables <= 1 || name.startsWith(base, Qt::CaseInsensitive)))
            found.append(table.dir().filePath(name));
    }
    return found;
}

std::optional<ScanResult> searchByIndex(QIODevice& table, const QString& tablePath, const DbfHeader& header,
                                        qint64 tableSize, int fieldIndex, const QString& key,
                                        const QByteArray& codePage, const KeyMatcher& matcher,
                                        IndexSearchReport* report)
{
    IndexSearchReport local;
    IndexSearchReport& r = report ? *report : local;
    r = IndexSearchReport();
    const DbfField& field = header.fields[fieldIndex];
    const QDateTime tableWritten = QFileInfo(tablePath).lastModified();
    const qint64 records = header.recordsToRead(tableSize);

    for (const QString& path : indexFilesForTable(tablePath)) {
        if (QFileInfo(path).lastModified() < tableWritten) {
            r.fallback = u"%1 é mais antigo que a tabela"_s.arg(path);
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            continue;
        const bool ntx = hasSuffix(path, u"ntx");
        DevicePageSource source(file);
        try {
            const std::unique_ptr<KeyIndex> index = openIndex(path, source);
            for (const IndexTag& tag : index->tags()) {
                if (tag.keyExpression.trimmed().compare(field.name, Qt::CaseInsensitive) != 0)
                    continue;
                // A tag that may leave records out (FOR condition, one entry per value,
                // custom or temporary orders) or changes the keys cannot stand for the scan.
                if (!tag.forExpression.isEmpty() || tag.unique || tag.partial || tag.ignoreCase) {
                    r.fallback = u"%1: a ordem %2 não indexa todos os registros como são"_s.arg(
                        path, QString::fromLatin1(tag.name.isEmpty() ? tag.keyExpression : tag.name));
                    continue;
                }
                char pad = ' ';
                const QByteArray stored = storedKey(tag, ntx, header, field, key, codePage, &pad);
                // Option 0x02 is sound only as Visual FoxPro means it: keys of a nullable field,
                // each after a marker byte; elsewhere it marks a partial order.
                if (tag.markedNulls && !hasNullMarker(tag, ntx, header, field)) {
                    r.fallback = u"%1: a ordem %2 pode não indexar todos os registros"_s.arg(
                        path, QString::fromLatin1(tag.name));
                    continue;
                }
                if (stored.isEmpty()) {
                    if (!keyFitsField(tag, ntx, header, field))
                        throw IndexFault{u"a chave de %1 bytes não cabe no campo %2"_s.arg(tag.keyLength)
                                             .arg(QString::fromLatin1(field.name))};
                    continue; // no stored key can equal this one
                }
                std::vector<quint32> pointed = index->seek(tag, stored, pad);
                std::sort(pointed.begin(), pointed.end());
                pointed.erase(std::unique(pointed.begin(), pointed.end()), pointed.end());
                if (!pointed.empty() && (pointed.front() == 0 || pointed.back() > records))
                    throw IndexFault{
                        u"o índice aponta para o registro %1, além da tabela"_s.arg(pointed.back())};

                ScanResult result;
                QByteArray record(header.recordLength, Qt::Uninitialized);
                const auto recordAt = [&header](quint32 number) {
                    return header.headerLength + qint64(number - 1) * header.recordLength;
                };
                for (const quint32 number : pointed) {
                    if (!table.seek(recordAt(number)) ||
                        table.read(record.data(), record.size()) != record.size())
                        throw IndexFault{u"o registro %1 não pôde ser lido"_s.arg(number)};
                    ++r.recordsRead;
                    if (record[0] == '*' || !matcher.matches(record.constData()))
                        continue;
                    if (result.matches++ == 0)
                        result.firstIndex = number - 1;
                }
                r.pagesRead = source.pagesRead();
                if (result.matches == 0) {
                    r.fallback = u"o índice não leva a nenhum registro"_s;
                    return std::nullopt;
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
            }
        } catch (const IndexFault& fault) {
            r.fallback = path + u": "_s + fault.reason;
            r.pagesRead = source.pagesRead();
        }
    }
    return std::nullopt;
}

} // namespace tervano::lookup
