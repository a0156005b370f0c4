#pragma once

#include "common/platform.h"
#include "dbf/dbfbytes.h"
#include "dbf/dbfheader.h"
#include "dbf/fieldvalue.h"

#include <QByteArray>
#include <QString>

#include <cstring>
#include <memory>

namespace tervano::lookup {

// How the search key is read for a numeric pa_arrec. N with no decimals is a small or a
// plain whole number by its width (up to 4 digits: 16-bit; 5 to 9: 32-bit), I is 32-bit;
// wider N, N with decimals, F, B, O and Y are read as floating point.
enum class NumberKind
{
    Int16,
    Int32,
    Float
};
NumberKind numberKindOf(const dbf::DbfField& field);

// What "field = key" means: the value the reader hands out for the field equals the key
// (text: character for character; numbers: read as a number of the field's kind, a whole
// number against a field without decimals exactly, for which `stored`, the field's bytes,
// tells a number in plain digits from one with an exponent). The key matcher is the fast
// form of this and must accept a record exactly when this holds.
bool valueEqualsKey(const dbf::FieldValue& value, QByteArrayView stored, const dbf::DbfField& field,
                    const QString& key);

// Decides, from a record's raw bytes, whether it satisfies "field = key". Built once per
// search: the key is converted into the table's code page (character fields) or into its
// digits (numeric fields) beforehand, so matching a record neither allocates nor converts.
class KeyMatcher
{
public:
    // Every live record matches (no condition).
    static KeyMatcher all();
    // Throws tervano::common::Failure with the condition's error texts ("'%s' is not a valid
    // integer value", "Constant out of range", ...).
    static KeyMatcher forField(const dbf::DbfHeader& header, int fieldIndex, const QString& key,
                               const QByteArray& codePage);

    bool matches(const char* record) const
    {
        if (m_nullBit >= 0 && dbf::bytes::flagBit(record + m_nullFlags, m_nullBit))
            return false;
        const char* f = record + m_offset;
        switch (m_mode) {
        case Mode::All:
            return true;
        case Mode::Never:
            return false;
        case Mode::Character:
            return matchCharacter(f);
        case Mode::NumericText:
            return matchNumericText(f);
        case Mode::Varchar:
        case Mode::DecodedText:
            return matchText(record);
        case Mode::Int32: {
            return dbf::bytes::int32At(f) == m_int;
        }
        default:
            return matchBinaryNumber(f);
        }
    }

    // Bytes every accepted record holds at `offset`, none when there is no such cheap
    // test: a scan rejects most records with this one comparison before matches().
    struct RequiredBytes
    {
        int offset = 0;
        const char* bytes = nullptr;
        qsizetype size = 0;
    };
    RequiredBytes requiredBytes() const
    {
        if (m_mode == Mode::Character)
            return {m_offset, m_key.constData(), m_key.size()};
        return {};
    }

private:
    enum class Mode
    {
        All,
        Never,
        Character,
        Varchar,     // V with a length flag: bytes compared, the length taken from the record
        DecodedText, // code pages where several byte strings read as the key: texts compared
        NumericText,
        Int32,
        Double,
        Currency,
        Level7Int,
        Level7Double
    };

    bool matchCharacter(const char* f) const
    {
        if (std::memcmp(f, m_key.constData(), m_key.size()) != 0)
            return false;
        for (int i = static_cast<int>(m_key.size()); i < m_length; ++i) {
            if (!dbf::bytes::isPad(f[i]))
                return false;
        }
        return true;
    }
    bool matchText(const char* record) const;
    bool matchNumericText(const char* f) const;
    bool matchBinaryNumber(const char* f) const;

    Mode m_mode = Mode::All;
    int m_offset = 0;
    int m_length = 0;
    int m_nullFlags = 0; // offset of _NullFlags in the record
    int m_nullBit = -1;
    int m_varLengthBit = -1; // Varchar, DecodedText
    QByteArray m_key;        // Character, Varchar: encoded key; NumericText: integer digits
    QString m_text;          // DecodedText: the key
    std::shared_ptr<common::platform::TextCodec> m_codec; // DecodedText
    QByteArray m_fraction;   // NumericText: fraction digits without trailing zeros
    bool m_negative = false; // NumericText
    int m_keyDigits = 0;     // NumericText
    bool m_byValue = false;  // NumericText: compare as a double (key in exponent form)
    bool m_wholeKey = false; // NumericText: a whole number against whole numbers, exactly
    qint32 m_int = 0;
    double m_value = 0;
};

} // namespace tervano::lookup
