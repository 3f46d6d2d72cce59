/*
 * Compares the ad platforms of a HomeSeries in two ways: a spend share bar over a table of spend
 * and ROAS, and horizontal bars for a single metric. Free functions first reduce the series to
 * lists sorted from high to low, and file-local widgets then paint copies of those lists. The
 * order carries meaning: the list index picks the platform colour in both share bar and table, and
 * the first breakdown entry sets the scale. The painted widgets fix their height from the row
 * count on construction, so new data means new widgets, which rebuild() makes after each setData.
 */
#include "src/features/dashboard/widgets/platform_bodies.h"

#include "src/design/brisko_type.h"
#include "src/design/platform_visuals.h"
#include "src/features/dashboard/widgets/dash_host.h"
#include "src/features/dashboard/widgets/dash_kit.h"
#include "src/features/dashboard/widgets/dash_tokens.h"
#include "src/widgets/ds/campaign_format.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/focus_handover.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

QList<PlatformRow> platformRows(const HomeSeries &series, int days)
{
    QList<PlatformRow> rows;
    for (const PlatformSeries &p : series.loaded()) {
        // A platform without a spend total stays in the list with 0, while a missing ROAS stays
        // empty so that it can be told apart from a real zero.
        PlatformRow row{p, p.total(DashMetric::spend, days).value_or(0), p.total(DashMetric::roas, days), std::nullopt};
        const std::optional<double> prior = p.total(DashMetric::roas, days, days);
        // The change is relative to the earlier ROAS: from 2.0 to 2.5 gives +25. It stays empty if
        // either value is missing or the earlier one is 0, which cannot be divided by. Dividing by
        // the absolute value keeps the sign tied to the direction of the change.
        if (row.roas && prior && *prior != 0)
            row.roasChange = (*row.roas - *prior) / std::abs(*prior) * 100;
        rows.append(std::move(row));
    }
    // The stable sort leaves platforms with equal spend in their loaded order, so they do not swap
    // places, and colours, between rebuilds.
    std::stable_sort(rows.begin(), rows.end(), [](const PlatformRow &a, const PlatformRow &b) { return a.spend > b.spend; });
    return rows;
}

// Gives each row a whole-number weight in thousandths of the total spend, never below 1, so a
// platform without spend still has a segment. Spends of 600, 300 and 0 become 667, 333 and 1.
// Rounding and the minimum mean the sum need not be 1000, so users must divide by the real sum.
QList<int> shareWeights(const QList<PlatformRow> &rows)
{
    double total = 0;
    for (const PlatformRow &r : rows)
        total += r.spend;
    QList<int> weights;
    for (const PlatformRow &r : rows) {
        // A total of 0 would divide by zero. Skipping the division then turns rows that all have
        // zero spend into weights of 1, which gives equal segments.
        const double w = total == 0 ? r.spend * 1000 : r.spend / total * 1000;
        weights.append(std::max(1, int(std::lround(w))));
    }
    return weights;
}

