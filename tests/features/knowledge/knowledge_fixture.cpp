/*
 * Plays the hosted service for tests by writing suggested cards straight into the store and by
 * answering the website and paste imports in place of the workspace's function. An import checks
 * the caller and the project membership, turns its input into a list of facts and stores each one
 * through the same routine that tests call directly. Modes it doesn't know are passed on to the
 * handler that was registered before.
 */
#include "tests/features/knowledge/knowledge_fixture.h"

#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"

#include "cloud/timestamp.h"

QString HostedKnowledgeFixture::suggest(const QString &projectId, const QString &title, const QString &summary,
                                        const QString &category, const QString &evidenceSource, bool pinned,
                                        qint64 updatedAtMs)
{
    // One value serves as both createdAt and updatedAt, so a new suggestion looks untouched since
    // it was made and tests can set its place in the sort order.
    const QVariant at = QVariant::fromValue(cloud::Timestamp::fromMillis(updatedAtMs));
    const cloud::DocumentReference ref = m_db.collection(QStringLiteral("projects/%1/knowledge").arg(projectId)).addNow({
        {QStringLiteral("title"), title},
        {QStringLiteral("summary"), summary},
        {QStringLiteral("category"), category},
        {QStringLiteral("confidence"), 72},
        {QStringLiteral("status"), QStringLiteral("suggested")},
        {QStringLiteral("source"), QStringLiteral("ai")},
        {QStringLiteral("evidenceSource"), evidenceSource},
        {QStringLiteral("pinned"), pinned},
        {QStringLiteral("tags"), QVariantList{QStringLiteral("meta")}},
        {QStringLiteral("accountId"), QStringLiteral("act_42")},
        {QStringLiteral("createdAt"), at},
        {QStringLiteral("updatedAt"), at},
    });
    return ref.id();
}

void HostedKnowledgeFixture::installHostedImports(server::FunctionRegistry &registry)
{
    // The handler has to be fetched before add() below registers the same name. It is copied, so
    // the closure doesn't depend on the registry's entry; if nothing was registered, the copy is
    // empty.
    const server::FunctionRegistry::Entry *local = registry.find(QStringLiteral("bootstrapKnowledge"));
    const server::FunctionRegistry::Handler workspace = local ? local->handler : server::FunctionRegistry::Handler();
    // The closure keeps this, so the fixture has to outlive the registry's use of it.
    registry.add(QStringLiteral("bootstrapKnowledge"), [this, workspace](const server::CallContext &call) -> QVariant {
        const QVariantMap args = call.dataMap();
        const QString mode = args.value(QStringLiteral("mode")).toString();
        // Decided before any check of rights, so the workspace's function gets the call untouched
        // and applies its own. A missing mode goes there too.
        if (mode != QLatin1String("website") && mode != QLatin1String("paste"))
            return workspace(call);
        // The order matters: a signed-in caller, then a project id, then membership, all before
        // the first write, so a refused call leaves no cards behind.
        const server::Caller &caller = call.requireCaller();
        const QString projectId = server::accounts_store::requireId(args, QStringLiteral("projectId"));
        server::accounts_store::requireProjectMember(m_db, projectId, caller.uid, QStringLiteral("Not a member."));
        QStringList facts;
        if (mode == QLatin1String("website")) {
            facts << QStringLiteral("Sells refurbished laptops") << QStringLiteral("Ships across the EU");
        } else {
            // Trimming also removes the "\r" of Windows line ends. For example, "A\r\n\n B " gives
            // the two facts "A" and "B".
            for (const QString &line : args.value(QStringLiteral("text")).toString().split(u'\n')) {
                if (!line.trimmed().isEmpty())
                    facts << line.trimmed();
            }
        }
        const QString evidence = mode == QLatin1String("website") ? args.value(QStringLiteral("url")).toString()
                                                                  : args.value(QStringLiteral("label")).toString();
        // The title takes the first 60 characters of the fact, while the summary keeps all of it.
        for (const QString &fact : facts)
            suggest(projectId, fact.left(60), fact, QStringLiteral("business"), evidence);
        // Duplicates aren't looked for, so the same import run twice writes its cards twice and
        // skippedCount stays 0.
        return QVariantMap{{QStringLiteral("mode"), mode}, {QStringLiteral("createdCount"), facts.size()},
                           {QStringLiteral("skippedCount"), 0}};
    });
}
