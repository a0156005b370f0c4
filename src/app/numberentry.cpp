/*
 * Checks and normalises a number box's content purely as text. acceptsKeystroke judges one
 * character as it is typed, filterText cleans a whole text, and normalForm expects that filtered
 * text and brings it to one spelling.
 */
#include "app/numberentry.h"

namespace tervano::app::numberentry {

namespace {
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
} // namespace

bool acceptsKeystroke(QChar typed, const QString& text, qsizetype caret, qsizetype selectionLength)
{
    if (typed.unicode() < 32)
        return true;
    if (isAsciiDigit(typed))
        return true;
    if (typed == u'+' || typed == u'-')
        return caret == 0 && (!text.contains(typed) || selectionLength > 0);
    return false;
}

QString filterText(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // "-1.234" gives "-1234", while " +5" gives "5" because the sign is not first.
        const QChar c = text.at(i);
        if (isAsciiDigit(c) || (i == 0 && (c == u'+' || c == u'-')))
            kept.append(c);
    }
    return kept;
}

QString normalForm(const QString& filtered)
{
    static const QString zero = QStringLiteral("0");
    qsizetype i = 0;
    bool negative = false;
    if (!filtered.isEmpty() && (filtered.front() == u'+' || filtered.front() == u'-')) {
        negative = filtered.front() == u'-';
        ++i;
    }
    // "-007" leaves "7" and becomes "-7"; "-0" leaves nothing and becomes "0".
    while (i < filtered.size() && filtered.at(i) == u'0')
        ++i;
    const QString digits = filtered.mid(i);
    if (digits.isEmpty())
        return zero;
    for (QChar c : digits)
        if (!isAsciiDigit(c))
            return zero;
    // Compared as text, so no digit string can overflow on the way.
    const QString limit =
        negative ? QStringLiteral("9223372036854775808") : QStringLiteral("9223372036854775807");
    // Without leading zeros the longer number is larger, and at equal length text order is numeric
    // order.
    if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit))
        return zero;
    return negative ? u'-' + digits : digits;
}

} // namespace tervano::app::numberentry
