/*
 * Derives the dashboard's written insights, metric suggestions and error texts from figures and
 * campaigns already loaded. buildInsights() runs the steps in display order: weekly anomalies per
 * platform, one budget opportunity across platforms, then one offer to add a metric. The anomaly
 * check compares fixed weeks, while the opportunity uses the range given by the caller. Apart from
 * their inputs the functions share no state, so the same series, campaigns and settings give the
 * same result.
 */
#include "src/features/dashboard/models/dash_insight.h"

#include "src/core/firebase/server_function_error.h"
#include "src/features/campaigns/models/campaign.h"
#include "src/features/dashboard/models/home_series.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kWeek = 7;

// A percentage to the nearest whole number, no grouping: 12.6 reads 13.
QString wholePercent(double value)
{
    return QString::number(qint64(std::llround(value)));
}

struct Candidate {
    DashInsight insight;
    double score;
};

// Compares the last seven days with the seven before them, once for CPA and once for ROAS, so a
// platform can add up to two candidates.
void anomaliesOf(const PlatformSeries &p, const HomeSeries &series, QList<Candidate> &out)
{
    const QString name = label(p.platform);
    const DashFormatOptions money{.currency = series.currency};
    // The first day of the last week: in a 90-day series it is 83. chartEvents() uses it to place
    // the marker.
    const int dayIndex = series.days - kWeek;

    const double previousConversions = p.total(DashMetric::conversions, kWeek, kWeek).value_or(0);
    const std::optional<double> cpa = p.total(DashMetric::cpa, kWeek);
    const std::optional<double> previousCpa = p.total(DashMetric::cpa, kWeek, kWeek);
    // At least 10 conversions in the earlier week are needed, since with fewer a single conversion
    // moves the CPA a lot. The check for a positive earlier CPA also guards the division.
    if (previousConversions >= 10 && cpa && previousCpa && *previousCpa > 0) {
        const double change = (*cpa - *previousCpa) / *previousCpa * 100;
        // A CPA going from 20 to 26 is a change of 30 and is reported; 20 to 24 is 20 and is not.
        if (change >= 25) {
            const std::optional<double> ctrChange = p.deltaPct(DashMetric::ctr, kWeek);
            const QString now = format(DashMetric::cpa, cpa, money);
            const QString before = format(DashMetric::cpa, previousCpa, money);
            DashInsight insight;
            insight.kind = InsightKind::anomaly;
            // In "%2%" the first part is the placeholder and the last sign is literal, so 30 reads
            // "30%". The two-argument arg() fills both in one pass, so a percent sign within the
            // name is not taken for a placeholder.
            insight.title = QStringLiteral("CPA on %1 up %2% this week").arg(name, wholePercent(change));
            // The fatigue sentence needs a CTR drop of more than 10 percent. Without a CTR
            // comparison, or with a smaller drop, the body ends after the figures.
            insight.body = now + QStringLiteral(" against ") + before + QStringLiteral(" the week before")
                + (ctrChange && *ctrChange < -10
                       ? QStringLiteral(", while CTR fell %1%. Creative fatigue is a likely cause.").arg(wholePercent(-*ctrChange))
                       : QStringLiteral("."));
            insight.prompt = QStringLiteral("CPA on %1 rose %2% over the last 7 days (%3 → %4). Find which campaigns and ad sets "
                                            "drove it and draft a fix for my approval.")
                                 .arg(name, wholePercent(change), before, now);
            insight.metric = DashMetric::cpa;
            insight.platform = p.platform;
            insight.dayIndex = dayIndex;
            out.append({insight, change});
        }
    }

    const std::optional<double> roas = p.total(DashMetric::roas, kWeek);
    const std::optional<double> previousRoas = p.total(DashMetric::roas, kWeek, kWeek);
    const double spend = p.total(DashMetric::spend, kWeek).value_or(0);
    // Spend this week is required as well, because the body quotes it. The earlier ROAS is the
    // divisor and must be above zero.
    if (roas && previousRoas && *previousRoas > 0 && spend > 0) {
        const double change = (*roas - *previousRoas) / *previousRoas * 100;
        // Here a fall is the bad direction: from 4.0 to 3.0 is -25 and is reported, from 4.0 to
        // 3.4 is -15 and is not. The texts negate the change to show a positive figure.
        if (change <= -20) {
            const QString now = format(DashMetric::roas, roas);
            const QString before = format(DashMetric::roas, previousRoas);
            DashInsight insight;
            insight.kind = InsightKind::anomaly;
            insight.title = QStringLiteral("ROAS on %1 down %2% this week").arg(name, wholePercent(-change));
            insight.body = now + QStringLiteral(" against ") + before + QStringLiteral(" the week before, on ")
                + format(DashMetric::spend, spend, money) + QStringLiteral(" of spend.");
            insight.prompt = QStringLiteral("ROAS on %1 dropped from %2 to %3 over the last 7 days. Diagnose why and draft a fix "
                                            "for my approval.")
                                 .arg(name, before, now);
            insight.metric = DashMetric::roas;
            insight.platform = p.platform;
            insight.dayIndex = dayIndex;
            out.append({insight, change});
        }
    }
}

