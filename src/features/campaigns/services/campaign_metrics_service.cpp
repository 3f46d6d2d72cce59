/*
 * Fetches campaign metrics through a server function and keeps the parsed results in memory for a
 * short time. A fetch builds a key from its arguments and answers from the cache while the entry
 * is fresh; otherwise it calls the server, parses the reply into a hash and stores that under the
 * same key. Invalidation finds a project's entries by the start of their keys, so it depends on
 * the project id coming first there.
 */
#include "src/features/campaigns/services/campaign_metrics_service.h"

#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"

CampaignMetricsService::CampaignMetricsService(FirebaseServices &fb, Clock now)
    : m_fb(fb)
    , m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTime(); }))
{
}

QString CampaignMetricsService::cacheKey(const QString &projectId, CampaignEntityLevel level, CampaignDatePreset preset,
                                         const std::optional<QString> &platform)
{
    return QStringList{projectId, toWire(level), toWire(preset), platform ? *platform : QStringLiteral("all")}.join(u'|');
}

CampaignMetricsService::Metrics CampaignMetricsService::readReply(const QVariant &reply)
{
    Metrics metrics;
    if (reply.metaType().id() != QMetaType::QVariantMap)
        return metrics;
    const QVariant rows = reply.toMap().value(QStringLiteral("rows"));
    if (rows.metaType().id() != QMetaType::QVariantList)
        return metrics;
    const QVariantList items = rows.toList();
    for (const QVariant &item : items) {
        if (item.metaType().id() != QMetaType::QVariantMap)
            continue;
        const CampaignMetricsRow row = CampaignMetricsRow::fromMap(item.toMap());
        if (row.entityId.isEmpty())
            continue;
        metrics.insert(row.entityId, row);
        // Platform "linkedin" with id "42" is found under "42" and "linkedin_42"; if two platforms
        // share an id, the plain key holds the later row.
        metrics.insert(row.platform + u'_' + row.entityId, row);
    }
    return metrics;
}

QCoro::Task<CampaignMetricsService::Metrics> CampaignMetricsService::fetch(QString projectId, CampaignEntityLevel level,
                                                                         CampaignDatePreset preset,
                                                                         std::optional<QString> platform)
{
    const QString key = cacheKey(projectId, level, preset, platform);
    if (const auto it = m_cache.constFind(key); it != m_cache.cend()) {
        // The limit is exclusive: an entry aged 44,999 ms is served, one aged 45,000 ms is fetched
        // again.
        if (it->storedAt.msecsTo(m_now()) < std::chrono::milliseconds(kFreshFor).count()) {
            const Metrics cached = it->metrics;
            co_return cached;
        }
    }
    QVariantMap data{{QStringLiteral("projectId"), projectId},
                     {QStringLiteral("entityLevel"), toWire(level)},
                     {QStringLiteral("dateRange"), toWire(preset)}};
    if (platform)
        data.insert(QStringLiteral("platform"), *platform);
    const QVariant reply = co_await callFunction(QStringLiteral("getCampaignManagerMetrics"), data);
    const Metrics metrics = readReply(reply);
    // Age counts from the reply's arrival, not from the request, so a slow call doesn't shorten
    // the entry's life.
    m_cache.insert(key, CacheEntry{metrics, m_now()});
    co_return metrics;
}

void CampaignMetricsService::invalidate(const QString &projectId)
{
    // The separator keeps project "p1" from also matching the keys of "p10".
    const QString prefix = projectId + u'|';
    m_cache.removeIf([&prefix](const auto &entry) { return entry.key().startsWith(prefix); });
}

QCoro::Task<QVariant> CampaignMetricsService::callFunction(QString name, QVariantMap data)
{
    // A local of the coroutine, so it lives until the awaited call has finished.
    const HttpCallable callable = m_fb.functions().httpsCallable(name);
    co_return co_await callable.call(data);
}
