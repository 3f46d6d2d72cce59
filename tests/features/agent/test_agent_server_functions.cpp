/*
 * Exercises the agent functions and the workspace write rules against a freshly seeded embedded
 * database, checking both the answer given and what is stored afterwards. Qt Test runs init() and
 * cleanup() around every test function and every data row, so a change made by one row is gone
 * before the next. Requests go through call(), which builds a context for the given user and runs
 * the handler found in the registry. A refusal arrives as a thrown FunctionError, and the tests
 * compare its code. The dismissal test takes another path and hands a write straight to the rule
 * checker.
 */
#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"
#include "server/functions/agent_functions.h"
#include "server/functions/workspace_rules.h"

#include "cloud/cloud_error.h"
#include "cloud/field_value.h"

#include "cloud/embedded_workspace.h"

#include <QTemporaryDir>
#include <QTest>

using Map = QVariantMap;

// The private slots are what Qt Test finds and runs. A slot whose name ends in _data fills the
// table for the slot of the same name without the suffix, which then runs once per row.
class TestAgentServerFunctions : public QObject {
    Q_OBJECT
private slots:
    // Seeds the state the tests rely on: project p1 with two chats, a project without an
    // organisation, two memberships and three named actions. Changing a seeded value such as the
    // budget of 50 means changing the assertions that expect it.
    void init();
    void cleanup();
    void deleteChatRemovesChatWithEverythingUnder();
    void deleteChatRefusals_data();
    void deleteChatRefusals();
    void hostedOnlyFunctions_data();
    void hostedOnlyFunctions();
    void rejectingDecidesOnce();
    void decisionRefusals_data();
    void decisionRefusals();
    void reviseWritesEditableArgs();
    void reviseRefusals_data();
    void reviseRefusals();
    void reviseBudgetCap_data();
    void reviseBudgetCap();
    void dismissalRule_data();
    void dismissalRule();

private:
    // An empty uid means a signed-out caller. Throws FunctionError when the function refuses or
    // the name is not registered.
    QVariant call(const QString &name, const Map &data, const QString &uid);
    // Returns the refusal code, or an empty string when the call succeeds. On success *message is
    // left as it was, so pass in an empty string if the caller compares it afterwards.
    QString codeOf(const QString &name, const Map &data, const QString &uid, QString *message = nullptr);
    // Reads one action under message m1 of chat c1 afresh from the database, so a test sees what
    // was stored and not what the function replied.
    cloud::DocumentSnapshot action(const QString &id)
    {
        return m_db->doc(QStringLiteral("projects/p1/chats/c1/messages/m1/actions/") + id).getNow();
    }
    int count(const QString &collectionPath) { return int(m_db->collection(collectionPath).getNow().size()); }

    // Declared before the database so that it is destroyed after it: members go in reverse order,
    // and the directory holds the database's files.
    QTemporaryDir m_dir;
    // Lives from init() to cleanup(). Call contexts carry it as a plain pointer without owning it.
    std::unique_ptr<cloud::Firestore> m_db;
    server::FunctionRegistry m_registry;
};

