// The organisation page's reading of a client's series and its number formats, which are the
// dashboard's own (apart from the campaign screens' formats).
#include "src/features/dashboard/screens/org_home_model.h"

#include "src/features/dashboard/models/dash_metric.h"
#include "src/features/dashboard/models/home_series.h"

namespace org_home {

SeriesFigures SeriesFigures::of(const HomeSeries &series)
{
    SeriesFigures f;
    f.spend = series.total(DashMetric::spend, 30);
    f.priorSpend = series.total(DashMetric::spend, 30, 30);
    f.roas = series.total(DashMetric::roas, 30);
    f.revenue = series.total(DashMetric::revenue, 30);
    f.spendChangePct = series.deltaPct(DashMetric::spend, 30);
    f.currency = series.currency;
    const DashMetric trendOf = series.reports(DashMetric::revenue) ? DashMetric::revenue : DashMetric::spend;
    for (const std::optional<double> &day : series.daily(trendOf, 30))
        f.trend.append(day.value_or(0));
    return f;
}

QString formatMoney(std::optional<double> value, const QString &currency, bool compact, bool whole)
{
    return ::format(DashMetric::spend, value, {.currency = currency, .compact = compact, .whole = whole});
}

QString formatRoas(std::optional<double> value)
{
    return ::format(DashMetric::roas, value);
}

} // namespace org_home
