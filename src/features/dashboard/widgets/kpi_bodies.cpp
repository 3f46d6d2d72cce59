/*
 * Shows the dashboard's key metrics as a strip of tappable tiles, as a checklist that edits the
 * list, and as a single metric with its sparkline. The controller supplies the chosen metrics and
 * the range in days, the view supplies the numbers. The strip carries its tiles over from one
 * rebuild to the next and refreshes them in place; the checklist and the single metric start
 * afresh and hand the keyboard focus on. The checklist also listens to the controller itself,
 * while the other two are given new data through setData().
 */
#include "src/features/dashboard/widgets/kpi_bodies.h"

#include "src/design/brisko_type.h"
#include "src/design/theme/active_theme.h"
#include "src/features/dashboard/widgets/dash_controls.h"
#include "src/features/dashboard/widgets/dash_kit.h"
#include "src/features/dashboard/widgets/dash_shimmer.h"
#include "src/features/dashboard/widgets/dash_tokens.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/rolling_number.h"

#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The colour is baked into the returned style, so a tile has to set the style again when its
// tokens change; restyle() does that.
TextStyle valueStyle(const DashTokens &t)
{
    return BriskoType::mono(22, {.color = t.strongInk(), .weight = 600, .height = 1.15, .letterSpacing = -0.66});
}

// A card in the tiles' surface and border holding a layout.
QWidget *card(int height, const QMargins &padding, QVBoxLayout **inside)
{
    // The box has no parent until the caller puts it in a layout. The layout handed back through
    // inside belongs to the box, and the caller just adds to it.
    auto *box = new DashCard;
    box->setFixedHeight(height);
    *inside = new QVBoxLayout(box);
    (*inside)->setContentsMargins(padding);
    (*inside)->setSpacing(0);
    return box;
}

} // namespace

// ---- KpiTile -------------------------------------------------------------------------------

QString KpiTile::valueOf(DashMetric metric, const HomeSeries &series, int days)
{
    // Shared by the constructor and refresh(), so a tile's first text and its later ones are
    // formatted alike.
    return format(metric, series.total(metric, days), {.currency = series.currency, .compact = true});
}

KpiTile::KpiTile(DashMetric metric, const HomeSeries &series, int days, bool charted, std::function<void()> onTap,
                 QWidget *parent)
    : QWidget(parent), m_metric(metric), m_charted(charted), m_onTap(std::move(onTap))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label(metric));
    auto *column = new QVBoxLayout(this);
    // The top margin leaves room for the label that paintEvent() draws by hand: it starts at 12
    // and is 16 high, with a gap of 4 below, so the value starts at 32. Change the two together.
    column->setContentsMargins(14, 12 + 16 + 4, 14, 10);
    column->setSpacing(4);
    const DashTokens t = DashTokens::of(this);
    m_value = new RollingText(valueOf(metric, series, days), valueStyle(t));
    // Lets clicks on the number fall through to the tile, which handles press and release itself.
    // The pill and "vs prev" are set the same way.
    m_value->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_value);
    auto *change = new QHBoxLayout;
    change->setSpacing(6);
    m_pill = new DeltaPill(series.deltaPct(metric, days), direction(metric));
    m_pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    change->addWidget(m_pill);
    DsText *prev = dashText(QStringLiteral("vs prev"), [](const DashTokens &k) { return BriskoType::sans(400, 11, {.color = k.muted()}); });
    prev->setAttribute(Qt::WA_TransparentForMouseEvents);
    change->addWidget(prev, 1);
    column->addLayout(change);
    column->addSpacing(2);
    m_spark = new DashSparkline(series.daily(metric, days), DashSparkline::Look::faint, 24);
    column->addWidget(m_spark);
    // Passing this as the context ends the connection when the tile is destroyed. Nothing is
    // animated on a theme change or on the first styling.
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, [this] { restyle(false); });
    restyle(false);
}

// Puts new figures into the existing widgets, so the tile keeps its hover state and its place
// under the pointer. The metric itself cannot change; another metric needs another tile.
void KpiTile::refresh(const HomeSeries &series, int days, bool charted)
{
    m_charted = charted;
    m_value->setText(valueOf(m_metric, series, days));
    m_pill->setDelta(series.deltaPct(m_metric, days), direction(m_metric));
    m_spark->setValues(series.daily(m_metric, days));
    restyle(true);
    // The chart mark and the label's width depend on m_charted and are painted by the tile itself,
    // so it needs a repaint of its own besides the children's updates.
    QWidget::update();
}

