/*
 * Measures the current month against budgets and goals. monthToDate() finds the month inside a
 * series of days, and both builders start from it. buildPacing() compares spend with the given
 * budget, or with one implied by the daily campaign budgets, and splits it over the platforms;
 * buildGoals() projects base metrics to the end of the month and compares ratios directly with
 * their targets. Pacing works out its used share and status from the stored figures on each call.
 */
#include "src/features/dashboard/models/dash_pacing.h"

#include "src/features/campaigns/models/campaign.h"
#include "src/features/dashboard/models/home_series.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// The tolerance is a share of the budget, not of the expected spend. On day 10 of 30 with a budget
// of 3,000, linear() is 0.333; a spend of 1,200 gives 0.4, which is 0.067 above it and so over
// pace, while 1,100 gives 0.367 and is on pace.
constexpr double kPaceTolerance = 0.06;

double spendFrom(const MetricSeries &series, int start)
{
    return series.sum(DashMetric::spend, start, series.days).value_or(0);
}

// The daily budgets of the active campaigns by platform (campaign groups and lifetime budgets
// left out).
QHash<AdPlatform, double> dailyBudgets(const QList<Campaign> &campaigns)
{
    QHash<AdPlatform, double> sums;
    for (const Campaign &c : campaigns) {
        if (c.status != EntityStatus::active || c.isCampaignGroup || c.budgetType != BudgetType::daily)
            continue;
        sums[c.platform] += c.budgetAmount;
    }
    return sums;
}

} // namespace

MonthToDate monthToDate(const HomeSeries &series)
{
    if (series.dates.isEmpty())
        return {};
    const QDate last = series.dates.last();
    int start = int(series.dates.size()) - 1;
    // The first date that shares year and month with the last one marks the start, which relies on
    // ascending dates. For 28 March to 10 April that is index 4, with day 10 of 30. Comparing the
    // year keeps out the same month of an earlier year.
    for (int i = 0; i < series.dates.size(); ++i) {
        const QDate &d = series.dates.at(i);
        if (d.year() == last.year() && d.month() == last.month()) {
            start = i;
            break;
        }
    }
    return {start, last.day(), last.daysInMonth()};
}

std::optional<double> PlatformPace::used() const
{
    if (!budget || *budget == 0)
        return std::nullopt;
    return spent / *budget;
}

std::optional<double> Pacing::used() const
{
    // A budget of 0 counts as none, so the division is never by zero and status() reports "NO
    // BUDGET".
    if (!monthlyBudget || *monthlyBudget == 0)
        return std::nullopt;
    return spent / *monthlyBudget;
}

QString Pacing::status() const
{
    const std::optional<double> u = used();
    if (!u)
        return QStringLiteral("NO BUDGET");
    const double x = *u - linear();
    if (x > kPaceTolerance)
        return QStringLiteral("OVERPACING");
    if (x < -kPaceTolerance)
        return QStringLiteral("UNDERPACING");
    return QStringLiteral("ON PACE");
}

