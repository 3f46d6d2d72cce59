/*
 * Draws a ranking of entities as bars with a metric switcher and a benchmark marker, and a
 * comparison of two ads or campaigns with a test result and a follow-up button. In each pair the
 * drawing class reads, measures and paints, while the view adds mouse, keyboard, animation and
 * child widgets. `setVisual` reads first, then refreshes what depends on the data and calls
 * `changed` at the end. The ranking caches its sorted rows by metric and colours and counts the
 * rows of long lists on a worker. The comparison takes heights and button position from one layout
 * function.
 */
#include "src/features/agent/widgets/visuals/ranking_views.h"

#include "cloud/work_pools.h"
#include "src/core/text/bidi_isolate.h"
#include "src/design/brisko_type.h"
#include "src/design/theme/active_theme.h"
#include "src/features/agent/models/wire_value.h"
#include "src/widgets/ds/agent/visuals/ad_thumb.h"
#include "src/widgets/ds/agent/visuals/viz_format.h"
#include "src/widgets/ds/agent/visuals/viz_painters.h"
#include "src/widgets/ds/agent/visuals/viz_palette.h"
#include "src/widgets/ds/agent/visuals/viz_pieces.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/item_keys.h"

#include <QKeyEvent>
#include <QFutureWatcher>
#include <QMouseEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace chart_keys;

namespace {

constexpr qreal kPadX = 14;
constexpr qreal kPadY = 12;

// The selected pill is heavier, so `place` measures all pills in that style and their widths stay
// the same when the selection moves.
TextStyle pillStyle(const QColor &c, bool selected) { return BriskoType::sans(selected ? 600 : 500, 11.5, {.color = c}); }
TextStyle rowNameStyle(const QColor &c) { return BriskoType::sans(400, 12.5, {.color = c}); }
TextStyle rowValueStyle(const QColor &c) { return VizFormat::mono(c, 12, 600); }
TextStyle markerStyle(const QColor &c) { return VizFormat::mono(c, 9.5, 400); }

} // namespace

// ---- RankingView ----

RankingView::RankingView(QWidget *parent) : ChartViewOf(parent)
{
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Metric"));
    // Runs from 0 to 1 after a change of metric. `m_moveT` holds the progress, and `paint` mixes
    // the start lengths and marker position with the new ones by it. A tick just repaints, since
    // the height was settled when the metric changed.
    m_move = new QVariantAnimation(this);
    m_move->setStartValue(0.0);
    m_move->setEndValue(1.0);
    m_move->setDuration(280);
    m_move->setEasingCurve(ds::cubic(0.16, 1.0, 0.3, 1.0));
    connect(m_move, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_moveT = v.toReal();
        update();
    });
    // The keyboard cursor reads the pills and the selection through these callbacks and chooses
    // through `select`, so keys and mouse take the same path, animation included.
    m_keys = new item_keys::SegmentCursor(this, {.count = [this] { return int(m_pills.size()); },
                                                 .chosen = [this] { return selected(); },
                                                 .choose = [this](int metric) { select(metric); }});
}

void RankingView::setVisual(const AgentVisual &visual)
{
    // Has to come first: it empties the old counts and caches, and the checks below look at the
    // new rows and metrics.
    read(visual);
    // A long ranking's height needs the rows that have a value of the metric: counted on a
    // worker, every row meanwhile (rows without a value are rare).
    delete m_countWatch;
    // Deleting the old watcher also drops its connection, so a count still running for the
    // previous visual cannot write its result over the new data. The job itself may run to its
    // end, but nobody collects the result.
    m_countWatch = nullptr;
    m_counting = m_rows.size() >= kCountOnWorkerRows && !m_metrics.isEmpty();
    if (m_counting) {
        QStringList keys;
        for (const Metric &metric : std::as_const(m_metrics))
            keys << metric.key;
        auto *watch = new QFutureWatcher<QHash<QString, qsizetype>>(this);
        m_countWatch = watch;
        // Runs back on this object's thread. The counts are stored before `m_counting` is cleared,
        // and `changed` comes last, so the next layout sees the final height in place of the
        // provisional one.
        connect(watch, &QFutureWatcherBase::finished, this, [this, watch] {
            m_counts = watch->future().takeResult();
            m_counting = false;
            m_countWatch = nullptr;
            watch->deleteLater();
            m_counted = {-1, 0};
            changed();
        });
        // Rows and keys are captured by value, so the job does not touch members that a later
        // `setVisual` may replace while it runs.
        watch->setFuture(QtConcurrent::run(&cloud::computePool(), [rows = m_rows, keys] {
            QHash<QString, qsizetype> counts;
            const QString values = QStringLiteral("values");
            for (const QString &key : keys) {
                counts.insert(key, std::count_if(rows.cbegin(), rows.cend(), [&key, &values](const QVariantMap &e) {
                    // The same test as in `ordered`. If the two differed, the reserved height
                    // would not match the number of rows drawn.
                    const std::optional<double> v = AgentVisual::num(AgentVisual::map(e.value(values)).value(key));
                    return v && std::isfinite(*v);
                }));
            }
            return counts;
        }));
    }
    // The switcher is a stop only where there are metrics to switch between.
    setFocusPolicy(m_metrics.size() >= 2 ? Qt::TabFocus : Qt::NoFocus);
    // Lays out at once, with the full row count if the worker is still busy; the handler above
    // calls it again when the counts arrive.
    changed();
}