void TestAgentServerFunctions::init()
{
    // Static, so it keeps counting across tests while m_dir stays the same: the first run opens
    // ws-1, the second ws-2. Without it a later test would open the workspace an earlier one had
    // already changed.
    static int run = 0;
    m_db = cloud::openEmbeddedWorkspace(m_dir.filePath(QStringLiteral("ws-%1").arg(++run)));
    // The registry belongs to the test object, not to a single test, so this registers the same
    // functions again before each run.
    server::registerAgentFunctions(m_registry);
    m_db->doc(QStringLiteral("projects/p1")).setNow({{QStringLiteral("organisationId"), QStringLiteral("o1")}, {QStringLiteral("name"), QStringLiteral("Acme")}});
    // Has no organisationId on purpose: there is no organisation in which a membership could be
    // looked up, which the deleteChat refusals use.
    m_db->doc(QStringLiteral("projects/p2")).setNow({{QStringLiteral("name"), QStringLiteral("Orphan")}});
    // Access is decided by these membership documents. The tests also use the uid "stranger",
    // which gets none and so stands for a signed-in outsider.
    server::accounts_store::membershipRef(*m_db, QStringLiteral("o1"), QStringLiteral("member"))
        .setNow({{QStringLiteral("organisationId"), QStringLiteral("o1")}, {QStringLiteral("userId"), QStringLiteral("member")},
                 {QStringLiteral("role"), QStringLiteral("member")}});
    // Both chats get the same shape and the same message id m1, so a function that looked at the
    // message id without the chat would hit the wrong one and be noticed.
    for (const QString &chat : {QStringLiteral("c1"), QStringLiteral("c2")}) {
        m_db->doc(QStringLiteral("projects/p1/chats/") + chat).setNow({{QStringLiteral("title"), chat}});
        const cloud::DocumentReference message = m_db->doc(QStringLiteral("projects/p1/chats/%1/messages/m1").arg(chat));
        message.setNow({{QStringLiteral("role"), QStringLiteral("assistant")}});
        // One document with a generated id in each subcollection, giving the counts of 1 that
        // later tests expect. The actions of c1 grow to four once the named ones below are added.
        for (const char *sub : {"events", "actions", "research"})
            message.collection(QLatin1String(sub)).addNow({{QStringLiteral("x"), 1}});
    }
    // A second member with a higher role, used to show where the role makes no difference and to
    // tell two deciders apart.
    server::accounts_store::membershipRef(*m_db, QStringLiteral("o1"), QStringLiteral("owner"))
        .setNow({{QStringLiteral("organisationId"), QStringLiteral("o1")}, {QStringLiteral("userId"), QStringLiteral("owner")},
                 {QStringLiteral("role"), QStringLiteral("owner")}});
    const QString actions = QStringLiteral("projects/p1/chats/c1/messages/m1/actions/");
    // The pending action most tests aim at. campaignId is there so that a revision of the budget
    // can be shown to leave the other arguments alone.
    m_db->doc(actions + QStringLiteral("budget")).setNow({
        {QStringLiteral("tool"), QStringLiteral("marketing.updateBudget")},
        {QStringLiteral("lifecycle"), QStringLiteral("awaiting_approval")},
        {QStringLiteral("args"), Map{{QStringLiteral("budgetAmount"), 50}, {QStringLiteral("campaignId"), QStringLiteral("cmp1")}}},
    });
    // A pending action of another tool, with more arguments that may be edited than the budget
    // change has: name, budget and objective.
    m_db->doc(actions + QStringLiteral("create")).setNow({
        {QStringLiteral("tool"), QStringLiteral("marketing.createCampaign")},
        {QStringLiteral("lifecycle"), QStringLiteral("awaiting_approval")},
        {QStringLiteral("args"), Map{{QStringLiteral("name"), QStringLiteral("Spring")}, {QStringLiteral("budgetAmount"), 20},
                                     {QStringLiteral("objective"), QStringLiteral("sales")}}},
    });
    // Already past the decision, for the rows that expect a late rejection or revision to be
    // refused.
    m_db->doc(actions + QStringLiteral("done")).setNow({
        {QStringLiteral("tool"), QStringLiteral("marketing.updateBudget")},
        {QStringLiteral("lifecycle"), QStringLiteral("completed")},
        {QStringLiteral("args"), Map{{QStringLiteral("budgetAmount"), 50}}},
    });
}

QString TestAgentServerFunctions::codeOf(const QString &name, const Map &data, const QString &uid, QString *message)
{
    // Catches FunctionError alone. Any other exception leaves the helper and fails the test rather
    // than passing for a refusal.
    try {
        call(name, data, uid);
    } catch (const server::FunctionError &e) {
        if (message)
            *message = e.message();
        return e.code();
    }
    return QString();
}

