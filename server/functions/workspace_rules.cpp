/*
 * Puts the write rules and the check on secret reads between the program and the server's storage.
 * The wrapped backend gets one callback for writes and one for reads; each works out the caller
 * from the signed-in account at that moment, runs its check, and logs and rethrows a refusal so
 * that the operation fails.
 */
#include "server/functions/workspace_rules.h"

#include "server/functions/agent_rules.h"
#include "server/functions/dashboard_functions.h"
#include "server/functions/direct_write_rules.h"
#include "server/functions/knowledge_rules.h"
#include "server/functions/report_rules.h"
#include "server/functions/settings_rules.h"
#include "server/functions/studio_rules.h"

#include "cloud/cloud_error.h"
#include "cloud/embedded_auth.h"
#include "cloud/write_rules_backend.h"

#include <QCoroTask>
#include <QDebug>

namespace server {

namespace {

// A failure leaves the token unset, which verifiedCaller turns into "no caller". The pointer must
// stay valid until the task ends; verifiedCaller ensures this by waiting for it.
QCoro::Task<> idTokenInto(cloud::Auth &auth, std::optional<QString> *token)
{
    try {
        *token = co_await auth.idToken();
    } catch (const cloud::Error &) {
        // gone, disabled, or no one signed in
    }
}

} // namespace

std::optional<QString> verifiedCaller(cloud::EmbeddedAuth &auth)
{
    if (!auth.currentUser())
        return std::nullopt;
    std::optional<QString> token;
    // The embedded accounts answer at once: the task has finished when the call returns, and no
    // event loop needs to run for it (the rules check every commit).
    QCoro::Task<> asking = idTokenInto(auth, &token);
    if (!asking.isReady())
        QCoro::waitFor(std::move(asking));
    if (!token)
        return std::nullopt;
    // A token that does not verify counts as no caller, just like a missing one.
    const std::optional<cloud::VerifiedIdToken> verified = auth.verifyIdToken(*token);
    return verified ? std::optional<QString>(verified->uid) : std::nullopt;
}

WriteRules workspaceWriteRules()
{
    WriteRules rules;
    // Checks run in the order added, so when several would refuse a commit, the first one's
    // message is reported.
    rules.add(directWriteRules());
    rules.add({{QStringLiteral("projects/*/chats/*/messages/*")}, &checkAgentWrites});
    rules.add({{QStringLiteral("projects/*/knowledge/*")}, &checkKnowledgeWrites});
    rules.add({{QStringLiteral("feedback/*")}, &checkSettingsWrites});
    rules.add({{QStringLiteral("projects/*/reports/*"), QStringLiteral("projects/*/reports/*/actions/*")}, &checkReportWrites});
    rules.add({{}, &checkDashboardWrites});
    // Naming these paths allows nothing, as the check refuses them all; it lets the studio's own
    // message replace the general one from WriteRules::check.
    rules.add({{QStringLiteral("studio_jobs/*"), QStringLiteral("studio_assets/*"), QStringLiteral("studio_brand_kits/*")},
               &checkStudioWrites});
    return rules;
}

std::shared_ptr<cloud::FirestoreBackend> rulesCheckedBackend(cloud::Firestore &serverDb, cloud::EmbeddedAuth &auth)
{
    // The rules are built once and kept in the callback, while the database and accounts are held
    // by reference and must outlive the returned backend. The caller is worked out again for each
    // commit, so signing out takes effect at the next one.
    auto writes = [&serverDb, &auth, rules = workspaceWriteRules()](const QList<cloud::Write> &commit) {
        try {
            rules.check(serverDb, verifiedCaller(auth), commit);
        } catch (const cloud::Error &refusal) {
            qWarning().noquote() << "[rules] refused a write:" << refusal.code() << refusal.message();
            throw;
        }
    };
    auto reads = [&auth](const QStringList &document, const std::optional<QVariantMap> &data) {
        // Other reads leave here without the cost of verifying the caller.
        if (!isSecret(document))
            return;
        try {
            checkSecretReads(verifiedCaller(auth), document, data);
        } catch (const cloud::Error &refusal) {
            qWarning().noquote() << "[rules] refused a read:" << refusal.message();
            throw;
        }
    };
    return std::make_shared<cloud::WriteRulesBackend>(serverDb.backend(), std::move(writes), std::move(reads), &isSecret);
}

} // namespace server
