/*
 * Checks how numbers, dates, logicals and text from table fields become display text, and how
 * field values become numbers, under Brazilian and American locales. Each data function fills a
 * table of rows, and the test function of the same name runs once per row, building a QLocale from
 * the row's locale name. Results are compared as exact strings, so separators, signs and exponent
 * form all count. Conversions that must fail are checked apart, by the message of the Failure they
 * throw.
 */
#include "app/valuetext.h"
#include "common/failure.h"
#include "dbf/fieldvalue.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace tervano::app;
using namespace tervano::dbf;

// Makes FieldValue known to Qt's meta-type system, which the test columns and QFETCH use to store
// and fetch it. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(tervano::dbf::FieldValue)

class TestValueText : public QObject
{
    Q_OBJECT

private slots:
    void amount_data();
    void amount();
    void general_data();
    void general();
    void valueToText_data();
    void valueToText();
    void blankAndBadConversions();
    void valueToNumber_data();
    void valueToNumber();
};

void TestValueText::amount_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    const QString br = u"pt_BR"_s, us = u"en_US"_s;
    QTest::newRow("zero") << br << 0.0 << u"0,00"_s;
    QTest::newRow("half") << br << 0.5 << u"0,50"_s;
    QTest::newRow("rounds down") << br << 12.3456 << u"12,35"_s;
    // 0.125 is exact in binary, so this is a true tie: rounding half to even would give 0,12.
    QTest::newRow("half away from zero") << br << 0.125 << u"0,13"_s;
    QTest::newRow("negative half away") << br << -0.125 << u"-0,13"_s;
    // The sign has to be settled after rounding: -0.004 is below zero, but its two decimals are
    // 0,00, and a sign taken from the raw value would give -0,00.
    QTest::newRow("negative rounding to zero has no sign") << br << -0.004 << u"0,00"_s;
    QTest::newRow("negative zero") << br << -0.0 << u"0,00"_s;
    QTest::newRow("negative whole") << br << -5.0 << u"-5,00"_s;
    QTest::newRow("thousands") << br << 1000.0 << u"1.000,00"_s;
    QTest::newRow("millions") << br << 1234567.891 << u"1.234.567,89"_s;
    QTest::newRow("english millions") << us << 1234567.891 << u"1,234,567.89"_s;
    // Rounding must come before grouping: 999999.996 becomes 1000000.00, which gains a digit and a
    // second separator.
    QTest::newRow("carry into a new group") << br << 999999.996 << u"1.000.000,00"_s;
    QTest::newRow("typical instalment") << br << 1776.33 << u"1.776,33"_s;
    // The nearest double to 2.675 lies slightly below it, so the right answer is 2,67. Multiplying
    // by 100 first would round the product to exactly 267.5 and end in 2,68.
    QTest::newRow("2.675 stored below half") << br << 2.675 << u"2,67"_s;
    // This row and the next fix the limit: 1e18 itself leaves the two-decimal form, while
    // 999999999999999872, the nearest double below it, keeps it.
    QTest::newRow("1e18 in general form") << br << 1e18 << u"1E18"_s;
    QTest::newRow("just below 1e18") << br << 999999999999999872.0 << u"999.999.999.999.999.872,00"_s;
}

void TestValueText::amount()
{
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatAmount(value, QLocale(locale)), text);
}

void TestValueText::general_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    const QString br = u"pt_BR"_s, us = u"en_US"_s;
    QTest::newRow("whole") << br << 2011.0 << u"2011"_s;
    QTest::newRow("fraction") << br << 12.5 << u"12,5"_s;
    QTest::newRow("english fraction") << us << 12.5 << u"12.5"_s;
    QTest::newRow("smallest positional") << br << 0.0001 << u"0,0001"_s;
    // Exponents carry no plus sign and no leading zeros: 1E-5, not 1E-05.
    QTest::newRow("below 0.0001") << br << 0.00001 << u"1E-5"_s;
    QTest::newRow("large") << br << 1.5e20 << u"1,5E20"_s;
    // Positional form ends where the whole part would need a 16th digit: 1e15 has 16 digits,
    // 999999999999999 in the next row has 15.
    QTest::newRow("1e15 in exponent form") << br << 1e15 << u"1E15"_s;
    QTest::newRow("below 1e15 positional") << br << 999999999999999.0 << u"999999999999999"_s;
    // The sum is stored as about 0.30000000000000004. Cut to 15 significant digits it is
    // 0.300000000000000, and the trailing zeros are dropped.
    QTest::newRow("15 significant digits") << br << 0.1 + 0.2 << u"0,3"_s;
    QTest::newRow("negative") << br << -1234.5678 << u"-1234,5678"_s;
    QTest::newRow("no thousands separator") << us << 1234567.25 << u"1234567.25"_s;
    QTest::newRow("zero") << br << 0.0 << u"0"_s;
    QTest::newRow("rounding carries") << br << 9.9999999999999995 << u"10"_s;
    QTest::newRow("half away at the 15th digit") << br << 1.00000000000005 << u"1,00000000000005"_s;
}

