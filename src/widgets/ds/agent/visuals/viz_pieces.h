#pragma once

#include "src/design/text_style.h"
#include "src/widgets/ds/agent/visuals/viz_palette.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;

// The small display pieces the chart views paint with. Each is a pair of a size (or a
// geometry) and a paint function, so a view lays its pieces out once per width and tests can
// read the geometry.
namespace viz {

// A panel: `surface`, 1-pixel `border`, radius 12.
void paintPanel(QPainter &painter, const QRectF &box, const VizPalette &palette, qreal radius = 12);

// A progress bar: the track in `surfaceMuted` and a bar of the fraction (clamped to 0..1, NaN
// as 0) in `color`, both with the radius half the height; a pace marker (1.5 wide, `textFaint`)
// reaching 3 pixels past the bar at pace × width.
struct Bar {
    static qreal fraction(std::optional<double> value);
    static qreal paceX(const QRectF &track, double pace);
    static void paint(QPainter &painter, const QRectF &track, qreal fraction, const QColor &color,
                      std::optional<double> pace, const VizPalette &palette);
};

// The date labels under a time axis: at most five, spread from the left to the right edge.
struct XLabels {
    // Indices of the shown dates among n: 0 alone for one date; (n − 1) × i / (k − 1) rounded
    // half away from zero, repeats dropped.
    static QList<int> indices(qsizetype n);
    static qreal height();
    static void paint(QPainter &painter, const QRectF &row, const QStringList &dates, const VizPalette &palette);
};

// A change badge: mono 11/600 on a box of radius 4, padding 5 × 1; "good" and "bad" tones
// coloured, any other neutral.
struct DeltaBadge {
    static QSizeF size(const QString &text);
    static void paint(QPainter &painter, const QPointF &topLeft, const QString &text, const QString &tone,
                      const VizPalette &palette);
};

// A status chip: the status's label in 11/600 on its fill, radius 5, padding 7 × 2.
struct StatusChip {
    static QSizeF size(const QString &statusId);
    static void paint(QPainter &painter, const QPointF &topLeft, const QString &statusId, const VizPalette &palette);
};

// The platform's logo for a known platform key, else nothing (an empty square keeps its place).
void paintLogo(QPainter &painter, const QRectF &square, const QString &platformKey);
// The platform's label for a known key ("Meta Ads"), else the key itself.
QString platformLabel(const QString &platformKey);

// Wrapped text: the lines of `text` at `width` (at most `maxLines` when above 0, the last cut
// with an ellipsis), their height, and painting them from the top left.
QStringList wrapLines(const TextStyle &style, const QString &text, qreal width, int maxLines = 0);
qreal wrappedHeight(const TextStyle &style, const QString &text, qreal width, int maxLines = 0);
qreal paintWrapped(QPainter &painter, const QPointF &topLeft, qreal width, const TextStyle &style, const QColor &color,
                   const QString &text, int maxLines = 0);
// Wrapped text whose pieces have styles of their own (a sentence with monospaced figures).
struct Span {
    QString text;
    TextStyle style;
    QColor color;
};
qreal spansHeight(const QList<Span> &spans, qreal width);
qreal paintSpans(QPainter &painter, const QPointF &topLeft, qreal width, const QList<Span> &spans);
// One line's width in a style.
qreal textWidth(const TextStyle &style, const QString &text);

} // namespace viz
