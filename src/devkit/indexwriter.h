#pragma once

#include <QByteArray>
#include <QIODevice>

#include <vector>

namespace tervano::devkit {

// Writes .cdx and .ntx indexes for the tests and the benchmark only: the application never
// writes an index. Layouts as FoxPro and Clipper/Harbour write them, so that the same reader
// reads ours and theirs.

// Keys of one order, kept flat: n keys of keyLength bytes and their record numbers.
class IndexKeys
{
public:
    explicit IndexKeys(int keyLength) : m_keyLength(keyLength) {}
    int keyLength() const { return m_keyLength; }
    size_t size() const { return m_records.size(); }
    void reserve(size_t n);
    // `key` is cut or padded with `pad` to keyLength.
    void add(QByteArrayView key, quint32 record, char pad);
    const char* key(size_t i) const { return m_keys.constData() + i * m_keyLength; }
    quint32 record(size_t i) const { return m_records[i]; }
    // Index order: by key bytes, then record number.
    std::vector<quint32> sortedOrder() const;

private:
    int m_keyLength;
    QByteArray m_keys;
    std::vector<quint32> m_records;
};

struct CdxTagSpec
{
    QByteArray name;
    QByteArray expression;
    QByteArray forExpression;
    char pad = ' '; // trailing byte left out of leaf keys: blank for text, NUL for numbers
    bool unique = false;
    bool nullMarker = false; // option 0x02: Visual FoxPro's keys of a nullable field
    IndexKeys keys{10};
};

// A compound index with these tags; false on a write error. `out` must be seekable.
bool writeCdx(QIODevice& out, const std::vector<CdxTagSpec>& tags);

struct NtxSpec
{
    QByteArray expression;
    QByteArray forExpression;
    int decimals = 0;
    bool unique = false;
    IndexKeys keys{10};
};

bool writeNtx(QIODevice& out, const NtxSpec& spec);

} // namespace tervano::devkit
