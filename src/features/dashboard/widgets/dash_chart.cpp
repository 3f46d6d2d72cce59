/*
 * Paints a time-series chart with axes, grid, event pins, a hover tooltip and a card for the
 * selected event. New data passes through setData, which recomputes the scales, drops a stale
 * hover or selection, rebuilds the pins and then the card. The lines and areas are drawn once into
 * a pixmap and reused until their inputs or pixel size change, while the crosshair, dots and
 * tooltip are painted over it on each paint. Pins and the card are child widgets that placePins
 * positions, so they must be placed again whenever the plot rectangle moves. The overlay object
 * supplies the dots, tooltip and card, and can be swapped without touching the series.
 */
#include "src/features/dashboard/widgets/dash_chart.h"

#include "src/core/text/bidi_isolate.h"
#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/features/dashboard/widgets/dash_kit.h"
#include "src/features/dashboard/widgets/dash_painters.h"
#include "src/widgets/ds/ds_paint.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

using namespace dash_chart;

namespace {

TextStyle axisStyle()
{
    return BriskoType::mono(10.5);
}

// Guards three cases at once: an index outside the list, a day without a value, and a NaN or
// infinite value. The bounds test must come first because QList::at requires a valid index.
bool present(const DashValues &values, int i)
{
    return i >= 0 && i < values.size() && values.at(i) && std::isfinite(*values.at(i));
}

// Builds the line for one unbroken stretch of days; run holds the first and last index, both
// inclusive. The values are dereferenced unchecked, so every day in the run must have one. n is
// the length of the whole series, not of the run, so separate runs share one x scale.
QPainterPath runPath(const DashValues &values, const std::pair<int, int> &run, int n, double top, const QSizeF &plot)
{
    QPainterPath path(QPointF(xAt(run.first, n, plot.width()), yAt(*values.at(run.first), top, plot.height())));
    if (run.first == run.second) {
        // A lone day: a tiny segment, so a round cap shows it as a dot.
        path.lineTo(path.currentPosition() + QPointF(0.01, 0));
        return path;
    }
    for (int i = run.first + 1; i <= run.second; ++i)
        path.lineTo(xAt(i, n, plot.width()), yAt(*values.at(i), top, plot.height()));
    return path;
}

QString dayLabel(const QDate &date)
{
    // The C locale keeps the month names in English whatever the system language is, for example
    // "Mar 5".
    return QLocale::c().toString(date, QStringLiteral("MMM d"));
}

} // namespace

