#include "app/profiletext.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <vector>

namespace tervano::app::profiletext {

namespace {

const QByteArray utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// Windows-1252 at 0x80-0x9F, where it differs from Latin-1. The five bytes Windows leaves
// undefined there map to the control characters of the same code, as Windows reads them.
constexpr char16_t cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

enum class Encoding
{
    Utf8,
    Windows1252,
    Utf16LE,
    Utf16BE
};

struct Line
{
    qsizetype start = 0; // first byte of the line's text
    qsizetype end = 0;   // one past its text, before its line end
    qsizetype next = 0;  // first byte of the following line
};

enum class LineKind
{
    Blank,
    Section,
    Entry,
    Other
};

struct ParsedLine
{
    Line span;
    LineKind kind = LineKind::Other;
    QString name; // section or key name
    qsizetype valueStart = 0, valueEnd = 0;
};

// UTF-16 saved without a byte-order mark, as some editors do: of the two-byte units that are
// not all NUL, at least a quarter hold a character byte beside a NUL byte (a Latin
// character), in one byte order more than in the other, four of them in a row at least
// ("[Pa" and so on). NUL bytes that damage left in 8-bit text come in runs, which make no
// such row.
std::optional<Encoding> utf16WithoutMark(const QByteArray& content)
{
    qsizetype units = 0, little = 0, big = 0, littleRow = 0, bigRow = 0, longestLittle = 0, longestBig = 0;
    for (qsizetype i = 0; i + 1 < content.size(); i += 2) {
        const bool first = content[i] != 0, second = content[i + 1] != 0;
        if (!first && !second) {
            littleRow = bigRow = 0;
            continue;
        }
        ++units;
        littleRow = first && !second ? littleRow + 1 : 0;
        bigRow = second && !first ? bigRow + 1 : 0;
        little += littleRow > 0;
        big += bigRow > 0;
        longestLittle = std::max(longestLittle, littleRow);
        longestBig = std::max(longestBig, bigRow);
    }
    if (little > big && little * 4 >= units && longestLittle >= 4)
        return Encoding::Utf16LE;
    if (big > little && big * 4 >= units && longestBig >= 4)
        return Encoding::Utf16BE;
    return std::nullopt;
}

// The file's bytes seen as text in the file's own encoding: UTF-16 with its byte-order
// mark (little or big endian) or looking like UTF-16 without one, else UTF-8 when the bytes are valid UTF-8
// (a pure-ASCII file included), else the ANSI code page of a Brazilian Windows, Windows-1252. Positions are
// byte offsets; a UTF-16 unit is two bytes.
class Text
{
public:
    explicit Text(const QByteArray& content) : m_bytes(content)
    {
        if (content.startsWith("\xFF\xFE")) {
            m_encoding = Encoding::Utf16LE;
            m_begin = 2;
        } else if (content.startsWith("\xFE\xFF")) {
            m_encoding = Encoding::Utf16BE;
            m_begin = 2;
        } else if (const std::optional<Encoding> wide = utf16WithoutMark(content)) {
            m_encoding = *wide;
            m_begin = 0;
        } else {
            // Stateless, so text cut inside a sequence at the end counts as not UTF-8: a
            // write that adds a line after it must not change how the file is read.
            QStringDecoder probe(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString decoded = probe.decode(content);
            m_encoding = probe.hasError() ? Encoding::Windows1252 : Encoding::Utf8;
            m_begin = content.startsWith(utf8Bom) ? utf8Bom.size() : 0;
        }
        m_unit = wide() ? 2 : 1;
        // A UTF-16 file's odd last byte is no character; it stays where it is.
        m_end = content.size() - (content.size() - m_begin) % m_unit;
    }

    Encoding encoding() const { return m_encoding; }
    bool wide() const { return m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE; }
    qsizetype begin() const { return m_begin; }
    qsizetype end() const { return m_end; }
    int unit() const { return m_unit; }
    // The whole file is whole units: text can be added after it.
    bool whole() const { return m_end == m_bytes.size(); }

    char16_t at(qsizetype pos) const
    {
        const auto b = [&](qsizetype i) { return char16_t(uchar(m_bytes.at(i))); };
        switch (m_encoding) {
        case Encoding::Utf16LE:
            return char16_t(b(pos) | b(pos + 1) << 8);
        case Encoding::Utf16BE:
            return char16_t(b(pos) << 8 | b(pos + 1));
        default:
            return b(pos);
        }
    }

    QString decode(qsizetype from, qsizetype to) const
    {
        const QByteArrayView bytes = QByteArrayView(m_bytes).sliced(from, to - from);
        switch (m_encoding) {
        case Encoding::Utf8:
            return QString::fromUtf8(bytes);
        case Encoding::Windows1252: {
            QString text(bytes.size(), Qt::Uninitialized);
            for (qsizetype i = 0; i < bytes.size(); ++i) {
                const uchar c = uchar(bytes[i]);
                text[i] = QChar(c >= 0x80 && c < 0xA0 ? cp1252High[c - 0x80] : char16_t(c));
            }
            return text;
        }
        default: {
            QString text;
            for (qsizetype i = from; i + 1 < to; i += 2)
                text += QChar(at(i));
            return text;
        }
        }
    }

    // The text in the file's encoding; empty optional when a character has no code there.
    std::optional<QByteArray> encode(const QString& text) const
    {
        QByteArray bytes;
        switch (m_encoding) {
        case Encoding::Utf8:
            return text.toUtf8();
        case Encoding::Windows1252:
            for (QChar c : text) {
                const char16_t u = c.unicode();
                if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
                    bytes += char(u);
                    continue;
                }
                const char16_t* found = std::find(std::begin(cp1252High), std::end(cp1252High), u);
                if (found == std::end(cp1252High))
                    return std::nullopt;
                bytes += char(0x80 + (found - std::begin(cp1252High)));
            }
            return bytes;
        default:
            for (QChar c : text) {
                const char16_t u = c.unicode();
                const char hi = char(u >> 8), lo = char(u & 0xFF);
                if (m_encoding == Encoding::Utf16LE)
                    bytes.append(lo).append(hi);
                else
                    bytes.append(hi).append(lo);
            }
            return bytes;
        }
    }