// Replaces the data and drops all that was derived from it. The chosen metric index is left as it
// is, so a new visual opens on the same position, and `selected` brings it back into range if
// there are fewer metrics now.
void RankingDrawing::read(const AgentVisual &visual)
{
    const QVariantMap &j = visual.json;
    m_metrics.clear();
    for (const QVariantMap &m : maps(j, QStringLiteral("metrics")))
        m_metrics.append({text(m, QStringLiteral("metric")), text(m, QStringLiteral("label")), text(m, QStringLiteral("unit")),
                          text(m, QStringLiteral("good")) == QLatin1String("down")});
    m_rows = maps(j, QStringLiteral("rows"));
    m_benchmarks = map(j, QStringLiteral("benchmarks"));
    m_currency = text(j, QStringLiteral("currency"));
    // The sorted rows are cached by metric and colours, not by data, so without this reset new
    // rows could be hidden behind the old order.
    m_ordered = {};
    m_counted = {-1, 0};
    m_counts.clear();
}

int RankingDrawing::selected() const
{
    if (m_metrics.isEmpty())
        return 0;
    // With a stored index of 3 and two metrics the result is 1. The result is 0 when there are no
    // metrics at all, so callers have to check for that before they use it as an index.
    return std::clamp(m_selected, 0, int(m_metrics.size()) - 1);
}

std::optional<double> RankingDrawing::benchmark() const
{
    if (m_metrics.isEmpty())
        return std::nullopt;
    return num(m_benchmarks, m_metrics[selected()].key);
}

// Builds the sorted and coloured rows on demand and keeps the last result. Colours are part of the
// key because each row stores its final colour, so a theme change leads to a rebuild. The returned
// reference points to the cached member: a call with another metric or palette overwrites it, so
// do not hold on to it across such a call.
const RankingDrawing::Ordered &RankingDrawing::ordered(const VizPalette &palette) const
{
    const int metricIndex = m_metrics.isEmpty() ? -1 : selected();
    const std::pair<QRgb, QRgb> colors{palette.accent.rgba(), palette.borderStrong.rgba()};
    if (m_ordered.metric == metricIndex && m_ordered.colors == colors && metricIndex >= 0)
        return m_ordered;
    Ordered o;
    o.metric = metricIndex;
    o.colors = colors;
    if (metricIndex >= 0) {
        const Metric &metric = m_metrics[metricIndex];
        const std::optional<double> bench = benchmark();
        const QString values = QStringLiteral("values");
        for (const Entity &e : m_rows) {
            const std::optional<double> v = num(map(e, values), metric.key);
            // Entities without a finite value of this metric are left out rather than ranked last.
            // This also keeps NaN away from the sort, whose comparison would break on it.
            if (!v || !std::isfinite(*v))
                continue;
            QColor color = palette.accent;
            if (bench) {
                // Being level with the benchmark counts as meeting it. For a metric where lower is
                // better and a benchmark of 20, both 18 and 20 get the accent colour and 25 the
                // grey one; without a benchmark all rows are in accent.
                const bool meets = metric.lowerIsBetter ? *v <= *bench : *v >= *bench;
                color = meets ? palette.accent : palette.borderStrong;
            }
            o.rows.append({text(e, QStringLiteral("platform")), text(e, QStringLiteral("name")), *v, color});
        }
        // Stable, so entities with equal values keep the order in which they arrived.
        std::stable_sort(o.rows.begin(), o.rows.end(), [&](const Row &a, const Row &b) {
            return metric.lowerIsBetter ? a.value < b.value : a.value > b.value;
        });
        // The benchmark counts towards the maximum, so its marker stays on the track even when no
        // row reaches it. Rows of 80 and 50 with a benchmark of 100 give a scale of 105, bars of
        // about 0.76 and 0.48 and a marker at about 0.95.
        double top = bench.value_or(0);
        for (const Row &r : std::as_const(o.rows))
            top = std::max(top, r.value);
        // Values near the largest double: the scale stays finite, bars at their full length.
        o.scale = std::isfinite(1.05 * top) ? 1.05 * top : top;
        o.fractions.reserve(o.rows.size());
        // The fractions follow the sorted order, one per row. A scale of 0 or less, as when all
        // values are 0, gives bars of no length instead of a division by it.
        for (const Row &r : std::as_const(o.rows))
            o.fractions << (o.scale > 0 ? std::clamp(r.value / o.scale, 0.0, 1.0) : 0.0);
    }
    m_ordered = std::move(o);
    return m_ordered;
}

// The view's versions of these queries supply the palette in effect and then read the same cache
// that `paint` uses.
QList<RankingView::Row> RankingView::rows() const { return ordered(VizPalette::of(this)).rows; }

double RankingView::scale() const { return ordered(VizPalette::of(this)).scale; }

std::optional<double> RankingView::benchmarkPosition() const { return RankingDrawing::benchmarkPosition(VizPalette::of(this)); }

std::optional<qreal> RankingView::markerX() const { return RankingDrawing::markerX(VizPalette::of(this)); }

int RankingView::ringedPill() const { return m_keys->segment(); }

std::optional<double> RankingDrawing::benchmarkPosition(const VizPalette &palette) const
{
    const std::optional<double> bench = benchmark();
    const double s = ordered(palette).scale;
    // The negated comparison guards the division for a ranking whose highest value is 0 or below.
    if (!bench || !(s > 0))
        return std::nullopt;
    return *bench / s;
}