void paintDashChartSeries(QPainter &p, const QSizeF &plot, const DashChartSeries &s)
{
    const DashTokens t = DashTokens::forDark(s.dark);
    const qreal w = plot.width();
    const qreal h = plot.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.grid(), 1));
    for (int i = 0; i <= 4; ++i) {
        // The outer grid lines move half a pixel inwards so their one-pixel stroke is not cut at
        // the edge of the pixmap. For h = 200 the lines fall at 0.5, 50, 100, 150 and 199.5.
        const qreal y = std::clamp<qreal>(h * i / 4, 0.5, h - 0.5);
        p.drawLine(QPointF(0, y), QPointF(w, y));
    }
    const int n = int(s.values.size());
    // With fewer than two values just the grid is drawn; event lines and the other series are
    // skipped as well.
    if (n < 2) {
        p.restore();
        return;
    }
    QPen eventPen(t.eventLine(), 1);
    // Qt measures dash patterns in pen widths, so with a pen of width 1 this means 3 on and 3 off.
    eventPen.setDashPattern({3, 3});
    p.setPen(eventPen);
    for (int index : s.eventIndexes) {
        const qreal x = xAt(index, n, w);
        p.drawLine(QPointF(x, 0), QPointF(x, h));
    }
    const QList<std::pair<int, int>> runs = runsOf(s.values);
    p.setPen(Qt::NoPen);
    for (const auto &run : runs) {
        // The area starts and ends on the baseline at y = h, so each run closes into its own shape
        // and a gap in the data stays unfilled.
        QPainterPath area(QPointF(xAt(run.first, n, w), h));
        for (int i = run.first; i <= run.second; ++i)
            area.lineTo(xAt(i, n, w), yAt(*s.values.at(i), s.top, h));
        area.lineTo(xAt(run.second, n, w), h);
        area.closeSubpath();
        p.fillPath(area, t.s1Fill());
    }
    // Drawn before the secondary and primary lines so that both stay on top of it. It shares the
    // primary top, which makes heights comparable, but spreads over its own day count m. Flat caps
    // matter here: round ones would extend the dashes into the 4-unit gaps.
    if (s.compare) {
        p.setPen(QPen(t.muted(), 1.25, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        const int m = int(s.compare->size());
        for (const auto &run : runsOf(*s.compare)) {
            for (const QPainterPath &dash : dashesAlong(runPath(*s.compare, run, m, s.top, plot), 4, 4))
                p.drawPath(dash);
        }
    }
    // The secondary line is scaled by its own top, so its height can't be read against the primary
    // axis. Both the values and the top must be set, or the line is left out.
    if (s.secondaryValues && s.secondaryTop) {
        p.setPen(QPen(t.secondary(), 1.75, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const int m = int(s.secondaryValues->size());
        for (const auto &run : runsOf(*s.secondaryValues))
            p.drawPath(runPath(*s.secondaryValues, run, m, *s.secondaryTop, plot));
    }
    p.setPen(QPen(t.s1(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const auto &run : runs)
        p.drawPath(runPath(s.values, run, n, s.top, plot));
    p.restore();
}

// ---- the standard overlay ------------------------------------------------------------------

void DashChartOverlay::paintDot(QPainter &p, const QPointF &centre, const QColor &series, const DashTokens &t) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(series, 2));
    p.setBrush(t.surface());
    p.drawEllipse(centre, 3.5, 3.5);
    p.restore();
}

namespace {
// A row with an empty value shows its key and label alone, and the label then gets the width the
// value would have used.
struct TooltipRow {
    QColor key;
    QString label;
    QString value;
};

// Collects the rows that both tooltipSize and paintTooltip rely on, so the measured height matches
// what is painted. A day without a value still gets its row, with nullopt passed to format, so
// gaps don't change the number of rows. The hover's data pointer must not be null.
QList<TooltipRow> tooltipRows(const DashChartHover &hover, const DashTokens &t)
{
    QList<TooltipRow> rows;
    const DashChartData &d = *hover.data;
    const int i = hover.index;
    const auto value = [&](const DashValues &values) { return present(values, i) ? values.at(i) : std::nullopt; };
    const DashFormatOptions money{.currency = d.currency};
    rows.append({t.s1(), label(d.metric), format(d.metric, value(d.values), money)});
    if (d.compare)
        rows.append({t.muted(), QStringLiteral("Previous"), format(d.metric, value(*d.compare), money)});
    if (d.secondary && d.secondaryValues)
        rows.append({t.secondary(), label(*d.secondary), format(*d.secondary, value(*d.secondaryValues), money)});
    if (hover.event)
        rows.append({hover.event->insight ? t.anomaly() : t.softInk(), hover.event->label, QString()});
    return rows;
}
} // namespace

QSizeF DashChartOverlay::tooltipSize(const DashChartHover &hover) const
{
    // The palette affects just the row colours, so either theme gives the same count and the light
    // one is used here.
    const int rows = int(tooltipRows(hover, DashTokens::forDark(false)).size());
    // These numbers mirror the layout in paintTooltip: the rows start at 26, take 18 each and
    // leave 8 below. A metric with a previous period and no event has two rows, giving 26 + 36 + 8
    // = 70. Change both places together.
    return QSizeF(200, 10 + 16 + rows * 18 + 8);
}

void DashChartOverlay::paintTooltip(QPainter &p, const QRectF &box, const DashChartHover &hover, const DashTokens &t) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.grid(), 1));
    p.setBrush(t.surface());
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const DashChartData &d = *hover.data;
    // The dates may be shorter than the values; the heading is then left empty.
    const QString date = hover.index < d.dates.size() ? dayLabel(d.dates.at(hover.index)).toUpper() : QString();
    ds::drawLine(p, QRectF(box.left() + 10, box.top() + 8, box.width() - 20, 16), Eyebrow::style(10), t.muted(), date);
    qreal y = box.top() + 26;
    for (const TooltipRow &row : tooltipRows(hover, t)) {
        p.setPen(Qt::NoPen);
        p.setBrush(row.key);
        p.drawRoundedRect(QRectF(box.left() + 10, y + 5, 8, 8), 2, 2);
        // The value is measured first so the label can take what remains. In a box 200 wide with a
        // value 50 wide, the label gets 200 - 34 - 50 - 6 = 110 and ends at 134, 6 short of the
        // value at 140.
        const qreal valueWidth = row.value.isEmpty() ? 0 : ds::textSize(dashMono(t.strongInk(), 11.5, 600), row.value).width();
        ds::drawLine(p, QRectF(box.left() + 24, y, box.width() - 34 - valueWidth - 6, 18), BriskoType::sans(500, 12),
                     t.softInk(), row.label);
        if (!row.value.isEmpty())
            ds::drawLine(p, QRectF(box.right() - 10 - valueWidth, y, valueWidth, 18), dashMono(t.strongInk(), 11.5, 600),
                         t.strongInk(), row.value, Qt::AlignRight);
        y += 18;
    }
    p.restore();
}

