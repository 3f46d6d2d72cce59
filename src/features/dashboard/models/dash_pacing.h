#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/features/dashboard/models/dashboard_config.h"

#include <QList>
#include <QString>

#include <optional>

class HomeSeries;
struct Campaign;

// Where the current calendar month lies in a series: the index of its first date in the series,
// the day of the month of the last date and the number of days of that month. A series without
// dates gives (0, 0, 30).
struct MonthToDate {
    int start = 0;
    int day = 0;
    int daysInMonth = 30;
};
MonthToDate monthToDate(const HomeSeries &series);

// One platform's month to date against its share of the monthly budget.
struct PlatformPace {
    AdPlatform platform = AdPlatform::meta;
    double spent = 0;
    std::optional<double> budget;

    std::optional<double> used() const;
};

// The month's spend against the budget it is judged by.
struct Pacing {
    double spent = 0;
    std::optional<double> monthlyBudget;
    int day = 0;
    int daysInMonth = 30;
    QList<PlatformPace> platforms;
    bool fromDailyBudgets = false;
    // Under a platform filter none of the shown platforms has a share of a known budget, so the
    // whole account's spend is judged against the whole budget (the tile says "all platforms").
    bool allPlatforms = false;

    std::optional<double> used() const;
    double linear() const { return daysInMonth > 0 ? double(day) / daysInMonth : 0; }
    // "NO BUDGET", "OVERPACING", "ON PACE" or "UNDERPACING".
    QString status() const;
    // The month's spend at the pace so far (0 on day 0).
    double projected() const { return day > 0 ? spent / day * daysInMonth : 0; }
};

// The month to date of the series view against the layout's budget, or the budget implied by the
// active campaigns' daily budgets. `whole` is the unfiltered series when a platform filter is
// set: then the shown platforms are judged against the sum of their shares, or, when none of
// them has a share, the whole account against the whole budget.
Pacing buildPacing(const HomeSeries &view, const QList<Campaign> &campaigns, std::optional<double> monthlyBudget,
                   const HomeSeries *whole = nullptr);

enum class GoalState { onTrack, ahead, atRisk, behind };

// How one monthly goal stands.
struct GoalProgress {
    DashGoal goal;
    std::optional<double> value;
    double fraction = 0;
    GoalState state = GoalState::behind;
    QString note;
    std::optional<double> paceMark;
};

// One progress per goal, in order, over the month to date of the series view.
QList<GoalProgress> buildGoals(const HomeSeries &view, const QList<DashGoal> &goals);