namespace {
// Builds the address of an action under p1, c1 and m1, then adds the fields of the particular
// request.
Map actionRequest(const QString &actionId, const Map &extra = {})
{
    Map m{{QStringLiteral("projectId"), QStringLiteral("p1")}, {QStringLiteral("chatId"), QStringLiteral("c1")},
          {QStringLiteral("messageId"), QStringLiteral("m1")}, {QStringLiteral("actionId"), actionId}};
    // Inserting a map replaces the value of a key both maps hold, so extra could also override an
    // address field.
    m.insert(extra);
    return m;
}
// Request for executeAgentAction. The decision is passed through unchecked, so a row can send a
// word the function does not know.
Map decision(const QString &actionId, const QString &decision)
{
    return actionRequest(actionId, {{QStringLiteral("decision"), decision}});
}
// Request for reviseAgentAction, with the changed arguments nested under "edits", apart from the
// fields that address the action.
Map edits(const QString &actionId, const Map &fields)
{
    return actionRequest(actionId, {{QStringLiteral("edits"), fields}});
}
} // namespace

void TestAgentServerFunctions::cleanup()
{
    // Lets go of this run's database before the next init() opens another, while the shared
    // temporary directory stays until the test object is destroyed.
    m_db.reset();
}

QVariant TestAgentServerFunctions::call(const QString &name, const Map &data, const QString &uid)
{
    server::CallContext context;
    context.function = name;
    context.data = data;
    // For an empty uid the caller stays unset, which the functions answer with "unauthenticated".
    // A Caller with an empty id would be a different case.
    if (!uid.isEmpty())
        context.caller = server::Caller{uid, uid + QStringLiteral("@example.com")};
    context.firestore = m_db.get();
    const server::FunctionRegistry::Entry *entry = m_registry.find(name);
    // An unregistered name gives "not-found", the same code as a missing project or action, so a
    // mistyped function name in a "not-found" row would go unnoticed.
    if (!entry)
        throw server::FunctionError(QStringLiteral("not-found"), QStringLiteral("no such function"));
    return entry->handler(context);
}

void TestAgentServerFunctions::deleteChatRemovesChatWithEverythingUnder()
{
    // Asked by a plain member: deleting a chat does not take the owner role.
    call(QStringLiteral("deleteChat"), {{QStringLiteral("projectId"), QStringLiteral("p1")}, {QStringLiteral("chatId"), QStringLiteral("c1")}},
         QStringLiteral("member"));
    QVERIFY(!m_db->doc(QStringLiteral("projects/p1/chats/c1")).getNow().exists());
    // The collections are read by their full paths, not through the chat document, so the check
    // goes further than the chat itself having gone.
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
    // A valid request, so the rows that use it can be refused for the caller alone.
    const Map ok{{QStringLiteral("projectId"), QStringLiteral("p1")}, {QStringLiteral("chatId"), QStringLiteral("c1")}};
    QTest::newRow("signed out") << ok << QString() << "unauthenticated";
    QTest::newRow("not a member") << ok << "stranger" << "permission-denied";
    // The project exists but names no organisation, so even a known user is turned away with
    // "permission-denied". The next row, with a project that does not exist, gets "not-found"
    // instead.
    QTest::newRow("project without organisation") << Map{{QStringLiteral("projectId"), QStringLiteral("p2")}, {QStringLiteral("chatId"), QStringLiteral("c1")}}
                                                  << "member" << "permission-denied";
    QTest::newRow("missing project") << Map{{QStringLiteral("projectId"), QStringLiteral("p9")}, {QStringLiteral("chatId"), QStringLiteral("c1")}}
                                     << "member" << "not-found";
    // Joined into a document path, this id would point at message m1 instead of a chat, so ids
    // containing a slash have to be refused as arguments.
    QTest::newRow("path in chat id") << Map{{QStringLiteral("projectId"), QStringLiteral("p1")}, {QStringLiteral("chatId"), QStringLiteral("c1/messages/m1")}}
                                     << "member" << "invalid-argument";
    QTest::newRow("no chat id") << Map{{QStringLiteral("projectId"), QStringLiteral("p1")}} << "member" << "invalid-argument";
}

void TestAgentServerFunctions::deleteChatRefusals()
{
    QFETCH(Map, data);
    QFETCH(QString, uid);
    QFETCH(QString, code);
    // Stays empty if the call goes through, and since each row expects a code, an accepted call
    // fails the comparison below.
    QString got;
    try {
        call(QStringLiteral("deleteChat"), data, uid);
    } catch (const server::FunctionError &e) {
        got = e.code();
    }
    QCOMPARE(got, code);
    // Whatever the reason for the refusal, chat c1 and its single seeded event must still be
    // there, so a check made after part of the deletion would show up.
    QVERIFY(m_db->doc(QStringLiteral("projects/p1/chats/c1")).getNow().exists());
    QCOMPARE(count(QStringLiteral("projects/p1/chats/c1/messages/m1/events")), 1);
}