namespace {
// The standard annotation: the day and kind, the event's label, its detail, the main action and
// a close button.
class DefaultAnnotation : public QWidget {
public:
    DefaultAnnotation(const ChartEvent &event, const DashChartData &data, std::function<void()> close,
                      std::function<void()> act, QWidget *parent)
        : QWidget(parent)
    {
        // Setting both the minimum and maximum width makes placePins arrive at 280 whatever the
        // size hint says, so only the height follows the content.
        setFixedWidth(280);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 10, 8, 12);
        column->setSpacing(6);
        auto *head = new QHBoxLayout;
        const QString day = event.index < data.dates.size() ? dayLabel(data.dates.at(event.index)).toUpper() : QString();
        const QString kind = event.insight ? QStringLiteral("ANOMALY") : QStringLiteral("CHANGE");
        head->addWidget(new Eyebrow(day.isEmpty() ? kind : day + QStringLiteral(" · ") + kind, 10), 1);
        head->addWidget(new DashIconButton(QStringLiteral("x"), std::move(close), {.toolTip = QStringLiteral("Close"), .size = 22}));
        column->addLayout(head);
        auto *title = new DsTextLike(event.label, BriskoType::sans(700, 13, {.height = 1.4}));
        column->addWidget(title);
        QString detail;
        // An insight takes precedence over a change. An event with neither leaves the detail
        // empty, and no widget is added for it.
        if (event.insight)
            detail = event.insight->body;
        else if (event.change) {
            const ChangeEntry &c = *event.change;
            // One known side is enough to show the transition, with a dash for the other: no from
            // and a to of "50" reads "— → 50". The entity follows after a separator, or stands
            // alone if there is no transition.
            if (c.from || c.to)
                detail = c.from.value_or(QStringLiteral("—")) + QStringLiteral(" → ") + c.to.value_or(QStringLiteral("—"));
            // Isolating the entity name keeps right-to-left text in it from reordering the arrow
            // and values next to it.
            if (c.entity)
                detail += (detail.isEmpty() ? QString() : QStringLiteral(" · ")) + bidi::isolate(*c.entity);
        }
        if (!detail.isEmpty())
            column->addWidget(new DsTextLike(detail, BriskoType::sans(400, 12, {.height = 1.5}), true));
        auto *actions = new QHBoxLayout;
        actions->addWidget(new DashButton(event.insight ? QStringLiteral("Draft a fix") : QStringLiteral("View history"),
                                          std::move(act), {.icon = event.insight ? QStringLiteral("sparkles") : QStringLiteral("history"),
                                                           .primary = true, .height = 26}));
        actions->addStretch();
        column->addLayout(actions);
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DashTokens t = DashTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.grid(), 1));
        p.setBrush(t.surface());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    // Wrapped text in the secondary or strong ink.
    class DsTextLike : public QWidget {
    public:
        DsTextLike(const QString &text, const TextStyle &style, bool soft = false) : m_text(text), m_style(style), m_soft(soft)
        {
            QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            // Without this flag the layout would not ask for a height matching the real width, and
            // wrapped text could be cut off.
            policy.setHeightForWidth(true);
            setSizePolicy(policy);
        }
        bool hasHeightForWidth() const override { return true; }
        int heightForWidth(int w) const override
        {
            // Measures with the same font and wrap flag that paintEvent uses; the very tall
            // rectangle lets the text wrap to as many lines as it needs.
            return QFontMetrics(m_style.font()).boundingRect(QRect(0, 0, w, 10000), Qt::TextWordWrap, m_text).height() + 2;
        }
        QSize sizeHint() const override { return QSize(256, heightForWidth(256)); }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            const DashTokens t = DashTokens::of(this);
            QPainter p(this);
            p.setFont(m_style.font());
            p.setPen(m_soft ? t.softInk() : t.strongInk());
            p.drawText(rect(), Qt::TextWordWrap, m_text);
        }

    private:
        QString m_text;
        TextStyle m_style;
        bool m_soft;
    };
};
} // namespace

