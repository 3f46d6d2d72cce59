#pragma once

#include "src/features/integrations/models/integration.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class FirebaseServices;
namespace cloud {
class Auth;
}

// The only code that reads and writes a project's linked accounts. Stateless: the signed-in user
// is read from the authentication client at every call. Linked accounts are personal: every list
// holds the signed-in user's own, newest first, and only the user's own are written or removed.
class IntegrationService {
public:
    using Handler = std::function<void(const QList<Integration> &)>;
    using ErrorHandler = std::function<void(const cloud::Error &)>;
    using Clock = std::function<QDateTime()>;

    IntegrationService(FirebaseServices &fb, cloud::Auth &auth, Clock clock = {});
    virtual ~IntegrationService() = default;

    // The signed-in user's linked accounts of the project, newest first; one list per snapshot.
    // A document that does not read is left out (and logged) so one bad document cannot empty
    // the list. With nobody signed in: one empty list, then nothing.
    [[nodiscard]] virtual cloud::ListenerRegistration watchIntegrations(const QString &projectId, Handler onData,
                                                                        ErrorHandler onError);
    virtual QCoro::Task<QList<Integration>> getIntegrations(QString projectId);

    // Links (or refreshes) the account for the signed-in user, who must be the linking user.
    // An existing document of the user for the same platform and account is reused; otherwise
    // the document id is derived from user, platform and account, so two overlapping links end
    // in one document. The write replaces the whole document (an old authError goes) and logs
    // "integration_connected".
    virtual QCoro::Task<Integration> linkAccount(QString projectId, AdPlatform platform, QString accountId,
                                                 QString accountName, QString linkingUserId,
                                                 std::optional<QString> loginCustomerId = std::nullopt);
    // Removes one of the signed-in user's linked accounts; a missing document succeeds.
    virtual QCoro::Task<> unlink(QString integrationId, QString projectId);

    // The document id a new link of this account gets.
    static QString linkedDocumentId(const QString &userId, AdPlatform platform, const QString &accountId);

    // The signed-in user's id; empty when nobody is signed in.
    QString currentUserId() const;

protected:
    FirebaseServices &m_fb;
    cloud::Auth &m_auth;
    Clock m_clock;

private:
    QString requireSignedIn() const;
};