QString KpiTile::valueText() const
{
    return m_value->text();
}

void KpiTile::restyle(bool animate)
{
    const DashTokens t = DashTokens::of(this);
    // Remembers which brightness the children were styled for, so that paintEvent() can notice
    // when the tile has come under a different one without a theme signal.
    m_styledDark = t.dark;
    m_value->setStyle(valueStyle(t));
    m_spark->setLook(m_charted ? DashSparkline::Look::accent : DashSparkline::Look::faint);
    // Being charted outranks hovering: a charted tile keeps its border under the pointer, while
    // another one changes to the idle pin border and back.
    const QColor border = m_charted ? t.muted() : (m_hovered ? t.idlePinBorder() : t.tileBorder());
    m_border.setTarget(border, animate);
}

void KpiTile::tap()
{
    if (m_onTap) {
        // Calls a copy, because the callback can lead to a rebuild that drops this tile, and the
        // function object must stay alive until its own call returns.
        const auto onTap = m_onTap;
        onTap();
    }
}

void KpiTile::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    restyle(true);
}

void KpiTile::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    restyle(true);
}

void KpiTile::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press makes the tile the mouse grabber, so the release comes here too. An
    // ignored press would go on to the parent.
    event->accept();
}

void KpiTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the tile cancels the tap, as with an ordinary button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

void KpiTile::paintEvent(QPaintEvent *)
{
    const DashTokens t = DashTokens::of(this);
    if (t.dark != m_styledDark)
        restyle(false); // moved under another brightness (a pinned subtree)
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_border.value(), 1));
    p.setBrush(t.surface());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QRectF line(14, 12, width() - 28, 16);
    // Keeps the label clear of the chart mark: 12 for the icon and 6 for the gap. On a tile 200
    // wide the line runs from 14 to 186, the label ends at 168 and the icon takes 174 to 186.
    const qreal mark = m_charted ? 12 + 6 : 0;
    ds::drawLine(p, line.adjusted(0, 0, -mark, 0), BriskoType::sans(600, 12), t.softInk(), label(m_metric));
    if (m_charted)
        ds::drawIcon(p, QRectF(line.right() - 12, line.top(), 12, line.height()), QStringLiteral("chart-line"), 12, t.softInk());
}

// ---- KpiStrip ------------------------------------------------------------------------------

int KpiStrip::columnsFor(int cellWidth)
{
    // Each limit belongs to the wider layout: 559 gives 2 columns, 560 gives 3, 859 still 3 and
    // 860 gives 6. Six metrics fill their rows completely at each of these counts.
    return cellWidth < 560 ? 2 : (cellWidth < 860 ? 3 : 6);
}

KpiStrip::KpiStrip(DashData data, std::function<void()> onCustomise, int columns, QWidget *parent)
    : QWidget(parent), m_data(std::move(data)), m_columns(columns), m_onCustomise(std::move(onCustomise))
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rebuild();
}

void KpiStrip::setData(DashData data)
{
    m_data = std::move(data);
    rebuild();
}

void KpiStrip::setColumns(int columns)
{
    // An unchanged count returns early, so repeated calls during a resize do not lay the grid out
    // again.
    if (columns == m_columns)
        return;
    m_columns = columns;
    rebuild();
}

// Never more columns than metrics, so four metrics in a six-column strip share the whole width
// instead of leaving two columns empty. The result is 0 without a controller or without metrics,
// which callers must allow for.
int KpiStrip::perRow() const
{
    const int keys = m_data.controller ? int(m_data.controller->config().kpis.size()) : 0;
    return std::min(m_columns, keys);
}

QList<KpiTile *> KpiStrip::tiles() const
{
    return findChildren<KpiTile *>();
}

KpiTile *KpiStrip::tileFor(DashMetric metric) const
{
    // Null has two causes: the metric has no tile, or the guarded pointer was cleared because its
    // tile was destroyed.
    const auto it = m_tiles.constFind(int(metric));
    return it == m_tiles.cend() ? nullptr : it->data();
}

