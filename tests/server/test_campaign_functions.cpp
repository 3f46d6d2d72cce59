/*
 * Drives the campaign functions through their registry handlers against an embedded workspace on
 * disk. Each test or data row starts with a new database holding one project with a member, one
 * project without an organisation, and an empty action queue. A draft adds an action that awaits
 * approval, and a decision then moves it on or is refused. The tests check the error code as well
 * as what is stored afterwards, so a refusal that still wrote something would be noticed.
 */
#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"
#include "server/functions/campaign_functions.h"

#include "cloud/embedded_workspace.h"
#include "cloud/value_limits.h"

#include <QTemporaryDir>
#include <QTest>

using Map = QVariantMap;

// The campaign functions called straight through the registry (the rights through the real
// local server are covered with the application's client in the campaign tests).
class TestCampaignFunctions : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around every test function and, for those with data, around
    // every row, so no row sees what another one stored.
    void init();
    void cleanup();
    void draftWritesOneAwaitingAction();
    void draftArguments_data();
    void draftArguments();
    void overLongNameNamesItsLimit();
    void draftNeedsAProjectMember_data();
    void draftNeedsAProjectMember();
    void rejectOnce();
    void decisionRefusals_data();
    void decisionRefusals();
    void platformFunctionsRefuseOffline_data();
    void platformFunctionsRefuseOffline();

private:
    QVariant call(const QString &name, const Map &data, const QString &uid = QStringLiteral("member"));
    // Gives the code of the FunctionError a call ends with, or an empty string when it succeeds.
    // Other exceptions pass through and fail the test.
    QString codeOf(const QString &name, const Map &data, const QString &uid = QStringLiteral("member"));
    // Counts the actions of p1 only.
    qsizetype queueSize() { return m_db->collection(QStringLiteral("projects/p1/campaignActions")).getNow().size(); }

    // Declared before the database, so the directory is removed after the database is gone.
    QTemporaryDir m_dir;
    std::unique_ptr<cloud::Firestore> m_db;
    // This outlives the single rows, so init registers the same names in it again each time.
    server::FunctionRegistry m_registry;
};

namespace {
// A complete and valid set of arguments for an ad-set budget change. The rows with refusals alter
// one entry of it, so that entry alone can be the cause.
Map budgetArgs()
{
    return {{QStringLiteral("platform"), QStringLiteral("google")},
            {QStringLiteral("campaignId"), QStringLiteral("123")},
            {QStringLiteral("adSetId"), QStringLiteral("456")},
            {QStringLiteral("budgetAmount"), 75},
            {QStringLiteral("budgetType"), QStringLiteral("lifetime")},
            {QStringLiteral("name"), QStringLiteral("Search · brand")},
            {QStringLiteral("accountId"), QVariant::fromValue(nullptr)},
            {QStringLiteral("reason"), QStringLiteral("Changed from Campaign Manager")}};
}

Map draftOf(const QString &tool, const Map &args)
{
    return {{QStringLiteral("projectId"), QStringLiteral("p1")}, {QStringLiteral("tool"), tool}, {QStringLiteral("args"), args}};
}

// Returns a changed copy. An invalid QVariant, which is what {} makes, removes the key; a QVariant
// holding nullptr is valid and would be stored as a null value.
Map with(Map map, const QString &key, const QVariant &value)
{
    if (value.isValid())
        map.insert(key, value);
    else
        map.remove(key);
    return map;
}
} // namespace

void TestCampaignFunctions::init()
{
    // The counter gives each run its own path, ws-1, ws-2 and so on, within the one temporary
    // directory.
    static int run = 0;
    m_db = cloud::openEmbeddedWorkspace(m_dir.filePath(QStringLiteral("ws-%1").arg(++run)));
    server::registerCampaignFunctions(m_registry);
    m_db->doc(QStringLiteral("projects/p1")).setNow({{QStringLiteral("organisationId"), QStringLiteral("o1")}});
    // Without an organisationId there is no organisation whose membership could be looked up,
    // which the "project without organisation" row relies on.
    m_db->doc(QStringLiteral("projects/p2")).setNow({{QStringLiteral("name"), QStringLiteral("Orphan")}});
    server::accounts_store::membershipRef(*m_db, QStringLiteral("o1"), QStringLiteral("member"))
        .setNow({{QStringLiteral("organisationId"), QStringLiteral("o1")}, {QStringLiteral("userId"), QStringLiteral("member")},
                 {QStringLiteral("role"), QStringLiteral("member")}});
}

