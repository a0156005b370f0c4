/*
 * Opens an NTX index by checking its header, then walks its B-tree recursively and hands the
 * entries to a visitor in index order. The constructor fixes the item size, page capacity and page
 * unit that page reading relies on. Both public walks clear the visited set and start at the root;
 * each page is read and validated, its key order checked, and then its children and keys are taken
 * alternately. The visited set belongs to one walk at a time, so a visitor must not start another
 * walk on the same object.
 */
#include "index/ntxindex.h"

#include "dbf/dbfbytes.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace tervano::index {

namespace {

// Bounds the recursion of walk, and with it the stack used by a long chain of pages.
constexpr int kMaxDepth = 32;

using dbf::bytes::le16;
using dbf::bytes::le32;

// Reads a fixed-width text field: whatever follows the first NUL is ignored, then surrounding
// blanks go.
QByteArray textAt(const QByteArray& b, int at, int size)
{
    QByteArray t = b.mid(at, size);
    const qsizetype nul = t.indexOf('\0');
    if (nul >= 0)
        t.truncate(nul);
    return t.trimmed();
}

} // namespace

NtxIndex::NtxIndex(IndexPageSource& source) : m_source(source), m_pageLimit(source.size() / kPageSize + 1)
{
    const QByteArray h = m_source.read(0, kPageSize);
    const quint16 type = le16(h, 0);
    IndexTag t;
    t.root = le32(h, 4);
    m_itemSize = le16(h, 12);
    t.keyLength = le16(h, 14);
    t.keyDecimals = le16(h, 16);
    m_maxItems = le16(h, 18);
    t.keyExpression = textAt(h, 22, 256);
    t.unique = h[278] != 0;
    t.descending = h[280] != 0;
    t.forExpression = textAt(h, 282, 256);
    t.name = textAt(h, 538, 12);
    // Compound (CTX) files and unknown flags are not read; partial, custom, change-only and
    // template orders may leave records out.
    if ((type & 0x8000) != 0 || (type & ~0x87FF) != 0)
        throw IndexFault{u"cabeçalho de índice NTX desconhecido (tipo %1)"_s.arg(type)};
    t.partial = (type & (0x0008 | 0x0020 | 0x0040 | 0x0080)) != 0;
    // Applies to child links as well, so it is kept for readPage. A root stored as 5 then means
    // byte 5120.
    m_largeFile = (type & 0x0200) != 0; // pages counted in pages, not bytes
    if (m_largeFile)
        t.root *= kPageSize;
    // The 8 extra bytes are the child page and the record number, 4 each. The key limit also keeps
    // the page-capacity product below within int.
    if (t.keyLength <= 0 || t.keyLength > 256 || m_itemSize != t.keyLength + 8)
        throw IndexFault{
            u"o índice declara chave de %1 bytes em itens de %2"_s.arg(t.keyLength).arg(m_itemSize)};
    // A B-tree page holds at least two keys; the offset table and the items fill one page.
    if (m_maxItems < 2 || 2 + (m_maxItems + 1) * (m_itemSize + 2) > kPageSize)
        throw IndexFault{u"o índice declara %1 chaves por página"_s.arg(m_maxItems)};
    if (t.keyDecimals > t.keyLength)
        throw IndexFault{u"o índice declara %1 decimais"_s.arg(t.keyDecimals)};
    m_tags.push_back(std::move(t));
}

std::vector<NtxIndex::Item> NtxIndex::readPage(qint64 offset, bool root)
{
    // The set is never cleared here, as it spans the whole walk; a page reached twice, even by two
    // different parents, is refused.
    if (m_visited.contains(offset) || m_visited.size() > m_pageLimit)
        throw IndexFault{u"as páginas do índice formam um laço"_s};
    m_visited.insert(offset);
    if (offset < kPageSize || offset % kPageSize != 0)
        throw IndexFault{u"página %1 inválida"_s.arg(offset)};
    const QByteArray b = m_source.read(offset, kPageSize);
    const int count = le16(b, 0);
    // An empty page is accepted only as the root. The upper limit keeps the offset reads below
    // inside the offset table.
    if (count > m_maxItems || (count == 0 && !root))
        throw IndexFault{u"a página em %1 declara %2 chaves"_s.arg(offset).arg(count)};
    std::vector<Item> items;
    const int keyLength = m_itemSize - 8;
    // The items follow the table of maxItems + 1 offsets, one slot each.
    const int firstSlot = 2 + 2 * (m_maxItems + 1);
    QSet<int> usedSlots;
    int children = 0;
    // Runs to count inclusive, because the item after the last key holds the rightmost child. The
    // result therefore has at least one element.
    for (int i = 0; i <= count; ++i) {
        const int at = le16(b, 2 + 2 * i);
        // Offsets must fall on slot boundaries. With 10-byte keys and 50 per page the slots start
        // at 104, 122 and so on up to 1004.
        if (at < firstSlot || (at - firstSlot) % m_itemSize != 0 || at + m_itemSize > kPageSize)
            throw IndexFault{u"a página em %1 aponta para fora de si"_s.arg(offset)};
        if (usedSlots.contains(at))
            throw IndexFault{u"a página em %1 usa o mesmo item duas vezes"_s.arg(offset)};
        usedSlots.insert(at);
        Item item{le32(b, at), 0, {}};
        if (item.child != 0)
            ++children;
        if (m_largeFile)
            item.child = item.child * qint64(kPageSize);
        if (i < count) {
            item.record = le32(b, at + 4);
            item.key = b.mid(at + 8, keyLength);
            if (item.record == 0)
                throw IndexFault{u"a página em %1 aponta para o registro 0"_s.arg(offset)};
        }
        items.push_back(std::move(item));
    }
    // An inner page with n keys needs n + 1 children, one on either side of each key.
    if (children != 0 && children != count + 1)
        throw IndexFault{u"a página em %1 tem só parte dos filhos"_s.arg(offset)};
    return items;
}

