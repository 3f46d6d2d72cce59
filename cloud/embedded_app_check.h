#pragma once

#include "cloud/app_check.h"
#include "cloud/auth_token.h"

#include <QDateTime>

#include <chrono>
#include <memory>

namespace cloud {

struct EmbeddedAppCheckOptions {
    std::chrono::milliseconds tokenLifetime = std::chrono::hours(1);
    auth_token::Clock clock;
};

// Attestation tokens signed with a key of the workspace folder (auth/app_check.key), so the local
// server can tell calls from this installation apart from anything else on the machine.
class EmbeddedAppCheck final : public AppCheck {
    Q_OBJECT
public:
    // Throws cloud::Error ("internal") when the key cannot be read or created.
    explicit EmbeddedAppCheck(QString workspaceFolder, EmbeddedAppCheckOptions options = {}, QObject *parent = nullptr);
    ~EmbeddedAppCheck() override;

    // Creates the key where the workspace has none, as the constructor would (see
    // EmbeddedAuth::prepareKey()). Throws as the constructor does.
    static void prepareKey(const QString &workspaceFolder);

    QCoro::Task<QString> token(bool forceRefresh = false) override;

    // For the local server: whether the token was issued here and has not expired.
    bool verifyToken(QStringView token) const;

    // While set, token() fails with "unavailable" (lets tests prove callers go on without it).
    void setFailing(bool failing) { m_failing = failing; }

private:
    QDateTime now() const { return auth_token::now(m_options.clock); }

    EmbeddedAppCheckOptions m_options;
    QByteArray m_key;
    QString m_cachedToken;
    QDateTime m_cachedExpiry;
    bool m_failing = false;
};

std::unique_ptr<EmbeddedAppCheck> openEmbeddedAppCheck(QString workspaceFolder, EmbeddedAppCheckOptions options = {});

} // namespace cloud