void TestCampaignFunctions::cleanup()
{
    // Closes this run's database before init opens the next; the assignment there would open the
    // new one while the old one was still alive.
    m_db.reset();
}

// Calls the handler directly with a context made by hand. The name has to be one that init
// registered.
QVariant TestCampaignFunctions::call(const QString &name, const Map &data, const QString &uid)
{
    server::CallContext context;
    context.function = name;
    context.data = data;
    // An empty uid leaves the caller unset, which is how the tests play a signed-out user.
    if (!uid.isEmpty())
        context.caller = server::Caller{uid, uid + QStringLiteral("@example.com")};
    context.firestore = m_db.get();
    return m_registry.find(name)->handler(context);
}

QString TestCampaignFunctions::codeOf(const QString &name, const Map &data, const QString &uid)
{
    try {
        call(name, data, uid);
    } catch (const server::FunctionError &e) {
        return e.code();
    }
    return {};
}

void TestCampaignFunctions::draftWritesOneAwaitingAction()
{
    // The null accountId of the basic arguments is replaced here, so that the stored value can be
    // checked below.
    const Map reply = call(QStringLiteral("draftCampaignAction"),
                           with(draftOf(QStringLiteral("marketing.updateAdSetBudget"), budgetArgs()), QStringLiteral("accountId"),
                                QStringLiteral("act_9")))
                          .toMap();
    const QString id = reply.value(QStringLiteral("actionId")).toString();
    QVERIFY(!id.isEmpty());
    // Reads the stored document back rather than trusting the reply, which is used only for its
    // id.
    const cloud::DocumentSnapshot doc = m_db->doc(QStringLiteral("projects/p1/campaignActions/") + id).getNow();
    QCOMPARE(doc.get(QStringLiteral("lifecycle")), QVariant(QStringLiteral("awaiting_approval")));
    QCOMPARE(doc.get(QStringLiteral("platform")), QVariant(QStringLiteral("google")));
    QCOMPARE(doc.get(QStringLiteral("entityLevel")), QVariant(QStringLiteral("ad_set")));
    QCOMPARE(doc.get(QStringLiteral("entityName")), QVariant(QStringLiteral("Search · brand")));
    QCOMPARE(doc.get(QStringLiteral("accountId")), QVariant(QStringLiteral("act_9")));
    QCOMPARE(doc.get(QStringLiteral("createdByUid")), QVariant(QStringLiteral("member")));
    // The time differs from run to run, so only its type is compared.
    QCOMPARE(doc.get(QStringLiteral("createdAt")).metaType(), QMetaType::fromType<cloud::Timestamp>());
    // The dotted path reaches into the stored args map. Reading it as a double makes the check
    // independent of which number type was stored.
    QCOMPARE(doc.get(QStringLiteral("args.budgetAmount")).toDouble(), 75.0);
    const QVariantList diff = doc.get(QStringLiteral("diff")).toList();
    QCOMPARE(diff.size(), 1);
    // The label follows from the budgetType "lifetime" in the arguments.
    QCOMPARE(diff[0].toMap().value(QStringLiteral("label")), QVariant(QStringLiteral("Lifetime budget")));
    QCOMPARE(queueSize(), 1);
}

