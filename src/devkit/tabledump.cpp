/*
 * Turns a table into JSON text, written to a device while the records are being read. The header,
 * code page and field descriptions go out first, then putRecords runs twice over the same records,
 * once for the live ones and once for the deleted ones. It reads in blocks and has jsonValue turn
 * each field into a JSON value. The second pass goes back to the first record, so the table device
 * must be seekable. The two counts come last because they are known only after both passes.
 */
#include "devkit/tabledump.h"

#include "common/failure.h"
#include "dbf/dbfbytes.h"
#include "dbf/fielddecoder.h"
#include "dbf/tablefile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tervano::devkit {

namespace {

QString hexByte(quint8 b)
{
    return u"0x%1"_s.arg(b, 2, 16, QLatin1Char('0'));
}

QJsonValue hexValue(QByteArrayView bytes)
{
    return QJsonObject{{u"hex"_s, QString::fromLatin1(bytes.toByteArray().toHex())}};
}

// Currency: the exact decimal value, without trailing zeros ("32.38", "-20").
QString currencyText(qint64 scaled)
{
    const bool negative = scaled < 0;
    // Negating in unsigned arithmetic gives the right magnitude even for the lowest qint64, whose
    // signed negation would overflow.
    const quint64 magnitude = negative ? 0 - quint64(scaled) : quint64(scaled);
    QString text = QString::number(magnitude / 10000);
    // The remainder is padded to four digits before its zeros are cut: 10500 gives 1 and "0500",
    // hence "1.05". Without the padding it would read "1.5".
    QString fraction = u"%1"_s.arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += u'.' + fraction;
    return negative ? u'-' + text : text;
}

// Numeric text written as a whole number (no point, no exponent): shown as an integer.
bool isIntegerLiteral(QByteArrayView bytes)
{
    for (char c : bytes) {
        if (c == '.' || c == 'e' || c == 'E')
            return false;
    }
    return true;
}

QJsonValue jsonValue(const dbf::DbfHeader& header, int index, QByteArrayView record,
                     const common::platform::TextCodec& codec)
{
    const dbf::DbfField& field = header.fields[index];
    const QByteArrayView bytes = dbf::fieldBytes(field, record);
    switch (field.type) {
    case '0':
    case 'Q':
    case 'W':
        return hexValue(bytes);
    default:
        break;
    }
    if (dbf::isMemoPointer(header, field))
        return QJsonValue::Null;
    // Numbers as the field stores them: whole when written without a point or an exponent.
    const auto number = [&](double value, const qint64* whole) -> QJsonValue {
        // Currency is formatted from the stored 64-bit integer rather than from `value`, since a
        // double cannot hold every such integer exactly.
        if (field.type == 'Y')
            return currencyText(dbf::bytes::int64At(bytes.data()));
        // Tested before `whole`, so an F field, or an N field written "39.0", comes out as text
        // even if the decoder hands over an integer.
        if (field.type == 'F' || (field.type == 'N' && !isIntegerLiteral(bytes)))
            return shortestDoubleText(value);
        if (whole)
            return *whole;
        // The bound keeps the cast within qint64, which ends near 9.22e18. Larger whole numbers
        // fall through to the text form.
        if (field.type == 'N' && std::fabs(value) < 9e18)
            return static_cast<qint64>(value); // a whole number in a field with decimals
        return shortestDoubleText(value);
    };
    return std::visit(dbf::Overloaded{[&](std::monostate) -> QJsonValue {
                                          // The decoder's empty result covers both blank and null,
                                          // so for text fields the null flags decide: blank
                                          // becomes "", null stays null.
                                          if ((field.type == 'C' || field.type == 'V') &&
                                              !dbf::isNullByFlags(header, field, record))
                                              return u""_s;
                                          return QJsonValue::Null;
                                      },
                                      [](const QString& text) -> QJsonValue { return text; },
                                      [&](qint64 whole) { return number(double(whole), &whole); },
                                      [&](double real) { return number(real, nullptr); },
                                      [](QDate date) -> QJsonValue { return date.toString(Qt::ISODate); },
                                      [](bool logical) -> QJsonValue { return logical; },
                                      [](const QDateTime& dateTime) -> QJsonValue {
                                          const QTime t = dateTime.time();
                                          QString text = dateTime.date().toString(Qt::ISODate) + u'T' +
                                                         t.toString(u"HH:mm:ss"_s);
                                          // Milliseconds are written as six digits: 50 ms becomes
                                          // 50000, shown as ".050000". A whole second gets no
                                          // fraction at all.
                                          if (t.msec() != 0)
                                              text += u".%1"_s.arg(t.msec() * 1000, 6, 10, QLatin1Char('0'));
                                          return text;
                                      }},
                      dbf::decodeField(header, index, record, codec));
}

} // namespace

