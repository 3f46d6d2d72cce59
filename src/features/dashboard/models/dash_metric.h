#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The twelve numbers of the home dashboard, in their fixed order (menus, strips and iteration
// follow it). The wire id of each is its name. Seven are summable base metrics that a series
// stores per day; the five ratios are always derived from summed inputs.
enum class DashMetric { spend, impressions, reach, clicks, ctr, cpc, cpm, conversions, cpa, roas, revenue, leads };

inline constexpr int kDashMetricCount = 12;

// Metrics share a chart axis exactly when their unit is equal.
enum class AxisUnit { moneyTotal, moneyUnit, count, percent, multiple };

// Every metric, in the fixed order.
const QList<DashMetric> &allDashMetrics();
// spend, impressions, reach, clicks, conversions, revenue, leads.
const QList<DashMetric> &baseDashMetrics();

QString toWire(DashMetric metric);
// The metric whose wire id equals the text exactly (case-sensitive); none otherwise.
std::optional<DashMetric> dashMetricTryParse(const std::optional<QString> &text);

// "Spend", "Impressions", ..., "CTR", "ROAS", "Leads".
QString label(DashMetric metric);
// +1 when a rise is good, −1 when a fall is good (the costs), 0 when neither (spend).
int direction(DashMetric metric);
AxisUnit axisUnit(DashMetric metric);
bool isBase(DashMetric metric);

// The (numerator, denominator) of a ratio metric: ctr = clicks / impressions, cpc = spend /
// clicks, cpm = spend / impressions, cpa = spend / conversions, roas = revenue / spend. None for
// a base metric.
std::optional<std::pair<DashMetric, DashMetric>> inputsOf(DashMetric metric);

// A ratio from its two input sums: ctr in percent, cpm per thousand impressions. None when an
// input is missing or the denominator is exactly 0. For a base metric: the numerator as given.
std::optional<double> ratio(DashMetric metric, std::optional<double> numerator, std::optional<double> denominator);

struct DashFormatOptions {
    QString currency;     // a code such as "USD"; empty gives no symbol
    bool compact = false; // 12.3k, 1.25M from 10,000
    bool whole = false;   // money without cents
};

// The value as the dashboard shows it; "—" for none, NaN and infinities. Grouping follows the
// default locale; the fixed-decimal forms (unit money, percent, multiple, k and M) do not.
// The dashboard keeps its own currency symbols, apart from the campaign screens' formats: an
// unknown code is written as passed followed by a space ("CHF 12.00").
QString format(DashMetric metric, std::optional<double> value, const DashFormatOptions &options = {});

// The dashboard's currency symbol for a code: "$" for USD, AUD, CAD and NZD, "£", "€", "¥", "₹";
// empty for an empty code; any other code as passed followed by one space.
QString dashCurrencySymbol(const QString &currency);

// The chart axis: four equal intervals from 0 to `top` (= 4 × `step`), with a "nice" step.
struct AxisScale {
    double top = 4;
    double step = 1;

    static AxisScale of(const QList<double> &values, DashMetric metric);
    bool operator==(const AxisScale &) const = default;
};
