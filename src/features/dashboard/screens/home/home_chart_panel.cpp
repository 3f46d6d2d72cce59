/*
 * Supplies the home chart tile with its hover tooltip, its annotation card, its header controls
 * and its body. The controls and the body each hold a copy of the dashboard data; setData replaces
 * that copy and runs refresh, which brings the widgets in line with it. The body turns the data
 * into chart inputs and shows either the chart, with the overlay from here attached, or one
 * replacement widget. The overlay's size and paint methods share one row list and one set of
 * measures, and the legend is measured and painted from one entry list, so a change to either
 * layout has to be made on both sides.
 */
#include "src/features/dashboard/screens/home/home_chart_panel.h"

#include "src/design/brisko_type.h"
#include "src/features/dashboard/screens/home/home_layout.h"
#include "src/design/theme/active_theme.h"
#include "src/features/dashboard/screens/home/home_menu.h"
#include "src/features/dashboard/widgets/dash_controls.h"
#include "src/features/dashboard/widgets/dash_kit.h"
#include "src/features/dashboard/widgets/dash_shimmer.h"
#include "src/features/dashboard/widgets/dash_tokens.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// The second series' colour, used by its tooltip row and its legend swatch so that the two match.
const QColor kTeal(0x12, 0xB5, 0xA6);

QString fmtDate(const QDate &d, const char *pattern)
{
    // The C locale gives English day and month names whatever the system language is, in step with
    // the fixed English texts around them.
    return QLocale::c().toString(d, QLatin1String(pattern));
}

struct TipRow {
    enum class Key { bar, line };
    Key key;
    QColor color;
    QString label;
    QString value;
    bool strong;
};

// Builds the lines for the hovered day. tooltipSize counts them and paintTooltip draws them, so a
// condition added here changes the measured height and the picture together.
QList<TipRow> tipRows(const DashChartHover &hover, const DashTokens &t)
{
    const DashChartData &d = *hover.data;
    const int i = hover.index;
    // A day outside the series yields an empty optional, which goes to format like a gap in the
    // data, so a series shorter than the dates is not read past its end.
    const auto at = [i](const DashValues &v) { return i >= 0 && i < v.size() ? v.at(i) : std::nullopt; };
    const DashFormatOptions money{.currency = d.currency};
    QList<TipRow> rows;
    // The charted metric's row is added without a condition, so the list has at least one row and
    // the gap count of rows - 1 in tooltipSize can't go below zero.
    rows.append({TipRow::Key::bar, t.s1(), label(d.metric), format(d.metric, at(d.values), money), true});
    // A previous period with fewer days than the current one gets no row past its end: with 28
    // earlier values, index 28 shows the current value alone.
    if (d.compare && i < d.compare->size()) {
        // The label is the earlier day's own date, not the hovered one, and falls back to a plain
        // word when the dates are missing or too few.
        const QString when = d.compareDates && i < d.compareDates->size() ? fmtDate(d.compareDates->at(i), "MMM d") : QStringLiteral("Previous");
        rows.append({TipRow::Key::line, t.muted(), when, format(d.metric, at(*d.compare), money), false});
    }
    if (d.secondary && d.secondaryValues)
        rows.append({TipRow::Key::bar, kTeal, label(*d.secondary), format(*d.secondary, at(*d.secondaryValues), money), true});
    return rows;
}

// These four measures are used for sizing the tooltip as well as for painting it.
constexpr qreal kTipWidth = 196;
constexpr qreal kTipPad = 12;
constexpr qreal kTipRow = 18;
constexpr qreal kTipRowGap = 6;

// Height of the event text once wrapped to 196 - 24 - 18 = 154 px, the width left beside the icon.
// Font and width have to equal those in paintTooltip, or the lines would break elsewhere and
// overrun the box.
qreal eventTextHeight(const QString &text)
{
    const QFontMetricsF fm(BriskoType::sans(500, 11.5).font());
    // The 1000 px height is just a bound tall enough for the wrapped lines; the result is the
    // height the text really takes.
    return fm.boundingRect(QRectF(0, 0, kTipWidth - 2 * kTipPad - 18, 1000), Qt::TextWordWrap, text).height();
}

