// The identification sheet's build: variables, band placement, positions on paper,
// field fill, footer date/time and page count.
#include "report/pagegeometry.h"
#include "report/sheetreport.h"
#include "report/textplacement.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace tervano::report;

namespace {

// The sheet's variables, as the stored report spells them, in its order.
const QStringList kVariables = {u"NossoNro"_s,   u"Codigo"_s,  u"Unidade"_s, u"Tributo"_s,  u"Ano"_s,
                                u"SubTributo"_s, u"Parcela"_s, u"Valor"_s,   u"DtVencto"_s, u"DtEmissao"_s};

// A fixed moment makes the footer text predictable. Day 25 cannot be taken for a month, and 16 h
// tells a 24-hour clock from a 12-hour one.
const QDateTime kBuildStart(QDate(2011, 2, 25), QTime(16, 58, 3));
const QLocale kBrazil(QLocale::Portuguese, QLocale::Brazil);

// Each variable holds its own name, so every value box can be told apart.
SheetReport namedReport()
{
    SheetValues values;
    // The position in texts is the position in kVariables, so texts[0] becomes "v-NossoNro" and
    // texts[9] "v-DtEmissao". The prefix tells a printed value from a printed variable name.
    for (qsizetype i = 0; i < kVariables.size(); ++i)
        values.texts[std::size_t(i)] = u"v-"_s + kVariables[i];
    SheetReport report;
    report.setValues(values);
    return report;
}

// Compares whole lines, case included, and returns the first match or null; text that wrapped is
// not found under its full wording. The pointer leads into page.texts, so the page must outlive
// it.
const PageText* findText(const LaidOutPage& page, const QString& text)
{
    for (const PageText& line : page.texts) {
        if (line.text == text)
            return &line;
    }
    return nullptr;
}

// Positions on a page count from the corner of its printable area, so that corner is added before
// converting. With a 10 mm top margin, a box 0.68 mm down the area lies at 10.68 mm on the paper.
QPointF paperMm(const LaidOutPage& page, QPointF units)
{
    const QPointF origin = printableOriginUnits(page.setup);
    return {mmFromUnits(origin.x() + units.x()), mmFromUnits(origin.y() + units.y())};
}

// Builds with the fixed time and locale. It returns a value, so it cannot use QVERIFY, which
// returns nothing; any page count but one ends the whole program through qFatal. The page is
// returned as a copy and stays valid after the prepared report is gone.
LaidOutPage onlyPage(const SheetReport& report)
{
    const PreparedReport prepared = report.prepare(kBuildStart, kBrazil);
    if (prepared.pages.size() != 1)
        qFatal("expected one page, got %d", int(prepared.pages.size()));
    return prepared.pages.front();
}

// The texts of the value box in the summary row whose top is `rowTopMm` on the paper.
QStringList valueBoxLines(const LaidOutPage& page, double rowTopMm)
{
    QStringList lines;
    for (const PageText& line : page.texts) {
        // The clip is compared, not the line box: every line of a wrapped box carries the clip of
        // that box, while line boxes move down. So all lines of one box are gathered, and value
        // boxes are told from labels by their left edge at 52 mm.
        const QPointF at = paperMm(page, line.clip.topLeft());
        if (qAbs(at.x() - 52.0) < 0.01 && qAbs(at.y() - rowTopMm) < 0.01)
            lines.append(line.text);
    }
    return lines;
}

} // namespace

class TestSheetReport : public QObject
{
    Q_OBJECT

private slots:
    void variablesByName()
    {
        SheetReport report;
        // A new report already knows every variable, each with an empty text.
        for (const QString& name : kVariables)
            QCOMPARE(report.variable(name), std::optional<QString>(u""_s));
        // This name starts with a space. QString treats null and empty as equal when compared, so
        // isNull is needed to show that the text is null.
        QVERIFY(report.variable(u" Principal"_s)->isNull());
        QCOMPARE(report.variable(u"nossonro"_s), std::optional<QString>(u""_s));
        // An unknown name gives no value at all, which differs from a known variable whose text is
        // empty.
        QCOMPARE(report.variable(u"Nenhuma"_s), std::nullopt);
    }

