/*
 * Writes CDX and NTX index files from keys held in memory. Keys are sorted as positions, not
 * moved, and the trees are built from the leaves upwards, one level at a time, until a single page
 * is left as the root. The headers come after the pages they point to, since the root's offset is
 * known only then, so the device must allow seeking. A CDX holds one tree per tag and a further
 * tree as the directory of tags; an NTX holds a single tree.
 */
#include "devkit/indexwriter.h"

#include "dbf/dbfbytes.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace tervano::devkit {

namespace {

constexpr int kCdxPage = 512;
constexpr int kNtxPage = 1024;

// The number of bits needed to hold `value`: 10 needs 4. Zero still gets one bit, so that a field
// is never empty.
int bitsFor(quint64 value)
{
    int bits = 0;
    while (value >> bits)
        ++bits;
    return std::max(bits, 1);
}

using dbf::bytes::putBe32;
using dbf::bytes::putLe16;
using dbf::bytes::putLe32;

bool writeAt(QIODevice& out, qint64 at, const QByteArray& bytes)
{
    return out.seek(at) && out.write(bytes) == bytes.size();
}

// One tag's B+ tree written from `start` (a multiple of 512): leaves, then interior levels.
// Returns the root's offset and moves `start` past the pages; -1 on a write error.
qint64 writeCdxTree(QIODevice& out, qint64& start, const IndexKeys& keys, const std::vector<quint32>& order,
                    char pad)
{
    const int kl = keys.keyLength();
    quint32 maxRecord = 0;
    for (size_t i = 0; i < keys.size(); ++i)
        maxRecord = std::max(maxRecord, keys.record(i));
    // Each leaf entry packs its record number and two byte counts into whole bytes. With 10-byte
    // keys a count needs 4 bits; with 300 as the highest record, 9 + 8 bits round up to 3 bytes.
    // The spare bits go to the record number, which then has 16.
    const int countBits = bitsFor(quint64(kl));
    const int infoBytes = (bitsFor(maxRecord) + 2 * countBits + 7) / 8;
    const int recordBits = infoBytes * 8 - 2 * countBits;

    struct Level
    {
        // Both lists run parallel to `pages`: item i describes the last entry under page i.
        std::vector<QByteArray> lastKeys;
        std::vector<quint32> lastRecords;
    };
    // Leaves: pack entries while the info array and the key bytes fit. A leaf leaves out of
    // each key the bytes it shares with the key before it on the page and its trailing pads.
    struct Cut
    {
        quint8 duplicates = 0, trailing = 0;
    };
    std::vector<Cut> cuts(order.size());           // by position in order
    std::vector<std::pair<size_t, size_t>> leaves; // [first, end) into order
    {
        size_t i = 0;
        // The body runs at least once, so a tag without entries still gets one empty leaf to serve
        // as its root.
        do {
            const size_t first = i;
            int used = 0;
            const char* previous = nullptr;
            while (i < order.size()) {
                const char* k = keys.key(order[i]);
                int dup = 0;
                // `previous` is null at the start of a page, so the first key there shares nothing
                // and the page can be read without the one before it.
                if (previous)
                    while (dup < kl && k[dup] == previous[dup])
                        ++dup;
                int trail = 0;
                // The limit kl - dup keeps a byte from being counted both as shared and as
                // trailing. With 10-byte keys, CENTRO after CENTRAL shares 5 bytes and ends in 4
                // pads, so one byte is stored.
                while (trail < kl - dup && k[kl - 1 - trail] == pad)
                    ++trail;
                const int cost = infoBytes + kl - dup - trail;
                // The 488 bytes after the leaf's own header are shared by the packed entries and
                // the key bytes.
                if (used + cost > kCdxPage - 24)
                    break;
                cuts[i] = {quint8(dup), quint8(trail)};
                used += cost;
                previous = k;
                ++i;
            }
            leaves.emplace_back(first, i);
        } while (i < order.size());
    }
    const qint64 firstLeaf = start;
    std::vector<qint64> pages;
    Level level;
    for (size_t l = 0; l < leaves.size(); ++l) {
        QByteArray page(kCdxPage, '\0');
        const auto [first, end] = leaves[l];
        // Leaves lie one after another, so the offsets of both neighbours are known before either
        // is written.
        const qint64 at = firstLeaf + qint64(l) * kCdxPage;
        // Bit 1 marks the root and bit 2 a leaf, so a lone leaf carries both. Interior pages below
        // use 1 or 0 in the same way.
        putLe16(page, 0, leaves.size() == 1 ? 3 : 2);
        putLe16(page, 2, quint16(end - first));
        // All bits set means that there is no neighbour on that side.
        putLe32(page, 4, l == 0 ? 0xFFFFFFFFu : quint32(at - kCdxPage));
        putLe32(page, 8, l + 1 == leaves.size() ? 0xFFFFFFFFu : quint32(at + kCdxPage));
        // The masks must match the bit counts stored after them, as a reader uses both to take an
        // entry apart: 16 record bits give the mask 65535.
        putLe32(page, 14, quint32((1ULL << recordBits) - 1));
        page[18] = char((1 << countBits) - 1);
        page[19] = char((1 << countBits) - 1);
        page[20] = char(recordBits);
        page[21] = char(countBits);
        page[22] = char(countBits);
        page[23] = char(infoBytes);
        // Key bytes are laid down from the end of the page towards the front while the packed
        // entries grow from byte 24. The first key on the page therefore lies last.
        int keyEnd = kCdxPage;
        for (size_t i = first; i < end; ++i) {
            const auto [dup, trail] = cuts[i];
            const int fresh = kl - dup - trail;
            keyEnd -= fresh;
            std::memcpy(page.data() + keyEnd, keys.key(order[i]) + dup, fresh);
            // The record number takes the lowest bits, then the shared count, then the trailing
            // count. Record 300 with counts 5 and 4 and 16 record bits gives 0x45012C, stored as
            // 2C 01 45.
            const quint64 info = quint64(keys.record(order[i])) | (quint64(dup) << recordBits) |
                                 (quint64(trail) << (recordBits + countBits));
            for (int b = 0; b < infoBytes; ++b)
                page[24 + int(i - first) * infoBytes + b] = char((info >> (8 * b)) & 0xFF);
        }
        // The free space is the gap left between the packed entries and the lowest key byte.
        putLe16(page, 12, quint16(keyEnd - 24 - int(end - first) * infoBytes));
        if (!writeAt(out, at, page))
            return -1;
        pages.push_back(at);
        // An empty leaf has no last entry, so a key of pads with record 0 keeps the lists in step
        // with `pages`.
        if (end > first) {
            level.lastKeys.emplace_back(keys.key(order[end - 1]), kl);
            level.lastRecords.push_back(keys.record(order[end - 1]));
        } else {
            level.lastKeys.emplace_back(kl, pad);
            level.lastRecords.push_back(0);
        }
    }
    start = firstLeaf + qint64(leaves.size()) * kCdxPage;

    // Interior levels: each entry is a child's last key, its last record and its offset.
    const int perPage = (kCdxPage - 12) / (kl + 8);
    // With 10-byte keys an interior page holds 500 / 18 = 27 children. Sixty leaves then need 3
    // pages, and those need one more, which is the root. A single leaf skips the loop and is the
    // root itself.
    while (pages.size() > 1) {
        std::vector<qint64> upper;
        Level next;
        const size_t count = (pages.size() + perPage - 1) / perPage;
        for (size_t p = 0; p < count; ++p) {
            const size_t first = p * perPage;
            const size_t end = std::min(pages.size(), first + perPage);
            QByteArray page(kCdxPage, '\0');
            const qint64 at = start + qint64(p) * kCdxPage;
            putLe16(page, 0, count == 1 ? 1 : 0);
            putLe16(page, 2, quint16(end - first));
            putLe32(page, 4, p == 0 ? 0xFFFFFFFFu : quint32(at - kCdxPage));
            putLe32(page, 8, p + 1 == count ? 0xFFFFFFFFu : quint32(at + kCdxPage));
            for (size_t i = first; i < end; ++i) {
                const int item = 12 + int(i - first) * (kl + 8);
                std::memcpy(page.data() + item, level.lastKeys[i].constData(), kl);
                // Record numbers and child offsets in interior pages are big-endian, unlike the
                // other numbers in the page.
                putBe32(page, item + kl, level.lastRecords[i]);
                putBe32(page, item + kl + 4, quint32(pages[i]));
            }
            if (!writeAt(out, at, page))
                return -1;
            upper.push_back(at);
            // A parent entry must carry the highest key below it, which is the last key of the
            // last child on the page.
            next.lastKeys.push_back(level.lastKeys[end - 1]);
            next.lastRecords.push_back(level.lastRecords[end - 1]);
        }
        start += qint64(count) * kCdxPage;
        pages = std::move(upper);
        level = std::move(next);
    }
    return pages.front();
}

QByteArray cdxHeader(quint32 root, int keyLength, quint8 options, const QByteArray& expression,
                     const QByteArray& forExpression)
{
    QByteArray h(1024, '\0');
    putLe32(h, 0, root);
    putLe32(h, 4, 0xFFFFFFFFu);
    putLe16(h, 12, quint16(keyLength));
    h[14] = char(options);
    h[15] = 1;
    // Both texts are stored with their closing zero, one right after the other from byte 512. For
    // PA_ARREC the key takes 9 bytes, so the filter starts at 521. An empty filter still takes its
    // zero byte.
    const QByteArray key = expression + '\0';
    const QByteArray filter = forExpression + '\0';
    putLe16(h, 508, 0);
    putLe16(h, 510, quint16(key.size()));
    putLe16(h, 504, quint16(key.size()));
    putLe16(h, 506, quint16(filter.size()));
    std::memcpy(h.data() + 512, key.constData(), std::min<qsizetype>(key.size(), 256));
    std::memcpy(h.data() + 512 + key.size(), filter.constData(), std::min<qsizetype>(filter.size(), 255));
    return h;
}

} // namespace