void TestCampaignFunctions::draftArguments_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<Map>("args");
    QTest::addColumn<QString>("code");
    const QString adSet = QStringLiteral("marketing.updateAdSetBudget");
    const Map ok = budgetArgs();
    // Duplicating takes a sourceAdSetId in place of adSetId and carries no budget.
    const Map duplicate{{QStringLiteral("platform"), QStringLiteral("meta")}, {QStringLiteral("campaignId"), QStringLiteral("1")},
                        {QStringLiteral("sourceAdSetId"), QStringLiteral("2")}, {QStringLiteral("name"), QStringLiteral("Set copy")}};
    QTest::newRow("ad-set budget") << adSet << ok << QString();
    // A campaign's budget has no ad set, so the key is removed; the same removal is refused for
    // the ad-set tool in "missing ad set".
    QTest::newRow("campaign budget") << "marketing.updateBudget" << with(ok, QStringLiteral("adSetId"), {}) << QString();
    QTest::newRow("duplicate") << "marketing.duplicateAdSet" << duplicate << QString();
    QTest::newRow("other tool") << "marketing.deleteCampaign" << ok << "invalid-argument";
    // An empty tool is only a marker: draftArguments sends the number 7 in its place.
    QTest::newRow("tool not a text") << QString() << ok << "invalid-argument";
    QTest::newRow("args not a map") << adSet << Map() << "invalid-argument";
    QTest::newRow("unknown platform") << adSet << with(ok, QStringLiteral("platform"), QStringLiteral("snapchat")) << "invalid-argument";
    QTest::newRow("shopify has no campaigns") << adSet << with(ok, QStringLiteral("platform"), QStringLiteral("shopify")) << "invalid-argument";
    // Types are not converted: a budget as text is refused, and so is a campaign id as a number
    // further down.
    QTest::newRow("budget as text") << adSet << with(ok, QStringLiteral("budgetAmount"), QStringLiteral("75")) << "invalid-argument";
    QTest::newRow("budget zero") << adSet << with(ok, QStringLiteral("budgetAmount"), 0) << "invalid-argument";
    QTest::newRow("budget negative") << adSet << with(ok, QStringLiteral("budgetAmount"), -5.5) << "invalid-argument";
    QTest::newRow("budget huge") << adSet << with(ok, QStringLiteral("budgetAmount"), 1e12) << "invalid-argument";
    QTest::newRow("budget type") << adSet << with(ok, QStringLiteral("budgetType"), QStringLiteral("weekly")) << "invalid-argument";
    QTest::newRow("missing ad set") << adSet << with(ok, QStringLiteral("adSetId"), {}) << "invalid-argument";
    QTest::newRow("blank campaign id") << adSet << with(ok, QStringLiteral("campaignId"), QStringLiteral("  ")) << "invalid-argument";
    QTest::newRow("numeric campaign id") << adSet << with(ok, QStringLiteral("campaignId"), 123) << "invalid-argument";
    // Keys the tool does not know are refused, not dropped, so a caller cannot believe that a
    // status was drafted too.
    QTest::newRow("extra key") << adSet << with(ok, QStringLiteral("status"), QStringLiteral("active")) << "invalid-argument";
    // One character past the limit of 400.
    QTest::newRow("name too long") << adSet << with(ok, QStringLiteral("name"), QString(401, u'x')) << "invalid-argument";
    QTest::newRow("duplicate without name") << "marketing.duplicateAdSet" << with(duplicate, QStringLiteral("name"), {}) << "invalid-argument";
}

void TestCampaignFunctions::draftArguments()
{
    QFETCH(QString, tool);
    QFETCH(Map, args);
    QFETCH(QString, code);
    Map data = draftOf(tool, args);
    if (tool.isEmpty())
        data.insert(QStringLiteral("tool"), 7);
    QCOMPARE(codeOf(QStringLiteral("draftCampaignAction"), data), code);
    // The queue starts empty for each row, so an accepted draft leaves exactly one action and a
    // refused one leaves none.
    QCOMPARE(queueSize(), code.isEmpty() ? 1 : 0);
}

