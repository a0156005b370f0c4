#include "app_gui/windowlook.h"

#include "app/centring.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>

#include <cmath>
#include <limits>

namespace tervano::app {

namespace {

QImage at96DotsPerInch()
{
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

// The labels' texts and their widths at 96 dpi in "MS Sans Serif" 8 pt, as the layout
// was drawn: together they give that face's average character width on this window's
// own texts.
struct LabelText
{
    const char16_t* text;
    int width;
};
constexpr LabelText labelTexts[] = {
    {u"Nosso Número:", 73}, {u"Código:", 36},  {u"Unid.:", 28}, {u"Trib.:", 24},     {u"Ano:", 22},
    {u"Sub-Trib.:", 46},    {u"Parcela:", 39}, {u"Valor:", 27}, {u"Dt. Venc.:", 48}, {u"Dt. Emiss.:", 50}};

// "MS Sans Serif" where installed; otherwise the installed proportional sans-serif face
// whose average character width at 8 pt comes closest to it, so the labels keep their
// drawn sizes as nearly as a substitute can.
QString windowFamily()
{
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const QString& wanted :
             {QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif")})
            if (installed.contains(wanted, Qt::CaseInsensitive))
                return wanted;
        double targetWidth = 0;
        QString allTexts;
        for (const LabelText& label : labelTexts) {
            targetWidth += label.width;
            allTexts += QString::fromUtf16(label.text);
        }
        const QImage device = at96DotsPerInch();
        QString best = QStringLiteral("Liberation Sans");
        double bestDistance = std::numeric_limits<double>::max();
        for (const QString& listed : installed) {
            // A face several foundries provide is listed as "Name [foundry]" for each.
            const QString candidate = listed.section(QStringLiteral(" ["), 0, 0);
            const bool serifOrSpecial = (candidate.contains(u"Serif") && !candidate.contains(u"Sans")) ||
                                        candidate.contains(u"Mono") || candidate.contains(u"Math") ||
                                        candidate.contains(u"Symbol") || candidate.contains(u"Roman");
            if (serifOrSpecial || QFontDatabase::isFixedPitch(listed) ||
                QFontDatabase::isPrivateFamily(listed) ||
                !QFontDatabase::writingSystems(listed).contains(QFontDatabase::Latin))
                continue;
            QFont font(candidate);
            font.setPointSize(8);
            // Only a face that is really there, not one Qt would stand in for it.
            if (QFontInfo(font).family().compare(candidate, Qt::CaseInsensitive) != 0)
                continue;
            const double distance =
                std::abs(QFontMetricsF(font, &device).horizontalAdvance(allTexts) - targetWidth);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = candidate;
            }
        }
        return best;
    }();
    return family;
}

} // namespace

// The window font: "MS Sans Serif" 8 pt or its substitute (see windowFamily).
QFont windowFont(bool bold)
{
    QFont font = QApplication::font();
    font.setFamilies({windowFamily()});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    font.setBold(bold);
    return font;
}

// The window font's text height on this screen over its height at 96 dots per inch:
// with the original face that is the measured height over 13.
double measuredLayoutScale(const QFont& font)
{
    const QImage at96Dpi = at96DotsPerInch();
    return layoutScale(QFontMetricsF(font).height(), QFontMetricsF(font, &at96Dpi).height());
}

// Disabled controls keep their normal look: the disabled colours are the active ones.
void keepLookWhenDisabled(QPalette& palette)
{
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto r = static_cast<QPalette::ColorRole>(role);
        palette.setColor(QPalette::Disabled, r, palette.color(QPalette::Active, r));
    }
}

void setColorInAllGroups(QPalette& palette, QPalette::ColorRole role, const QColor& color)
{
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, role, color);
}

// The classic Windows look the window's layout was drawn for: etched group frame through
// its caption, sunken edit borders. Shared by the window's controls for the whole run;
// message boxes and other windows keep the desktop's style.
QStyle* classicStyle()
{
    static QStyle* style = [] {
        QStyle* created = QStyleFactory::create(QStringLiteral("Windows"));
        if (created)
            created->setParent(qApp);
        return created;
    }();
    return style;
}

} // namespace tervano::app