QWidget *DashChartOverlay::createAnnotation(const ChartEvent &event, const DashChartData &data, std::function<void()> close,
                                            std::function<void()> act, QWidget *parent) const
{
    return new DefaultAnnotation(event, data, std::move(close), std::move(act), parent);
}

// ---- pins ----------------------------------------------------------------------------------

bool sameEvent(const ChartEvent &a, const ChartEvent &b)
{
    if (a.index != b.index || a.label != b.label || bool(a.change) != bool(b.change))
        return false;
    if (a.change)
        return a.change->id == b.change->id;
    return bool(a.insight) == bool(b.insight) && (!a.insight || a.insight->title == b.insight->title);
}

DashChartPin::DashChartPin(const ChartEvent &event, bool selected, Action onTap, QWidget *parent)
    : DashControl(parent), m_event(event), m_selected(selected)
{
    setAction(std::move(onTap));
    setToolTip(event.label);
    setAccessibleName(event.label);
    m_grow = new QVariantAnimation(this);
    m_grow->setDuration(120);
    connect(m_grow, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_growth = v.toReal();
        update();
    });
    // The animation starts from the current growth rather than from a fixed value, so leaving a
    // pin halfway through growing shrinks it without a jump.
    connect(this, &DashControl::hoveredChanged, this, [this](bool hovered) {
        m_grow->stop();
        m_grow->setStartValue(m_growth);
        m_grow->setEndValue(hovered ? 1.1 : 1.0);
        m_grow->start();
    });
}

