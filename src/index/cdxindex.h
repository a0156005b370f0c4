#pragma once

#include "index/indexfile.h"

namespace tervano::index {

// A FoxPro compound index (.cdx): a 1024-byte tag directory heading a B+ tree of tag names
// whose record numbers point at each tag's own 1024-byte header; every tag is a B+ tree of
// 512-byte pages. Interior pages hold whole keys with big-endian record and child numbers;
// leaf pages pack record number, duplicate count and trailing count into a few bits each
// and keep the keys' differing middles from the page's end backwards.
class CdxIndex final : public KeyIndex
{
public:
    static constexpr int kPageSize = 512;
    static constexpr int kHeaderSize = 1024;

    // Reads the directory and the tags' headers; throws IndexFault.
    explicit CdxIndex(IndexPageSource& source);

    const std::vector<IndexTag>& tags() const override { return m_tags; }
    // Whether keys must be in byte order within and across pages and within the separators of
    // the page above (on by default). Off for listing tags whose keys follow another program's
    // collation, or whose trailing pad byte the caller does not know.
    void checkKeyOrder(bool on) { m_checkOrder = on; }
    void forEachEntry(const IndexTag& tag, char pad, const IndexVisitor& visit) override;
    void forEachInRange(const IndexTag& tag, QByteArrayView low, QByteArrayView high, char pad,
                        const IndexVisitor& visit, RangeEdges* edges = nullptr) override;

private:
    struct Page;
    Page readPage(qint64 offset, int keyLength, char pad);
    // The leaf where keys not below `key` begin (the leftmost leaf for an empty key); -1 for
    // an empty tree, -2 when every key is below `key`. Every page on the way down is checked
    // against its parent: its keys within the parent's separators, its sibling links those
    // the parent implies.
    qint64 leftmostLeaf(const IndexTag& tag, QByteArrayView key, char pad);
    // Visits the leaves from `first` rightwards; each must point back at the one before it
    // and begin with a key not below the last key before it.
    void walkLeaves(qint64 first, int keyLength, char pad, const IndexVisitor& visit);
    // The last entry of the leaf left of `leaf`, which must point back at it; none when
    // `leaf` is the first. `leaf` -2 stands for "after the last leaf".
    std::optional<IndexEntry> lastBefore(const IndexTag& tag, qint64 leaf, char pad);
    IndexTag readTagHeader(qint64 offset, QByteArray name);

    IndexPageSource& m_source;
    std::vector<IndexTag> m_tags;
    qint64 m_pageLimit; // more pages visited than the file holds means a loop
    bool m_checkOrder = true;
};

} // namespace tervano::index
