#pragma once

#include "src/core/ads/campaign_enums.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace cloud { class DocumentSnapshot; class StoredFields; }

// The uploaded asset an ad uses (the ad's "creative" map).
struct AdCreativeRef {
    QString assetId;
    std::optional<QString> assetField;
    std::optional<QString> previewUrl;
    std::optional<QString> mimeType;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<QString> platformCreativeId;

    // A key of the wrong type throws CampaignReadError.
    static AdCreativeRef fromMap(const QVariantMap &map);
};

struct Ad {
    QString id;
    QString adGroupId; // the ad group's document id or platform id
    QString name;
    AdFormat format = AdFormat::image;
    EntityStatus status = EntityStatus::draft;
    QDateTime createdAt;
    std::optional<QString> externalId;
    std::optional<QString> headline;
    std::optional<QString> message; // "body" when "message" is missing
    std::optional<QString> link;
    std::optional<AdCreativeRef> creative;

    // Missing keys take their defaults; a key of the wrong type throws CampaignReadError.
    static Ad fromMap(const QString &id, const QVariantMap &data);
    static Ad fromDoc(const cloud::DocumentSnapshot &doc);
    // The same read of a stored document's fields, decoding only the ad's own.
    static Ad fromFields(const QString &id, const cloud::StoredFields &fields);

    QString apiId() const;
};
