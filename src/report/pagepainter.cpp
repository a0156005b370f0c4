#include "report/pagepainter.h"

#include "report/pagegeometry.h"
#include "report/textplacement.h"

#include <QFontDatabase>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tervano::report {

namespace {

// Arial where it is installed, else its metric twin.
QString screenFamily(const QString& family)
{
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        return family;
    return u"Liberation Sans"_s;
}

QFont deviceFont(const FontSpec& spec, double pixelSize, const QPaintDevice* device)
{
    QFont font(screenFamily(spec.family));
    font.setBold(spec.bold);
    // Point size for the device's resolution gives fractional pixel sizes; hinting and
    // kerning off keep the advances at the metrics the layout used.
    const int dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 96;
    font.setPointSizeF(pixelSize * 72.0 / dpi);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    font.setStyleStrategy(QFont::PreferQuality);
    return font;
}

} // namespace

void paintPage(QPainter& painter, const LaidOutPage& page, int totalPages, double scale, QPointF paperOrigin)
{
    const QPointF origin = paperOrigin + printableOriginUnits(page.setup) * scale;
    auto toDevice = [&](QPointF units) { return origin + units * scale; };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    QPen pen(Qt::black);
    pen.setCapStyle(Qt::FlatCap);
    for (const PageRule& rule : page.rules) {
        QPointF from = toDevice(rule.from);
        QPointF to = toDevice(rule.to);
        double width = rule.width * scale;
        // A level or upright rule covers whole device pixels, at least one: drawn across
        // pixel boundaries it would smear into two rows of grey on screen.
        const bool level = from.y() == to.y();
        if (level || from.x() == to.x()) {
            width = std::max(1.0, std::round(width));
            const double centre = std::round((level ? from.y() : from.x()) - width / 2) + width / 2;
            (level ? from.ry() : from.rx()) = centre;
            (level ? to.ry() : to.rx()) = centre;
        }
        pen.setWidthF(width);
        painter.setPen(pen);
        painter.drawLine(from, to);
    }

    painter.setPen(Qt::black);
    for (const PageText& line : page.texts) {
        const PlacedText placed = placeText(line, totalPages);
        painter.setFont(deviceFont(line.font, line.font.emHeight * scale, painter.device()));
        painter.save();
        painter.setClipRect(QRectF(toDevice(line.clip.topLeft()), line.clip.size() * scale),
                            Qt::IntersectClip);
        painter.drawText(toDevice(QPointF(placed.x, placed.baseline)), placed.text);
        painter.restore();
    }
    painter.restore();
}

} // namespace tervano::report
