/*
 * Turns the dashboard's data into plain values for the home page: grid rows, header and tile
 * texts, filter sets, chart inputs and a list of blockers. The functions keep no state and touch
 * no widget; each builds its result from its arguments and returns it. An empty platform filter
 * means that all platforms show, and the filter functions rely on that one meaning. For the chart,
 * chartInputs gathers values and dates and calls effectiveSecondary and chartEventsOf, while
 * changeBody ends its text with impactText. Functions taking DashData read through its controller
 * pointer, so that must be set wherever they use it.
 */
#include "src/features/dashboard/screens/home/home_layout.h"

#include "src/core/text/bidi_isolate.h"
#include "src/features/campaigns/models/campaign.h"
#include "src/features/dashboard/controllers/dash_data.h"
#include "src/features/dashboard/models/widget_prompt.h"
#include "src/features/integrations/models/integration.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace home {

namespace {

// Adds an "s" for any count but 1, so 0 gives "0 platforms"; it suits only words with a regular
// plural.
QString plural(int count, const QString &word)
{
    return QString::number(count) + QLatin1Char(' ') + word + (count == 1 ? QString() : QStringLiteral("s"));
}

// The C locale keeps month names in English whatever the system language, in line with the fixed
// English texts around them.
QString mmmd(const QDate &date)
{
    return QLocale::c().toString(date, QStringLiteral("MMM d"));
}

QString rangeLabel(int range)
{
    return QString::number(range) + QLatin1Char('d');
}

} // namespace

// Fills rows greedily in the given order and never moves a later tile back into a gap. Spans 8, 4,
// 6 give one full row (8 + 4 = 12) and a second row holding the 6.
QList<GridRow> packRows(const QList<DashWidget> &widgets, bool narrow, bool addTile)
{
    QList<GridRow> rows;
    // Starting as if a row were full makes the first widget open a row, so rows.last() below is
    // never called on an empty list.
    int count = kColumns;
    for (const DashWidget &w : widgets) {
        // A stored span outside 1 to 12 is pulled into range; without the upper limit a tile could
        // be wider than its row.
        const int span = narrow ? kColumns : std::clamp(w.span, 1, kColumns);
        if (count + span > kColumns) {
            rows.append(GridRow{});
            count = 0;
        }
        rows.last().tiles.append({w, span});
        count += span;
    }
    if (addTile) {
        const int span = narrow ? kColumns : 4;
        // With 8 columns used the add tile's 4 still fit (8 + 4 = 12); with 9 used it opens its
        // own row. The isEmpty test guards rows.last(), and with no widgets the add tile gets a
        // row of its own.
        if (!rows.isEmpty() && count + span <= kColumns)
            rows.last().addSpan = span;
        else
            rows.append(GridRow{{}, span});
    }
    return rows;
}

int tileWidth(int gridWidth, int span)
{
    // Adding one gap to the grid gives each column an equal share including its gap, and the last
    // subtraction removes the tile's own trailing gap. For a grid of 1188 and span 4: 1200 * 4 /
    // 12 - 12 = 388, and three such tiles with two gaps of 12 make 1188 again. Multiplying before
    // dividing keeps the rounding loss below one pixel.
    return (gridWidth + kGap) * span / kColumns - kGap;
}

std::optional<QList<DashWidget>> dropOnto(const QList<DashWidget> &widgets, const QString &dragged, const QString &target)
{
    const auto indexOf = [&](const QString &id) {
        for (int i = 0; i < widgets.size(); ++i) {
            if (widgets.at(i).id == id)
                return i;
        }
        return -1;
    };
    const int from = indexOf(dragged);
    const int to = indexOf(target);
    if (from < 0 || to < 0 || from == to)
        return std::nullopt;
    QList<DashWidget> out = widgets;
    const DashWidget moved = out.takeAt(from);
    // `to` was found before the removal and is used unchanged, which gives both directions.
    // Dropping A on C in A, B, C leaves B, C and inserts at 2: B, C, A. Dropping C on A inserts at
    // 0: C, A, B. The index is at most the shortened list's size, so the insert stays in range.
    out.insert(to, moved);
    return out;
}

