/*
 * Maps lists of optional values to points in a box and draws them as trend lines, stacked areas or
 * a single dashed line. The viz helpers hold the shared geometry: yRange() sets the vertical
 * scale, xAt() spaces the points, and runs() and linePath() break at gaps. The trend painter uses
 * one scale for both periods, and its hover overlay recomputes the same scale so that the dot
 * lands on the line. The stacked painter first builds its polygons in areas(), then fills them in
 * series order. Sums are held at the largest double instead of becoming infinite.
 */
#include "src/widgets/ds/agent/visuals/viz_painters.h"

#include "src/widgets/ds/dash_walker.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace viz {

namespace {

bool isPresent(const std::optional<double> &v) { return v && std::isfinite(*v); }

// a + b, held at the largest double of its sign instead of overflowing.
double finiteSum(double a, double b)
{
    // Expects operands that are not NaN; an infinite sum is replaced by the largest double with
    // the same sign.
    const double sum = a + b;
    if (std::isfinite(sum))
        return sum;
    return sum > 0 ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
}

} // namespace

YRange yRange(const VizValues &values)
{
    bool any = false;
    double lo = 0;
    double hi = 0;
    for (const std::optional<double> &v : values) {
        if (!isPresent(v))
            continue;
        // The first present value replaces both starting zeros, so zero enters the range only when
        // it is in the data.
        lo = any ? std::min(lo, *v) : *v;
        hi = any ? std::max(hi, *v) : *v;
        any = true;
    }
    if (!any)
        return {0, 1};
    // Leaves room below the lowest point: values from 100 to 200 give a scale from 85 to 210. A
    // negative minimum is kept as it is.
    if (lo >= 0)
        lo *= 0.85;
    // The product itself can overflow, and adding 0 sends it through the limit in finiteSum(). The
    // flat check that follows also catches a top below the bottom: if every value is -10, hi
    // becomes -10.5 and is reopened to -10 + 10.5 = 0.5. All zeros give 0 to 1.
    hi = finiteSum(hi * 1.05, 0);
    // Spans are compared by halves, so values near the largest double cannot overflow them.
    if (hi / 2 - lo / 2 < 0.5e-9)
        hi = hi == 0 ? finiteSum(lo, 1) : finiteSum(lo, std::abs(hi));
    if (hi / 2 - lo / 2 < 0.5e-9) // lo and hi both tiny: keep the scale usable
        hi = lo + 1;
    return {lo, hi};
}

qreal xAt(qsizetype i, qsizetype n, qreal w)
{
    // A single point is centred, which also avoids dividing by n - 1 = 0. Five points across 200
    // stand at 0, 50, 100, 150 and 200.
    if (n <= 1)
        return w / 2;
    return qreal(i) / qreal(n - 1) * w;
}

QList<std::pair<qsizetype, qsizetype>> runs(const VizValues &values)
{
    QList<std::pair<qsizetype, qsizetype>> out;
    qsizetype start = -1;
    // Goes one step past the end, where `here` is false, so a run reaching the last value is
    // closed too. Present, gap, present, present gives {0, 0} and {2, 3}.
    for (qsizetype i = 0; i <= values.size(); ++i) {
        const bool here = i < values.size() && isPresent(values[i]);
        if (here && start < 0)
            start = i;
        if (!here && start >= 0) {
            out.append({start, i - 1});
            start = -1;
        }
    }
    return out;
}

QPainterPath linePath(const VizValues &values, const QSizeF &box, const YRange &range, std::optional<qsizetype> count)
{
    // Sets the spacing only; every value is still visited, so a list longer than `count` continues
    // past the box width.
    const qsizetype n = count.value_or(values.size());
    QPainterPath path;
    bool open = false;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (!isPresent(values[i])) {
            open = false;
            continue;
        }
        const QPointF point(xAt(i, n, box.width()), range.y(*values[i], box.height()));
        if (open)
            path.lineTo(point);
        else
            path.moveTo(point);
        open = true;
    }
    return path;
}

