#pragma once

#include "src/features/dashboard/models/dash_metric.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The kinds of dashboard tile; the first nine are fixed tiles that appear at most once, metric,
// series and breakdown tiles carry a metric. The wire value is the name.
enum class DashWidgetType { kpis, chart, insights, approvals, changes, platforms, pacing, goals, creatives, metric, series, breakdown };

QString toWire(DashWidgetType type);
// The type whose name equals the text exactly (case-sensitive); none otherwise.
std::optional<DashWidgetType> dashWidgetTypeTryParse(const std::optional<QString> &text);

// One tile of the 12-column grid.
struct DashWidget {
    QString id;
    DashWidgetType type = DashWidgetType::kpis;
    int span = 4; // 4, 6, 8 or 12 columns
    std::optional<DashMetric> metric;

    // None when the stored value is not a usable tile.
    static std::optional<DashWidget> fromMap(const QVariant &raw);
    QVariantMap toMap() const;
    bool operator==(const DashWidget &) const = default;
};

// A monthly target: a total for summable metrics, a level for ratios.
struct DashGoal {
    DashMetric metric = DashMetric::spend;
    double target = 0; // above 0

    static std::optional<DashGoal> fromMap(const QVariant &raw);
    QVariantMap toMap() const;
    bool operator==(const DashGoal &) const = default;
};

// A client's shared dashboard layout, stored in the project document's `dashboard` field.
struct DashboardConfig {
    QList<DashWidget> widgets;
    QList<DashMetric> kpis; // never empty, no repeats, at most 6 when read
    QList<DashGoal> goals;
    std::optional<double> monthlyBudget; // above 0 when present

    static constexpr int kMaxKpis = 6;
    // The most tiles the workspace's layout rule takes (its lists hold at most 100 entries).
    static constexpr int kMaxWidgets = 100;

    // The built-in layout: nine tiles, spend, revenue, ROAS, conversions, CPA and CTR.
    static DashboardConfig defaults();
    static const QList<DashWidget> &defaultWidgets();
    static const QList<DashMetric> &defaultKpis();

    // Never fails: anything that is not a map reads as the default layout; unusable tiles and
    // goals are dropped, key metrics fall back to the default six.
    static DashboardConfig fromMap(const QVariant &raw);
    // Every key is written; `monthlyBudget` is null when there is none.
    QVariantMap toMap() const;

    struct Changes {
        std::optional<QList<DashWidget>> widgets{};
        std::optional<QList<DashMetric>> kpis{};
        std::optional<QList<DashGoal>> goals{};
        std::optional<double> monthlyBudget{};
        bool clearBudget = false; // wins over monthlyBudget
    };
    DashboardConfig copyWith(const Changes &changes) const;

    bool operator==(const DashboardConfig &) const = default;
};