void TestAgentServerFunctions::hostedOnlyFunctions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("code");
    for (const char *name : {"agentChat", "draftAudienceApply"})
        QTest::newRow(name) << QString::fromLatin1(name) << "member" << "failed-precondition";
    // Drafting checks who asks before saying it needs the hosted service.
    QTest::newRow("draftAudienceApply, outsider") << "draftAudienceApply" << "stranger" << "permission-denied";
    QTest::newRow("draftAudienceApply, signed out") << "draftAudienceApply" << QString() << "unauthenticated";
}

void TestAgentServerFunctions::hostedOnlyFunctions()
{
    QFETCH(QString, name);
    QFETCH(QString, uid);
    QFETCH(QString, code);
    QString got, message;
    try {
        // Sends just the project id. That is enough for the membership check, and the refusal must
        // come without the other arguments being present.
        call(name, {{QStringLiteral("projectId"), QStringLiteral("p1")}}, uid);
    } catch (const server::FunctionError &e) {
        got = e.code();
        message = e.message();
    }
    QCOMPARE(got, code);
    // Tells the two kinds of refusal apart by their text: a member learns that the hosted service
    // is needed, while someone without access must not be told so.
    if (code == QLatin1String("failed-precondition"))
        QVERIFY(message.contains(QLatin1String("hosted")));
    else
        QVERIFY(!message.contains(QLatin1String("hosted")));
    QCOMPARE(count(QStringLiteral("projects/p1/chats/c1/messages")), 1); // nothing pretended to run
}

void TestAgentServerFunctions::rejectingDecidesOnce()
{
    // Rejecting is open to a plain member. The reply is checked first, then the stored action,
    // since a reply alone would not prove that anything was written.
    const QVariantMap reply = call(QStringLiteral("executeAgentAction"), decision(QStringLiteral("budget"), QStringLiteral("reject")),
                                   QStringLiteral("member")).toMap();
    QCOMPARE(reply.value(QStringLiteral("status")).toString(), QStringLiteral("rejected"));
    const cloud::DocumentSnapshot doc = action(QStringLiteral("budget"));
    QCOMPARE(doc.get(QStringLiteral("lifecycle")).toString(), QStringLiteral("rejected"));
    QCOMPARE(doc.get(QStringLiteral("decidedByUid")).toString(), QStringLiteral("member"));
    QVERIFY(doc.get(QStringLiteral("decidedAt")).isValid());

    // The second attempt comes from another user, so if it overwrote the first decision,
    // decidedByUid would change from "member" to "owner" in the last comparison.
    QString message;
    QCOMPARE(codeOf(QStringLiteral("executeAgentAction"), decision(QStringLiteral("budget"), QStringLiteral("reject")),
                    QStringLiteral("owner"), &message),
             QStringLiteral("failed-precondition"));
    QCOMPARE(message, QStringLiteral("This action was already decided."));
    QCOMPARE(action(QStringLiteral("budget")).get(QStringLiteral("decidedByUid")).toString(), QStringLiteral("member"));
}