void DashChartPin::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void DashChartPin::paintEvent(QPaintEvent *)
{
    const DashTokens t = DashTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal r = 10 * m_growth;
    // The radius is 10 at rest and 11 at full hover growth. The 0.75 inset below is half the 1.5
    // pen, which keeps the outline inside this circle.
    const QRectF circle(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
    // Insight pins look the same whether selected or not; the selected border applies to the other
    // pins.
    if (m_event.insight) {
        p.setPen(QPen(t.anomaly(), 1.5));
        p.setBrush(t.anomaly());
        p.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
        ds::drawIcon(p, circle, QStringLiteral("sparkles"), 11 * m_growth, Qt::white);
        return;
    }
    p.setPen(QPen(m_selected ? t.strongInk() : t.idlePinBorder(), 1.5));
    p.setBrush(t.surface());
    p.drawEllipse(circle.adjusted(0.75, 0.75, -0.75, -0.75));
    if (m_event.change && m_event.change->platform) {
        // The logo is requested at a whole size, so 11 * 1.1 = 12.1 becomes 12, and centring uses
        // that rounded size. Passing the pixel ratio lets the logo match the screen's density.
        const int size = int(std::round(11 * m_growth));
        const QPixmap logo = PlatformVisuals::logo(*m_event.change->platform, size, devicePixelRatioF());
        p.drawPixmap(QPointF(centre.x() - size / 2.0, centre.y() - size / 2.0), logo);
    } else {
        ds::drawIcon(p, circle, QStringLiteral("flag"), 10 * m_growth, t.softInk());
    }
}

// ---- the chart -----------------------------------------------------------------------------

DashChart::DashChart(DashChartData data, QWidget *parent)
    : QWidget(parent), m_overlay(std::make_shared<DashChartOverlay>())
{
    // Without tracking, Qt sends move events only while a button is held, and hovering would not
    // show the tooltip.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ds::repaintOnThemeChange(this);
    setData(std::move(data));
}

DashChart::~DashChart() = default;

// Order matters here. The scales come first because plotRect depends on them, and the selection is
// settled before rebuildPins, which reads it to mark the selected pin. The card is rebuilt last
// from the new data.
void DashChart::setData(DashChartData data)
{
    // A different metric or number of days gives the stored hover index another meaning, so hover
    // and selection are both dropped. Otherwise they survive a refresh.
    const bool reset = data.values.size() != m_data.values.size() || data.metric != m_data.metric;
    m_data = std::move(data);
    m_scales = scalesOf(m_data);
    if (reset) {
        m_hover.reset();
        m_selected.reset();
    }
    if (m_selected) {
        // Keep the selection only while its event is still on the chart.
        bool still = false;
        for (const ChartEvent &e : std::as_const(m_data.events))
            still = still || sameEvent(e, *m_selected);
        if (!still)
            m_selected.reset();
    }
    setFixedHeight(sizeHint().height());
    rebuildPins();
    showAnnotation();
    update();
}

void DashChart::setOverlay(std::shared_ptr<const DashChartOverlay> overlay)
{
    // Passing null restores the standard overlay, so m_overlay is never null. The open card is
    // rebuilt because the overlay creates it; the series pixmap doesn't depend on the overlay and
    // stays.
    m_overlay = overlay ? std::move(overlay) : std::make_shared<DashChartOverlay>();
    showAnnotation();
    update();
}

QSize DashChart::sizeHint() const
{
    return QSize(480, int(std::ceil(kInsetTop + m_data.height + kGap + kDateStrip + kInsetBottom)));
}

QSize DashChart::minimumSizeHint() const
{
    return QSize(2 * kAxisWidth + 40, sizeHint().height());
}

QRectF DashChart::plotRect() const
{
    return dash_chart::plotRect(size(), m_scales.dual, m_data.height);
}

void DashChart::rebuildPins()
{
    for (DashChartPin *pin : std::as_const(m_pins)) {
        // deleteLater waits for the event loop, so the old pin is hidden now to keep it from
        // showing beside its replacement.
        pin->hide();
        pin->deleteLater(); // a pin may be the one whose tap led here
    }
    m_pins.clear();
    for (const ChartEvent &e : std::as_const(m_data.events)) {
        const bool selected = m_selected && sameEvent(*m_selected, e);
        auto *pin = new DashChartPin(e, selected, {}, this);
        // The action is set after construction because it captures the pin itself. It reads the
        // event from the pin at tap time.
        pin->setAction([this, pin] { toggle(pin->event()); });
        // Lets eventFilter notice the pointer moving from the plot onto the pin.
        pin->installEventFilter(this);
        pin->show();
        m_pins.append(pin);
    }
    placePins();
}

void DashChart::placePins()
{
    const QRectF plot = plotRect();
    const int n = int(m_data.values.size());
    for (DashChartPin *pin : std::as_const(m_pins)) {
        // pinRect works in plot coordinates, so the result is shifted into the chart's. Its centre
        // is what counts: the pin keeps its own natural size around that point.
        const QRectF box = pinRect(pin->event().index, n, plot.width(), plot.height()).translated(plot.topLeft());
        const QSize size = pin->naturalSize();
        pin->setGeometry(QRect(int(std::round(box.center().x() - size.width() / 2.0)),
                               int(std::round(box.center().y() - size.height() / 2.0)), size.width(), size.height()));
    }
    if (m_annotation && m_selected) {
        const qreal x = xAt(m_selected->index, n, plot.width());
        // adjustSize doesn't settle the final size, so the hint is clamped to the card's own
        // limits here, minimum first and then maximum.
        const QSize size = m_annotation->sizeHint().expandedTo(m_annotation->minimumSize()).boundedTo(m_annotation->maximumSize());
        const qreal left = plot.left() + annotationLeft(x, plot.width(), size.width());
        // The card's bottom edge sits 16 above the plot's. With the plot ending at 220 and a card
        // 120 high, its top is at 84.
        m_annotation->setGeometry(int(std::round(left)), int(std::round(plot.bottom() - 16 - size.height())), size.width(),
                                  size.height());
    }
}

// Tapping the selected event closes it, and tapping another switches to it. The pins are updated
// in place rather than rebuilt, because this runs inside the tapped pin's action and event may
// refer to data that pin holds.
void DashChart::toggle(const ChartEvent &event)
{
    if (m_selected && sameEvent(*m_selected, event))
        m_selected.reset();
    else
        m_selected = event;
    for (DashChartPin *pin : std::as_const(m_pins))
        pin->setSelected(m_selected && sameEvent(*m_selected, pin->event()));
    showAnnotation();
}

void DashChart::clearSelection()
{
    if (!m_selected)
        return;
    m_selected.reset();
    for (DashChartPin *pin : std::as_const(m_pins))
        pin->setSelected(false);
    showAnnotation();
}

void DashChart::showAnnotation()
{
    // The old card goes first, even if the same event stays selected, so it can't show outdated
    // data. Its own button may have led here, hence deleteLater, and clearing the pointer keeps
    // placePins off the dying widget.
    if (m_annotation) {
        m_annotation->hide();
        m_annotation->deleteLater();
        m_annotation = nullptr;
    }
    if (!m_selected)
        return;
    // The action lambda keeps its own copy, because clearSelection empties m_selected before the
    // event is handed on.
    const ChartEvent event = *m_selected;
    // The callbacks may outlive the chart; the QPointer turns null on its destruction and they
    // then do nothing.
    QPointer<DashChart> self(this);
    auto close = [self] {
        if (self)
            self->clearSelection();
    };
    auto act = [self, event] {
        if (!self)
            return;
        self->clearSelection();
        if (self->m_data.onEvent) {
            // The handler is copied first because it may call setData, which would replace the
            // function object while it is still running.
            const auto onEvent = self->m_data.onEvent;
            onEvent(event);
        }
    };
    m_annotation = m_overlay->createAnnotation(event, m_data, close, act, this);
    m_annotation->installEventFilter(this);
    m_annotation->adjustSize();
    m_annotation->show();
    // Puts the card above the pins, which share the same parent and could otherwise cover it.
    m_annotation->raise();
    placePins();
}

void DashChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePins();
}

