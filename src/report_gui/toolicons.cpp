/*
 * Supplies toolbar icons: the desktop theme's icon is used when it has one, otherwise a small
 * picture painted here. Both helpers switch on the same glyph, so a new glyph needs a case in
 * each.
 */
#include "report_gui/toolicons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace tervano::report {

namespace {

QString themeName(ToolGlyph glyph)
{
    switch (glyph) {
    case ToolGlyph::Print:
        return u"document-print"_s;
    case ToolGlyph::Pdf:
        return u"application-pdf"_s;
    case ToolGlyph::ZoomIn:
        return u"zoom-in"_s;
    case ToolGlyph::ZoomOut:
        return u"zoom-out"_s;
    case ToolGlyph::FullScreen:
        return u"view-fullscreen"_s;
    case ToolGlyph::PageSetup:
        return u"document-page-setup"_s;
    }
    // Reached only for a value outside the listed cases; the empty name then leads to the drawn
    // icon.
    return {};
}

QPixmap drawn(ToolGlyph glyph)
{
    QPixmap pixmap(32, 32);
    // A new pixmap's content is uninitialised, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen ink(QColor(0x30, 0x30, 0x30), 2);
    p.setPen(ink);
    switch (glyph) {
    case ToolGlyph::Print:
        p.setBrush(Qt::white);
        p.drawRect(9, 3, 14, 9);
        // Later shapes cover earlier ones: the body from y 11 hides the lower edge of the top
        // sheet, and the sheet from y 18 lies over the body.
        p.setBrush(QColor(0xb0, 0xb0, 0xb0));
        p.drawRoundedRect(3, 11, 26, 12, 2, 2);
        p.setBrush(Qt::white);
        p.drawRect(9, 18, 14, 11);
        break;
    case ToolGlyph::Pdf: {
        p.setBrush(Qt::white);
        p.drawRect(6, 2, 20, 28);
        QFont font = p.font();
        font.setPixelSize(10);
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor(0xc0, 0x10, 0x10));
        p.drawText(QRect(6, 10, 20, 14), Qt::AlignCenter, u"PDF"_s);
        break;
    }
    case ToolGlyph::ZoomIn:
    case ToolGlyph::ZoomOut:
        p.drawEllipse(4, 4, 18, 18);
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 4));
        p.drawLine(20, 20, 28, 28);
        // Back to the thin pen after the thick handle. The lens spans 4 to 22, so its centre is 13
        // and the sign's strokes run from 8 to 18.
        p.setPen(ink);
        p.drawLine(8, 13, 18, 13);
        if (glyph == ToolGlyph::ZoomIn)
            p.drawLine(13, 8, 13, 18);
        break;
    case ToolGlyph::FullScreen:
        p.drawRect(4, 6, 24, 20);
        p.drawLine(8, 10, 13, 10);
        p.drawLine(8, 10, 8, 15);
        p.drawLine(24, 22, 19, 22);
        p.drawLine(24, 22, 24, 17);
        break;
    case ToolGlyph::PageSetup:
        p.setBrush(Qt::white);
        p.drawRect(7, 2, 18, 28);
        p.setPen(QPen(QColor(0x30, 0x60, 0xc0), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(10, 6, 12, 20);
        break;
    }
    return pixmap;
}

} // namespace

QIcon toolIcon(ToolGlyph glyph)
{
    // The fallback is an argument, so it is painted on every call, even when the theme's icon
    // wins.
    return QIcon::fromTheme(themeName(glyph), QIcon(drawn(glyph)));
}

} // namespace tervano::report