// Wrapped text in the tokens' strong or soft ink.
DsText *wrapped(const QString &text, qreal size, int weight, bool soft, int lines)
{
    // The style is passed as a function of the tokens rather than as a finished colour, so the ink
    // can be worked out again for another theme.
    return dashText(text, [size, weight, soft](const DashTokens &t) {
        return BriskoType::sans(weight, size, {.color = soft ? t.softInk() : t.strongInk(), .height = 1.4});
    }, lines);
}

// The card for one chart event. It fills itself once in the constructor from the event and the
// chart's data, and afterwards follows the theme but not the data.
class HomeAnnotation : public DashCard {
public:
    HomeAnnotation(const ChartEvent &event, const DashChartData &data, std::function<void()> close, std::function<void()> act,
                   QWidget *parent)
        : DashCard(parent, 12)
    {
        setFixedWidth(280);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 10);
        column->setSpacing(6);
        // An insight takes precedence over a change: it decides the texts, the icon, the tone and
        // the button. An event with neither leaves the three texts empty.
        const bool anomaly = event.insight.has_value();
        // An event index outside the dates gives a null date instead of an out-of-range read.
        const QDate day = event.index >= 0 && event.index < data.dates.size() ? data.dates.at(event.index) : QDate();
        QString eyebrow;
        QString title;
        QString body;
        if (anomaly) {
            eyebrow = QStringLiteral("AGENT · ANOMALY · ") + fmtDate(day, "MMM d").toUpper();
            title = event.insight->title;
            body = event.insight->body;
        } else if (event.change) {
            eyebrow = home::changeEyebrow(*event.change, day);
            title = home::changeTitle(*event.change);
            body = home::changeBody(*event.change, data.metric, data.values, event.index);
        }
        auto *head = new QHBoxLayout;
        head->setSpacing(6);
        // Captures the flag by value because the icon and the eyebrow keep this function and can
        // call it after the constructor has returned.
        const auto tone = [anomaly](const DashTokens &t) { return anomaly ? t.anomaly() : t.softInk(); };
        head->addWidget(new DashIcon(anomaly ? QStringLiteral("bot") : QStringLiteral("history"), 13, tone));
        head->addWidget(dashText(eyebrow, [tone](const DashTokens &t) {
            return BriskoType::mono(10.5, {.color = tone(t), .weight = 600, .letterSpacing = 1.05});
        }), 1);
        column->addLayout(head);
        column->addWidget(wrapped(title, 13.5, 700, false, 3));
        // An empty body gets no widget at all; an empty label would still cost the column one more
        // spacing of 6 px.
        if (!body.isEmpty())
            column->addWidget(wrapped(body, 12, 400, true, 5));
        // This widget only reserves a 1 px row in the column. The layout keeps it inside the 14 px
        // margins, so paintEvent takes its y position and draws the visible line from edge to
        // edge.
        auto *rule = new QWidget;
        rule->setFixedHeight(1);
        rule->setObjectName(QStringLiteral("annotation-rule"));
        column->addSpacing(2);
        column->addWidget(rule);
        m_rule = rule;
        auto *footer = new QHBoxLayout;
        footer->setSpacing(6);
        // An anomaly gets the primary look and a change the plain one; the click handler is handed
        // over to the button in both cases.
        footer->addWidget(new DashButton(anomaly ? QStringLiteral("Draft a fix") : QStringLiteral("View in change history"), std::move(act),
                                         {.icon = anomaly ? QStringLiteral("sparkles") : QStringLiteral("history"), .primary = anomaly, .height = 26}));
        footer->addStretch();
        footer->addWidget(new DashLink(QStringLiteral("Close"), std::move(close)));
        column->addLayout(footer);
        ds::repaintOnThemeChange(this);
        // A soft shadow under the card, as the tooltip has; it falls outside the card's box.
        m_shadow = new QGraphicsDropShadowEffect(this);
        m_shadow->setBlurRadius(18);
        m_shadow->setOffset(0, 4);
        // The card takes ownership of the effect here. m_shadow has to be set before followTheme
        // runs, which uses it without a null check.
        setGraphicsEffect(m_shadow);
        followTheme();
        // With the card as the context object, the connection ends when the card is destroyed, so
        // a later theme change can't reach a deleted shadow.
        connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] { followTheme(); });
    }

