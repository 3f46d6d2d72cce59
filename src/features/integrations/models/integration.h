#pragma once

#include "src/core/ads/ad_platform.h"
#include "src/core/ads/integration_status.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

namespace cloud {
class DocumentSnapshot;
}

// A stored field holds a value of another type than the record allows (a number as the account
// name, a text as the connection time). The read of that document fails with this error.
class IntegrationReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One ad account (or one store) of one platform, linked to one project by one user; a document
// of the project's "integrations" collection.
struct Integration {
    QString id;
    AdPlatform platform = AdPlatform::meta;
    QString accountName;
    // The platform's account id: Google customer id, TikTok advertiser id, Shopify store
    // domain, otherwise the ad-account id.
    QString accountId;
    IntegrationStatus status = IntegrationStatus::connected;
    QDateTime connectedAt;
    QString connectedByUserId;
    // Set by the server when the platform refused the stored access; shown as the reason to
    // reconnect.
    std::optional<QString> authError;
    // Google Ads only: the manager account through which this customer account is reached.
    std::optional<QString> loginCustomerId;

    // Reads a stored document. Missing fields take their defaults (an absent connection time
    // reads as now); a field of the wrong type throws IntegrationReadError.
    static Integration fromMap(const QString &id, const QVariantMap &data);
    // A document without data reads as an empty map.
    static Integration fromDoc(const cloud::DocumentSnapshot &doc);
    // `connectedAt` is written as a database timestamp from the client's clock.
    QVariantMap toMap() const;

    // The name shown for the account: the stored name, unless it is empty or only repeats the
    // account id, in which case "<platform label> account".
    QString displayName() const;
    bool needsReconnect() const;
};