// std::to_chars supplies the digits in scientific form; the code then splits off sign, digits and
// exponent and places the point itself. 1234.5 arrives as "1.2345e+03", which leaves the digits
// 12345 and the exponent 3.
QString shortestDoubleText(double value)
{
    if (std::isnan(value))
        return u"nan"_s;
    if (std::isinf(value))
        return value > 0 ? u"inf"_s : u"-inf"_s;
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const QByteArray sci(buffer, r.ptr - buffer);
    const qsizetype e = sci.indexOf('e');
    const int exponent = sci.mid(e + 1).toInt();
    QByteArray digits = sci.left(e);
    const bool negative = digits.startsWith('-');
    if (negative)
        digits.remove(0, 1);
    digits.replace(".", "");
    QByteArray out;
    // Digits 5 with exponent -2 give "0.05", digits 5 with exponent 2 are filled up to "500.0",
    // and digits 12345 with exponent 3 are split into "1234.5".
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            out = "0." + QByteArray(-exponent - 1, '0') + digits;
        } else if (digits.size() <= exponent + 1) {
            out = digits + QByteArray(exponent + 1 - digits.size(), '0') + ".0";
        } else {
            out = digits.left(exponent + 1) + '.' + digits.mid(exponent + 1);
        }
    } else {
        // The exponent gets an explicit sign and at least two digits: "1e+16", "1.5e-07".
        out = digits.left(1);
        if (digits.size() > 1)
            out += '.' + digits.mid(1);
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        out += QByteArray::number(std::abs(exponent)).rightJustified(2, '0');
    }
    return QString::fromLatin1((negative ? "-" : "") + out);
}

namespace {

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A short write throws as well, so the dump stops at the first bytes the device does not take.
void put(QIODevice& out, QByteArrayView bytes)
{
    if (out.write(bytes.data(), bytes.size()) != bytes.size())
        throw common::Failure(u"Não foi possível escrever o resultado: %1"_s.arg(out.errorString()));
}

// Writes the records flagged deleted (or the live ones) as a JSON array's elements, one block
// of records at a time; returns how many were written.
qint64 putRecords(QIODevice& table, const dbf::DbfHeader& header, qint64 toRead, const QStringList& names,
                  const common::platform::TextCodec& codec, bool deleted, const QString& path, QIODevice& out)
{
    // A block holds up to 1 MiB of whole records, so 300-byte records go 3495 to a block. A record
    // longer than that still gets a block of its own. recordLength must be above zero.
    const qint64 perBlock = std::max<qint64>(1, (1 << 20) / header.recordLength);
    QByteArray block;
    qint64 written = 0;
    for (qint64 first = 0; first < toRead; first += perBlock) {
        const qint64 count = std::min(perBlock, toRead - first);
        block.resize(count * header.recordLength);
        qint64 got = 0;
        if (!table.seek(header.headerLength + first * header.recordLength))
            throw common::Failure(dbf::tableReadError(path, table.errorString()));
        // A device may return fewer bytes than asked for, so reading goes on until the block is
        // full or nothing more comes.
        while (got < block.size()) {
            const qint64 n = table.read(block.data() + got, block.size() - got);
            if (n < 0)
                throw common::Failure(dbf::tableReadError(path, table.errorString()));
            if (n == 0)
                break;
            got += n;
        }
        // The division drops a record cut short at the end of the file, so only complete records
        // are decoded.
        for (qint64 i = 0; i < got / header.recordLength; ++i) {
            const QByteArrayView record(block.constData() + i * header.recordLength, header.recordLength);
            if ((record[0] == '*') != deleted)
                continue;
            QJsonObject values;
            // QJsonObject sorts its keys and holds each one once: the output does not follow field
            // order, and of two fields with the same name the later value stays. The "fields"
            // array keeps the table's order.
            for (int f = 0; f < static_cast<int>(header.fields.size()); ++f)
                values.insert(names[f], jsonValue(header, f, record, codec));
            // The comma goes before every record but the first, so none is left hanging after the
            // last.
            put(out, written++ == 0 ? "\n" : ",\n");
            put(out, compact(values));
        }
        if (got < block.size())
            break; // the file shrank while being read
    }
    return written;
}

} // namespace

