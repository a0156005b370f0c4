#pragma once

#include <QString>
#include <QStringList>

#include <array>

namespace tervano::report {

// The sheet's variables: the number, then the nine shown fields in the window's order.
inline constexpr std::array<const char16_t*, 10> kSheetVariables = {
    u"NossoNro",   u"Codigo",  u"Unidade", u"Tributo",  u"Ano",
    u"SubTributo", u"Parcela", u"Valor",   u"DtVencto", u"DtEmissao"};

// The ten texts the sheet prints, in kSheetVariables order, exactly as the window holds them.
struct SheetValues
{
    // The shown fields' texts that follow the number.
    static constexpr std::size_t kShownCount = kSheetVariables.size() - 1;
    std::array<QString, kSheetVariables.size()> texts;

    // The number followed by the nine shown texts; missing texts are empty.
    static SheetValues fromTexts(const QString& number, const QStringList& shown);
    // All ten in order; missing texts are empty.
    static SheetValues fromTexts(const QStringList& all);
};

// What a single-line box shows of `text`: every control character but the tab, and the
// line and paragraph separators, as a space.
QString singleLineText(const QString& text);

} // namespace tervano::report
