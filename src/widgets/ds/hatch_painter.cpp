#include "src/widgets/ds/hatch_painter.h"

#include "src/widgets/ds/ds_paint.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

HatchPainter::HatchPainter(QColor background, QColor stripe, qreal stripeWidth, qreal spacing)
    : m_background(std::move(background)), m_stripe(std::move(stripe)), m_width(std::max<qreal>(0.5, stripeWidth)),
      m_spacing(std::max<qreal>(1, spacing))
{
}

HatchPainter HatchPainter::evenlySpaced(QColor background, QColor stripe, qreal stripeWidth)
{
    return HatchPainter(std::move(background), std::move(stripe), stripeWidth, 2 * M_SQRT2 * stripeWidth);
}

QList<qreal> HatchPainter::stripeStarts(const QSizeF &box, qreal spacing)
{
    QList<qreal> out;
    const qreal h = box.height();
    const qreal end = box.width() + h;
    spacing = std::max<qreal>(1, spacing);
    for (int i = 0;; ++i) {
        const qreal x = -h + i * spacing; // by index, so no rounding error piles up
        if (x >= end)
            break;
        out << x;
    }
    return out;
}

QImage HatchPainter::render(const QSize &size, qreal dpr) const
{
    QImage image(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(m_background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF box(size);
    p.setClipRect(QRectF(QPointF(0, 0), box));
    // Flat ends drawn past the box so the clip, not the cap, cuts each stripe at the edges.
    p.setPen(QPen(m_stripe, m_width, Qt::SolidLine, Qt::FlatCap));
    const qreal h = box.height();
    const qreal over = m_width;
    for (qreal x : stripeStarts(box, m_spacing))
        p.drawLine(QPointF(x - over, h + over), QPointF(x + h + over, -over));
    return image;
}

namespace {
// Above this many device pixels a hatch is drawn straight rather than from a cached picture
// (the picture would not fit the pixmap cache and be drawn whole on every paint).
constexpr qreal kLargestCachedPixels = 1024.0 * 1024.0;

// Draws the hatch of a box with the painter itself, only over the part being painted (a box past
// a megapixel: a zoomed frame is many times the window).
void paintStraight(QPainter &painter, const QRectF &box, const QColor &background, const QColor &stripe, qreal width,
                   qreal spacing)
{
    QRectF visible = box;
    if (const QPaintEngine *engine = painter.paintEngine(); engine && !engine->systemClip().isEmpty())
        visible &= painter.deviceTransform().inverted().mapRect(QRectF(engine->systemClip().boundingRect()));
    if (painter.hasClipping())
        visible &= painter.clipBoundingRect();
    if (visible.isEmpty())
        return;
    painter.save();
    painter.fillRect(visible, background);
    painter.setClipRect(visible, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(stripe, width, Qt::SolidLine, Qt::FlatCap));
    // Stripe i is the line x + y = i × spacing in the box's own coordinates.
    const qreal over = width;
    const qreal top = visible.top() - box.top() - over;
    const qreal bottom = visible.bottom() - box.top() + over;
    const qreal from = visible.left() - box.left() + top;
    const qreal to = visible.right() - box.left() + bottom;
    for (qint64 i = qint64(std::floor(from / spacing)); qreal(i) * spacing <= to; ++i) {
        const qreal c = qreal(i) * spacing;
        painter.drawLine(box.topLeft() + QPointF(c - bottom, bottom), box.topLeft() + QPointF(c - top, top));
    }
    painter.restore();
}
} // namespace

void HatchPainter::paint(QPainter &painter, const QRectF &box) const
{
    if (box.isEmpty())
        return;
    const QSize size = box.size().toSize();
    if (size.isEmpty())
        return;
    const qreal dpr = ds::paintRatio(painter);
    if (qreal(size.width()) * size.height() * dpr * dpr > kLargestCachedPixels) {
        paintStraight(painter, box, m_background, m_stripe, m_width, m_spacing);
        return;
    }
    if (!ds::onGuiThread()) {
        // The pixmap cache is the window's thread's: a worker draws the same picture uncached.
        painter.drawImage(box.topLeft(), render(size, dpr));
        return;
    }
    const QString key = QStringLiteral("ds-hatch:%1x%2:%3:%4:%5:%6:%7")
                            .arg(size.width()).arg(size.height())
                            .arg(m_background.rgba()).arg(m_stripe.rgba()).arg(m_width).arg(m_spacing).arg(dpr);
    QPixmap cached;
    if (!QPixmapCache::find(key, &cached)) {
        cached = QPixmap::fromImage(render(size, dpr));
        QPixmapCache::insert(key, cached);
    }
    painter.drawPixmap(box.topLeft(), cached);
}