// Looks for one platform that clearly beats the blended ROAS. Returns none with fewer than two
// loaded platforms, as there would be nothing to shift budget between.
std::optional<DashInsight> opportunityOf(const HomeSeries &series, const QList<PlatformSeries> &loaded, int days)
{
    if (loaded.size() < 2)
        return std::nullopt;
    QSet<AdPlatform> platforms;
    for (const PlatformSeries &p : loaded)
        platforms.insert(p.platform);
    // Averaged over the loaded platforms only, the same set the candidates come from.
    const std::optional<double> average = series.only(platforms).total(DashMetric::roas, days);
    if (!average || *average <= 0)
        return std::nullopt;
    const double totalSpend = series.total(DashMetric::spend, days).value_or(0);
    // Points into `loaded`, which the caller owns and which is not changed here, so it stays valid
    // until the return.
    const PlatformSeries *best = nullptr;
    double bestRoas = 0;
    for (const PlatformSeries &p : loaded) {
        // With no spend at all the share is 0 for each platform, so none qualifies and no division
        // by zero happens.
        const double share = totalSpend > 0 ? p.total(DashMetric::spend, days).value_or(0) / totalSpend : 0;
        const std::optional<double> roas = p.total(DashMetric::roas, days);
        // Platforms under a tenth of the spend are passed over: 80 out of 1000 is 0.08 and is too
        // small to compare.
        if (!roas || share < 0.1)
            continue;
        // The comparison is strict, so on a tie the earlier platform stays, and a ROAS of 0 is
        // never picked.
        if (*roas > bestRoas) {
            best = &p;
            bestRoas = *roas;
        }
    }
    // The best must reach 1.25 times the average: with an average of 3.0 the bar is 3.75, so 4.0
    // passes and 3.6 does not.
    if (!best || bestRoas < 1.25 * *average)
        return std::nullopt;
    const QString name = label(best->platform);
    const QString its = format(DashMetric::roas, bestRoas);
    const QString avg = format(DashMetric::roas, average);
    DashInsight insight;
    insight.kind = InsightKind::opportunity;
    insight.title = QStringLiteral("%1 returns %2 vs %3 account average").arg(name, its, avg);
    insight.body = QStringLiteral("Over the last %1 days. Shifting budget from the weakest platform could lift blended return.").arg(days);
    insight.prompt = QStringLiteral("%1 ROAS is %2 against an account average of %3 over the last %4 days. Propose a budget shift, "
                                    "with the expected impact.")
                         .arg(name, its, avg)
                         .arg(days);
    insight.metric = DashMetric::roas;
    insight.platform = best->platform;
    return insight;
}

// Campaign groups are left out, so the number quoted in the text covers campaigns alone.
int activeWith(const QList<Campaign> &campaigns, CampaignObjective objective)
{
    return int(std::count_if(campaigns.cbegin(), campaigns.cend(), [objective](const Campaign &c) {
        return c.status == EntityStatus::active && !c.isCampaignGroup && c.objective == objective;
    }));
}

