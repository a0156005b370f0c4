#pragma once

#include "index/indexfile.h"

#include <QSet>

namespace tervano::index {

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
    void forEachInRange(const IndexTag& tag, QByteArrayView low, QByteArrayView high, char pad,
                        const IndexVisitor& visit, RangeEdges* edges = nullptr) override;

private:
    struct Item
    {
        qint64 child;
        quint32 record;
        QByteArray key;
    };
    // A page's items; its item offsets must be distinct slots of the page's item table, and
    // its children all present (an inner page) or all absent (a leaf).
    std::vector<Item> readPage(qint64 offset, bool root);
    // In-order walk of the entries between `low` and `high` (index order; empty: no bound),
    // skipping subtrees wholly before `low` and stopping after `high`. Every page's keys must
    // be in order and within the separators `lower` and `upper` its parent puts around it
    // (null: none). False: stopped.
    bool walk(qint64 page, int depth, const QByteArray* lower, const QByteArray* upper, QByteArrayView low,
              QByteArrayView high, const IndexVisitor& visit, RangeEdges* edges);
    // Whether `a` may stand before `b` in the index (equal keys included).
    bool inOrder(QByteArrayView a, QByteArrayView b) const;

    IndexPageSource& m_source;
    std::vector<IndexTag> m_tags;
    int m_itemSize = 0;
    int m_maxItems = 0;
    bool m_largeFile = false;
    QSet<qint64> m_visited; // pages of the current walk: a B-tree visits each once
    qint64 m_pageLimit = 0;
};

} // namespace tervano::index
