/*
 * Builds AdGroup values from stored data and turns document ids into platform ids. As with ads,
 * the map and stored-field routes share one reader, readAdGroup(), so a key is treated the same
 * whichever way it arrives. stripPlatformPrefix() serves the apiId() of both ad groups and ads.
 */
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
    // Returns at the first match, so only one prefix is removed: "meta_google_5" becomes
    // "google_5". An id without a known prefix comes back unchanged.
    for (const QLatin1String &prefix : prefixes) {
        if (documentId.startsWith(prefix))
            return documentId.mid(prefix.size());
    }
    return documentId;
}

namespace {

// These values index adGroupKeys(), so a new key must go at the same position in both, before
// kGroupFieldCount, which sizes the arrays.
enum AdGroupKey { kGroupFieldName, kGroupFieldStatus, kGroupFieldCreatedAt, kGroupFieldExternalId, kGroupFieldBudgetAmount, kGroupFieldBudgetType, kGroupFieldTargeting, kGroupFieldKeywords, kGroupFieldAccountId, kGroupFieldCount };

const std::array<QString, kGroupFieldCount> &adGroupKeys()
{
    static const std::array<QString, kGroupFieldCount> keys{
        QStringLiteral("name"), QStringLiteral("status"), QStringLiteral("createdAt"), QStringLiteral("externalId"),
        QStringLiteral("budgetAmount"), QStringLiteral("budgetType"), QStringLiteral("targeting"), QStringLiteral("keywords"),
        QStringLiteral("accountId")};
    return keys;
}

// An ad group of the values `value(key)` gives for its keys.
template <typename Value>
AdGroup readAdGroup(const QString &id, Value &&value)
{
    const auto &keys = adGroupKeys();
    AdGroup g;
    g.id = id;
    g.name = text(value(kGroupFieldName), keys[kGroupFieldName]).value_or(QString());
    g.status = entityStatusFromString(text(value(kGroupFieldStatus), keys[kGroupFieldStatus]));
    g.createdAt = dateTimeOrNow(value(kGroupFieldCreatedAt), keys[kGroupFieldCreatedAt]);
    g.externalId = text(value(kGroupFieldExternalId), keys[kGroupFieldExternalId]);
    g.budgetAmount = number(value(kGroupFieldBudgetAmount), keys[kGroupFieldBudgetAmount]);
    // Converted only when a text is present, so a missing type stays none; the status above is
    // converted even when its text is missing and so always gets a value.
    if (auto type = text(value(kGroupFieldBudgetType), keys[kGroupFieldBudgetType]))
        g.budgetType = budgetTypeFromString(type);
    // Targeting that is not a map is skipped without an error and stays none.
    const QVariant targeting = value(kGroupFieldTargeting);
    if (targeting.metaType().id() == QMetaType::QVariantMap)
        g.targeting = targeting.toMap();
    const QVariant keywords = value(kGroupFieldKeywords);
    // Both list types are accepted, since a QVariant can hold either and toList() converts both.
    // Any other type leaves the keywords empty.
    if (keywords.metaType().id() == QMetaType::QVariantList || keywords.metaType().id() == QMetaType::QStringList) {
        const QVariantList items = keywords.toList();
        for (const QVariant &item : items) {
            // Items that give no text or an empty one are dropped; the rest keep their order,
            // duplicates included.
            const QString k = anyText(item).value_or(QString());
            if (!k.isEmpty())
                g.keywords << k;
        }
    }
    g.accountId = text(value(kGroupFieldAccountId), keys[kGroupFieldAccountId]);
    return g;
}

} // namespace

AdGroup AdGroup::fromMap(const QString &id, const QVariantMap &data)
{
    // Looks each key up in the map as the reader asks for it; an absent one arrives as an invalid
    // QVariant.
    return readAdGroup(id, [&data](AdGroupKey key) { return data.value(adGroupKeys()[key]); });
}

AdGroup AdGroup::fromFields(const QString &id, const cloud::StoredFields &fields)
{
    // Fetches the values of all the keys first, in the order of adGroupKeys(), because the lambda
    // below picks them by position. It returns references into this array, which lives until the
    // reader is done.
    const std::array<QVariant, kGroupFieldCount> values = storedValues(fields, adGroupKeys());
    return readAdGroup(id, [&values](AdGroupKey key) -> const QVariant & { return values[key]; });
}

AdGroup AdGroup::fromDoc(const cloud::DocumentSnapshot &doc)
{
    return fromMap(doc.id(), doc.data());
}

QString AdGroup::apiId() const
{
    // The external id wins unless it is missing or empty; then "tiktok_42" as the document id
    // gives "42".
    if (externalId && !externalId->isEmpty())
        return *externalId;
    return stripPlatformPrefix(id);
}
