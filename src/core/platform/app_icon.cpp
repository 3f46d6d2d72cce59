#include "src/core/platform/app_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QTransform>

namespace AppIcon {

namespace {

// The spark: four concave arcs meeting at the points of a plus.
QPainterPath spark(const QPointF &centre, qreal radius)
{
    QPainterPath path;
    const QPointF top = centre + QPointF(0, -radius);
    const QPointF right = centre + QPointF(radius, 0);
    const QPointF bottom = centre + QPointF(0, radius);
    const QPointF left = centre + QPointF(-radius, 0);
    path.moveTo(top);
    path.quadTo(centre, right);
    path.quadTo(centre, bottom);
    path.quadTo(centre, left);
    path.quadTo(centre, top);
    path.closeSubpath();
    return path;
}

} // namespace

//   +--------------------+   0.00
//   |    __         *    |   spark centred at (0.735, 0.265), radius 0.135
//   |   |  |             |   stem 0.255..0.395 wide, 0.195..0.795 high, round caps
//   |   |  |___          |
//   |   |  /   \         |   bowl: ring centred at (0.545, 0.59), radii 0.205 and 0.095
//   |   |  \___/         |
//   +--------------------+   1.00
QPainterPath glyph(const QRectF &box)
{
    // The letter is a union and a difference of shapes, dearer to work out than to draw: it is
    // worked out once on a tile of side 100 and moved and scaled to each box.
    static const QPainterPath unit = [] {
        constexpr qreal s = 100;
        const auto at = [](qreal x, qreal y) { return QPointF(x * s, y * s); };
        QPainterPath stem;
        stem.addRoundedRect(QRectF(at(0.255, 0.195), at(0.395, 0.795)), 0.07 * s, 0.07 * s);
        QPainterPath bowl;
        bowl.addEllipse(at(0.545, 0.59), 0.205 * s, 0.205 * s);
        QPainterPath hole;
        hole.addEllipse(at(0.545, 0.59), 0.095 * s, 0.095 * s);
        QPainterPath letter = stem.united(bowl).subtracted(hole);
        letter.addPath(spark(at(0.735, 0.265), 0.135 * s));
        return letter;
    }();
    const qreal scale = box.width() / 100;
    return QTransform::fromTranslate(box.left(), box.top()).scale(scale, scale).map(unit);
}

void paint(QPainter &painter, const QRectF &box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, QColor(0x5A, 0x85, 0xFF));
    fill.setColorAt(1, QColor(0x1F, 0x4A, 0xD1));
    painter.setBrush(fill);
    const qreal radius = cornerRatio * box.width();
    painter.drawRoundedRect(box, radius, radius);
    painter.setBrush(Qt::white);
    painter.drawPath(glyph(box));
    painter.restore();
}

QImage image(int size)
{
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    paint(p, QRectF(0, 0, size, size));
    return picture;
}

QList<int> windowIconSizes()
{
    return {16, 20, 24, 32, 40, 48, 64, 128, 256};
}

QIcon windowIcon()
{
    QIcon icon;
    for (int size : windowIconSizes())
        icon.addPixmap(QPixmap::fromImage(image(size)));
    return icon;
}

} // namespace AppIcon
