/*
 * Finds the records of a fixed-length table that a KeyMatcher accepts, then reads the first one
 * again to reject bytes caught in the middle of a write. searchRecords drives the work:
 * scanRecords walks the table block by block, readSettledRecord fetches the match until two reads
 * agree, and the matcher judges the settled bytes once more. The functions share the device and
 * its position, so each pass over the table and each re-read begins with its own seek. Failures
 * come back in ScanResult::readError or through the error pointer.
 */
#include "lookup/recordscanner.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace tervano::lookup {

namespace {

// The required bytes as two 64-bit words under a mask: a key of up to 16 bytes is compared
// inline with two loads, where a short memcmp call costs more than the comparison.
struct WordKey
{
    // The key is padded with zeros to 16 bytes. For a 5-byte key, mask[0] covers five bytes and
    // mask[1] is zero, so the other eleven bytes loaded have no say.
    std::uint64_t word[2] = {0, 0};
    std::uint64_t mask[2] = {0, 0};
    bool usable = false;

    // A 5-byte key at offset 20 qualifies in a record of 36 bytes but not of 35: the load is 16
    // bytes wide whatever the key's size.
    WordKey(const KeyMatcher::RequiredBytes& required, int recordLength)
    {
        // The 16 bytes loaded must lie inside the record.
        if (required.size <= 0 || required.size > 16 || required.offset + 16 > recordLength)
            return;
        unsigned char bytes[16] = {};
        unsigned char ones[16] = {};
        std::memcpy(bytes, required.bytes, static_cast<size_t>(required.size));
        std::memset(ones, 0xFF, static_cast<size_t>(required.size));
        std::memcpy(word, bytes, 16);
        std::memcpy(mask, ones, 16);
        usable = true;
    }
    bool differs(const char* at) const
    {
        // Copied because a record may start at an address not aligned for 64-bit loads.
        std::uint64_t w[2];
        std::memcpy(w, at, 16);
        return (((w[0] ^ word[0]) & mask[0]) | ((w[1] ^ word[1]) & mask[1])) != 0;
    }
};

} // namespace

ScanResult scanRecords(QIODevice& file, qint64 dataStart, qint64 records, int recordLength,
                       const KeyMatcher& matcher, const ReadWatch& watch)
{
    ScanResult result;
    if (records <= 0 || recordLength <= 0 || !file.seek(dataStart))
        return result;
    // A small table gets a buffer of its own size, not a whole block.
    const qint64 perBlock = std::min(records, std::max<qint64>(1, kScanBlockBytes / recordLength));
    // With 200-byte records a block holds 1048576 / 200 = 5242 of them, 1048400 bytes, so no
    // record straddles two blocks. A record longer than kScanBlockBytes gets a block to itself.
    const qint64 blockBytes = perBlock * recordLength;
    const auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(blockBytes));

    const KeyMatcher::RequiredBytes required = matcher.requiredBytes();
    const WordKey words(required, recordLength);
    qint64 left = records;
    while (left > 0) {
        const qint64 want = std::min(left, perBlock) * recordLength;
        qint64 got = 0;
        // A device may deliver less than was asked for, so only a read of 0 bytes counts as the
        // end.
        while (got < want) {
            const qint64 n = file.read(buffer.get() + got, want - got);
            if (n < 0) {
                result.readError = file.errorString();
                return result;
            }
            if (n == 0)
                break;
            got += n;
        }
        // The division drops a partial record at the end of a short read.
        const qint64 whole = got / recordLength;
        const char* record = buffer.get();
        for (qint64 i = 0; i < whole; ++i, record += recordLength) {
            if (*record == '*')
                continue;
            // Rejects on the required bytes before the full match; when there are none, each live
            // record goes to the matcher.
            if (words.usable ? words.differs(record + required.offset)
                             : required.size > 0 &&
                                   std::memcmp(record + required.offset, required.bytes, required.size) != 0)
                continue;
            if (!matcher.matches(record))
                continue;
            if (result.matches++ == 0) {
                // A copy, since the next block overwrites the buffer.
                result.firstMatch = QByteArray(record, recordLength);
                // `left` still includes this block here: of 10000 records with 4758 left, i = 3
                // gives index 5245.
                result.firstIndex = records - left + i;
            }
        }
        if (got < want) {
            result.cut = true;
            return result;
        }
        left -= whole;
        if (watch)
            watch((records - left) * recordLength, records * recordLength);
    }
    return result;
}

namespace {

// One read of a record; empty when the file ended, the device's error when it failed.
QByteArray readRecord(QIODevice& file, qint64 at, int recordLength, QString* error)
{
    QByteArray record(recordLength, Qt::Uninitialized);
    qint64 got = 0;
    if (!file.seek(at)) {
        *error = file.errorString();
        return {};
    }
    while (got < recordLength) {
        const qint64 n = file.read(record.data() + got, recordLength - got);
        if (n < 0) {
            *error = file.errorString();
            return {};
        }
        // *error stays untouched, which lets the caller tell an ended file from a failed read.
        if (n == 0)
            return {};
        got += n;
    }
    return record;
}

} // namespace

QByteArray readSettledRecord(QIODevice& file, qint64 at, int recordLength, QString* error)
{
    QByteArray previous = readRecord(file, at, recordLength, error);
    // Each read is compared with the one just before it: A, B, B returns B after three reads. A
    // failed or short read leaves `previous` empty and ends the loop.
    for (int read = 1; read < kStableReadAttempts && !previous.isEmpty(); ++read) {
        QByteArray again = readRecord(file, at, recordLength, error);
        if (again == previous)
            return previous;
        previous = std::move(again);
    }
    return {}; // ended, or never held still
}

ScanResult searchRecords(QIODevice& file, qint64 dataStart, qint64 records, int recordLength,
                         const KeyMatcher& matcher, const ReadWatch& watch)
{
    for (int attempt = 0; attempt < kSearchAttempts; ++attempt) {
        ScanResult result = scanRecords(file, dataStart, records, recordLength, matcher, watch);
        if (!result.readError.isEmpty() || result.cut || result.matches == 0)
            return result;
        const qint64 at = dataStart + result.firstIndex * recordLength;
        QString error;
        QByteArray previous = readSettledRecord(file, at, recordLength, &error);
        // Tested first, because a failed read and a record that never settled both come back
        // empty.
        if (!error.isEmpty()) {
            result.readError = error;
            return result;
        }
        // The flag is checked again, as the record may have been deleted since the scan passed it.
        if (!previous.isEmpty() && previous[0] != '*' && matcher.matches(previous.constData())) {
            result.firstMatch = std::move(previous);
            return result;
        }
        // Changed, shrunk or no longer matching: look again at the table as it is now.
    }
    // A fresh result, so no count or bytes from the abandoned attempts reach the caller.
    ScanResult changing;
    changing.readError = changingTableReason();
    return changing;
}

QString changingTableReason()
{
    return QStringLiteral("a tabela está sendo alterada por outro programa");
}

} // namespace tervano::lookup