std::optional<qreal> RankingDrawing::markerX(const VizPalette &palette) const
{
    const std::optional<double> position = benchmarkPosition(palette);
    const qreal track = width() - 2 * kPadX - nameColumn - valueColumn - 24;
    if (!position || track <= 0 || ordered(palette).rows.isEmpty())
        return std::nullopt;
    // The marker shares the track of the bars, so the 176 has to stay equal to `nameColumn` + 12,
    // the offset in `barTrack`; otherwise the line drifts away from the bar ends it is compared
    // with.
    return kPadX + 176 + track * *position;
}

QString RankingDrawing::markerLabel() const
{
    if (m_metrics.isEmpty())
        return {};
    return QStringLiteral("acct ") + VizFormat::value(benchmark(), m_metrics[selected()].unit, m_currency);
}

void RankingView::select(int metric)
{
    // Choosing the current metric again returns here too, so a repeated click does not restart the
    // animation.
    if (metric == selected() || metric < 0 || metric >= m_metrics.size())
        return;
    // Start from what is on screen now, also in the middle of a move.
    const QList<qreal> before = ordered(VizPalette::of(this)).fractions;
    QList<qreal> shown;
    for (qsizetype i = 0; i < before.size(); ++i) {
        // Lengths are kept by rank, not by entity: the bar in third place moves from the old third
        // length to the new third length, whoever holds the place. A rank that had no start length
        // is taken at its resting length.
        const bool moving = m_moveT < 1 && i < m_fromFractions.size();
        shown << (moving ? ds::blend(m_fromFractions[i], before[i], m_moveT) : before[i]);
    }
    m_fromFractions = shown;
    const std::optional<qreal> marker = markerX();
    // A marker caught in the middle of a move starts from its present position. If the old metric
    // had no benchmark this is empty, and `paint` puts the new marker straight at its target.
    m_fromMarker = marker && m_fromMarker && m_moveT < 1 ? std::optional(ds::blend(*m_fromMarker, *marker, m_moveT)) : marker;
    // Changed only now, because the lengths and the marker above had to be worked out for the old
    // metric.
    m_selected = metric;
    m_moveT = 0;
    m_move->stop();
    // A hidden view goes straight to the end state, so it does not play an outdated move when it
    // is shown later.
    if (isVisible())
        m_move->start();
    else
        m_moveT = 1;
    // Metrics may have values for different numbers of rows, so the height has to be asked for
    // again and not just the picture.
    changed();
}

qsizetype RankingDrawing::rowCount() const
{
    // Sorted or not, the rows that have a value of the selected metric: no colours needed.
    if (m_ordered.metric == selected() && m_ordered.metric >= 0)
        return m_ordered.rows.size();
    // Layouts ask for the height again and again: a long ranking is counted once per metric.
    if (m_counted.first == selected())
        return m_counted.second;
    // Needs at least one metric to index; `measure` returns before calling this when there is
    // none.
    const QString &key = m_metrics[selected()].key;
    // While the worker counts, all rows are assumed to have a value. This provisional number is
    // not put in `m_counted`, so it cannot outlive the real one.
    if (m_counting)
        return m_rows.size();
    if (const auto counted = m_counts.constFind(key); counted != m_counts.cend())
        return *counted;
    // Shorter rankings are counted here on first use, with the same test for a finite value, and
    // remembered for the selected metric.
    const QString values = QStringLiteral("values");
    const qsizetype count = std::count_if(m_rows.cbegin(), m_rows.cend(), [&key, &values](const Entity &e) {
        const std::optional<double> v = num(map(e, values), key);
        return v && std::isfinite(*v);
    });
    m_counted = {selected(), count};
    return count;
}

// At least 16, the thickness of the bar.
qreal RankingDrawing::rowHeight() const { return std::max<qreal>(16, ds::lineBoxHeight(rowNameStyle(Qt::black))); }

// The switcher takes 26 pixels, but just when there are two metrics or more; the 18 hold the
// benchmark label above the rows. The first row starts at 56 with the switcher and at 30 without
// it.
qreal RankingDrawing::rowsTop() const { return kPadY + (m_metrics.size() >= 2 ? 26 : 0) + 18; }

QRectF RankingDrawing::barTrack(int row) const
{
    const qreal left = kPadX + nameColumn + 12;
    const qreal w = std::max<qreal>(0, width() - 2 * kPadX - nameColumn - valueColumn - 24);
    // The 7 is the gap between rows. `measure` and the row range in `paint` use the same number,
    // so change it in all of them.
    const qreal top = rowsTop() + row * (rowHeight() + 7);
    return QRectF(left, top + (rowHeight() - 16) / 2, w, 16);
}

qreal RankingDrawing::measure(qreal) const
{
    if (m_metrics.isEmpty())
        return 0;
    const qsizetype n = rowCount();
    // There is one gap fewer than rows, and the `max` keeps a ranking without rows from
    // subtracting one. Three rows of 16 below a switcher give 56 + 48 + 14 + 12 = 130.
    return rowsTop() + n * rowHeight() + std::max<qsizetype>(0, n - 1) * 7 + kPadY;
}

void RankingView::relayout() { place(); }