protected:
    // The base class paints the card first; drawn before it, the rule would be covered by the
    // card's surface.
    void paintEvent(QPaintEvent *event) override
    {
        DashCard::paintEvent(event);
        if (m_rule)
            QPainter(this).fillRect(QRectF(0, m_rule->y(), width(), 1), DashTokens::of(this).grid());
    }

private:
    // The effect stores a fixed colour, so a repaint alone would keep the old shadow. A dark theme
    // gets a stronger one, alpha 110 against 40.
    void followTheme() { m_shadow->setColor(QColor(0, 0, 0, DashTokens::of(this).dark ? 110 : 40)); }

    QWidget *m_rule = nullptr;
    QGraphicsDropShadowEffect *m_shadow = nullptr;
};

} // namespace

// Adds up the same vertical steps that paintTooltip takes. Two rows without an event make 12 + 16
// + 8 + 36 + 6 + 12 = 90 px; an event with a single short line adds 8 + 1 + 8 + 14 = 31, which
// makes 121.
QSizeF HomeChartOverlay::tooltipSize(const DashChartHover &hover) const
{
    // Only the number of rows matters here and colours don't change it, so the light theme's
    // tokens serve for either theme.
    const int rows = int(tipRows(hover, DashTokens::forDark(false)).size());
    qreal h = kTipPad + 16 + 8 + rows * kTipRow + (rows - 1) * kTipRowGap + kTipPad;
    // The text counts as at least 14 px high, the height of the icon's box, so a short label
    // doesn't cut the icon's room.
    if (hover.event)
        h += 8 + 1 + 8 + std::max<qreal>(14, eventTextHeight(hover.event->label));
    return QSizeF(kTipWidth, h);
}

