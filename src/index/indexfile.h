#pragma once

#include "common/platform.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QIODevice;

namespace tervano::index {

// Why an index cannot be trusted; the search then scans the table instead.
struct IndexFault
{
    QString reason;
};

// Where an index's pages come from: read on demand, a page at a time, never the whole file.
class IndexPageSource
{
public:
    virtual ~IndexPageSource() = default;
    virtual qint64 size() const = 0;
    // Exactly `length` bytes at `offset`; throws IndexFault when the file does not hold them.
    virtual QByteArray read(qint64 offset, int length) = 0;
};

// Pages from an open file (or any random-access device).
class DevicePageSource final : public IndexPageSource
{
public:
    explicit DevicePageSource(QIODevice& device);
    qint64 size() const override { return m_size; }
    QByteArray read(qint64 offset, int length) override;
    int pagesRead() const { return m_pagesRead; }

private:
    QIODevice& m_device;
    qint64 m_size;
    int m_pagesRead = 0;
};

// Pages from a file opened with the regular-file guard (never a FIFO or a device). Reads a
// block of several pages at a time and keeps the last one, so that a walk along neighbouring
// pages costs one read per block.
class SharedFilePageSource final : public IndexPageSource
{
public:
    // Pages are read in blocks: a page away from the last block reads a small one, so that a
    // lookup through a slow link costs a few pages' bytes; each block that follows the last
    // doubles in size, so that walking the whole index reads at the link's speed.
    static constexpr int kMinBlockSize = 4 * 1024;
    static constexpr int kMaxBlockSize = 1024 * 1024;
    // Tells the system not to read ahead of the pages asked for: the blocks say how much.
    explicit SharedFilePageSource(common::platform::SharedReadFile& file);
    qint64 size() const override { return m_size; }
    QByteArray read(qint64 offset, int length) override;
    int pagesRead() const { return m_pagesRead; }

private:
    common::platform::SharedReadFile& m_file;
    qint64 m_size;
    qint64 m_blockAt = -1;
    QByteArray m_block;
    qint64 m_nextBlockSize = kMinBlockSize;
    int m_pagesRead = 0;
};

// One ordering of a table's records: a CDX tag, or an NTX file's single key.
struct IndexTag
{
    QByteArray name;
    QByteArray keyExpression;
    QByteArray forExpression; // empty when every record is indexed
    int keyLength = 0;
    int keyDecimals = 0; // NTX: decimals of a numeric key's text
    bool descending = false;
    bool unique = false;  // one entry per key value: duplicates are left out
    bool partial = false; // custom, temporary or otherwise incomplete: records may be missing
    // CDX option 0x04: a Visual FoxPro candidate tag (unique by constraint, every record
    // indexed) in a Visual FoxPro table; a custom order, which may leave records out, in
    // Harbour's files.
    bool candidateOrCustom = false;
    bool markedNulls = false; // CDX option 0x02: Visual FoxPro's keys with a null marker byte,
                              // Harbour's temporary (partial) orders
    bool ignoreCase = false;  // keys stored upper-cased
    qint64 headerOffset = 0;
    qint64 root = 0;
};

struct IndexEntry
{
    QByteArray key; // keyLength bytes, the stored form
    quint32 record = 0;
};

// The entries next to a range: the last one before it and the first one after it, in index
// order; empty where the index has none.
struct RangeEdges
{
    std::optional<IndexEntry> before;
    std::optional<IndexEntry> after;
};

// Visits entries in index order; returns false to stop.
using IndexVisitor = std::function<bool(const IndexEntry&)>;

// What the lookup and the dump need of either index format.
class KeyIndex
{
public:
    virtual ~KeyIndex() = default;
    virtual const std::vector<IndexTag>& tags() const = 0;
    // Every entry of the tag in stored order. `pad` fills the right-hand bytes a CDX leaf
    // leaves out: a blank for character keys, NUL for binary keys.
    virtual void forEachEntry(const IndexTag& tag, char pad, const IndexVisitor& visit) = 0;
    // The entries whose keys lie between `low` and `high` (keyLength bytes each, compared as
    // bytes, both included), in index order; with `edges`, also the entries next to them
    // (the range is then visited to its end).
    virtual void forEachInRange(const IndexTag& tag, QByteArrayView low, QByteArrayView high, char pad,
                                const IndexVisitor& visit, RangeEdges* edges = nullptr) = 0;
};

// Key forms of numbers, shared by the readers, the lookup and the test writer.
// CDX: an 8-byte double, big-endian, sign bit flipped for positives, every bit flipped for
// negatives, so that bytes sort as numbers.
QByteArray cdxNumberKey(double value);
bool cdxKeyToNumber(QByteArrayView key, double* value);
// CDX integer fields: 4 bytes big-endian with the sign bit flipped.
QByteArray cdxIntegerKey(qint32 value);
// NTX: the number's text of the key's width and decimals with leading zeros; a negative
// number has every digit d written as the character 0x2C - d (sorting below positives).
// `number` is a plain decimal text ("-12.5"); empty when it does not fit the width and
// decimals exactly.
QByteArray ntxNumberKey(QByteArrayView number, int width, int decimals);
bool ntxKeyToNumber(QByteArrayView key, double* value);

} // namespace tervano::index
