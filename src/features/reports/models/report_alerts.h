#pragma once

#include "src/features/reports/models/report.h"

#include <QList>
#include <QString>

// One banner at the top of a report.
struct ReportAlert {
    ReportAlertSeverity severity = ReportAlertSeverity::info;
    QString title;
    QString body;

    bool operator==(const ReportAlert &) const = default;
};

// The alerts a metrics pack raises, in order: data gaps, budget pacing, spend without
// conversions, rising CPA, spend outgrowing results, and up to three entities that spent
// without converting. Thresholds compare the stored values (percent numbers, money units).
QList<ReportAlert> buildReportAlerts(const ReportMetricsPack &pack);
