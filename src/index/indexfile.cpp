/*
 * Fetches index pages by offset and converts numbers to and from the byte strings stored as index
 * keys. Both page sources check a request against the size taken when they were built, loop over
 * partial reads, and either return the full length or throw IndexFault. The device source reads
 * straight through, while the shared-file source keeps its last block and serves later requests
 * from it. The key functions hold no state and signal unusable input by an empty key or false
 * rather than by throwing.
 */
#include "index/indexfile.h"

#include "dbf/dbfbytes.h"

#include <QIODevice>
#include <QLocale>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tervano::index {

DevicePageSource::DevicePageSource(QIODevice& device) : m_device(device), m_size(device.size()) {}

QByteArray DevicePageSource::read(qint64 offset, int length)
{
    // Subtracting on the right avoids overflow in offset + length. A length above the file size
    // makes the right side negative, so even offset 0 is refused.
    if (offset < 0 || length < 0 || offset > m_size - length)
        throw IndexFault{u"a página em %1 fica fora do arquivo"_s.arg(offset)};
    QByteArray page(length, Qt::Uninitialized);
    qint64 got = 0;
    if (m_device.seek(offset)) {
        while (got < length) {
            const qint64 n = m_device.read(page.data() + got, length - got);
            if (n <= 0)
                break;
            got += n;
        }
    }
    // A failed seek leaves got at 0 and ends here too, so the uninitialized buffer is not handed
    // out part-filled.
    if (got != length)
        throw IndexFault{u"a página em %1 não pôde ser lida"_s.arg(offset)};
    ++m_pagesRead;
    return page;
}

SharedFilePageSource::SharedFilePageSource(common::platform::SharedReadFile& file)
    : m_file(file), m_size(file.openedState().size)
{
    m_file.adviseRandomReads();
}

