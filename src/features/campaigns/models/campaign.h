#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/core/ads/campaign_enums.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace cloud { class DocumentSnapshot; }

// One campaign (or one LinkedIn campaign group) of one platform, as the server's
// synchronisation stored it. Read only: every change goes through the server functions.
struct Campaign {
    QString id;
    QString name;
    AdPlatform platform = AdPlatform::meta; // an unknown or missing id reads as Meta here...
    QString platformId;                     // ...so the id as stored decides what may be changed
    CampaignObjective objective = CampaignObjective::traffic;
    EntityStatus status = EntityStatus::draft;
    double budgetAmount = 0;
    BudgetType budgetType = BudgetType::daily;
    QString currency = QStringLiteral("USD");
    QDateTime createdAt;
    QString source = QStringLiteral("manual");
    std::optional<QString> externalId;
    std::optional<QString> accountId;
    std::optional<QString> channelType;
    std::optional<QString> parentCampaignGroupId;
    std::optional<QString> adFormat;
    std::optional<QString> platformObjective;
    bool isCampaignGroup = false;

    // Missing keys take their defaults; a key of the wrong type throws CampaignReadError.
    static Campaign fromMap(const QString &id, const QVariantMap &data);
    static Campaign fromDoc(const cloud::DocumentSnapshot &doc);

    // The platform's own id: the external id, else the document id without "<platform>_".
    QString apiId() const;
    // The platform when the stored id names one; none for an unknown or missing id. Changes
    // (status, drafts, copies, uploads and new ads) go only to campaigns that have one, and
    // requests carry `platformId`, so an unknown platform is never acted on as Meta.
    std::optional<AdPlatform> knownPlatform() const;
};