DashboardConfig resetToDefault(const DashboardConfig &config)
{
    return config.copyWith({.widgets = DashboardConfig::defaultWidgets(), .kpis = DashboardConfig::defaultKpis()});
}

QString metaLine(const QString &description, const std::optional<HomeSeries> &loaded, const QList<Campaign> &campaigns)
{
    QStringList parts;
    if (!description.isEmpty())
        parts << bidi::isolate(description);
    // A set, so that several campaigns or series of one platform count once.
    QSet<AdPlatform> platforms;
    if (loaded) {
        for (const PlatformSeries &p : loaded->platforms)
            platforms.insert(p.platform);
    } else {
        for (const Campaign &c : campaigns)
            platforms.insert(c.platform);
    }
    if (!platforms.isEmpty())
        parts << plural(int(platforms.size()), QStringLiteral("platform"));
    // The active count comes from the campaigns whether or not the series has loaded, and is shown
    // even at 0.
    int active = 0;
    for (const Campaign &c : campaigns) {
        if (c.status == EntityStatus::active && !c.isCampaignGroup)
            ++active;
    }
    parts << plural(active, QStringLiteral("active campaign"));
    return parts.join(QStringLiteral(" · "));
}

QString refreshLabel(const std::optional<HomeSeries> &loaded)
{
    if (!loaded)
        return QStringLiteral("Refresh data");
    return QStringLiteral("Refresh data (as of ") + QLocale::c().toString(loaded->cachedAt.toLocalTime(), QStringLiteral("HH:mm")) +
           QLatin1Char(')');
}

QList<AdPlatform> filterPlatforms(const std::optional<HomeSeries> &loaded)
{
    // A list with a contains check rather than a set, because a QSet would lose the order of the
    // series.
    QList<AdPlatform> out;
    if (!loaded)
        return out;
    for (const PlatformSeries &p : loaded->platforms) {
        if (!out.contains(p.platform))
            out.append(p.platform);
    }
    return out;
}

QString filterLabel(const QSet<AdPlatform> &filter, const QList<AdPlatform> &available)
{
    // A filter as large as the offered list reads as all, so with a single platform on offer the
    // label is "All platforms" and not that platform's name.
    if (filter.isEmpty() || filter.size() == available.size())
        return QStringLiteral("All platforms");
    if (filter.size() == 1)
        return label(*filter.cbegin());
    return plural(int(filter.size()), QStringLiteral("platform"));
}

QList<AdPlatform> shownPlatforms(const QSet<AdPlatform> &filter, const QList<AdPlatform> &available)
{
    if (filter.isEmpty())
        return available;
    // Walking `available` instead of the filter gives the logos a stable order and drops filter
    // entries that are not on offer.
    QList<AdPlatform> out;
    for (AdPlatform p : available) {
        if (filter.contains(p))
            out.append(p);
    }
    return out;
}

bool filterTicks(const QSet<AdPlatform> &filter, AdPlatform platform)
{
    return filter.isEmpty() || filter.contains(platform);
}

QSet<AdPlatform> filterToggled(const QSet<AdPlatform> &filter, const QList<AdPlatform> &available, AdPlatform platform)
{
    // An empty filter is first written out as the full set, since there would be nothing to remove
    // from it. With A, B, C on offer and no filter, toggling B gives A, C; toggling B again
    // completes the set and returns the empty filter.
    QSet<AdPlatform> next = filter.isEmpty() ? QSet<AdPlatform>(available.cbegin(), available.cend()) : filter;
    if (filterTicks(filter, platform))
        next.remove(platform);
    else
        next.insert(platform);
    bool all = true;
    for (AdPlatform p : available)
        all = all && next.contains(p);
    // Both ends collapse to the empty filter: unticking the last ticked row therefore shows all
    // platforms again, not none.
    if (all || next.isEmpty())
        return {};
    return next;
}

bool offersOnly(const QSet<AdPlatform> &filter, const QList<AdPlatform> &available, AdPlatform platform)
{
    // Hidden where it would change nothing: with fewer than two platforms, or on the row that is
    // already the sole one selected.
    return available.size() >= 2 && !(filter.size() == 1 && filter.contains(platform));
}