void IndexKeys::reserve(size_t n)
{
    m_keys.reserve(qsizetype(n) * m_keyLength);
    m_records.reserve(n);
}

// Keys are cut or padded to exactly m_keyLength bytes, so a key's place follows from its position.
// Both containers grow together, and one position names a key and its record.
void IndexKeys::add(QByteArrayView key, quint32 record, char pad)
{
    const qsizetype n = std::min<qsizetype>(key.size(), m_keyLength);
    m_keys.append(key.data(), n);
    m_keys.append(m_keyLength - n, pad);
    m_records.push_back(record);
}

std::vector<quint32> IndexKeys::sortedOrder() const
{
    std::vector<quint32> order(size());
    std::iota(order.begin(), order.end(), 0u);
    // Keys compare as unsigned bytes and equal keys by record number, so the result does not
    // depend on how std::sort treats ties.
    std::sort(order.begin(), order.end(), [this](quint32 a, quint32 b) {
        const int c = std::memcmp(key(a), key(b), m_keyLength);
        return c != 0 ? c < 0 : m_records[a] < m_records[b];
    });
    return order;
}

bool writeCdx(QIODevice& out, const std::vector<CdxTagSpec>& tags)
{
    // The first 1024 bytes are kept for the directory's header, which is written last.
    qint64 at = 1024;
    IndexKeys directory(10);
    for (const CdxTagSpec& tag : tags) {
        // The tag's header place is set aside before its tree; writeCdxTree() then moves `at` past
        // the pages it writes.
        const qint64 header = at;
        at += 1024;
        std::vector<quint32> order = tag.keys.sortedOrder();
        if (tag.unique) {
            // Equal keys are neighbours after sorting, with the lowest record first, so that
            // record is the one kept.
            order.erase(std::unique(order.begin(), order.end(),
                                    [&](quint32 a, quint32 b) {
                                        return std::memcmp(tag.keys.key(a), tag.keys.key(b),
                                                           tag.keys.keyLength()) == 0;
                                    }),
                        order.end());
        }
        const qint64 root = writeCdxTree(out, at, tag.keys, order, tag.pad);
        if (root < 0)
            return false;
        // A plain tag gets 0x60; a unique one with a filter gets 0x69.
        const quint8 options = 0x60 | (tag.unique ? 0x01 : 0) | (tag.nullMarker ? 0x02 : 0) |
                               (tag.forExpression.isEmpty() ? 0 : 0x08);
        if (!writeAt(
                out, header,
                cdxHeader(quint32(root), tag.keys.keyLength(), options, tag.expression, tag.forExpression)))
            return false;
        // The directory is an ordinary tree whose keys are the tag names and whose record numbers
        // are the offsets of the tag headers. Names are cut or padded to 10 bytes, and the tags
        // end up sorted by name, not in the order given.
        directory.add(tag.name.toUpper(), quint32(header), ' ');
    }
    const qint64 root = writeCdxTree(out, at, directory, directory.sortedOrder(), ' ');
    return root >= 0 && writeAt(out, 0, cdxHeader(quint32(root), 10, 0xE0, {}, {}));
}