    void valuesMatchCaseAndAddNothing()
    {
        SheetReport report;
        // The first argument goes to NossoNro and the list fills the variables after it, starting
        // with Codigo. A list shorter than the rest leaves the remaining ones empty, as Unidade
        // shows.
        report.setValues(SheetValues::fromTexts(u"1"_s, {u"x"_s}));
        QCOMPARE(report.variable(u"NOSSONRO"_s), std::optional<QString>(u"1"_s));
        QCOMPARE(report.variable(u"codigo"_s), std::optional<QString>(u"x"_s));
        QCOMPARE(report.variable(u"Unidade"_s), std::optional<QString>(u""_s));
    }

    void textBoxesOnPaper_data()
    {
        // The columns share their edges: headings run from 16 to 199 mm, labels from 17 to 51 and
        // values from 52 to 199. From Codigo on, the rows are 6 mm apart, from 52 to 100 mm.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("xMm");
        QTest::addColumn<double>("yMm");
        QTest::addColumn<double>("widthMm");
        QTest::newRow("Memo1") << u"PREFEITURA MUNICIPAL DE VALDORINHA"_s << 16.00 << 10.68 << 183.0;
        QTest::newRow("Memo2") << u"Praça Dom Orlando, 250 - Centro - CEP 19.990-000 - Valdorinha - SP"_s
                               << 16.00 << 15.68 << 183.0;
        QTest::newRow("Memo3") << u"Fone/Fax: (19) 3555-0142 - CNPJ: 11.222.333/0001-81"_s << 16.00 << 21.00
                               << 183.0;
        QTest::newRow("Memo4") << u"IDENTIFICAÇÃO CADASTRAL DE BOLETO BANCÁRIO"_s << 16.00 << 30.30 << 183.0;
        QTest::newRow("Memo5") << u"NOSSO NÚMERO:"_s << 17.00 << 40.32 << 34.0;
        QTest::newRow("Memo6") << u"v-NossoNro"_s << 52.00 << 40.32 << 147.0;
        QTest::newRow("Memo7") << u"Código:"_s << 17.00 << 52.00 << 34.0;
        QTest::newRow("Memo16") << u"v-Codigo"_s << 52.00 << 52.00 << 147.0;
        QTest::newRow("Memo8") << u"Unidade:"_s << 17.00 << 58.00 << 34.0;
        QTest::newRow("Memo17") << u"v-Unidade"_s << 52.00 << 58.00 << 147.0;
        QTest::newRow("Memo9") << u"Tributo:"_s << 17.00 << 64.00 << 34.0;
        QTest::newRow("Memo18") << u"v-Tributo"_s << 52.00 << 64.00 << 147.0;
        QTest::newRow("Memo10") << u"Ano:"_s << 17.00 << 70.00 << 34.0;
        QTest::newRow("Memo19") << u"v-Ano"_s << 52.00 << 70.00 << 147.0;
        QTest::newRow("Memo11") << u"Sub-Tributo:"_s << 17.00 << 76.00 << 34.0;
        QTest::newRow("Memo20") << u"v-SubTributo"_s << 52.00 << 76.00 << 147.0;
        QTest::newRow("Memo12") << u"Parcela:"_s << 17.00 << 82.00 << 34.0;
        QTest::newRow("Memo21") << u"v-Parcela"_s << 52.00 << 82.00 << 147.0;
        QTest::newRow("Memo13") << u"Valor:"_s << 17.00 << 88.00 << 34.0;
        QTest::newRow("Memo22") << u"v-Valor"_s << 52.00 << 88.00 << 147.0;
        QTest::newRow("Memo14") << u"Data Vencimento:"_s << 17.00 << 94.00 << 34.0;
        QTest::newRow("Memo23") << u"v-DtVencto"_s << 52.00 << 94.00 << 147.0;
        QTest::newRow("Memo15") << u"Data de Emissão:"_s << 17.00 << 100.00 << 34.0;
        QTest::newRow("Memo24") << u"v-DtEmissao"_s << 52.00 << 100.00 << 147.0;
        QTest::newRow("Memo25") << u"25/02/2011 - 16:58:03"_s << 16.00 << 281.00 << 43.0;
        // The total is still a placeholder in the laid-out page; placeText puts the number in when
        // the line is placed.
        QTest::newRow("Memo26") << u"Pág: 1/[TotalPages#]"_s << 156.00 << 281.00 << 43.0;
    }
    void textBoxesOnPaper()
    {
        QFETCH(QString, text);
        QFETCH(double, xMm);
        QFETCH(double, yMm);
        QFETCH(double, widthMm);
        const LaidOutPage page = onlyPage(namedReport());
        const PageText* line = findText(page, text);
        // Must come before the line is used, since findText returns null for a text that is absent
        // or was wrapped.
        QVERIFY2(line, qPrintable(text));
        const QPointF at = paperMm(page, line->clip.topLeft());
        // the table gives millimetres rounded to 0.01
        QVERIFY2(qAbs(at.x() - xMm) < 0.006, qPrintable(QString::number(at.x(), 'f', 4)));
        QVERIFY2(qAbs(at.y() - yMm) < 0.006, qPrintable(QString::number(at.y(), 'f', 4)));
        // Rounding to 0.01 mm can be off by up to 0.005, so 0.006 accepts the rounded figures and
        // little more.
        QVERIFY(qAbs(mmFromUnits(line->clip.width()) - widthMm) < 0.006);
        QVERIFY(qAbs(mmFromUnits(line->clip.height()) - 5.0) < 0.006);
        // inner margins: 2 units at the sides, 1 unit at the top
        QCOMPARE(line->lineBox.left(), line->clip.left() + 2);
        QCOMPARE(line->lineBox.width(), line->clip.width() - 4);
        QCOMPARE(line->lineBox.top(), line->clip.top() + 1);
    }

