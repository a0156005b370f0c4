/*
 * Reads a compound index: its tags, their keys in order, and the keys within a range. The
 * constructor treats the header at offset 0 as a tag whose entries name the other tags and give
 * the offsets of their headers. Queries go down from a tag's root with leftmostLeaf, then along
 * the right links with walkLeaves, which hands entries to a visitor until it returns false. Both
 * get their pages from readPage, which checks the layout while decoding. Contradictions are thrown
 * as IndexFault, possibly after a visitor has already received entries from earlier leaves.
 */
#include "index/cdxindex.h"

#include "dbf/dbfbytes.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace tervano::index {

namespace {

// Marks a missing sibling in a page's links. Widened to qint64 it is a positive number, so
// walkLeaves has to test for it separately from negative results.
constexpr quint32 kNoPage = 0xFFFFFFFFu;
// Limits every descent, so child pointers that lead back to a page above end in a fault instead of
// an endless loop.
constexpr int kMaxDepth = 64;

using dbf::bytes::be32;
using dbf::bytes::le16;
using dbf::bytes::le32;

IndexFault fault(const QString& why)
{
    return IndexFault{why};
}

// `position` counts from the start of the expression area, 512 bytes into the header, so the limit
// is the header size less those 512 bytes. A zero length means no expression. Text after a NUL is
// dropped, then outer blanks.
QByteArray expressionAt(const QByteArray& header, int position, int length)
{
    const int pool = 512;
    if (length <= 0)
        return {};
    if (position < 0 || position + length > CdxIndex::kHeaderSize - pool)
        throw fault(u"a expressão do cabeçalho passa do seu espaço"_s);
    QByteArray e = header.mid(pool + position, length);
    const qsizetype nul = e.indexOf('\0');
    if (nul >= 0)
        e.truncate(nul);
    return e.trimmed();
}

} // namespace

// One page decoded: for a leaf its keys in full; for an interior page its keys and children.
struct CdxIndex::Page
{
    bool leaf = false;
    quint32 left = kNoPage;
    quint32 right = kNoPage;
    std::vector<IndexEntry> entries;
    // Parallel to `entries`: children[i] is the page whose last key is entries[i].key.
    std::vector<quint32> children; // interior pages only
};

// The page limit comes from the size of the source and bounds the leaf walk. The directory has to
// be read first, because its entries are the only way to the tag headers.
CdxIndex::CdxIndex(IndexPageSource& source) : m_source(source), m_pageLimit(source.size() / kPageSize + 1)
{
    const IndexTag directory = readTagHeader(0, QByteArray());
    if (directory.keyLength <= 0 || directory.keyLength > 32)
        throw fault(u"o diretório de etiquetas tem chave de %1 bytes"_s.arg(directory.keyLength));
    std::vector<std::pair<QByteArray, quint32>> found;
    const qint64 leaf = leftmostLeaf(directory, {}, ' ');
    walkLeaves(leaf, directory.keyLength, ' ', [&](const IndexEntry& e) {
        QByteArray name = e.key;
        const qsizetype nul = name.indexOf('\0');
        if (nul >= 0)
            name.truncate(nul);
        // In the directory, an entry's record number is the byte offset of a tag header, not a
        // table record.
        found.emplace_back(name.trimmed(), e.record);
        // Ends the walk once 4096 tags have been collected.
        return found.size() < 4096;
    });
    for (auto& [name, offset] : found)
        m_tags.push_back(readTagHeader(offset, name));
}

IndexTag CdxIndex::readTagHeader(qint64 offset, QByteArray name)
{
    const QByteArray h = m_source.read(offset, kHeaderSize);
    IndexTag t;
    t.name = std::move(name);
    t.headerOffset = offset;
    t.root = le32(h, 0);
    t.keyLength = le16(h, 12);
    const quint8 options = static_cast<quint8>(h[14]);
    t.unique = (options & 0x01) != 0;
    t.candidateOrCustom = (options & 0x04) != 0;
    t.markedNulls = (options & 0x02) != 0;
    t.ignoreCase = h[499] != 0;
    t.descending = le16(h, 502) != 0;
    if (t.keyLength <= 0 || t.keyLength > 240)
        throw fault(u"a etiqueta em %1 declara chave de %2 bytes"_s.arg(offset).arg(t.keyLength));
    // Offset 0 is the directory itself, whose expressions are not read.
    if (offset != 0) {
        t.forExpression = expressionAt(h, le16(h, 504), le16(h, 506));
        t.keyExpression = expressionAt(h, le16(h, 508), le16(h, 510));
    }
    return t;
}

