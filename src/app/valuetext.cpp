/*
 * Turns field values into the text shown to the user, and into numbers where an amount is wanted.
 * valueToText and valueToNumber each pick a conversion by the type the value holds and throw a
 * Failure for null. Doubles are written by formatGeneral, or by formatAmount with two decimals and
 * grouped thousands. Both get their digits from significantDigits as a plain digit string with a
 * power of ten, and do the later rounding and placing of the point on characters, which adds no
 * binary rounding error.
 */
#include "app/valuetext.h"

#include "common/failure.h"

#include <QDateTime>

#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace tervano::app {

namespace {

common::Failure conversionFailure(const QString& from, const QString& to)
{
    return common::Failure(u"Could not convert variant of type (%1) into type (%2)"_s.arg(from, to));
}

// The decimal digits of |value| rounded to `significant` digits, and the power of ten of
// the first one. Rounding is half away from zero on the value's exact decimal expansion.
struct Digits
{
    QByteArray digits;
    int exponent = 0;
};

// Prints |value| in scientific notation and splits it: 0.125 gives digits starting "125" and
// exponent -1. The sign is lost here, so callers add it back. Without halfAwayFromZero, printf
// itself rounds to the wanted count.
Digits significantDigits(double value, int significant, bool halfAwayFromZero)
{
    char buffer[128];
    // printf gives the exact expansion; 40 digits leave room for a clean half-away rounding.
    const int precision = halfAwayFromZero ? 40 : significant - 1;
    std::snprintf(buffer, sizeof buffer, "%.*e", precision, std::fabs(value));
    const QByteArray text(buffer);
    const qsizetype e = text.indexOf('e');
    QByteArray all = text.left(e);
    all.remove(1, 1); // the point
    int exponent = text.mid(e + 1).toInt();
    if (halfAwayFromZero) {
        // The first dropped digit decides alone, since a half goes up in size whatever follows it.
        const bool up = all.size() > significant && all[significant] >= '5';
        all.truncate(significant);
        if (up) {
            int i = significant - 1;
            while (i >= 0 && all[i] == '9')
                all[i--] = '0';
            if (i < 0) {
                // Every digit was a 9: 9.9996 to four digits turns "9999" into "0000", then "1000"
                // with the exponent raised from 0 to 1. The last zero is dropped to keep the
                // count.
                all.prepend('1');
                all.chop(1);
                ++exponent;
            } else {
                ++all[i];
            }
        }
    }
    return {all, exponent};
}

QString decimalPoint(const QLocale& locale)
{
    return locale.decimalPoint();
}

} // namespace

// Writes up to 15 significant digits without trailing zeros, so 0.1 + 0.2 reads as 0.3 with a
// point as separator. Exponents from -4 to 14 give plain notation; outside that range 1e15 becomes
// "1E15" and 0.00001 becomes "1E-5".
QString formatGeneral(double value, const QLocale& locale)
{
    // A stored double may hold a bit pattern that is no number at all: say so in words.
    if (std::isnan(value) || std::isinf(value))
        return u"valor inválido"_s;
    if (value == 0)
        return u"0"_s;
    Digits d = significantDigits(value, 15, true);
    while (d.digits.size() > 1 && d.digits.back() == '0')
        d.digits.chop(1);
    const QString sign = value < 0 ? u"-"_s : QString();
    const QString point = decimalPoint(locale);
    const QString digits = QString::fromLatin1(d.digits);
    if (d.exponent >= -4 && d.exponent < 15) {
        QString out;
        // The exponent places the point among the digits: "25" with -2 is 0.025, "12" with 3 is
        // 1200, and "125" with 1 is 12.5.
        if (d.exponent < 0) {
            out = u"0"_s + point + QString(-d.exponent - 1, u'0') + digits;
        } else if (digits.size() <= d.exponent + 1) {
            out = digits + QString(d.exponent + 1 - digits.size(), u'0');
        } else {
            out = digits.left(d.exponent + 1) + point + digits.mid(d.exponent + 1);
        }
        return sign + out;
    }
    QString mantissa = digits.left(1);
    if (digits.size() > 1)
        mantissa += point + digits.mid(1);
    return sign + mantissa + u'E' + (d.exponent < 0 ? u"-"_s : QString()) +
           QString::number(std::abs(d.exponent));
}

