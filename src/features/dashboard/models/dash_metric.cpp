/*
 * Answers questions about a metric from one constant table, and turns raw sums into ratios,
 * display text and chart axes. Lookups by metric index the table directly, while parsing a wire id
 * searches it. Whether a metric is a ratio is decided in one place, inputsOf(); isBase(),
 * baseDashMetrics() and ratio() rest on that answer. There is no mutable state: the two lists are
 * built on first use, then shared by const reference.
 */
#include "src/features/dashboard/models/dash_metric.h"

#include <QLocale>

#include <cmath>

namespace {

// The number forms of the metrics.
enum class Fmt { money, money2, compact, count, percent, multiple };

struct MetricInfo {
    DashMetric metric;
    const char *id;
    const char *label;
    Fmt fmt;
    int direction;
    AxisUnit unit;
};

// The rows must stand in the order of the DashMetric enumerators, because info() uses the
// enumerator's value as the row index; a swapped row would give one metric another's label and
// format. The fixed order of allDashMetrics() comes from here as well.
constexpr MetricInfo kMetrics[kDashMetricCount] = {
    {DashMetric::spend, "spend", "Spend", Fmt::money, 0, AxisUnit::moneyTotal},
    {DashMetric::impressions, "impressions", "Impressions", Fmt::compact, 1, AxisUnit::count},
    {DashMetric::reach, "reach", "Reach", Fmt::compact, 1, AxisUnit::count},
    {DashMetric::clicks, "clicks", "Clicks", Fmt::count, 1, AxisUnit::count},
    {DashMetric::ctr, "ctr", "CTR", Fmt::percent, 1, AxisUnit::percent},
    {DashMetric::cpc, "cpc", "CPC", Fmt::money2, -1, AxisUnit::moneyUnit},
    {DashMetric::cpm, "cpm", "CPM", Fmt::money2, -1, AxisUnit::moneyUnit},
    {DashMetric::conversions, "conversions", "Conversions", Fmt::count, 1, AxisUnit::count},
    {DashMetric::cpa, "cpa", "CPA", Fmt::money2, -1, AxisUnit::moneyUnit},
    {DashMetric::roas, "roas", "ROAS", Fmt::multiple, 1, AxisUnit::multiple},
    {DashMetric::revenue, "revenue", "Revenue", Fmt::money, 1, AxisUnit::moneyTotal},
    {DashMetric::leads, "leads", "Leads", Fmt::count, 1, AxisUnit::count},
};

const MetricInfo &info(DashMetric metric)
{
    return kMetrics[int(metric)];
}

// 12.3k below a million, 1.25M from it; the sign stays.
QString abbreviated(double value)
{
    if (std::abs(value) >= 1'000'000)
        return QString::number(value / 1'000'000, 'f', 2) + u'M';
    return QString::number(value / 1'000, 'f', 1) + u'k';
}

// "#,##0" in the default locale, rounded half away from zero.
QString grouped(double value)
{
    return QLocale().toString(qint64(std::round(value)));
}

} // namespace

const QList<DashMetric> &allDashMetrics()
{
    static const QList<DashMetric> all = [] {
        QList<DashMetric> list;
        for (const MetricInfo &m : kMetrics)
            list.append(m.metric);
        return list;
    }();
    return all;
}

const QList<DashMetric> &baseDashMetrics()
{
    static const QList<DashMetric> base = [] {
        QList<DashMetric> list;
        for (const MetricInfo &m : kMetrics) {
            if (isBase(m.metric))
                list.append(m.metric);
        }
        return list;
    }();
    return base;
}

QString toWire(DashMetric metric)
{
    return QString::fromLatin1(info(metric).id);
}

std::optional<DashMetric> dashMetricTryParse(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    for (const MetricInfo &m : kMetrics) {
        if (*text == QLatin1String(m.id))
            return m.metric;
    }
    return std::nullopt;
}

QString label(DashMetric metric)
{
    return QString::fromLatin1(info(metric).label);
}

int direction(DashMetric metric)
{
    return info(metric).direction;
}

AxisUnit axisUnit(DashMetric metric)
{
    return info(metric).unit;
}

bool isBase(DashMetric metric)
{
    // Derived from inputsOf(), so a new ratio needs its case there; without one it would count as
    // a base metric and ratio() would hand back the numerator unchanged.
    return !inputsOf(metric).has_value();
}

std::optional<std::pair<DashMetric, DashMetric>> inputsOf(DashMetric metric)
{
    switch (metric) {
    case DashMetric::ctr: return std::pair{DashMetric::clicks, DashMetric::impressions};
    case DashMetric::cpc: return std::pair{DashMetric::spend, DashMetric::clicks};
    case DashMetric::cpm: return std::pair{DashMetric::spend, DashMetric::impressions};
    case DashMetric::cpa: return std::pair{DashMetric::spend, DashMetric::conversions};
    case DashMetric::roas: return std::pair{DashMetric::revenue, DashMetric::spend};
    default: return std::nullopt;
    }
}

std::optional<double> ratio(DashMetric metric, std::optional<double> numerator, std::optional<double> denominator)
{
    if (isBase(metric))
        return numerator;
    if (!numerator || !denominator || *denominator == 0)
        return std::nullopt;
    const double quotient = *numerator / *denominator;
    // With 50 clicks on 2,000 impressions the quotient 0.025 becomes a ctr of 2.5; a spend of 10
    // on the same impressions gives 0.005 and so a cpm of 5.
    switch (metric) {
    case DashMetric::ctr: return quotient * 100;
    case DashMetric::cpm: return quotient * 1000;
    default: return quotient;
    }
}

QString dashCurrencySymbol(const QString &currency)
{
    // Upper case serves the comparison only: "eur" finds its symbol, while an unknown "chf" comes
    // back in the case it was passed.
    const QString code = currency.toUpper();
    if (code.isEmpty())
        return {};
    if (code == QLatin1String("USD") || code == QLatin1String("AUD") || code == QLatin1String("CAD")
        || code == QLatin1String("NZD"))
        return QStringLiteral("$");
    if (code == QLatin1String("GBP"))
        return QStringLiteral("£");
    if (code == QLatin1String("EUR"))
        return QStringLiteral("€");
    if (code == QLatin1String("JPY"))
        return QStringLiteral("¥");
    if (code == QLatin1String("INR"))
        return QStringLiteral("₹");
    return currency + u' ';
}

QString format(DashMetric metric, std::optional<double> value, const DashFormatOptions &options)
{
    if (!value || !std::isfinite(*value))
        return QStringLiteral("—");
    const double v = *value;
    const double size = std::abs(v);
    switch (info(metric).fmt) {
    case Fmt::money: {
        const QString symbol = dashCurrencySymbol(options.currency);
        // Compact wins over whole: with both set, 12,345 becomes "12.3k" after the symbol, while
        // 9,999 falls through to the grouped form without cents.
        if (options.compact && size >= 10'000)
            return symbol + abbreviated(v);
        if (options.whole)
            return symbol + grouped(v);
        return symbol + QLocale().toString(v, 'f', 2);
    }
    case Fmt::money2:
        return dashCurrencySymbol(options.currency) + QString::number(v, 'f', 2);
    case Fmt::compact:
        return size >= 10'000 ? abbreviated(v) : grouped(v);
    case Fmt::count: {
        if (options.compact && size >= 10'000)
            return abbreviated(v);
        // "#,##0.#": one optional decimal below 100.
        const double tenths = std::round(v * 10) / 10;
        // A value such as 12.04 rounds to 12.0 and is written as "12", while 12.34 gives "12.3".
        // From 100 on the decimal is dropped, so 250.7 gives "251".
        if (size >= 100 || tenths == std::trunc(tenths))
            return grouped(v);
        return QLocale().toString(tenths, 'f', 1);
    }
    case Fmt::percent:
        return QString::number(v, 'f', 2) + u'%';
    case Fmt::multiple:
        return QString::number(v, 'f', 2) + QChar(0x00D7);
    }
    return QStringLiteral("—");
}

AxisScale AxisScale::of(const QList<double> &values, DashMetric metric)
{
    // Only finite positive values raise the maximum; without one, the fallback step below gives a
    // top of 4 for counts and money totals and of 1 for the other units.
    double max = 0;
    for (double v : values) {
        if (std::isfinite(v) && v > max)
            max = v;
    }
    const AxisUnit unit = axisUnit(metric);
    double step = 0;
    if (max > 0) {
        // A quarter of the maximum is split into a power of ten and a factor from 1 to 10, and the
        // factor is rounded up to the next listed one. For a maximum of 870 the quarter is 217.5,
        // so magnitude is 100 and raw 2.175; nice becomes 2.5, the step 250 and the top 1,000.
        const double magnitude = std::pow(10.0, std::floor(std::log10(max / 4)));
        const double raw = max / 4 / magnitude;
        double nice = 10;
        for (double c : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0}) {
            // The small allowance keeps floating-point noise just above a listed factor from
            // pushing the step to the next one.
            if (raw <= c + 1e-9) {
                nice = c;
                break;
            }
        }
        step = nice * magnitude;
        // A count maximum of 2 would give a step of 0.5; it is raised to 1, and the top becomes 4.
        if (unit == AxisUnit::count && step < 1)
            step = 1;
    } else {
        step = (unit == AxisUnit::count || unit == AxisUnit::moneyTotal) ? 1 : 0.25;
    }
    return AxisScale{4 * step, step};
}