QString roasChangeText(std::optional<double> change)
{
    // A missing change and an infinite or NaN one both read "—". Otherwise 12.34 becomes "+12.3%",
    // and zero carries a plus.
    if (!change || !std::isfinite(*change))
        return QStringLiteral("—");
    return (*change >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212")) + QString::number(std::abs(*change), 'f', 1)
        + QLatin1Char('%');
}

QList<BreakdownEntry> breakdownEntries(const HomeSeries &series, DashMetric metric, int days)
{
    QList<BreakdownEntry> entries;
    for (const PlatformSeries &p : series.loaded()) {
        // Unlike platformRows, this leaves out a platform that does not report the metric; a
        // reported zero is kept.
        if (const auto v = p.total(metric, days))
            entries.append({p.platform, *v});
    }
    // Bars takes the first entry as its scale, so the highest value has to come first.
    std::stable_sort(entries.begin(), entries.end(), [](const BreakdownEntry &a, const BreakdownEntry &b) { return a.value > b.value; });
    return entries;
}

namespace {

// The share bar: 8 high, rounded 4, a segment per row 2 apart, widths by weight.
class ShareBar : public QWidget {
public:
    explicit ShareBar(QList<int> weights) : m_weights(std::move(weights))
    {
        setFixedHeight(8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DashTokens t = DashTokens::of(this);
        const QList<QColor> palette = t.platformSeries();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 4, 4);
        // The segments are plain rectangles; the clip rounds only the outer ends of the bar and
        // leaves the inner edges straight.
        p.setClipPath(clip);
        double sum = 0;
        for (int w : m_weights)
            sum += w;
        // The 2-pixel gaps are taken off before the width is shared out. At 304 wide with three
        // segments, 300 remain, and weights 667, 333 and 1 get about 199.9, 99.8 and 0.3 pixels.
        const qreal room = width() - 2.0 * std::max<qsizetype>(0, m_weights.size() - 1);
        qreal x = 0;
        for (qsizetype i = 0; i < m_weights.size(); ++i) {
            const qreal w = room * m_weights.at(i) / sum;
            // PlatformTable picks its swatch with the same index, which is what links a segment to
            // its row. The palette must hold at least six colours once there are six rows, and a
            // seventh row reuses the first.
            p.fillRect(QRectF(x, 0, w, height()), palette.at(i % 6));
            x += w + 2;
        }
    }

private:
    QList<int> m_weights;
};

// The table of spend, ROAS and Δ ROAS, one 32-high row per platform under a header of eyebrows.
class PlatformTable : public QWidget {
public:
    PlatformTable(QList<PlatformRow> rows, QString currency) : m_rows(std::move(rows)), m_currency(std::move(currency))
    {
        // A header of 16, a gap of 6 and 32 for each row: three rows need 118. paintEvent steps
        // through the same numbers, so change both together.
        setFixedHeight(int(16 + 6 + 32 * m_rows.size()));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DashTokens t = DashTokens::of(this);
        const QList<QColor> palette = t.platformSeries();
        const TextStyle spendStyle = BriskoType::mono(12);
        const TextStyle roasStyle = BriskoType::mono(12, {.weight = 600});
        const TextStyle changeStyle = BriskoType::mono(11, {.weight = 600});
        const TextStyle head = Eyebrow::style(10);
        // All texts are formatted before anything is drawn, because a column's width depends on
        // its widest cell over all rows.
        QStringList spends, roases, changes;
        for (const PlatformRow &r : m_rows) {
            spends << format(DashMetric::spend, r.spend, {.currency = m_currency});
            roases << format(DashMetric::roas, r.roas);
            changes << roasChangeText(r.roasChange);
        }
        // Measures the header along with the cells, so a long header over short values still fits.
        // The extra pixel is slack on top of the rounding up.
        const auto widest = [](const TextStyle &style, QStringList texts, const QString &header, const TextStyle &headStyle) {
            qreal w = ds::textSize(headStyle, header).width();
            for (const QString &s : texts)
                w = std::max(w, ds::textSize(style, s).width());
            return std::ceil(w) + 1;
        };
        const qreal wChange = widest(changeStyle, changes, QStringLiteral("Δ ROAS"), head);
        const qreal wRoas = widest(roasStyle, roases, QStringLiteral("ROAS"), head);
        const qreal wSpend = widest(spendStyle, spends, QStringLiteral("SPEND"), head);
        // Columns are placed from the right edge, 16 apart, and the name gets what is left. At 400
        // wide with columns of 60, 40 and 70, they start at 340, 284 and 198, leaving 182 for the
        // name.
        const qreal xChange = width() - wChange;
        const qreal xRoas = xChange - 16 - wRoas;
        const qreal xSpend = xRoas - 16 - wSpend;
        // In a narrow tile the rest can be negative, so it is held at 0.
        const qreal wName = std::max<qreal>(0, xSpend - 16);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ds::drawLine(p, QRectF(0, 0, wName, 16), head, t.muted(), QStringLiteral("PLATFORM"));
        ds::drawLine(p, QRectF(xSpend, 0, wSpend, 16), head, t.muted(), QStringLiteral("SPEND"), Qt::AlignRight);
        ds::drawLine(p, QRectF(xRoas, 0, wRoas, 16), head, t.muted(), QStringLiteral("ROAS"), Qt::AlignRight);
        ds::drawLine(p, QRectF(xChange, 0, wChange, 16), head, t.muted(), QStringLiteral("Δ ROAS"), Qt::AlignRight);
        qreal y = 16 + 6;
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            const PlatformRow &r = m_rows.at(i);
            p.setPen(QPen(t.grid(), 1));
            // The half pixel centres the 1-pixel line on a pixel row; on a whole coordinate,
            // antialiasing would smear it over two.
            p.drawLine(QPointF(0, y + 0.5), QPointF(width(), y + 0.5));
            p.setPen(Qt::NoPen);
            p.setBrush(palette.at(i % 6));
            // The offsets centre each item in the 32-pixel row: 12 above the 8-pixel swatch and 9
            // above the 14-pixel logo. The name starts at 38, which is 8 past the logo's end at
            // 30.
            p.drawRoundedRect(QRectF(0, y + 12, 8, 8), 2, 2);
            p.drawPixmap(QPointF(16, y + 9), PlatformVisuals::logo(r.series.platform, 14, devicePixelRatioF()));
            ds::drawLine(p, QRectF(38, y, std::max<qreal>(0, wName - 38), 32), BriskoType::sans(600, 12.5), t.strongInk(),
                         label(r.series.platform));
            ds::drawLine(p, QRectF(xSpend, y, wSpend, 32), spendStyle, t.strongInk(), spends.at(i), Qt::AlignRight);
            ds::drawLine(p, QRectF(xRoas, y, wRoas, 32), roasStyle, t.strongInk(), roases.at(i), Qt::AlignRight);
            // Zero counts as good, in line with the plus sign roasChangeText gives it, and a
            // missing change is muted like its dash.
            const QColor tone = !r.roasChange ? t.muted() : (*r.roasChange >= 0 ? t.good() : t.bad());
            ds::drawLine(p, QRectF(xChange, y, wChange, 32), changeStyle, tone, changes.at(i), Qt::AlignRight);
            y += 32;
        }
    }

private:
    QList<PlatformRow> m_rows;
    QString m_currency;
};

// The bars of BreakdownBars, one row per entry with 9 pixels below each.
class Bars : public QWidget {
public:
    Bars(QList<BreakdownEntry> entries, DashMetric metric, QString currency)
        : m_entries(std::move(entries)), m_metric(metric), m_currency(std::move(currency))
    {
        // Each entry takes 27 pixels and the last one keeps its gap below, so three entries need
        // 81. paintEvent advances by the same step.
        setFixedHeight(int(m_entries.size() * (18 + 9)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        ds::repaintOnThemeChange(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DashTokens t = DashTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The first entry is the largest, so it fills its track and the others are shown relative
        // to it. The scale falls back to 1 for an empty list, where first() must not be called,
        // and for a largest value of 0, which would divide by zero.
        const double scale = m_entries.isEmpty() || m_entries.first().value == 0 ? 1 : m_entries.first().value;
        qreal y = 0;
        const qreal barLeft = 100 + 10;
        // The bar gets what is left after 110 for logo and name, a gap of 10 and 56 for the value:
        // 200 pixels in a 376-pixel widget.
        const qreal barWidth = std::max<qreal>(0, width() - barLeft - 10 - 56);
        for (const BreakdownEntry &e : m_entries) {
            p.drawPixmap(QPointF(0, y + 2.5), PlatformVisuals::logo(e.platform, 13, devicePixelRatioF()));
            ds::drawLine(p, QRectF(20, y, 80, 18), BriskoType::sans(600, 12), t.strongInk(), CampaignFormat::platformShort(e.platform));
            const QRectF track(barLeft, y + 2, barWidth, 14);
            p.setPen(Qt::NoPen);
            p.setBrush(t.track());
            p.drawRoundedRect(track, 3, 3);
            // A value of 30 against a largest of 120 fills a quarter of the track. A negative
            // value below a positive largest one is clamped to 0 and shows the bare track.
            const qreal share = std::clamp(e.value / scale, 0.0, 1.0);
            if (share > 0) {
                p.setBrush(t.s1());
                p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * share, track.height()), 3, 3);
            }
            ds::drawLine(p, QRectF(width() - 56, y, 56, 18), BriskoType::mono(11.5, {.weight = 600}), t.strongInk(),
                         format(m_metric, e.value, {.currency = m_currency, .compact = true}), Qt::AlignRight);
            y += 18 + 9;
        }
    }

private:
    QList<BreakdownEntry> m_entries;
    DashMetric m_metric;
    QString m_currency;
};

} // namespace

PlatformsBody::PlatformsBody(DashData data, QWidget *parent) : QWidget(parent), m_data(std::move(data))
{
    // rebuild() adds to this layout, so it has to be created first. It has no margins because the
    // placeholder and the empty state use the whole tile; the real content brings its own margins
    // in an inner widget.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rebuild();
}

void PlatformsBody::setData(DashData data)
{
    m_data = std::move(data);
    rebuild();
}

void PlatformsBody::rebuild()
{
    focus_handover::Handover handover(this); // the keyboard on a row stays on its like
    focus_handover::clearLayout(layout());
    // Cleared before the checks, so rows from earlier data do not survive into the pending state.
    m_rows.clear();
    if (!m_data.view || !m_data.controller) {
        layout()->addWidget(dashPending(m_data, 4));
        return;
    }
    const HomeSeries &series = *m_data.view;
    m_rows = platformRows(series, m_data.controller->range());
    // Only a series without loaded platforms ends here, since a platform with zero spend still
    // yields a row.
    if (m_rows.isEmpty()) {
        layout()->addWidget(new DashEmpty(QStringLiteral("No ad platform reported spend in this range."), QStringLiteral("chart-no-axes-column")));
        return;
    }
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(14, 0, 14, 14);
    column->setSpacing(0);
    // Bar and table are both fed from `m_rows`, in the same order, and this keeps their colours in
    // step.
    column->addWidget(new ShareBar(shareWeights(m_rows)));
    column->addSpacing(12);
    column->addWidget(new PlatformTable(m_rows, series.currency));
    if (series.revenueSource == QLatin1String("shopify")) {
        column->addSpacing(10);
        column->addWidget(dashText(QStringLiteral("Per-platform ROAS is platform-reported. The blended ROAS above uses Shopify revenue."),
                                   [](const DashTokens &t) { return BriskoType::sans(400, 11, {.color = t.muted(), .height = 1.4}); }, 3));
    }
    layout()->addWidget(body);
}

BreakdownBars::BreakdownBars(const HomeSeries &series, DashMetric metric, int days, QWidget *parent)
    : QWidget(parent), m_entries(breakdownEntries(series, metric, days))
{
    // The entries are worked out once, in the initialiser list. Bars receives copies of the
    // entries and the currency, so `series` needs to live only as long as this constructor runs.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (m_entries.isEmpty())
        column->addWidget(new DashEmpty(label(metric) + QStringLiteral(" is not reported by the connected platforms."),
                                        QStringLiteral("chart-no-axes-column")));
    else
        column->addWidget(new Bars(m_entries, metric, series.currency));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

BreakdownBody::BreakdownBody(DashData data, DashMetric metric, QWidget *parent)
    : QWidget(parent), m_data(std::move(data)), m_metric(metric)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rebuild();
}

void BreakdownBody::setData(DashData data)
{
    m_data = std::move(data);
    rebuild();
}

void BreakdownBody::rebuild()
{
    focus_handover::Handover handover(this); // the keyboard on a row stays on its like
    focus_handover::clearLayout(layout());
    // The controller is needed as well as the view, because it supplies the range in days over
    // which the totals are taken.
    if (!m_data.view || !m_data.controller) {
        layout()->addWidget(dashPending(m_data, 3));
        return;
    }
    // The inner widget carries the margins, so the outer layout can stay at zero for the pending
    // placeholder.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(14, 2, 14, 14);
    column->addWidget(new BreakdownBars(*m_data.view, m_metric, m_data.controller->range()));
    layout()->addWidget(body);
}
