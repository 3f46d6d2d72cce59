#include "server/functions/workspace_rules.h"

#include "server/functions/dashboard_functions.h"
#include "server/functions/direct_write_rules.h"
#include "server/functions/knowledge_rules.h"
#include "server/functions/settings_rules.h"

#include "cloud/cloud_error.h"
#include "cloud/embedded_auth.h"
#include "cloud/write_rules_backend.h"

#include <QDebug>

namespace server {

WriteRules workspaceWriteRules()
{
    WriteRules rules;
    rules.add(directWriteRules());
    rules.add({{QStringLiteral("projects/*/knowledge/*")}, &checkKnowledgeWrites});
    rules.add({{QStringLiteral("feedback/*")}, &checkSettingsWrites});
    rules.add({{}, &checkDashboardWrites});
    return rules;
}

std::shared_ptr<cloud::FirestoreBackend> rulesCheckedBackend(cloud::Firestore &serverDb, cloud::EmbeddedAuth &auth)
{
    auto writes = [&serverDb, &auth, rules = workspaceWriteRules()](const QList<cloud::Write> &commit) {
        try {
            rules.check(serverDb, auth.verifiedUid(), commit);
        } catch (const cloud::Error &refusal) {
            qWarning().noquote() << "[rules] refused a write:" << refusal.code() << refusal.message();
            throw;
        }
    };
    auto reads = [&auth](const QStringList &document, const std::optional<QVariantMap> &data) {
        try {
            checkSecretReads(auth.verifiedUid(), document, data);
        } catch (const cloud::Error &refusal) {
            qWarning().noquote() << "[rules] refused a read:" << refusal.message();
            throw;
        }
    };
    return std::make_shared<cloud::WriteRulesBackend>(serverDb.backend(), std::move(writes), std::move(reads));
}

} // namespace server
