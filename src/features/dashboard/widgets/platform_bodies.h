#pragma once

#include "src/features/dashboard/controllers/dash_data.h"

#include <QWidget>

// One row of the platform-breakdown table.
struct PlatformRow {
    PlatformSeries series;
    double spend = 0;                // over the range; 0 when the platform reports none
    std::optional<double> roas;      // as the platform reports it
    std::optional<double> roasChange; // percent against the range before
};

// The loaded platforms over the last `days` days, by spend, largest first (ties keep order).
QList<PlatformRow> platformRows(const HomeSeries &series, int days);
// The share bar's segment weights: each row's share of the total spend in thousandths, at least 1
// (the spend itself in thousandths when the total is 0).
QList<int> shareWeights(const QList<PlatformRow> &rows);
// "+12.0%", "−20.0%", "—".
QString roasChangeText(std::optional<double> change);

// One bar of a metric by platform.
struct BreakdownEntry {
    AdPlatform platform = AdPlatform::meta;
    double value = 0;
};
// The loaded platforms' totals over the last `days` days, largest first; platforms without a
// total are left out.
QList<BreakdownEntry> breakdownEntries(const HomeSeries &series, DashMetric metric, int days);

// The platform-breakdown tile: the share bar of spend and the table of spend, ROAS and its change.
class PlatformsBody : public QWidget {
    Q_OBJECT
public:
    explicit PlatformsBody(DashData data, QWidget *parent = nullptr);
    void setData(DashData data);
    const QList<PlatformRow> &rowsShown() const { return m_rows; }

private:
    void rebuild();
    DashData m_data;
    QList<PlatformRow> m_rows;
};

// Horizontal bars of one metric by platform, largest first; the metric's not-reported line when
// no platform has it.
class BreakdownBars : public QWidget {
    Q_OBJECT
public:
    BreakdownBars(const HomeSeries &series, DashMetric metric, int days, QWidget *parent = nullptr);
    const QList<BreakdownEntry> &entries() const { return m_entries; }

private:
    QList<BreakdownEntry> m_entries;
};

// A metric-by-platform tile's body.
class BreakdownBody : public QWidget {
    Q_OBJECT
public:
    BreakdownBody(DashData data, DashMetric metric, QWidget *parent = nullptr);
    void setData(DashData data);

private:
    void rebuild();
    DashData m_data;
    DashMetric m_metric;
};