void paintGrid(QPainter &painter, const QSizeF &box, const QColor &grid)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(grid, 1));
    for (qreal f : {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0}) {
        // The half pixel centres the 1-wide pen on a pixel row, and h - 1 keeps the last line
        // inside: a height of 91 gives 0.5, 30.5, 60.5 and 90.5.
        const qreal y = f * (box.height() - 1) + 0.5;
        painter.drawLine(QPointF(0, y), QPointF(box.width(), y));
    }
    painter.restore();
}

void dashed(QPainter &painter, const QPainterPath &path, const QPen &pen, qreal dash, qreal gap)
{
    dash_walker::stroke(painter, path, pen, dash, gap);
}

std::optional<int> hoverIndex(qreal x, qreal w, qsizetype n)
{
    if (n <= 0)
        return std::nullopt;
    // One point needs no search, and a plot without width cannot be divided by.
    if (n == 1 || w <= 0)
        return 0;
    // The inverse of xAt(), rounded to the nearest point: x = 130 of 200 with five points gives
    // 2.6, so index 3. Clamping sends a pointer outside the plot to the first or last point.
    const qreal raw = x / w * qreal(n - 1);
    return int(std::clamp<qreal>(std::round(raw), 0, qreal(n - 1)));
}

} // namespace viz

// ---- TrendLinePainter ----

viz::YRange TrendLinePainter::range() const { return viz::yRange(current + previous); }

QPainterPath TrendLinePainter::area(const QSizeF &box) const
{
    const qsizetype n = current.size();
    const viz::YRange r = range();
    const qreal w = box.width();
    const qreal h = box.height();
    QPainterPath out;
    // Each run is closed separately, so the fill leaves gaps empty instead of bridging them.
    for (const auto &[d, e] : viz::runs(current)) {
        QPolygonF shape;
        for (qsizetype i = d; i <= e; ++i)
            shape << QPointF(viz::xAt(i, n, w), r.y(*current[i], h));
        // A single point has no width to fill, so it becomes a triangle from the centred point
        // down to both bottom corners.
        if (n == 1) {
            shape << QPointF(w, h) << QPointF(0, h);
        } else {
            // Back along the bottom from the run's last point to its first, so the outline does
            // not cross itself.
            shape << QPointF(viz::xAt(e, n, w), h) << QPointF(viz::xAt(d, n, w), h);
        }
        out.addPolygon(shape);
        out.closeSubpath();
    }
    return out;
}

