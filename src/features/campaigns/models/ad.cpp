#include "src/features/campaigns/models/ad.h"

#include "src/features/campaigns/models/ad_group.h"
#include "src/features/campaigns/models/campaign_fields.h"

#include "cloud/firestore.h"

#include <cmath>

using namespace campaign_fields;

AdCreativeRef AdCreativeRef::fromMap(const QVariantMap &map)
{
    auto whole = [&](const QString &key) -> std::optional<qint64> {
        if (auto n = number(map, key))
            return static_cast<qint64>(std::trunc(*n));
        return std::nullopt;
    };
    AdCreativeRef r;
    r.assetId = anyText(map.value(QStringLiteral("assetId"))).value_or(QString());
    r.assetField = text(map, QStringLiteral("assetField"));
    r.previewUrl = text(map, QStringLiteral("previewUrl"));
    r.mimeType = text(map, QStringLiteral("mimeType"));
    r.width = whole(QStringLiteral("width"));
    r.height = whole(QStringLiteral("height"));
    r.platformCreativeId = text(map, QStringLiteral("platformCreativeId"));
    return r;
}

Ad Ad::fromMap(const QString &id, const QVariantMap &data)
{
    Ad a;
    a.id = id;
    a.adGroupId = text(data, QStringLiteral("adGroupId")).value_or(QString());
    a.name = text(data, QStringLiteral("name")).value_or(QString());
    a.format = adFormatFromString(text(data, QStringLiteral("format")));
    a.status = entityStatusFromString(text(data, QStringLiteral("status")));
    a.createdAt = dateTimeOrNow(data, QStringLiteral("createdAt"));
    a.externalId = text(data, QStringLiteral("externalId"));
    a.headline = text(data, QStringLiteral("headline"));
    a.message = text(data, QStringLiteral("message"));
    if (!a.message)
        a.message = text(data, QStringLiteral("body"));
    a.link = text(data, QStringLiteral("link"));
    const QVariant creative = data.value(QStringLiteral("creative"));
    if (creative.metaType().id() == QMetaType::QVariantMap)
        a.creative = AdCreativeRef::fromMap(creative.toMap());
    return a;
}

Ad Ad::fromDoc(const cloud::DocumentSnapshot &doc)
{
    return fromMap(doc.id(), doc.data());
}

QString Ad::apiId() const
{
    if (externalId && !externalId->isEmpty())
        return *externalId;
    return stripPlatformPrefix(id);
}