QSet<AdPlatform> onlyFilter(const QList<AdPlatform> &available, AdPlatform platform)
{
    if (available.size() <= 1)
        return {};
    return {platform};
}

QString chartSpan(const std::optional<HomeSeries> &view, int range)
{
    // Dates are shown only when both the day count and the date list reach the range, which also
    // keeps n - range from going negative. With 90 dates and a range of 30 the label runs from
    // index 60 to 89, both included.
    if (view && view->days >= range && !view->dates.isEmpty() && view->dates.size() >= range) {
        const int n = int(view->dates.size());
        return mmmd(view->dates.at(n - range)) + QStringLiteral(" – ") + mmmd(view->dates.last());
    }
    return rangeLabel(range);
}

TileMeta tileMeta(const DashWidget &widget, const DashData &data, int pendingCount, const QDate &today)
{
    const HomeDashboardController &c = *data.controller;
    const QString range = rangeLabel(c.range());
    // Empty for a widget without a metric; only the metric, series and breakdown tiles use it.
    const QString metricLabel = widget.metric ? label(*widget.metric) : QString();
    TileMeta m;
    m.icon = widgetIcon(widget.type);
    switch (widget.type) {
    case DashWidgetType::kpis:
        m.title = QStringLiteral("Key metrics");
        break;
    case DashWidgetType::chart:
        m.title = label(c.chartMetric()) + QStringLiteral(" over time");
        m.subtitle = chartSpan(data.view, c.range());
        break;
    case DashWidgetType::insights:
        m.title = QStringLiteral("Agent insights");
        if (!data.insights.isEmpty())
            m.subtitle = QString::number(data.insights.size()) + QStringLiteral(" new");
        m.actionLabel = QStringLiteral("Ask agent");
        m.agentAccent = true;
        break;
    case DashWidgetType::approvals:
        m.title = QStringLiteral("Needs your decision");
        if (pendingCount > 0)
            m.subtitle = QString::number(pendingCount) + QStringLiteral(" pending");
        m.actionLabel = QStringLiteral("Open dock");
        break;
    case DashWidgetType::changes:
        m.title = QStringLiteral("Change history");
        m.subtitle = QStringLiteral("last 30 days");
        m.actionLabel = QStringLiteral("View all");
        break;
    case DashWidgetType::platforms:
        m.title = QStringLiteral("Platform breakdown");
        m.subtitle = QStringLiteral("spend & ROAS · ") + range;
        break;
    case DashWidgetType::pacing: {
        m.title = QStringLiteral("Budget pacing");
        // The month follows the newest date in the data, so the heading matches the figures even
        // when `today` has already moved into the next month.
        const QDate month = data.view && !data.view->dates.isEmpty() ? data.view->dates.last() : today;
        m.subtitle = QLocale::c().toString(month, QStringLiteral("MMMM"));
        m.actionLabel = QStringLiteral("Set budget");
        break;
    }
    case DashWidgetType::goals:
        m.title = QStringLiteral("Goals");
        m.subtitle = QStringLiteral("this month");
        m.actionLabel = QStringLiteral("Edit");
        break;
    case DashWidgetType::creatives: {
        m.title = QStringLiteral("Top creatives");
        const Loadable<CreativeFeed> feed = c.creatives();
        // One creative with a ROAS value is enough for "by ROAS"; with none, or before the feed
        // has loaded, the subtitle says "by spend".
        bool roas = false;
        if (feed.value) {
            for (const TopCreative &t : feed.value->creatives)
                roas = roas || t.roas.has_value();
        }
        m.subtitle = (roas ? QStringLiteral("by ROAS") : QStringLiteral("by spend")) + QStringLiteral(" · ") + range;
        m.actionLabel = QStringLiteral("Open Studio");
        break;
    }
    case DashWidgetType::metric:
        m.title = metricLabel;
        m.subtitle = range;
        break;
    case DashWidgetType::series:
        m.title = metricLabel + QStringLiteral(" over time");
        m.subtitle = range;
        break;
    case DashWidgetType::breakdown:
        m.title = metricLabel + QStringLiteral(" by platform");
        m.subtitle = range;
        break;
    }
    return m;
}

