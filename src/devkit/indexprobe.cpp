/*
 * Serves index pages from a byte view, which must outlive the source, and collects the records
 * stored under one key.
 */
#include "devkit/indexprobe.h"

using namespace Qt::StringLiterals;

namespace tervano::devkit {

QByteArray BytesPageSource::read(qint64 offset, int length)
{
    // Subtracting the length avoids an overflow in offset + length. A length beyond the size makes
    // the right side negative, so every offset is refused.
    if (offset < 0 || length < 0 || offset > m_bytes.size() - length)
        throw index::IndexFault{u"a página em %1 fica fora do arquivo"_s.arg(offset)};
    return m_bytes.sliced(offset, length).toByteArray();
}

std::vector<quint32> recordsWithKey(index::KeyIndex& index, const index::IndexTag& tag, QByteArrayView key,
                                    char pad)
{
    std::vector<quint32> records;
    // A key of another length cannot equal a stored key, so the result is empty.
    if (key.size() != tag.keyLength)
        return records;
    index.forEachInRange(tag, key, key, pad, [&](const index::IndexEntry& e) {
        if (QByteArrayView(e.key) == key)
            records.push_back(e.record);
        return true;
    });
    return records;
}

} // namespace tervano::devkit
