#pragma once

#include "src/core/ads/campaign_enums.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace cloud { class DocumentSnapshot; class StoredFields; }

// The platforms' prefixes of synchronised ad-group and ad document ids, tried in this order.
QString stripPlatformPrefix(const QString &documentId);

// An ad set (ad group; on LinkedIn a campaign shown as an ad set) of a campaign.
struct AdGroup {
    QString id;
    QString name;
    EntityStatus status = EntityStatus::draft;
    QDateTime createdAt;
    std::optional<QString> externalId;
    std::optional<double> budgetAmount; // none: the campaign's budget applies
    std::optional<BudgetType> budgetType;
    std::optional<QVariantMap> targeting;
    QStringList keywords;
    std::optional<QString> accountId;
    std::optional<QString> adFormat;          // never read; set for LinkedIn campaigns
    std::optional<QString> platformObjective; // likewise

    // Missing keys take their defaults; a key of the wrong type throws CampaignReadError.
    static AdGroup fromMap(const QString &id, const QVariantMap &data);
    static AdGroup fromDoc(const cloud::DocumentSnapshot &doc);
    // The same read of a stored document's fields, decoding only the ad group's own.
    static AdGroup fromFields(const QString &id, const cloud::StoredFields &fields);

    QString apiId() const;
};