// Gathers everything the series drawing depends on, so comparing two of these tells whether the
// pixmap is still valid. Anything new that paintDashChartSeries reads must be added here. The
// theme is included, so switching it forces a repaint, while the hover is left out, so moving the
// pointer doesn't.
DashChartSeries DashChart::seriesInputs() const
{
    DashChartSeries s;
    s.values = m_data.values;
    s.compare = m_data.compare;
    if (m_scales.secondary && m_data.secondaryValues) {
        s.secondaryValues = m_data.secondaryValues;
        s.secondaryTop = m_scales.secondary->top;
    }
    s.top = m_scales.primary.top;
    s.dark = DashTokens::of(this).dark;
    for (const ChartEvent &e : std::as_const(m_data.events))
        s.eventIndexes.append(e.index);
    return s;
}

void DashChart::ensureSeriesCache()
{
    const QRectF plot = plotRect();
    const qreal dpr = devicePixelRatioF();
    // Rounded up to device pixels so the plot is fully covered: a width of 400.5 at a ratio of 1.5
    // is 600.75, which becomes 601.
    const QSize pixels(int(std::ceil(plot.width() * dpr)), int(std::ceil(plot.height() * dpr)));
    DashChartSeries inputs = seriesInputs();
    if (m_cachedSeries && m_cachedSize == pixels && *m_cachedSeries == inputs)
        return;
    // A pixmap with a zero side is null and can't be painted on, so each side is at least 1.
    m_cache = QPixmap(pixels.expandedTo(QSize(1, 1)));
    // Must be set before the painter is opened, so that drawing uses logical units and plot.size()
    // fits the pixmap.
    m_cache.setDevicePixelRatio(dpr);
    m_cache.fill(Qt::transparent);
    QPainter p(&m_cache);
    paintDashChartSeries(p, plot.size(), inputs);
    m_cachedSeries = std::move(inputs);
    m_cachedSize = pixels;
    ++m_seriesPaints;
}