void TrendLinePainter::paintSeries(QPainter &painter, const QSizeF &box) const
{
    viz::paintGrid(painter, box, grid);
    // Without current values there are no positions to place the previous ones on, so only the
    // grid is shown.
    if (current.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Previous values longer than this period would stand past the right edge: cut at the box.
    painter.setClipRect(QRectF(QPointF(0, 0), box).adjusted(-4, -4, 4, 4));
    const viz::YRange r = range();
    const qsizetype n = current.size();
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(area(box));
    if (!previous.isEmpty()) {
        QPen pen(previousColor, 1.25);
        // Passing the current count puts equal indexes of both periods at the same x, even when
        // the lists differ in length. Drawn after the fill and before the current line, which
        // stays on top.
        viz::dashed(painter, viz::linePath(previous, box, r, n), pen, 4, 4);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(line, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(viz::linePath(current, box, r));
    painter.restore();
}

void TrendLinePainter::paintHover(QPainter &painter, const QSizeF &box) const
{
    const qsizetype n = current.size();
    // The index is set from outside and may no longer fit the values; it is then ignored.
    if (!hovered || *hovered < 0 || *hovered >= n)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal x = viz::xAt(*hovered, n, box.width());
    // Width 0 is Qt's cosmetic pen, one pixel wide under any scaling.
    painter.setPen(QPen(previousColor, 0));
    painter.drawLine(QPointF(x, 0), QPointF(x, box.height()));
    const std::optional<double> &v = current[*hovered];
    // Over a gap the guide line is still drawn, but there is no value to put a dot on.
    if (v && std::isfinite(*v)) {
        const QPointF at(x, range().y(*v, box.height()));
        painter.setBrush(dot);
        painter.setPen(QPen(line, 2));
        painter.drawEllipse(at, 4, 4);
    }
    painter.restore();
}

void TrendLinePainter::paint(QPainter &painter, const QSizeF &box) const
{
    paintSeries(painter, box);
    paintHover(painter, box);
}

// ---- StackedAreaPainter ----

double StackedAreaPainter::top() const
{
    if (series.isEmpty() || series.first().isEmpty())
        return 1;
    // The first series fixes the number of positions; further values in a longer series are
    // ignored here and in areas().
    const qsizetype m = series.first().size();
    double top = 0;
    for (qsizetype i = 0; i < m; ++i) {
        double sum = 0;
        for (const VizValues &s : series) {
            if (i < s.size() && s[i] && std::isfinite(*s[i]))
                sum = viz::finiteSum(sum, *s[i]);
        }
        top = std::max(top, sum);
    }
    // Also covers sums that are all negative, since `top` starts at 0. A result above zero is what
    // lets areas() divide by it.
    if (!(top > 0))
        return 1;
    // Stacked sums of 40 and 25 give 40 × 1.08 = 43.2. Padding that would overflow is left out.
    const double padded = top * 1.08;
    return std::isfinite(padded) ? padded : top;
}

QList<QPolygonF> StackedAreaPainter::areas(const QSizeF &box) const
{
    QList<QPolygonF> out;
    if (series.isEmpty() || series.first().isEmpty())
        return out;
    const qsizetype m = series.first().size();
    const double scale = top();
    const qreal w = box.width();
    const qreal h = box.height();
    auto y = [&](double level) { return h - level / scale * h; };
    // The running upper edge of the stack, which each series uses as its lower edge.
    QList<double> base(m, 0.0);
    for (qsizetype k = 0; k < series.size(); ++k) {
        const VizValues &s = series[k];
        const bool shown = k < visible.size() ? visible[k] : true;
        // A hidden series keeps tops equal to base and yields a polygon without height. It is
        // still appended, so polygon k goes on matching series k and colour k.
        QList<double> tops = base;
        if (shown) {
            for (qsizetype i = 0; i < m; ++i) {
                // A gap or a position past the series' end adds nothing, so the area narrows to
                // its base there.
                if (i < s.size() && s[i] && std::isfinite(*s[i]))
                    tops[i] = viz::finiteSum(tops[i], *s[i]);
            }
        }
        QPolygonF shape;
        for (qsizetype i = 0; i < m; ++i)
            shape << QPointF(viz::xAt(i, m, w), y(tops[i]));
        for (qsizetype i = m - 1; i >= 0; --i)
            shape << QPointF(viz::xAt(i, m, w), y(base[i]));
        out << shape;
        base = tops;
    }
    return out;
}

void StackedAreaPainter::paint(QPainter &painter, const QSizeF &box) const
{
    viz::paintGrid(painter, box, grid);
    const QList<QPolygonF> shapes = areas(box);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype k = 0; k < shapes.size(); ++k) {
        QColor c = k < colors.size() ? colors[k] : QColor(Qt::gray);
        // Multiplies the colour's own alpha, so a colour at 0.5 is drawn at 0.425.
        c.setAlphaF(c.alphaF() * 0.85f);
        painter.setBrush(c);
        painter.setPen(QPen(outline, 1));
        painter.drawPolygon(shapes[k]);
    }
    painter.restore();
}

// ---- DashedLinePainter ----

void DashedLinePainter::paint(QPainter &painter, const QSizeF &box) const
{
    QPainterPath path;
    // The path starts at the top or left edge, which is where the first dash begins.
    if (vertical) {
        path.moveTo(box.width() / 2, 0);
        path.lineTo(box.width() / 2, box.height());
    } else {
        path.moveTo(0, box.height() / 2);
        path.lineTo(box.width(), box.height() / 2);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    viz::dashed(painter, path, QPen(color, 1), 3, 3);
    painter.restore();
}
