/*
 * Packs the sheet's texts into a fixed set and reduces a text to a single line.
 */
#include "report/sheetvalues.h"

namespace tervano::report {

SheetValues SheetValues::fromTexts(const QString& number, const QStringList& shown)
{
    return fromTexts(QStringList{number} + shown);
}

SheetValues SheetValues::fromTexts(const QStringList& all)
{
    SheetValues values;
    // Entries past the end of the list come back empty, and entries beyond the tenth are ignored.
    for (std::size_t i = 0; i < values.texts.size(); ++i)
        values.texts[i] = all.value(qsizetype(i));
    return values;
}

QString singleLineText(const QString& text)
{
    QString shown = text;
    for (QChar& c : shown) {
        if ((c.unicode() < 0x20 && c != u'\t') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return shown;
}

} // namespace tervano::report
