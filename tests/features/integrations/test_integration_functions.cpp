/*
 * Calls the integration functions directly through their registry, with no server or network, and
 * checks how each call is refused in a local workspace. Before every data row, init opens a new
 * database and fills it with one project, two members and four sign-in states; the rows then pick
 * a caller, a state and a verifier from that set. Completing a sign-in is tested check by check,
 * up to the point where the hosted service would be needed. The remaining functions are tested for
 * the same kind of refusal and for their registered access level.
 */
#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"
#include "server/functions/integration_functions.h"

#include "cloud/embedded_workspace.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

using Map = QVariantMap;

namespace {
// Requests carry this text itself, while the stored state holds just its digest, so a completion
// passes only when the two correspond.
const QString kVerifier = QStringLiteral("Zm9vYmFyYmF6cXV4Zm9vYmFyYmF6cXV4Zm9vYmFyYmE");
// Lower-case hex SHA-256 of the UTF-8 text. It has to match the form the completion handler
// compares against, or the first row of completionChecks would be refused too early.
QString digest(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}
} // namespace

class TestIntegrationFunctions : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void completionChecks_data();
    void completionChecks();
    void hostedOnlyFunctions_data();
    void hostedOnlyFunctions();

private:
    QVariant call(const QString &name, const Map &data, const QString &uid);
    void writeState(const QString &id, const QString &uid, qint64 ageSeconds, bool used = false);

    QTemporaryDir m_dir;
    std::unique_ptr<cloud::Firestore> m_db;
    // Lives across all rows while the database is replaced for each one, so handlers get their
    // database from the call context, not at registration.
    server::FunctionRegistry m_registry;
};

void TestIntegrationFunctions::init()
{
    // Qt Test runs init before every data row, so the counter gives each its own path (ws-1, ws-2
    // and so on) and a state used up in one row cannot affect the next.
    static int run = 0;
    m_db = cloud::openEmbeddedWorkspace(m_dir.filePath(QStringLiteral("ws-%1").arg(++run)));
    server::registerIntegrationFunctions(m_registry);
    // Access runs from project p1 to organisation o1 to a membership there. "member" and
    // "colleague" get one; "outsider" deliberately gets none.
    m_db->doc(QStringLiteral("projects/p1")).setNow({{QStringLiteral("organisationId"), QStringLiteral("o1")}});
    for (const QString &uid : {QStringLiteral("member"), QStringLiteral("colleague")}) {
        server::accounts_store::membershipRef(*m_db, QStringLiteral("o1"), uid)
            .setNow({{QStringLiteral("organisationId"), QStringLiteral("o1")}, {QStringLiteral("userId"), uid},
                     {QStringLiteral("role"), QStringLiteral("member")}});
    }
    // Each state differs from "fresh" in one respect: its owner, its age (900 seconds instead of
    // 10) or already being used.
    writeState(QStringLiteral("fresh"), QStringLiteral("member"), 10);
    writeState(QStringLiteral("outsiders"), QStringLiteral("outsider"), 10);
    writeState(QStringLiteral("old"), QStringLiteral("member"), 900);
    writeState(QStringLiteral("used"), QStringLiteral("member"), 10, true);
}

void TestIntegrationFunctions::cleanup()
{
    m_db.reset();
}

void TestIntegrationFunctions::writeState(const QString &id, const QString &uid, qint64 ageSeconds, bool used)
{
    Map state{{QStringLiteral("uid"), uid},
              {QStringLiteral("projectId"), QStringLiteral("p1")},
              {QStringLiteral("platform"), QStringLiteral("meta")},
              {QStringLiteral("createdAt"), QDateTime::currentDateTimeUtc().addSecs(-ageSeconds)},
              {QStringLiteral("returnTo"), QStringLiteral("http://127.0.0.1:1234/oauth-return")},
              {QStringLiteral("verifierHash"), digest(kVerifier)}};
    // The key is left out entirely for an unused state, because completionChecks tests for its
    // presence and not its value.
    if (used)
        state.insert(QStringLiteral("usedAt"), QDateTime::currentDateTimeUtc());
    m_db->doc(QStringLiteral("oauth_states/") + id).setNow(state);
}

// Runs the handler with a hand-built context; an empty uid leaves the caller unset, which stands
// for signed out. This helper does not consult the registered access level, so "unauthenticated"
// has to come from the handler. The name must be registered, since the lookup result is
// dereferenced unchecked.
QVariant TestIntegrationFunctions::call(const QString &name, const Map &data, const QString &uid)
{
    server::CallContext context;
    context.function = name;
    context.data = data;
    context.firestore = m_db.get();
    if (!uid.isEmpty())
        context.caller = server::Caller{uid, uid + QStringLiteral("@example.com")};
    return m_registry.find(name)->handler(context);
}