// Rounds to hundredths after the value is cut to 18 digits: 2.125 is held exactly and gives 2.13,
// while 1.005 is stored slightly below its half and gives 1.00. Below 1e18 there are at most 18
// whole digits, so none is lost; larger and non-finite values go to formatGeneral.
QString formatAmount(double value, const QLocale& locale)
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e18)
        return formatGeneral(value, locale);
    if (value == 0)
        return u"0"_s + decimalPoint(locale) + u"00"_s;
    // First 18 significant digits, the 18th rounded to nearest.
    const Digits d = significantDigits(value, 18, false);
    auto digitAt = [&d](int power) -> int { // the digit standing for 10^power
        const int i = d.exponent - power;
        return i >= 0 && i < d.digits.size() ? d.digits[i] - '0' : 0;
    };
    // Whole digits down to hundredths, then halves away from zero on the thousandths.
    const int top = std::max(d.exponent, 0);
    QByteArray kept;
    for (int power = top; power >= -2; --power)
        kept += char('0' + digitAt(power));
    if (digitAt(-3) >= 5) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[i] == '9')
            kept[i--] = '0';
        // The carry ran past the first digit: 999.999 keeps "99999", which becomes "100000" and is
        // shown as 1,000.00 with English separators.
        if (i < 0)
            kept.prepend('1');
        else
            ++kept[i];
    }
    // Tested after rounding and before the sign is added, so -0.001 shows as zero without a minus.
    if (kept.count('0') == kept.size())
        return u"0"_s + decimalPoint(locale) + u"00"_s;
    QByteArray whole = kept.left(kept.size() - 2);
    while (whole.size() > 1 && whole.front() == '0')
        whole.remove(0, 1);
    const QString group = locale.groupSeparator();
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // Counts the digits still to come: in 1234567 a separator goes before the 2 and the 5,
        // where six and three remain.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += group;
        grouped += QLatin1Char(whole[i]);
    }
    return (value < 0 ? u"-"_s : QString()) + grouped + decimalPoint(locale) +
           QString::fromLatin1(kept.right(2));
}

QString valueToText(const dbf::FieldValue& value, const QLocale& locale)
{
    return std::visit(
        dbf::Overloaded{[](std::monostate) -> QString { throw conversionFailure(u"Null"_s, u"String"_s); },
                        [](const QString& text) { return text; },
                        [](qint64 whole) { return QString::number(whole); },
                        [&](double real) { return formatGeneral(real, locale); },
                        [&](QDate date) { return locale.toString(date, QLocale::ShortFormat); },
                        [](bool logical) { return logical ? u"Sim"_s : u"Não"_s; },
                        [&](const QDateTime& dateTime) {
                            // The short date, then the time when there is one.
                            QString text = locale.toString(dateTime.date(), QLocale::ShortFormat);
                            if (dateTime.time() != QTime(0, 0))
                                text += u' ' + locale.toString(dateTime.time(), u"HH:mm:ss"_s);
                            return text;
                        }},
        value);
}

// Text must be a number in the given locale once trimmed, and empty text throws like any other
// that does not parse. True counts as -1. Noon on 1 January 1900 gives 2.5: two days from day zero
// plus half a day.
double valueToNumber(const dbf::FieldValue& value, const QLocale& locale)
{
    // Dates count days from 30 December 1899, the time as a fraction of a day.
    const QDate dayZero(1899, 12, 30);
    return std::visit(
        dbf::Overloaded{[](std::monostate) -> double { throw conversionFailure(u"Null"_s, u"Double"_s); },
                        [&](const QString& text) {
                            bool ok = false;
                            const double d = locale.toDouble(text.trimmed(), &ok);
                            if (!ok)
                                throw conversionFailure(u"String"_s, u"Double"_s);
                            return d;
                        },
                        [](qint64 whole) { return static_cast<double>(whole); },
                        [](double real) { return real; },
                        [&](QDate date) { return static_cast<double>(dayZero.daysTo(date)); },
                        [](bool logical) { return logical ? -1.0 : 0.0; },
                        [&](const QDateTime& t) {
                            return static_cast<double>(dayZero.daysTo(t.date())) +
                                   t.time().msecsSinceStartOfDay() / 86400000.0;
                        }},
        value);
}

} // namespace tervano::app
