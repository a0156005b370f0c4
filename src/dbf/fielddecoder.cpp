/*
 * Turns the stored bytes of one field in one record into a FieldValue. decodeField cuts the field
 * out of the record at the offset the header parser computed, checks the null flag and then
 * decodes by type letter. Numeric text goes through parseNumericText and characters through
 * decodeText. Bytes that are blank, too few or invalid give an empty FieldValue rather than an
 * error, so one bad field does not stop the reading of a table.
 */
#include "dbf/fielddecoder.h"

#include "dbf/dbfbytes.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tervano::dbf {

namespace {

using bytes::trimPadding;
using bytes::trimRight;

// Julian day numbers as FoxPro date-time fields and dBase 7 timestamps store them.
QDateTime fromJulianAndMs(qint64 julianDay, qint64 ms)
{
    const QDate date = QDate::fromJulianDay(julianDay);
    // A time of 86400000 ms or more is refused, not carried into the next day, and the range also
    // makes the cast to int fit.
    if (!date.isValid() || ms < 0 || ms >= 86400000LL)
        return {};
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

// Expects year, month and day as eight digits: "20240229" gives 2024, 2 and 29. "20230229" passes
// the digit test, but QDate rejects it, as it does eight zeros.
FieldValue decodeDate(QByteArrayView b)
{
    const QByteArrayView t = trimPadding(b);
    if (t.size() < 8)
        return FieldValue();
    int parts[3] = {0, 0, 0};
    const int widths[3] = {4, 2, 2};
    int at = 0;
    for (int p = 0; p < 3; ++p) {
        for (int i = 0; i < widths[p]; ++i, ++at) {
            const char c = t[at];
            if (c < '0' || c > '9')
                return FieldValue();
            parts[p] = parts[p] * 10 + (c - '0');
        }
    }
    const QDate d(parts[0], parts[1], parts[2]);
    return d.isValid() ? FieldValue(d) : FieldValue();
}

FieldValue decodeNumber(const DbfField& field, QByteArrayView b)
{
    double value = 0;
    qint64 whole = 0;
    bool isWhole = false;
    if (!parseNumericText(b, &value, &whole, &isWhole))
        return FieldValue();
    // Both conditions count: "12.00" in a field with 2 decimals stays a real number, so such a
    // column does not mix kinds, and "12.5" in a field with none keeps its fraction.
    if (isWhole && field.decimals == 0)
        return FieldValue(whole);
    return FieldValue(value);
}

// Reads eight bytes without looking at the size, so callers check it first.
double level7Double(QByteArrayView b)
{
    return bytes::level7Double(b.data());
}

} // namespace

// Text bytes below 0x80 are ASCII in every code page the tables use; ICU's IBM pages would
// otherwise swap some control characters (0x1A, 0x1C, 0x7F).
QString decodeText(const common::platform::TextCodec& codec, QByteArrayView bytes)
{
    QString text = codec.decode(bytes);
    // Characters and bytes can be paired by index only when there are equally many. A UTF-8 "é"
    // turns two bytes into one character, and such text stays as the codec gave it.
    if (text.size() == bytes.size()) {
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b < 0x80)
                text[i] = QChar(char16_t(b));
        }
    }
    return text;
}

namespace {

// Bytes that read as no characters at all (a lone lead byte of a multi-byte code page) hold
// no value, as blanks do.
FieldValue textValue(const common::platform::TextCodec& codec, QByteArrayView bytes)
{
    QString text = decodeText(codec, bytes);
    if (text.isEmpty())
        return FieldValue();
    return FieldValue(std::move(text));
}

} // namespace

// The result is a view into the record, not a copy, and is valid only as long as the record's
// bytes are.
QByteArrayView fieldBytes(const DbfField& field, QByteArrayView record)
{
    if (field.offset + field.length > record.size())
        return {};
    return record.sliced(field.offset, field.length);
}

bool isNullByFlags(const DbfHeader& header, const DbfField& field, QByteArrayView record)
{
    if (field.nullBit < 0 || header.nullFlagsField < 0)
        return false;
    const QByteArrayView flags = fieldBytes(header.fields[header.nullFlagsField], record);
    // Bit 9 sits in the second flag byte (9 / 8 = 1). If the flags do not reach that far, or the
    // record is too short to hold them, the field counts as not null.
    if (field.nullBit / 8 >= flags.size())
        return false;
    return bytes::flagBit(flags.data(), field.nullBit);
}

QByteArrayView varcharBytes(const DbfHeader& header, const DbfField& field, QByteArrayView record)
{
    const QByteArrayView b = fieldBytes(field, record);
    if (b.isEmpty() || field.varLengthBit < 0 || header.nullFlagsField < 0)
        return b;
    const QByteArrayView flags = fieldBytes(header.fields[header.nullFlagsField], record);
    // A clear length bit means the value fills the whole field, so its last byte is text and not a
    // length.
    if (field.varLengthBit / 8 >= flags.size() || !bytes::flagBit(flags.data(), field.varLengthBit))
        return b;
    // In a field of 10 bytes, a last byte of 4 keeps the first 4 bytes, and a last byte of 200 is
    // capped at 9.
    return b.first(bytes::varcharLength(b.data(), field.length));
}

bool isMemoPointer(const DbfHeader&, const DbfField& field)
{
    switch (field.type) {
    case 'M':
    case 'G':
    case 'P':
    case 'W':
        return true;
    case 'B':
        return field.length != 8; // a double in FoxPro tables, a binary memo elsewhere
    default:
        return false;
    }
}