// The first row passes every check, and the others each break one. The outsider row changes both
// uid and state: using its own state gets it past the ownership check, so the refusal comes from
// the missing membership. usesUpState always refers to the "fresh" document, whichever state the
// row sends.
void TestIntegrationFunctions::completionChecks_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("verifier");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("usesUpState");
    QTest::newRow("member: checks pass, the exchange needs the hosted service")
        << "member" << "fresh" << kVerifier << "failed-precondition" << true;
    QTest::newRow("signed out") << "" << "fresh" << kVerifier << "unauthenticated" << false;
    QTest::newRow("another member's state") << "colleague" << "fresh" << kVerifier << "permission-denied" << false;
    QTest::newRow("outsider with own state") << "outsider" << "outsiders" << kVerifier << "permission-denied" << false;
    QTest::newRow("unknown state") << "member" << "nosuch" << kVerifier << "not-found" << false;
    QTest::newRow("reused state") << "member" << "used" << kVerifier << "failed-precondition" << false;
    QTest::newRow("state 900 s old") << "member" << "old" << kVerifier << "failed-precondition" << false;
    // Replacing the first character, Z by Y, keeps the length the same, so only the content is
    // wrong. The edit is made on a copy, leaving the shared constant intact.
    QTest::newRow("wrong verifier") << "member" << "fresh" << QString(kVerifier).replace(0, 1, QLatin1Char('Y'))
                                    << "permission-denied" << false;
    QTest::newRow("no verifier") << "member" << "fresh" << "" << "permission-denied" << false;
}

void TestIntegrationFunctions::completionChecks()
{
    QFETCH(QString, uid);
    QFETCH(QString, state);
    QFETCH(QString, verifier);
    QFETCH(QString, code);
    QFETCH(bool, usesUpState);
    const Map request{{QStringLiteral("platform"), QStringLiteral("meta")}, {QStringLiteral("state"), state},
                      {QStringLiteral("code"), QStringLiteral("c")}, {QStringLiteral("verifier"), verifier},
                      {QStringLiteral("query"), Map{}}};
    QString message;
    try {
        call(QStringLiteral("completeOAuthConnection"), request, uid);
        // QFAIL ends the test function here, so a call that wrongly succeeds is not mistaken for a
        // refusal.
        QFAIL("the completion must not succeed in this workspace");
    } catch (const server::FunctionError &error) {
        QCOMPARE(error.code(), code);
        // Copied out because the error object ends with the catch block, and the message is
        // compared only for the passing row.
        message = error.message();
    }
    // Reads the state back after the refusal. In the passing row it must be marked used even
    // though the exchange failed; in every other row "fresh" must remain unused.
    const bool used = m_db->doc(QStringLiteral("oauth_states/fresh")).getNow().data().contains(QStringLiteral("usedAt"));
    QCOMPARE(used, usesUpState);
    if (usesUpState) {
        QCOMPARE(message, QStringLiteral("Connecting ad accounts needs the hosted Brisko service, which this local workspace does not reach."));
        // A second completion with the same state is refused: the state is used up.
        try {
            call(QStringLiteral("completeOAuthConnection"), request, uid);
            QFAIL("a used state must be refused");
        } catch (const server::FunctionError &error) {
            // Compares the message, because the first refusal and a reused state share the code
            // failed-precondition and the code alone could not tell them apart.
            QCOMPARE(error.message(), QStringLiteral("This sign-in attempt was already used. Start again from Brisko."));
        }
    }
}

void TestIntegrationFunctions::hostedOnlyFunctions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("needs");
    for (const char *name : {"metaSyncCampaigns", "googleSyncCampaigns", "tiktokSyncCampaigns", "linkedinSyncCampaigns",
                             "pinterestSyncCampaigns"})
        QTest::newRow(name) << QString::fromLatin1(name) << "Syncing campaigns";
    QTest::newRow("createShopifyLinkCode") << "createShopifyLinkCode" << "Linking a Shopify store";
    QTest::newRow("getTikTokCapabilityGaps") << "getTikTokCapabilityGaps" << "Connecting ad accounts";
}

// Sends nothing but the project id, as a member, so the refusal must come without asking for
// further arguments. The message is matched by its start, which names what needs the hosted
// service.
void TestIntegrationFunctions::hostedOnlyFunctions()
{
    QFETCH(QString, name);
    QFETCH(QString, needs);
    const Map data{{QStringLiteral("projectId"), QStringLiteral("p1")}};
    try {
        call(name, data, QStringLiteral("member"));
        QFAIL("must be refused");
    } catch (const server::FunctionError &error) {
        QCOMPARE(error.code(), QStringLiteral("failed-precondition"));
        QVERIFY(error.message().startsWith(needs + QStringLiteral(" needs the hosted Brisko service")));
    }
    // Checked on the registry entry itself, because call() goes straight to the handler and would
    // not show a wrong access level.
    QCOMPARE(m_registry.find(name)->access, server::FunctionRegistry::Access::SignedIn);
}

QTEST_GUILESS_MAIN(TestIntegrationFunctions)
#include "test_integration_functions.moc"
