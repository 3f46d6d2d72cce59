#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"
#include "server/functions/agent_functions.h"

#include "cloud/embedded_workspace.h"

#include <QTemporaryDir>
#include <QTest>

using Map = QVariantMap;

class TestAgentServerFunctions : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void deleteChatRemovesChatWithEverythingUnder();
    void deleteChatRefusals_data();
    void deleteChatRefusals();
    void hostedOnlyFunctions_data();
    void hostedOnlyFunctions();

private:
    QVariant call(const QString &name, const Map &data, const QString &uid);
    int count(const QString &collectionPath) { return int(m_db->collection(collectionPath).getNow().size()); }

    QTemporaryDir m_dir;
    std::unique_ptr<cloud::Firestore> m_db;
    server::FunctionRegistry m_registry;
};

void TestAgentServerFunctions::init()
{
    static int run = 0;
    m_db = cloud::openEmbeddedWorkspace(m_dir.filePath(QStringLiteral("ws-%1").arg(++run)));
    server::registerAgentFunctions(m_registry);
    m_db->doc(QStringLiteral("projects/p1")).setNow({{QStringLiteral("organisationId"), QStringLiteral("o1")}, {QStringLiteral("name"), QStringLiteral("Acme")}});
    m_db->doc(QStringLiteral("projects/p2")).setNow({{QStringLiteral("name"), QStringLiteral("Orphan")}});
    server::accounts_store::membershipRef(*m_db, QStringLiteral("o1"), QStringLiteral("member"))
        .setNow({{QStringLiteral("organisationId"), QStringLiteral("o1")}, {QStringLiteral("userId"), QStringLiteral("member")},
                 {QStringLiteral("role"), QStringLiteral("member")}});
    for (const QString &chat : {QStringLiteral("c1"), QStringLiteral("c2")}) {
        m_db->doc(QStringLiteral("projects/p1/chats/") + chat).setNow({{QStringLiteral("title"), chat}});
        const cloud::DocumentReference message = m_db->doc(QStringLiteral("projects/p1/chats/%1/messages/m1").arg(chat));
        message.setNow({{QStringLiteral("role"), QStringLiteral("assistant")}});
        for (const char *sub : {"events", "actions", "research"})
            message.collection(QLatin1String(sub)).addNow({{QStringLiteral("x"), 1}});
    }
}

void TestAgentServerFunctions::cleanup()
{
    m_db.reset();
}

QVariant TestAgentServerFunctions::call(const QString &name, const Map &data, const QString &uid)
{
    server::CallContext context;
    context.function = name;
    context.data = data;
    if (!uid.isEmpty())
        context.caller = server::Caller{uid, uid + QStringLiteral("@example.com")};
    context.firestore = m_db.get();
    const server::FunctionRegistry::Entry *entry = m_registry.find(name);
    if (!entry)
        throw server::FunctionError(QStringLiteral("not-found"), QStringLiteral("no such function"));
    return entry->handler(context);
}

void TestAgentServerFunctions::deleteChatRemovesChatWithEverythingUnder()
{
    call(QStringLiteral("deleteChat"), {{QStringLiteral("projectId"), QStringLiteral("p1")}, {QStringLiteral("chatId"), QStringLiteral("c1")}},
         QStringLiteral("member"));
    QVERIFY(!m_db->doc(QStringLiteral("projects/p1/chats/c1")).getNow().exists());
    QCOMPARE(count(QStringLiteral("projects/p1/chats/c1/messages")), 0);
    QCOMPARE(count(QStringLiteral("projects/p1/chats/c1/messages/m1/events")), 0);
    QCOMPARE(count(QStringLiteral("projects/p1/chats/c1/messages/m1/research")), 0);
    // The other chat and the project stay.
    QVERIFY(m_db->doc(QStringLiteral("projects/p1/chats/c2")).getNow().exists());
    QCOMPARE(count(QStringLiteral("projects/p1/chats/c2/messages/m1/actions")), 1);
    QVERIFY(m_db->doc(QStringLiteral("projects/p1")).getNow().exists());
}

void TestAgentServerFunctions::deleteChatRefusals_data()
{
    QTest::addColumn<Map>("data");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("code");
    const Map ok{{QStringLiteral("projectId"), QStringLiteral("p1")}, {QStringLiteral("chatId"), QStringLiteral("c1")}};
    QTest::newRow("signed out") << ok << QString() << "unauthenticated";
    QTest::newRow("not a member") << ok << "stranger" << "permission-denied";
    QTest::newRow("project without organisation") << Map{{QStringLiteral("projectId"), QStringLiteral("p2")}, {QStringLiteral("chatId"), QStringLiteral("c1")}}
                                                  << "member" << "permission-denied";
    QTest::newRow("missing project") << Map{{QStringLiteral("projectId"), QStringLiteral("p9")}, {QStringLiteral("chatId"), QStringLiteral("c1")}}
                                     << "member" << "not-found";
    QTest::newRow("path in chat id") << Map{{QStringLiteral("projectId"), QStringLiteral("p1")}, {QStringLiteral("chatId"), QStringLiteral("c1/messages/m1")}}
                                     << "member" << "invalid-argument";
    QTest::newRow("no chat id") << Map{{QStringLiteral("projectId"), QStringLiteral("p1")}} << "member" << "invalid-argument";
}

void TestAgentServerFunctions::deleteChatRefusals()
{
    QFETCH(Map, data);
    QFETCH(QString, uid);
    QFETCH(QString, code);
    QString got;
    try {
        call(QStringLiteral("deleteChat"), data, uid);
    } catch (const server::FunctionError &e) {
        got = e.code();
    }
    QCOMPARE(got, code);
    QVERIFY(m_db->doc(QStringLiteral("projects/p1/chats/c1")).getNow().exists());
    QCOMPARE(count(QStringLiteral("projects/p1/chats/c1/messages/m1/events")), 1);
}

void TestAgentServerFunctions::hostedOnlyFunctions_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"agentChat", "executeAgentAction", "reviseAgentAction", "draftAudienceApply"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestAgentServerFunctions::hostedOnlyFunctions()
{
    QFETCH(QString, name);
    QString code, message;
    try {
        call(name, {{QStringLiteral("projectId"), QStringLiteral("p1")}}, QStringLiteral("member"));
    } catch (const server::FunctionError &e) {
        code = e.code();
        message = e.message();
    }
    QCOMPARE(code, QStringLiteral("failed-precondition"));
    QVERIFY(message.contains(QLatin1String("hosted")));
    QCOMPARE(count(QStringLiteral("projects/p1/chats/c1/messages")), 1); // nothing pretended to run
}

QTEST_GUILESS_MAIN(TestAgentServerFunctions)
#include "test_agent_server_functions.moc"
