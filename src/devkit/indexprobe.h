#pragma once

#include "index/indexfile.h"

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace tervano::devkit {

// Index pages from bytes in memory, for the tests and the fuzzer.
class BytesPageSource final : public index::IndexPageSource
{
public:
    explicit BytesPageSource(QByteArrayView bytes) : m_bytes(bytes) {}
    qint64 size() const override { return m_bytes.size(); }
    // Throws index::IndexFault for a page outside the bytes.
    QByteArray read(qint64 offset, int length) override;

private:
    QByteArrayView m_bytes;
};

// The records of the tag's entries whose key equals `key` (keyLength bytes), in index order.
std::vector<quint32> recordsWithKey(index::KeyIndex& index, const index::IndexTag& tag, QByteArrayView key,
                                    char pad);

} // namespace tervano::devkit
