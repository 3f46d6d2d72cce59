/*
 * Works out a report's period from a preset or a picked range, and the limits and date text of the
 * picker.
 */
#include "src/features/reports/models/report_generate_request.h"

std::pair<QDateTime, QDateTime> reportPeriod(std::optional<int> days, const std::optional<ReportDayRange> &range,
                                             const QDateTime &now)
{
    // A preset wins over a range; 7 days go back 168 hours, whatever the clocks do.
    if (days)
        return {now.addSecs(-qint64(*days) * 24 * 3600), now};
    if (!range)
        return {now, now};
    return {range->start.startOfDay(), QDateTime(range->end, QTime(23, 59, 59))};
}

ReportDayRange reportPickableDays(const QDate &today)
{
    return {QDate(today.year() - 2, 1, 1), today};
}

QString reportDateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}
