/*
 * Prepares the request maps for uploading and publishing a composed creative, finds the new ad's
 * id in the answer, and releases media that is no longer needed. The draft's platform decides
 * which keys go into the maps. creativeDestinationField() names the key under which
 * toCreativePayload() stores the destination, but the caller has to pass that name in.
 */
#include "src/features/campaigns/models/ad_creative_draft.h"

#include "src/core/async/release_on_worker.h"
#include "src/features/campaigns/models/campaign_fields.h"

namespace {
QStringList nonBlank(const QStringList &texts)
{
    QStringList out;
    for (const QString &t : texts) {
        // Trimming is only for the test: a text of spaces is dropped, while " Sale " is kept with
        // its spaces.
        if (!t.trimmed().isEmpty())
            out << t;
    }
    return out;
}

void putIfNotEmpty(QVariantMap &map, const char *key, const QString &text)
{
    if (!text.isEmpty())
        map.insert(QLatin1String(key), text);
}
} // namespace

QVariantMap AdCreativeDraft::toCreativePayload(const std::optional<QString> &destinationField) const
{
    QVariantMap p;
    putIfNotEmpty(p, "link", link);
    putIfNotEmpty(p, "headline", headline);
    putIfNotEmpty(p, "message", message);
    putIfNotEmpty(p, "description", description);
    if (callToAction)
        p.insert(QStringLiteral("callToAction"), *callToAction);
    // Without both a field name and a non-empty destination no destination is written, and the
    // TikTok identity keys inside this block are left out with it.
    if (destinationField && destinationId && !destinationId->isEmpty()) {
        p.insert(*destinationField, *destinationId);
        if (platform == AdPlatform::tiktok) {
            if (identityType)
                p.insert(QStringLiteral("identityType"), *identityType);
            // An absent identityType compares unequal, so it skips this. The Business Center id
            // goes along only with this identity type; one left on the draft from an earlier
            // choice is not sent.
            if (identityType == QStringLiteral("BC_AUTH_TT") && identityAuthorizedBcId && !identityAuthorizedBcId->isEmpty())
                p.insert(QStringLiteral("identityAuthorizedBcId"), *identityAuthorizedBcId);
        }
    }
    // The list keys appear only when a non-blank entry remains, so headlines of "" and "  " add no
    // key at all.
    if (platform == AdPlatform::google) {
        putIfNotEmpty(p, "businessName", businessName);
        if (const QStringList h = nonBlank(headlines); !h.isEmpty())
            p.insert(QStringLiteral("headlines"), h);
        if (const QStringList d = nonBlank(descriptions); !d.isEmpty())
            p.insert(QStringLiteral("descriptions"), d);
    }
    return p;
}

QMap<QString, std::optional<QString>> AdCreativeDraft::textFields() const
{
    // Only a truly empty text becomes none; spaces still count as text. All four keys are in the
    // result either way.
    auto orNone = [](const QString &t) { return t.isEmpty() ? std::nullopt : std::optional<QString>(t); };
    return {{QStringLiteral("headline"), orNone(headline)},
            {QStringLiteral("message"), orNone(message)},
            {QStringLiteral("description"), orNone(description)},
            {QStringLiteral("businessName"), orNone(businessName)}};
}

std::optional<QString> creativeDestinationField(AdPlatform platform)
{
    switch (platform) {
    case AdPlatform::meta: return QStringLiteral("pageId");
    case AdPlatform::pinterest: return QStringLiteral("boardId");
    case AdPlatform::linkedin: return QStringLiteral("organizationUrn");
    case AdPlatform::tiktok: return QStringLiteral("identityId");
    default: return std::nullopt;
    }
}

QVariantMap creativeUploadExtras(const AdCreativeDraft &draft)
{
    // Platforms other than the two below get an empty map.
    QVariantMap extras;
    if (draft.platform == AdPlatform::linkedin) {
        if (draft.destinationId)
            extras.insert(QStringLiteral("organizationUrn"), *draft.destinationId);
    } else if (draft.platform == AdPlatform::pinterest) {
        if (draft.destinationId)
            extras.insert(QStringLiteral("boardId"), *draft.destinationId);
        // Pinterest's description is filled from the draft's message, not from its description
        // field.
        putIfNotEmpty(extras, "title", draft.headline);
        putIfNotEmpty(extras, "description", draft.message);
        putIfNotEmpty(extras, "link", draft.link);
    }
    return extras;
}

std::optional<QString> publishedAdId(const QVariantMap &result)
{
    // The first non-empty id in this order wins, so an empty "adId" falls through to "id" and then
    // "ad_id". The nested "ad" map is tried only after all three.
    for (const char *key : {"adId", "id", "ad_id"}) {
        const std::optional<QString> id = campaign_fields::anyText(result.value(QLatin1String(key)));
        if (id && !id->isEmpty())
            return id;
    }
    const QVariant ad = result.value(QStringLiteral("ad"));
    if (ad.metaType().id() == QMetaType::QVariantMap) {
        if (auto id = campaign_fields::anyText(ad.toMap().value(QStringLiteral("id"))))
            return id;
    }
    return std::nullopt;
}

CreativeLibrary *creativeLibraryOf(const CreativeLibraryLookup &lookup)
{
    // Calling an empty std::function would throw std::bad_function_call, hence the test first.
    return lookup ? lookup() : nullptr;
}

void AdCreativeDraft::dropFile()
{
    // The bytes are moved out before the reset, which would otherwise free them on the calling
    // thread. The studio source is cleared even when no file is held.
    if (file)
        releaseOnWorker(std::move(file->bytes));
    file.reset();
    studioSource.reset();
}

void AdCreativeDraft::replaceFile(PickedCreative next)
{
    // Assigning over the old file would free its bytes here, so they are handed over first.
    // studioSource is left alone, so the caller has to make it fit the new file.
    if (file)
        releaseOnWorker(std::move(file->bytes));
    file = std::move(next);
}