QString campaignCount(int n)
{
    return QStringLiteral("%1 active campaign%2").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

// Returns at most four insights: two anomalies, one opportunity and one metric suggestion. `days`
// affects only the opportunity.
QList<DashInsight> buildInsights(const HomeSeries &series, const QList<Campaign> &campaigns, int days,
                                 const QList<DashMetric> &keyMetrics)
{
    QList<DashInsight> insights;
    const QList<PlatformSeries> loaded = series.loaded();

    QList<Candidate> candidates;
    for (const PlatformSeries &p : loaded)
        anomaliesOf(p, series, candidates);
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) { return a.score > b.score; });
    for (int i = 0; i < candidates.size() && i < 2; ++i)
        insights.append(candidates.at(i).insight);

    if (std::optional<DashInsight> opportunity = opportunityOf(series, loaded, days))
        insights.append(*opportunity);

    const int leads = activeWith(campaigns, CampaignObjective::leads);
    const int sales = activeWith(campaigns, CampaignObjective::sales);
    // The offer needs an active campaign with that objective, a metric not yet among the key ones,
    // and a series that reports it. ROAS is considered only when the Leads offer does not apply,
    // for instance because Leads is already a key metric.
    if (leads > 0 && !keyMetrics.contains(DashMetric::leads) && series.reports(DashMetric::leads)) {
        DashInsight insight;
        insight.title = QStringLiteral("Track Leads on this dashboard");
        insight.body = campaignCount(leads) + QStringLiteral(" optimise for lead gen, but Leads is not one of your key metrics.");
        insight.prompt = QStringLiteral("Summarise how my lead-generation campaigns are performing this month.");
        // Names the metric the insight offers to add; the anomaly and opportunity insights leave
        // it unset.
        insight.addMetric = DashMetric::leads;
        insights.append(insight);
    } else if (sales > 0 && !keyMetrics.contains(DashMetric::roas) && series.reports(DashMetric::roas)) {
        DashInsight insight;
        insight.title = QStringLiteral("Track ROAS on this dashboard");
        insight.body = campaignCount(sales) + QStringLiteral(" optimise for purchases.");
        insight.prompt = QStringLiteral("Summarise return on ad spend across my sales campaigns this month.");
        insight.addMetric = DashMetric::roas;
        insights.append(insight);
    }
    return insights;
}

// The order comes from the fixed sequence of checks below, not from the campaigns. Active sales
// and leads campaigns together give ROAS, CPA, Leads, with CPA listed once. Without an active
// campaign of these objectives the list is empty.
QList<DashMetric> suggestedMetrics(const QList<Campaign> &campaigns)
{
    QSet<CampaignObjective> objectives;
    for (const Campaign &c : campaigns) {
        if (c.status == EntityStatus::active)
            objectives.insert(c.objective);
    }
    QList<DashMetric> metrics;
    const auto add = [&metrics](std::initializer_list<DashMetric> list) {
        for (DashMetric m : list) {
            if (!metrics.contains(m))
                metrics.append(m);
        }
    };
    if (objectives.contains(CampaignObjective::sales))
        add({DashMetric::roas, DashMetric::cpa});
    if (objectives.contains(CampaignObjective::leads))
        add({DashMetric::leads, DashMetric::cpa});
    if (objectives.contains(CampaignObjective::traffic))
        add({DashMetric::ctr, DashMetric::cpc});
    if (objectives.contains(CampaignObjective::awareness))
        add({DashMetric::reach, DashMetric::cpm});
    return metrics;
}

QString dashErrorText(const std::exception_ptr &error, const QString &functionName)
{
    Q_UNUSED(functionName)
    if (!error)
        return {};
    // Rethrowing is the way to reach the type inside an exception_ptr. The specific handler stands
    // before the std::exception one so that server codes get their own wording.
    try {
        std::rethrow_exception(error);
    } catch (const ServerFunctionError &e) {
        const QString &code = e.code();
        if (code == QLatin1String("not-found"))
            return QStringLiteral("This part of the dashboard is not available on this workspace yet.");
        if (code == QLatin1String("deadline-exceeded"))
            return QStringLiteral("The ad platforms took too long to answer. Retry in a minute.");
        if (code == QLatin1String("permission-denied"))
            return QStringLiteral("You do not have access to this client.");
        if (code == QLatin1String("unauthenticated"))
            return QStringLiteral("Your session expired. Sign in again.");
        if (code == QLatin1String("unavailable"))
            return QStringLiteral("The server could not be reached. Check your connection and retry.");
        // Codes without a wording of their own show the server's message. If that is blank, the
        // code is shown instead, as in "Request failed (internal)."
        const QString message = e.message().trimmed();
        return message.isEmpty() ? QStringLiteral("Request failed (%1).").arg(code) : message;
    } catch (const std::exception &e) {
        // Only the first line is kept, so a multi-line exception text does not fill the tile.
        return QString::fromUtf8(e.what()).section(u'\n', 0, 0);
    } catch (...) {
        return QStringLiteral("Something went wrong.");
    }
}
