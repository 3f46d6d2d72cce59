#include "src/features/campaigns/models/ad_group.h"

#include "src/features/campaigns/models/campaign_fields.h"

#include "cloud/firestore.h"

using namespace campaign_fields;

QString stripPlatformPrefix(const QString &documentId)
{
    static const QLatin1String prefixes[] = {
        QLatin1String("meta_"), QLatin1String("google_"), QLatin1String("linkedin_"),
        QLatin1String("pinterest_"), QLatin1String("tiktok_"),
    };
    for (const QLatin1String &prefix : prefixes) {
        if (documentId.startsWith(prefix))
            return documentId.mid(prefix.size());
    }
    return documentId;
}

AdGroup AdGroup::fromMap(const QString &id, const QVariantMap &data)
{
    AdGroup g;
    g.id = id;
    g.name = text(data, QStringLiteral("name")).value_or(QString());
    g.status = entityStatusFromString(text(data, QStringLiteral("status")));
    g.createdAt = dateTimeOrNow(data, QStringLiteral("createdAt"));
    g.externalId = text(data, QStringLiteral("externalId"));
    g.budgetAmount = number(data, QStringLiteral("budgetAmount"));
    if (auto type = text(data, QStringLiteral("budgetType")))
        g.budgetType = budgetTypeFromString(type);
    const QVariant targeting = data.value(QStringLiteral("targeting"));
    if (targeting.metaType().id() == QMetaType::QVariantMap)
        g.targeting = targeting.toMap();
    const QVariant keywords = data.value(QStringLiteral("keywords"));
    if (keywords.metaType().id() == QMetaType::QVariantList || keywords.metaType().id() == QMetaType::QStringList) {
        const QVariantList items = keywords.toList();
        for (const QVariant &item : items) {
            const QString k = anyText(item).value_or(QString());
            if (!k.isEmpty())
                g.keywords << k;
        }
    }
    g.accountId = text(data, QStringLiteral("accountId"));
    return g;
}

AdGroup AdGroup::fromDoc(const cloud::DocumentSnapshot &doc)
{
    return fromMap(doc.id(), doc.data());
}

QString AdGroup::apiId() const
{
    if (externalId && !externalId->isEmpty())
        return *externalId;
    return stripPlatformPrefix(id);
}
