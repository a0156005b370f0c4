// Text metrics, wrapping, clipping to the box and the final placement of a line.
#include "report/textlayout.h"
#include "report/textplacement.h"
#include "report/winansi.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace tervano::report;

namespace {
const FontSpec kRegular{u"Arial"_s, 13, false};
const FontSpec kBold{u"Arial"_s, 13, true};
// Five millimetres at 3.77953 units each, the height of the sheet's text boxes.
const double kFiveMm = 18.89765;
} // namespace

class TestTextLayout : public QObject
{
    Q_OBJECT

private slots:
    void measuresWithArialMetrics_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bold");
        // Widths are held apart from the font size: ten digits of 556 make 5560, which at 13 units
        // is 5560 * 13 / 1000 = 72.28.
        QTest::addColumn<double>("thousandths"); // sum of the advances in 1/1000 em
        QTest::newRow("digits") << u"0123456789"_s << false << 5560.0;
        QTest::newRow("space") << u" "_s << false << 278.0;
        QTest::newRow("accented regular") << u"ÚÃÇá"_s << false << (722.0 + 667 + 722 + 556);
        // One advance per character, in the order of the text, with 278 for the space and 333 for
        // the colon; the sum is 8667.
        QTest::newRow("bold label") << u"NOSSO NÚMERO:"_s << true
                                    << (722.0 + 778 + 667 + 667 + 778 + 278 + 722 + 722 + 833 + 667 + 722 +
                                        778 + 333);
        QTest::newRow("euro") << u"€"_s << false << 556.0;
        QTest::newRow("not WinAnsi measured as ?") << u"Ω"_s << false << 556.0;
        // The emoji takes two UTF-16 units in a QString. Measuring each as "?" would give 1112, so
        // the pair has to be recognised as one character, in step with the single "?" that
        // toWinAnsi writes.
        QTest::newRow("surrogate pair is one ?") << u"😀"_s << false << 556.0;
    }
    void measuresWithArialMetrics()
    {
        QFETCH(QString, text);
        QFETCH(bool, bold);
        QFETCH(double, thousandths);
        QVERIFY(qFuzzyCompare(textWidth(text, bold ? kBold : kRegular), thousandths * 13 / 1000));
    }

    void encodesWinAnsi_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // A hex escape takes in all hex digits that follow it, so \xE1 ends here only because "g"
        // is not one.
        QTest::newRow("ascii") << u"Pág: 1/1"_s << QByteArray("P\xE1g: 1/1");
        QTest::newRow("accents") << u"ÇÃÚ"_s << QByteArray("\xC7\xC3\xDA");
        // These characters lie above U+00FF but have places of their own in 0x80 to 0x9F, so
        // copying the low byte would be wrong.
        QTest::newRow("high block") << u"€“”–"_s << QByteArray("\x80\x93\x94\x96");
        QTest::newRow("greek") << u"Ωa"_s << QByteArray("?a");
        QTest::newRow("emoji") << u"a😀b"_s << QByteArray("a?b");
        // A tab has no printable place in the encoding and becomes "?" as well.
        QTest::newRow("control") << u"a\tb"_s << QByteArray("a?b");
    }
    void encodesWinAnsi()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(toWinAnsi(text), bytes);
    }

    void wrapsAtWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width");
        QTest::addColumn<QStringList>("lines");
        const double digit = 556 * 13 / 1000.0;
        const double space = 278 * 13 / 1000.0;
        QTest::newRow("fits") << u"11 22"_s << 100.0 << QStringList{u"11 22"_s};
        // Four digits and a space take 4 * 7.228 + 3.614 = 32.526 units. A line exactly as wide as
        // the limit still counts as fitting.
        QTest::newRow("exact fit") << u"11 22"_s << 4 * digit + space << QStringList{u"11 22"_s};
        QTest::newRow("breaks at space")
            << u"11 22 33"_s << 4 * digit + space + 1 << QStringList{u"11 22"_s, u"33"_s};
        QTest::newRow("spaces at break dropped")
            << u"11   22"_s << 2 * digit + 1 << QStringList{u"11"_s, u"22"_s};
        // The width is 29.912: four digits need 28.912 and a fifth would need 36.14, so a word
        // without spaces is cut between characters.
        QTest::newRow("long word split") << u"123456"_s << 4 * digit + 1 << QStringList{u"1234"_s, u"56"_s};
        // CR LF counts as one break and so does a lone LF; otherwise an empty line would appear
        // between "a" and "b".
        QTest::newRow("line breaks") << u"a\r\nb\nc"_s << 100.0 << QStringList{u"a"_s, u"b"_s, u"c"_s};
        QTest::newRow("empty paragraph kept")
            << u"a\r\n\r\nb"_s << 100.0 << QStringList{u"a"_s, QString(), u"b"_s};
        QTest::newRow("leading spaces kept") << u"  a"_s << 100.0 << QStringList{u"  a"_s};
    }
    void wrapsAtWords()
    {
        QFETCH(QString, text);
        QFETCH(double, width);
        QFETCH(QStringList, lines);
        QCOMPARE(wrapText(text, kRegular, width), lines);
    }

    void fiveMillimetreBoxShowsOneLine_data()
    {
        QTest::addColumn<double>("emHeight");
        QTest::addColumn<bool>("bold");
        QTest::newRow("11 px") << 11.0 << false;
        QTest::newRow("13 px") << 13.0 << false;
        QTest::newRow("15 px bold") << 15.0 << true;
    }
    void fiveMillimetreBoxShowsOneLine()
    {
        QFETCH(double, emHeight);
        QFETCH(bool, bold);
        const FontSpec font{u"Arial"_s, emHeight, bold};
        // The side margins of 2 leave 60 - 4 = 56 units for text, starting at x 12, and the top
        // margin of 1 puts the line at y 21.
        const QRectF box(10, 20, 60, kFiveMm);
        const auto lines = layoutTextBox(box, font, HAlign::Left, u"um dois três quatro cinco seis sete"_s);
        // The text wraps, but a line that would not fit in the height is left out. Even with lines
        // only as tall as the 11-unit em, two would need 1 + 11 + 2 + 11 = 25 units, more than
        // 18.9.
        QCOMPARE(lines.size(), size_t(1));
        QCOMPARE(lines[0].lineBox, QRectF(12, 21, 56, fontLineHeight(font)));
        QCOMPARE(lines[0].clip, box);
        QVERIFY(textWidth(lines[0].text, font) <= 56);
    }

    void tallBoxSpacesLinesTwoUnitsApart()
    {
        const QRectF box(0, 0, 40, 100);
        // The 36 units inside the margins hold "11 22" (32.526) but not a third number, so the
        // text has to wrap.
        const auto lines = layoutTextBox(box, kRegular, HAlign::Left, u"11 22 33 44 55"_s);
        // Guards the use of lines[1] below.
        QVERIFY(lines.size() >= 2);
        QCOMPARE(lines[1].lineBox.top() - lines[0].lineBox.top(), fontLineHeight(kRegular) + 2);
        for (const PageText& line : lines)
            QVERIFY(line.lineBox.bottom() <= box.bottom());
    }

    void emptyTextHasNoLines()
    {
        // Empty text gives no line at all, whereas wrapText keeps an empty paragraph between two
        // others as an empty line.
        QVERIFY(layoutTextBox(QRectF(0, 0, 50, kFiveMm), kRegular, HAlign::Left, {}).empty());
    }

    void placesAlignedText_data()
    {
        // Line box from x 100 to 300, top 50; Arial 13 units: "ab" is 1112/1000 em wide,
        // "Pág: 1/1" 3725/1000, "12/12" 2502/1000; the ascent is 1854/2048 em.
        QTest::addColumn<int>("align");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("totalPages");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<double>("expectedX");
        // Centred, "ab" is 1.112 * 13 = 14.456 wide, so x is 100 + (200 - 14.456) / 2 = 192.772.
        // Right-aligned, "Pág: 1/1" is 48.425 wide and starts at 300 - 48.425 = 251.575.
        QTest::newRow("left") << int(HAlign::Left) << u"ab"_s << 1 << u"ab"_s << 100.0;
        QTest::newRow("centre") << int(HAlign::Center) << u"ab"_s << 1 << u"ab"_s << 192.772;
        QTest::newRow("right with total")
            << int(HAlign::Right) << u"Pág: 1/[TotalPages#]"_s << 1 << u"Pág: 1/1"_s << 251.575;
        QTest::newRow("total ignores case")
            << int(HAlign::Right) << u"[totalpages#]/[TOTALPAGES#]"_s << 12 << u"12/12"_s << 267.474;
    }
    void placesAlignedText()
    {
        QFETCH(int, align);
        QFETCH(QString, text);
        QFETCH(int, totalPages);
        QFETCH(QString, expectedText);
        QFETCH(double, expectedX);
        const QRectF lineBox(100, 50, 200, fontLineHeight(kRegular));
        // The alignment travels through the table as an int and is turned back here. The same
        // rectangle serves as line box and clip.
        const PageText line{text, kRegular, HAlign(align), lineBox, lineBox};
        const PlacedText placed = placeText(line, totalPages);
        QCOMPARE(placed.text, expectedText);
        QCOMPARE(placed.x, expectedX);
        // The baseline is the top of the line box plus the ascent, 50 + 13 * 1854 / 2048, and does
        // not depend on the alignment.
        QCOMPARE(placed.baseline, 61.7685546875);
    }
};

QTEST_APPLESS_MAIN(TestTextLayout)
#include "tst_textlayout.moc"