void RankingDrawing::place()
{
    // With fewer than two metrics the list stays empty, and that alone turns off the switcher's
    // painting, clicks and focus ring.
    m_pills.clear();
    if (m_metrics.size() < 2)
        return;
    // The pills sit 2 pixels inside the 26-pixel track that `paint` draws around them, which is
    // why they start at the padding + 2 and are 22 high.
    qreal x = kPadX + 2;
    for (int i = 0; i < m_metrics.size(); ++i) {
        const qreal w = std::ceil(viz::textWidth(pillStyle(Qt::black, true), m_metrics[i].label)) + 20;
        m_pills << QRectF(x, kPadY + 2, w, 22);
        x += w;
    }
}

void RankingView::mouseMoveEvent(QMouseEvent *event)
{
    bool over = false;
    for (const QRectF &pill : std::as_const(m_pills))
        over = over || pill.contains(event->position());
    setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// A press on a pill ends here; any other press goes on to the base class, which would otherwise
// lose it.
void RankingView::mousePressEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_pills.size(); ++i) {
        if (m_pills[i].contains(event->position())) {
            select(i);
            return;
        }
    }
    ChartView::mousePressEvent(event);
}

void RankingView::paintKeys(QPainter &p) const
{
    // The index is checked against the pills because it comes from the cursor object, while the
    // pills are rebuilt on each layout.
    if (const int pill = m_keys->segment(); pill >= 0 && pill < m_pills.size())
        item_keys::paintFocusRing(p, m_pills[pill].adjusted(1, 1, -1, -1), 5, this);
}

