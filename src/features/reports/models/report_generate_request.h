#pragma once

#include "src/features/reports/models/report.h"

#include <QDate>
#include <QDateTime>

#include <optional>

// What the generate dialog returns: the type, the period and the scope of a new report.
struct ReportGenerateRequest {
    ReportType type = ReportType::weekly;
    QDateTime periodStart;
    QDateTime periodEnd;
    ReportScope scope;
};

// A picked range of whole days.
struct ReportDayRange {
    QDate start;
    QDate end;
    bool operator==(const ReportDayRange &) const = default;
};

// The period of a preset of `days` (ending now) or of a custom range (its first day at midnight
// to its last day at 23:59:59, local time).
std::pair<QDateTime, QDateTime> reportPeriod(std::optional<int> days, const std::optional<ReportDayRange> &range,
                                             const QDateTime &now);
// The first and last day the range picker offers: 1 January two years back, and today.
ReportDayRange reportPickableDays(const QDate &today);
// "2025-03-07".
QString reportDateText(const QDate &date);