CdxIndex::Page CdxIndex::readPage(qint64 offset, int keyLength, char pad)
{
    if (offset % kPageSize != 0)
        throw fault(u"a página em %1 não está alinhada"_s.arg(offset));
    const QByteArray b = m_source.read(offset, kPageSize);
    Page p;
    const quint16 attributes = le16(b, 0);
    const int count = le16(b, 2);
    p.left = le32(b, 4);
    p.right = le32(b, 8);
    if (attributes > 0xFF)
        throw fault(u"a página em %1 tem tipo %2"_s.arg(offset).arg(attributes));
    p.leaf = (attributes & 2) != 0;
    // An interior item is the key, then a record number and a child page offset, four bytes each
    // and big-endian, unlike the little-endian page header.
    if (!p.leaf) {
        const int item = keyLength + 8;
        if (count * item > kPageSize - 12)
            throw fault(u"a página em %1 declara %2 chaves"_s.arg(offset).arg(count));
        // Descents index into `children`, and lastBefore takes its last element, so an interior
        // page must have at least one.
        if (count == 0)
            throw fault(u"a página interna em %1 não tem chaves"_s.arg(offset));
        for (int i = 0; i < count; ++i) {
            const int at = 12 + i * item;
            p.entries.push_back({b.mid(at, keyLength), be32(b, at + keyLength)});
            p.children.push_back(be32(b, at + keyLength + 4));
            if (m_checkOrder && i > 0 && p.entries[i].key < p.entries[i - 1].key)
                throw fault(u"as chaves da página em %1 estão fora de ordem"_s.arg(offset));
        }
        return p;
    }

    const quint32 recordMask = le32(b, 14);
    const quint8 duplicateMask = static_cast<quint8>(b[18]);
    const quint8 trailMask = static_cast<quint8>(b[19]);
    const int recordBits = static_cast<quint8>(b[20]);
    const int duplicateBits = static_cast<quint8>(b[21]);
    const int trailBits = static_cast<quint8>(b[22]);
    const int infoBytes = static_cast<quint8>(b[23]);
    // The three widths must fill the info bytes exactly and each mask must match its width. This
    // also keeps the later shifts within 64 bits. For example, 3 info bytes may split into 16, 4
    // and 4 bits, with masks 0xFFFF, 0x0F and 0x0F.
    if (infoBytes < 1 || infoBytes > 8 || recordBits + duplicateBits + trailBits != infoBytes * 8 ||
        recordBits > 32 || duplicateBits > 8 || trailBits > 8 ||
        recordMask != quint32((quint64(1) << recordBits) - 1) || duplicateMask != (1u << duplicateBits) - 1 ||
        trailMask != (1u << trailBits) - 1)
        throw fault(u"a folha em %1 tem campos de bits impossíveis"_s.arg(offset));
    if (count * infoBytes > kPageSize - 24)
        throw fault(u"a folha em %1 declara %2 chaves"_s.arg(offset).arg(count));
    // Infos grow upwards from byte 24 while key bytes are stacked downwards from the end of the
    // page, so the first key's bytes lie last.
    int keyEnd = kPageSize;
    const int infoEnd = 24 + count * infoBytes;
    QByteArray previous(keyLength, pad);
    for (int i = 0; i < count; ++i) {
        quint64 info = 0;
        // The info is little-endian, with the record in the low bits, then the duplicate count,
        // then the trail count. With widths 16, 4 and 4, bytes 05 00 23 make 0x230005: record 5, 3
        // bytes shared with the previous key, 2 pad bytes left out. A 10-byte key then has 5 bytes
        // stored.
        for (int k = infoBytes - 1; k >= 0; --k)
            info = (info << 8) | static_cast<quint8>(b[24 + i * infoBytes + k]);
        const quint32 record = static_cast<quint32>(info & recordMask);
        const int duplicates = static_cast<int>((info >> recordBits) & duplicateMask);
        const int trail = static_cast<int>((info >> (recordBits + duplicateBits)) & trailMask);
        const int fresh = keyLength - duplicates - trail;
        // The first key of a page shares nothing with a key before it.
        if (fresh < 0 || keyEnd - fresh < infoEnd || (i == 0 && duplicates != 0))
            throw fault(u"a folha em %1 tem uma chave que não cabe"_s.arg(offset));
        if (record == 0)
            throw fault(u"a folha em %1 aponta para o registro 0"_s.arg(offset));
        keyEnd -= fresh;
        QByteArray key = previous.left(duplicates);
        key.append(b.constData() + keyEnd, fresh);
        key.append(trail, pad);
        // Equal keys are allowed. The first key is exempt because `previous` then holds only pad
        // bytes, not a real key.
        if (m_checkOrder && key < previous && i > 0)
            throw fault(u"as chaves da folha em %1 estão fora de ordem"_s.arg(offset));
        p.entries.push_back({key, record});
        previous = std::move(key);
    }
    // The free space the page records is what its infos and keys leave over.
    if (le16(b, 12) != keyEnd - infoEnd)
        throw fault(u"a folha em %1 declara %2 bytes livres, tem %3"_s.arg(offset)
                        .arg(le16(b, 12))
                        .arg(keyEnd - infoEnd));
    return p;
}

