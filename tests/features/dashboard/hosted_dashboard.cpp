/*
 * Builds dashboard replies out of per-platform daily lists, and answers the figures functions of a
 * local server with whatever was stored for the caller's client. A registered handler works in a
 * fixed order: caller check, record of the call, stored failure, stored reply. A refused caller
 * therefore leaves no record, while a call that ends in a stored failure does. The handlers read
 * this object's members when they are called, so replies and failures may still change after
 * registration, but the object must outlive the registry's use of them.
 */
#include "tests/features/dashboard/hosted_dashboard.h"

#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/dashboard_functions.h"

#include <QDateTime>

#include <algorithm>

namespace {

QVariantList listOf(const QList<double> &values)
{
    QVariantList list;
    for (double v : values)
        list.append(v);
    return list;
}

} // namespace

HostedDashboard::Platform HostedDashboard::steady(const QString &platform, int days, double spend, double revenue,
                                                  double impressions, double clicks, double conversions)
{
    Platform p;
    p.platform = platform;
    // Zero means "not reported" for these figures: the list stays empty and seriesReply leaves its
    // key out. Spend is filled even at 0, so 3 days with spend 0 and revenue 0 report three zeros
    // of spend and no revenue.
    const auto fill = [days](double value) { return value > 0 ? QList<double>(days, value) : QList<double>(); };
    p.spend = QList<double>(days, spend);
    p.revenue = fill(revenue);
    p.impressions = fill(impressions);
    p.clicks = fill(clicks);
    p.conversions = fill(conversions);
    return p;
}

QVariantMap HostedDashboard::seriesReply(const QDate &lastDay, const QList<Platform> &platforms, const QString &currency)
{
    qsizetype days = 0;
    for (const Platform &p : platforms)
        days = std::max({days, p.spend.size(), p.revenue.size(), p.impressions.size(), p.clicks.size(), p.conversions.size(),
                         p.leads.size(), p.reach.size()});
    // Dates run oldest first like the lists: 3 days ending on 10 March give 8, 9 and 10 March.
    // Without any figures the index starts at -1 and the list stays empty.
    QVariantList dates;
    for (qsizetype i = days - 1; i >= 0; --i)
        dates.append(lastDay.addDays(-i).toString(QStringLiteral("yyyy-MM-dd")));

    QHash<QString, QList<double>> totals;
    QVariantList platformMaps;
    bool revenue = false;
    for (const Platform &p : platforms) {
        QVariantMap series;
        const std::pair<const char *, const QList<double> *> lists[] = {
            {"spend", &p.spend}, {"revenue", &p.revenue}, {"impressions", &p.impressions}, {"clicks", &p.clicks}, {"conversions", &p.conversions},
            {"leads", &p.leads}, {"reach", &p.reach}};
        for (const auto &[key, values] : lists) {
            if (values->isEmpty())
                continue;
            series.insert(QLatin1String(key), listOf(*values));
            // A platform with an error still shows its own series but adds nothing to the totals.
            if (p.error)
                continue;
            QList<double> &sum = totals[QLatin1String(key)];
            sum.resize(days, 0.0);
            for (qsizetype i = 0; i < values->size(); ++i)
                sum[i] += values->at(i);
            // qstrcmp returns 0 on a match. A list of zeros also counts as reported revenue, since
            // only empty lists were skipped.
            revenue = revenue || !qstrcmp(key, "revenue");
        }
        QVariantMap entry{{QStringLiteral("platform"), p.platform}, {QStringLiteral("series"), series},
                          {QStringLiteral("currency"), p.currency}};
        if (p.error)
            entry.insert(QStringLiteral("error"), *p.error);
        platformMaps.append(entry);
    }
    QVariantMap total;
    for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        total.insert(it.key(), listOf(it.value()));
    return {{QStringLiteral("dates"), dates},
            {QStringLiteral("total"), total},
            {QStringLiteral("platforms"), platformMaps},
            {QStringLiteral("currency"), currency},
            {QStringLiteral("revenueSource"), revenue ? QStringLiteral("platform") : QStringLiteral("none")},
            {QStringLiteral("cachedAtMs"), QDateTime::currentMSecsSinceEpoch()}};
}

void HostedDashboard::failWith(const QString &function, const QString &code, const QString &message)
{
    m_failures.insert(function, {code, message});
}

int HostedDashboard::callCount(const QString &function) const
{
    return int(std::count_if(m_calls.cbegin(), m_calls.cend(), [&function](const Call &c) { return c.function == function; }));
}

void HostedDashboard::playOn(server::FunctionRegistry &registry)
{
    const auto play = [this, &registry](const QString &name, QHash<QString, QVariantMap> *replies) {
        // The handler copies the name and the map's address, because this function's locals are
        // gone by the time it runs.
        registry.add(name, [this, name, replies](const server::CallContext &call) -> QVariant {
            const QString projectId = server::dashboard_functions::requireFiguresAccess(call);
            m_calls.append(Call{name, call.dataMap()});
            if (const auto failure = m_failures.constFind(name); failure != m_failures.cend())
                throw server::FunctionError(failure->first, failure->second);
            return replies->value(projectId);
        });
    };
    play(QStringLiteral("getHomeDashboard"), &m_series);
    play(QStringLiteral("getHomeTopCreatives"), &m_creatives);
    play(QStringLiteral("getHomeChangeHistory"), &m_changes);
}
