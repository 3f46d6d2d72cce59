/*
 * Builds Ad values from stored data and gives the id to use for an ad towards its platform. A
 * plain map and a document's stored fields both pass through readAd(), which asks a callable for
 * one value per key, so defaults and type checks are the same for both. fromDoc() is the map route
 * with the document's own id.
 */
#include "src/features/campaigns/models/ad.h"

#include "src/features/campaigns/models/ad_group.h"
#include "src/features/campaigns/models/campaign_fields.h"

#include "cloud/firestore.h"

#include <cmath>

using namespace campaign_fields;

AdCreativeRef AdCreativeRef::fromMap(const QVariantMap &map)
{
    // Cuts the fraction off towards zero, so 1080.9 becomes 1080; a key without a number stays
    // none rather than becoming 0.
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

namespace {

// The order must match the strings in adKeys(), because these values index that array.
// kAdFieldCount has to stay last, as it gives the arrays their size.
enum AdKey { kAdFieldAdGroupId, kAdFieldName, kAdFieldFormat, kAdFieldStatus, kAdFieldCreatedAt, kAdFieldExternalId, kAdFieldHeadline, kAdFieldMessage, kAdFieldBody, kAdFieldLink, kAdFieldCreative, kAdFieldCount };

const std::array<QString, kAdFieldCount> &adKeys()
{
    static const std::array<QString, kAdFieldCount> keys{
        QStringLiteral("adGroupId"), QStringLiteral("name"), QStringLiteral("format"), QStringLiteral("status"),
        QStringLiteral("createdAt"), QStringLiteral("externalId"), QStringLiteral("headline"), QStringLiteral("message"),
        QStringLiteral("body"), QStringLiteral("link"), QStringLiteral("creative")};
    return keys;
}

// An ad of the values `value(key)` gives for its keys.
template <typename Value>
Ad readAd(const QString &id, Value &&value)
{
    const auto &keys = adKeys();
    Ad a;
    a.id = id;
    a.adGroupId = text(value(kAdFieldAdGroupId), keys[kAdFieldAdGroupId]).value_or(QString());
    a.name = text(value(kAdFieldName), keys[kAdFieldName]).value_or(QString());
    a.format = adFormatFromString(text(value(kAdFieldFormat), keys[kAdFieldFormat]));
    a.status = entityStatusFromString(text(value(kAdFieldStatus), keys[kAdFieldStatus]));
    a.createdAt = dateTimeOrNow(value(kAdFieldCreatedAt), keys[kAdFieldCreatedAt]);
    a.externalId = text(value(kAdFieldExternalId), keys[kAdFieldExternalId]);
    a.headline = text(value(kAdFieldHeadline), keys[kAdFieldHeadline]);
    a.message = text(value(kAdFieldMessage), keys[kAdFieldMessage]);
    // The older-style key is asked for only when the first gave no text, so "message" wins when
    // both are present.
    if (!a.message)
        a.message = text(value(kAdFieldBody), keys[kAdFieldBody]);
    a.link = text(value(kAdFieldLink), keys[kAdFieldLink]);
    // A creative that is not a map is ignored and leaves the field none, whereas a bad key inside
    // a map can still throw from AdCreativeRef::fromMap().
    const QVariant creative = value(kAdFieldCreative);
    if (creative.metaType().id() == QMetaType::QVariantMap)
        a.creative = AdCreativeRef::fromMap(creative.toMap());
    return a;
}

} // namespace

Ad Ad::fromMap(const QString &id, const QVariantMap &data)
{
    // An absent key gives an invalid QVariant, which readAd() takes as a missing value.
    return readAd(id, [&data](AdKey key) { return data.value(adKeys()[key]); });
}

Ad Ad::fromFields(const QString &id, const cloud::StoredFields &fields)
{
    // The values are indexed by AdKey below, so they must come back in the order of adKeys().
    const std::array<QVariant, kAdFieldCount> values = storedValues(fields, adKeys());
    // The explicit return type hands out a reference; without it the lambda would copy each
    // QVariant. The array outlives the call that uses it.
    return readAd(id, [&values](AdKey key) -> const QVariant & { return values[key]; });
}

Ad Ad::fromDoc(const cloud::DocumentSnapshot &doc)
{
    return fromMap(doc.id(), doc.data());
}

QString Ad::apiId() const
{
    // An empty external id counts as missing. An ad with the document id "meta_123" and no
    // external id gives "123".
    if (externalId && !externalId->isEmpty())
        return *externalId;
    return stripPlatformPrefix(id);
}