void writeTableDump(QIODevice& table, const dbf::DbfHeader& header, const dbf::CodePage& codePage,
                    const QString& path, QIODevice& out)
{
    const common::platform::TextCodec codec(codePage.name);
    const qint64 size = table.size();
    const qint64 toRead = header.recordsToRead(size);
    // Whole records that fit in the bytes after the header, whatever count the header declares:
    // 1000 bytes with a 200-byte header and 300-byte records give 2.
    const qint64 slotCount =
        size > header.headerLength ? (size - header.headerLength) / header.recordLength : 0;
    QJsonObject head{
        {u"version_byte"_s, hexByte(header.version)},
        {u"language_driver"_s, hexByte(header.languageDriver)},
        {u"header_length"_s, header.headerLength},
        {u"record_length"_s, header.recordLength},
        {u"record_count"_s, static_cast<qint64>(header.recordCount)},
        {u"file_size"_s, size},
        {u"record_slots_in_file"_s, slotCount},
        {u"records_read"_s, toRead},
    };
    if (!header.damage.isEmpty())
        head.insert(u"damage"_s, header.damage);
    QJsonArray fields;
    QStringList names;
    for (const dbf::DbfField& f : header.fields) {
        names << codec.decode(f.name);
        fields.append(QJsonObject{{u"name"_s, names.back()},
                                  {u"type"_s, QString(QLatin1Char(f.type))},
                                  {u"length"_s, f.length},
                                  {u"decimals"_s, f.decimals}});
    }
    QJsonObject top{
        {u"reader"_s, u"tervano"_s},
        {u"file"_s, QFileInfo(path).fileName()},
        {u"header"_s, head},
        {u"encoding"_s, QString::fromLatin1(codePage.name)},
        {u"encoding_source"_s, codePage.source},
        {u"fields"_s, fields},
    };
    if (!codePage.ignored.isEmpty())
        top.insert(u"cpg_ignored"_s, codePage.ignored);
    QByteArray start = compact(top);
    start.chop(1); // the closing brace: the records follow
    put(out, start);
    put(out, ",\"records\":[");
    // Each call fills the array opened just before it. If no record matches, the array holds only
    // a line break, which is still valid JSON.
    const qint64 live = putRecords(table, header, toRead, names, codec, false, path, out);
    put(out, "\n],\"deleted_records\":[");
    const qint64 deleted = putRecords(table, header, toRead, names, codec, true, path, out);
    const QByteArray end = "\n],\"live_record_count\":" + QByteArray::number(live) +
                           ",\"deleted_record_count\":" + QByteArray::number(deleted) + "}\n";
    put(out, end);
}

void writeTableDump(const QString& path, QIODevice& out)
{
    // The table is opened before anything is written, so a failure here leaves `out` untouched.
    dbf::OpenedTable table = dbf::openTable(path);
    writeTableDump(*table.file, table.header, table.codePage, path, out);
}

QJsonObject dumpTable(const QString& path)
{
    // The whole text is held in memory and then parsed back, so the streaming of writeTableDump
    // gains nothing here.
    QByteArray json;
    QBuffer out(&json);
    out.open(QIODevice::WriteOnly);
    writeTableDump(path, out);
    return QJsonDocument::fromJson(json).object();
}

} // namespace tervano::devkit
