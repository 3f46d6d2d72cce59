#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/features/dashboard/models/dash_metric.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>

class HomeSeries;
struct Campaign;

// Anomaly, opportunity, suggestion: the insights tile labels them "ANOMALY", "OPPORTUNITY" and
// "SUGGESTION".
enum class InsightKind { anomaly, opportunity, suggestion };

// One insight card of the home dashboard.
struct DashInsight {
    InsightKind kind = InsightKind::suggestion;
    QString title;
    QString body;
    QString prompt;                      // handed to the agent when the user acts on the card
    std::optional<DashMetric> metric;    // anomalies and the opportunity
    std::optional<AdPlatform> platform;  // anomalies and the opportunity
    std::optional<int> dayIndex;         // anomalies: the first of the last seven days
    std::optional<DashMetric> addMetric; // suggestions: the metric offered for the key metrics

    bool operator==(const DashInsight &) const = default;
};

// At most two anomalies (a CPA rise or a ROAS drop week over week, per loaded platform), one
// budget opportunity (a platform returning well above the account average over `days`) and one
// suggestion to track Leads or ROAS; in that order, possibly none.
QList<DashInsight> buildInsights(const HomeSeries &series, const QList<Campaign> &campaigns, int days,
                                 const QList<DashMetric> &keyMetrics);

// The key metrics the active campaigns' objectives suggest, in order, without repeats.
QList<DashMetric> suggestedMetrics(const QList<Campaign> &campaigns);

// One sentence for a failed dashboard call. A function this workspace does not have ("not-found")
// reads "This part of the dashboard is not available on this workspace yet."; the caller logs
// the function's name.
QString dashErrorText(const std::exception_ptr &error, const QString &functionName);