void TestAgentServerFunctions::decisionRefusals_data()
{
    QTest::addColumn<Map>("data");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    const Map reject = decision(QStringLiteral("budget"), QStringLiteral("reject"));
    // Uses the owner, the highest role seeded here, to show that approval is refused because of
    // where it runs and not because of who asks.
    QTest::newRow("owner approves: hosted only")
        << decision(QStringLiteral("budget"), QStringLiteral("approve")) << "owner" << "failed-precondition"
        << "Approving applies the change on the ad platform, which needs the hosted Brisko service. This local workspace can only reject it.";
    // An empty message means the row checks the code and leaves the wording open.
    QTest::newRow("signed out") << reject << QString() << "unauthenticated" << QString();
    QTest::newRow("outsider") << reject << "stranger" << "permission-denied" << QString();
    QTest::newRow("decided already") << decision(QStringLiteral("done"), QStringLiteral("reject")) << "member"
                                     << "failed-precondition" << "This action was already decided.";
    // c2 also has a message m1 but no action named "budget", so the action must be looked up under
    // the complete path. Finding it by its own id would reject an action of another chat.
    Map wrongChat = reject;
    wrongChat.insert(QStringLiteral("chatId"), QStringLiteral("c2"));
    QTest::newRow("action under another chat") << wrongChat << "member" << "not-found" << QString();
    Map path = reject;
    path.insert(QStringLiteral("messageId"), QStringLiteral("m1/actions/budget"));
    QTest::newRow("path as message id") << path << "member" << "invalid-argument" << QString();
    QTest::newRow("bad decision") << decision(QStringLiteral("budget"), QStringLiteral("maybe")) << "member"
                                  << "invalid-argument" << QString();
}

void TestAgentServerFunctions::decisionRefusals()
{
    QFETCH(Map, data);
    QFETCH(QString, uid);
    QFETCH(QString, code);
    QFETCH(QString, message);
    // Receives the refusal's message, not its code; the code is what codeOf() returns.
    QString got;
    QCOMPARE(codeOf(QStringLiteral("executeAgentAction"), data, uid, &got), code);
    if (!message.isEmpty())
        QCOMPARE(got, message);
    // Checked on the budget action for all rows, including those that address another action, so a
    // decision landing on the wrong document is caught too.
    QCOMPARE(action(QStringLiteral("budget")).get(QStringLiteral("lifecycle")).toString(), QStringLiteral("awaiting_approval"));
}

void TestAgentServerFunctions::reviseWritesEditableArgs()
{
    // Covers the three editable arguments at once. The spaces around the name must be trimmed
    // before storing, the fraction in 12.5 must survive, and "leads" must replace the seeded
    // "sales".
    call(QStringLiteral("reviseAgentAction"),
         edits(QStringLiteral("create"), {{QStringLiteral("name"), QStringLiteral("  Summer  ")},
                                          {QStringLiteral("budgetAmount"), 12.5},
                                          {QStringLiteral("objective"), QStringLiteral("leads")}}),
         QStringLiteral("owner"));
    const QVariantMap args = action(QStringLiteral("create")).get(QStringLiteral("args")).toMap();
    QCOMPARE(args.value(QStringLiteral("name")).toString(), QStringLiteral("Summer"));
    QCOMPARE(args.value(QStringLiteral("budgetAmount")).toDouble(), 12.5);
    QCOMPARE(args.value(QStringLiteral("objective")).toString(), QStringLiteral("leads"));
    // Revising is not deciding: the action keeps waiting, so it can still be revised or rejected.
    QCOMPARE(action(QStringLiteral("create")).get(QStringLiteral("lifecycle")).toString(), QStringLiteral("awaiting_approval"));

    call(QStringLiteral("reviseAgentAction"), edits(QStringLiteral("budget"), {{QStringLiteral("budgetAmount"), 75}}),
         QStringLiteral("member"));
    const QVariantMap budget = action(QStringLiteral("budget")).get(QStringLiteral("args")).toMap();
    QCOMPARE(budget.value(QStringLiteral("budgetAmount")).toDouble(), 75.0);
    QCOMPARE(budget.value(QStringLiteral("campaignId")).toString(), QStringLiteral("cmp1")); // the rest stays
}

