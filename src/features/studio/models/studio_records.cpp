/*
 * Builds records from variant maps, answers questions about a run from its outputs and brief, and
 * turns a run request back into a map. Reading goes from the top down: a job reads its outputs,
 * and an output reads its composites, renditions and uses. Nothing here catches StudioReadError,
 * so a fault deep inside ends the whole read. Fields read through the studio_read functions are
 * strict, whereas those first tested with isText or isMap are lenient and treat another kind as
 * missing. Derived answers are worked out again at each call, so they follow later changes to the
 * record.
 */
#include "src/features/studio/models/studio_records.h"

#include "src/features/studio/models/studio_catalog.h"
#include "src/features/studio/models/studio_read.h"

#include <QSet>

#include <algorithm>

using namespace studio_read;

namespace {
const QString kUrl = QStringLiteral("url");

// Every element of a list that must hold maps; another kind fails the reader.
QList<QVariantMap> mapsOf(const QVariantList &items, const QString &key)
{
    QList<QVariantMap> maps;
    for (const QVariant &item : items) {
        if (!isMap(item))
            throw StudioReadError(QStringLiteral("an entry of \"%1\" is not a map").arg(key).toStdString());
        maps << asMap(item);
    }
    return maps;
}
} // namespace

std::optional<StudioFocus> StudioFocus::fromMap(const QVariant &value)
{
    if (!isMap(value))
        return std::nullopt;
    const QVariantMap data = asMap(value);
    return StudioFocus{real(data, QStringLiteral("x")).value_or(0.5), real(data, QStringLiteral("y")).value_or(0.5)};
}

