/*
 * Issues expiring tokens signed with a key from the workspace folder and checks them against the
 * same key. token() hands out the cached token until a refresh is forced or its remaining life
 * runs short, while verifyToken() relies on the signature and claims alone and never consults the
 * cache.
 */
#include "cloud/embedded_app_check.h"

#include "cloud/auth_files.h"
#include "cloud/cloud_error.h"

#include <QJsonObject>

namespace cloud {
namespace {
// Both texts are written by token() and compared by verifyToken(), so changing either invalidates
// tokens already issued.
const QString kPurpose = QStringLiteral("app");
const QString kApp = QStringLiteral("brisko-desktop");
} // namespace

EmbeddedAppCheck::EmbeddedAppCheck(QString workspaceFolder, EmbeddedAppCheckOptions options, QObject *parent)
    : AppCheck(parent)
    , m_options(std::move(options))
{
    // The folder comes first because the key file is created inside it.
    auth_files::ensurePrivateFolder(workspaceFolder + QStringLiteral("/auth"));
    m_key = auth_files::loadOrCreateKey(workspaceFolder + QStringLiteral("/auth/app_check.key"));
}

EmbeddedAppCheck::~EmbeddedAppCheck() = default;

void EmbeddedAppCheck::prepareKey(const QString &workspaceFolder)
{
    auth_files::ensurePrivateFolder(workspaceFolder + QStringLiteral("/auth"));
    (void)auth_files::loadOrCreateKey(workspaceFolder + QStringLiteral("/auth/app_check.key"));
}

QCoro::Task<QString> EmbeddedAppCheck::token(bool forceRefresh)
{
    // Tested before the cache, so a token still in hand is not returned either.
    if (m_failing)
        throw Error(QStringLiteral("unavailable"), QStringLiteral("App Check is not available."));
    const QDateTime current = now();
    // At the default lifetime of one hour the margin is 15 minutes: a token is reused for its
    // first 45 minutes, then replaced.
    const qint64 margin = m_options.tokenLifetime.count() / 4;
    if (!forceRefresh && !m_cachedToken.isEmpty() && current.msecsTo(m_cachedExpiry) > margin)
        co_return QString(m_cachedToken); // a copy: the task would move a plain member out of the cache
    // Set before signing, since the "exp" claim is read from it.
    m_cachedExpiry = current.addMSecs(m_options.tokenLifetime.count());
    m_cachedToken = auth_token::sign({{QStringLiteral("typ"), kPurpose},
                                      {QStringLiteral("app"), kApp},
                                      {QStringLiteral("exp"), double(m_cachedExpiry.toMSecsSinceEpoch())}},
                                     m_key);
    co_return QString(m_cachedToken);
}

bool EmbeddedAppCheck::verifyToken(QStringView token) const
{
    const auto claims = auth_token::verify(token, m_key);
    // A missing "exp" reads as 0 and therefore counts as expired.
    return claims && claims->value(QStringLiteral("typ")).toString() == kPurpose
        && claims->value(QStringLiteral("app")).toString() == kApp
        && qint64(claims->value(QStringLiteral("exp")).toDouble()) > now().toMSecsSinceEpoch();
}

std::unique_ptr<EmbeddedAppCheck> openEmbeddedAppCheck(QString workspaceFolder, EmbeddedAppCheckOptions options)
{
    return std::make_unique<EmbeddedAppCheck>(std::move(workspaceFolder), std::move(options));
}

} // namespace cloud