// A name one character past the limit the program's name fields stop at is refused by that limit.
void TestCampaignFunctions::overLongNameNamesItsLimit()
{
    // It has no name, because the loop adds one of the length under test for both tools.
    const Map duplicate{{QStringLiteral("platform"), QStringLiteral("meta")}, {QStringLiteral("campaignId"), QStringLiteral("1")},
                        {QStringLiteral("sourceAdSetId"), QStringLiteral("2")}};
    for (const auto &[tool, args] : {std::pair{QStringLiteral("marketing.duplicateAdSet"), duplicate},
                                     std::pair{QStringLiteral("marketing.updateAdSetBudget"), budgetArgs()}}) {
        // A name of exactly the limit is accepted, which the empty code shows.
        QCOMPARE(codeOf(QStringLiteral("draftCampaignAction"),
                        draftOf(tool, with(args, QStringLiteral("name"), QString(cloud::limits::kMaxCampaignName, u'x')))),
                 QString());
        // Stays empty if the call is accepted, and the comparison below then fails.
        QString refusal;
        try {
            call(QStringLiteral("draftCampaignAction"),
                 draftOf(tool, with(args, QStringLiteral("name"), QString(cloud::limits::kMaxCampaignName + 1, u'x'))));
        } catch (const server::FunctionError &e) {
            refusal = e.message();
        }
        // The message spells out 400, while the lengths above come from kMaxCampaignName; the 401
        // in draftArguments_data is tied to the same limit by hand.
        QCOMPARE(refusal, QStringLiteral("The change's \"name\" can be at most 400 characters."));
    }
}

void TestCampaignFunctions::draftNeedsAProjectMember_data()
{
    QTest::addColumn<QString>("projectId");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("code");
    QTest::newRow("signed out") << "p1" << QString() << "unauthenticated";
    QTest::newRow("outsider") << "p1" << "stranger" << "permission-denied";
    // The caller is a member of o1, but p2 names no organisation, so membership elsewhere does not
    // help.
    QTest::newRow("project without organisation") << "p2" << "member" << "permission-denied";
    // Nothing writes p9, and a project that does not exist is told apart from one the caller may
    // not use.
    QTest::newRow("missing project") << "p9" << "member" << "not-found";
    // Put into a document path, the slashes would lead below p1 into its actions, so such an id
    // must be refused as an argument.
    QTest::newRow("path as project id") << "p1/campaignActions/x" << "member" << "invalid-argument";
}

void TestCampaignFunctions::draftNeedsAProjectMember()
{
    QFETCH(QString, projectId);
    QFETCH(QString, uid);
    QFETCH(QString, code);
    // Here the key is replaced in the outer request, not in the args map as in the rows above.
    const Map data = with(draftOf(QStringLiteral("marketing.updateAdSetBudget"), budgetArgs()), QStringLiteral("projectId"), projectId);
    QCOMPARE(codeOf(QStringLiteral("draftCampaignAction"), data, uid), code);
    QCOMPARE(queueSize(), 0);
}

void TestCampaignFunctions::rejectOnce()
{
    const QString id = call(QStringLiteral("draftCampaignAction"), draftOf(QStringLiteral("marketing.updateAdSetBudget"), budgetArgs()))
                           .toMap().value(QStringLiteral("actionId")).toString();
    const Map decision{{QStringLiteral("projectId"), QStringLiteral("p1")}, {QStringLiteral("actionId"), id},
                       {QStringLiteral("decision"), QStringLiteral("reject")}};
    QCOMPARE(call(QStringLiteral("executeCampaignAction"), decision).toMap().value(QStringLiteral("status")),
             QVariant(QStringLiteral("rejected")));
    const cloud::DocumentSnapshot doc = m_db->doc(QStringLiteral("projects/p1/campaignActions/") + id).getNow();
    QCOMPARE(doc.get(QStringLiteral("lifecycle")), QVariant(QStringLiteral("rejected")));
    QCOMPARE(doc.get(QStringLiteral("decidedByUid")), QVariant(QStringLiteral("member")));
    // The same decision again is refused, as the action no longer awaits approval.
    QCOMPARE(codeOf(QStringLiteral("executeCampaignAction"), decision), QStringLiteral("failed-precondition"));
}