void TestValueText::general()
{
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatGeneral(value, QLocale(locale)), text);
}

void TestValueText::valueToText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<FieldValue>("value");
    QTest::addColumn<QString>("text");
    const QString br = u"pt_BR"_s, us = u"en_US"_s;
    QTest::newRow("text as is") << br << FieldValue(u" ABC 12"_s) << u" ABC 12"_s;
    QTest::newRow("whole number") << br << FieldValue(qint64(2011)) << u"2011"_s;
    QTest::newRow("negative whole number") << br << FieldValue(qint64(-42)) << u"-42"_s;
    // The largest qint64 must not pass through a double on its way to text, since that would round
    // it to 9223372036854775808.
    QTest::newRow("large whole number")
        << br << FieldValue(qint64(9223372036854775807LL)) << u"9223372036854775807"_s;
    QTest::newRow("real") << br << FieldValue(12.5) << u"12,5"_s;
    QTest::newRow("whole real") << br << FieldValue(2011.0) << u"2011"_s;
    QTest::newRow("date pt_BR") << br << FieldValue(QDate(2011, 3, 15)) << u"15/03/2011"_s;
    // The date follows the locale's short format, so here the month comes first and the year has
    // two digits.
    QTest::newRow("date en_US") << us << FieldValue(QDate(2011, 3, 15)) << u"3/15/11"_s;
    QTest::newRow("logical true") << br << FieldValue(true) << u"Sim"_s;
    QTest::newRow("logical false") << br << FieldValue(false) << u"Não"_s;
    // A stored double that is no number is said in words, never as NAN or INF.
    QTest::newRow("not a number") << br << FieldValue(std::numeric_limits<double>::quiet_NaN())
                                  << u"valor inválido"_s;
    QTest::newRow("infinite") << br << FieldValue(-std::numeric_limits<double>::infinity())
                              << u"valor inválido"_s;
}

void TestValueText::valueToText()
{
    QFETCH(QString, locale);
    QFETCH(FieldValue, value);
    QFETCH(QString, text);
    // The qualified name is needed: inside the class, plain valueToText finds the test slot, which
    // hides the function under test.
    QCOMPARE(tervano::app::valueToText(value, QLocale(locale)), text);
}

void TestValueText::blankAndBadConversions()
{
    const QLocale br(u"pt_BR"_s);
    // Runs a conversion and returns the message of the Failure it throws. A call that throws
    // nothing yields a marker text, so the comparison fails and shows what happened. Exceptions of
    // other types pass through.
    auto message = [](auto call) -> QString {
        try {
            call();
        } catch (const tervano::common::Failure& f) {
            return f.message();
        }
        return u"<no failure>"_s;
    };
    // A blank field is an error for both conversions, not an empty text or a zero, so callers must
    // deal with blanks before converting.
    QCOMPARE(message([&] { tervano::app::valueToText(FieldValue(), br); }),
             u"Could not convert variant of type (Null) into type (String)"_s);
    QCOMPARE(message([&] { tervano::app::valueToNumber(FieldValue(), br); }),
             u"Could not convert variant of type (Null) into type (Double)"_s);
    QCOMPARE(message([&] { tervano::app::valueToNumber(FieldValue(u"abc"_s), br); }),
             u"Could not convert variant of type (String) into type (Double)"_s);
}

void TestValueText::valueToNumber_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<FieldValue>("value");
    QTest::addColumn<double>("number");
    QTest::newRow("integer") << u"pt_BR"_s << FieldValue(qint64(5)) << 5.0;
    QTest::newRow("real") << u"pt_BR"_s << FieldValue(-0.125) << -0.125;
    QTest::newRow("text in the user's format") << u"pt_BR"_s << FieldValue(u"1234,5"_s) << 1234.5;
    // The period groups thousands in pt_BR and marks decimals in en_US, so the locale decides how
    // text is read: "1.234,5" here and "1234.5" in the next row both give 1234.5.
    QTest::newRow("text with thousands") << u"pt_BR"_s << FieldValue(u"1.234,5"_s) << 1234.5;
    QTest::newRow("english text") << u"en_US"_s << FieldValue(u"1234.5"_s) << 1234.5;
}

void TestValueText::valueToNumber()
{
    QFETCH(QString, locale);
    QFETCH(FieldValue, value);
    QFETCH(double, number);
    // For doubles QCOMPARE allows a tiny relative difference, unlike the exact string comparisons
    // above.
    QCOMPARE(tervano::app::valueToNumber(value, QLocale(locale)), number);
}

QTEST_GUILESS_MAIN(TestValueText)
#include "tst_valuetext.moc"
