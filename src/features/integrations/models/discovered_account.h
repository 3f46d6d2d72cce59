#pragma once

#include "src/core/ads/ad_platform.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

namespace cloud {
class DocumentSnapshot;
}

// A stored text key of a found account holds another type (a number as the name).
class DiscoveredAccountReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One account (or store) that the server found for a user after a platform connection, waiting
// in the project's "<platform>_discovered" collection until the user links it.
struct DiscoveredAccount {
    AdPlatform platform = AdPlatform::meta;
    QString id;        // the document id
    QString accountId; // read from the platform's own key (see accountIdKey)
    QString name;
    QString currency;
    // Google only: the manager account through which the customer account was found.
    std::optional<QString> loginCustomerId;
    // LinkedIn only: the user's role on the account.
    std::optional<QString> role;

    // "accountId", "customerId" (Google), "advertiserId" (TikTok) or "shopDomain" (Shopify).
    static QString accountIdKey(AdPlatform platform);
    // The collection of the platform's found accounts: "meta_discovered", ...
    static QString collectionName(AdPlatform platform);

    // Missing texts read as ""; a text key of another type throws DiscoveredAccountReadError.
    static DiscoveredAccount fromMap(AdPlatform platform, const QString &id, const QVariantMap &data);
    static DiscoveredAccount fromDoc(AdPlatform platform, const cloud::DocumentSnapshot &doc);

    // LinkedIn: the account can be read but not changed through the user's access.
    bool isViewOnly() const { return platform == AdPlatform::linkedin && role == QStringLiteral("VIEWER"); }
};

using MetaDiscoveredAccount = DiscoveredAccount;
using GoogleDiscoveredAccount = DiscoveredAccount;
using TikTokDiscoveredAccount = DiscoveredAccount;
using LinkedInDiscoveredAccount = DiscoveredAccount;
using PinterestDiscoveredAccount = DiscoveredAccount;
using ShopifyDiscoveredAccount = DiscoveredAccount;
