/*
 * Answers the calls for connecting ad accounts, syncing campaigns and linking a store, each of
 * which ends here in a "failed-precondition" refusal at the latest. Only completeOAuthConnection
 * works on stored data first: acceptOAuthReturn() reads the state document, checks it against the
 * caller and the project's organisation, and marks it used in a transaction. The cheap checks on
 * the state come before the reads for project and membership, and the marking comes last, so a
 * failed check leaves the state unspent.
 */
#include "server/functions/integration_functions.h"

#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"

#include "cloud/firestore.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace server {

namespace {

const QString kStates = QStringLiteral("oauth_states");

// A missing or non-text value reads as an empty string and is never converted, so callers only
// have to deal with the empty case.
QString textOf(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

[[noreturn]] void refuse(const char *code, const QString &sentence)
{
    throw FunctionError(QLatin1String(code), sentence);
}

// Goes through the whole shared length instead of stopping at the first mismatch, so the time
// taken does not tell how many leading bytes matched. Differing lengths set the flag at the start,
// and the later ORs cannot clear it.
bool sameDigest(const QByteArray &a, const QByteArray &b)
{
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return difference == 0;
}

QVariant completeOAuthConnection(const CallContext &call)
{
    // The result is dropped, but the call still matters: it spends the state, so a second call
    // with the same state is told it was already used.
    acceptOAuthReturn(call);
    // The exchange of the code for the platform's access happens on the hosted service only.
    refuse("failed-precondition", hostedConnectionSentence());
}

QVariant connectionNeedsHostedService(const CallContext &call)
{
    call.requireCaller();
    refuse("failed-precondition", hostedConnectionSentence());
}

QVariant campaignSyncNeedsHostedService(const CallContext &call)
{
    call.requireCaller();
    refuse("failed-precondition",
           QStringLiteral("Syncing campaigns needs the hosted Brisko service, which this local workspace does not reach."));
}

QVariant storeLinkNeedsHostedService(const CallContext &call)
{
    call.requireCaller();
    refuse("failed-precondition",
           QStringLiteral("Linking a Shopify store needs the hosted Brisko service, which this local workspace does not reach."));
}

} // namespace

QString hostedConnectionSentence()
{
    return QStringLiteral("Connecting ad accounts needs the hosted Brisko service, which this local workspace does not reach.");
}

AcceptedOAuthReturn acceptOAuthReturn(const CallContext &call, std::chrono::seconds maxAge)
{
    const Caller &caller = call.requireCaller();
    cloud::Firestore &db = accounts_store::database(call);
    const QVariantMap args = call.dataMap();
    const QString stateId = accounts_store::requireId(args, QStringLiteral("state"));
    const QString verifier = textOf(args, QStringLiteral("verifier"));
    const QString startAgain = QStringLiteral(" Start again from Brisko.");

    const cloud::DocumentReference ref = db.collection(kStates).doc(stateId);
    const cloud::DocumentSnapshot state = ref.getNow();
    if (!state.exists())
        refuse("not-found", QStringLiteral("This sign-in attempt is not known.") + startAgain);
    const QVariantMap data = state.data();
    if (textOf(data, QStringLiteral("uid")) != caller.uid)
        refuse("permission-denied", QStringLiteral("This sign-in attempt was started by someone else.") + startAgain);
    // Gives an early answer from the first read; the transaction below decides.
    if (data.contains(QStringLiteral("usedAt")))
        refuse("failed-precondition", QStringLiteral("This sign-in attempt was already used.") + startAgain);

    const QVariant created = data.value(QStringLiteral("createdAt"));
    // The limit itself is too old: with 900 seconds, an age of 899 passes and 900 is refused. A
    // `createdAt` that is missing or not a Timestamp counts as expired.
    const bool young = created.metaType() == QMetaType::fromType<cloud::Timestamp>()
        && created.value<cloud::Timestamp>().toDateTime().secsTo(QDateTime::currentDateTimeUtc()) < maxAge.count();
    if (!young)
        refuse("failed-precondition", QStringLiteral("This sign-in attempt has expired.") + startAgain);

    const QString projectId = textOf(data, QStringLiteral("projectId"));
    const QString refusal = QStringLiteral("Only members of the client's organisation can connect its accounts.");
    // An empty id skips the read, because there is no document to name. An unknown project and one
    // without an organisation get the same sentence as a non-member.
    const cloud::DocumentSnapshot project = projectId.isEmpty() ? cloud::DocumentSnapshot{}
                                                                : db.collection(QStringLiteral("projects")).doc(projectId).getNow();
    const QString organisationId = project.exists() ? textOf(project.data(), QStringLiteral("organisationId")) : QString();
    if (organisationId.isEmpty())
        refuse("permission-denied", refusal);
    accounts_store::requireMembership(db, organisationId, caller.uid, refusal);

    const QByteArray expected = textOf(data, QStringLiteral("verifierHash")).toLatin1();
    // toHex() gives 64 lowercase digits and the comparison is by byte, so `verifierHash` has to be
    // stored in lowercase hex.
    const QByteArray given = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256).toHex();
    // An empty verifier has a valid SHA-256 too, so emptiness is refused explicitly and not left
    // to the comparison.
    if (expected.isEmpty() || verifier.isEmpty() || !sameDigest(given, expected))
        refuse("permission-denied", QStringLiteral("This sign-in attempt could not be verified.") + startAgain);

    // Used up at most once, also when two completions race.
    db.runTransactionNow([&ref, &startAgain](cloud::Transaction &t) {
        // The snapshot read at the start may be outdated by now, so `usedAt` is read again through
        // the transaction, before the update.
        const cloud::DocumentSnapshot now = t.get(ref);
        if (now.data().contains(QStringLiteral("usedAt")))
            refuse("failed-precondition", QStringLiteral("This sign-in attempt was already used.") + startAgain);
        t.update(ref, QVariantMap{{QStringLiteral("usedAt"), cloud::FieldValue::serverTimestamp()}});
    });

    // A missing platform or code does not fail the call; it arrives as an empty string.
    return AcceptedOAuthReturn{stateId, caller.uid, projectId, textOf(data, QStringLiteral("platform")),
                               textOf(args, QStringLiteral("code"))};
}

void registerIntegrationFunctions(FunctionRegistry &registry)
{
    registry.add(QStringLiteral("completeOAuthConnection"), &completeOAuthConnection);
    for (const char *name : {"metaSyncCampaigns", "googleSyncCampaigns", "tiktokSyncCampaigns", "linkedinSyncCampaigns",
                             "pinterestSyncCampaigns"})
        registry.add(QLatin1String(name), &campaignSyncNeedsHostedService);
    registry.add(QStringLiteral("getTikTokCapabilityGaps"), &connectionNeedsHostedService);
    registry.add(QStringLiteral("createShopifyLinkCode"), &storeLinkNeedsHostedService);
}

} // namespace server
