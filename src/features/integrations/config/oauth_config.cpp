/*
 * Builds the web addresses at which a user grants a platform access to ad accounts. Build-time
 * macros and the cloud settings fill one OAuthSettings value; the free authDialogUrl() picks the
 * platform's builder, the builder lists its query parameters, and address() encodes and joins
 * them. Client id and callback origin come from the same settings value. Nothing here sends a
 * request or keeps state: the state id comes from the caller and only travels in the query.
 */
#include "src/features/integrations/config/oauth_config.h"

#include "src/core/config/build_settings.h"

#include <QList>
#include <QStringList>

#include <utility>

#ifndef BRISKO_META_CLIENT_ID
// The guard lets a definition passed to the compiler win. Whatever is passed must be a quoted
// string literal, because fromBuild() wraps it in QStringLiteral.
#define BRISKO_META_CLIENT_ID ""
#endif
#ifndef BRISKO_GOOGLE_CLIENT_ID
#define BRISKO_GOOGLE_CLIENT_ID ""
#endif
#ifndef BRISKO_TIKTOK_APP_ID
#define BRISKO_TIKTOK_APP_ID ""
#endif
#ifndef BRISKO_LINKEDIN_CLIENT_ID
#define BRISKO_LINKEDIN_CLIENT_ID ""
#endif
#ifndef BRISKO_PINTEREST_CLIENT_ID
#define BRISKO_PINTEREST_CLIENT_ID ""
#endif
#ifndef BRISKO_SHOPIFY_APP_URL
#define BRISKO_SHOPIFY_APP_URL "https://apps.shopify.com/brisko-connector"
#endif

namespace {

using Params = QList<std::pair<QString, QString>>;

// The parameters keep the order of the list, and neither keys nor values may be encoded
// beforehand, or they would be encoded twice.
QUrl address(const QString &origin, const QString &path, const Params &params)
{
    QByteArray query;
    for (const auto &[key, value] : params) {
        // True from the second pair on, so the query never starts with a separator.
        if (!query.isEmpty())
            query += '&';
        // Encoding both sides keeps a "&" or "=" inside a value from splitting the query; a nested
        // redirect address survives as one value.
        query += encodeQueryComponent(key) + '=' + encodeQueryComponent(value);
    }
    // The query is already percent-encoded, so it must be read as encoded text. Strict mode turns
    // a malformed address into an invalid QUrl instead of silently repairing it.
    return QUrl::fromEncoded((origin + path).toUtf8() + '?' + query, QUrl::StrictMode);
}

// The name becomes the last path segment under the functions origin, so it has to match the name
// the back end answers to.
QString callback(const OAuthSettings &settings, const char *function)
{
    return settings.functionsOrigin + QLatin1Char('/') + QLatin1String(function);
}

} // namespace

OAuthSettings OAuthSettings::fromBuild()
{
    const BuildSettings::CloudOptions cloud = BuildSettings::cloudOptions();
    // The values are matched to the members by position, and all of them are QStrings: reordering
    // the fields in the header without this list would swap ids with no compile error. The origin
    // takes region, project id and domain in that order.
    return OAuthSettings{
        QStringLiteral(BRISKO_META_CLIENT_ID),
        QStringLiteral(BRISKO_GOOGLE_CLIENT_ID),
        QStringLiteral(BRISKO_TIKTOK_APP_ID),
        QStringLiteral(BRISKO_LINKEDIN_CLIENT_ID),
        QStringLiteral(BRISKO_PINTEREST_CLIENT_ID),
        QStringLiteral("https://%1-%2.%3").arg(BuildSettings::functionsRegion(), cloud.projectId, BuildSettings::functionsDomain()),
    };
}

QString OAuthSettings::clientId(AdPlatform platform) const
{
    switch (platform) {
    case AdPlatform::meta: return metaClientId;
    case AdPlatform::google: return googleClientId;
    case AdPlatform::tiktok: return tiktokAppId;
    case AdPlatform::linkedin: return linkedinClientId;
    case AdPlatform::pinterest: return pinterestClientId;
    // Shopify has no client id here, so the empty result makes canConnect() false for it.
    case AdPlatform::shopify: break;
    }
    return {};
}

// Works on the UTF-8 bytes. The space is exempted from percent-encoding and then turned into "+";
// a literal plus has become "%2B" by then, so the two stay distinct: "a b+c" gives "a+b%2Bc".
QByteArray encodeQueryComponent(const QString &value)
{
    // Unreserved: letters, digits and "-._~"; the space goes as "+".
    return value.toUtf8().toPercentEncoding(" ").replace(' ', '+');
}

