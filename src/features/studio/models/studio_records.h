#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/features/studio/models/studio_enums.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

struct StudioModel;

// The studio's value records, read from the documents and server results the hosted service
// writes. Readers are strict about kinds (see studio_read.h): a value of the wrong kind fails the
// whole record with StudioReadError; unknown enumeration texts read as none.

// A focus point as fractions (0 to 1) of an output's width and height.
struct StudioFocus {
    double x = 0.5;
    double y = 0.5;

    // None unless the value is a map; "x" and "y" (numbers when present) default to 0.5.
    static std::optional<StudioFocus> fromMap(const QVariant &value);
    QVariantMap toMap() const;
    // A NaN coordinate is never equal.
    friend bool operator==(const StudioFocus &a, const StudioFocus &b) { return a.x == b.x && a.y == b.y; }
};

// One ad made from an output.
struct StudioUsage {
    QString platform; // an AdPlatform id, empty when absent
    std::optional<QString> campaignName;
    std::optional<QString> adName;

    static StudioUsage fromMap(const QVariantMap &data);
};

struct StudioCompositeEntry {
    QString headline;
    QString key; // the text-layer key the composite was rendered from
    QString url;
};

struct StudioRenditionEntry {
    std::optional<StudioFocus> focus;
    bool framed = false;
    QString url;
};

// One variant of a run.
struct StudioJobOutput {
    qint64 index = 0;
    QString status = QStringLiteral("starting");
    std::optional<QString> url;
    std::optional<QString> contentType;
    std::optional<QString> error;
    std::optional<QString> compositeUrl;
    std::optional<qint64> width;
    std::optional<qint64> height;
    QMap<QString, StudioCompositeEntry> composites; // by aspect label, iterated alphabetically
    QMap<QString, StudioRenditionEntry> renditions; // by aspect label
    QList<StudioUsage> usedIn;

    static StudioJobOutput fromMap(const QVariantMap &data);

    bool succeeded() const { return status == QLatin1String("succeeded"); }
    bool isVideo() const { return contentType.value_or(QString()).startsWith(QLatin1String("video/")); }
    // The key of the first composite entry (in map order) whose url is the composite's.
    QString compositeKey() const;
};

// An image of a project: an upload or import, an asset of a run's brief, or a brand-kit logo.
struct StudioAsset {
    QString id;
    QString url{};
    QString kind = QStringLiteral("reference"); // "reference", "logo" or "source"
    QString label{};
    QString source = QStringLiteral("upload");  // "upload", "library" or "shopify"
    std::optional<qint64> width{};
    std::optional<qint64> height{};
    std::optional<QDateTime> createdAt{};

    static StudioAsset fromMap(const QString &id, const QVariantMap &data);
    // A brief's entry: a map whose "url" is a text, else none.
    static std::optional<StudioAsset> fromBrief(const QVariant &value, const QString &kind);
};

// One generation run: a document of `studio_jobs`.
struct StudioJob {
    QString id;
    QString status = QStringLiteral("running");
    QList<StudioJobOutput> outputs; // by index, smallest first
    std::optional<StudioMode> mode;
    std::optional<QString> modelId;
    QString prompt;
    std::optional<StudioRatio> ratio;
    std::optional<qint64> duration;
    qint64 variants = 1;
    std::optional<QDateTime> createdAt;
    QVariantMap brief; // the request as it was sent
    std::optional<QString> lineageId;

    static StudioJob fromMap(const QString &id, const QVariantMap &data);

    std::optional<StudioModel> model() const;
    std::optional<StudioJobOutput> cover() const;
    int landed() const;
    bool running() const { return status == QLatin1String("running"); }
    std::optional<StudioAsset> sourceImage() const;
    QList<StudioAsset> referenceImages() const;
    bool hasComposite() const;
    int adsUsedIn() const;
    int campaignsUsedIn() const;
    QList<AdPlatform> usedPlatforms() const;
};

// The brand kit of a project; the empty kit stands for none.
struct StudioBrandKit {
    QStringList colours;
    std::optional<StudioAsset> logo;

    static StudioBrandKit fromMap(const QVariantMap &data);
    bool isEmpty() const { return colours.isEmpty() && !logo; }
};

// The prepared cut of one output for one ratio.
struct StudioPrepared {
    QString url;
    QString contentType = QStringLiteral("image/jpeg");
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<StudioFocus> focus;
    bool framed = false;

    // "url" is required: a result without a text "url" fails with StudioReadError.
    static StudioPrepared fromMap(const QVariantMap &data);
};

struct StudioShopifyProduct {
    QString title;
    QString imageUrl;
    QString shop;
};

struct StudioShopifyStore {
    QString shop;
    qint64 count = 0;
    qint64 photos = 0;
    std::optional<QString> error;

    std::optional<QString> note() const;
};

struct StudioShopifyCatalog {
    QList<StudioShopifyStore> stores;
    QList<StudioShopifyProduct> products;

    static StudioShopifyCatalog fromMap(const QVariantMap &data);
    QStringList notes() const;
    QString emptyMessage() const;
};

// The settings of one run, as the composer sends them.
struct StudioRunRequest {
    StudioMode mode = StudioMode::image;
    QString modelId;
    QString prompt;
    StudioRatio ratio = StudioRatio::square;
    qint64 variants = 1;
    std::optional<qint64> duration;
    QString negativePrompt;
    QString stylePreset;
    QStringList tone;
    QStringList colours;
    std::optional<QString> headline;
    std::optional<QString> cta;
    std::optional<QVariantMap> layer;
    std::optional<QString> sourceAssetId;
    QStringList referenceAssetIds;
    std::optional<QString> lineageId;

    bool brandOn() const { return !tone.isEmpty() || !colours.isEmpty(); }
    QVariantMap toMap() const;
};
