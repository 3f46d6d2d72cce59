#pragma once

// Plays the hosted Brisko service's figures functions "getHomeDashboard", "getHomeTopCreatives"
// and "getHomeChangeHistory" on a real local server, with the same caller checks as the local
// refusals, so the dashboard's data paths run end to end. For tests and the seeding tool only;
// never part of the program.

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace server { class FunctionRegistry; }

class HostedDashboard {
public:
    // One ad platform's daily figures, oldest first; the lists may differ in length (the reply
    // is as long as the longest). An empty list is left out of the reply (not reported).
    struct Platform {
        QString platform = QStringLiteral("meta");
        QList<double> spend;
        QList<double> revenue;
        QList<double> impressions;
        QList<double> clicks;
        QList<double> conversions;
        QList<double> leads;
        QList<double> reach;
        QString currency = QStringLiteral("USD");
        std::optional<QString> error;
    };

    // A "getHomeDashboard" reply of the platforms' figures over dates ending on `lastDay`, with
    // their day-by-day totals; revenue from the platforms.
    static QVariantMap seriesReply(const QDate &lastDay, const QList<Platform> &platforms,
                                   const QString &currency = QStringLiteral("USD"));
    // `days` days of one platform with constant daily figures.
    static Platform steady(const QString &platform, int days, double spend, double revenue, double impressions = 0,
                           double clicks = 0, double conversions = 0);

    // The replies for one client; a client without one gets an empty reply (no figures).
    void setSeries(const QString &projectId, QVariantMap reply) { m_series.insert(projectId, std::move(reply)); }
    void setCreatives(const QString &projectId, QVariantMap reply) { m_creatives.insert(projectId, std::move(reply)); }
    void setChanges(const QString &projectId, QVariantMap reply) { m_changes.insert(projectId, std::move(reply)); }
    // From now on the function answers with this failure (after the caller checks).
    void failWith(const QString &function, const QString &code, const QString &message);

    // Registers the three functions in place of the local refusals.
    void playOn(server::FunctionRegistry &registry);

    struct Call {
        QString function;
        QVariantMap request;
    };
    // The calls answered so far (checks passed), in order.
    const QList<Call> &calls() const { return m_calls; }
    int callCount(const QString &function) const;

private:
    QHash<QString, QVariantMap> m_series;
    QHash<QString, QVariantMap> m_creatives;
    QHash<QString, QVariantMap> m_changes;
    QHash<QString, std::pair<QString, QString>> m_failures;
    QList<Call> m_calls;
};
