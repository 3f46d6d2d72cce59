#pragma once

#include "src/features/reports/models/report_metrics_pack.h"

#include <QColor>
#include <QWidget>

// The pace colour: blue without a pace, amber below 70, green from 70 to 120, red above.
QColor reportPaceColor(std::optional<double> pacePct);
// The filled share of the pacing bar: the pace ÷ 100 held between 0 and 1.35 (0 without a pace).
qreal reportPaceFraction(std::optional<double> pacePct);
// The share of the bar, from its right end, that the overrun segment covers (0 up to 0.35).
qreal reportOverrunShare(qreal paceFraction);
// "7d window", "1 active campaign with budget · 30d window".
QString reportPacingSubtitle(const ReportBudgetPacing &pacing);
// "Daily budgets $700 · Lifetime $9,000"; empty when neither sum is above 0.
QString reportBudgetLine(const ReportBudgetPacing &pacing);
// The colour of a breakdown row by its position: six colours, the seventh row takes the first.
QColor reportRowColor(qsizetype index);

// Actual against expected spend over the reporting window, with the pace coloured.
class ReportBudgetPacingCard : public QWidget {
    Q_OBJECT
public:
    explicit ReportBudgetPacingCard(const ReportBudgetPacing &pacing, QWidget *parent = nullptr);
    // Whether the pacing block has anything to show (expected or actual spend above 0).
    static bool shows(const ReportBudgetPacing &pacing);

private:
    ReportBudgetPacing m_pacing;
};

// Each platform's spend, its share of the total as a bar and its efficiency figures.
class ReportPlatformBreakdown : public QWidget {
    Q_OBJECT
public:
    explicit ReportPlatformBreakdown(const QList<ReportPlatformRollup> &platforms, QWidget *parent = nullptr);
};
