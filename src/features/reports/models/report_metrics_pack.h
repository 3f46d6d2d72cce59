#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>

// One reporting window of a metrics pack.
struct ReportWindow {
    QString start; // a date as the server writes it
    QString end;
    int days = 0;

    // No map (or none) gives the empty window.
    static ReportWindow fromMap(const QVariant &value);
    bool operator==(const ReportWindow &) const = default;
};

// One metric over the current and the prior window; every value optional.
struct MetricPoP {
    std::optional<double> current;
    std::optional<double> prior;
    std::optional<double> delta;
    std::optional<double> deltaPct;

    // A value that is not a map gives all four absent; a present value that is no number throws.
    static MetricPoP fromMap(const QVariant &value);
    bool operator==(const MetricPoP &) const = default;
};

// One entity row (campaign, ad set, ad or keyword) of the pack.
struct ReportEntityMetrics {
    QString platform = QStringLiteral("unknown");
    QString name = QStringLiteral("Entity");
    QString entityLevel = QStringLiteral("campaign");
    MetricPoP spend, conversions, cpa, clicks, impressions, ctr;
    QString currency; // the row's own, else the pack's money currency

    static ReportEntityMetrics fromMap(const QVariantMap &map, const QString &moneyCurrency);
    bool operator==(const ReportEntityMetrics &) const = default;
};

// One platform's roll-up.
struct ReportPlatformRollup {
    QString platform = QStringLiteral("unknown");
    int entityCount = 0;
    double spend = 0;
    std::optional<double> spendDeltaPct;
    double spendSharePct = 0;
    double conversions = 0;
    double ctr = 0;
    std::optional<double> cpa;
    QString currency;

    static ReportPlatformRollup fromMap(const QVariantMap &map, const QString &moneyCurrency);
    bool operator==(const ReportPlatformRollup &) const = default;
};

struct ReportBudgetPacing {
    int periodDays = 0;
    double dailyBudgetSum = 0;
    double lifetimeBudgetSum = 0;
    double expectedSpend = 0;
    double actualSpend = 0;
    std::optional<double> pacePct; // actual spend as a percentage of expected spend
    int activeWithBudget = 0;
    QString currency = QStringLiteral("USD");

    static ReportBudgetPacing fromMap(const QVariant &value, const QString &moneyCurrency);
    bool operator==(const ReportBudgetPacing &) const = default;
};

// A platform whose data could not be fetched.
struct ReportDataGap {
    QString platform = QStringLiteral("platform");
    QString message = QStringLiteral("No data");
    bool operator==(const ReportDataGap &) const = default;
};

// The structured block a report carries besides its narrative (`metricsPack`): windows, totals,
// top entities, per-platform roll-ups, pacing, gaps and currencies. Written by the server only.
struct ReportMetricsPack {
    QString label;
    ReportWindow current;
    ReportWindow prior;
    QString entityLevel = QStringLiteral("campaign");
    int entityCount = 0;
    QList<std::pair<QString, MetricPoP>> totals; // in the stored (key) order
    QList<ReportEntityMetrics> topEntities;
    QList<ReportPlatformRollup> platforms;
    ReportBudgetPacing budgetPacing;
    QList<ReportDataGap> dataGaps;
    std::optional<QString> currency;
    QStringList currencies;

    // A map (or none); numeric keys holding something else throw ReportReadError.
    static ReportMetricsPack fromMap(const QVariant &value);
    bool operator==(const ReportMetricsPack &) const = default;

    bool hasEntities() const { return !topEntities.isEmpty(); }
    bool hasPlatforms() const { return !platforms.isEmpty(); }
    // The currency money figures are shown in; empty for mixed currencies (no symbol then).
    QString moneyCurrency() const;
    // The totals entry of a metric key, if the pack has one.
    const MetricPoP *total(const QString &key) const;

    // A currency code trimmed and upper-cased; none for no value or an empty result.
    static std::optional<QString> normaliseCurrency(const QVariant &value);
};