// Walks down the box with a running y. The painter's state is saved and restored around it, so the
// chart's own pen, brush, font and hints survive the call.
void HomeChartOverlay::paintTooltip(QPainter &p, const QRectF &box, const DashChartHover &hover, const DashTokens &t) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A soft shadow under the card.
    for (int i = 3; i >= 1; --i) {
        // Three translucent shapes are stacked from the widest to the narrowest, each moved 2 px
        // down. Their overlap adds up, so the shade is darkest next to the card and fades outward.
        QColor shade(0, 0, 0, t.dark ? 30 : 12);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), 10 + i, 10 + i);
    }
    p.setPen(QPen(t.grid(), 1));
    p.setBrush(t.surface());
    // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the box.
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    const DashChartData &d = *hover.data;
    // A day past the end of the dates leaves the heading blank, but its 16 px stay reserved, as
    // tooltipSize counts them regardless.
    const QString date = hover.index < d.dates.size() ? fmtDate(d.dates.at(hover.index), "ddd, MMM d").toUpper() : QString();
    const qreal inner = box.width() - 2 * kTipPad;
    ds::drawLine(p, QRectF(box.left() + kTipPad, box.top() + kTipPad, inner, 16),
                 BriskoType::mono(10.5, {.weight = 600, .letterSpacing = 1.05}), t.strongInk(), date);
    qreal y = box.top() + kTipPad + 16 + 8;
    for (const TipRow &row : tipRows(hover, t)) {
        const qreal mid = y + kTipRow / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(row.color);
        if (row.key == TipRow::Key::bar)
            p.drawRoundedRect(QRectF(box.left() + kTipPad, mid - 1, 10, 2), 1, 1);
        else
            p.drawRect(QRectF(box.left() + kTipPad, mid - 0.5, 10, 1));
        const TextStyle valueStyle = BriskoType::mono(12, {.weight = row.strong ? 600 : 400});
        // The value is measured first and the label gets what is left. In a 196 px box a 50 px
        // value leaves 196 - 12 - 50 - 8 - 28 = 98 px for the label.
        const qreal valueWidth = ds::textSize(valueStyle, row.value).width();
        const qreal labelLeft = box.left() + kTipPad + 16;
        ds::drawLine(p, QRectF(labelLeft, y, box.right() - kTipPad - valueWidth - 8 - labelLeft, kTipRow), BriskoType::sans(400, 12),
                     t.muted(), row.label);
        ds::drawLine(p, QRectF(box.right() - kTipPad - valueWidth, y, valueWidth, kTipRow), valueStyle,
                     row.strong ? t.strongInk() : t.muted(), row.value, Qt::AlignRight);
        y += kTipRow + kTipRowGap;
    }
    if (hover.event) {
        // The loop has already moved y one row gap past the last row. Taking those 6 px off the 8
        // px step leaves exactly 8 px above the separator, the distance tooltipSize counts.
        y += 8 - kTipRowGap;
        p.setPen(Qt::NoPen);
        p.setBrush(t.grid());
        p.drawRect(QRectF(box.left(), y, box.width(), 1));
        y += 1 + 8;
        const QColor tone = hover.event->insight ? t.anomaly() : t.softInk();
        ds::drawIcon(p, QRectF(box.left() + kTipPad, y, 14, 14), hover.event->insight ? QStringLiteral("sparkles") : QStringLiteral("flag"), 12, tone);
        p.setFont(BriskoType::sans(500, 11.5).font());
        p.setPen(tone);
        // The 1000 px height keeps the wrapped lines from being cut; the real limit is the box,
        // which was sized with the same font and the same width.
        p.drawText(QRectF(box.left() + kTipPad + 18, y - 1, inner - 18, 1000), Qt::TextWordWrap, hover.event->label);
    }
    p.restore();
}

QWidget *HomeChartOverlay::createAnnotation(const ChartEvent &event, const DashChartData &data, std::function<void()> close,
                                            std::function<void()> act, QWidget *parent) const
{
    // The card becomes a child of the given parent, which therefore deletes it if nobody does so
    // earlier.
    return new HomeAnnotation(event, data, std::move(close), std::move(act), parent);
}

// ---- controls ----------------------------------------------------------------------------------

namespace {

struct LegendEntry {
    QString label;
    bool line;    // the previous period's thin line, else a bar
    int role;     // 0 accent, 1 muted, 2 teal
};

// The one source for the legend's names, width and painting, in drawing order. Without a
// controller the list is empty, so the legend has no width and nothing is painted.
QList<LegendEntry> legendOf(const DashData &data)
{
    QList<LegendEntry> out;
    if (!data.controller)
        return out;
    const HomeDashboardController &c = *data.controller;
    out.append({label(c.chartMetric()), false, 0});
    if (c.compare())
        out.append({QStringLiteral("Previous period"), true, 1});
    if (const auto second = home::effectiveSecondary(c))
        out.append({label(*second), false, 2});
    return out;
}

// Callers pass !line, so bars get the heavier text. Measuring and painting have to pass the same
// flag, or the entries would drift apart.
TextStyle legendStyle(bool strong)
{
    return strong ? BriskoType::sans(600, 12) : BriskoType::sans(400, 12);
}

// The events count after the events button's label; it shrinks with the button.
class CountText : public QWidget, public DashScalable {
public:
    // Lets clicks fall through to the button the count sits on.
    explicit CountText(QWidget *parent = nullptr) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void setCount(int count)
    {
        m_text = QString::number(count);
        fit();
        update();
    }
    QString text() const { return m_text; }
    // The width is rounded up and given 2 px of slack in unscaled units; fit applies the scale
    // afterwards.
    QSize naturalSize() const override { return QSize(int(std::ceil(ds::textSize(style(), m_text).width())) + 2, 16); }
    void setScale(qreal scale) override
    {
        // The lower bound keeps the scale above zero, since paintEvent divides by it.
        m_scale = std::clamp<qreal>(scale, 0.05, 1);
        fit();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.scale(m_scale, m_scale);
        // The painter is scaled already, so the widget's size is divided by the scale to span it
        // fully: at 0.5, a 10 px wide widget is 20 units wide.
        ds::drawLine(p, QRectF(0, 0, width() / m_scale, height() / m_scale), style(), DashTokens::of(this).softInk(), m_text);
    }

private:
    static TextStyle style() { return TextStyle{BriskoType::mono(10.5)}; }
    // The fixed size depends on the text and on the scale, so both setters have to call this.
    void fit()
    {
        const QSize natural = naturalSize();
        setFixedSize(int(std::ceil(natural.width() * m_scale)), int(std::ceil(natural.height() * m_scale)));
    }
    QString m_text;
    qreal m_scale = 1;
};

} // namespace