QByteArray SharedFilePageSource::read(qint64 offset, int length)
{
    if (offset < 0 || length < 0 || offset > m_size - length)
        throw IndexFault{u"a página em %1 fica fora do arquivo"_s.arg(offset)};
    // Counts requests, including those the kept block answers without touching the file.
    ++m_pagesRead;
    if (m_blockAt >= 0 && offset >= m_blockAt && offset + length <= m_blockAt + m_block.size())
        return m_block.sliced(offset - m_blockAt, length);
    // Longer requests bypass the block and leave it in place for the pages that follow.
    if (length <= kMaxBlockSize / 2) {
        // Blocks start on 4096-byte boundaries: 512 bytes at 5632 give blockAt 4096 and needed
        // 2048.
        const qint64 blockAt = offset - offset % kMinBlockSize;
        const qint64 lastEnd = m_blockAt >= 0 ? m_blockAt + m_block.size() : -1;
        // The lower bound also accepts a request that starts inside the kept block but runs past
        // its end. Walking on from a 4096-byte block at 0, the next block at 4096 has 8192 bytes
        // and the one at 12288 has 16384; a jump elsewhere drops back to 4096.
        const bool follows = m_blockAt >= 0 && blockAt >= m_blockAt && blockAt <= lastEnd;
        m_nextBlockSize = follows ? std::min<qint64>(m_nextBlockSize * 2, kMaxBlockSize) : kMinBlockSize;
        const qint64 needed = offset + length - blockAt;
        const qint64 size = std::min(std::max(m_nextBlockSize, needed), m_size - blockAt);
        // The buffer is about to be overwritten, so the block is marked absent first; if the read
        // fails, a later request cannot be served from its remains.
        m_blockAt = -1;
        m_block.resize(qsizetype(size));
        qint64 got = 0;
        while (got < m_block.size()) {
            const qint64 n = m_file.readAt(blockAt + got, m_block.data() + got, m_block.size() - got);
            if (n <= 0)
                break;
            got += n;
        }
        // A short read is accepted as long as it covers the requested page. The block is then cut
        // to what arrived, because the lookup above trusts its size.
        if (got < needed)
            throw IndexFault{u"a página em %1 não pôde ser lida"_s.arg(offset)};
        m_block.truncate(got);
        m_blockAt = blockAt;
        return m_block.sliced(offset - blockAt, length);
    }
    QByteArray page(length, Qt::Uninitialized);
    qint64 got = 0;
    while (got < length) {
        const qint64 n = m_file.readAt(offset + got, page.data() + got, length - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (got != length)
        throw IndexFault{u"a página em %1 não pôde ser lida"_s.arg(offset)};
    return page;
}

QByteArray cdxNumberKey(double value)
{
    if (value == 0)
        value = 0; // -0 sorts and compares as 0
    QByteArray key(8, '\0');
    dbf::bytes::putLevel7Double(key.data(), value);
    return key;
}

// Keys of another length, such as the 4-byte integer form, give false and leave the value
// untouched.
bool cdxKeyToNumber(QByteArrayView key, double* value)
{
    if (key.size() != 8)
        return false;
    *value = dbf::bytes::level7Double(key.data());
    return true;
}

QByteArray cdxIntegerKey(qint32 value)
{
    QByteArray key(4, '\0');
    dbf::bytes::putLevel7Int32(key.data(), value);
    return key;
}

// Splits the text into digits, fits them to the decimals, then pads to the width. For "-12.5" with
// width 6 and 2 decimals the text is "12.50", the padded key "012.50" and the stored bytes
// ",+*.',".
QByteArray ntxNumberKey(QByteArrayView number, int width, int decimals)
{
    qsizetype at = 0;
    bool negative = false;
    if (at < number.size() && (number[at] == '-' || number[at] == '+'))
        negative = number[at++] == '-';
    QByteArray integer, fraction;
    while (at < number.size() && number[at] >= '0' && number[at] <= '9')
        integer += number[at++];
    if (at < number.size() && number[at] == '.') {
        ++at;
        while (at < number.size() && number[at] >= '0' && number[at] <= '9')
            fraction += number[at++];
    }
    // Leftover characters, as in "1e5", or a text without digits yield an empty key.
    if (at != number.size() || (integer.isEmpty() && fraction.isEmpty()) || width <= 0 || decimals < 0)
        return {};
    while (integer.size() > 1 && integer.front() == '0')
        integer.remove(0, 1);
    // Drops surplus zeros only: with one decimal "1.500" becomes "1.5", while "1.25" keeps its 5
    // and is refused below.
    while (fraction.size() > decimals && fraction.back() == '0')
        fraction.chop(1);
    if (fraction.size() > decimals)
        return {}; // more decimals than the key keeps: no stored number equals it
    if (integer.isEmpty())
        integer = "0";
    fraction = fraction.leftJustified(decimals, '0');
    // Negative zero must share the key of zero, and must not be charged a place for its sign.
    if (integer.count('0') == integer.size() && fraction.count('0') == fraction.size())
        negative = false;
    QByteArray text = integer;
    if (decimals > 0)
        text += '.' + fraction;
    // The number as the xBase STR() writes it: a "-" takes one place of the width.
    const qsizetype needed = text.size() + (negative ? 1 : 0);
    if (needed > width)
        return {};
    // The sign has no byte of its own; the changed digits carry it, so the key fills the width
    // exactly.
    QByteArray key = QByteArray(width - text.size(), '0') + text;
    if (negative) {
        for (char& c : key) {
            if (c >= '0' && c <= '9')
                c = static_cast<char>(0x2C - (c - '0'));
        }
    }
    return key;
}

bool ntxKeyToNumber(QByteArrayView key, double* value)
{
    if (key.isEmpty())
        return false;
    QByteArray text;
    // Negative digits run from 0x2C for 0 down to 0x23 for 9, all below '0', so the first byte
    // tells the sign.
    const bool negative = static_cast<unsigned char>(key[0]) < '0';
    if (negative)
        text += '-';
    for (char c : key) {
        if (negative && c >= 0x23 && c <= 0x2C)
            c = static_cast<char>('0' + (0x2C - c));
        if ((c < '0' || c > '9') && c != '.')
            return false;
        text += c;
    }
    // The loop lets several points through; the conversion is what rejects them.
    bool ok = false;
    *value = QLocale::c().toDouble(QLatin1StringView(text), &ok);
    return ok;
}

} // namespace tervano::index
