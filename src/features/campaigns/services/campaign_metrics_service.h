#pragma once

#include "src/features/campaigns/models/campaign_rows.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

class FirebaseServices;

// The metrics of the campaign manager's rows, from the server function
// "getCampaignManagerMetrics", kept for 45 seconds per project, level, date preset and platform.
// Never writes documents. The cache lives with the service (the whole process).
class CampaignMetricsService {
public:
    using Clock = std::function<QDateTime()>;
    // Rows by entity id, and again by "<platform>_<entity id>".
    using Metrics = QHash<QString, CampaignMetricsRow>;

    static constexpr std::chrono::seconds kFreshFor{45};

    // `now` is the clock of the cache (the system clock when empty).
    explicit CampaignMetricsService(FirebaseServices &fb, Clock now = {});
    virtual ~CampaignMetricsService() = default;

    // A failed call reaches the caller; nothing is cached then and an older entry stays.
    QCoro::Task<Metrics> fetch(QString projectId, CampaignEntityLevel level, CampaignDatePreset preset,
                               std::optional<QString> platform = {});
    // Drops every cached result of the project, so the next fetch asks the server.
    void invalidate(const QString &projectId);

    // "<projectId>|<level>|<preset>|<platform or all>".
    static QString cacheKey(const QString &projectId, CampaignEntityLevel level, CampaignDatePreset preset,
                            const std::optional<QString> &platform);
    // The rows of a reply: items that are not maps and rows without an entity id are dropped; a
    // reply that is not a map with a `rows` list gives none.
    static Metrics readReply(const QVariant &reply);

protected:
    virtual QCoro::Task<QVariant> callFunction(QString name, QVariantMap data);

private:
    struct CacheEntry {
        Metrics metrics;
        QDateTime storedAt;
    };

    FirebaseServices &m_fb;
    Clock m_now;
    QHash<QString, CacheEntry> m_cache;
};