void TestAgentServerFunctions::reviseRefusals_data()
{
    QTest::addColumn<Map>("data");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("code");
    const QString budget = QStringLiteral("budget");
    const QString create = QStringLiteral("create");
    // An edit that would be accepted, so these rows can fail just for the caller or for the state
    // of the action.
    const Map fine{{QStringLiteral("budgetAmount"), 60}};
    QTest::newRow("signed out") << edits(budget, fine) << QString() << "unauthenticated";
    QTest::newRow("outsider") << edits(budget, fine) << "stranger" << "permission-denied";
    QTest::newRow("decided") << edits(QStringLiteral("done"), fine) << "member" << "failed-precondition";
    QTest::newRow("no such action") << edits(QStringLiteral("gone"), fine) << "member" << "not-found";
    // Which arguments may be edited depends on the action's tool: the same field is accepted on
    // the campaign creation.
    QTest::newRow("name not editable on a budget change")
        << edits(budget, {{QStringLiteral("name"), QStringLiteral("x")}}) << "member" << "invalid-argument";
    // Aimed at the action that accepts the most fields. A caller must not be able to move an
    // action to completed by slipping its lifecycle in among the edits.
    QTest::newRow("field outside the list") << edits(create, {{QStringLiteral("lifecycle"), QStringLiteral("completed")}})
                                            << "member" << "invalid-argument";
    // Three spaces trim down to nothing, so the emptiness check has to look at the trimmed name.
    QTest::newRow("blank name") << edits(create, {{QStringLiteral("name"), QStringLiteral("   ")}}) << "member" << "invalid-argument";
    QTest::newRow("zero budget") << edits(budget, {{QStringLiteral("budgetAmount"), 0}}) << "member" << "invalid-argument";
    QTest::newRow("negative budget") << edits(budget, {{QStringLiteral("budgetAmount"), -5}}) << "member" << "invalid-argument";
    // Infinity is above 0, so a check for a positive amount alone would let it in.
    QTest::newRow("infinite budget") << edits(budget, {{QStringLiteral("budgetAmount"), qInf()}}) << "member" << "invalid-argument";
    // A number written as text is refused, not converted, although "75" would convert without
    // trouble.
    QTest::newRow("budget as text") << edits(budget, {{QStringLiteral("budgetAmount"), QStringLiteral("75")}}) << "member"
                                    << "invalid-argument";
    QTest::newRow("unknown objective") << edits(create, {{QStringLiteral("objective"), QStringLiteral("fame")}}) << "member"
                                       << "invalid-argument";
    QTest::newRow("no edits") << edits(budget, {}) << "member" << "invalid-argument";
}

void TestAgentServerFunctions::reviseRefusals()
{
    QFETCH(Map, data);
    QFETCH(QString, uid);
    QFETCH(QString, code);
    // The message is not asked for here, so these rows fix the code and leave the wording free.
    QCOMPARE(codeOf(QStringLiteral("reviseAgentAction"), data, uid), code);
    // Both pending actions must keep their seeded values, 50 and "Spring", whichever of them the
    // row addressed.
    QCOMPARE(action(QStringLiteral("budget")).get(QStringLiteral("args")).toMap().value(QStringLiteral("budgetAmount")).toInt(), 50);
    QCOMPARE(action(QStringLiteral("create")).get(QStringLiteral("args")).toMap().value(QStringLiteral("name")).toString(),
             QStringLiteral("Spring"));
}

void TestAgentServerFunctions::reviseBudgetCap_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("message"); // empty: stored
    const QString cap = QStringLiteral("The budget must be above 0 and at most 100,000,000.");
    // The cap itself is allowed. Together with the next row this pins the comparison: 100,000,000
    // is stored and 100,000,000.01 is refused. Doubles of that size lie far closer together than a
    // cent, so the two amounts stay distinct.
    QTest::newRow("at the cap") << 100'000'000.0 << QString();
    QTest::newRow("a cent above") << 100'000'000.01 << cap;
    QTest::newRow("a digit too many") << 999'999'999.0 << cap;
    // The lower end is exclusive, and it gives the same sentence because that names both limits.
    QTest::newRow("zero") << 0.0 << cap;
}

// A budget past the cap is refused with a sentence that names the cap, as campaign budgets are.
void TestAgentServerFunctions::reviseBudgetCap()
{
    QFETCH(double, amount);
    QFETCH(QString, message);
    // Must start empty: a stored amount leaves it untouched, and the comparison then expects the
    // row's empty message.
    QString refused;
    const QString code = codeOf(QStringLiteral("reviseAgentAction"), edits(QStringLiteral("budget"), {{QStringLiteral("budgetAmount"), amount}}),
                                QStringLiteral("member"), &refused);
    QCOMPARE(refused, message);
    QCOMPARE(code, message.isEmpty() ? QString() : QStringLiteral("invalid-argument"));
    // The row's message decides which value to expect. At the cap the stored budget becomes
    // 100,000,000; after a refusal it is still the seeded 50.
    QCOMPARE(action(QStringLiteral("budget")).get(QStringLiteral("args")).toMap().value(QStringLiteral("budgetAmount")).toDouble(),
             message.isEmpty() ? amount : 50.0);
}