// Equality passes in both directions, so duplicate keys may stand side by side or on either side
// of a separator.
bool NtxIndex::inOrder(QByteArrayView a, QByteArrayView b) const
{
    return m_tags.front().descending ? a >= b : a <= b;
}

bool NtxIndex::walk(qint64 page, int depth, const QByteArray* lower, const QByteArray* upper,
                    QByteArrayView low, QByteArrayView high, const IndexVisitor& visit, RangeEdges* edges)
{
    if (depth > kMaxDepth)
        throw IndexFault{u"a árvore do índice passa de %1 níveis"_s.arg(kMaxDepth)};
    const std::vector<Item> items = readPage(page, depth == 0);
    const size_t count = items.size() - 1;
    // The whole page is checked before any of it is visited, so no entry from a disordered page
    // reaches the visitor.
    for (size_t i = 0; i < count; ++i) {
        const QByteArrayView k(items[i].key);
        if ((i > 0 && !inOrder(items[i - 1].key, k)) || (lower && !inOrder(*lower, k)) ||
            (upper && !inOrder(k, *upper)))
            throw IndexFault{u"as chaves da página em %1 estão fora de ordem"_s.arg(page)};
    }
    for (size_t i = 0; i <= count; ++i) {
        // Keys before `low` have nothing for us on their left.
        // Each one skipped lies after those skipped before it: the last is the range's neighbour.
        if (i < count && !low.isEmpty() && !inOrder(low, items[i].key)) {
            if (edges)
                edges->before = IndexEntry{items[i].key, items[i].record};
            continue;
        }
        if (items[i].child != 0) {
            // These pointers refer to this call's items, which stay unchanged until the child's
            // walk returns.
            const QByteArray* childLower = i > 0 ? &items[i - 1].key : lower;
            const QByteArray* childUpper = i < count ? &items[i].key : upper;
            if (!walk(items[i].child, depth + 1, childLower, childUpper, low, high, visit, edges))
                return false;
        }
        if (i < count) {
            // With keys 10, 20, 30 and the range 20 to 20, 10 is skipped, 20 is visited, and the
            // left child of 30 is searched for further 20s before 30 becomes the entry after. The
            // false return ends the walk at every level above.
            if (!high.isEmpty() && !inOrder(items[i].key, high)) {
                if (edges)
                    edges->after = IndexEntry{items[i].key, items[i].record};
                return false;
            }
            if (!visit({items[i].key, items[i].record}))
                return false;
        }
    }
    return true;
}

// The pad is unused because NTX items store their keys whole. Empty bounds switch off both range
// tests.
void NtxIndex::forEachEntry(const IndexTag& tag, char, const IndexVisitor& visit)
{
    m_visited.clear();
    if (tag.root != 0)
        walk(tag.root, 0, nullptr, nullptr, {}, {}, visit, nullptr);
}

void NtxIndex::forEachInRange(const IndexTag& tag, QByteArrayView low, QByteArrayView high, char,
                              const IndexVisitor& visit, RangeEdges* edges)
{
    m_visited.clear();
    // A bound of the wrong length or a reversed range visits nothing and leaves edges as the
    // caller passed it. The bounds are compared in byte order here, even for a descending index.
    if (low.size() != tag.keyLength || high.size() != tag.keyLength || high < low || tag.root == 0)
        return;
    // In a descending index the range is walked from its high end.
    if (tag.descending)
        walk(tag.root, 0, nullptr, nullptr, high, low, visit, edges);
    else
        walk(tag.root, 0, nullptr, nullptr, low, high, visit, edges);
}

} // namespace tervano::index