void RankingDrawing::paint(QPainter &p, const VizPalette &palette, const QRectF &exposed) const
{
    if (m_metrics.isEmpty())
        return;
    p.setRenderHint(QPainter::Antialiasing);
    viz::paintPanel(p, QRectF(rect()), palette);
    if (!m_pills.isEmpty()) {
        // The track reaches from the padding to 2 pixels past the last pill, so it follows the
        // width of the labels.
        const QRectF track(kPadX, kPadY, m_pills.constLast().right() + 2 - kPadX, 26);
        p.setPen(Qt::NoPen);
        p.setBrush(palette.surfaceMuted);
        p.drawRoundedRect(track, 7, 7);
        for (int i = 0; i < m_pills.size(); ++i) {
            const bool on = i == selected();
            if (on) {
                p.setPen(QPen(palette.border, 1));
                p.setBrush(palette.surface);
                p.drawRoundedRect(m_pills[i].adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
            }
            ds::drawLine(p, m_pills[i], pillStyle(palette.text, on), palette.text, m_metrics[i].label, Qt::AlignHCenter);
        }
    }
    // These references stay valid through the whole paint: `markerX` below asks for the same
    // metric and palette and so gets the cached rows back.
    const Ordered &o = ordered(palette);
    const QList<Row> &shown = o.rows;
    const QList<qreal> &targets = o.fractions;
    const Metric &metric = m_metrics[selected()];
    const qreal rowH = rowHeight();
    const qreal pitch = rowH + 7;
    // Only the rows that meet the exposed area: a ranking may hold thousands.
    const qsizetype first = std::clamp<qsizetype>(qsizetype(std::floor((exposed.top() - rowsTop()) / pitch)), 0, shown.size());
    // With rows starting at 56, a pitch of 23 and an exposed band from 200 to 300, the first index
    // is 6 and the end is 12. The extra row at the end makes sure that a partly exposed one is
    // drawn.
    const qsizetype last = std::clamp<qsizetype>(qsizetype(std::ceil((exposed.bottom() - rowsTop()) / pitch)) + 1, 0, shown.size());
    for (qsizetype i = first; i < last; ++i) {
        const Row &r = shown[i];
        const qreal top = rowsTop() + i * pitch;
        viz::paintLogo(p, QRectF(kPadX, top + (rowH - 13) / 2, 13, 13), r.platform);
        ds::drawLine(p, QRectF(kPadX + 20, top, nameColumn - 20, rowH), rowNameStyle(palette.text), palette.text, r.name);
        // A rank that the previous metric did not have grows from 0.
        const qreal from = i < m_fromFractions.size() ? m_fromFractions[i] : 0;
        const qreal f = m_moveT >= 1 ? targets[i] : ds::blend(from, targets[i], m_moveT);
        viz::Bar::paint(p, barTrack(int(i)), f, r.color, std::nullopt, palette);
        ds::drawLine(p, QRectF(width() - kPadX - valueColumn, top, valueColumn, rowH), rowValueStyle(palette.text), palette.text,
                     VizFormat::value(r.value, metric.unit, m_currency), Qt::AlignRight);
    }
    // `markerX` is empty without a benchmark, without a track and without rows. The last case
    // keeps `shown.size() - 1` below from going negative.
    if (const std::optional<qreal> target = markerX(palette)) {
        const qreal x = m_fromMarker && m_moveT < 1 ? ds::blend(*m_fromMarker, *target, m_moveT) : *target;
        const qreal top = rowsTop() - 16;
        const qreal bottom = rowsTop() + shown.size() * rowH + (shown.size() - 1) * 7;
        const TextStyle label = markerStyle(palette.textFaint);
        const qreal lh = ds::lineBoxHeight(label);
        const QString text = markerLabel();
        // The label is centred on the marker in a box of at least 60 pixels.
        const qreal w = std::max<qreal>(60, viz::textWidth(label, text) + 2);
        ds::drawLine(p, QRectF(x - w / 2, top, w, lh), label, palette.textFaint, text, Qt::AlignHCenter);
        // The dashes in view only, starting on the line's own 6-pixel rhythm.
        const qreal lineTop = top + lh + 2;
        // Rounds down to a whole number of 6-pixel steps from the top of the line. With the line
        // at 50 and an exposed top of 100, drawing starts at 98. Starting at 100 would shift the
        // dashes against those already on screen.
        const qreal from = lineTop + std::max<qreal>(0, std::floor((exposed.top() - lineTop) / 6) * 6);
        const qreal to = std::min(bottom, exposed.bottom() + 6);
        if (to > from) {
            p.save();
            p.translate(x - 0.5, from);
            DashedLinePainter{palette.textFaint, true}.paint(p, QSizeF(1, to - from));
            p.restore();
        }
    }
}

// ---- HeadToHeadView ----

namespace {

// The label column on the left and the gap before each of the two entity columns. At a width of
// 600 an entity column is (600 - 28 - 110 - 24) / 2 = 219 wide, and the two start at 136 and 367.
// This width is worked out again in `headerHeight`, `relayout` and `paint`, which have to agree.
constexpr qreal kLabelColumn = 110;
constexpr qreal kGap = 12;

TextStyle headNameStyle(const QColor &c) { return BriskoType::sans(600, 12.5, {.color = c}); }
TextStyle letterStyle(const QColor &c) { return BriskoType::sans(400, 11, {.color = c}); }
TextStyle winnerStyle(const QColor &c) { return BriskoType::sans(700, 10.5, {.color = c}); }
TextStyle h2hLabelStyle(const QColor &c) { return BriskoType::sans(400, 12.5, {.color = c}); }
TextStyle cellValueStyle(const QColor &c, bool bold) { return VizFormat::mono(c, 12, bold ? 600 : 400); }
TextStyle footerStyle(const QColor &c) { return BriskoType::sans(400, 12, {.color = c}); }
TextStyle buttonStyle(const QColor &c) { return BriskoType::sans(500, 12.5, {.color = c}); }

QString wholeText(const QVariant &value)
{
    // Whole numbers within what a 64-bit integer holds exactly; larger ones keep their own text.
    if (const std::optional<double> n = agent_wire::number(value); n && std::isfinite(*n) && *n == std::floor(*n) && std::abs(*n) < 1e15)
        return QString::number(qint64(*n));
    return agent_wire::text(value);
}

} // namespace

HeadToHeadView::HeadToHeadView(PrefillFn prefill, QWidget *parent) : ChartViewOf(parent), m_prefill(std::move(prefill))
{
    setMouseTracking(true);
    // The thumbnails are handed a finished border colour, so after a theme change they need new
    // props; a repaint alone would keep the old colour.
    connect(&ActiveTheme::instance(), &ActiveTheme::changed, this, &HeadToHeadView::syncThumbs);
}

// The data is read first because focus, accessible name and thumbnails all depend on the winner
// and the entities. The thumbnails have to exist before `changed`, since `relayout` is what
// positions them.
void HeadToHeadView::setVisual(const AgentVisual &visual)
{
    read(visual);
    // The follow-up button is a stop while there is one.
    setFocusPolicy(m_winner ? Qt::TabFocus : Qt::NoFocus);
    setAccessibleName(buttonLabel());
    syncThumbs();
    changed();
}

void HeadToHeadDrawing::read(const AgentVisual &visual)
{
    const QVariantMap &j = visual.json;
    const QList<QVariantMap> entities = maps(j, QStringLiteral("entities"));
    // A comparison needs exactly two entities. Otherwise `measure` returns 0 and `paint` draws
    // nothing, and code that indexes `m_entities` by side checks this flag first.
    m_valid = entities.size() == 2;
    m_entities.clear();
    for (const QVariantMap &e : entities)
        m_entities.append({text(e, QStringLiteral("name")), text(e, QStringLiteral("platform")), text(e, QStringLiteral("imageUrl")),
                           agent_wire::isTrue(e.value(QStringLiteral("isVideo")))});
    m_metrics.clear();
    for (const QVariantMap &r : maps(j, QStringLiteral("rows"))) {
        std::optional<int> better;
        // Here the number has to be exactly 0 or 1, while the winner further down is cut to its
        // whole part first. Without a better side neither value of the row is highlighted.
        if (const std::optional<double> b = num(r, QStringLiteral("better")); b && (*b == 0 || *b == 1))
            better = int(*b);
        m_metrics.append({text(r, QStringLiteral("label")), num(r, QStringLiteral("a")), num(r, QStringLiteral("b")),
                          text(r, QStringLiteral("unit")), better});
    }
    m_level = text(j, QStringLiteral("level"));
    const QVariantMap test = map(j, QStringLiteral("test"));
    // The whole-number part of the winner; anything but 0 or 1 is no winner.
    m_winner.reset();
    if (const std::optional<double> w = num(test, QStringLiteral("winner")); w && std::isfinite(*w)) {
        // Cut, not rounded: 1.9 counts as 1 and 0.7 as 0, while 2 leaves no winner.
        const double whole = std::trunc(*w);
        if (whole == 0 || whole == 1)
            m_winner = int(whole);
    }
    m_confidence = num(test, QStringLiteral("confidence"));
    m_testLabel = text(test, QStringLiteral("label"));
    m_days = wholeText(test.value(QStringLiteral("days")));
    m_impressions = nums(test, QStringLiteral("impressions"));
    m_currency = text(j, QStringLiteral("currency"));
}

void HeadToHeadView::syncThumbs()
{
    // Thumbnails only at ad level; the winner's border in the theme in effect.
    const int wanted = m_valid && isAd() ? 2 : 0;
    while (m_thumbs.size() > wanted)
        delete m_thumbs.takeLast();
    const VizPalette &palette = VizPalette::of(this);
    for (int i = 0; i < wanted; ++i) {
        // An empty optional for the winner equals neither index, so without a result both
        // thumbnails go without a border colour.
        AdThumb::Props props{m_entities[i].imageUrl, m_entities[i].isVideo, 5,
                             m_winner == i ? std::optional(palette.good) : std::nullopt};
        if (i < m_thumbs.size()) {
            m_thumbs[i]->setProps(props);
        } else {
            m_thumbs << new AdThumb(props, this);
            // Qt does not show a child widget that is added to a parent already on screen until it
            // is told to.
            m_thumbs.constLast()->show();
        }
    }
}

QString HeadToHeadDrawing::footer() const
{
    if (!m_confidence || !std::isfinite(*m_confidence))
        return QStringLiteral("Not enough volume to test the difference yet");
    // A confidence is a share from 0 to 1; one out of that range reads at the nearest end.
    const double share = std::clamp(*m_confidence, 0.0, 1.0);
    // Capped from 0.99 on, because 0.996 would round to 100 and claim certainty. 0.95 reads "95".
    const QString pct = share >= 0.99 ? QStringLiteral("≥99") : QString::number(qint64(std::lround(share * 100)));
    QString out = QStringLiteral("Confidence ") + pct + QStringLiteral("% on ") + m_testLabel;
    if (!m_days.isEmpty())
        out += QStringLiteral(" · ") + m_days + QStringLiteral(" days");
    // The volumes are added just when there is one for each side; with any other number this part
    // is left out.
    if (m_impressions.size() == 2) {
        out += QStringLiteral(" · ") + VizFormat::value(m_impressions[0], QStringLiteral("count"), {}, true) + QStringLiteral(" vs ")
               + VizFormat::value(m_impressions[1], QStringLiteral("count"), {}, true) + QStringLiteral(" impressions");
    }
    return out;
}

QString HeadToHeadDrawing::buttonLabel() const
{
    if (!m_winner)
        return {};
    // Names the loser, not the winner: when side 1, shown as B, has won, the button proposes to
    // pause A.
    return QStringLiteral("Propose: pause ") + (*m_winner == 1 ? QStringLiteral("A") : QStringLiteral("B"));
}

QString HeadToHeadDrawing::prompt() const
{
    if (!m_winner || !m_valid)
        return {};
    // With winners limited to 0 and 1, subtracting from 1 gives the other side.
    const Entity &loser = m_entities[1 - *m_winner];
    const Entity &winner = m_entities[*m_winner];
    // Goes to the agent: the names as they are, with no marks for the screen.
    return QStringLiteral("Pause the ") + (isAd() ? QStringLiteral("ad") : QStringLiteral("campaign")) + QStringLiteral(" \"")
           + loser.name + QStringLiteral("\" — it lost the test against \"") + winner.name + QStringLiteral("\".");
}

void HeadToHeadView::propose()
{
    // Hands the text to the callback and changes nothing else here; the button and the keyboard
    // both end up in this method.
    if (m_prefill && m_winner && m_valid)
        m_prefill(prompt());
}

qreal HeadToHeadDrawing::fraction(int row, int side) const
{
    if (row < 0 || row >= m_metrics.size())
        return 0;
    const Metric &m = m_metrics[row];
    const std::optional<double> mine = side == 0 ? m.a : m.b;
    // The larger of the two values fills its track and the other is relative to it: 30 against 40
    // gives 0.75 and 1. If neither is above 0, both bars are empty.
    const double top = std::max(m.a.value_or(0), m.b.value_or(0));
    if (!mine || !(top > 0))
        return 0;
    return std::clamp(*mine / top, 0.0, 1.0);
}

qreal HeadToHeadDrawing::buttonWidth() const
{
    // Padding 10, icon 12, gap 6, label, padding 10. `paint` places icon and label with the same
    // offsets.
    return 10 + 12 + 6 + std::ceil(viz::textWidth(buttonStyle(Qt::black), buttonLabel())) + 10;
}

qreal HeadToHeadDrawing::headerHeight(qreal width) const
{
    const qreal headW = std::max<qreal>(0, (width - 28 - kLabelColumn - 2 * kGap) / 2);
    // The room before the name: a thumbnail of 30 with a gap of 8 for ads, a logo of 13 with a gap
    // of 7 for campaigns.
    const qreal lead = isAd() ? 30 + 8 : 13 + 7;
    qreal h = 0;
    for (const Entity &e : m_entities) {
        // Names wrap to two lines at most, and the taller of the two heads sets the height for
        // both. The `max` below keeps one line for an empty name.
        const qreal name = viz::wrappedHeight(headNameStyle(Qt::black), e.name, headW - lead, 2);
        h = std::max(h, std::max(ds::lineBoxHeight(headNameStyle(Qt::black)), name) + 2 + ds::lineBoxHeight(winnerStyle(Qt::black)) + 2);
    }
    // An ad's header is never lower than its 44-pixel thumbnail, even when both names fit on one
    // line.
    return std::max(h, isAd() ? qreal(44) : qreal(0));
}

// The one place where the heights and the button rectangle are worked out. `measure`, `place`,
// `relayout` and `paint` all call it, so the reserved space, the clickable area and the picture
// come from the same numbers.
HeadToHeadDrawing::Layout HeadToHeadDrawing::layoutFor(qreal width) const
{
    Layout l;
    l.headerHeight = 12 + headerHeight(width) + 10;
    l.rowHeight = 10 + std::max(ds::lineBoxHeight(h2hLabelStyle(Qt::black)), ds::lineBoxHeight(cellValueStyle(Qt::black, true))) + 10;
    const qreal inner = width - 28;
    const qreal sentenceW = viz::textWidth(footerStyle(Qt::black), footer());
    const bool hasButton = m_winner.has_value();
    const qreal buttonW = hasButton ? buttonWidth() : 0;
    // The sentence is measured as a single line here. With 572 pixels inside, a sentence of 420
    // and a button of 150 need 582 with the gap, so the button moves below the text.
    l.footerWrapped = hasButton && sentenceW + 12 + buttonW > inner;
    const qreal sentenceH = viz::wrappedHeight(footerStyle(Qt::black), footer(), l.footerWrapped || !hasButton ? inner : inner - 12 - buttonW);
    qreal top = l.headerHeight + m_metrics.size() * l.rowHeight;
    // Below the sentence the button is aligned left; beside it, it is aligned right and centred on
    // the line, which is at least as high as the 28-pixel button.
    if (l.footerWrapped) {
        l.footerHeight = 10 + sentenceH + 8 + 28 + 10;
        l.button = QRectF(14, top + 10 + sentenceH + 8, buttonW, 28);
    } else {
        const qreal lineH = std::max(sentenceH, hasButton ? qreal(28) : qreal(0));
        l.footerHeight = 10 + lineH + 10;
        if (hasButton)
            l.button = QRectF(width - 14 - buttonW, top + 10 + (lineH - 28) / 2, buttonW, 28);
    }
    return l;
}

qreal HeadToHeadDrawing::measure(qreal width) const
{
    if (!m_valid)
        return 0;
    const Layout l = layoutFor(width);
    return l.headerHeight + m_metrics.size() * l.rowHeight + l.footerHeight;
}

void HeadToHeadDrawing::place()
{
    // `m_button` is what the mouse handlers, the focus ring and `paint` use, so this has to run
    // after each change of width or data. Without a winner the layout leaves the rectangle empty.
    if (m_valid)
        m_button = layoutFor(width()).button;
}

void HeadToHeadView::relayout()
{
    place();
    if (!m_valid)
        return;
    const Layout l = layoutFor(width());
    const qreal headW = std::max<qreal>(0, (width() - 28 - kLabelColumn - 2 * kGap) / 2);
    for (int i = 0; i < m_thumbs.size(); ++i) {
        const qreal left = 14 + kLabelColumn + kGap + i * (headW + kGap);
        // The thumbnails stand on the bottom edge of the header, 10 pixels above the first row, in
        // line with the names that `paint` also aligns there.
        m_thumbs[i]->setGeometry(int(left), int(l.headerHeight - 10 - 44), 30, 44);
    }
}

void HeadToHeadView::mouseMoveEvent(QMouseEvent *event)
{
    const bool over = m_button.contains(event->position());
    // Repaints when the pointer enters or leaves the button, not on each mouse move.
    if (over != m_buttonHovered) {
        m_buttonHovered = over;
        update();
    }
    setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void HeadToHeadView::mousePressEvent(QMouseEvent *event)
{
    if (m_winner && m_button.contains(event->position())) {
        propose();
        return;
    }
    ChartView::mousePressEvent(event);
}

void HeadToHeadView::keyPressEvent(QKeyEvent *event)
{
    if (m_winner && item_keys::actionOf(event) == item_keys::Action::open) {
        // A held key is consumed but does not repeat the action, so one long press sends the
        // prompt once.
        if (!event->isAutoRepeat())
            propose();
        return;
    }
    ChartView::keyPressEvent(event);
}

void HeadToHeadView::paintKeys(QPainter &p) const
{
    if (hasFocus() && m_winner && !m_button.isEmpty())
        item_keys::paintFocusRing(p, m_button, 7, this);
}

void HeadToHeadDrawing::paint(QPainter &p, const VizPalette &palette, const QRectF &) const
{
    if (!m_valid)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    viz::paintPanel(p, QRectF(rect()), palette);
    const Layout l = layoutFor(width());
    const qreal headW = std::max<qreal>(0, (width() - 28 - kLabelColumn - 2 * kGap) / 2);
    // Heads, aligned at the bottom of the header line.
    for (int i = 0; i < 2; ++i) {
        const Entity &e = m_entities[i];
        const qreal left = 14 + kLabelColumn + kGap + i * (headW + kGap);
        const qreal bottom = l.headerHeight - 10;
        qreal x = left;
        const TextStyle name = headNameStyle(palette.text);
        const qreal lead = isAd() ? 30 + 8 : 13 + 7;
        const qreal nameH = std::max(ds::lineBoxHeight(name), viz::wrappedHeight(name, e.name, headW - lead, 2));
        const qreal tagH = ds::lineBoxHeight(winnerStyle(Qt::black)) + 2;
        // The head is built upwards from the bottom, so a one-line name stands level with the
        // second line of its neighbour and the tags below both share a line.
        const qreal columnTop = bottom - (nameH + 2 + tagH);
        if (!isAd())
            viz::paintLogo(p, QRectF(x, columnTop + (ds::lineBoxHeight(name) - 13) / 2, 13, 13), e.platform);
        x += lead;
        viz::paintWrapped(p, QPointF(x, columnTop), headW - lead, name, palette.text, e.name, 2);
        const qreal tagTop = columnTop + nameH + 2;
        if (m_winner == i) {
            // The badge is shrunk whole to fit a narrow column, kept at its left.
            const TextStyle win = winnerStyle(palette.good);
            const qreal natural = 4 + 10 + 4 + viz::textWidth(win, QStringLiteral("WINNER")) + 5;
            const qreal room = headW - lead;
            // A column without room skips the badge, because a painter scale of 0 has no inverse.
            if (room > 0) {
                // The scale is never above 1, so a wide column does not enlarge the badge. A badge
                // of 100 in a room of 60 is drawn at 0.6, and the shift before scaling keeps it
                // centred in the height of the tag line.
                const qreal shrink = std::min<qreal>(1, room / natural);
                p.save();
                p.translate(x, tagTop + tagH * (1 - shrink) / 2);
                p.scale(shrink, shrink);
                const QRectF badge(0, 0, natural, tagH);
                p.setPen(Qt::NoPen);
                p.setBrush(palette.goodSoft);
                p.drawRoundedRect(badge, 4, 4);
                ds::drawIcon(p, QRectF(4, 0, 10, tagH), QStringLiteral("trophy"), 10, palette.good);
                ds::drawLine(p, badge.adjusted(18, 0, -4, 0), win, palette.good, QStringLiteral("WINNER"));
                p.restore();
            }
        } else {
            ds::drawLine(p, QRectF(x, tagTop, headW - lead, tagH), letterStyle(palette.textFaint), palette.textFaint,
                         i == 0 ? QStringLiteral("A") : QStringLiteral("B"));
        }
    }
    // Rows.
    qreal top = l.headerHeight;
    for (int r = 0; r < m_metrics.size(); ++r) {
        const Metric &m = m_metrics[r];
        p.fillRect(QRectF(1, top, width() - 2, 1), palette.grid);
        const QRectF line(14, top + 10, width() - 28, l.rowHeight - 20);
        ds::drawLine(p, QRectF(line.left(), line.top(), kLabelColumn, line.height()), h2hLabelStyle(palette.textMuted),
                     palette.textMuted, m.label);
        for (int side = 0; side < 2; ++side) {
            const qreal left = line.left() + kLabelColumn + kGap + side * (headW + kGap);
            // `better` is independent of the test's winner: the losing side can still lead in
            // single rows.
            const bool better = m.better == side;
            // The value takes 64 pixels at the right of the column, with 8 before it. A column of
            // 219 leaves a bar of 147, and a very narrow one keeps just the number.
            const QRectF track(left, line.center().y() - 3, std::max<qreal>(0, headW - 8 - 64), 6);
            viz::Bar::paint(p, track, fraction(r, side), better ? palette.good : palette.textFaint, std::nullopt, palette);
            ds::drawLine(p, QRectF(left + headW - 64, line.top(), 64, line.height()), cellValueStyle(palette.text, better),
                         palette.text, VizFormat::value(side == 0 ? m.a : m.b, m.unit, m_currency), Qt::AlignRight);
        }
        top += l.rowHeight;
    }
    // Footer.
    p.fillRect(QRectF(1, top, width() - 2, 1), palette.grid);
    const qreal inner = width() - 28;
    const bool hasButton = m_winner.has_value();
    // Has to give the same text width as `layoutFor`, or the sentence would wrap differently from
    // the height reserved for it. It uses the button stored by `place`, so layout has to come
    // before painting.
    const qreal sentenceW = l.footerWrapped || !hasButton ? inner : inner - 12 - m_button.width();
    const qreal sentenceH = viz::wrappedHeight(footerStyle(Qt::black), footer(), sentenceW);
    const qreal lineH = l.footerWrapped ? sentenceH : std::max(sentenceH, hasButton ? qreal(28) : qreal(0));
    viz::paintWrapped(p, QPointF(14, top + 10 + (lineH - sentenceH) / 2), sentenceW, footerStyle(palette.textMuted),
                      palette.textMuted, footer());
    if (hasButton) {
        QColor fill = palette.text;
        if (m_buttonHovered)
            fill = ds::blend(palette.text, palette.textMuted, 0.2);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(m_button, 7, 7);
        ds::drawIcon(p, QRectF(m_button.left() + 10, m_button.top(), 12, m_button.height()), QStringLiteral("sparkles"), 12,
                     palette.surface);
        // The label starts after padding, icon and gap (28 pixels). The right inset is 8 although
        // the width counts 10, which gives the text 2 spare pixels.
        ds::drawLine(p, m_button.adjusted(10 + 12 + 6, 0, -8, 0), buttonStyle(palette.surface), palette.surface, buttonLabel());
    }
}
