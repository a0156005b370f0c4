/*
 * Builds the identification sheet's template in code: a title band with the letterhead, a summary
 * band with ten label and value rows, and a footer with date, time and page numbers. Texts in
 * square brackets are fields that stay unfilled here; SheetReport::prepare resolves them for each
 * page. The summary takes its field names from kSheetVariables by index, which ties the order of
 * its rows to the order of the variables.
 */
#include "report/sheettemplate.h"

#include "report/sheetvalues.h"

#include <iterator>

using namespace Qt::StringLiterals;

namespace tervano::report {

namespace {

// The em height is in template units of 1/96 inch, so 13 means 13 * 72 / 96 = 9.75 points.
FontSpec arial(double emHeight, bool bold)
{
    return FontSpec{u"Arial"_s, emHeight, bold};
}

TemplateTextBox box(const QString& name, double left, double top, double width, double height, FontSpec font,
                    HAlign align, const QString& text)
{
    return TemplateTextBox{name, QRectF(left, top, width, height), std::move(font), align, text};
}

// The height is 0, so both corners share one y and the rule is horizontal.
TemplateRule rule(const QString& name, double left, double top, double width)
{
    return TemplateRule{name, QRectF(left, top, width, 0)};
}

// Tall enough for one line of the largest font used: 15 units of em give a line of 16.76, plus the
// top margin of 1 makes 17.76. A second line would not fit, so layoutTextBox drops it.
constexpr double kRowHeight = 18.89765; // 5 mm
constexpr double kFullWidth = 691.65399;
constexpr double kLabelLeft = 7.55906;
constexpr double kLabelWidth = 128.50402;
constexpr double kValueLeft = 139.84261;
// Ends at 139.84261 + 555.59091 = 695.43352, the same right edge as a kFullWidth box starting at
// 3.77953.
constexpr double kValueWidth = 555.59091;

TemplateBand reportTitle()
{
    // The lowest object, Line2 at 97.94496, has to stay within this band height of 102.04731.
    TemplateBand band{u"ReportTitle1"_s, BandKind::ReportTitle, 102.04731, {}, {}};
    band.textBoxes = {
        box(u"Memo1"_s, 3.77953, 2.55906, kFullWidth, kRowHeight, arial(15, true), HAlign::Center,
            u"PREFEITURA MUNICIPAL DE VALDORINHA"_s),
        box(u"Memo2"_s, 3.77953, 21.45671, kFullWidth, kRowHeight, arial(13, false), HAlign::Center,
            u"Praça Dom Orlando, 250 - Centro - CEP 19.990-000 - Valdorinha - SP"_s),
        box(u"Memo3"_s, 3.77953, 41.57483, kFullWidth, kRowHeight, arial(13, false), HAlign::Center,
            u"Fone/Fax: (19) 3555-0142 - CNPJ: 11.222.333/0001-81"_s),
        box(u"Memo4"_s, 3.77953, 76.70872, kFullWidth, kRowHeight, arial(13, true), HAlign::Center,
            u"IDENTIFICAÇÃO CADASTRAL DE BOLETO BANCÁRIO"_s),
    };
    band.rules = {
        rule(u"Line3"_s, 3.77953, 73.03154, kFullWidth),
        rule(u"Line2"_s, 3.55906, 97.94496, kFullWidth),
    };
    return band;
}

TemplateBand reportSummary()
{
    struct Row
    {
        const char16_t* labelName;
        const char16_t* label;
        const char16_t* valueName;
        double top;
    };
    // From the second row on, tops advance by 22.67718, which leaves 3.77953 between boxes of
    // kRowHeight. The first row is set apart by a larger gap.
    static constexpr Row rows[] = {
        {u"Memo5", u"NOSSO NÚMERO:", u"Memo6", 12.55906},
        {u"Memo7", u"Código:", u"Memo16", 56.69295},
        {u"Memo8", u"Unidade:", u"Memo17", 79.37013},
        {u"Memo9", u"Tributo:", u"Memo18", 102.04731},
        {u"Memo10", u"Ano:", u"Memo19", 124.72449},
        {u"Memo11", u"Sub-Tributo:", u"Memo20", 147.40167},
        {u"Memo12", u"Parcela:", u"Memo21", 170.07885},
        {u"Memo13", u"Valor:", u"Memo22", 192.75603},
        {u"Memo14", u"Data Vencimento:", u"Memo23", 215.43321},
        {u"Memo15", u"Data de Emissão:", u"Memo24", 238.11039},
    };
    // One row per sheet variable, in their order.
    static_assert(std::size(rows) == kSheetVariables.size());
    // The last row ends at 238.11039 + 18.89765 = 257.00804, inside the band's height.
    TemplateBand band{u"ReportSummary1"_s, BandKind::ReportSummary, 287.24428, {}, {}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        band.textBoxes.push_back(box(QString::fromUtf16(row.labelName), kLabelLeft, row.top, kLabelWidth,
                                     kRowHeight, arial(13, true), HAlign::Left,
                                     QString::fromUtf16(row.label)));
        // Row 0 gets the text "[NossoNro]", which is looked up by name during the build. Moving a
        // row without moving its variable would print a value beside the wrong label, and the
        // assertion above compares only the counts.
        band.textBoxes.push_back(box(QString::fromUtf16(row.valueName), kValueLeft, row.top, kValueWidth,
                                     kRowHeight, arial(13, false), HAlign::Left,
                                     u'[' + QString::fromUtf16(kSheetVariables[i]) + u']'));
    }
    return band;
}

TemplateBand pageFooter()
{
    TemplateBand band{u"PageFooter1"_s, BandKind::PageFooter, 30.23624, {}, {}};
    band.rules = {rule(u"Line1"_s, 3.77953, 3.77953, kFullWidth)};
    // On page 1 of 2 the right box is built as "Pág: 1/[TotalPages#]" and becomes "Pág: 1/2" when
    // its line is placed.
    band.textBoxes = {
        box(u"Memo25"_s, 3.77953, 7.55906, 162.51979, kRowHeight, arial(11, false), HAlign::Left,
            u"[Date] - [Time]"_s),
        box(u"Memo26"_s, 532.91373, 7.55906, 162.51979, kRowHeight, arial(11, false), HAlign::Right,
            u"Pág: [Page#]/[TotalPages#]"_s),
    };
    return band;
}

} // namespace

SheetTemplate identificationSheetTemplate()
{
    SheetTemplate sheet;
    sheet.pageName = u"Page1"_s;
    sheet.page = PageSetup{}; // A4 portrait, margins 15/10/10/10 mm
    sheet.bands = {reportTitle(), reportSummary(), pageFooter()};
    return sheet;
}

} // namespace tervano::report