// Turns the hovered index into points in plot coordinates. A day without a primary value yields
// nothing, so no crosshair appears there even if the secondary series has a value.
std::optional<DashChartHover> DashChart::hoverState() const
{
    if (!m_hover || !present(m_data.values, *m_hover))
        return std::nullopt;
    const QRectF plot = plotRect();
    const int n = int(m_data.values.size());
    DashChartHover h;
    h.index = *m_hover;
    // Points into the chart's own data, so the result is for immediate use and must not be kept
    // past a setData call.
    h.data = &m_data;
    const qreal x = xAt(h.index, n, plot.width());
    h.point = QPointF(x, yAt(*m_data.values.at(h.index), m_scales.primary.top, plot.height()));
    if (m_scales.secondary && m_data.secondaryValues && present(*m_data.secondaryValues, h.index))
        h.secondaryPoint = QPointF(x, yAt(*m_data.secondaryValues->at(h.index), m_scales.secondary->top, plot.height()));
    // If several events share a day, the first in the list is the one the tooltip names.
    for (const ChartEvent &e : std::as_const(m_data.events)) {
        if (e.index == h.index) {
            h.event = e;
            break;
        }
    }
    return h;
}

QRectF DashChart::tooltipRect(const DashChartHover &hover) const
{
    const QRectF plot = plotRect();
    const QSizeF size = m_overlay->tooltipSize(hover);
    // In plot coordinates, 8 below the plot's top; paintEvent translates the painter to match.
    return QRectF(QPointF(tooltipLeft(hover.point.x(), plot.width(), size.width()), 8), size);
}

QRect DashChart::overlayRect(int index) const
{
    Q_UNUSED(index)
    // The crosshair, the dots and the tooltip all stay within the plot's box (a little margin
    // for the dots' rings at the edges).
    return plotRect().adjusted(-8, -8, 8, 8).toAlignedRect();
}

void DashChart::hoverAt(std::optional<qreal> plotX)
{
    std::optional<int> index;
    if (plotX)
        index = hoverIndex(*plotX, plotRect().width(), int(m_data.values.size()));
    // Moves within the same day end here and cost no repaint. Two empty optionals also compare
    // equal, so repeated clears are free.
    if (index == m_hover)
        return;
    m_hover = index;
    update(overlayRect(0));
}

void DashChart::mouseMoveEvent(QMouseEvent *event)
{
    const QRectF plot = plotRect();
    const QPointF pos = event->position();
    if (plot.contains(pos)) {
        setCursor(Qt::CrossCursor);
        // hoverAt expects x measured from the plot's left edge, not the widget's.
        hoverAt(pos.x() - plot.left());
    } else {
        unsetCursor();
        hoverAt(std::nullopt);
    }
    QWidget::mouseMoveEvent(event);
}