std::optional<DashMetric> effectiveSecondary(const HomeDashboardController &controller)
{
    const std::optional<DashMetric> s = controller.secondary();
    // A second metric equal to the chart metric would draw the same line twice, so it is left out
    // here while the controller's own choice stays as it is.
    if (s && *s != controller.chartMetric())
        return s;
    return std::nullopt;
}

QList<ChartEvent> chartEventsOf(const DashData &data)
{
    if (!data.view)
        return {};
    const Loadable<ChangeFeed> &changes = data.controller->changes();
    // Until the change feed has a value the list is empty, and the insights are still passed on.
    const QList<ChangeEntry> entries = changes.value ? changes.value->changes : QList<ChangeEntry>();
    return chartEvents(*data.view, data.controller->range(), entries, data.insights);
}

std::optional<DashChartData> chartInputs(const DashData &data)
{
    if (!data.view)
        return std::nullopt;
    const HomeDashboardController &c = *data.controller;
    const HomeSeries &v = *data.view;
    const int days = v.days;
    // Limits the range to the days at hand: a range of 30 with 7 days of data gives a window of 7.
    const int window = std::clamp(c.range(), 0, days);
    if (window < 2)
        return std::nullopt;
    DashChartData d;
    d.metric = c.chartMetric();
    d.values = v.daily(d.metric, window);
    d.dates = v.dates.mid(std::max<qsizetype>(0, v.dates.size() - window));
    d.currency = v.currency;
    // The previous period needs a full second window. With 90 days and a window of 30, the current
    // dates are indexes 60 to 89 and the compared ones 30 to 59. When the range was cut down to
    // the available days, twice the window exceeds them and no comparison is made.
    if (c.compare() && days >= 2 * window) {
        d.compare = v.daily(d.metric, window, window);
        d.compareDates = v.dates.mid(days - 2 * window, window);
    }
    d.secondary = effectiveSecondary(c);
    if (d.secondary)
        d.secondaryValues = v.daily(*d.secondary, window);
    if (c.showEvents())
        d.events = chartEventsOf(data);
    d.height = 260;
    return d;
}

QString impactText(DashMetric metric, const DashValues &values, int index)
{
    if (values.isEmpty())
        return {};
    const int last = int(values.size()) - 1;
    // The clamp keeps both lookups inside the list near its ends: index 1 reads indexes 0 and 4.
    const std::optional<double> before = values.at(std::clamp(index - 3, 0, last));
    const std::optional<double> after = values.at(std::clamp(index + 3, 0, last));
    if (!before || !after || *before == 0)
        return {};
    // Relative change in percent: from 2.0 to 2.24 is (1.12 - 1) * 100, shown as "+12.0%". The
    // zero check above prevents a division by zero. The sign is written separately so that a fall
    // gets a true minus sign, with std::abs removing the hyphen.
    const double pct = (*after / *before - 1) * 100;
    const QString sign = pct >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212");
    return QLatin1Char(' ') + label(metric) + QLatin1Char(' ') + sign + QString::number(std::abs(pct), 'f', 1) +
           QStringLiteral("% in the 3 days after.");
}

QString changeTitle(const ChangeEntry &change)
{
    if (!change.from && !change.to)
        return change.title;
    // Each part is isolated by itself so that right-to-left text in one cannot reorder the
    // separator and arrow around it. A missing side shows as a dash.
    return bidi::isolate(change.title) + QStringLiteral(" · ") + bidi::isolate(change.from.value_or(QStringLiteral("—")))
           + QStringLiteral(" → ") + bidi::isolate(change.to.value_or(QStringLiteral("—")));
}

QString changeEyebrow(const ChangeEntry &change, const QDate &day)
{
    // The date is the caller's `day`; only the time is read from the change.
    QString out = mmmd(day).toUpper() + QStringLiteral(" · ") + QLocale::c().toString(change.at, QStringLiteral("HH:mm"));
    if (change.actor && !change.actor->isEmpty())
        out += QStringLiteral(" · ") + bidi::isolate(change.actor->toUpper());
    return out;
}

