/*
 * Compares the figures of a metrics pack with fixed thresholds and words each hit as an alert. The
 * checks run one after another and append to one list, so their order in the code is the order on
 * screen. They do not exclude each other: the same spend can raise a pacing alert, a
 * zero-conversion alert and a growth alert together. Comparisons use the raw numbers; ReportFormat
 * only shapes the text.
 */
#include "src/features/reports/models/report_alerts.h"

#include "src/core/text/bidi_isolate.h"
#include "src/features/reports/models/report_format.h"

QList<ReportAlert> buildReportAlerts(const ReportMetricsPack &pack)
{
    QList<ReportAlert> alerts;
    for (const ReportDataGap &gap : pack.dataGaps)
        alerts << ReportAlert{ReportAlertSeverity::warning, QStringLiteral("Data gap · ") + ReportFormat::titleCase(gap.platform),
                              gap.message};

    const ReportBudgetPacing &pacing = pack.budgetPacing;
    // The stored percentage is used as it is, not recomputed, but without a positive expected
    // spend there is nothing to pace against and no alert is raised.
    if (pacing.pacePct && pacing.expectedSpend > 0) {
        const double pace = *pacing.pacePct;
        const QString actual = ReportFormat::money(pacing.actualSpend, pacing.currency);
        const QString expected = ReportFormat::money(pacing.expectedSpend, pacing.currency);
        // The band from 70 to 120 is quiet with both ends included: 69.9 warns, 70 and 120 raise
        // nothing, 120.1 is critical.
        if (pace < 70) {
            alerts << ReportAlert{ReportAlertSeverity::warning,
                                  QStringLiteral("Underpacing · ") + ReportFormat::pct(pace) + QStringLiteral(" of budget"),
                                  QStringLiteral("Spent ") + actual + QStringLiteral(" vs expected ") + expected
                                      + QStringLiteral(" over ") + QString::number(pacing.periodDays)
                                      + QStringLiteral("d. Delivery may be constrained or budgets unused.")};
        } else if (pace > 120) {
            alerts << ReportAlert{ReportAlertSeverity::critical,
                                  QStringLiteral("Overpacing · ") + ReportFormat::pct(pace) + QStringLiteral(" of budget"),
                                  QStringLiteral("Spent ") + actual + QStringLiteral(" vs expected ") + expected
                                      + QStringLiteral(". Review daily caps before the period ends.")};
        }
    }

    const MetricPoP *spend = pack.total(QStringLiteral("spend"));
    const MetricPoP *conversions = pack.total(QStringLiteral("conversions"));
    // A missing conversions total suppresses this alert, whereas a total without a current value
    // counts as 0 and can raise it. Spend must be above 50, so exactly 50 stays quiet; the limit
    // is a plain number, the same in every currency.
    if (spend && conversions && spend->current.value_or(0) > 50 && conversions->current.value_or(0) == 0) {
        alerts << ReportAlert{ReportAlertSeverity::critical, QStringLiteral("Spend with zero conversions"),
                              QStringLiteral("Account spent in this window but recorded no conversions. Check pixel/events, "
                                             "attribution windows, and delivery.")};
    }
    const MetricPoP *cpa = pack.total(QStringLiteral("cpa"));
    // Needs a change against the prior period; a CPA without one raises nothing. The limit is
    // inclusive, so 25 already warns.
    if (cpa && cpa->deltaPct && *cpa->deltaPct >= 25) {
        alerts << ReportAlert{ReportAlertSeverity::warning,
                              QStringLiteral("CPA up ") + ReportFormat::pct(cpa->deltaPct) + QStringLiteral(" vs prior"),
                              QStringLiteral("Efficiency worsened period-over-period. Review winners vs underperformers before "
                                             "scaling spend.")};
    }
    // Conversions with no total or no known change count as not having kept up. Spend up 45 with
    // conversions up 9.9 warns; with conversions up 10 it does not.
    if (spend && spend->deltaPct && *spend->deltaPct >= 40
        && (!conversions || !conversions->deltaPct || *conversions->deltaPct < 10)) {
        alerts << ReportAlert{ReportAlertSeverity::warning,
                              QStringLiteral("Spend up ") + ReportFormat::pct(spend->deltaPct)
                                  + QStringLiteral(" without matching results"),
                              QStringLiteral("Spend grew much faster than conversions. Consider pausing weak entities or "
                                             "tightening budgets.")};
    }

    // Counts the alerts raised, not the rows looked at. The loop stops after three hits, so which
    // entities are named depends on the order of topEntities, not on who spent most.
    int quiet = 0;
    for (const ReportEntityMetrics &row : pack.topEntities) {
        if (quiet == 3)
            break;
        const double spent = row.spend.current.value_or(0);
        if (spent >= 20 && row.conversions.current.value_or(0) == 0) {
            ++quiet;
            // The name is isolated so that right-to-left text in it cannot reorder the words
            // around it. The amount uses the row's own currency, which may differ from the one
            // used for pacing.
            alerts << ReportAlert{ReportAlertSeverity::info, QStringLiteral("No conversions · ") + bidi::isolate(row.name),
                                  ReportFormat::titleCase(row.platform) + QStringLiteral(" spent ")
                                      + ReportFormat::money(spent, row.currency) + QStringLiteral(" with 0 conversions this period.")};
        }
    }
    return alerts;
}
