/*
 * Turns a dashboard reply into one client's daily series and answers totals, ratios and reach
 * across its platforms. The day count comes from the date list first, because each number list is
 * then padded or cut to that length so that one index means the same day everywhere. Store revenue
 * can take the place of the platforms' revenue in the totals, and the replaced list is kept beside
 * it. The overrides of the base class's virtual methods then choose, by the window's first day,
 * which revenue to read. A restricted view is built from the same parts but carries no store data.
 */
#include "src/features/dashboard/models/home_series.h"

#include "src/features/dashboard/models/dash_wire.h"

namespace {

// "2026-03-05" as local midnight of that date; none for anything else (also a text with a time).
std::optional<QDate> readDate(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    // The text must fit the pattern completely, so a date followed by a time gives an invalid
    // QDate and reads as none.
    const QDate date = QDate::fromString(value.toString(), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Entries that are not numbers are dropped instead of read as 0, so a lookup for such a window
// finds nothing and the reach stays unknown. Anything but a map gives none, while an empty map
// gives an empty hash; both end as none in PlatformSeries::windowReach.
std::optional<QHash<QString, double>> readReachWindows(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    QHash<QString, double> windows;
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (dash_wire::isNumber(it.value()))
            windows.insert(it.key(), it.value().toDouble());
    }
    return windows;
}

} // namespace

// The base class is initialised before the members, so dayDates.size() is read while the list is
// still whole; the move into `dates` comes later. This keeps `days` equal to the number of dates.
HomeSeries::HomeSeries(MetricValues values, QString currencyCode, QList<QDate> dayDates, QDateTime computedAt,
                       QList<PlatformSeries> platformSeries, QString source, bool mixed,
                       std::optional<QList<double>> ownRevenue, std::optional<int> storeStart)
    : MetricSeries(std::move(values), int(dayDates.size()))
    , storeFrom(storeStart)
    , platformRevenue(std::move(ownRevenue))
    , dates(std::move(dayDates))
    , currency(std::move(currencyCode))
    , platforms(std::move(platformSeries))
    , revenueSource(std::move(source))
    , cachedAt(std::move(computedAt))
    , mixedCurrency(mixed)
{
}

HomeSeries HomeSeries::fromMap(const QVariantMap &reply, const QDateTime &now)
{
    QList<QDate> dates;
    const QVariant rawDates = reply.value(QStringLiteral("dates"));
    if (rawDates.typeId() == QMetaType::QVariantList) {
        const QVariantList items = rawDates.toList();
        // An unreadable date is replaced, not skipped: dropping it would shift the later dates
        // against the values that share their index.
        for (const QVariant &item : items)
            dates.append(readDate(item).value_or(now.date()));
    }
    const int n = int(dates.size());

    QList<PlatformSeries> platforms;
    const QVariant rawPlatforms = reply.value(QStringLiteral("platforms"));
    if (rawPlatforms.typeId() == QMetaType::QVariantList) {
        const QVariantList items = rawPlatforms.toList();
        for (const QVariant &item : items) {
            if (item.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap entry = item.toMap();
            const QVariant id = entry.value(QStringLiteral("platform"));
            // An entry whose id is not text or names no known platform is left out of the list,
            // but the reply's own totals are not reduced for it.
            const std::optional<AdPlatform> platform =
                id.typeId() == QMetaType::QString ? adPlatformTryFromId(id.toString()) : std::nullopt;
            if (!platform)
                continue;
            PlatformSeries p(parseBase(entry.value(QStringLiteral("series")), n), n, *platform);
            p.error = dash_wire::textOf(entry.value(QStringLiteral("error")));
            p.warning = dash_wire::textOf(entry.value(QStringLiteral("warning")));
            p.currency = dash_wire::textOf(entry.value(QStringLiteral("currency")));
            p.reachWindows = readReachWindows(entry.value(QStringLiteral("reachWindows")));
            platforms.append(std::move(p));
        }
    }

    MetricValues totals = parseBase(reply.value(QStringLiteral("total")), n);
    // Copied before the store's list overwrites this slot, as sum() needs the platforms' own
    // figures for windows the store does not cover.
    const std::optional<QList<double>> platformRevenue = totals[int(DashMetric::revenue)];
    std::optional<int> storeFrom;
    const QVariant storeRevenue = reply.value(QStringLiteral("storeRevenue"));
    if (storeRevenue.typeId() == QMetaType::QVariantList) {
        // Wrapping the bare list under the revenue wire name lets parseBase apply the same
        // padding, cutting and number checks as for the other lists.
        const QVariantMap wrapped{{toWire(DashMetric::revenue), storeRevenue}};
        totals[int(DashMetric::revenue)] = parseBase(wrapped, n)[int(DashMetric::revenue)];
        // Starting at n means no day is covered, which stays so when the start date is missing,
        // unreadable or later than all dates. With dates from 1 to 5 March and a start of 3 March,
        // the loop stops at index 2.
        storeFrom = n;
        if (const std::optional<QDate> from = readDate(reply.value(QStringLiteral("storeRevenueFrom")))) {
            for (int i = 0; i < n; ++i) {
                if (dates.at(i) >= *from) {
                    storeFrom = i;
                    break;
                }
            }
        }
    }

    const QVariant cachedAtMs = reply.value(QStringLiteral("cachedAtMs"));
    const QDateTime cachedAt = dash_wire::isNumber(cachedAtMs)
        ? QDateTime::fromMSecsSinceEpoch(qint64(cachedAtMs.toDouble()))
        : now;
    const QVariant mixed = reply.value(QStringLiteral("mixedCurrency"));
    return HomeSeries(std::move(totals), dash_wire::textOf(reply.value(QStringLiteral("currency"))).value_or(QString()),
                      std::move(dates), cachedAt, std::move(platforms),
                      dash_wire::textOf(reply.value(QStringLiteral("revenueSource"))).value_or(QStringLiteral("none")),
                      mixed.typeId() == QMetaType::Bool && mixed.toBool(), platformRevenue, storeFrom);
}

QList<PlatformSeries> HomeSeries::loaded() const
{
    QList<PlatformSeries> out;
    for (const PlatformSeries &p : platforms) {
        if (!p.error)
            out.append(p);
    }
    return out;
}

QList<PlatformSeries> HomeSeries::failed() const
{
    QList<PlatformSeries> out;
    for (const PlatformSeries &p : platforms) {
        if (p.error)
            out.append(p);
    }
    return out;
}

// Rebuilds the totals from the chosen platforms instead of subtracting from the existing ones.
// Failed platforms stay in the result's list, so failed() still finds them, but they add neither
// numbers nor a currency.
HomeSeries HomeSeries::only(const QSet<AdPlatform> &platformSet) const
{
    if (platformSet.isEmpty())
        return *this;
    QList<PlatformSeries> kept;
    QList<const MetricSeries *> loadedParts;
    QSet<QString> currencies;
    bool revenue = false;
    for (const PlatformSeries &p : platforms) {
        if (platformSet.contains(p.platform))
            kept.append(p);
    }
    for (const PlatformSeries &p : kept) {
        if (p.values(DashMetric::revenue))
            revenue = true;
        if (p.error)
            continue;
        loadedParts.append(&p);
        if (p.currency)
            currencies.insert(*p.currency);
    }
    // With no currency or several among the loaded platforms, the client's own code is kept;
    // several also set mixedCurrency through the last argument below.
    const QString code = currencies.size() == 1 ? *currencies.cbegin() : currency;
    // loadedParts points into `kept`, so the sums must be finished before `kept` is moved into the
    // result.
    MetricValues totals = add(days, loadedParts);
    return HomeSeries(std::move(totals), code, dates, cachedAt, std::move(kept),
                      revenue ? QStringLiteral("platform") : QStringLiteral("none"), currencies.size() > 1);
}

bool HomeSeries::reports(DashMetric metric) const
{
    // ROAS with a store compares client-wide revenue with client-wide spend, so both lists must be
    // in the totals.
    if (metric == DashMetric::revenue || (metric == DashMetric::roas && storeRevenue())) {
        if (!values(DashMetric::revenue))
            return false;
        return metric == DashMetric::revenue || values(DashMetric::spend) != nullptr;
    }
    // A ratio needs one loaded platform that has both inputs itself. Totals holding one input from
    // one platform and the other input from another would not do.
    if (!isBase(metric)) {
        for (const PlatformSeries &p : platforms) {
            if (!p.error && p.reports(metric))
                return true;
        }
        return false;
    }
    return values(metric) != nullptr;
}

// Sums the inputs only over platforms that report both. If one has revenue 300 and spend 100, and
// another has spend 50 but no revenue list, ROAS gets (300, 100), not (300, 150), so spend without
// known revenue does not lower it.
RatioInputs HomeSeries::ratioInputs(DashMetric metric, int start, int end) const
{
    // The base version calls the virtual sum(), which reads the store's revenue here because the
    // window starts on a covered day.
    if (metric == DashMetric::roas && storeCovers(start))
        return MetricSeries::ratioInputs(metric, start, end);
    const auto inputs = inputsOf(metric);
    if (!inputs)
        return {};
    bool any = false;
    double numerator = 0;
    double denominator = 0;
    for (const PlatformSeries &p : platforms) {
        if (p.error || !p.reports(metric))
            continue;
        any = true;
        const auto [num, den] = p.ratioInputs(metric, start, end);
        numerator += num.value_or(0);
        denominator += den.value_or(0);
    }
    if (!any)
        return {};
    return {numerator, denominator};
}

// Adds the platforms' whole-window figures, and one missing figure makes the result none, since a
// partial sum would look like a real but lower reach. Platforms that failed or do not report reach
// are passed over.
std::optional<double> HomeSeries::windowReach(int n, int offset) const
{
    bool any = false;
    double reach = 0;
    for (const PlatformSeries &p : platforms) {
        if (p.error || !p.values(DashMetric::reach))
            continue;
        any = true;
        const std::optional<double> window = p.windowReach(n, offset);
        if (!window)
            return std::nullopt;
        reach += *window;
    }
    if (!any)
        return std::nullopt;
    return reach;
}

// One window never mixes the two revenue sources. With storeFrom at 2, days [0, 5) are summed from
// the platforms' list and [2, 5) from the store's. Since daily() asks for one day at a time, its
// values can switch source inside a window whose total does not.
std::optional<double> HomeSeries::sum(DashMetric metric, int start, int end) const
{
    if (metric == DashMetric::revenue && storeRevenue() && !storeCovers(start)) {
        if (!platformRevenue)
            return std::nullopt;
        double total = 0;
        for (int i = std::max(start, 0); i < end && i < platformRevenue->size(); ++i)
            total += platformRevenue->at(i);
        return total;
    }
    return MetricSeries::sum(metric, start, end);
}
