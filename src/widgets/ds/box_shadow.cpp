/*
 * Paints soft shadows for rounded boxes by blurring an alpha mask in software and caching the
 * result as a pixmap. For each visible shadow, paintBoxShadows asks shadowPixmap for a picture of
 * the spread shape with a padded border, then places it so that the shape lands on the offset box.
 * On a cache miss the shape is drawn as a mask, blurred by boxBlurAlpha and used to cut a sheet of
 * the shadow's colour. The work is done in device pixels, so the pixel ratio is part of the cache
 * key.
 */
#include "src/widgets/ds/box_shadow.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <cmath>

namespace {

// Three passes of a box blur approximate a Gaussian of sigma = blur radius / 2 (the usual
// reading of a CSS-style blur radius).
void boxBlurAlpha(QImage &image, int radius)
{
    if (radius <= 0)
        return;
    const int w = image.width();
    const int h = image.height();
    std::vector<int> line(std::max(w, h));
    std::vector<int> out(std::max(w, h));
    // A running sum covers 2 * radius + 1 samples; each step adds the sample that enters and drops
    // the one that leaves, so the cost per sample does not grow with the radius. Samples beyond
    // the ends count as 0. With radius 1, {0, 255, 0} becomes {85, 85, 85}, as the sum stays 255
    // and is divided by 3.
    auto blurLine = [&](int n, auto get, auto set) {
        for (int i = 0; i < n; ++i)
            line[i] = get(i);
        int sum = 0;
        const int window = 2 * radius + 1;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < n) ? line[i] : 0;
        for (int i = 0; i < n; ++i) {
            out[i] = sum / window;
            const int add = i + radius + 1;
            const int drop = i - radius;
            sum += (add < n ? line[add] : 0) - (drop >= 0 ? line[drop] : 0);
        }
        for (int i = 0; i < n; ++i)
            set(i, out[i]);
    };
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            uchar *row = image.scanLine(y);
            blurLine(w, [&](int x) { return int(row[x]); }, [&](int x, int v) { row[x] = uchar(v); });
        }
        for (int x = 0; x < w; ++x) {
            blurLine(h, [&](int y) { return int(image.scanLine(y)[x]); },
                     [&](int y, int v) { image.scanLine(y)[x] = uchar(v); });
        }
    }
}

QPixmap shadowPixmap(QSizeF boxSize, qreal radius, const BoxShadow &shadow, qreal dpr)
{
    const qreal pad = shadow.blurRadius + 1;
    const QSizeF shape(boxSize.width() + 2 * shadow.spreadRadius, boxSize.height() + 2 * shadow.spreadRadius);
    if (shape.width() <= 0 || shape.height() <= 0)
        return {};
    // The offset is left out because it only moves the finished pixmap, so shadows differing in
    // nothing else share an entry. Anything new that changes the pixels must be added here.
    const QString key = QStringLiteral("ds-shadow:%1x%2:%3:%4:%5:%6:%7")
                            .arg(shape.width()).arg(shape.height()).arg(radius)
                            .arg(shadow.blurRadius).arg(shadow.spreadRadius)
                            .arg(shadow.color.rgba()).arg(dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    const QSize device(std::ceil((shape.width() + 2 * pad) * dpr), std::ceil((shape.height() + 2 * pad) * dpr));
    QImage mask(device, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const qreal r = std::max<qreal>(0, radius + shadow.spreadRadius);
        p.drawRoundedRect(QRectF(QPointF(pad, pad), shape), r, r);
    }
    // The blur runs on device pixels: a blur radius of 8 at a ratio of 2 gives a box radius of 8.
    boxBlurAlpha(mask, int(std::lround(shadow.blurRadius / 2.0 * dpr)));

    QImage tinted(device, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(shadow.color);
    {
        QPainter p(&tinted);
        // DestinationIn keeps the colour already there and multiplies it by the mask's alpha, so
        // the shadow colour's own alpha still counts.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    QPixmap pixmap = QPixmap::fromImage(tinted);
    pixmap.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

qreal shadowExtent(const QList<BoxShadow> &shadows)
{
    qreal extent = 0;
    for (const auto &s : shadows) {
        // Blur 12, spread 2 and offset (0, 4) reach 18. The larger offset axis is used for all
        // four sides.
        const qreal reach = s.blurRadius + s.spreadRadius
            + std::max(std::abs(s.offset.x()), std::abs(s.offset.y()));
        extent = std::max(extent, reach);
    }
    return std::ceil(extent);
}

void paintBoxShadows(QPainter &painter, const QRectF &box, qreal radius, const QList<BoxShadow> &shadows)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (const auto &shadow : shadows) {
        if (shadow.color.alpha() == 0)
            continue;
        const QPixmap pixmap = shadowPixmap(box.size(), radius, shadow, dpr);
        if (pixmap.isNull())
            continue;
        const qreal pad = shadow.blurRadius + 1;
        // Undoes the padding and the spread: with the box at x 100, no offset, spread 2 and blur
        // 8, the pixmap starts at 89 and its shape at 98, 2 left of the box.
        const QPointF topLeft = box.topLeft() + shadow.offset - QPointF(shadow.spreadRadius + pad, shadow.spreadRadius + pad);
        painter.drawPixmap(topLeft, pixmap);
    }
}
