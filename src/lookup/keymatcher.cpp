#include "lookup/keymatcher.h"

#include "common/failure.h"
#include "dbf/fielddecoder.h"

#include <QLocale>

#include <cmath>
#include <map>
#include <mutex>
#include <optional>

using namespace Qt::StringLiterals;

namespace tervano::lookup {

namespace {

using dbf::bytes::isPad;

// "[-+]digits[.digits]" split into its normalised parts; false for anything else.
bool splitDecimal(const QString& text, bool* negative, QByteArray* integer, QByteArray* fraction)
{
    const QByteArray t = text.toLatin1();
    qsizetype at = 0;
    *negative = false;
    if (at < t.size() && (t[at] == '-' || t[at] == '+'))
        *negative = t[at++] == '-';
    const qsizetype intStart = at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9')
        ++at;
    QByteArray i = t.mid(intStart, at - intStart);
    QByteArray f;
    if (at < t.size() && t[at] == '.') {
        const qsizetype fracStart = ++at;
        while (at < t.size() && t[at] >= '0' && t[at] <= '9')
            ++at;
        f = t.mid(fracStart, at - fracStart);
    }
    if (at != t.size() || (i.isEmpty() && f.isEmpty()) || text.size() != t.size())
        return false;
    while (!i.isEmpty() && i.front() == '0')
        i.remove(0, 1);
    while (!f.isEmpty() && f.back() == '0')
        f.chop(1);
    if (i.isEmpty() && f.isEmpty())
        *negative = false;
    *integer = i;
    *fraction = f;
    return true;
}

// A single-byte code page as the reader decodes it: each byte reads as one character.
struct ByteTable
{
    bool singleByte = false;
    char16_t chars[256] = {};
};

ByteTable buildByteTable(const QByteArray& codePage)
{
    ByteTable t;
    char all[256];
    for (int b = 0; b < 256; ++b)
        all[b] = static_cast<char>(b);
    // Stateless: each call decodes its bytes as if they stood alone.
    const common::platform::TextCodec codec(codePage);
    const QString text = dbf::decodeText(codec, QByteArrayView(all, 256));
    // Bytes a code page leaves undefined read as U+FFFD: only a key holding that character
    // is then ambiguous.
    if (text.size() != 256)
        return t;
    for (int b = 0; b < 256; ++b) {
        const QString c = dbf::decodeText(codec, QByteArrayView(all + b, 1));
        if (c.size() != 1 || c[0] != text[b])
            return t; // bytes combine: a multi-byte code page
        t.chars[b] = c[0].unicode();
    }
    // Multi-byte code pages read some pairs as one character (UTF-8 "\xC3\xA3").
    for (int lead = 0x80; lead < 256; ++lead) {
        for (int trail = 0x30; trail < 256; ++trail) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const QString c = dbf::decodeText(codec, QByteArrayView(pair, 2));
            if (c.size() != 2 || c[0].unicode() != t.chars[lead] || c[1].unicode() != t.chars[trail])
                return t;
        }
    }
    t.singleByte = true;
    return t;
}

// Built once per code page: a search must not pay for it.
const ByteTable& byteTable(const QByteArray& codePage)
{
    static std::mutex mutex;
    static std::map<QByteArray, ByteTable> tables;
    const std::lock_guard lock(mutex);
    auto it = tables.find(codePage);
    if (it == tables.end())
        it = tables.emplace(codePage, buildByteTable(codePage)).first;
    return it->second;
}

enum class KeyBytes
{
    Unique,    // the only bytes that read as the key
    None,      // no bytes read as the key
    Ambiguous, // other bytes read as the key too (or the code page is not single-byte)
};

// The bytes that read as `key` under the reader's decoding, so that comparing bytes is
// comparing the texts the reader hands out.
KeyBytes encodeKey(const QString& key, const QByteArray& codePage, QByteArray* bytes)
{
    const ByteTable& table = byteTable(codePage);
    if (!table.singleByte)
        return KeyBytes::Ambiguous;
    bytes->clear();
    bool ambiguous = false;
    for (const QChar c : key) {
        int found = -1, count = 0;
        for (int b = 0; b < 256; ++b) {
            if (table.chars[b] == c.unicode()) {
                found = b;
                ++count;
            }
        }
        if (count == 0)
            return KeyBytes::None;
        ambiguous = ambiguous || count > 1;
        bytes->append(static_cast<char>(found));
    }
    return ambiguous ? KeyBytes::Ambiguous : KeyBytes::Unique;
}

// The key as a whole number when it is one in plain digits within 64 bits, as the number box
// hands it: such a key compares exactly with a numeric text field without decimals.
std::optional<qint64> wholeNumberKey(const QString& key)
{
    const qsizetype start = key.startsWith(u'-') || key.startsWith(u'+') ? 1 : 0;
    if (start == key.size())
        return std::nullopt;
    for (qsizetype i = start; i < key.size(); ++i) {
        if (key[i] < u'0' || key[i] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = key.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool comparesWholeNumbers(const dbf::DbfField& field, const QString& key)
{
    return (field.type == 'N' || field.type == 'F') && field.decimals == 0 && wholeNumberKey(key).has_value();
}

// The searched field holds neither text nor numbers: the table is not the one the desk expects.
QString keyTypeMismatch(const dbf::DbfField& field)
{
    return u"O campo %1 da tabela não guarda números nem textos e não pode ser pesquisado. Avise o suporte "
           u"de "
           u"informática"_s.arg(QString::fromLatin1(field.name));
}

} // namespace

NumberKind numberKindOf(const dbf::DbfField& field)
{
    switch (field.type) {
    case 'N':
        if (field.decimals != 0)
            return NumberKind::Float;
        if (field.length <= 4)
            return NumberKind::Int16;
        if (field.length <= 9)
            return NumberKind::Int32;
        return NumberKind::Float;
    case 'I':
    case '+':
        return NumberKind::Int32;
    default:
        return NumberKind::Float;
    }
}

bool valueEqualsKey(const dbf::FieldValue& value, QByteArrayView stored, const dbf::DbfField& field,
                    const QString& key)
{
    if (const auto* text = std::get_if<QString>(&value))
        return *text == key;
    const auto* whole = std::get_if<qint64>(&value);
    const auto* real = std::get_if<double>(&value);
    if (!whole && !real)
        return false;
    bool ok = false;
    if (numberKindOf(field) != NumberKind::Float) {
        const int k = key.toInt(&ok);
        return ok && (whole ? *whole == k : *real == k);
    }
    // A whole number is that number exactly: a stored number in plain digits that is not a
    // whole number within 64 bits (a fraction, or more digits) never equals it. One written
    // with an exponent compares as a double.
    if (comparesWholeNumbers(field, key)) {
        if (whole)
            return *whole == *wholeNumberKey(key);
        if (!stored.contains('e') && !stored.contains('E'))
            return false;
    }
    const double k = QLocale::c().toDouble(key, &ok);
    return ok && (whole ? double(*whole) : *real) == k;
}

KeyMatcher KeyMatcher::all()
{
    return KeyMatcher();
}

KeyMatcher KeyMatcher::forField(const dbf::DbfHeader& header, int fieldIndex, const QString& key,
                                const QByteArray& codePage)
{
    const dbf::DbfField& field = header.fields[fieldIndex];
    KeyMatcher m;
    m.m_offset = field.offset;
    m.m_length = field.length;
    if (header.nullFlagsField >= 0) {
        m.m_nullFlags = header.fields[header.nullFlagsField].offset;
        m.m_nullBit = field.nullBit;
        m.m_varLengthBit = field.varLengthBit;
    }
    const bool level7 = dbf::bytes::isLevel7(header.version);

    switch (field.type) {
    case 'C':
    case 'V': {
        // Blank fields hold no value: an empty key equals nothing.
        if (key.isEmpty()) {
            m.m_mode = Mode::Never;
            return m;
        }
        switch (encodeKey(key, codePage, &m.m_key)) {
        case KeyBytes::Unique:
            m.m_mode = m.m_varLengthBit >= 0 ? Mode::Varchar : Mode::Character;
            // Longer than the field or ending in a padding byte: equals no stored value.
            if (m.m_key.size() > field.length || isPad(m.m_key.back()))
                m.m_mode = Mode::Never;
            break;
        case KeyBytes::None:
            m.m_mode = Mode::Never;
            break;
        case KeyBytes::Ambiguous:
            m.m_mode = Mode::DecodedText;
            m.m_text = key;
            m.m_codec = std::make_shared<common::platform::TextCodec>(codePage);
            break;
        }
        return m;
    }
    case 'N':
    case 'F':
    case 'I':
    case '+':
    case 'B':
    case 'O':
    case 'Y':
        break;
    default:
        throw common::Failure(keyTypeMismatch(field));
    }
    if (field.type == 'B' && dbf::isMemoPointer(header, field))
        throw common::Failure(keyTypeMismatch(field));

    const NumberKind kind = numberKindOf(field);
    bool negative = false;
    QByteArray integer, fraction;
    const bool decimal = splitDecimal(key, &negative, &integer, &fraction);
    if (kind != NumberKind::Float) {
        bool ok = false;
        const qint32 v = decimal && fraction.isEmpty() ? key.toInt(&ok) : 0;
        if (!ok)
            throw common::Failure(u"'%1' is not a valid integer value"_s.arg(key));
        if (kind == NumberKind::Int16 && (v < -32768 || v > 32767))
            throw common::Failure(u"Constant out of range"_s);
        m.m_int = v;
        m.m_value = v;
    } else {
        bool ok = false;
        m.m_value = QLocale::c().toDouble(key, &ok);
        if (!ok)
            throw common::Failure(
                u"\"%1\" não é um número que o campo da tabela possa guardar. Confira o nosso número digitado"_s
                    .arg(key));
    }

    switch (field.type) {
    case 'N':
    case 'F':
        m.m_mode = Mode::NumericText;
        m.m_byValue = !decimal;
        m.m_negative = negative;
        m.m_key = integer;
        m.m_fraction = fraction;
        m.m_keyDigits = static_cast<int>(integer.size() + fraction.size());
        m.m_wholeKey = comparesWholeNumbers(field, key);
        break;
    case 'I':
    case '+':
        m.m_mode = level7 ? Mode::Level7Int : Mode::Int32;
        if (field.length < 4)
            m.m_mode = Mode::Never;
        break;
    case 'Y':
        m.m_mode = Mode::Currency;
        break;
    case 'O':
        m.m_mode = Mode::Level7Double;
        break;
    default:
        m.m_mode = Mode::Double;
        break;
    }
    if (m.m_mode != Mode::NumericText && m.m_mode != Mode::Never && field.length < 8 &&
        m.m_mode != Mode::Int32 && m.m_mode != Mode::Level7Int)
        m.m_mode = Mode::Never;
    return m;
}

bool KeyMatcher::matchText(const char* record) const
{
    const char* f = record + m_offset;
    qsizetype length = m_length;
    if (m_varLengthBit >= 0 && length > 0 && dbf::bytes::flagBit(record + m_nullFlags, m_varLengthBit))
        length = dbf::bytes::varcharLength(f, m_length);
    const QByteArrayView value = dbf::bytes::trimRight(QByteArrayView(f, length));
    if (m_mode == Mode::Varchar)
        return value == QByteArrayView(m_key);
    return !value.isEmpty() && dbf::decodeText(*m_codec, value) == m_text;
}

bool KeyMatcher::matchNumericText(const char* f) const
{
    const char* p = f;
    const char* end = f + m_length;
    while (p < end && isPad(*p))
        ++p;
    if (p == end)
        return false; // blank: no value
    if (!m_byValue) {
        bool negative = false;
        if (*p == '-' || *p == '+')
            negative = *p++ == '-';
        bool digits = false;
        while (p < end && *p == '0') {
            ++p;
            digits = true;
        }
        const char* intStart = p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
        const char* intEnd = p;
        const char* fracStart = p;
        const char* fracEnd = p;
        if (p < end && *p == '.') {
            fracStart = ++p;
            while (p < end && *p >= '0' && *p <= '9')
                ++p;
            fracEnd = p;
        }
        digits = digits || intEnd > intStart || fracEnd > fracStart;
        while (p < end && isPad(*p))
            ++p;
        if (p == end && digits) {
            while (fracEnd > fracStart && fracEnd[-1] == '0')
                --fracEnd;
            if (intEnd == intStart && fracEnd == fracStart)
                return m_key.isEmpty() && m_fraction.isEmpty(); // zero, whatever its sign
            const bool same = negative == m_negative && intEnd - intStart == m_key.size() &&
                              std::memcmp(intStart, m_key.constData(), m_key.size()) == 0 &&
                              fracEnd - fracStart == m_fraction.size() &&
                              std::memcmp(fracStart, m_fraction.constData(), m_fraction.size()) == 0;
            // A whole number key is exact. Otherwise, up to 15 significant digits each,
            // different digits are different doubles; beyond, two texts may read as the same
            // number.
            if (same || m_wholeKey ||
                ((intEnd - intStart) + (fracEnd - fracStart) <= 15 && m_keyDigits <= 15))
                return same;
        }
    }
    // Exponent forms and odd contents: compare the values the reader would hand out.
    double value = 0;
    qint64 whole = 0;
    bool isWhole = false;
    if (!dbf::parseNumericText(QByteArrayView(f, m_length), &value, &whole, &isWhole))
        return false;
    return value == m_value;
}

bool KeyMatcher::matchBinaryNumber(const char* f) const
{
    switch (m_mode) {
    case Mode::Double:
        return dbf::bytes::doubleAt(f) == m_value;
    case Mode::Currency:
        return dbf::bytes::currencyAt(f) == m_value;
    case Mode::Level7Int:
        return dbf::bytes::level7Int32(f) == m_int;
    case Mode::Level7Double:
        return dbf::bytes::level7Double(f) == m_value;
    default:
        return false;
    }
}

} // namespace tervano::lookup
