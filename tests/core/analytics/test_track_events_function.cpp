#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/analytics_functions.h"

#include "cloud/embedded_workspace.h"
#include "cloud/firestore.h"
#include "cloud/timestamp.h"

#include <QTemporaryDir>
#include <QTest>

using Map = QVariantMap;

namespace {

Map trackedEvent(const QString &name, qint64 micros = 1'700'000'000'000'000)
{
    return {{QStringLiteral("name"), name},
            {QStringLiteral("params"), Map{{QStringLiteral("os"), QStringLiteral("linux")}, {QStringLiteral("n"), 2}}},
            {QStringLiteral("timestampMicros"), micros}};
}

Map request(const QVariantList &events)
{
    return {{QStringLiteral("clientId"), QStringLiteral("123.456")}, {QStringLiteral("events"), events}};
}

} // namespace

class TestTrackEventsFunction : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<cloud::Firestore> m_db;
    server::FunctionRegistry m_registry;

    QVariant call(const QVariant &data, const QString &uid = QStringLiteral("u1"))
    {
        server::CallContext context;
        context.function = QStringLiteral("trackEvents");
        context.data = data;
        if (!uid.isEmpty())
            context.caller = server::Caller{uid, uid + QStringLiteral("@example.com")};
        context.firestore = m_db.get();
        return m_registry.find(QStringLiteral("trackEvents"))->handler(context);
    }
    cloud::QuerySnapshot logged() const
    {
        return m_db->collection(server::kAnalyticsCollection).orderBy(QStringLiteral("receivedAt")).getNow();
    }

private slots:
    void init()
    {
        static int run = 0;
        m_db = cloud::openEmbeddedWorkspace(m_dir.filePath(QStringLiteral("ws-%1").arg(++run)));
        m_registry = {};
        server::registerAnalyticsFunctions(m_registry);
    }
    void cleanup() { m_db.reset(); }

    void keepsEachCallAsOneLogEntry()
    {
        const QVariant result = call(request({trackedEvent(QStringLiteral("app_launched")), trackedEvent(QStringLiteral("login"))}));
        QCOMPARE(result.toMap().value(QStringLiteral("accepted")).toInt(), 2);
        call(request({trackedEvent(QStringLiteral("sign_out"))}), QStringLiteral("u2"));

        const cloud::QuerySnapshot log = logged();
        QCOMPARE(log.size(), 2);
        const QVariantMap first = log.docs().at(0).data();
        QCOMPARE(first.value(QStringLiteral("userId")).toString(), QStringLiteral("u1"));
        QCOMPARE(first.value(QStringLiteral("clientId")).toString(), QStringLiteral("123.456"));
        const QVariantList events = first.value(QStringLiteral("events")).toList();
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(1).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("login"));
        QCOMPARE(events.at(0).toMap().value(QStringLiteral("timestampMicros")).toLongLong(), 1'700'000'000'000'000);
        QCOMPARE(events.at(0).toMap().value(QStringLiteral("params")).toMap().value(QStringLiteral("n")).toLongLong(), 2);
        QCOMPARE(log.docs().at(1).data().value(QStringLiteral("userId")).toString(), QStringLiteral("u2"));
    }

    void emptyBatchWritesNothing()
    {
        QCOMPARE(call(request({})).toMap().value(QStringLiteral("accepted")).toInt(), 0);
        QCOMPARE(logged().size(), 0);
    }

    void logIsCapped()
    {
        // A full log: the oldest entry goes when the next call comes in.
        const cloud::CollectionReference log = m_db->collection(server::kAnalyticsCollection);
        const qint64 start = cloud::Timestamp::now().toMillis() - 1'000'000;
        for (int i = 0; i < server::kAnalyticsBatchesKept; ++i)
            log.doc(QStringLiteral("old-%1").arg(i, 3, 10, QLatin1Char('0')))
                .setNow({{QStringLiteral("receivedAt"), QVariant::fromValue(cloud::Timestamp::fromMillis(start + i))},
                         {QStringLiteral("events"), QVariantList{}}});
        call(request({trackedEvent(QStringLiteral("newest"))}));

        const cloud::QuerySnapshot kept = logged();
        QCOMPARE(kept.size(), server::kAnalyticsBatchesKept);
        QCOMPARE(kept.docs().first().id(), QStringLiteral("old-001"));
        QCOMPARE(kept.docs().last().data().value(QStringLiteral("events")).toList().at(0).toMap().value(QStringLiteral("name")),
                 QVariant(QStringLiteral("newest")));
    }

    void refusals_data()
    {
        QTest::addColumn<QVariant>("data");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("code");

        const QString signedIn = QStringLiteral("u1");
        const QString bad = QStringLiteral("invalid-argument");
        QTest::newRow("signed out") << QVariant(request({trackedEvent(QStringLiteral("x"))})) << QString() << "unauthenticated";
        QTest::newRow("not a map") << QVariant(QVariantList{}) << signedIn << bad;
        QTest::newRow("no client id") << QVariant(Map{{QStringLiteral("events"), QVariantList{}}}) << signedIn << bad;
        QTest::newRow("numeric client id")
            << QVariant(Map{{QStringLiteral("clientId"), 5}, {QStringLiteral("events"), QVariantList{}}}) << signedIn << bad;
        QTest::newRow("overlong client id")
            << QVariant(Map{{QStringLiteral("clientId"), QString(65, QLatin1Char('1'))}, {QStringLiteral("events"), QVariantList{}}})
            << signedIn << bad;
        QTest::newRow("events not a list")
            << QVariant(Map{{QStringLiteral("clientId"), QStringLiteral("1.2")}, {QStringLiteral("events"), Map{}}}) << signedIn << bad;
        QTest::newRow("26 events") << QVariant(request(QVariantList(26, trackedEvent(QStringLiteral("x"))))) << signedIn << bad;
        QTest::newRow("event not a map") << QVariant(request({QStringLiteral("x")})) << signedIn << bad;
        Map noName = trackedEvent(QString());
        QTest::newRow("empty name") << QVariant(request({noName})) << signedIn << bad;
        Map listParams = trackedEvent(QStringLiteral("x"));
        listParams.insert(QStringLiteral("params"), QVariantList{1});
        QTest::newRow("params not a map") << QVariant(request({listParams})) << signedIn << bad;
        Map textTime = trackedEvent(QStringLiteral("x"));
        textTime.insert(QStringLiteral("timestampMicros"), QStringLiteral("now"));
        QTest::newRow("timestamp as text") << QVariant(request({trackedEvent(QStringLiteral("ok")), textTime})) << signedIn << bad;
        QTest::newRow("negative timestamp") << QVariant(request({trackedEvent(QStringLiteral("x"), -1)})) << signedIn << bad;
    }

    void refusals()
    {
        QFETCH(QVariant, data);
        QFETCH(QString, uid);
        QFETCH(QString, code);
        try {
            call(data, uid);
            QFAIL("the call was accepted");
        } catch (const server::FunctionError &e) {
            QCOMPARE(e.code(), code);
            QVERIFY(!e.message().isEmpty());
        }
        QCOMPARE(logged().size(), 0); // nothing of a refused call is kept
    }
};

QTEST_MAIN(TestTrackEventsFunction)
#include "test_track_events_function.moc"