// Works in a fixed order: renew the header if needed, build a new grid and move the reusable tiles
// into it, then retire the old grid and the tiles left over. Retiring the old grid first would
// take the reusable tiles with it. Without a controller the strip stays as it was.
void KpiStrip::rebuild()
{
    HomeDashboardController *controller = m_data.controller;
    if (!controller)
        return;
    const bool editing = controller->editing();
    const int days = controller->range();
    // The header depends on the editing state and the range alone, so it survives other rebuilds,
    // along with any focus on its button.
    if (!m_header || editing != m_editing || days != m_days) {
        if (m_header) {
            // Hiding takes the old header out of the layout's space at once. Its deletion waits
            // for the event loop, since a click on its own button may have led here.
            m_header->hide();
            m_header->deleteLater();
        }
        m_editing = editing;
        m_days = days;
        m_header = new QWidget(this);
        m_header->setFixedHeight(24);
        auto *row = new QHBoxLayout(m_header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        if (editing) {
            row->addWidget(new DashIcon(QStringLiteral("grip-vertical"), 14, [](const DashTokens &k) { return k.softInk(); }));
            row->addSpacing(8);
        }
        row->addWidget(new Eyebrow(QStringLiteral("KEY METRICS · LAST %1 DAYS").arg(days), 10.5), 1);
        m_customise = new DashButton(QStringLiteral("Customise metrics"), m_onCustomise,
                                     {.icon = QStringLiteral("sliders-horizontal"), .height = 24});
        row->addWidget(m_customise);
        // Index 0 keeps a renewed header above the grid, which may already be in the column.
        m_column->insertWidget(0, m_header);
    }

    const QList<DashMetric> keys = controller->config().kpis;
    // At least 1, because per is the divisor that turns an index into a row and a column below.
    const int per = std::max(1, perRow());
    // The old grid is set aside, still alive, until its tiles have been moved. With no metrics
    // m_grid stays null and the strip shows just its header.
    QWidget *old = m_grid;
    m_grid = nullptr;
    // Collects the tiles used in this pass. Whatever is in m_tiles but not in here at the end is
    // deleted.
    QHash<int, QPointer<KpiTile>> kept;
    if (!keys.isEmpty()) {
        m_grid = new QWidget(this);
        auto *grid = new QGridLayout(m_grid);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(12);
        // Equal stretch keeps the columns equally wide, also where the last row is short: with
        // four metrics in three columns the fourth takes a third of the width.
        for (int c = 0; c < per; ++c)
            grid->setColumnStretch(c, 1);
        const DashTokens t = DashTokens::of(this);
        Q_UNUSED(t)
        for (int i = 0; i < keys.size(); ++i) {
            const DashMetric metric = keys.at(i);
            QWidget *cell = nullptr;
            if (m_data.view) {
                // Gives null both for a metric that had no tile and for a tile already destroyed;
                // either way a new one is made.
                KpiTile *tile = m_tiles.value(int(metric));
                const bool charted = controller->chartMetric() == metric;
                if (tile) {
                    // Moves the tile out of the old grid before that grid is deleted, as a parent
                    // destroys its children.
                    tile->setParent(m_grid);
                    tile->refresh(*m_data.view, days, charted);
                } else {
                    // The tile can still be tapped after the controller has gone, so the callback
                    // checks a guarded pointer.
                    QPointer<HomeDashboardController> owner(controller);
                    tile = new KpiTile(metric, *m_data.view, days, charted, [owner, metric] {
                        if (owner)
                            owner->setChartMetric(metric);
                    });
                }
                kept.insert(int(metric), tile);
                cell = tile;
            } else if (controller->series().error) {
                QVBoxLayout *inside = nullptr;
                cell = card(104, QMargins(14, 12, 14, 10), &inside);
                inside->addWidget(dashText(label(metric), [](const DashTokens &k) { return BriskoType::sans(600, 12, {.color = k.softInk()}); }));
                inside->addSpacing(6);
                inside->addWidget(dashText(QStringLiteral("—"), [](const DashTokens &k) {
                    return BriskoType::mono(22, {.color = k.muted(), .weight = 600});
                }));
                inside->addStretch();
            } else {
                QVBoxLayout *inside = nullptr;
                cell = card(104, QMargins(14, 14, 14, 14), &inside);
                inside->addWidget(dashSkeleton(60, 9, 4));
                inside->addSpacing(10);
                inside->addWidget(dashSkeleton(90, 20, 5));
                inside->addSpacing(10);
                inside->addWidget(dashSkeleton(40, 9, 4));
                inside->addStretch();
            }
            // Fills row by row in the configured order: with three per row, index 4 lands in row
            // 1, column 1.
            grid->addWidget(cell, i / per, i % per, Qt::AlignTop);
            // Qt hides a widget when its parent changes, so a reused tile would stay invisible
            // without this.
            cell->show();
        }
        m_column->addWidget(m_grid);
    }
    if (old) {
        // Reused tiles have moved to the new grid; what is left goes (later: a tile may be the
        // one whose tap led here).
        m_column->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    // Tiles of metrics no longer shown go.
    for (auto it = m_tiles.cbegin(); it != m_tiles.cend(); ++it) {
        // A dropped tile is still a child of the old grid and may be destroyed along with it
        // first. Qt then discards the tile's own pending deletion, so it is destroyed once. When
        // the view goes away, no tile is kept.
        if (!kept.contains(it.key()) && it.value())
            it.value()->deleteLater();
    }
    m_tiles = std::move(kept);
}

// ---- MetricsChecklist ----
namespace {
// The suggestion note: the agent's mark and the sentence, on the accent tint.
class SuggestionNote : public QWidget {
public:
    explicit SuggestionNote(const QString &text)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 10, 8);
        row->setSpacing(8);
        // Aligned to the top, so the icon stays beside the first line when the sentence wraps.
        row->addWidget(new DashIcon(QStringLiteral("sparkles"), 13, [](const DashTokens &t) { return t.s1(); }), 0, Qt::AlignTop);
        row->addWidget(dashText(text, [](const DashTokens &t) { return BriskoType::sans(500, 11.5, {.color = t.strongInk(), .height = 1.4}); }, 4), 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DashTokens t = DashTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor border = t.s1();
        border.setAlphaF(0.35f);
        p.setPen(QPen(border, 1));
        p.setBrush(t.s1Fill());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
};

// "Saved to this client for every member" under a hairline.
class FooterNote : public QWidget {
public:
    FooterNote()
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(6);
        row->addWidget(new DashIcon(QStringLiteral("users"), 12, [](const DashTokens &t) { return t.softInk(); }));
        row->addWidget(dashText(QStringLiteral("Saved to this client for every member"),
                                [](const DashTokens &t) { return BriskoType::sans(400, 11.5, {.color = t.softInk()}); }), 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(QPen(DashTokens::of(this).grid(), 1));
        p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    }
};
} // namespace

// Returns the list after the change, or nothing when the change is not allowed: the last metric
// cannot be removed and a full list cannot grow. Removal is looked at first, so a full list can
// still be reduced. rebuild() uses it to decide whether a row can be clicked, toggle() to make the
// change, so both follow the same rule.
std::optional<QList<DashMetric>> MetricsChecklist::toggled(const QList<DashMetric> &keys, DashMetric metric)
{
    QList<DashMetric> next = keys;
    if (keys.contains(metric)) {
        if (keys.size() <= 1)
            return std::nullopt;
        next.removeAll(metric);
        return next;
    }
    if (keys.size() >= DashboardConfig::kMaxKpis)
        return std::nullopt;
    next.append(metric);
    return next;
}

// Tells two kinds of absence apart: a series that does not report the metric gives "n/a", while no
// series at all goes to format() without a value and with an empty currency.
QString MetricsChecklist::valueText(DashMetric metric, const std::optional<HomeSeries> &series, int days)
{
    if (series && !series->reports(metric))
        return QStringLiteral("n/a");
    return format(metric, series ? series->total(metric, days) : std::nullopt,
                  {.currency = series ? series->currency : QString(), .compact = true});
}

namespace {
// One row of the checklist: a tick box, the label, the "SUGGESTED" tag and the value.
class ChecklistRow : public DashControl {
public:
    ChecklistRow(DashMetric metric, bool key, bool suggested, bool dimmed, QString value, Action action)
        : m_metric(metric), m_key(key), m_suggested(suggested), m_dimmed(dimmed), m_value(std::move(value))
    {
        setAction(std::move(action));
        setAccessibleName(label(metric));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Matches the checklist around it: 300 wide less a margin of 4 at each side gives 292, and the
    // scroll area's height counts 32 for each row.
    QSize naturalSize() const override { return QSize(292, 32); }
    bool isKey() const { return m_key; }
    bool isDimmed() const { return m_dimmed; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DashTokens t = DashTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Set before anything is drawn, so the box, the label and the value fade together.
        if (m_dimmed)
            p.setOpacity(0.45);
        // A row without an action gives no hover feedback, which shows that a click will do
        // nothing.
        if (isHovered() && hasAction()) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.hoverFill());
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        const QRectF box(8, (height() - 14) / 2.0, 14, 14);
        if (m_key) {
            p.setPen(QPen(t.s1(), 1.5));
            p.setBrush(t.s1());
            // The inset is half the 1.5 pen, so the stroke stays within the 14 px box.
            p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
            ds::drawIcon(p, box, QStringLiteral("check"), 10, Qt::white);
        } else {
            p.setPen(QPen(t.idlePinBorder(), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
        }
        const TextStyle valueStyle = BriskoType::mono(11);
        const qreal valueWidth = ds::textSize(valueStyle, m_value).width();
        // right is the left edge of what has been placed so far and moves leftwards: value, tag,
        // then label. In a row 292 wide with a value of 40 it is 244; a tag of 60 with its gap of
        // 8 brings it to 176, and the label gets 32 to 168.
        qreal right = width() - 8 - valueWidth;
        ds::drawLine(p, QRectF(right, 0, valueWidth + 1, height()), valueStyle, t.muted(), m_value, Qt::AlignRight);
        // A metric that is already ticked needs no suggestion, and its label gets the room
        // instead.
        if (m_suggested && !m_key) {
            const TextStyle tag = BriskoType::mono(9, {.weight = 700});
            const qreal tw = ds::textSize(tag, QStringLiteral("SUGGESTED")).width() + 10;
            right -= 8 + tw;
            const QRectF tagBox(right, (height() - 16) / 2.0, tw, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(t.s1Fill());
            p.drawRoundedRect(tagBox, 4, 4);
            ds::drawLine(p, tagBox, tag, t.s1(), QStringLiteral("SUGGESTED"), Qt::AlignHCenter);
        }
        // The width is held at zero or above, since a long value and a tag could leave nothing for
        // the label.
        ds::drawLine(p, QRectF(8 + 14 + 10, 0, std::max<qreal>(0, right - 8 - 32), height()), BriskoType::sans(500, 12.5),
                     t.strongInk(), label(m_metric));
    }

private:
    DashMetric m_metric;
    bool m_key;
    bool m_suggested;
    bool m_dimmed;
    QString m_value;
};
} // namespace

MetricsChecklist::MetricsChecklist(DashData data, QList<DashMetric> suggested, DashHost host, QWidget *parent)
    : QWidget(parent), m_data(std::move(data)), m_suggested(std::move(suggested)), m_host(std::move(host))
{
    setFixedWidth(300);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_data.controller) {
        // The slot reads the controller through a guarded pointer, and the connection ends with
        // the checklist.
        QPointer<HomeDashboardController> controller(m_data.controller);
        connect(m_data.controller, &HomeDashboardController::changed, this, [this, controller] {
            if (!controller)
                return;
            // Takes fresh data from the controller but keeps the campaigns it was given. The
            // suggestions also stay as they were at construction.
            m_data = DashData::of(*controller, m_data.campaigns);
            rebuild();
        });
    }
    rebuild();
}

QString MetricsChecklist::counterText() const
{
    const int n = m_data.controller ? int(m_data.controller->config().kpis.size()) : 0;
    return QStringLiteral("%1 / %2").arg(n).arg(DashboardConfig::kMaxKpis);
}

QString MetricsChecklist::suggestionText() const
{
    if (m_suggested.isEmpty())
        return {};
    QStringList labels;
    for (DashMetric m : m_suggested)
        labels << label(m);
    return QStringLiteral("Suggested from your campaign objectives: ") + labels.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QWidget *MetricsChecklist::rowFor(DashMetric metric) const
{
    // rebuild() adds one row per metric in the order of allDashMetrics(), so a metric's position
    // there is also its row. Before the rows exist, or without a controller, the bounds check
    // gives null.
    const int i = int(allDashMetrics().indexOf(metric));
    return i >= 0 && i < m_rows.size() ? m_rows.at(i) : nullptr;
}

void MetricsChecklist::toggle(DashMetric metric)
{
    HomeDashboardController *controller = m_data.controller;
    if (!controller)
        return;
    // Works from the configuration as it is now, not as it was when the row was built, so a change
    // that is no longer allowed is dropped.
    const auto next = toggled(controller->config().kpis, metric);
    if (!next)
        return;
    // Does not touch the rows. The ticks and the counter are redrawn when the controller emits
    // changed and rebuild() runs.
    dashSave(this, *controller, controller->config().copyWith({.kpis = *next}), m_host);
}

void MetricsChecklist::rebuild()
{
    focus_handover::Handover handover(this); // the keyboard on a row stays on its like
    auto *column = static_cast<QVBoxLayout *>(layout());
    focus_handover::clearLayout(column);
    // The row pointers go together with the widgets just cleared; without a controller the list
    // then stays empty.
    m_rows.clear();
    HomeDashboardController *controller = m_data.controller;
    if (!controller)
        return;
    const QList<DashMetric> keys = controller->config().kpis;

    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 12, 12, 8);
    headerRow->addWidget(dashText(QStringLiteral("Key metrics"), [](const DashTokens &t) { return BriskoType::sans(700, 13.5, {.color = t.strongInk()}); }), 1);
    headerRow->addWidget(dashText(counterText(), [](const DashTokens &t) { return BriskoType::mono(10.5, {.color = t.softInk()}); }));
    column->addWidget(header);

    if (!m_suggested.isEmpty()) {
        auto *note = new QWidget;
        auto *noteRow = new QHBoxLayout(note);
        noteRow->setContentsMargins(12, 0, 12, 8);
        auto *box = new SuggestionNote(suggestionText());
        noteRow->addWidget(box);
        column->addWidget(note);
    }

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *list = new QWidget;
    list->setAutoFillBackground(false);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(4, 0, 4, 0);
    rows->setSpacing(0);
    const int days = controller->range();
    for (DashMetric metric : allDashMetrics()) {
        const bool key = keys.contains(metric);
        const bool full = keys.size() >= DashboardConfig::kMaxKpis;
        // Inert and dimmed are not the same. An unticked row in a full list is both, while the
        // last ticked metric cannot be clicked but keeps its full strength, because it is in use.
        const bool inert = !toggled(keys, metric).has_value();
        DashControl::Action action;
        if (!inert)
            action = [this, metric] { toggle(metric); };
        auto *row = new ChecklistRow(metric, key, m_suggested.contains(metric), !key && full,
                                     valueText(metric, m_data.view, days), std::move(action));
        rows->addWidget(row);
        m_rows.append(row);
    }
    scroll->setWidget(list);
    // As high as the rows need, up to 340: eight rows take 256, while twelve would need 384 and so
    // scroll.
    scroll->setFixedHeight(std::min(340, 32 * int(allDashMetrics().size())));
    column->addWidget(scroll);

    column->addSpacing(6);
    // Placed in the outer column and not in the list, so the note stays in sight while the rows
    // scroll.
    auto *footer = new FooterNote;
    column->addWidget(footer);
}

// ---- MetricBody ----------------------------------------------------------------------------

MetricBody::MetricBody(DashData data, DashMetric metric, bool tall, QWidget *parent)
    : QWidget(parent), m_data(std::move(data)), m_metric(metric), m_tall(tall)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rebuild();
}

void MetricBody::setData(DashData data)
{
    m_data = std::move(data);
    rebuild();
}

DashSparkline *MetricBody::sparkline() const
{
    // Looks the sparkline up at each call, as a stored pointer would go stale with the next
    // rebuild().
    return findChild<DashSparkline *>();
}

void MetricBody::rebuild()
{
    focus_handover::Handover handover(this); // the keyboard on a row stays on its like
    auto *column = static_cast<QVBoxLayout *>(layout());
    focus_handover::clearLayout(column);
    // Both are needed: the view holds the figures and the controller the number of days they are
    // totalled over.
    if (!m_data.view || !m_data.controller) {
        column->addWidget(dashPending(m_data, 2));
        return;
    }
    // The reference points into m_data, which setData() replaces, so the figures are worked out
    // here and no callback holds on to the series.
    const HomeSeries &series = *m_data.view;
    const int days = m_data.controller->range();
    auto *body = new QWidget;
    auto *inside = new QVBoxLayout(body);
    inside->setContentsMargins(14, 0, 14, 12);
    inside->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    const QString value = format(m_metric, series.total(m_metric, days), {.currency = series.currency, .compact = true});
    row->addWidget(dashText(value, [](const DashTokens &t) {
        return BriskoType::mono(26, {.color = t.strongInk(), .weight = 600, .letterSpacing = -0.78});
    }));
    row->addWidget(new DeltaPill(series.deltaPct(m_metric, days), direction(m_metric)), 0, Qt::AlignVCenter);
    row->addStretch();
    inside->addLayout(row);
    // The sparkline's height is the one thing that m_tall changes in this layout.
    inside->addWidget(new DashSparkline(series.daily(m_metric, days), DashSparkline::Look::accent, m_tall ? 110 : 44));
    column->addWidget(body);
}
