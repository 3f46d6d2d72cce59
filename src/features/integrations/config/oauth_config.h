#pragma once

#include "src/core/ads/ad_platform.h"

#include <QString>
#include <QUrl>

// The OAuth settings of the build: each ad platform's client id (TikTok: app id) and the origin
// of the back end's callback functions (the origin of the callable server functions). A build
// without a platform's client id cannot connect that platform.
struct OAuthSettings {
    QString metaClientId;
    QString googleClientId;
    QString tiktokAppId;
    QString linkedinClientId;
    QString pinterestClientId;
    QString functionsOrigin; // "https://<region>-<project>.cloudfunctions.net"

    // The settings this build was made with (BRISKO_*_CLIENT_ID at configure time; empty when
    // not given).
    static OAuthSettings fromBuild();

    QString clientId(AdPlatform platform) const;
    bool canConnect(AdPlatform platform) const { return !clientId(platform).isEmpty(); }
};

// Encodes a query value as a query component: unreserved characters kept, a space as "+",
// everything else percent-encoded.
QByteArray encodeQueryComponent(const QString &value);

// The consent address of a platform for one attempt.
namespace GoogleConfig {
QUrl authDialogUrl(const QString &stateId, const OAuthSettings &settings);
}
namespace MetaConfig {
QUrl authDialogUrl(const QString &stateId, const OAuthSettings &settings);
}
namespace PinterestConfig {
QUrl authDialogUrl(const QString &stateId, const OAuthSettings &settings);
}
namespace LinkedInConfig {
QUrl authDialogUrl(const QString &stateId, const OAuthSettings &settings);
}
namespace TikTokConfig {
QUrl authDialogUrl(const QString &stateId, const OAuthSettings &settings);
}
// The listing of the companion app "Brisko Connector" in Shopify's app store.
namespace ShopifyConfig {
QUrl appStoreUrl();
}

// The consent address of any of the five ad platforms (none for Shopify).
QUrl authDialogUrl(AdPlatform platform, const QString &stateId, const OAuthSettings &settings);
