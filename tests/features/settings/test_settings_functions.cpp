#include "tests/features/accounts/accounts_workspace.h"

#include "cloud/embedded_auth.h"
#include "cloud/embedded_workspace.h"
#include "server/functions/ai_usage_counters.h"
#include "cloud/timestamp.h"
#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"
#include "server/functions/agent_functions.h"
#include "server/functions/settings_functions.h"
#include "src/core/firebase/server_function_error.h"
#include "src/features/settings/services/agent_key_service.h"
#include "src/features/settings/services/ai_usage_service.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

// Organisation o1 owned by `owner` with `member`; its client p1 with two chats; o2 owned by the
// outsider with its client p2. The usage clock stands at 15 March 2026, 14:00 local time.
class SettingsFunctionsFixture {
public:
    SettingsFunctionsFixture()
    {
        cloud::EmbeddedAuthOptions options;
        options.passwordIterations = 1000;
        auth = cloud::openEmbeddedAuth(dir.path(), options);
        db = cloud::openEmbeddedWorkspace(dir.path(), server::workspaceOpenOptions());
        server::registerSettingsFunctions(registry);
        server::registerAgentFunctions(registry);
        server::accounts_store::registerProjectFunctions(registry);
        server::setUsageClockForTesting([] { return QDateTime(QDate(2026, 3, 15), QTime(14, 0)); });
        for (const char *who : {"owner", "member", "outsider"})
            uid[QLatin1String(who)] = QStringLiteral("uid-") + QLatin1String(who);

        cloud::WriteBatch batch = db->batch();
        const auto put = [&](const QString &path, const QVariantMap &data) { batch.set(db->doc(path), data); };
        put(QStringLiteral("organisations/o1"), {{"name", "Acme"}, {"ownerId", uid["owner"]},
                                                 {"aiUsage", QVariantMap{{"monthlyRequests", 10}, {"dailyRequests", 3.0}}}});
        put(QStringLiteral("organisations/o2"), {{"name", "Other"}, {"ownerId", uid["outsider"]}});
        for (const auto &[org, who, role] : {std::tuple{"o1", "owner", "owner"}, {"o1", "member", "member"}, {"o2", "outsider", "owner"}}) {
            put(QStringLiteral("organisation_members/%1_%2").arg(QLatin1StringView(org), uid[QLatin1StringView(who)]),
                {{"organisationId", QLatin1StringView(org)}, {"userId", uid[QLatin1StringView(who)]}, {"role", QLatin1StringView(role)}});
        }
        put(QStringLiteral("projects/p1"), {{"organisationId", "o1"}, {"name", "Shop"}});
        put(QStringLiteral("projects/p2"), {{"organisationId", "o2"}, {"name", "Theirs"}});
        // What counts is what the agent answered. Today: two replies (one in each chat), a prompt
        // refused with no reply and a reply that failed; earlier this month: one reply; last
        // month and next month: one each, counted in neither window.
        const auto message = [&](const QString &path, const char *role, const QDateTime &at, const char *status = "complete") {
            put(path, {{"role", role}, {"content", "x"}, {"status", status},
                       {"timestamp", QVariant::fromValue(cloud::Timestamp::fromDateTime(at))}});
        };
        const QDate today(2026, 3, 15);
        message(QStringLiteral("projects/p1/chats/c1/messages/m1"), "user", QDateTime(today, QTime(9, 0)));
        message(QStringLiteral("projects/p1/chats/c1/messages/m2"), "assistant", QDateTime(today, QTime(9, 1)));
        message(QStringLiteral("projects/p1/chats/c2/messages/m3"), "user", QDateTime(today, QTime(0, 0)));
        message(QStringLiteral("projects/p1/chats/c2/messages/m3r"), "assistant", QDateTime(today, QTime(0, 1)));
        message(QStringLiteral("projects/p1/chats/c2/messages/m4"), "user", QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
        message(QStringLiteral("projects/p1/chats/c2/messages/m4r"), "assistant", QDateTime(QDate(2026, 3, 2), QTime(8, 1)));
        message(QStringLiteral("projects/p1/chats/c2/messages/m5r"), "assistant", QDateTime(QDate(2026, 2, 28), QTime(23, 59)));
        message(QStringLiteral("projects/p1/chats/c2/messages/m6r"), "assistant", QDateTime(QDate(2026, 4, 1), QTime(0, 0)));
        message(QStringLiteral("projects/p1/chats/c1/messages/m7"), "user", QDateTime(today, QTime(10, 0)));
        message(QStringLiteral("projects/p1/chats/c1/messages/m8"), "user", QDateTime(today, QTime(11, 0)));
        message(QStringLiteral("projects/p1/chats/c1/messages/m8r"), "assistant", QDateTime(today, QTime(11, 0)), "failed");
        // The outsider's organisation is busy too; none of it counts for o1.
        message(QStringLiteral("projects/p2/chats/c9/messages/m9"), "user", QDateTime(today, QTime(10, 0)));
        message(QStringLiteral("projects/p2/chats/c9/messages/m9r"), "assistant", QDateTime(today, QTime(10, 1)));
        put(QStringLiteral("projects/p1/chats/c1"), {{"title", "One"}});
        put(QStringLiteral("projects/p1/chats/c2"), {{"title", "Two"}});
        put(QStringLiteral("projects/p2/chats/c9"), {{"title", "Nine"}});
        batch.commitNow();
    }
    ~SettingsFunctionsFixture() { server::setUsageClockForTesting({}); }

    QVariant call(const QString &function, const QString &who, const QVariantMap &data)
    {
        server::CallContext context;
        context.function = function;
        context.data = data;
        context.auth = auth.get();
        context.firestore = db.get();
        if (!who.isEmpty())
            context.caller = server::Caller{uid.value(who), who + QStringLiteral("@example.com")};
        return registry.find(function)->handler(context);
    }

    // The stored counter of an organisation's period ("day-2026-03-15", "month-2026-03").
    qint64 answered(const QString &org, const QString &period)
    {
        return db->doc(QStringLiteral("organisations/%1/ai_usage/%2").arg(org, period)).getNow().get(QStringLiteral("answered")).toLongLong();
    }

    // What "getAiUsageSummary" tells o1's member: "<n> today, <n> this month".
    QString usage()
    {
        const QVariantMap read = call(QStringLiteral("getAiUsageSummary"), QStringLiteral("member"), {{"organisationId", "o1"}}).toMap();
        const qint64 dayLeft = read.value(QStringLiteral("day")).toMap().value(QStringLiteral("remainingMessages")).toLongLong();
        return QStringLiteral("%1 today, %2 this month").arg(3 - dayLeft).arg(read.value(QStringLiteral("messagesSentThisMonth")).toLongLong());
    }

    QString codeOf(const QString &function, const QString &who, const QVariantMap &data)
    {
        try {
            call(function, who, data);
            return {};
        } catch (const server::FunctionError &error) {
            return error.code();
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<cloud::EmbeddedAuth> auth;
    std::unique_ptr<cloud::Firestore> db;
    server::FunctionRegistry registry;
    QHash<QString, QString> uid;
};

class TestSettingsFunctions : public QObject {
    Q_OBJECT
private slots:
    void rights_data();
    void rights();
    void usageCountsWhatTheAgentAnswered();
    void usageOfAProjectIsItsOrganisations();
    void usageCountsFollowEveryWrite();
    void deletingHistoryKeepsTheCounts_data();
    void deletingHistoryKeepsTheCounts();
    void hostedOnlyCallsStoreNothingAndNeverLogTheKey();
};

void TestSettingsFunctions::rights_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariantMap>("data");
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("expected");

    const QString denied = QStringLiteral("permission-denied");
    const QString signedOut = QStringLiteral("unauthenticated");
    struct Case {
        const char *function;
        QVariantMap data;
        QStringList codes; // owner, member, outsider, nobody
    };
    const QList<Case> cases{
        {"getAgentKeyStatus", {{"organisationId", "o1"}}, {"", "", denied, signedOut}},
        {"removeAgentKey", {{"organisationId", "o1"}}, {"", denied, denied, signedOut}},
        {"getAiUsageSummary", {{"organisationId", "o1"}}, {"", "", denied, signedOut}},
        {"getAiUsageSummary", {{"projectId", "p1"}}, {"", "", denied, signedOut}},
    };
    const QStringList callers{QStringLiteral("owner"), QStringLiteral("member"), QStringLiteral("outsider"), QString()};
    for (const Case &c : cases) {
        for (int i = 0; i < callers.size(); ++i) {
            const QString who = callers[i].isEmpty() ? QStringLiteral("signed out") : callers[i];
            QTest::addRow("%s %s by %s", c.function, qPrintable(c.data.firstKey()), qPrintable(who))
                << QString::fromLatin1(c.function) << c.data << callers[i] << c.codes[i];
        }
    }
}

void TestSettingsFunctions::rights()
{
    QFETCH(QString, function);
    QFETCH(QVariantMap, data);
    QFETCH(QString, caller);
    QFETCH(QString, expected);
    SettingsFunctionsFixture f;
    QCOMPARE(f.codeOf(function, caller, data), expected);
}

void TestSettingsFunctions::usageCountsWhatTheAgentAnswered()
{
    SettingsFunctionsFixture f;
    const QVariantMap summary = f.call(QStringLiteral("getAiUsageSummary"), QStringLiteral("member"), {{"organisationId", "o1"}}).toMap();
    const QVariantMap month = summary.value(QStringLiteral("month")).toMap();
    const QVariantMap day = summary.value(QStringLiteral("day")).toMap();
    QCOMPARE(summary.value(QStringLiteral("messagesSentThisMonth")).toLongLong(), 3);
    QCOMPARE(month.value(QStringLiteral("limitMessages")).toLongLong(), 10);
    QCOMPARE(month.value(QStringLiteral("remainingMessages")).toLongLong(), 7);
    QCOMPARE(month.value(QStringLiteral("usedFraction")).toDouble(), 0.3);
    QCOMPARE(day.value(QStringLiteral("limitMessages")).toLongLong(), 3);
    QCOMPARE(day.value(QStringLiteral("remainingMessages")).toLongLong(), 1);
    QCOMPARE(summary.value(QStringLiteral("binding")).toString(), QStringLiteral("day"));
    QCOMPARE(summary.value(QStringLiteral("byokAllowed")), QVariant(false));
    QCOMPARE(summary.value(QStringLiteral("byokActive")), QVariant(false));
    QVERIFY(!summary.contains(QStringLiteral("byokKeyLast4")));

    // The client reads it as the record; the resets are the next midnight and the month's end.
    const AiUsageSummary read = AiUsageSummary::fromMap(summary);
    QCOMPARE(read.day.resetsAt, std::optional<QDateTime>(QDateTime(QDate(2026, 3, 16), QTime(0, 0))));
    QCOMPARE(read.month.resetsAt, std::optional<QDateTime>(QDateTime(QDate(2026, 4, 1), QTime(0, 0))));
    QVERIFY(read.sharedAcrossTeam);
}

// The counts follow each write as it lands: a new reply, a reply that fails, one moved to last
// month. An organisation whose counts were never started is counted once in full.
void TestSettingsFunctions::usageCountsFollowEveryWrite()
{
    SettingsFunctionsFixture f;
    const QString o1 = QStringLiteral("o1");
    const QString today = QStringLiteral("day-2026-03-15");
    const QString march = QStringLiteral("month-2026-03");
    const QString february = QStringLiteral("month-2026-02");
    QCOMPARE(f.usage(), QStringLiteral("2 today, 3 this month"));
    QCOMPARE(f.answered(o1, february), 1);
    QCOMPARE(f.answered(QStringLiteral("o2"), march), 1);

    const auto at = [](const QDate &day, const QTime &time) { return QVariant::fromValue(cloud::Timestamp::fromDateTime(QDateTime(day, time))); };
    f.db->doc(QStringLiteral("projects/p1/chats/c1/messages/m10r"))
        .setNow({{"role", "assistant"}, {"content", "x"}, {"status", "complete"}, {"timestamp", at(QDate(2026, 3, 15), QTime(12, 0))}});
    QCOMPARE(f.usage(), QStringLiteral("3 today, 4 this month"));

    f.db->doc(QStringLiteral("projects/p1/chats/c1/messages/m2")).setNow({{"status", "failed"}}, cloud::SetOptions::mergeAll());
    QCOMPARE(f.usage(), QStringLiteral("2 today, 3 this month"));

    f.db->doc(QStringLiteral("projects/p1/chats/c2/messages/m4r"))
        .setNow({{"timestamp", at(QDate(2026, 2, 10), QTime(8, 0))}}, cloud::SetOptions::mergeAll());
    QCOMPARE(f.usage(), QStringLiteral("2 today, 2 this month"));
    QCOMPARE(f.answered(o1, february), 2);

    // Counts never started (as in a workspace from before): the first summary counts in full.
    cloud::WriteBatch forget = f.db->batch();
    for (const QString &period : {today, march, QStringLiteral("counting")})
        forget.remove(f.db->doc(QStringLiteral("organisations/o1/ai_usage/") + period));
    forget.commitNow();
    QCOMPARE(f.answered(o1, march), 0);
    QCOMPARE(f.usage(), QStringLiteral("2 today, 2 this month"));
    QCOMPARE(f.answered(o1, march), 2);
}

// Usage is what was asked of the agent: deleting a chat, or the client that holds it, leaves the
// organisation's counts for the day and the month as they were. Chat c2 holds today's m3r,
// March's m4r, February's m5r and April's m6r. So whether or not the usage was read before: an
// organisation counts from when it is made, and one from before counting began (no marker) is
// counted in full at its first read without lowering the counts kept meanwhile.
void TestSettingsFunctions::deletingHistoryKeepsTheCounts_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariantMap>("data");
    QTest::addColumn<QString>("firstRead"); // "before" the deletion, "after" it, "after, from before counting"
    for (const char *first : {"before", "after", "after, from before counting"}) {
        QTest::addRow("chat, read %s", first) << QStringLiteral("deleteChat") << QVariantMap{{"projectId", "p1"}, {"chatId", "c2"}}
                                             << QString::fromLatin1(first);
        QTest::addRow("client, read %s", first) << QStringLiteral("deleteProject") << QVariantMap{{"projectId", "p1"}}
                                               << QString::fromLatin1(first);
    }
}

void TestSettingsFunctions::deletingHistoryKeepsTheCounts()
{
    QFETCH(QString, function);
    QFETCH(QVariantMap, data);
    QFETCH(QString, firstRead);
    SettingsFunctionsFixture f;
    const QString o1 = QStringLiteral("o1");
    QVERIFY(f.db->doc(QStringLiteral("organisations/o1/ai_usage/counting")).getNow().exists()); // made with the organisation
    if (firstRead == QLatin1String("before"))
        QCOMPARE(f.usage(), QStringLiteral("2 today, 3 this month"));
    else if (firstRead.endsWith(QLatin1String("from before counting")))
        f.db->doc(QStringLiteral("organisations/o1/ai_usage/counting")).removeNow();

    f.call(function, QStringLiteral("member"), data);
    QVERIFY(!f.db->doc(QStringLiteral("projects/p1/chats/c2/messages/m3r")).getNow().exists());
    QCOMPARE(f.usage(), QStringLiteral("2 today, 3 this month"));
    QCOMPARE(f.answered(o1, QStringLiteral("day-2026-03-15")), 2);
    QCOMPARE(f.answered(o1, QStringLiteral("month-2026-03")), 3);
    QCOMPARE(f.answered(o1, QStringLiteral("month-2026-02")), 1);
    QCOMPARE(f.answered(o1, QStringLiteral("month-2026-04")), 1);
    QCOMPARE(f.answered(QStringLiteral("o2"), QStringLiteral("month-2026-03")), 1); // another organisation's stay too
}

void TestSettingsFunctions::usageOfAProjectIsItsOrganisations()
{
    SettingsFunctionsFixture f;
    const QVariantMap byProject = f.call(QStringLiteral("getAiUsageSummary"), QStringLiteral("owner"), {{"projectId", "p1"}}).toMap();
    const QVariantMap byOrg = f.call(QStringLiteral("getAiUsageSummary"), QStringLiteral("owner"), {{"organisationId", "o1"}}).toMap();
    QCOMPARE(byProject, byOrg);
    // The organisation without limits: nothing left, and its one message fills the bar.
    const QVariantMap other = f.call(QStringLiteral("getAiUsageSummary"), QStringLiteral("outsider"), {{"projectId", "p2"}}).toMap();
    QCOMPARE(other.value(QStringLiteral("day")).toMap().value(QStringLiteral("usedFraction")).toDouble(), 1.0);
    QCOMPARE(other.value(QStringLiteral("day")).toMap().value(QStringLiteral("remainingMessages")).toLongLong(), 0);
    // A client of another organisation than the one named is refused; so is a request naming neither.
    QCOMPARE(f.codeOf(QStringLiteral("getAiUsageSummary"), QStringLiteral("owner"), {{"projectId", "p1"}, {"organisationId", "o2"}}),
             QStringLiteral("invalid-argument"));
    QCOMPARE(f.codeOf(QStringLiteral("getAiUsageSummary"), QStringLiteral("owner"), {}), QStringLiteral("invalid-argument"));
}

namespace {
QStringList *capturedLog = nullptr;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (capturedLog)
        capturedLog->append(message);
}
} // namespace

