/*
 * Builds the identification sheet by merging variable texts into a template and turning the result
 * into positioned lines and rules, page by page. The constructor loads the template and registers
 * the variables; setValues and setPageSetup change them, and prepare only reads them, so both
 * belong before it. prepare lets placeBands assign bands to pages, fills each box's fields through
 * one name resolver and passes the text to layoutTextBox. The total page count stays in the text
 * as a marker until the lines are placed.
 */
#include "report/sheetreport.h"

#include "report/bandplacement.h"
#include "report/expression.h"
#include "report/fieldfill.h"
#include "report/textlayout.h"

using namespace Qt::StringLiterals;

namespace tervano::report {

namespace {

// withTotalPages in textplacement.cpp searches for this same marker, so the two must change
// together.
const QString kTotalPagesField = u"[TotalPages#]"_s;

// The long time format without its time zone: the footer shows hours, minutes and seconds.
QString timeFormatWithoutZone(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        // Quoted text keeps its letters, and the quotes stay so that toString still reads it as
        // literal. "HH:mm:ss t" becomes "HH:mm:ss " here and loses the last space in trimmed.
        if (!quoted && c == u't')
            continue;
        result += c;
    }
    return result.trimmed();
}

// What a field can name while one page is built.
struct FieldContext
{
    QString date;
    QString time;
    int pageNumber = 1;
};

} // namespace

SheetReport::SheetReport() : m_template(identificationSheetTemplate())
{
    // setValues never fills this heading, because no name in kSheetVariables matches it.
    m_variables.push_back({u" Principal"_s, QString()});
    for (const char16_t* name : kSheetVariables)
        m_variables.push_back({QString::fromUtf16(name), u""_s});
}

const SheetReport::Variable* SheetReport::findVariable(const QString& name) const
{
    for (const Variable& variable : m_variables) {
        if (variable.name.compare(name, Qt::CaseInsensitive) == 0)
            return &variable;
    }
    return nullptr;
}

void SheetReport::setValues(const SheetValues& values)
{
    for (std::size_t i = 0; i < values.texts.size(); ++i) {
        const QString name = QString::fromUtf16(kSheetVariables[i]);
        for (Variable& variable : m_variables) {
            if (variable.name.compare(name, Qt::CaseInsensitive) == 0) {
                // The sheet's boxes print one line, as the window's boxes show it.
                variable.value = singleLineText(values.texts[i]);
            }
        }
    }
}

std::optional<QString> SheetReport::variable(const QString& name) const
{
    // A known variable without text gives an empty string and an unknown name gives nullopt, so
    // the caller can tell them apart.
    if (const Variable* found = findVariable(name))
        return found->value;
    return std::nullopt;
}

const PageSetup& SheetReport::pageSetup() const
{
    return m_template.page;
}

void SheetReport::setPageSetup(const PageSetup& setup)
{
    m_template.page = setup;
}

PreparedReport SheetReport::prepare(const QDateTime& buildStart, const QLocale& locale) const
{
    FieldContext context;
    context.date = locale.toString(buildStart.date(), locale.dateFormat(QLocale::ShortFormat));
    context.time = locale.toString(buildStart.time(), timeFormatWithoutZone(locale));

    // Names in a field: the variables, then the built-ins.
    const NameResolver resolve = [&](const QString& name) -> std::optional<QString> {
        if (const Variable* found = findVariable(name))
            return found->value;
        if (name.compare(u"Date"_s, Qt::CaseInsensitive) == 0)
            return context.date;
        if (name.compare(u"Time"_s, Qt::CaseInsensitive) == 0)
            return context.time;
        if (name.compare(u"Page#"_s, Qt::CaseInsensitive) == 0)
            return QString::number(context.pageNumber);
        if (name.compare(u"TotalPages#"_s, Qt::CaseInsensitive) == 0)
            return kTotalPagesField; // the count exists only when the build is over
        return std::nullopt;
    };

    int pageCount = 0;
    // placeBands also sets pageCount, so it has to run before the pages are sized and indexed by
    // placement.page.
    const std::vector<BandPlacement> placements = placeBands(m_template, pageCount);
    PreparedReport report;
    report.pages.resize(pageCount, LaidOutPage{m_template.page, {}, {}});

    for (const BandPlacement& placement : placements) {
        LaidOutPage& page = report.pages[placement.page];
        // resolve reads context by reference, so the number must be set before the band's fields
        // are filled. Page index 0 prints as 1.
        context.pageNumber = placement.page + 1;
        const TemplateBand& band = *placement.band;
        for (const TemplateRule& rule : band.rules) {
            // Template positions are relative to the band. A rule at 3.78 in a band whose top is
            // 900 lands at 903.78 on the page.
            const QRectF at = rule.geometry.translated(0, placement.top);
            page.rules.push_back(PageRule{at.topLeft(), at.bottomRight(), 1});
        }
        for (const TemplateTextBox& box : band.textBoxes) {
            const QString text = fillFields(box.text, [&](const QString& expression) {
                try {
                    return evaluateExpression(expression, resolve);
                } catch (const ExpressionError& error) {
                    // The first expression that fails ends the whole build, and its message names
                    // the box and the expression.
                    throw BuildError{
                        {u"%1: erro na expressão \"%2\": %3"_s.arg(box.name, expression, error.message)}};
                }
            });
            const QRectF at = box.geometry.translated(0, placement.top);
            for (PageText& line : layoutTextBox(at, box.font, box.align, text))
                page.texts.push_back(std::move(line));
        }
    }
    return report;
}

} // namespace tervano::report
