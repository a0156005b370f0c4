#pragma once

#include "lookup/keymatcher.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>

namespace tervano::lookup {

// Told after each block of a scan how many of the table's record bytes have been read and how
// many there are in all; it may throw to stop the scan (a read the user cancels).
using ReadWatch = std::function<void(qint64 bytesRead, qint64 bytesInAll)>;

struct ScanResult
{
    qint64 matches = 0;
    QByteArray firstMatch; // the first matching record's bytes, empty when none
    qint64 firstIndex = -1;
    QString readError; // the device's reason when a read failed; the result is then void
    // The file ended before the records it was to hold: it was cut, maybe to be written again,
    // while it was read. The result is then void.
    bool cut = false;
};

// Why a search gives up on a table that never held still while it was read.
QString changingTableReason();

// Block size of the scan: large sequential reads, no mapping of the file.
constexpr qint64 kScanBlockBytes = 1 << 20;

// Visits `records` records of `recordLength` bytes from `dataStart`, skipping those flagged
// deleted ('*'), and counts those the matcher accepts. Reads whole blocks into one buffer;
// stops early and sets `cut` when the file ends sooner than expected (it shrank); a read that
// fails sets readError.
ScanResult scanRecords(QIODevice& file, qint64 dataStart, qint64 records, int recordLength,
                       const KeyMatcher& matcher, const ReadWatch& watch = {});

// Bounds of the re-reading that guards against records torn by a concurrent writer.
constexpr int kStableReadAttempts = 8;
constexpr int kSearchAttempts = 3;

// The record at `at` as one version of it: read until two reads agree (at most
// kStableReadAttempts reads). Empty when it never holds still or the file ends first; a read
// that fails also sets *error.
QByteArray readSettledRecord(QIODevice& file, qint64 at, int recordLength, QString* error);

// The scan, with the first match made trustworthy while another program may be rewriting
// records in place: the matching record is read again until two reads agree and must still
// match; otherwise the whole scan is repeated (a bounded number of times). firstMatch then
// holds one version of the record as it was written, never half of two. readError is set
// when a read fails or the record never holds still; `cut` when the file was cut meanwhile.
ScanResult searchRecords(QIODevice& file, qint64 dataStart, qint64 records, int recordLength,
                         const KeyMatcher& matcher, const ReadWatch& watch = {});

} // namespace tervano::lookup