HomeChartControls::HomeChartControls(DashData data, QWidget *parent) : QWidget(parent), m_data(std::move(data))
{
    m_series = new DashButton(QString(), {}, {.icon = QStringLiteral("chart-line"), .height = 26}, this);
    m_series->setToolTip(QStringLiteral("Second series"));
    // The button is a child of these controls and goes with them, so capturing this directly is
    // enough here.
    m_series->setAction([this] { toggleSeriesMenu(); });
    auto *chevron = new DashIcon(QStringLiteral("chevron-down"), 11, [](const DashTokens &t) { return t.softInk(); });
    chevron->setBox(QSize(12, 12));
    m_series->setTrailing(chevron);
    m_events = new DashButton(QStringLiteral("Events"), {}, {.icon = QStringLiteral("flag"), .height = 26}, this);
    auto *count = new CountText;
    // Kept as a plain QWidget because CountText is local to this source file; refresh casts it
    // back.
    m_count = count;
    m_events->setTrailing(count);
    ds::repaintOnThemeChange(this);
    refresh();
}

void HomeChartControls::setData(DashData data)
{
    m_data = std::move(data);
    refresh();
}

QStringList HomeChartControls::legend() const
{
    QStringList out;
    for (const LegendEntry &e : legendOf(m_data))
        out << e.label;
    return out;
}

// Brings both buttons in line with the data and then lays them out again. It copes with a missing
// controller: the label falls back to its default and the events button is inactive with an empty
// action.
void HomeChartControls::refresh()
{
    HomeDashboardController *c = m_data.controller;
    const std::optional<DashMetric> second = c ? home::effectiveSecondary(*c) : std::nullopt;
    m_series->setLabel(second ? QStringLiteral("vs ") + label(*second) : QStringLiteral("Add series"));
    m_events->setActive(c && c->showEvents());
    // The action holds the controller's pointer, so it is set anew on each refresh and can't keep
    // pointing to the controller of the previous data.
    m_events->setAction(c ? DashControl::Action([c] { c->toggleEvents(); }) : DashControl::Action());
    static_cast<CountText *>(m_count)->setCount(int(home::chartEventsOf(m_data).size()));
    m_events->setTrailing(m_count); // re-measures the button
    m_series->adjustSize();
    m_events->adjustSize();
    // New labels and legend entries change the wanted width, so the parent layout is told first,
    // then the buttons are placed and the painted legend is redrawn beside them.
    updateGeometry();
    place();
    update();
}