// Returns the leaf where a search for `key` starts, or the tag's first leaf if `key` is empty. A
// result of -2 means that all keys lie below it; walkLeaves then visits nothing, and lastBefore
// takes it as a request for the tag's last entry. On the way down, each page is checked against
// what its parent says.
qint64 CdxIndex::leftmostLeaf(const IndexTag& tag, QByteArrayView key, char pad)
{
    qint64 page = tag.root;
    // What the parent says of the page: the keys it may hold and its neighbours (kUnknown
    // where the parent cannot tell).
    constexpr qint64 kUnknown = -1;
    QByteArray low, high;
    bool hasLow = false, hasHigh = false;
    qint64 left = kNoPage, right = kNoPage; // the root has no siblings
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        const Page p = readPage(page, tag.keyLength, pad);
        if ((left != kUnknown && p.left != left) || (right != kUnknown && p.right != right))
            throw fault(u"os vizinhos da página em %1 não conferem com os da página acima"_s.arg(page));
        // Both bounds are inclusive, since a run of equal keys may continue from one page to the
        // next.
        if (m_checkOrder && !p.entries.empty() &&
            ((hasLow && p.entries.front().key < low) || (hasHigh && p.entries.back().key > high)))
            throw fault(u"as chaves da página em %1 passam do separador da página acima"_s.arg(page));
        if (p.leaf) {
            // Only a root that is itself a leaf may be empty, as in a tag without keys.
            if (p.entries.empty() && depth > 0)
                throw fault(u"a folha em %1 está vazia"_s.arg(page));
            return page;
        }
        // The first child whose last key is not below the key sought.
        size_t i = 0;
        // With separators D, K and R, a search for F takes the second child, whose keys must lie
        // from D to K and whose neighbours must be the first and third children. Stopping at the
        // first separator not below the key also finds the start of a run of equal keys.
        if (!key.isEmpty()) {
            while (i < p.entries.size() && QByteArrayView(p.entries[i].key) < key)
                ++i;
        }
        if (i == p.entries.size())
            return -2; // every key below the one sought
        // For the first child, the lower bound inherited from the level above still holds.
        if (i > 0) {
            low = p.entries[i - 1].key;
            hasLow = true;
        }
        high = p.entries[i].key;
        hasHigh = true;
        // At either end of the parent, the neighbour belongs to another parent and cannot be
        // named, unless the parent has no sibling on that side; then the child must have none
        // either.
        left = i > 0 ? qint64(p.children[i - 1]) : (p.left == kNoPage ? qint64(kNoPage) : kUnknown);
        right = i + 1 < p.children.size() ? qint64(p.children[i + 1])
                                          : (p.right == kNoPage ? qint64(kNoPage) : kUnknown);
        page = p.children[i];
    }
    throw fault(u"a árvore da etiqueta passa de %1 níveis"_s.arg(kMaxDepth));
}

