#pragma once
// A table file in memory that another program may change, cut or lock between reads.

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace tervano::testing {

// Read-only, random access and unbuffered, so that each read the code under test makes
// reaches prepareRead. Without an override it is a plain file of `bytes`.
class MemoryDevice : public QIODevice
{
public:
    explicit MemoryDevice(QByteArray bytes = {}) : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return m_bytes.size(); }
    bool isSequential() const override { return false; }

protected:
    // What the file holds now; prepareRead may change it.
    QByteArray m_bytes;

    // Called for each read of up to `maxSize` bytes at `at`: how many bytes of m_bytes from
    // there it hands out, or -1 for a failed read (after setErrorString).
    virtual qint64 prepareRead(qint64 at, qint64 maxSize) { return available(at, maxSize); }

    // What m_bytes holds from `at`, up to `maxSize`.
    qint64 available(qint64 at, qint64 maxSize) const
    {
        return std::clamp<qint64>(m_bytes.size() - at, 0, maxSize);
    }

    qint64 readData(char* data, qint64 maxSize) final
    {
        const qint64 at = pos();
        const qint64 n = prepareRead(at, maxSize);
        if (n < 0)
            return -1;
        const qint64 handed = std::min(n, available(at, maxSize));
        std::memcpy(data, m_bytes.constData() + at, size_t(handed));
        return handed;
    }
    qint64 writeData(const char*, qint64) final { return -1; }
};

} // namespace tervano::testing