// Returns the popup it opened, or null when it closed an open one or has no controller to choose
// for.
HomePopup *HomeChartControls::toggleSeriesMenu()
{
    // The pointer is a QPointer and turns null once the popup is destroyed, so the next call opens
    // a new menu.
    if (m_menu) {
        m_menu->close();
        return nullptr;
    }
    HomeDashboardController *c = m_data.controller;
    if (!c)
        return nullptr;
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const std::optional<DashMetric> second = home::effectiveSecondary(*c);
    QPointer<HomeChartControls> self(this);
    // The rows keep copies of this function, so it watches the controls through a QPointer. The
    // menu is closed before the controller is told about the choice.
    const auto choose = [self, c](std::optional<DashMetric> metric) {
        if (self && self->m_menu)
            self->m_menu->close();
        c->setSecondary(metric);
    };
    column->addWidget(new HomeMenuRow(QStringLiteral("None"), [choose] { choose(std::nullopt); },
                                      {.mark = HomeMenuRow::Mark::tick, .ticked = !second, .height = 48}));
    // The charted metric is left out, as it is the first series already. With no second metric in
    // effect none of these rows is ticked, and the None row is.
    for (DashMetric m : allDashMetrics()) {
        if (m == c->chartMetric())
            continue;
        column->addWidget(new HomeMenuRow(label(m), [choose, m] { choose(m); },
                                          {.mark = HomeMenuRow::Mark::tick, .ticked = second == m, .height = 48}));
    }
    list->setMinimumWidth(200);
    m_menu = HomePopup::open(m_series, list);
    m_menu->setObjectName(QStringLiteral("second-series-menu"));
    return m_menu;
}

// An entry takes a 10 px swatch, a 6 px gap, its text and 12 px after it, so a 50 px text makes 78
// px. paintEvent advances by the same amounts; the last 12 px keep the legend off the series
// button.
qreal HomeChartControls::legendWidth() const
{
    qreal w = 0;
    for (const LegendEntry &e : legendOf(m_data))
        w += 10 + 6 + ds::textSize(legendStyle(!e.line), e.label).width() + 12;
    return w;
}

// The width at full scale. It asks the buttons for their natural sizes, not their size hints, so
// the answer doesn't shrink with the scale that is derived from it.
QSize HomeChartControls::naturalSize() const
{
    const qreal w = legendWidth() + m_series->naturalSize().width() + 6 + m_events->naturalSize().width();
    return QSize(int(std::ceil(w)), 26);
}

void HomeChartControls::setScale(qreal scale)
{
    scale = std::clamp<qreal>(scale, 0.05, 1);
    // An unchanged scale ends here, which saves a further layout request. The clamp keeps the
    // value away from zero, where qFuzzyCompare is of no use.
    if (qFuzzyCompare(scale, m_scale))
        return;
    m_scale = scale;
    m_series->setScale(scale);
    m_events->setScale(scale);
    updateGeometry();
    place();
    update();
}

// The natural size times the scale, rounded up: 401 by 26 at a scale of 0.5 gives 201 by 13.
QSize HomeChartControls::sizeHint() const
{
    const QSize natural = naturalSize();
    return QSize(int(std::ceil(natural.width() * m_scale)), int(std::ceil(natural.height() * m_scale)));
}

void HomeChartControls::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

// Works from the right edge inward: the events button sits flush right and the series button left
// of it. The size hints are taken as they are; only the gap between the two is scaled here, 6 px
// becoming 3 at half size.
void HomeChartControls::place()
{
    const QSize series = m_series->sizeHint();
    const QSize events = m_events->sizeHint();
    const int right = width();
    m_events->setGeometry(right - events.width(), (height() - events.height()) / 2, events.width(), events.height());
    const int gap = int(std::round(6 * m_scale));
    m_series->setGeometry(m_events->x() - gap - series.width(), (height() - series.height()) / 2, series.width(), series.height());
}