bool writeNtx(QIODevice& out, const NtxSpec& spec)
{
    const int kl = spec.keys.keyLength();
    const int itemSize = kl + 8;
    // Each item needs its own bytes and a 2-byte slot in the offset list. One place is held back
    // for the closing item, which has a child but no key. For 17-byte keys that is 1022 / 27 - 1 =
    // 36 items.
    const int maxItems = (kNtxPage - 2) / (itemSize + 2) - 1;
    std::vector<quint32> order = spec.keys.sortedOrder();
    if (spec.unique) {
        order.erase(std::unique(order.begin(), order.end(),
                                [&](quint32 a, quint32 b) {
                                    return std::memcmp(spec.keys.key(a), spec.keys.key(b), kl) == 0;
                                }),
                    order.end());
    }
    // Page 0 is left for the header, so a child offset of 0 can mean that there is no child.
    qint64 next = kNtxPage;
    struct Item
    {
        quint32 key; // index into spec.keys
        // Offset of the page holding the keys before this one; 0 in a leaf.
        quint32 left;
    };
    // Writes n items and then a closing one that holds only the rightmost child, so n must not
    // exceed maxItems. Returns the offset of the page, or -1 when the write fails.
    auto writePage = [&](const Item* items, size_t n, quint32 right) -> qint64 {
        QByteArray page(kNtxPage, '\0');
        putLe16(page, 0, quint16(n));
        const int itemsStart = 2 + 2 * (maxItems + 1);
        // Slots for all places are filled, including those not in use yet.
        for (int i = 0; i <= maxItems; ++i)
            putLe16(page, 2 + 2 * i, quint16(itemsStart + i * itemSize));
        for (size_t i = 0; i <= n; ++i) {
            const int at = itemsStart + int(i) * itemSize;
            putLe32(page, at, i < n ? items[i].left : right);
            if (i < n) {
                putLe32(page, at + 4, spec.keys.record(items[i].key));
                std::memcpy(page.data() + at + 8, spec.keys.key(items[i].key), kl);
            }
        }
        const qint64 at = next;
        next += kNtxPage;
        return writeAt(out, at, page) ? at : -1;
    };

    std::vector<Item> level;
    level.reserve(order.size());
    for (quint32 i : order)
        level.push_back({i, 0});
    // The rightmost child of the level being written: 0 for leaves, later the last page of the
    // level below.
    quint32 right = 0;
    qint64 root = 0;
    for (;;) {
        const size_t n = level.size();
        // A level that fits in one page becomes the root. This also covers an index without keys,
        // whose root has no items.
        if (n <= size_t(maxItems)) {
            root = writePage(level.data(), n, right);
            break;
        }
        // Pages of about equal size with one item between each pair going up a level.
        const size_t pages = (n + 1 + maxItems) / (maxItems + 1);
        // Unlike in the CDX tree, an item that moves up is not repeated below. With 36 items a
        // page and 100 keys there are 3 pages: 2 keys go up, and the other 98 are split into 33,
        // 33 and 32.
        const size_t inPages = n - (pages - 1);
        std::vector<Item> upper;
        size_t at = 0;
        for (size_t p = 0; p < pages; ++p) {
            const size_t take = inPages / pages + (p < inPages % pages ? 1 : 0);
            const bool last = p + 1 == pages;
            // The item after this page moves up, so its left child would lose its parent; it
            // becomes the rightmost child here.
            const quint32 pageRight = last ? right : level[at + take].left;
            const qint64 page = writePage(level.data() + at, take, pageRight);
            if (page < 0)
                return false;
            at += take;
            // `right` changes only after the last page has used its old value. For the other pages
            // the separator moves up with this page as its left child, and `at` steps over it.
            if (last)
                right = quint32(page);
            else
                upper.push_back({level[at++].key, quint32(page)});
        }
        level = std::move(upper);
    }
    if (root < 0)
        return false;

    QByteArray h(kNtxPage, '\0');
    putLe16(h, 0, 0x0006);
    putLe16(h, 2, 1);
    putLe32(h, 4, quint32(root));
    putLe16(h, 12, quint16(itemSize));
    putLe16(h, 14, quint16(kl));
    putLe16(h, 16, quint16(spec.decimals));
    // The most items a page may hold, and half of that: 36 and 18 for 17-byte keys.
    putLe16(h, 18, quint16(maxItems));
    putLe16(h, 20, quint16(maxItems / 2));
    // The key text has 256 bytes up to the unique flag at 278. Copying at most 255 leaves a zero
    // to end it.
    std::memcpy(h.data() + 22, spec.expression.constData(), std::min<qsizetype>(spec.expression.size(), 255));
    h[278] = spec.unique ? 1 : 0;
    std::memcpy(h.data() + 282, spec.forExpression.constData(),
                std::min<qsizetype>(spec.forExpression.size(), 255));
    return writeAt(out, 0, h);
}

} // namespace tervano::devkit
