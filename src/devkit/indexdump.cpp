/*
 * Turns an index file into JSON for reading by people or comparison by tools. The file is opened
 * through the reader for its format, the tags are listed, and the entries of one tag are added if
 * a name was given. The table beside the index is optional and serves to learn the type of the key
 * field, which decides the padding and how the key bytes are shown. Damage reported by the index
 * reader is turned into a failure that names the file.
 */
#include "devkit/indexdump.h"

#include "common/failure.h"
#include "dbf/dbfheader.h"
#include "index/cdxindex.h"
#include "index/ntxindex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace tervano::devkit {

namespace {

// The folder is listed and compared without letter case, so ARREC.DBF is found for arrec.cdx on a
// case-sensitive file system too. A table that is absent, cannot be opened or is damaged gives
// nullopt, and the dump goes on without it.
std::optional<dbf::DbfHeader> tableBeside(const QString& indexPath)
{
    const QFileInfo info(indexPath);
    for (const QString& name : info.dir().entryList(QDir::Files)) {
        const QFileInfo candidate(name);
        // completeBaseName() cuts at the last dot only, so arrec.old.cdx is paired with
        // arrec.old.dbf and not with arrec.dbf.
        if (candidate.completeBaseName().compare(info.completeBaseName(), Qt::CaseInsensitive) != 0 ||
            candidate.suffix().compare(u"dbf"_s, Qt::CaseInsensitive) != 0)
            continue;
        QFile f(info.dir().filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        // The fixed part tells how long the whole header is. The second read continues where the
        // first stopped, so the field descriptors are appended without a seek.
        QByteArray head = f.read(dbf::kDbfFixedHeaderSize);
        const int length = dbf::dbfHeaderLength(head);
        if (length > head.size())
            head += f.read(length - head.size());
        try {
            return dbf::parseDbfHeader(head, f.size());
        } catch (const dbf::DamagedTable&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool printable(const QByteArray& key)
{
    for (char c : key) {
        // The cast matters where char is signed: without it accented letters, being negative,
        // would count as control characters. Bytes from 0x80 up pass as text and are shown as
        // Latin-1.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

} // namespace

QJsonObject dumpIndex(const QString& path, const QString& tagName)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw common::Failure(u"Não foi possível abrir o índice \"%1\": %2"_s.arg(path, file.errorString()));
    // The suffix alone picks the format; a file with any suffix but ntx is read as a CDX.
    const bool ntx = QFileInfo(path).suffix().compare(u"ntx"_s, Qt::CaseInsensitive) == 0;
    const std::optional<dbf::DbfHeader> table = tableBeside(path);
    // The source reads through `file`, and the index reads through the source. They are declared
    // in this order so that the index is destroyed first.
    index::DevicePageSource source(file);
    QJsonObject out;
    out[u"file"_s] = QFileInfo(path).fileName();
    out[u"format"_s] = ntx ? u"ntx"_s : u"cdx"_s;
    try {
        std::unique_ptr<index::KeyIndex> index;
        if (ntx)
            index = std::make_unique<index::NtxIndex>(source);
        else {
            auto cdx = std::make_unique<index::CdxIndex>(source);
            cdx->checkKeyOrder(false); // a dump lists tags whatever collation they follow
            index = std::move(cdx);
        }
        QJsonArray tags;
        const index::IndexTag* chosen = nullptr;
        for (const index::IndexTag& t : index->tags()) {
            QJsonObject o{{u"name"_s, QString::fromLatin1(t.name)},
                          {u"expression"_s, QString::fromLatin1(t.keyExpression)},
                          {u"for"_s, QString::fromLatin1(t.forExpression)},
                          {u"keyLength"_s, t.keyLength},
                          {u"descending"_s, t.descending},
                          {u"unique"_s, t.unique},
                          {u"partial"_s, t.partial},
                          {u"markedNulls"_s, t.markedNulls},
                          {u"ignoreCase"_s, t.ignoreCase}};
            if (ntx)
                o[u"decimals"_s] = t.keyDecimals;
            tags.append(o);
            // An NTX with a single tag accepts whatever name was asked for. With several matches
            // the last one is dumped.
            if (!tagName.isEmpty() &&
                (QString::fromLatin1(t.name).compare(tagName, Qt::CaseInsensitive) == 0 ||
                 (ntx && index->tags().size() == 1)))
                chosen = &t;
        }
        out[u"tags"_s] = tags;
        if (!tagName.isEmpty()) {
            if (!chosen)
                throw common::Failure(u"O índice \"%1\" não tem a etiqueta %2"_s.arg(path, tagName));
            char type = 'C';
            // The type stays 'C' when there is no table or when the key expression is not found as
            // one of its fields.
            if (table) {
                const int field = table->fieldIndex(QString::fromLatin1(chosen->keyExpression));
                if (field >= 0)
                    type = table->fields[field].type;
            }
            const bool numeric = type == 'N' || type == 'F' || type == 'D' || type == 'B';
            // The pad depends on format and type: a numeric field pads with a zero byte in a CDX
            // but with a blank in an NTX.
            const char pad = !ntx && type != 'C' ? '\0' : ' ';
            QJsonArray entries;
            index->forEachEntry(*chosen, pad, [&](const index::IndexEntry& e) {
                QJsonObject entry;
                // A numeric CDX key is shown in hex even if its bytes happen to be printable,
                // because they are not the digits of the number. NTX keys go by their bytes alone.
                if ((ntx || !numeric) && printable(e.key))
                    entry[u"key"_s] = QString::fromLatin1(e.key);
                else
                    entry[u"key"_s] = QJsonObject{{u"hex"_s, QString::fromLatin1(e.key.toHex())}};
                double number = 0;
                // The number is added only when the conversion succeeds, so an entry with an
                // unreadable numeric key still appears, without it.
                if (numeric &&
                    (ntx ? index::ntxKeyToNumber(e.key, &number) : index::cdxKeyToNumber(e.key, &number)))
                    entry[u"number"_s] = number;
                entry[u"record"_s] = qint64(e.record);
                entries.append(entry);
                return true;
            });
            out[u"tag"_s] = QString::fromLatin1(chosen->name);
            out[u"entries"_s] = entries;
        }
    } catch (const index::IndexFault& fault) {
        throw common::Failure(u"O índice \"%1\" está danificado: %2"_s.arg(path, fault.reason));
    }
    return out;
}

} // namespace tervano::devkit