void HomeChartControls::paintEvent(QPaintEvent *)
{
    const DashTokens t = DashTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The legend ends where the series button begins, drawn at the row's scale.
    p.translate(std::max<qreal>(0, m_series->x() - legendWidth() * m_scale), 0);
    // The scale comes after the translation, so the offset counts in widget pixels and the drawing
    // that follows in unscaled units.
    p.scale(m_scale, m_scale);
    qreal x = 0;
    const qreal h = height() / m_scale;
    const qreal mid = h / 2.0;
    for (const LegendEntry &e : legendOf(m_data)) {
        const QColor swatch = e.role == 0 ? t.s1() : e.role == 1 ? t.muted() : kTeal;
        p.setPen(Qt::NoPen);
        p.setBrush(swatch);
        p.drawRect(e.line ? QRectF(x, mid - 0.5, 10, 1) : QRectF(x, mid - 1, 10, 2));
        x += 16;
        const qreal w = ds::textSize(legendStyle(!e.line), e.label).width();
        ds::drawLine(p, QRectF(x, 0, w + 1, h), legendStyle(!e.line), e.line ? t.muted() : t.strongInk(), e.label);
        x += w + 12;
    }
}

// ---- body --------------------------------------------------------------------------------------

HomeChartBody::HomeChartBody(DashData data, std::function<void(const ChartEvent &)> onEvent, QWidget *parent)
    : QWidget(parent), m_data(std::move(data)), m_onEvent(std::move(onEvent))
{
    // refresh adds widgets to this stack, so it has to exist before the first call at the end of
    // the constructor.
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    refresh();
}

void HomeChartBody::setData(DashData data)
{
    m_data = std::move(data);
    refresh();
}

// Decides what the tile shows. Chart inputs lead to the chart; otherwise a missing view means
// failed or still loading, and a view without inputs means too few days. The chart and the other
// widget replace each other, so one of the two pointers is null afterwards.
void HomeChartBody::refresh()
{
    const std::optional<DashChartData> inputs = home::chartInputs(m_data);
    if (inputs) {
        DashChartData d = *inputs;
        // The callback has to be set on each refresh, because the chart's data is handed over
        // whole, on the first build as well as on an update.
        d.onEvent = m_onEvent;
        // An existing chart just gets new data. A new one is made on first use and after another
        // state has removed it.
        if (!m_chart) {
            m_chart = new DashChart(std::move(d));
            m_chart->setOverlay(std::make_shared<HomeChartOverlay>());
            m_stack->addWidget(m_chart);
        } else {
            m_chart->setData(std::move(d));
        }
        m_stack->setCurrentWidget(m_chart);
        // The pointer is cleared along with the widget, so the next state without a chart builds
        // its widget from scratch.
        if (m_other) {
            m_other->deleteLater();
            m_other = nullptr;
        }
        m_state = QStringLiteral("chart");
        return;
    }
    QString state;
    QWidget *other = nullptr;
    if (!m_data.view) {
        if (m_data.controller && m_data.controller->series().error) {
            // The message also serves as the state's key, which is compared further down and
            // returned by state().
            state = QStringLiteral("Metrics unavailable. See the message above.");
            other = new DashEmpty(state, QStringLiteral("triangle-alert"));
        } else {
            state = QStringLiteral("loading");
            auto *box = new QWidget;
            auto *inset = new QVBoxLayout(box);
            inset->setContentsMargins(14, 0, 14, 14);
            inset->addWidget(dashSkeleton(std::nullopt, 260, 8));
            other = box;
        }
    } else {
        state = QStringLiteral("Not enough days of data to chart yet.");
        other = new DashEmpty(state, QStringLiteral("chart-line"));
    }
    // The same message or placeholder is showing already, so the present widget stays. The new one
    // never entered the stack or got shown and can be deleted at once.
    if (state == m_state && m_other) {
        delete other;
        return;
    }
    if (m_other)
        m_other->deleteLater();
    m_other = other;
    m_stack->addWidget(other);
    m_stack->setCurrentWidget(other);
    // Clearing the pointer makes chart() return null in these states and has the next chart built
    // anew, overlay included.
    if (m_chart) {
        m_chart->deleteLater();
        m_chart = nullptr;
    }
    m_state = state;
}