// The outputs are written only on success, and whole only when isWhole is set to true, so callers
// must check both before using it.
bool parseNumericText(QByteArrayView bytes, double* value, qint64* whole, bool* isWhole)
{
    const QByteArrayView t = trimPadding(bytes);
    const size_t n = static_cast<size_t>(t.size());
    // The limit keeps the text and its closing NUL within the buffer.
    if (n == 0 || n > 64)
        return false;
    // The view has no NUL at its end, which the C conversion functions need.
    char buffer[72];
    std::memcpy(buffer, t.data(), n);
    buffer[n] = '\0';
    // Only plain decimal notation and an exponent; "1234." is a whole number.
    for (qsizetype i = 0; i < t.size(); ++i) {
        // This keeps out spellings that strtod would accept, such as "inf", "nan" and hexadecimal,
        // as well as blanks between digits.
        const char c = buffer[i];
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    }
    // The C locale's decimal point, whatever the user's locale says ("12.50" stays 12.5
    // under pt_BR, whose decimal separator is the comma).
    char* end = nullptr;
    const double d = common::platform::cLocaleStrtod(buffer, &end);
    // The number must use up the whole text: "1-2" stops at the minus sign and is refused.
    if (end != buffer + t.size() || !std::isfinite(d))
        return false;
    *value = d;
    *isWhole = false;
    // The integer is parsed separately because a double cannot hold every whole number above 2^53
    // exactly.
    char* intEnd = nullptr;
    // strtoll does not reset errno on success, so an old error would look like an overflow. A real
    // overflow leaves isWhole false, and the caller falls back to the double.
    errno = 0;
    const long long i = std::strtoll(buffer, &intEnd, 10);
    // No digits before the point is a whole number too when only zeros follow it (".0").
    const char* afterSign = buffer + ((buffer[0] == '-' || buffer[0] == '+') ? 1 : 0);
    if (errno == 0 && (intEnd != buffer || *afterSign == '.')) {
        // Skips the point and the zeros behind it. "1234.00" reaches the end and is whole; "12.50"
        // stops at the 5 and "1e3" at the e, so both remain real numbers.
        const char* rest = intEnd != buffer ? intEnd : afterSign;
        if (*rest == '.')
            ++rest;
        while (*rest == '0')
            ++rest;
        if (*rest == '\0') {
            *whole = i;
            *isWhole = true;
        }
    }
    return true;
}

FieldValue decodeField(const DbfHeader& header, int fieldIndex, QByteArrayView record,
                       const common::platform::TextCodec& codec)
{
    // The index is not checked here and must be valid for header.fields.
    const DbfField& field = header.fields[fieldIndex];
    const QByteArrayView b = fieldBytes(field, record);
    // The null flag is tested before the type, so bytes left over in a null field are not decoded.
    if (b.isEmpty() || isNullByFlags(header, field, record))
        return FieldValue();
    switch (field.type) {
    case 'C': {
        // Only the right side is trimmed, so leading blanks stay part of the text.
        const QByteArrayView t = trimRight(b);
        if (t.isEmpty())
            return FieldValue();
        return textValue(codec, t);
    }
    case 'V': {
        const QByteArrayView t = trimRight(varcharBytes(header, field, record));
        if (t.isEmpty())
            return FieldValue();
        return textValue(codec, t);
    }
    case 'N':
    case 'F':
        return decodeNumber(field, b);
    case 'D':
        return decodeDate(b);
    case 'L':
        switch (b[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            return FieldValue(true);
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            return FieldValue(false);
        default:
            return FieldValue();
        }
    case 'I':
    case '+':
        if (b.size() < 4)
            return FieldValue();
        // The same type letter has two byte orders: level 7 is big-endian with the sign bit
        // flipped, other versions plain little-endian.
        if (bytes::isLevel7(header.version))
            return FieldValue(qint64(bytes::level7Int32(b.data())));
        return FieldValue(qint64(bytes::int32At(b.data())));
    case 'O':
        if (b.size() < 8)
            return FieldValue();
        return FieldValue(level7Double(b));
    case 'B':
        if (isMemoPointer(header, field) || b.size() < 8)
            return FieldValue();
        return FieldValue(bytes::doubleAt(b.data()));
    case 'Y':
        if (b.size() < 8)
            return FieldValue();
        // A stored count of 123456 becomes 12.3456.
        return FieldValue(bytes::currencyAt(b.data()));
    case 'T':
    case '@': {
        if (b.size() < 8)
            return FieldValue();
        qint64 day, ms;
        if (field.type == '@') {
            // dBase 7: milliseconds since 1 Jan 4713 BC as a flipped big-endian double.
            const double total = level7Double(b);
            if (total == 0)
                return FieldValue();
            // Beyond any date QDate holds (and NaN): no value, and no overflowing conversion.
            if (!(std::fabs(total) < 1e17))
                return FieldValue();
            // The whole days are split off and the remainder is the time of day: 2.5 days, or
            // 216000000 ms, give day 2 and 43200000 ms.
            day = static_cast<qint64>(total / 86400000.0);
            ms = static_cast<qint64>(std::llround(total - day * 86400000.0));
        } else {
            // Two little-endian integers, the day number and then the milliseconds; both at zero
            // mean a blank field.
            day = bytes::int32At(b.data());
            ms = bytes::int32At(b.data() + 4);
            if (day == 0 && ms == 0)
                return FieldValue();
        }
        const QDateTime t = fromJulianAndMs(day, ms);
        return t.isValid() ? FieldValue(t) : FieldValue();
    }
    case 'M':
    case 'G':
    case 'P':
    case 'W':
    case 'Q':
    case '0':
        return FieldValue();
    // An unknown type letter is read like a character field, so its content still shows up as
    // text.
    default: {
        const QByteArrayView t = trimRight(b);
        if (t.isEmpty())
            return FieldValue();
        return textValue(codec, t);
    }
    }
}

} // namespace tervano::dbf
