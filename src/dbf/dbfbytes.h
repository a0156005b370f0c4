#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtEndian>

#include <algorithm>
#include <cstring>

// The xBase byte rules shared by the table and index readers, the key matcher and the writers.
namespace tervano::dbf::bytes {

// Headers and pages store their counts and offsets little-endian; FoxPro's interior index
// pages keep record and page numbers big-endian.
inline quint16 le16(QByteArrayView b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.data() + at);
}
inline quint32 le32(QByteArrayView b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.data() + at);
}
inline quint32 be32(QByteArrayView b, qsizetype at)
{
    return qFromBigEndian<quint32>(b.data() + at);
}
inline void putLe16(QByteArray& b, qsizetype at, quint16 v)
{
    qToLittleEndian<quint16>(v, b.data() + at);
}
inline void putLe32(QByteArray& b, qsizetype at, quint32 v)
{
    qToLittleEndian<quint32>(v, b.data() + at);
}
inline void putBe32(QByteArray& b, qsizetype at, quint32 v)
{
    qToBigEndian<quint32>(v, b.data() + at);
}

// Blanks and NULs pad fields; neither is part of a value.
inline bool isPad(char c)
{
    return c == ' ' || c == '\0';
}

inline QByteArrayView trimRight(QByteArrayView b)
{
    qsizetype end = b.size();
    while (end > 0 && isPad(b[end - 1]))
        --end;
    return b.first(end);
}

inline QByteArrayView trimPadding(QByteArrayView b)
{
    const QByteArrayView t = trimRight(b);
    qsizetype begin = 0;
    while (begin < t.size() && isPad(t[begin]))
        ++begin;
    return t.sliced(begin);
}

// dBase level 7 (version byte 0x04, 0x8C, ...): other descriptors and number encodings.
inline bool isLevel7(quint8 version)
{
    return (version & 0x07) == 4;
}

// dBase 7 stores numbers big-endian with the sign bit flipped (every bit of a negative
// double), so that bytes sort as numbers; FoxPro's index keys of numbers are the same.
inline qint32 level7Int32(const char* f)
{
    return static_cast<qint32>(qFromBigEndian<quint32>(f) ^ 0x80000000u);
}
inline void putLevel7Int32(char* f, qint32 value)
{
    qToBigEndian<quint32>(static_cast<quint32>(value) ^ 0x80000000u, f);
}

inline double level7Double(const char* f)
{
    quint64 raw = qFromBigEndian<quint64>(f);
    raw = (raw & 0x8000000000000000ULL) ? (raw ^ 0x8000000000000000ULL) : ~raw;
    double d;
    std::memcpy(&d, &raw, sizeof d);
    return d;
}
inline void putLevel7Double(char* f, double value)
{
    quint64 raw;
    std::memcpy(&raw, &value, sizeof raw);
    raw = (raw & 0x8000000000000000ULL) ? ~raw : (raw | 0x8000000000000000ULL);
    qToBigEndian<quint64>(raw, f);
}

inline qint32 int32At(const char* f)
{
    return qFromLittleEndian<qint32>(f);
}

inline double doubleAt(const char* f)
{
    return qFromLittleEndian<double>(f);
}

inline qint64 int64At(const char* f)
{
    return qFromLittleEndian<qint64>(f);
}

// Currency (Y): a 64-bit count of ten-thousandths.
inline double currencyAt(const char* f)
{
    return static_cast<double>(int64At(f)) / 10000.0;
}

// Visual FoxPro's _NullFlags: bit `bit` counted from the low bit of the first flag byte.
inline bool flagBit(const char* flags, int bit)
{
    return (static_cast<unsigned char>(flags[bit / 8]) >> (bit % 8)) & 1;
}

// A Visual FoxPro varchar (V) whose length bit is set holds its length in its last byte.
inline qsizetype varcharLength(const char* f, int fieldLength)
{
    return std::min<qsizetype>(static_cast<unsigned char>(f[fieldLength - 1]), fieldLength - 1);
}

} // namespace tervano::dbf::bytes