    void everyBoxPrintsOneLine()
    {
        const LaidOutPage page = onlyPage(namedReport());
        // Four headings, ten labels, ten values and two footer texts make 26. A box that printed
        // nothing or wrapped into a second visible line would change the count.
        QCOMPARE(page.texts.size(), size_t(26));
    }

    void rulesOnPaper_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("xMm");
        QTest::addColumn<double>("yMm");
        // The index is the rule's place in page.rules, which runs down the sheet, not in the order
        // of the row names. Line2 starts 0.06 mm further left than the others.
        QTest::newRow("Line3") << 0 << 16.00 << 29.32;
        QTest::newRow("Line2") << 1 << 15.94 << 35.91;
        QTest::newRow("Line1") << 2 << 16.00 << 280.00;
    }
    void rulesOnPaper()
    {
        QFETCH(int, index);
        QFETCH(double, xMm);
        QFETCH(double, yMm);
        const LaidOutPage page = onlyPage(namedReport());
        // The count is checked first because the index from the table is used on page.rules
        // unchecked.
        QCOMPARE(page.rules.size(), size_t(3));
        const PageRule& rule = page.rules[index];
        const QPointF from = paperMm(page, rule.from);
        const QPointF to = paperMm(page, rule.to);
        QVERIFY2(qAbs(from.x() - xMm) < 0.006, qPrintable(QString::number(from.x())));
        QVERIFY2(qAbs(from.y() - yMm) < 0.006, qPrintable(QString::number(from.y())));
        QCOMPARE(to.y(), from.y());
        // All rules are 183 mm long, so Line3 runs from 16 to 199 mm, the same span as the
        // headings.
        QVERIFY(qAbs(to.x() - from.x() - 183.0) < 0.006);
        QCOMPARE(rule.width, 1.0);
    }

    void emptyVariablesPrintNothing()
    {
        const LaidOutPage page = onlyPage(SheetReport()); // every variable the empty text
        // The tops of the ten value rows. An empty value leaves no line on the page at all, not
        // even a blank one.
        for (double rowTop : {40.32, 52.0, 58.0, 64.0, 70.0, 76.0, 82.0, 88.0, 94.0, 100.0})
            QVERIFY(valueBoxLines(page, rowTop).isEmpty());
        QVERIFY(findText(page, u"NOSSO NÚMERO:"_s));
        QVERIFY(findText(page, u"Data de Emissão:"_s));
        // The 26 lines of a filled sheet less the ten values.
        QCOMPARE(page.texts.size(), size_t(16));
    }

    void valueFill_data()
    {
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<QStringList>("printed");
        QTest::newRow("apostrophe") << u"D'Ávila"_s << QStringList{u"D'Ávila"_s};
        QTest::newRow("two apostrophes") << u"''"_s << QStringList{u"''"_s};
        // The sheet's own page total is written in brackets too, but brackets inside a value are
        // plain characters and must not be filled in.
        QTest::newRow("brackets") << u"[Codigo] [Date]"_s << QStringList{u"[Codigo] [Date]"_s};
        QTest::newRow("unmatched bracket") << u"[x"_s << QStringList{u"[x"_s};
        QTest::newRow("brackets and apostrophes") << u"'[Ano]' ''[x]"_s << QStringList{u"'[Ano]' ''[x]"_s};
        // one line, as the window's single-line box shows it
        QTest::newRow("CR LF") << u"02\r\n8"_s << QStringList{u"02  8"_s};
        // CR and LF each become one space, so the pair leaves two: "02\r\n8" prints as "02  8".
        QTest::newRow("CR LF and apostrophe") << u"'02\r\n8'"_s << QStringList{u"'02  8'"_s};
        // Leading spaces survive, while those at the end of the line are dropped.
        QTest::newRow("spaces kept") << u"  12  "_s << QStringList{u"  12"_s};
        // wider than 147 mm: wraps, and only the first line shows
        QTest::newRow("too wide") << QString(u"0123456789 "_s).repeated(12)
                                  << QStringList{QString(u"0123456789 "_s).repeated(7).trimmed()};
    }
    void valueFill()
    {
        QFETCH(QString, boxText);
        QFETCH(QStringList, printed);
        SheetReport report;
        // The only list entry lands in Codigo, whose value row starts at 52 mm.
        report.setValues(SheetValues::fromTexts(QString(), {boxText}));
        const LaidOutPage page = onlyPage(report);
        // For the too-wide row, at Arial 13 units each group of ten digits and a space takes
        // 75.894 units. Seven groups without the last space need about 527.6 and fit in the 551.6
        // units left of 147 mm after the side margins; eight would need about 603.5.
        QCOMPARE(valueBoxLines(page, 52.0), printed);
        QVERIFY(valueBoxLines(page, 58.0).isEmpty()); // nothing runs into the next row
    }

    void valueWithLineBreakOnOneLine()
    {
        SheetReport report;
        // The empty first argument is NossoNro and the seventh list entry is Valor, printed in the
        // row at 88 mm.
        report.setValues(SheetValues::fromTexts({}, {{}, {}, {}, {}, {}, {}, u"linha 1\r\nlinha 2"_s}));
        QCOMPARE(valueBoxLines(onlyPage(report), 88.0), QStringList{u"linha 1  linha 2"_s});
    }

    // A value is text, never an expression: one that names another variable, adds texts,
    // is unquoted, is left unterminated or names itself prints as it is and builds.
    void valuesAreNeverEvaluated_data()
    {
        // The index and the row top must agree: index 0 prints at 40.32 mm and index i from 1 on
        // at 52 + 6 * (i - 1), so 6 (Parcela) gives 82 and 4 (Ano) gives 70.
        QTest::addColumn<int>("variable"); // in the sheet's order, from 0: NossoNro
        QTest::addColumn<QString>("value");
        QTest::addColumn<double>("rowTopMm");
        QTest::newRow("naming another") << 6 << u"ano"_s << 82.0;
        QTest::newRow("adding texts") << 4 << u"'20' + '11'"_s << 70.0;
        QTest::newRow("unquoted text") << 3 << u"IPTU"_s << 64.0;
        QTest::newRow("unterminated") << 0 << u"'123"_s << 40.32;
        // Variable names ignore case, so if values were evaluated, this text in Ano would refer to
        // itself.
        QTest::newRow("names itself") << 4 << u"ANO"_s << 70.0;
    }
    void valuesAreNeverEvaluated()
    {
        QFETCH(int, variable);
        QFETCH(QString, value);
        QFETCH(double, rowTopMm);
        SheetValues values;
        // The other nine stay empty, so the text found in the row can only come from this value.
        values.texts[variable] = value;
        SheetReport report;
        report.setValues(values);
        QCOMPARE(valueBoxLines(onlyPage(report), rowTopMm), QStringList{value});
    }

    void footerDateTimeAndPages_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("dateTime");
        QTest::newRow("pt_BR") << kBrazil << u"25/02/2011 - 16:58:03"_s;
        // The same moment as in the row above; only the locale changes the order of the date and
        // the clock.
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates)
                               << u"2/25/11 - 4:58:03 PM"_s;
    }
    void footerDateTimeAndPages()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, dateTime);
        const PreparedReport prepared = SheetReport().prepare(kBuildStart, locale);
        QCOMPARE(prepared.pages.size(), size_t(1));
        const LaidOutPage& page = prepared.pages.front();
        QVERIFY2(findText(page, dateTime), qPrintable(dateTime));
        const PageText* pages = findText(page, u"Pág: 1/[TotalPages#]"_s);
        QVERIFY(pages);
        // The line is aligned by the width of the final text. Aligning by the longer placeholder
        // would leave "Pág: 1/1" short of the right edge.
        const PlacedText placed = placeText(*pages, 1);
        QCOMPARE(placed.text, u"Pág: 1/1"_s);
        // right-aligned: ends on the text area's right edge, 2 units inside 199 mm
        QVERIFY(qAbs(placed.x + textWidth(placed.text, pages->font) - pages->lineBox.right()) < 1e-9);
    }

    void footerStaysOnTheBottomMargin_data()
    {
        QTest::addColumn<double>("topMm");
        QTest::addColumn<double>("bottomMm");
        QTest::newRow("stored") << 10.0 << 10.0;
        QTest::newRow("wide margins") << 25.0 << 40.0;
    }
    void footerStaysOnTheBottomMargin()
    {
        QFETCH(double, topMm);
        QFETCH(double, bottomMm);
        SheetReport report;
        // This is a copy; changing it has no effect until setPageSetup hands it back.
        PageSetup setup = report.pageSetup();
        setup.topMm = topMm;
        setup.bottomMm = bottomMm;
        report.setPageSetup(setup);
        const LaidOutPage page = onlyPage(report);
        QCOMPARE(page.setup.topMm, topMm);
        // The footer's rule is the last one on the page, after the two of the heading.
        const double footerRuleMm = paperMm(page, page.rules.back().from).y();
        // The paper is 297 mm high, the footer band 8 mm, and the rule lies 1 mm below the band's
        // top. A bottom margin of 10 puts it at 280 mm, one of 40 at 250 mm.
        QVERIFY(qAbs(footerRuleMm - (297 - bottomMm - 8 + 1)) < 0.006);
        const double titleMm =
            paperMm(page, findText(page, u"PREFEITURA MUNICIPAL DE VALDORINHA"_s)->clip.topLeft()).y();
        // The title follows the top margin alone: 10 gives 10.68 mm and 25 gives 25.68 mm.
        QVERIFY(qAbs(titleMm - (topMm + 0.68)) < 0.006);
    }

    void summaryThatDoesNotFitMovesToASecondPage()
    {
        SheetReport report;
        PageSetup setup = report.pageSetup();
        setup.topMm = 100;
        setup.bottomMm = 100; // 97 mm printable: title 27 + summary 76 + footer 8 do not fit
        report.setPageSetup(setup);
        // Calls prepare directly, since onlyPage would end the program on a second page.
        const PreparedReport prepared = report.prepare(kBuildStart, kBrazil);
        QCOMPARE(prepared.pages.size(), size_t(2));
        // The footer is repeated on both pages, each with its own page number.
        QVERIFY(findText(prepared.pages[0], u"Pág: 1/[TotalPages#]"_s));
        QVERIFY(findText(prepared.pages[1], u"Pág: 2/[TotalPages#]"_s));
        const PageText* label = findText(prepared.pages[1], u"NOSSO NÚMERO:"_s);
        QVERIFY(label);
        // On the second page the summary starts right at the top margin, without the title, so its
        // first label lies at 100 + 3.32 mm. On a single page the 27 mm title comes first: 10 + 27
        // + 3.32 = 40.32 mm.
        QVERIFY(qAbs(paperMm(prepared.pages[1], label->clip.topLeft()).y() - (100 + 3.32)) < 0.006);
    }

    void buildDoesNotChangeTheReport()
    {
        const SheetReport report = namedReport();
        const LaidOutPage first = onlyPage(report);
        const LaidOutPage second = onlyPage(report);
        // Equal sizes must be established first, since the loop uses the index of one page on the
        // other.
        QCOMPARE(first.texts.size(), second.texts.size());
        for (size_t i = 0; i < first.texts.size(); ++i)
            QCOMPARE(first.texts[i].text, second.texts[i].text);
    }
};

// No application object is created, so building the sheet must work without one.
QTEST_APPLESS_MAIN(TestSheetReport)
#include "tst_sheetreport.moc"
