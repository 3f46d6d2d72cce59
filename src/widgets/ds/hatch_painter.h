#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>

class QPainter;

// Paints hatched placeholders: the background over the whole box, then straight stripes rising
// to the right at 45°, clipped to the box. Stripe i runs from (x, H) to (x + H, 0) for
// x = −H, −H + spacing, −H + 2 × spacing, … while x < W + H; `stripeWidth` is the stroke across
// the stripe. The picture of a size is cached, so a placeholder repainted while scrolling costs
// one pixmap blit (on the window's thread; a painter on a worker draws the same picture uncached).
class HatchPainter {
public:
    HatchPainter(QColor background, QColor stripe, qreal stripeWidth, qreal spacing);
    // Stripes and the gaps between them equally wide, measured across the stripes (the
    // horizontal spacing is 2 × √2 × the stripe width).
    static HatchPainter evenlySpaced(QColor background, QColor stripe, qreal stripeWidth);

    void paint(QPainter &painter, const QRectF &box) const;
    // The hatch of a box as an image (device pixels for `dpr`).
    QImage render(const QSize &size, qreal dpr) const;

    // Where each stripe meets the bottom edge of a box W × H.
    static QList<qreal> stripeStarts(const QSizeF &box, qreal spacing);

    qreal stripeWidth() const { return m_width; }
    qreal spacing() const { return m_spacing; }
    // A painter with the same inputs draws the same picture (nothing to repaint).
    bool operator==(const HatchPainter &other) const = default;

private:
    QColor m_background;
    QColor m_stripe;
    qreal m_width;
    qreal m_spacing;
};
