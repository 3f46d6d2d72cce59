#include "src/widgets/ds/filled_icon.h"

#include "src/widgets/ds/ds_paint.h"

#include <QHash>
#include <QPainter>
#include <QPoint>

#include <cmath>
#include <vector>

namespace ds {

QImage filledIconMask(const QString &iconName, qreal size, qreal pixelRatio)
{
    // The glyph in a box of twice its size, so the outside reaches all around it.
    const int side = int(std::ceil(size * 2 * pixelRatio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(pixelRatio, pixelRatio);
        drawIcon(p, QRectF(0, 0, side / pixelRatio, side / pixelRatio), iconName, size, Qt::black);
    }
    // Flood the outside from the border through the pixels the outline leaves clear (a faint
    // antialiased edge pixel still counts as outline, or a thin stroke leaks); whatever
    // the flood does not reach is the outline or lies within it.
    std::vector<char> outside(size_t(side) * size_t(side), 0);
    std::vector<QPoint> stack;
    const auto clear = [&image](int x, int y) { return qAlpha(image.pixel(x, y)) < 24; };
    for (int i = 0; i < side; ++i) {
        for (const QPoint edge : {QPoint(i, 0), QPoint(i, side - 1), QPoint(0, i), QPoint(side - 1, i)})
            stack.push_back(edge);
    }
    while (!stack.empty()) {
        const QPoint at = stack.back();
        stack.pop_back();
        if (at.x() < 0 || at.y() < 0 || at.x() >= side || at.y() >= side)
            continue;
        char &seen = outside[size_t(at.y()) * size_t(side) + size_t(at.x())];
        if (seen || !clear(at.x(), at.y()))
            continue;
        seen = 1;
        stack.push_back(at + QPoint(1, 0));
        stack.push_back(at - QPoint(1, 0));
        stack.push_back(at + QPoint(0, 1));
        stack.push_back(at - QPoint(0, 1));
    }
    QImage mask(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(mask.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // The outline's own antialiased edge stays soft on the outside.
            const int alpha = outside[size_t(y) * size_t(side) + size_t(x)] ? qAlpha(image.pixel(x, y)) : 255;
            line[x] = qPremultiply(qRgba(0, 0, 0, alpha));
        }
    }
    mask.setDevicePixelRatio(pixelRatio);
    return mask;
}

void drawFilledIcon(QPainter &painter, const QRectF &rect, const QString &iconName, qreal size, const QColor &color)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("ds-filled-icon:%1:%2:%3").arg(iconName).arg(size).arg(ratio);
    QImage mask;
    static QHash<QString, QImage> masks;
    if (auto it = masks.constFind(key); it != masks.constEnd()) {
        mask = *it;
    } else {
        mask = filledIconMask(iconName, size, ratio);
        masks.insert(key, mask);
    }
    QImage tinted = mask;
    {
        QPainter tint(&tinted);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(QRectF(0, 0, tinted.width(), tinted.height()), color);
    }
    const QSizeF drawn(mask.width() / ratio, mask.height() / ratio);
    painter.drawImage(QRectF(rect.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), tinted);
}

} // namespace ds