void CdxIndex::walkLeaves(qint64 first, int keyLength, char pad, const IndexVisitor& visit)
{
    qint64 page = first;
    qint64 previous = kNoPage;
    QByteArray lastKey;
    QSet<qint64> visited;
    while (page >= 0 && page != kNoPage) {
        // A right link back to a leaf already seen would otherwise repeat entries forever.
        if (visited.contains(page) || visited.size() > m_pageLimit)
            throw fault(u"as folhas formam um laço"_s);
        visited.insert(page);
        const Page p = readPage(page, keyLength, pad);
        if (!p.leaf)
            throw fault(u"a página em %1 deveria ser uma folha"_s.arg(page));
        // Consecutive leaves must link to each other in both directions, and with order checking
        // on, keys may not fall from one leaf to the next. The first leaf has no predecessor here,
        // so its left link is not checked.
        if (previous != kNoPage) {
            if (p.left != previous)
                throw fault(
                    u"a folha em %1 não aponta de volta para a folha em %2"_s.arg(page).arg(previous));
            if (p.entries.empty() || (m_checkOrder && p.entries.front().key < lastKey))
                throw fault(u"a folha em %1 começa abaixo da folha em %2"_s.arg(page).arg(previous));
        }
        for (const IndexEntry& e : p.entries) {
            if (!visit(e))
                return;
        }
        if (!p.entries.empty())
            lastKey = p.entries.back().key;
        previous = page;
        page = p.right;
    }
}

void CdxIndex::forEachEntry(const IndexTag& tag, char pad, const IndexVisitor& visit)
{
    walkLeaves(leftmostLeaf(tag, {}, pad), tag.keyLength, pad, visit);
}

// `leaf` must be a result of leftmostLeaf for the same tag. That leaf is the first whose last key
// is not below the key sought, so the last entry of its left neighbour is the nearest one below.
std::optional<IndexEntry> CdxIndex::lastBefore(const IndexTag& tag, qint64 leaf, char pad)
{
    qint64 left = kNoPage;
    if (leaf == -2) {
        // After every key: the last leaf, down the last children from the root.
        qint64 page = tag.root;
        for (int depth = 0;; ++depth) {
            if (depth >= kMaxDepth)
                throw fault(u"a árvore da etiqueta passa de %1 níveis"_s.arg(kMaxDepth));
            const Page p = readPage(page, tag.keyLength, pad);
            if (p.leaf) {
                if (p.right != kNoPage)
                    throw fault(u"a última folha em %1 tem vizinho à direita"_s.arg(page));
                if (p.entries.empty())
                    return std::nullopt;
                return p.entries.back();
            }
            page = p.children.back();
        }
    }
    if (leaf < 0)
        return std::nullopt;
    left = readPage(leaf, tag.keyLength, pad).left;
    if (left == kNoPage)
        return std::nullopt;
    const Page p = readPage(left, tag.keyLength, pad);
    if (!p.leaf || p.right != quint32(leaf) || p.entries.empty())
        throw fault(u"a folha em %1 não aponta de volta para a folha em %2"_s.arg(left).arg(leaf));
    return p.entries.back();
}

// Both bounds must be full-length keys; with another length or a reversed range nothing is visited
// and `edges` stays as it was. With keys 10, 20, 30, 40 and the range 15 to 30, the visitor gets
// 20 and 30, `before` is 10 and `after` is 40.
void CdxIndex::forEachInRange(const IndexTag& tag, QByteArrayView low, QByteArrayView high, char pad,
                              const IndexVisitor& visit, RangeEdges* edges)
{
    if (low.size() != tag.keyLength || high.size() != tag.keyLength || high < low)
        return;
    const qint64 first = leftmostLeaf(tag, low, pad);
    bool stopped = false;
    walkLeaves(first, tag.keyLength, pad, [&](const IndexEntry& e) {
        const QByteArrayView k(e.key);
        // Overwritten by each lower key, so the last one before the range remains.
        if (k < low) {
            if (edges)
                edges->before = e;
            return true;
        }
        if (k > high) {
            if (edges)
                edges->after = e;
            return false;
        }
        if (!visit(e)) {
            stopped = true;
            return false;
        }
        return true;
    });
    // Needed when the range begins at the very start of the first leaf, or past all keys. `before`
    // must be unset on entry, or an old value would suppress this lookup. It is skipped when the
    // visitor ended the walk.
    if (edges && !stopped && !edges->before)
        edges->before = lastBefore(tag, first, pad);
}

} // namespace tervano::index