    const QByteArray& bytes() const { return m_bytes; }

private:
    const QByteArray& m_bytes;
    Encoding m_encoding = Encoding::Utf8;
    qsizetype m_begin = 0;
    qsizetype m_end = 0;
    int m_unit = 1;
};

bool endsLine(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0;
}

// Lines end in CR LF, LF, or a lone CR (as older Mac files have them). A NUL ends a line
// too: a crash can leave NUL bytes where lines were, and they must hide no line after them.
std::vector<Line> splitLines(const Text& text)
{
    std::vector<Line> lines;
    const int u = text.unit();
    qsizetype pos = text.begin();
    while (pos < text.end()) {
        Line line;
        line.start = pos;
        qsizetype at = pos;
        while (at < text.end() && !endsLine(text.at(at)))
            at += u;
        line.end = at;
        if (at < text.end()) {
            const char16_t end = text.at(at);
            at += u;
            if (end == u'\r' && at < text.end() && text.at(at) == u'\n')
                at += u;
        }
        line.next = at;
        lines.push_back(line);
        pos = at;
    }
    return lines;
}

// The file's own line end (that of its first line), CR LF for a file without one.
QString lineEnd(const Text& text, const std::vector<Line>& lines)
{
    for (const Line& line : lines) {
        if (line.next == line.end || text.at(line.end) == 0)
            continue;
        return text.decode(line.end, line.next);
    }
    return QStringLiteral("\r\n");
}

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f';
}

ParsedLine parseLine(const Text& text, const Line& span)
{
    ParsedLine parsed;
    parsed.span = span;
    const int u = text.unit();
    // The line's text without the blanks around it.
    qsizetype from = span.start, to = span.end;
    while (from < to && isBlank(text.at(from)))
        from += u;
    while (to > from && isBlank(text.at(to - u)))
        to -= u;
    const auto trimmedName = [&](qsizetype a, qsizetype b) {
        while (a < b && isBlank(text.at(a)))
            a += u;
        while (b > a && isBlank(text.at(b - u)))
            b -= u;
        return text.decode(a, b);
    };
    if (from == to) {
        parsed.kind = LineKind::Blank;
    } else if (text.at(from) == u'[') {
        parsed.kind = LineKind::Section;
        qsizetype close = from + u;
        while (close < to && text.at(close) != u']')
            close += u;
        parsed.name = trimmedName(from + u, close);
    } else if (text.at(from) != u';') {
        qsizetype equals = from;
        while (equals < to && text.at(equals) != u'=')
            equals += u;
        if (equals < to) {
            parsed.kind = LineKind::Entry;
            parsed.name = trimmedName(from, equals);
            parsed.valueStart = equals + u;
            parsed.valueEnd = to;
            while (parsed.valueStart < to && isBlank(text.at(parsed.valueStart)))
                parsed.valueStart += u;
        }
    }
    return parsed;
}

// Text a person wrote: no control character but blanks, line ends, NUL (a crash's) and the
// end-of-file mark of old editors. In anything else the entry may be there unseen.
bool readable(const Text& text)
{
    for (qsizetype at = text.begin(); at < text.end(); at += text.unit()) {
        const char16_t c = text.at(at);
        if (c < 0x20 && c != 0 && c != u'\t' && c != u'\n' && c != u'\v' && c != u'\f' && c != u'\r' &&
            c != 0x1A)
            return false;
    }
    return true;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The section's lines: the header's index and the index one past its last line.
struct SectionRange
{
    qsizetype header = -1;
    qsizetype end = -1;
};

struct Parsed
{
    std::vector<ParsedLine> lines;
    SectionRange section;
    QString lineEnd;
};

Parsed parse(const Text& text, const QString& section)
{
    Parsed result;
    const std::vector<Line> lines = splitLines(text);
    result.lineEnd = lineEnd(text, lines);
    for (const Line& span : lines)
        result.lines.push_back(parseLine(text, span));
    for (qsizetype i = 0; i < qsizetype(result.lines.size()); ++i) {
        const ParsedLine& line = result.lines[i];
        if (line.kind != LineKind::Section)
            continue;
        if (result.section.header >= 0) {
            result.section.end = i;
            break;
        }
        if (sameName(line.name, section))
            result.section.header = i;
    }
    if (result.section.header >= 0 && result.section.end < 0)
        result.section.end = qsizetype(result.lines.size());
    return result;
}

QString unquoted(QString value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value;
}

// The content with the key set, before any check that it reads back.
std::optional<QByteArray> edited(const QByteArray& content, const QString& section, const QString& key,
                                 const QString& value)
{
    const Text text(content);
    // Text added after a UTF-16 file's odd last byte would be read out of step.
    if (!text.whole())
        return std::nullopt;
    const Parsed parsed = parse(text, section);
    // Text that cannot be read may hold the entry unseen: adding another would silently
    // change which one counts.
    if (!readable(text))
        return std::nullopt;
    const std::optional<QByteArray> entry = text.encode(key + u'=' + value);
    const std::optional<QByteArray> newLine = text.encode(parsed.lineEnd);
    if (!entry || !newLine)
        return std::nullopt;

    if (parsed.section.header < 0) {
        const std::optional<QByteArray> header = text.encode(u'[' + section + u']');
        if (!header)
            return std::nullopt;
        QByteArray result = content;
        const bool lastLineOpen = !parsed.lines.empty() && parsed.lines.back().span.end == content.size();
        if (lastLineOpen)
            result += *newLine;
        return result + *header + *newLine + *entry + *newLine;
    }

    qsizetype lastFilled = parsed.section.header;
    for (qsizetype i = parsed.section.header + 1; i < parsed.section.end; ++i) {
        const ParsedLine& line = parsed.lines[i];
        if (line.kind == LineKind::Entry && sameName(line.name, key)) {
            QByteArray result = content;
            return result.replace(line.span.start, line.span.end - line.span.start, *entry);
        }
        if (line.kind != LineKind::Blank)
            lastFilled = i;
    }
    const Line& after = parsed.lines[lastFilled].span;
    QByteArray result = content;
    // The file's last line without a line end: the new entry needs its own.
    if (after.next == after.end)
        return result.insert(after.next, *newLine + *entry + *newLine);
    return result.insert(after.next, *entry + *newLine);
}

} // namespace

QStringList keys(const QByteArray& content, const QString& section)
{
    const Text text(content);
    const Parsed parsed = parse(text, section);
    QStringList names;
    for (qsizetype i = parsed.section.header + 1; i < parsed.section.end; ++i)
        if (parsed.lines[i].kind == LineKind::Entry)
            names << parsed.lines[i].name;
    return names;
}

std::optional<QString> value(const QByteArray& content, const QString& section, const QString& key)
{
    const Text text(content);
    const Parsed parsed = parse(text, section);
    for (qsizetype i = parsed.section.header + 1; i < parsed.section.end; ++i) {
        const ParsedLine& line = parsed.lines[i];
        if (line.kind == LineKind::Entry && sameName(line.name, key))
            return unquoted(text.decode(line.valueStart, line.valueEnd)).left(maxValueLength);
    }
    return std::nullopt;
}

QString encodingName(const QByteArray& content)
{
    const Text text(content);
    const QString mark = text.begin() > 0 ? QStringLiteral(" com BOM") : QStringLiteral(" sem BOM");
    switch (text.encoding()) {
    case Encoding::Utf16LE:
        return QStringLiteral("UTF-16 LE") + mark;
    case Encoding::Utf16BE:
        return QStringLiteral("UTF-16 BE") + mark;
    case Encoding::Utf8:
        return text.begin() > 0 ? QStringLiteral("UTF-8 com BOM") : QStringLiteral("UTF-8");
    case Encoding::Windows1252:
        break;
    }
    return QStringLiteral("Windows-1252");
}

QByteArray withValue(const QByteArray& content, const QString& section, const QString& key,
                     const QString& value)
{
    const std::optional<QByteArray> result = edited(content, section, key, value);
    // Never a value that reads back otherwise: a character the file's encoding cannot
    // hold, blanks or quotes that reading would strip, a value longer than a read returns.
    // Nor a file that would then read in another encoding (UTF-16 without its mark and
    // barely told apart), which would change every other line.
    if (!result || Text(*result).encoding() != Text(content).encoding() ||
        profiletext::value(*result, section, key) != value)
        return {};
    return *result;
}

} // namespace tervano::app::profiletext
