#include "index/ntxindex.h"

#include "dbf/dbfbytes.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace tervano::lookup {

namespace {

constexpr int kMaxDepth = 32;

using dbfbytes::le16;
using dbfbytes::le32;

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
    m_largeFile = (type & 0x0200) != 0; // pages counted in pages, not bytes
    if (m_largeFile)
        t.root *= kPageSize;
    if (t.keyLength <= 0 || t.keyLength > 256 || m_itemSize != t.keyLength + 8)
        throw IndexFault{
            u"o índice declara chave de %1 bytes em itens de %2"_s.arg(t.keyLength).arg(m_itemSize)};
    if (m_maxItems <= 0 || 2 + (m_maxItems + 1) * (m_itemSize + 2) > kPageSize)
        throw IndexFault{u"o índice declara %1 chaves por página"_s.arg(m_maxItems)};
    if (t.keyDecimals > t.keyLength)
        throw IndexFault{u"o índice declara %1 decimais"_s.arg(t.keyDecimals)};
    m_tags.push_back(std::move(t));
}

std::vector<NtxIndex::Item> NtxIndex::readPage(qint64 offset)
{
    if (m_visited.contains(offset) || m_visited.size() > m_pageLimit)
        throw IndexFault{u"as páginas do índice formam um laço"_s};
    m_visited.insert(offset);
    if (offset < kPageSize || offset % kPageSize != 0)
        throw IndexFault{u"página %1 inválida"_s.arg(offset)};
    const QByteArray b = m_source.read(offset, kPageSize);
    const int count = le16(b, 0);
    if (count > m_maxItems)
        throw IndexFault{u"a página em %1 declara %2 chaves"_s.arg(offset).arg(count)};
    std::vector<Item> items;
    const int keyLength = m_itemSize - 8;
    for (int i = 0; i <= count; ++i) {
        const int at = le16(b, 2 + 2 * i);
        // The last item carries only its child pointer.
        const int needed = i < count ? m_itemSize : 4;
        if (at < 2 || at + needed > kPageSize)
            throw IndexFault{u"a página em %1 aponta para fora de si"_s.arg(offset)};
        Item item{le32(b, at), 0, {}};
        if (m_largeFile)
            item.child = item.child * qint64(kPageSize);
        if (i < count) {
            item.record = le32(b, at + 4);
            item.key = b.mid(at + 8, keyLength);
        }
        items.push_back(std::move(item));
    }
    return items;
}

bool NtxIndex::walk(qint64 page, int depth, QByteArrayView from, const IndexVisitor& visit)
{
    if (depth > kMaxDepth)
        throw IndexFault{u"a árvore do índice passa de %1 níveis"_s.arg(kMaxDepth)};
    const std::vector<Item> items = readPage(page);
    const bool descending = m_tags.front().descending;
    const size_t count = items.size() - 1;
    for (size_t i = 0; i <= count; ++i) {
        if (i < count && !from.isEmpty()) {
            // Keys below `from` (in the index's direction) have nothing for us on their left.
            const bool below =
                descending ? QByteArrayView(items[i].key) > from : QByteArrayView(items[i].key) < from;
            if (below)
                continue;
        }
        if (items[i].child != 0 && !walk(items[i].child, depth + 1, from, visit))
            return false;
        if (i < count && !visit({items[i].key, items[i].record}))
            return false;
    }
    return true;
}

void NtxIndex::forEachEntry(const IndexTag& tag, char, const IndexVisitor& visit)
{
    m_visited.clear();
    if (tag.root != 0)
        walk(tag.root, 0, {}, visit);
}

std::vector<quint32> NtxIndex::seek(const IndexTag& tag, QByteArrayView key, char)
{
    std::vector<quint32> records;
    m_visited.clear();
    if (key.size() != tag.keyLength || tag.root == 0)
        return records;
    walk(tag.root, 0, key, [&](const IndexEntry& e) {
        const QByteArrayView k(e.key);
        if (k == key) {
            records.push_back(e.record);
            return true;
        }
        return records.empty() && (tag.descending ? k > key : k < key);
    });
    return records;
}

} // namespace tervano::lookup