Pacing buildPacing(const HomeSeries &view, const QList<Campaign> &campaigns, std::optional<double> monthlyBudget,
                   const HomeSeries *whole)
{
    const MonthToDate month = monthToDate(view);
    const QHash<AdPlatform, double> daily = dailyBudgets(campaigns);
    double dailySum = 0;
    for (double v : daily)
        dailySum += v;
    // Covers the daily budgets of all platforms, also those outside the view, since the shares
    // below are parts of the whole account's budget.
    const double implied = dailySum * month.daysInMonth;

    Pacing pacing;
    pacing.day = month.day;
    pacing.daysInMonth = month.daysInMonth;
    pacing.fromDailyBudgets = !monthlyBudget;
    if (monthlyBudget)
        pacing.monthlyBudget = monthlyBudget;
    else if (implied > 0)
        pacing.monthlyBudget = implied;

    for (const PlatformSeries &p : view.loaded()) {
        PlatformPace pace{p.platform, spendFrom(p, month.start), std::nullopt};
        const double own = daily.value(p.platform, 0) * month.daysInMonth;
        if (daily.contains(p.platform) && own > 0) {
            // Daily budgets of 60 and 40 on two platforms in a 30-day month give own values of
            // 1,800 and 1,200 and an implied 3,000. A layout budget of 5,000 is split in that
            // proportion, 3,000 and 2,000; without one, each platform is held to its own value.
            if (monthlyBudget && implied > 0)
                pace.budget = *monthlyBudget * (own / implied);
            else
                pace.budget = own;
        }
        pacing.platforms.append(pace);
    }
    pacing.spent = spendFrom(view, month.start);

    // A filtered view is judged against its own platforms' shares; without any share the
    // whole account stands against the whole budget, and says so. With no budget at all there is
    // nothing to judge against: the figures stay the shown platforms' own.
    if (whole) {
        double shares = 0;
        bool anyShare = false;
        for (const PlatformPace &p : std::as_const(pacing.platforms)) {
            if (p.budget) {
                shares += *p.budget;
                anyShare = true;
            }
        }
        if (anyShare) {
            pacing.monthlyBudget = shares;
        } else if (pacing.monthlyBudget) {
            // The month is located again in the unfiltered series, because its dates need not
            // begin where the view's do. The platform rows keep the shown platforms' own spend.
            pacing.spent = spendFrom(*whole, monthToDate(*whole).start);
            pacing.allPlatforms = true;
        }
    }
    return pacing;
}

QList<GoalProgress> buildGoals(const HomeSeries &view, const QList<DashGoal> &goals)
{
    const MonthToDate month = monthToDate(view);
    const int m = view.days - month.start;
    const DashFormatOptions money{.currency = view.currency};
    QList<GoalProgress> out;
    for (const DashGoal &goal : goals) {
        GoalProgress g;
        g.goal = goal;
        g.value = m > 0 ? view.total(goal.metric, m) : std::nullopt;
        if (!g.value) {
            g.note = QStringLiteral("Not reported");
            out.append(g);
            continue;
        }
        const double value = *g.value;
        if (isBase(goal.metric)) {
            // A value of 40 on day 10 of 30 projects to 120; against a target of 100 that is 1.2,
            // so the goal is ahead. The fraction still holds the 0.4 reached so far, with the pace
            // mark at 0.333.
            const double projected = month.day > 0 ? value / month.day * month.daysInMonth : 0;
            const double r = goal.target > 0 ? projected / goal.target : 0;
            g.state = r >= 1.05 ? GoalState::ahead : r >= 0.97 ? GoalState::onTrack : GoalState::behind;
            g.fraction = std::clamp(goal.target > 0 ? value / goal.target : 0.0, 0.0, 1.0);
            const QString head = g.state == GoalState::ahead     ? QStringLiteral("Ahead of pace")
                                 : g.state == GoalState::onTrack ? QStringLiteral("On pace")
                                                                 : QStringLiteral("Behind pace");
            g.note = head + QStringLiteral(" · projected ") + format(goal.metric, projected, money);
            g.paceMark = month.daysInMonth > 0 ? double(month.day) / month.daysInMonth : 0;
        } else {
            const bool ceiling = direction(goal.metric) < 0;
            // Cost ratios must stay at or below the target, ctr and roas at or above it; a value
            // equal to the target passes both ways.
            const bool ok = ceiling ? value <= goal.target : value >= goal.target;
            const QString gap = format(goal.metric, std::abs(value - goal.target), money);
            g.state = ok ? GoalState::onTrack : GoalState::atRisk;
            // For a ceiling the fraction is inverted: a cost of 25 against a target of 20 gives
            // 0.8, and a cost within the target gives 1. The tiny lower bound prevents a division
            // by zero when the cost is 0.
            const double f = ceiling ? goal.target / std::max(value, 0.000000001) : (goal.target > 0 ? value / goal.target : 0);
            g.fraction = std::clamp(f, 0.0, 1.0);
            if (ok)
                g.note = QStringLiteral("On track · ") + gap + (ceiling ? QStringLiteral(" under ceiling") : QStringLiteral(" above target"));
            else
                g.note = QStringLiteral("At risk · ") + gap + (ceiling ? QStringLiteral(" over ceiling") : QStringLiteral(" below target"));
        }
        out.append(g);
    }
    return out;
}
