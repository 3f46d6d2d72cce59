/*
 * Reads and writes a project's linked accounts in Firestore under the signed-in user's id. The two
 * readers run the same query, one as a live listener and one as a single fetch, and both pass the
 * result through one converter that drops documents it cannot read. The two writers check the
 * sign-in before they touch the database: linking first looks for a document to reuse, and
 * removing first reads the document to check its owner. No account data is kept between calls.
 */
#include "src/features/integrations/services/integration_service.h"

#include "src/core/analytics/analytics.h"
#include "src/core/firebase/firebase_services.h"

#include "cloud/auth.h"

#include <QCryptographicHash>
#include <QTimer>

#include <memory>

namespace {

// Queries filter on this field and unlink() checks it, so it has to stay the key under which the
// linking user's id is stored.
const QString kConnectedBy = QStringLiteral("connectedByUserId");

QList<Integration> readTolerantly(const cloud::QuerySnapshot &snapshot)
{
    QList<Integration> list;
    list.reserve(snapshot.size());
    for (const cloud::DocumentSnapshot &doc : snapshot.docs()) {
        // The try stands inside the loop, so when the second of three documents is bad, the first
        // and third still come back in order. Only IntegrationReadError is caught here; another
        // exception leaves the function.
        try {
            list << Integration::fromDoc(doc);
        } catch (const IntegrationReadError &error) {
            qWarning().noquote() << "[integrations] skipped a linked account that does not read:" << error.what();
        }
    }
    return list;
}

} // namespace

// An empty clock is replaced by the local system time, so linkAccount() can call it without a
// check.
IntegrationService::IntegrationService(FirebaseServices &fb, cloud::Auth &auth, Clock clock)
    : m_fb(fb)
    , m_auth(auth)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
}

QString IntegrationService::currentUserId() const
{
    const auto user = m_auth.currentUser();
    return user ? user->uid : QString();
}

QString IntegrationService::requireSignedIn() const
{
    const QString uid = currentUserId();
    if (uid.isEmpty())
        throw cloud::Error(QStringLiteral("unauthenticated"), QStringLiteral("Sign in to change linked accounts."));
    return uid;
}

cloud::ListenerRegistration IntegrationService::watchIntegrations(const QString &projectId, Handler onData,
                                                                  ErrorHandler onError)
{
    // The user id is fixed for the life of the listener; after a change of user the caller has to
    // register again.
    const QString uid = currentUserId();
    if (uid.isEmpty()) {
        // One empty list, delivered later like every snapshot; removing the registration first
        // stops it.
        auto alive = std::make_shared<bool>(true);
        // The timer and the registration share the flag, so it stays valid whichever of them goes
        // first.
        QTimer::singleShot(0, [alive, onData = std::move(onData)] {
            if (*alive)
                onData({});
        });
        return cloud::ListenerRegistration([alive] { *alive = false; });
    }
    return m_fb.integrations(projectId)
        .where(kConnectedBy, uid)
        .orderBy(QStringLiteral("connectedAt"), true)
        .addSnapshotListener([onData = std::move(onData)](const cloud::QuerySnapshot &snapshot) {
            onData(readTolerantly(snapshot));
        },
                             std::move(onError));
}

QCoro::Task<QList<Integration>> IntegrationService::getIntegrations(QString projectId)
{
    const QString uid = currentUserId();
    if (uid.isEmpty())
        co_return QList<Integration>{};
    const cloud::Query query = m_fb.integrations(projectId).where(kConnectedBy, uid).orderBy(QStringLiteral("connectedAt"), true);
    const cloud::QuerySnapshot snapshot = co_await query.get();
    co_return readTolerantly(snapshot);
}

// The id is the platform's wire name, an underscore and the first 32 hex digits (128 bits) of the
// hash. The account id is trimmed here as well, so "42" and " 42 " give the same document.
QString IntegrationService::linkedDocumentId(const QString &userId, AdPlatform platform, const QString &accountId)
{
    // Separated by a byte no id holds, so ("a", "b c") and ("a b", "c") never meet.
    const QByteArray key = userId.toUtf8() + '\x1f' + toWire(platform).toUtf8() + '\x1f' + accountId.trimmed().toUtf8();
    return toWire(platform) + QLatin1Char('_')
        + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
}

QCoro::Task<Integration> IntegrationService::linkAccount(QString projectId, AdPlatform platform, QString accountId,
                                                         QString accountName, QString linkingUserId,
                                                         std::optional<QString> loginCustomerId)
{
    const QString uid = requireSignedIn();
    if (linkingUserId != uid)
        throw cloud::Error(QStringLiteral("permission-denied"), QStringLiteral("Accounts can only be linked for yourself."));

    // One trimmed id serves the query, the document id and the record. If the record kept a stray
    // space, the next link of the same account would not find it.
    const QString trimmedId = accountId.trimmed();
    const cloud::CollectionReference collection = m_fb.integrations(projectId);
    const cloud::Query existing = collection.where(kConnectedBy, linkingUserId)
                                      .where(QStringLiteral("platform"), toWire(platform))
                                      .where(QStringLiteral("accountId"), trimmedId)
                                      .limit(1);
    const cloud::QuerySnapshot found = co_await existing.get();
    // A match keeps the id it already has, even one not built by linkedDocumentId(), so the
    // account is not stored a second time.
    const cloud::DocumentReference ref = found.empty()
        ? collection.doc(linkedDocumentId(linkingUserId, platform, trimmedId))
        : found.docs().first().reference();

    Integration record;
    record.id = ref.id();
    record.platform = platform;
    record.accountName = accountName.trimmed();
    record.accountId = trimmedId;
    record.status = IntegrationStatus::connected;
    record.connectedAt = m_clock();
    record.connectedByUserId = linkingUserId;
    record.loginCustomerId = loginCustomerId;
    const QVariantMap data = record.toMap();
    co_await ref.set(data);

    // Reached only after the awaited write, so a write that throws logs no event.
    Analytics::logEvent(QStringLiteral("integration_connected"), {{QStringLiteral("platform"), toWire(platform)}});
    co_return record;
}

QCoro::Task<> IntegrationService::unlink(QString integrationId, QString projectId)
{
    const QString uid = requireSignedIn();
    const cloud::DocumentReference ref = m_fb.integrations(projectId).doc(integrationId);
    const cloud::DocumentSnapshot snapshot = co_await ref.get();
    if (!snapshot.exists())
        co_return;
    const QVariant owner = snapshot.get(kConnectedBy);
    // An owner that is missing or not text is refused too; toString() alone would turn a stored
    // number into text that could be compared.
    if (owner.typeId() != QMetaType::QString || owner.toString() != uid)
        throw cloud::Error(QStringLiteral("permission-denied"), QStringLiteral("Only the person who linked an account can remove it."));
    co_await ref.remove();
}