void TestSettingsFunctions::hostedOnlyCallsStoreNothingAndNeverLogTheKey()
{
    // Through the real server and the application's own client, as the panel calls them.
    AccountsWorkspace ws;
    const cloud::User owner = ws.signUp(QStringLiteral("olga@example.com"));
    const QString org = QStringLiteral("orgA1");
    ws.serverDb->doc(QStringLiteral("organisations/") + org).setNow({{"name", "Acme"}, {"ownerId", owner.uid}});
    ws.serverDb->doc(QStringLiteral("organisation_members/%1_%2").arg(org, owner.uid))
        .setNow({{"organisationId", org}, {"userId", owner.uid}, {"role", "owner"}});

    const QString secret = QStringLiteral("sk-ant-api03-Zq7pW2xK9mL4vB8nR1tY");
    QStringList log;
    capturedLog = &log;
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    AgentKeyService keys(*ws.fb);
    QString sentence;
    try {
        awaitTask(keys.setKey(secret, org));
    } catch (const AgentKeyException &e) {
        sentence = e.sentence();
    }
    QString supportCode;
    try {
        const QVariantMap request{{"organisationId", org}, {"subject", "Help"}, {"message", secret}};
        awaitTask(ws.functions.httpsCallable(QStringLiteral("createSupportRequest")).call(QVariant(request)));
    } catch (const ServerFunctionError &e) {
        supportCode = e.code();
    }
    const AgentKeyStatus status = awaitTask(keys.status(org));
    awaitTask(keys.removeKey(org)); // nothing to remove: fine
    qInstallMessageHandler(previous);
    capturedLog = nullptr;

    QVERIFY2(sentence.contains(QStringLiteral("hosted Brisko service")), qPrintable(sentence));
    QVERIFY(sentence.contains(QStringLiteral("Nothing was saved")));
    QCOMPARE(supportCode, QStringLiteral("failed-precondition"));
    QVERIFY(!status.hasKey);
    for (const QString &line : std::as_const(log))
        QVERIFY2(!line.contains(QStringLiteral("Zq7pW2xK9mL4")), qPrintable(line));
    // Nothing anywhere in the database holds the key.
    for (QDirIterator it(ws.dir.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile f(it.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY2(!f.readAll().contains("Zq7pW2xK9mL4"), qPrintable(f.fileName()));
    }
}

QTEST_MAIN(TestSettingsFunctions)
#include "test_settings_functions.moc"
