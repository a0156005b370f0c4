/*
 * Builds dBase tables as bytes from a field list and text values. The constructor works out where
 * each field starts, and the header and the records both use those offsets, so the two agree.
 * encodeRecord() does the conversion into a buffer the caller owns; record() and table() wrap it
 * for callers that want the bytes returned.
 */
#include "devkit/dbfwriter.h"

#include "common/platform.h"
#include "dbf/dbfbytes.h"

#include <QDate>
#include <QFile>

#include <cstring>

namespace tervano::devkit {

DbfWriter::DbfWriter(std::vector<DbfFieldSpec> fields, quint8 languageDriver, QByteArray codePage,
                     quint8 version)
    : m_fields(std::move(fields)), m_languageDriver(languageDriver), m_codePage(std::move(codePage)),
      m_version(version)
{
    // m_recordLength starts at 1 because byte 0 of a record is the deletion flag. Fields of 17 and
    // 8 bytes therefore start at 1 and 18, and the record is 26 bytes long.
    for (const DbfFieldSpec& f : m_fields) {
        m_offsets.push_back(m_recordLength);
        m_recordLength += f.length;
    }
}

QByteArray DbfWriter::header(quint32 recordCount) const
{
    QByteArray h(headerLength(), '\0');
    char* p = h.data();
    p[0] = static_cast<char>(m_version);
    const QDate today = QDate::currentDate();
    p[1] = static_cast<char>(today.year() - 1900);
    p[2] = static_cast<char>(today.month());
    p[3] = static_cast<char>(today.day());
    dbf::bytes::putLe32(h, 4, recordCount);
    dbf::bytes::putLe16(h, 8, static_cast<quint16>(headerLength()));
    dbf::bytes::putLe16(h, 10, static_cast<quint16>(m_recordLength));
    p[29] = static_cast<char>(m_languageDriver);
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const qsizetype at = 32 + 32 * qsizetype(i);
        char* d = p + at;
        const DbfFieldSpec& f = m_fields[i];
        // At most 10 bytes are copied, so the eleventh byte of the name area stays zero and ends
        // the name.
        std::memcpy(d, f.name.constData(), std::min<qsizetype>(f.name.size(), 10));
        d[11] = f.type;
        dbf::bytes::putLe32(h, at + 12, static_cast<quint32>(m_offsets[i]));
        d[16] = static_cast<char>(f.length & 0xFF);
        d[17] = static_cast<char>(f.decimals);
    }
    h[h.size() - 1] = 0x0D;
    return h;
}

void DbfWriter::encodeRecord(const QStringList& values, char* out, bool deleted) const
{
    // Blanking the whole record first pads short values and leaves fields without a value blank,
    // even when the buffer still holds an earlier record.
    std::memset(out, ' ', m_recordLength);
    out[0] = deleted ? '*' : ' ';
    const common::platform::TextCodec codec(m_codePage);
    for (size_t i = 0; i < m_fields.size() && i < static_cast<size_t>(values.size()); ++i) {
        const DbfFieldSpec& f = m_fields[i];
        const QByteArray bytes = codec.encode(values[int(i)]);
        // The length is compared after encoding, because field lengths count bytes. A value that
        // is too long keeps its first bytes.
        const qsizetype n = std::min<qsizetype>(bytes.size(), f.length);
        char* at = out + m_offsets[i];
        // In a 12-byte numeric field 12.50 gets seven blanks before it.
        if (f.type == 'N' || f.type == 'F')
            std::memcpy(at + f.length - n, bytes.constData(), n); // right-aligned
        else
            std::memcpy(at, bytes.constData(), n);
    }
}

QByteArray DbfWriter::record(const QStringList& values, bool deleted) const
{
    QByteArray r(m_recordLength, ' ');
    encodeRecord(values, r.data(), deleted);
    return r;
}

QByteArray DbfWriter::table(const std::vector<QStringList>& records, const std::vector<bool>& deleted) const
{
    QByteArray out = header(static_cast<quint32>(records.size()));
    // The deleted list may be shorter than the records; those past its end are written as not
    // deleted.
    for (size_t i = 0; i < records.size(); ++i)
        out += record(records[i], i < deleted.size() && deleted[i]);
    out += '\x1A';
    return out;
}

bool DbfWriter::writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace tervano::devkit
