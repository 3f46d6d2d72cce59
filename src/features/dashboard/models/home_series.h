#pragma once

#include "src/features/dashboard/models/metric_series.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QVariantMap>

// The daily series of one client from "getHomeDashboard": the dates, the totals across its
// platforms (where a linked store's revenue may replace the platforms' own), and one
// PlatformSeries per platform. Shared by value between the controller and every tile; a new
// reply replaces it whole.
class HomeSeries : public MetricSeries {
public:
    // Index of the first date whose revenue comes from the store; none without store revenue.
    std::optional<int> storeFrom;
    // The platforms' own summed revenue per day, set aside when store revenue replaced it.
    std::optional<QList<double>> platformRevenue;
    QList<QDate> dates;            // oldest first; `days` is their count
    QString currency;              // may be empty
    QList<PlatformSeries> platforms; // in the reply's order, failed ones included
    QString revenueSource = QStringLiteral("none"); // "shopify", "platform" or "none"
    QDateTime cachedAt;            // when the server computed the numbers
    bool mixedCurrency = false;    // the platforms report in more than one currency

    HomeSeries() = default;
    HomeSeries(MetricValues values, QString currencyCode, QList<QDate> dayDates, QDateTime computedAt,
               QList<PlatformSeries> platformSeries, QString source, bool mixed = false,
               std::optional<QList<double>> ownRevenue = std::nullopt, std::optional<int> storeStart = std::nullopt);

    // Never fails: missing or mistyped keys read as empty. `now` stands in for unreadable dates
    // and a missing computed-at time.
    static HomeSeries fromMap(const QVariantMap &reply, const QDateTime &now = QDateTime::currentDateTime());

    // The platforms that loaded without error / that failed, in order.
    QList<PlatformSeries> loaded() const;
    QList<PlatformSeries> failed() const;

    // The client restricted to some platforms (the series itself for an empty set): totals
    // summed from those of them that loaded, their single currency if they share one, revenue
    // from the ad platforms only (never the store).
    HomeSeries only(const QSet<AdPlatform> &platformSet) const;

    bool reports(DashMetric metric) const override;
    RatioInputs ratioInputs(DashMetric metric, int start, int end) const override;
    std::optional<double> windowReach(int n, int offset) const override;
    std::optional<double> sum(DashMetric metric, int start, int end) const override;

private:
    bool storeRevenue() const { return revenueSource == QLatin1String("shopify"); }
    // The store's revenue reaches back to the window's first day.
    bool storeCovers(int start) const { return storeRevenue() && (!storeFrom || start >= *storeFrom); }
};
