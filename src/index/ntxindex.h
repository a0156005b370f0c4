#pragma once

#include "index/indexfile.h"

#include <QSet>

namespace tervano::lookup {

// A Clipper/Harbour single-key index (.ntx): a 1024-byte header (root page, item and key
// sizes, key and FOR expressions) and a B-tree of 1024-byte pages. A page holds its key
// count, a table of item offsets and the items: left child page, record number, key text.
// The item after the last key carries only the rightmost child.
class NtxIndex final : public KeyIndex
{
public:
    static constexpr int kPageSize = 1024;

    explicit NtxIndex(IndexPageSource& source); // throws IndexFault

    const std::vector<IndexTag>& tags() const override { return m_tags; }
    void forEachEntry(const IndexTag& tag, char pad, const IndexVisitor& visit) override;
    std::vector<quint32> seek(const IndexTag& tag, QByteArrayView key, char pad) override;

private:
    struct Item
    {
        qint64 child;
        quint32 record;
        QByteArray key;
    };
    std::vector<Item> readPage(qint64 offset);
    // In-order walk; `from`, when given, skips subtrees wholly below it. False: stopped.
    bool walk(qint64 page, int depth, QByteArrayView from, const IndexVisitor& visit);

    IndexPageSource& m_source;
    std::vector<IndexTag> m_tags;
    int m_itemSize = 0;
    int m_maxItems = 0;
    bool m_largeFile = false;
    QSet<qint64> m_visited; // pages of the current walk: a B-tree visits each once
    qint64 m_pageLimit = 0;
};

} // namespace tervano::lookup