void DashChart::leaveEvent(QEvent *event)
{
    hoverAt(std::nullopt);
    QWidget::leaveEvent(event);
}

bool DashChart::event(QEvent *event)
{
    return QWidget::event(event);
}

bool DashChart::eventFilter(QObject *watched, QEvent *event)
{
    // A pin or the annotation card takes the pointer from the plot without the chart seeing it
    // leave: the day's crosshair and tooltip go, so they never stand beside the pin's label.
    if (event->type() == QEvent::Enter)
        hoverAt(std::nullopt);
    return QWidget::eventFilter(watched, event);
}

void DashChart::paintEvent(QPaintEvent *)
{
    const DashTokens t = DashTokens::of(this);
    const QRectF plot = plotRect();
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const TextStyle axis = axisStyle();
    const QStringList left = axisLabels(m_scales.primary, m_data.metric, m_data.currency);
    // Five labels for the five grid lines, so axisLabels must return at least five entries.
    for (int i = 0; i <= 4; ++i)
        ds::drawLine(p, QRectF(kInsetLeft, plot.top() + axisLabelTop(i, plot.height()), kAxisWidth - 8, 14), axis, t.muted(),
                     left.at(i), Qt::AlignRight);
    // Needs m_data.secondary to be set whenever a secondary scale exists, since it is dereferenced
    // without a check.
    if (m_scales.dual && m_scales.secondary) {
        const QStringList right = axisLabels(*m_scales.secondary, *m_data.secondary, m_data.currency);
        for (int i = 0; i <= 4; ++i)
            ds::drawLine(p, QRectF(plot.right() + 8, plot.top() + axisLabelTop(i, plot.height()), kAxisWidth - 8, 14), axis,
                         t.secondary(), right.at(i));
    }
    const int n = int(m_data.values.size());
    const QRectF strip(plot.left(), plot.bottom() + kGap, plot.width(), kDateStrip);
    for (int index : dateLabelIndices(n)) {
        if (index >= m_data.dates.size())
            continue;
        const QString text = dayLabel(m_data.dates.at(index));
        const qreal w = ds::textSize(axis, text).width();
        // The fraction applies to the free space, not the full width, so labels stay inside the
        // strip. With a strip of 400 and a label of 40, fraction 0 starts at 0, 0.5 at 180 and 1
        // at 360, flush right.
        const qreal x = strip.left() + dateLabelFraction(index, n) * (strip.width() - w);
        ds::drawLine(p, QRectF(x, strip.top(), w + 1, strip.height()), axis, t.muted(), text);
    }

    // Must run before the pixmap is drawn, as a resize or new data may have made it stale.
    ensureSeriesCache();
    p.drawPixmap(plot.topLeft(), m_cache);
    bool anyValue = false;
    for (const auto &v : m_data.values)
        anyValue = anyValue || (v && std::isfinite(*v));
    if (!anyValue)
        ds::drawLine(p, plot, BriskoType::sans(400, 12), t.muted(),
                     label(m_data.metric) + QStringLiteral(" is not reported by the connected platforms"), Qt::AlignHCenter);

    if (const std::optional<DashChartHover> hover = hoverState()) {
        p.save();
        // The hover points and tooltip rectangle are relative to the plot, so the overlay's paint
        // methods receive a painter whose origin is the plot's top left corner.
        p.translate(plot.topLeft());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.muted(), 1));
        p.drawLine(QPointF(hover->point.x(), 0), QPointF(hover->point.x(), plot.height()));
        m_overlay->paintDot(p, hover->point, t.s1(), t);
        if (hover->secondaryPoint)
            m_overlay->paintDot(p, *hover->secondaryPoint, t.secondary(), t);
        m_overlay->paintTooltip(p, tooltipRect(*hover), *hover, t);
        p.restore();
    }
}