// Offline access asks Google for a refresh token as well, and the forced consent prompt makes it
// issue one again for a user who agreed before.
QUrl GoogleConfig::authDialogUrl(const QString &stateId, const OAuthSettings &settings)
{
    const QStringList scopes{QStringLiteral("https://www.googleapis.com/auth/adwords")};
    return address(QStringLiteral("https://accounts.google.com"), QStringLiteral("/o/oauth2/v2/auth"),
                   {{QStringLiteral("client_id"), settings.googleClientId},
                    {QStringLiteral("redirect_uri"), callback(settings, "googleOauthCallback")},
                    {QStringLiteral("state"), stateId},
                    {QStringLiteral("response_type"), QStringLiteral("code")},
                    {QStringLiteral("scope"), scopes.join(QLatin1Char(' '))},
                    {QStringLiteral("access_type"), QStringLiteral("offline")},
                    {QStringLiteral("prompt"), QStringLiteral("consent")}});
}

// Meta takes its scopes separated by commas, which go out as "%2C". The rerequest type makes the
// dialog ask again for permissions the user declined earlier.
QUrl MetaConfig::authDialogUrl(const QString &stateId, const OAuthSettings &settings)
{
    const QStringList scopes{QStringLiteral("public_profile"), QStringLiteral("ads_read"),
                             QStringLiteral("ads_management"), QStringLiteral("business_management"),
                             QStringLiteral("pages_show_list"), QStringLiteral("pages_manage_ads")};
    return address(QStringLiteral("https://www.facebook.com"), QStringLiteral("/v21.0/dialog/oauth"),
                   {{QStringLiteral("client_id"), settings.metaClientId},
                    {QStringLiteral("redirect_uri"), callback(settings, "metaOauthCallback")},
                    {QStringLiteral("state"), stateId},
                    {QStringLiteral("response_type"), QStringLiteral("code")},
                    {QStringLiteral("scope"), scopes.join(QLatin1Char(','))},
                    {QStringLiteral("auth_type"), QStringLiteral("rerequest")}});
}

QUrl PinterestConfig::authDialogUrl(const QString &stateId, const OAuthSettings &settings)
{
    // The colons and the joining commas are encoded too: "ads:read,ads:write" goes out as
    // "ads%3Aread%2Cads%3Awrite".
    const QStringList scopes{QStringLiteral("ads:read"), QStringLiteral("ads:write"), QStringLiteral("user_accounts:read"),
                             QStringLiteral("boards:read"), QStringLiteral("boards:write"), QStringLiteral("pins:read"),
                             QStringLiteral("pins:write")};
    return address(QStringLiteral("https://www.pinterest.com"), QStringLiteral("/oauth/"),
                   {{QStringLiteral("client_id"), settings.pinterestClientId},
                    {QStringLiteral("redirect_uri"), callback(settings, "pinterestOauthCallback")},
                    {QStringLiteral("state"), stateId},
                    {QStringLiteral("response_type"), QStringLiteral("code")},
                    {QStringLiteral("scope"), scopes.join(QLatin1Char(','))}});
}

// The scopes are joined by spaces, so they reach LinkedIn separated by "+".
QUrl LinkedInConfig::authDialogUrl(const QString &stateId, const OAuthSettings &settings)
{
    const QStringList scopes{QStringLiteral("r_ads"), QStringLiteral("r_ads_reporting"), QStringLiteral("rw_ads"),
                             QStringLiteral("r_organization_admin"), QStringLiteral("w_organization_social")};
    return address(QStringLiteral("https://www.linkedin.com"), QStringLiteral("/oauth/v2/authorization"),
                   {{QStringLiteral("client_id"), settings.linkedinClientId},
                    {QStringLiteral("redirect_uri"), callback(settings, "linkedinOauthCallback")},
                    {QStringLiteral("state"), stateId},
                    {QStringLiteral("response_type"), QStringLiteral("code")},
                    {QStringLiteral("scope"), scopes.join(QLatin1Char(' '))}});
}

QUrl TikTokConfig::authDialogUrl(const QString &stateId, const OAuthSettings &settings)
{
    // TikTok's portal names the client id "app_id"; no scope or response type is sent.
    return address(QStringLiteral("https://business-api.tiktok.com"), QStringLiteral("/portal/auth"),
                   {{QStringLiteral("app_id"), settings.tiktokAppId},
                    {QStringLiteral("state"), stateId},
                    {QStringLiteral("redirect_uri"), callback(settings, "tiktokOauthCallback")}});
}

QUrl ShopifyConfig::appStoreUrl()
{
    return QUrl(QStringLiteral(BRISKO_SHOPIFY_APP_URL));
}

// The qualified calls reach the two-argument builders. Shopify falls through to an empty, invalid
// QUrl, so a caller has to handle it separately.
QUrl authDialogUrl(AdPlatform platform, const QString &stateId, const OAuthSettings &settings)
{
    switch (platform) {
    case AdPlatform::meta: return MetaConfig::authDialogUrl(stateId, settings);
    case AdPlatform::google: return GoogleConfig::authDialogUrl(stateId, settings);
    case AdPlatform::tiktok: return TikTokConfig::authDialogUrl(stateId, settings);
    case AdPlatform::linkedin: return LinkedInConfig::authDialogUrl(stateId, settings);
    case AdPlatform::pinterest: return PinterestConfig::authDialogUrl(stateId, settings);
    case AdPlatform::shopify: break;
    }
    return {};
}
