// The collection table reader fed arbitrary table bytes (up to 8 KB): header, condition,
// scan, every field of the first match, and for every record the key matcher's answer
// against the reader's value; small inputs also go through the table component (from a
// file) and the dump. Failures thrown as text are expected; crashes, leaks, hangs and
// disagreements are not.
#include "common/failure.h"
#include "common/platform.h"
#include "dbf/codepage.h"
#include "dbf/dbfheader.h"
#include "dbf/fielddecoder.h"
#include "dbf/tablefile.h"
#include "devkit/tabledump.h"
#include "fuzzcheck.h"
#include "lookup/collectiontable.h"
#include "lookup/keymatcher.h"
#include "lookup/recordscanner.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <optional>

using namespace Qt::StringLiterals;
using namespace tervano;
using namespace tervano::lookup;
using namespace tervano::dbf;
using namespace tervano::devkit;
using namespace tervano::common;

namespace {

constexpr size_t kMaxInput = 8192;
// Inputs up to this size also go through the dump, a file and the table component: most of
// a run's time would otherwise go to building JSON.
constexpr size_t kMaxThroughFile = 1024;

// The key the search uses: the key field of the first live record as text, so that the
// scan both matches and rejects records; "1" when there is no such record.
QString keyFromFirstRecord(const DbfHeader& header, int field, QByteArrayView bytes,
                           const common::platform::TextCodec& decoder)
{
    const qint64 records = header.recordsToRead(bytes.size());
    for (qint64 i = 0; i < records && i < 8; ++i) {
        const QByteArrayView record =
            bytes.sliced(header.headerLength + i * header.recordLength, header.recordLength);
        if (record[0] == '*')
            continue;
        const FieldValue v = decodeField(header, field, record, decoder);
        if (const auto* text = std::get_if<QString>(&v))
            return *text;
        if (const auto* whole = std::get_if<qint64>(&v))
            return QString::number(*whole);
        if (const auto* real = std::get_if<double>(&v))
            return QString::number(*real, 'g', 17);
        return u"1"_s;
    }
    return u"1"_s;
}

struct Search
{
    std::optional<qint64> matches; // empty when the condition could not be formed
    std::optional<SearchCondition> condition;
};

// The search from bytes alone, without the file layer; checks the matcher against the
// reader record by record.
Search searchBytes(QByteArrayView bytes, const DbfHeader& header)
{
    Search search;
    // As the table component chooses it when no .cpg lies beside the table.
    QByteArray codePageName = codePageForLanguageDriver(header.languageDriver);
    if (codePageName.isEmpty() || !common::platform::TextCodec(codePageName).isValid())
        codePageName = defaultCodePageName();
    const common::platform::TextCodec decoder(codePageName);

    int field = header.fieldIndex(u"pa_arrec");
    if (field < 0 && !header.fields.empty())
        field = 0;
    KeyMatcher matcher = KeyMatcher::all();
    QString key;
    if (field >= 0) {
        key = keyFromFirstRecord(header, field, bytes, decoder);
        search.condition = SearchCondition{QString::fromLatin1(header.fields[field].name), key};
        try {
            matcher = KeyMatcher::forField(header, field, key, codePageName);
        } catch (const Failure&) {
            return search;
        }
    }
    const qint64 records = header.recordsToRead(bytes.size());
    qint64 expected = 0;
    for (qint64 i = 0; i < records; ++i) {
        const QByteArrayView record =
            bytes.sliced(header.headerLength + i * header.recordLength, header.recordLength);
        if (record[0] == '*')
            continue;
        const bool accepted = matcher.matches(record.data());
        if (field >= 0) {
            const FieldValue v = decodeField(header, field, record, decoder);
            check(accepted ==
                      valueEqualsKey(v, fieldBytes(header.fields[field], record), header.fields[field], key),
                  "the key matcher accepts a record exactly when the reader's value equals the key");
        }
        expected += accepted;
    }

    QByteArray copy = QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const ScanResult result =
        searchRecords(buffer, header.headerLength, records, header.recordLength, matcher);
    check(result.readError.isEmpty(), "reading from memory never fails");
    check(result.matches == expected, "the scan counts what the matcher accepts");
    check(result.matches == 0 || result.firstMatch.size() == header.recordLength,
          "first match is one record");
    for (int f = 0; f < static_cast<int>(header.fields.size()); ++f)
        decodeField(header, f, result.firstMatch, decoder);
    search.matches = result.matches;
    return search;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    static QTemporaryDir dir(u"/dev/shm/tervano-fuzz-XXXXXX"_s);
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    std::optional<DbfHeader> header;
    try {
        header = parseDbfHeader(bytes, bytes.size());
    } catch (const DamagedTable& damaged) {
        check(!damaged.reason.isEmpty(), "a damaged table says why");
    }
    Search search;
    if (header) {
        check(header->recordLength > 0, "record length positive");
        for (const DbfField& f : header->fields)
            check(f.offset >= 1 && f.length >= 0 && f.offset + f.length <= header->recordLength,
                  "field inside record");
        search = searchBytes(bytes, *header);
    }

    // The header as the table component reads it from a device: the same verdict.
    {
        QByteArray copy = QByteArray::fromRawData(bytes.data(), bytes.size());
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        try {
            const DbfHeader read = readTableHeader(buffer, buffer.size(), u"arrec.dbf"_s);
            check(header.has_value() && read.fields.size() == header->fields.size() &&
                      read.headerLength == header->headerLength && read.damage == header->damage,
                  "the header reads the same from a device");
            if (size <= kMaxThroughFile) {
                QByteArray json;
                QBuffer out(&json);
                out.open(QIODevice::WriteOnly);
                writeTableDump(buffer, read, CodePage{defaultCodePageName(), u"default"_s, {}},
                               u"arrec.dbf"_s, out);
                const QJsonObject dump = QJsonDocument::fromJson(json).object();
                check(dump.value(u"live_record_count"_s).toInteger() +
                              dump.value(u"deleted_record_count"_s).toInteger() ==
                          read.recordsToRead(bytes.size()),
                      "the dump holds every record read");
            }
        } catch (const Failure& failure) {
            check(!header.has_value(), "the header fails from a device only where the parser does");
            check(!failure.message().isEmpty(), "a failure says why");
        }
    }
    if (size > kMaxThroughFile)
        return 0;

    // The same bytes as a file, through the component the window uses.
    const QString path = dir.isValid() ? dir.filePath(u"arrec.dbf"_s) : u"arrec.dbf"_s;
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes.data(), bytes.size());
    }
    CollectionTable table(u"t1"_s, [](int) {});
    table.setTablePath(path);
    try {
        table.open(search.condition);
        check(header.has_value(), "a table the parser rejects does not open");
        check(search.matches.has_value(), "a condition refused from bytes is refused from the file");
        check(table.recordCount() == *search.matches, "file and bytes agree on the count");
        check(*search.matches > 0 || header->damage.isEmpty(), "a damaged table never answers \"not found\"");
        for (const DbfField& f : header->fields) {
            try {
                table.fieldByName(QString::fromLatin1(f.name));
            } catch (const Failure&) {
            }
        }
    } catch (const Failure& failure) {
        check(!failure.message().isEmpty(), "a failure says why");
    }
    return 0;
}
