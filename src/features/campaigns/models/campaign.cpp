/*
 * Turns a stored campaign document into a Campaign and works out its platform-side ids. fromDoc()
 * hands the document's id and fields to fromMap(), whose strict readers throw on a field of the
 * wrong type, so the caller gets a whole record or none. The stored platform text is kept beside
 * the parsed platform, and knownPlatform() goes by that text.
 */
#include "src/features/campaigns/models/campaign.h"

#include "src/features/campaigns/models/campaign_fields.h"

#include "cloud/firestore.h"

using namespace campaign_fields;

Campaign Campaign::fromMap(const QString &id, const QVariantMap &data)
{
    Campaign c;
    c.id = id;
    c.name = text(data, QStringLiteral("name")).value_or(QString());
    c.platformId = text(data, QStringLiteral("platform")).value_or(QString());
    c.platform = adPlatformFromId(c.platformId);
    c.objective = campaignObjectiveFromString(text(data, QStringLiteral("objective")));
    c.status = entityStatusFromString(text(data, QStringLiteral("status")));
    c.budgetAmount = number(data, QStringLiteral("budgetAmount")).value_or(0);
    c.budgetType = budgetTypeFromString(text(data, QStringLiteral("budgetType")));
    c.currency = text(data, QStringLiteral("currency")).value_or(QStringLiteral("USD"));
    c.createdAt = dateTimeOrNow(data, QStringLiteral("createdAt"));
    c.source = text(data, QStringLiteral("source")).value_or(QStringLiteral("manual"));
    c.externalId = text(data, QStringLiteral("externalId"));
    c.accountId = text(data, QStringLiteral("accountId"));
    c.channelType = text(data, QStringLiteral("channelType"));
    // Takes a number as well as a text: a group id stored as 42 becomes "42" instead of failing
    // the read.
    c.parentCampaignGroupId = anyText(data.value(QStringLiteral("parentCampaignGroupId")));
    c.adFormat = text(data, QStringLiteral("adFormat"));
    c.platformObjective = text(data, QStringLiteral("platformObjective"));
    // Unlike the strict fields above, a value that is not a boolean reads as false and does not
    // throw.
    const QVariant group = data.value(QStringLiteral("isCampaignGroup"));
    c.isCampaignGroup = group.metaType().id() == QMetaType::Bool && group.toBool();
    return c;
}

Campaign Campaign::fromDoc(const cloud::DocumentSnapshot &doc)
{
    return fromMap(doc.id(), doc.data());
}

QString Campaign::apiId() const
{
    if (externalId && !externalId->isEmpty())
        return *externalId;
    // If toWire() gives "google", "google_42" becomes "42"; an id without that prefix comes back
    // whole.
    const QString prefix = toWire(platform) + QLatin1Char('_');
    return id.startsWith(prefix) ? id.mid(prefix.size()) : id;
}

std::optional<AdPlatform> Campaign::knownPlatform() const
{
    return adPlatformTryFromId(platformId);
}