void TestAgentServerFunctions::dismissalRule_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<Map>("data");
    QTest::addColumn<bool>("merge");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("code");
    const QString message = QStringLiteral("projects/p1/chats/c1/messages/m1");
    const QString field = QStringLiteral("dismissedResearchIds");
    // A marker that asks the database to add the id to the stored list. Rules see the marker, so
    // they can tell adding from replacing, which a plain list would not show.
    const Map dismiss{{field, cloud::FieldValue::arrayUnion({QStringLiteral("r1")})}};
    QTest::newRow("member adds an id") << message << dismiss << true << "member" << QString();
    QTest::newRow("owner adds an id") << message << dismiss << true << "owner" << QString();
    // The rules answer a signed-out user with "permission-denied", unlike the functions above,
    // which say "unauthenticated".
    QTest::newRow("signed out") << message << dismiss << true << QString() << "permission-denied";
    QTest::newRow("outsider") << message << dismiss << true << "stranger" << "permission-denied";
    // Same id and same field, but as a plain list, which would overwrite ids dismissed earlier.
    // Members may add to the list, not set it.
    QTest::newRow("replacing the list") << message << Map{{field, QVariantList{QStringLiteral("r1")}}} << true << "member"
                                        << "invalid-argument";
    QTest::newRow("removing an id") << message << Map{{field, cloud::FieldValue::arrayRemove({QStringLiteral("r1")})}} << true
                                    << "member" << "invalid-argument";
    QTest::newRow("id not a text") << message << Map{{field, cloud::FieldValue::arrayUnion({42})}} << true << "member"
                                   << "invalid-argument";
    // One field too many refuses the whole write; the allowed part is not let through by itself.
    QTest::newRow("with another field") << message
                                        << Map{{field, cloud::FieldValue::arrayUnion({QStringLiteral("r1")})},
                                               {QStringLiteral("content"), QStringLiteral("changed")}}
                                        << true << "member" << "permission-denied";
    // The dismissal is written alone: not beside a cancel request or feedback.
    QTest::newRow("with a cancel request") << message
                                           << Map{{field, cloud::FieldValue::arrayUnion({QStringLiteral("r1")})},
                                                  {QStringLiteral("cancelRequested"), true}}
                                           << true << "member" << "permission-denied";
    // The same data without merge would replace the message, dropping its role and other fields,
    // so the merge flag has to be part of the rule.
    QTest::newRow("whole document") << message << dismiss << false << "member" << "permission-denied";
    // A merging set can create a document, so without this refusal a dismissal could bring message
    // m9 into being with nothing but the list in it.
    QTest::newRow("message that does not exist") << QStringLiteral("projects/p1/chats/c1/messages/m9") << dismiss << true
                                                 << "member" << "permission-denied";
}

void TestAgentServerFunctions::dismissalRule()
{
    QFETCH(QString, document);
    QFETCH(Map, data);
    QFETCH(bool, merge);
    QFETCH(QString, uid);
    QFETCH(QString, code);
    cloud::Write write;
    write.kind = cloud::Write::Kind::Set;
    // The write wants the path as segments: the message path becomes six, alternating collection
    // and document id.
    write.document = document.split(u'/');
    write.data = data;
    write.merge = merge;
    QString got;
    try {
        // Asks the rules for a verdict without applying the write, so nothing stored is compared
        // afterwards. Acceptance is a plain return, which leaves got empty to match the rows
        // without a code; a refusal is thrown as cloud::Error. A signed-out user is passed as
        // nullopt, not as an empty id.
        server::workspaceWriteRules().check(*m_db, uid.isEmpty() ? std::nullopt : std::optional<QString>(uid), {write});
    } catch (const cloud::Error &error) {
        got = error.code();
    }
    QCOMPARE(got, code);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include has to follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAgentServerFunctions)
#include "test_agent_server_functions.moc"