void TestCampaignFunctions::decisionRefusals_data()
{
    QTest::addColumn<QString>("lifecycle");
    QTest::addColumn<QString>("decision");
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("code");
    // The action is open and the caller is a member, yet approval is refused, because carrying it
    // out needs the advertising platform; rejecting needs only the database, as rejectOnce shows.
    QTest::newRow("approve needs the platform") << "awaiting_approval" << "approve" << "member" << "failed-precondition";
    QTest::newRow("queued is decided") << "queued" << "reject" << "member" << "failed-precondition";
    QTest::newRow("completed is decided") << "completed" << "reject" << "member" << "failed-precondition";
    QTest::newRow("unknown decision") << "awaiting_approval" << "maybe" << "member" << "invalid-argument";
    QTest::newRow("outsider") << "awaiting_approval" << "reject" << "stranger" << "permission-denied";
    QTest::newRow("signed out") << "awaiting_approval" << "reject" << QString() << "unauthenticated";
}

void TestCampaignFunctions::decisionRefusals()
{
    QFETCH(QString, lifecycle);
    QFETCH(QString, decision);
    QFETCH(QString, uid);
    QFETCH(QString, code);
    // Written straight to the database, so a row can start from a lifecycle such as "queued"
    // without running the steps that lead there.
    m_db->doc(QStringLiteral("projects/p1/campaignActions/a1")).setNow({{QStringLiteral("lifecycle"), lifecycle}});
    const Map data{{QStringLiteral("projectId"), QStringLiteral("p1")}, {QStringLiteral("actionId"), QStringLiteral("a1")},
                   {QStringLiteral("decision"), decision}};
    QCOMPARE(codeOf(QStringLiteral("executeCampaignAction"), data, uid), code);
    // A refused decision must leave the lifecycle as it was.
    QCOMPARE(m_db->doc(QStringLiteral("projects/p1/campaignActions/a1")).getNow().get(QStringLiteral("lifecycle")), QVariant(lifecycle));
    // This call leaves out the uid and so runs as the member in every row. No action a9 exists, so
    // the answer is "not-found", except for "maybe", which is refused as an argument before the
    // action is looked up.
    QCOMPARE(codeOf(QStringLiteral("executeCampaignAction"), with(data, QStringLiteral("actionId"), QStringLiteral("a9"))),
             decision == QLatin1String("maybe") ? QStringLiteral("invalid-argument") : QStringLiteral("not-found"));
}

void TestCampaignFunctions::platformFunctionsRefuseOffline_data()
{
    QTest::addColumn<QString>("name");
    int count = 0;
    // The rows come from the server's own list, so a function added there is tested without an
    // entry here. The fixed count makes such a change, or a lost name, show up as a failure.
    const char *const *names = server::campaign_functions::hostedOnlyFunctions(&count);
    QCOMPARE(count, 8);
    for (int i = 0; i < count; ++i)
        QTest::newRow(names[i]) << QString::fromLatin1(names[i]);
}

void TestCampaignFunctions::platformFunctionsRefuseOffline()
{
    QFETCH(QString, name);
    try {
        call(name, {{QStringLiteral("projectId"), QStringLiteral("p1")}});
        // Reached only when the call returns instead of refusing.
        QFAIL("no fake success");
    } catch (const server::FunctionError &e) {
        QCOMPARE(e.code(), QStringLiteral("failed-precondition"));
        QCOMPARE(e.message(), QString::fromUtf8(server::campaign_functions::hostedOnlyMessage()));
    }
    // Signed out and with no data, the answer is about signing in, so that check comes before both
    // the arguments and the offline refusal.
    QCOMPARE(codeOf(name, {}, QString()), QStringLiteral("unauthenticated"));
}

QTEST_GUILESS_MAIN(TestCampaignFunctions)
#include "test_campaign_functions.moc"
