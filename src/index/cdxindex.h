#pragma once

#include "index/indexfile.h"

namespace tervano::lookup {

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
    void forEachEntry(const IndexTag& tag, char pad, const IndexVisitor& visit) override;
    std::vector<quint32> seek(const IndexTag& tag, QByteArrayView key, char pad) override;

private:
    struct Page;
    Page readPage(qint64 offset, int keyLength, char pad);
    qint64 leftmostLeaf(const IndexTag& tag, QByteArrayView key, char pad);
    void walkLeaves(qint64 first, int keyLength, char pad, const IndexVisitor& visit);
    IndexTag readTagHeader(qint64 offset, QByteArray name);

    IndexPageSource& m_source;
    std::vector<IndexTag> m_tags;
    qint64 m_pageLimit; // more pages visited than the file holds means a loop
};

} // namespace tervano::lookup