QString changeBody(const ChangeEntry &change, DashMetric metric, const DashValues &values, int index)
{
    QString out;
    // The entity's name takes precedence, and the platform's label stands in when there is none.
    if (change.entity && !change.entity->isEmpty())
        out = bidi::isolate(*change.entity);
    else if (change.platform)
        out = label(*change.platform);
    if (change.approvedBy && !change.approvedBy->isEmpty())
        out += QStringLiteral(" · approved by ") + bidi::isolate(*change.approvedBy);
    out += QLatin1Char('.');
    // The full stop is already in place, and impactText brings its own leading space or returns
    // nothing, so the two join without further checks.
    return out + impactText(metric, values, index);
}

// Appends in the order the banners are to appear, so moving a block changes what the user sees
// first. Integrations that are not there yet simply add no expired platforms.
QList<Blocker> blockersOf(const std::optional<QList<Integration>> &integrations, const Loadable<HomeSeries> &series)
{
    QList<Blocker> out;
    QList<AdPlatform> expired;
    if (integrations) {
        for (const Integration &i : *integrations) {
            // Several integrations can share a platform; the contains check names it once and
            // keeps the order found.
            if (i.needsReconnect() && !expired.contains(i.platform))
                expired.append(i.platform);
        }
    }
    const auto labels = [](const QList<AdPlatform> &platforms) {
        QStringList names;
        for (AdPlatform p : platforms)
            names << label(p);
        return names.join(QStringLiteral(", "));
    };
    if (!expired.isEmpty()) {
        const bool one = expired.size() == 1;
        out.append({labels(expired) + QStringLiteral(" access expired"),
                    QStringLiteral("Metrics for ") + (one ? QStringLiteral("it") : QStringLiteral("them")) +
                        QStringLiteral(" stopped syncing. Figures below exclude ") +
                        (one ? QStringLiteral("that platform") : QStringLiteral("those platforms")) + QLatin1Char('.'),
                    true, Blocker::Remedy::reconnect});
    }
    if (series.value) {
        const HomeSeries &s = *series.value;
        QList<AdPlatform> failed;
        QString firstError;
        for (const PlatformSeries &p : s.failed()) {
            // A platform with expired access is already named in the reconnect banner, so it gets
            // no second banner offering a retry.
            if (expired.contains(p.platform) || failed.contains(p.platform))
                continue;
            // One banner covers all failed platforms but carries only the first one's error text,
            // so this must run before the append.
            if (failed.isEmpty())
                firstError = p.error.value_or(QString());
            failed.append(p.platform);
        }
        if (!failed.isEmpty()) {
            out.append({labels(failed) + QStringLiteral(" metrics did not load"),
                        QStringLiteral("Totals below exclude ") + (failed.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")) +
                            QStringLiteral(". ") + firstError,
                        true, Blocker::Remedy::retry});
        }
        const QList<PlatformSeries> loaded = s.loaded();
        // Incomplete data gets one banner per series with a warning, marked as not a warning and
        // without a remedy.
        for (const PlatformSeries &p : loaded) {
            if (p.warning)
                out.append({label(p.platform) + QStringLiteral(" data is incomplete"), *p.warning, false, Blocker::Remedy::none});
        }
        if (s.mixedCurrency) {
            QStringList codes;
            // Lists the currency of each loaded platform that reports one; failed platforms are
            // not among them.
            for (const PlatformSeries &p : loaded) {
                if (p.currency && !p.currency->isEmpty())
                    codes << label(p.platform) + QLatin1Char(' ') + *p.currency;
            }
            out.append({QStringLiteral("Accounts bill in different currencies"),
                        codes.join(QStringLiteral(" · ")) +
                            QStringLiteral(". Money totals add the amounts as reported, without conversion. Filter to one platform for exact figures."),
                        true, Blocker::Remedy::none});
        }
    }
    // Checked apart from the value: when a series holds both earlier data and an error, this
    // banner follows those about the data.
    if (series.error) {
        out.append({QStringLiteral("Dashboard metrics did not load"), dashErrorText(series.error, QStringLiteral("getHomeDashboard")), true,
                     Blocker::Remedy::retry});
    }
    return out;
}

} // namespace home