QVariantMap StudioFocus::toMap() const
{
    return {{QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
}

StudioUsage StudioUsage::fromMap(const QVariantMap &data)
{
    return StudioUsage{text(data, QStringLiteral("platform")).value_or(QString()),
                       text(data, QStringLiteral("campaignName")), text(data, QStringLiteral("adName"))};
}

StudioJobOutput StudioJobOutput::fromMap(const QVariantMap &data)
{
    StudioJobOutput out;
    out.index = whole(data, QStringLiteral("index")).value_or(0);
    out.status = text(data, QStringLiteral("status")).value_or(QStringLiteral("starting"));
    out.url = text(data, kUrl);
    out.contentType = text(data, QStringLiteral("contentType"));
    out.error = text(data, QStringLiteral("error"));
    // A "composite" of another kind is passed over, but inside a map the url is strict and a
    // number there throws.
    if (const QVariant composite = data.value(QStringLiteral("composite")); isMap(composite))
        out.compositeUrl = text(asMap(composite), kUrl);
    out.width = whole(data, QStringLiteral("width"));
    out.height = whole(data, QStringLiteral("height"));

    // The stored map's own keys are ignored and entries are filed under their "ratio" text. When
    // two entries name the same ratio, the one later in key order replaces the earlier, as
    // QMap::insert overwrites.
    if (const auto composites = map(data, QStringLiteral("composites"))) {
        for (auto it = composites->begin(); it != composites->end(); ++it) {
            if (!isMap(it.value()))
                throw StudioReadError("a composites entry is not a map");
            const QVariantMap entry = asMap(it.value());
            const auto ratio = text(entry, QStringLiteral("ratio"));
            const auto url = text(entry, kUrl);
            const auto headline = text(entry, QStringLiteral("headline"));
            const auto key = text(entry, QStringLiteral("layerKey"));
            // An incomplete entry is dropped without an error. All four fields are read before
            // this test, so a wrong kind in "headline" or "layerKey" fails the output even when
            // the entry would have been dropped.
            if (!ratio || !url)
                continue;
            out.composites.insert(*ratio, StudioCompositeEntry{headline.value_or(QString()), key.value_or(QString()), *url});
        }
    }
    if (const auto renditions = map(data, QStringLiteral("renditions"))) {
        for (auto it = renditions->begin(); it != renditions->end(); ++it) {
            if (!isMap(it.value()))
                throw StudioReadError("a renditions entry is not a map");
            const QVariantMap entry = asMap(it.value());
            const QVariant url = entry.value(kUrl);
            // Renditions are more lenient than composites here: a url of another kind skips the
            // entry, where a composites entry would throw.
            if (!isText(url))
                continue;
            // The stored key is translated to an aspect label, so lookups must use the label.
            // QVariant equality can convert between numeric kinds, so the extra Bool test keeps a
            // stored 1 from counting as framed.
            out.renditions.insert(aspectLabelFromStorageKey(it.key()),
                                  StudioRenditionEntry{StudioFocus::fromMap(entry.value(QStringLiteral("focus"))),
                                                       entry.value(QStringLiteral("framed")) == QVariant(true)
                                                           && entry.value(QStringLiteral("framed")).metaType().id() == QMetaType::Bool,
                                                       url.toString()});
        }
    }
    if (const auto uses = list(data, QStringLiteral("usedIn")))
        for (const QVariantMap &use : mapsOf(*uses, QStringLiteral("usedIn")))
            out.usedIn << StudioUsage::fromMap(use);
    return out;
}

// The composite's url carries no layer key, so the key is found by comparing urls with the
// entries. An empty result can mean no composite, no entry with that url, or an entry stored
// without a key.
QString StudioJobOutput::compositeKey() const
{
    if (!compositeUrl)
        return {};
    for (const StudioCompositeEntry &entry : composites)
        if (entry.url == *compositeUrl)
            return entry.key;
    return {};
}

StudioAsset StudioAsset::fromMap(const QString &id, const QVariantMap &data)
{
    StudioAsset asset;
    asset.id = id;
    asset.url = text(data, kUrl).value_or(QString());
    asset.kind = text(data, QStringLiteral("kind")).value_or(QStringLiteral("reference"));
    asset.label = text(data, QStringLiteral("label")).value_or(QString());
    asset.source = text(data, QStringLiteral("source")).value_or(QStringLiteral("upload"));
    asset.width = whole(data, QStringLiteral("width"));
    asset.height = whole(data, QStringLiteral("height"));
    asset.createdAt = epochTime(data, QStringLiteral("createdAt"));
    return asset;
}

// The kind comes from the caller, and a "kind" in the map is not read. Label, source, size and
// time keep their defaults, so the source reads "upload" whatever the brief says.
std::optional<StudioAsset> StudioAsset::fromBrief(const QVariant &value, const QString &kind)
{
    if (!isMap(value))
        return std::nullopt;
    const QVariantMap data = asMap(value);
    if (!isText(data.value(kUrl)))
        return std::nullopt;
    StudioAsset asset;
    const QVariant id = data.value(QStringLiteral("id"));
    // The id is lenient, unlike the strict text reader: a numeric 42 becomes "42".
    asset.id = isAbsent(id) ? QString() : id.toString();
    asset.url = data.value(kUrl).toString();
    asset.kind = kind;
    return asset;
}

StudioJob StudioJob::fromMap(const QString &id, const QVariantMap &data)
{
    StudioJob job;
    job.id = id;
    job.status = text(data, QStringLiteral("status")).value_or(QStringLiteral("running"));
    if (const auto outputs = list(data, QStringLiteral("outputs")))
        for (const QVariantMap &output : mapsOf(*outputs, QStringLiteral("outputs")))
            job.outputs << StudioJobOutput::fromMap(output);
    // The sort is stable because outputs without an index all read as 0 and must keep their list
    // order. Indexes stored as 2, none, 1 end up as none, 1, 2. The cover choice relies on this
    // order.
    std::stable_sort(job.outputs.begin(), job.outputs.end(),
                     [](const StudioJobOutput &a, const StudioJobOutput &b) { return a.index < b.index; });
    // A mode that is not a text is passed over as none, while an "aspectRatio" that is not a text
    // fails the job.
    if (const QVariant mode = data.value(QStringLiteral("mode")); isText(mode))
        job.mode = studioModeFromWire(mode.toString());
    job.modelId = text(data, QStringLiteral("modelId"));
    job.prompt = text(data, QStringLiteral("prompt")).value_or(QString());
    if (const auto ratio = text(data, QStringLiteral("aspectRatio")))
        job.ratio = studioRatioFromLabel(*ratio);
    job.duration = whole(data, QStringLiteral("duration"));
    job.variants = whole(data, QStringLiteral("variants")).value_or(1);
    job.createdAt = epochTime(data, QStringLiteral("createdAt"));
    // An absent brief becomes an empty map, so the brief's readers below find nothing and need no
    // test of their own.
    job.brief = map(data, QStringLiteral("brief")).value_or(QVariantMap());
    job.lineageId = text(data, QStringLiteral("lineageId"));
    return job;
}

// The mode selects which catalogue list is searched, so an id is found just under its own mode. A
// missing mode, a missing id or an id the list does not hold gives none.
std::optional<StudioModel> StudioJob::model() const
{
    if (!mode)
        return std::nullopt;
    for (const StudioModel &candidate : StudioCatalog::models(*mode))
        if (modelId && candidate.id == *modelId)
            return candidate;
    return std::nullopt;
}

// Two passes let a later composite win over an earlier plain output. With output 0 succeeded but
// plain, 1 failed and 2 succeeded with a composite, the cover is 2; without that composite it is
// 0. Within a pass the first in list order wins.
std::optional<StudioJobOutput> StudioJob::cover() const
{
    for (const StudioJobOutput &output : outputs)
        if (output.succeeded() && output.compositeUrl)
            return output;
    for (const StudioJobOutput &output : outputs)
        if (output.succeeded())
            return output;
    return std::nullopt;
}

int StudioJob::landed() const
{
    return int(std::count_if(outputs.begin(), outputs.end(), [](const StudioJobOutput &o) { return o.succeeded(); }));
}

// Goes through fromBrief, so a missing source, or one without a text url, gives none and does not
// throw.
std::optional<StudioAsset> StudioJob::sourceImage() const
{
    return StudioAsset::fromBrief(brief.value(QStringLiteral("source")), QStringLiteral("source"));
}

// Entries without a text url are skipped. The brief is kept as a raw map, so a "references" value
// that is not a list throws here, at the call, and not while the job is being read. Callers must
// expect StudioReadError from this getter.
QList<StudioAsset> StudioJob::referenceImages() const
{
    QList<StudioAsset> images;
    if (const auto references = list(brief, QStringLiteral("references")))
        for (const QVariant &item : *references)
            if (auto asset = StudioAsset::fromBrief(item, QStringLiteral("reference")))
                images << *asset;
    return images;
}

// Looks at the url alone, whatever the output's status. cover() also asks for success, so this can
// be true while the cover has no composite.
bool StudioJob::hasComposite() const
{
    return std::any_of(outputs.begin(), outputs.end(), [](const StudioJobOutput &o) { return o.compositeUrl.has_value(); });
}

// Adds up list sizes without comparing entries, so the same ad listed under two outputs counts
// twice.
int StudioJob::adsUsedIn() const
{
    int total = 0;
    for (const StudioJobOutput &output : outputs)
        total += int(output.usedIn.size());
    return total;
}

// Counts distinct names. A use without a campaign name stands under its ad name, and uses with
// neither share the empty text and count once together. Two uses in campaign "A" and one with just
// the ad name "B" give 2.
int StudioJob::campaignsUsedIn() const
{
    QSet<QString> names;
    for (const StudioJobOutput &output : outputs)
        for (const StudioUsage &use : output.usedIn)
            names.insert(use.campaignName.value_or(use.adName.value_or(QString())));
    return int(names.size());
}

// Platforms come in the order of their first use. A list with a contains test is used because a
// set would lose that order. Ids that adPlatformTryFromId does not know are left out.
QList<AdPlatform> StudioJob::usedPlatforms() const
{
    QList<AdPlatform> platforms;
    for (const StudioJobOutput &output : outputs)
        for (const StudioUsage &use : output.usedIn)
            if (const auto platform = adPlatformTryFromId(use.platform); platform && !platforms.contains(*platform))
                platforms << *platform;
    return platforms;
}

StudioBrandKit StudioBrandKit::fromMap(const QVariantMap &data)
{
    StudioBrandKit kit;
    // The list itself is strict but its entries are not: toString takes what it can convert, and
    // an entry with no text form becomes an empty colour.
    if (const auto colours = list(data, QStringLiteral("colours")))
        for (const QVariant &colour : *colours)
            kit.colours << colour.toString();
    // Any map counts as a logo, even one without a url, and then makes the kit non-empty. The id
    // is stored under "assetId" here, not under "id" as in a brief, so fromBrief cannot read it.
    if (const QVariant logo = data.value(QStringLiteral("logo")); isMap(logo)) {
        const QVariantMap entry = asMap(logo);
        StudioAsset asset;
        asset.id = text(entry, QStringLiteral("assetId")).value_or(QString());
        asset.url = text(entry, kUrl).value_or(QString());
        asset.width = whole(entry, QStringLiteral("width"));
        asset.height = whole(entry, QStringLiteral("height"));
        asset.kind = QStringLiteral("logo");
        kit.logo = asset;
    }
    return kit;
}

StudioPrepared StudioPrepared::fromMap(const QVariantMap &data)
{
    const auto url = text(data, kUrl);
    // Absence is the one case that needs its own error, since text() already throws for a url of
    // another kind. An empty text is present and passes.
    if (!url)
        throw StudioReadError("the prepared cut has no \"url\"");
    StudioPrepared prepared;
    prepared.url = *url;
    prepared.contentType = text(data, QStringLiteral("contentType")).value_or(QStringLiteral("image/jpeg"));
    prepared.width = whole(data, QStringLiteral("width"));
    prepared.height = whole(data, QStringLiteral("height"));
    prepared.focus = StudioFocus::fromMap(data.value(QStringLiteral("focus")));
    // The kind is tested first because toBool would also accept other kinds, such as a non-zero
    // number.
    prepared.framed = data.value(QStringLiteral("framed")).metaType().id() == QMetaType::Bool
        && data.value(QStringLiteral("framed")).toBool();
    return prepared;
}

// Gives one line on why a store offers no pictures, or none when it has some. The tests run from
// strongest to weakest reason: error, photos, products. For "demo.myshopify.com" with count 3 and
// photos 0 it reads "demo has 3 products, but none has a photo."
std::optional<QString> StudioShopifyStore::note() const
{
    QString name = shop;
    // Shortens the local copy alone; the stored shop keeps its full domain, which products are
    // matched by.
    if (name.endsWith(QLatin1String(".myshopify.com")))
        name.chop(int(qstrlen(".myshopify.com")));
    // Comes before the photo test, so an error is reported even for a store that delivered photos.
    if (error)
        return name + QStringLiteral(": ") + *error;
    if (photos > 0)
        return std::nullopt;
    if (count > 0)
        return name + QStringLiteral(" has ")
            + (count == 1 ? QStringLiteral("1 product") : QString::number(count) + QStringLiteral(" products"))
            + QStringLiteral(", but none has a photo.");
    return name + QStringLiteral(" has no products yet.");
}

// Products are read before stores because the photo counts are taken from the finished product
// list. Single products and stores that do not fit are skipped, while a "products" value that is
// not a list throws.
StudioShopifyCatalog StudioShopifyCatalog::fromMap(const QVariantMap &data)
{
    StudioShopifyCatalog catalog;
    const QVariant topShop = data.value(QStringLiteral("shop"));
    const QVariantList raw = list(data, QStringLiteral("products")).value_or(QVariantList());
    for (const QVariant &item : raw) {
        if (!isMap(item))
            continue;
        const QVariantMap product = asMap(item);
        if (!isText(product.value(QStringLiteral("imageUrl"))))
            continue;
        const QVariant title = product.value(QStringLiteral("title"));
        const QVariant shop = product.value(QStringLiteral("shop"));
        // A product without its own shop takes the top-level one, and the empty text when that is
        // missing too. This is what lets photosOf credit it to a store.
        catalog.products << StudioShopifyProduct{
            isText(title) ? title.toString() : QStringLiteral("Product"),
            product.value(QStringLiteral("imageUrl")).toString(),
            isText(shop) ? shop.toString() : (isText(topShop) ? topShop.toString() : QString()),
        };
    }
    // Captures the catalogue by reference and must run after the loop above. The shop names have
    // to match exactly, and kept products all have an image url, so the count is one of photos.
    const auto photosOf = [&catalog](const QString &shop) {
        return qint64(std::count_if(catalog.products.begin(), catalog.products.end(),
                                    [&shop](const StudioShopifyProduct &p) { return p.shop == shop; }));
    };
    // Two result shapes are accepted: a "stores" list, or a single top-level shop. A list wins
    // even when empty, and then the catalogue has no stores, whatever "shop" says.
    if (const QVariant stores = data.value(QStringLiteral("stores")); isList(stores)) {
        for (const QVariant &item : stores.toList()) {
            if (!isMap(item))
                continue;
            const QVariantMap store = asMap(item);
            if (!isText(store.value(QStringLiteral("shop"))))
                continue;
            const QString shop = store.value(QStringLiteral("shop")).toString();
            catalog.stores << StudioShopifyStore{shop, whole(store, QStringLiteral("count")).value_or(0), photosOf(shop),
                                                 text(store, QStringLiteral("error"))};
        }
    } else if (isText(topShop) && !topShop.toString().isEmpty()) {
        // The count includes the skipped entries and the photos do not. Five raw products, two of
        // them with an image url, give count 5 and photos 2, which is how note() tells "no
        // products" from "no photos".
        catalog.stores << StudioShopifyStore{topShop.toString(), qint64(raw.size()), qint64(catalog.products.size()), std::nullopt};
    }
    return catalog;
}

QStringList StudioShopifyCatalog::notes() const
{
    QStringList out;
    for (const StudioShopifyStore &store : stores)
        if (const auto note = store.note())
            out << *note;
    return out;
}

// No stores at all calls for connecting one, so it gets its own text. Otherwise the stores' notes
// stand one per line above the advice.
QString StudioShopifyCatalog::emptyMessage() const
{
    if (stores.isEmpty())
        return QStringLiteral("No Shopify store is connected to this project.");
    return notes().join(QLatin1Char('\n'))
        + QStringLiteral("\n\nAdd product images in Shopify, or connect the store that has them to this project (Integrations \u2192 Shopify).");
}

// Optional settings are inserted when set and otherwise leave their key out, which the strict
// readers take as none.
QVariantMap StudioRunRequest::toMap() const
{
    QVariantMap m{
        {QStringLiteral("mode"), toWire(mode)},
        {QStringLiteral("modelId"), modelId},
        {QStringLiteral("prompt"), prompt},
        {QStringLiteral("aspectRatio"), aspectLabel(ratio)},
        {QStringLiteral("variants"), variants},
        {QStringLiteral("stylePreset"), stylePreset},
    };
    if (duration)
        m.insert(QStringLiteral("duration"), *duration);
    if (const QString negative = negativePrompt.trimmed(); !negative.isEmpty())
        m.insert(QStringLiteral("negativePrompt"), negative);
    // Both lists go along as soon as one is filled, so the other may be an empty list.
    if (brandOn())
        m.insert(QStringLiteral("brand"), QVariantMap{{QStringLiteral("tone"), tone}, {QStringLiteral("colours"), colours}});
    // The headline decides whether any copy is sent: a call to action or a layer without one is
    // left out. StudioTextLayer::fromBrief reads this same "copy" map and prefers its "layer".
    if (headline) {
        QVariantMap copy{{QStringLiteral("headline"), *headline}, {QStringLiteral("cta"), cta.value_or(QString())}};
        if (layer)
            copy.insert(QStringLiteral("layer"), *layer);
        m.insert(QStringLiteral("copy"), copy);
    }
    if (sourceAssetId)
        m.insert(QStringLiteral("sourceAssetId"), *sourceAssetId);
    if (!referenceAssetIds.isEmpty())
        m.insert(QStringLiteral("referenceAssetIds"), referenceAssetIds);
    if (lineageId)
        m.insert(QStringLiteral("lineageId"), *lineageId);
    return m;
}
