/*
 * Checks the client side of analytics: events are queued, cut into batches of at most 25 and sent
 * one batch after another once a user is set, while the client id and the on/off switch live in a
 * JSON file. Before a test runs, init() empties the support folder, makes a new fake server and
 * resets the clock. Events go from logEvent() through the recorder's queue to its Send function,
 * which records the request in FakeTrackEvents, where the tests read it. Awaiting the recorder's
 * init() queues "app_launched", so that event comes first in the counts. Replies arrive through
 * the event loop, hence the polling of isFlushing().
 */
#include "src/core/analytics/analytics.h"
#include "src/core/analytics/analytics_recorder.h"
#include "src/core/analytics/analytics_store.h"
#include "src/core/config/build_settings.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/core/platform/app_paths.h"
#include "src/core/storage/local_store.h"
#include "tests/core/firebase/callable_server_fixture.h"
#include "tests/core/firebase/wait_or_throw.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using test_support::waitOrThrow;

namespace {

// Stands in for "trackEvents": records each request and answers after a short delay.
struct FakeTrackEvents {
    std::vector<QVariantMap> requests;
    // Requests recorded but not yet answered; maxInFlight keeps the highest value this reached, so
    // a test can tell batches sent in turn from batches that overlap.
    int inFlight = 0;
    int maxInFlight = 0;
    // The default of -1 equals no index, so requests succeed unless a test picks one to fail.
    int failingCall = -1; // index of the request that fails
    // Has to be long enough for a reply to need the event loop; otherwise overlapping batches
    // would not show up in maxInFlight.
    std::chrono::milliseconds delay = 2ms;

    // Lists the number of events per request in order of arrival, so one comparison checks both
    // how many batches went out and how they were cut.
    QList<int> batchSizes() const
    {
        QList<int> sizes;
        for (const QVariantMap &r : requests)
            sizes << int(r.value(QStringLiteral("events")).toList().size());
        return sizes;
    }
    // Throws std::out_of_range when that request has not arrived, because at() checks the index;
    // tests wait for the request first.
    QStringList names(int request) const
    {
        QStringList out;
        for (const QVariant &e : requests.at(request).value(QStringLiteral("events")).toList())
            out << e.toMap().value(QStringLiteral("name")).toString();
        return out;
    }
};

// Runs at once up to the first co_await, as QCoro tasks start eagerly, so a request is already
// recorded when the Send call returns. Both parameters are taken by value: the coroutine keeps its
// own copies across the delay, even if the recorder that made the call is destroyed.
QCoro::Task<QVariant> answer(std::shared_ptr<FakeTrackEvents> server, QVariantMap request)
{
    // Taken before the request is appended, so the first request has index 0 and matches
    // failingCall = 0.
    const int index = int(server->requests.size());
    server->requests.push_back(request);
    server->maxInFlight = std::max(server->maxInFlight, ++server->inFlight);
    co_await QCoro::sleepFor(server->delay);
    // Counted down before the possible throw, so a failed request does not leave inFlight above
    // zero.
    --server->inFlight;
    if (index == server->failingCall)
        throw ServerFunctionError(QStringLiteral("unavailable"), QStringLiteral("down"));
    co_return QVariant();
}

// The lambda shares ownership of the fake and only forwards to answer(). Since the coroutine is a
// free function with its own copies, it does not depend on the lambda's captures once it is
// suspended.
AnalyticsRecorder::Send sendTo(const std::shared_ptr<FakeTrackEvents> &server)
{
    return [server](QVariantMap request) { return answer(server, std::move(request)); };
}

// Global because a Qt message handler is a plain function pointer and cannot capture the test
// object.
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message) { g_log << message; }

QString eventName(int i) { return QStringLiteral("e%1").arg(i); }

} // namespace

class TestAnalytics : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object; init() removes only the "support" folder inside it between
    // tests.
    QTemporaryDir m_home;
    QString supportFolder() const { return m_home.filePath(QStringLiteral("support")); }
    // Lets writeStore() and storeContent() reach the file without going through AnalyticsStore, so
    // the tests control and see what is really on disk.
    QString storeFile() const { return QDir(supportFolder()).filePath(QStringLiteral("analytics.json")); }
    std::shared_ptr<FakeTrackEvents> m_server;
    // The recorder's clock reads this on every call, so time stands still unless a test changes
    // it. The unit is microseconds.
    qint64 m_nowMicros = 0;

    // The default interval of 30 s is meant to outlast a test, so that sends come from setUser(),
    // the 25th event or flush() and not from the timer; timer tests pass 10 or 20 ms. The clock
    // lambda captures this, so the recorder must not outlive the test object.
    std::unique_ptr<AnalyticsRecorder> recorder(std::chrono::milliseconds interval = 30s)
    {
        AnalyticsRecorder::Options options;
        options.flushInterval = interval;
        options.clock = [this] { return m_nowMicros; };
        return std::make_unique<AnalyticsRecorder>(sendTo(m_server), options);
    }
    void writeStore(const QByteArray &bytes)
    {
        // init() has removed the folder, so it must be made again before the file can be opened.
        QDir().mkpath(supportFolder());
        QFile f(storeFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A missing or unparsable file gives an empty object, so a lookup then yields an empty string
    // and the comparison fails instead of crashing.
    QJsonObject storeContent() const
    {
        QFile f(storeFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }

private slots:
    void init()
    {
        const QString folder = supportFolder();
        QDir(folder).removeRecursively();
        // Captures the path by value, because the override is called after init() has returned and
        // its local variable is gone.
        AppPaths::overrideSupportDir([folder] { return AppPaths::SupportDir{folder, {}}; });
        m_server = std::make_shared<FakeTrackEvents>();
        m_nowMicros = 1'700'000'000'000'000;
        g_log.clear();
        qInstallMessageHandler(captureLog);
    }
    // Undoes the process-wide changes of init(). A null handler puts Qt's default one back, so
    // later messages no longer land in g_log.
    void cleanup()
    {
        qInstallMessageHandler(nullptr);
        AppPaths::overrideSupportDir({});
    }

    void twentyFifthEventSendsOneBatch()
    {
        auto analytics = recorder();
        waitOrThrow(analytics->init());
        analytics->setUser(QStringLiteral("u1"));
        // The launch event goes out alone as soon as a user is set. Its reply has to be in before
        // counting starts, or that flush would still be running when the 25th event arrives.
        QTRY_VERIFY(!analytics->isFlushing());
        QCOMPARE(m_server->names(0), QStringList{QStringLiteral("app_launched")});
        m_server->requests.clear();

        for (int i = 1; i <= 24; ++i)
            analytics->logEvent(eventName(i));
        QVERIFY(m_server->requests.empty());
        analytics->logEvent(eventName(25));
        // Checked without a turn of the event loop in between: the 25th logEvent() itself hands
        // the batch to the Send function.
        QCOMPARE(m_server->batchSizes(), QList<int>{25});
        QCOMPARE(m_server->names(0).first(), eventName(1));
        QCOMPARE(m_server->names(0).last(), eventName(25));
        QCOMPARE(m_server->requests[0].value(QStringLiteral("clientId")).toString(), analytics->clientId());
        QTRY_VERIFY(!analytics->isFlushing());
        QVERIFY(analytics->queue().isEmpty());
    }

    void queueGoesOutAfterSignIn_data()
    {
        QTest::addColumn<int>("recorded"); // including "app_launched"
        QTest::addColumn<QString>("oldestKept");
        QTest::addColumn<QList<int>>("batches");
        QTest::newRow("60 events") << 60 << "app_launched" << QList<int>{25, 25, 10};
        // 205 events are "app_launched" and e1 to e204. Keeping 200 drops the five oldest,
        // "app_launched" and e1 to e4, so e5 comes first. The round brackets in QList<int>(8, 25)
        // matter: they give eight batches of 25, where braces would give the two numbers 8 and 25.
        QTest::newRow("205 events keep the newest 200") << 205 << eventName(5) << QList<int>(8, 25);
        QTest::newRow("one event") << 1 << "app_launched" << QList<int>{1};
    }

    void queueGoesOutAfterSignIn()
    {
        QFETCH(int, recorded);
        QFETCH(QString, oldestKept);
        QFETCH(QList<int>, batches);

        auto analytics = recorder();
        waitOrThrow(analytics->init());
        // Starts at 1 because init() has already queued "app_launched"; the total is then exactly
        // the recorded count.
        for (int i = 1; i < recorded; ++i)
            analytics->logEvent(eventName(i));
        QVERIFY(m_server->requests.empty()); // signed out: nothing is sent
        QCOMPARE(analytics->queue().size(), std::min(recorded, 200));
        QCOMPARE(analytics->queue().first().value(QStringLiteral("name")).toString(), oldestKept);

        analytics->setUser(QStringLiteral("u1"));
        QTRY_VERIFY(!analytics->isFlushing());
        QCOMPARE(m_server->batchSizes(), batches);
        QCOMPARE(m_server->maxInFlight, 1); // one batch after another
        QCOMPARE(m_server->names(0).first(), oldestKept);
        QCOMPARE(m_server->names(int(batches.size()) - 1).last(),
                 recorded == 1 ? QStringLiteral("app_launched") : eventName(recorded - 1));
        QVERIFY(analytics->queue().isEmpty());
    }

    void signedOutSendsNothingEvenOnTheTimer()
    {
        auto analytics = recorder(10ms);
        waitOrThrow(analytics->init());
        // The timer is found by its object name, so renaming it in the recorder breaks this
        // lookup.
        auto *timer = analytics->findChild<QTimer *>(QStringLiteral("analytics-flush-timer"));
        QVERIFY(timer);
        QSignalSpy ticks(timer, &QTimer::timeout);
        for (int i = 1; i <= 30; ++i)
            analytics->logEvent(eventName(i));
        QTRY_VERIFY(ticks.count() >= 2); // the timer came by while signed out
        QVERIFY(m_server->requests.empty());

        analytics->setUser(QStringLiteral("u1"));
        // "app_launched" and 30 events make 31, sent as 25 and 6.
        QTRY_COMPARE(m_server->batchSizes(), (QList<int>{25, 6}));
        QTRY_VERIFY(!analytics->isFlushing());
        analytics->setUser(std::nullopt);
        analytics->logEvent(QStringLiteral("while signed out"));
        // Starts the count again, so the two ticks awaited next both fall after the sign-out.
        ticks.clear();
        QTRY_VERIFY(ticks.count() >= 2);
        QCOMPARE(m_server->requests.size(), size_t(2));
        QCOMPARE(analytics->queue().size(), 1); // kept for the next sign-in

        analytics->setUser(QStringLiteral("u2"));
        QTRY_COMPARE(m_server->requests.size(), size_t(3));
        QCOMPARE(m_server->names(2), QStringList{QStringLiteral("while signed out")});
    }

    // Signing out while a batch is on its way: the batches after it wait for the next sign-in,
    // with what was logged meanwhile.
    void signOutWhileSendingKeepsTheRest()
    {
        auto analytics = recorder();
        waitOrThrow(analytics->init());
        // Queues 30 in all: "app_launched" and e1 to e29. The first batch takes everything up to
        // e24, leaving e25 to e29; with the event logged while signed out that makes the 6 checked
        // below.
        for (int i = 1; i < 30; ++i)
            analytics->logEvent(eventName(i));
        analytics->setUser(QStringLiteral("u1"));
        // No event loop turn lies between setUser() and the sign-out, so the reply is still
        // outstanding when the user goes away.
        QCOMPARE(m_server->requests.size(), size_t(1)); // the first batch is on its way
        analytics->setUser(std::nullopt);
        analytics->logEvent(QStringLiteral("while signed out"));
        QTRY_VERIFY(!analytics->isFlushing());
        QCOMPARE(m_server->batchSizes(), QList<int>{25});
        QCOMPARE(analytics->queue().size(), 6);

        analytics->setUser(QStringLiteral("u2"));
        QTRY_VERIFY(!analytics->isFlushing());
        QCOMPARE(m_server->batchSizes(), (QList<int>{25, 6}));
        QCOMPARE(m_server->names(1).first(), eventName(25));
        QCOMPARE(m_server->names(1).last(), QStringLiteral("while signed out"));
    }

    void timerFlushesWhatIsQueued()
    {
        auto analytics = recorder(20ms);
        waitOrThrow(analytics->init());
        analytics->setUser(QStringLiteral("u1"));
        QTRY_COMPARE(m_server->requests.size(), size_t(1));
        // One event is far from a full batch and the user does not change, so only the 20 ms timer
        // can send it.
        analytics->logEvent(QStringLiteral("later"));
        QTRY_COMPARE(m_server->requests.size(), size_t(2));
        QCOMPARE(m_server->names(1), QStringList{QStringLiteral("later")});
    }

    // Engagement time is the whole milliseconds since the previous event, held between 0 and
    // 60000. No user is set, so the four events stay in the queue for inspection.
    void engagementTimeAndTimestamps()
    {
        auto analytics = recorder();
        const qint64 start = m_nowMicros;
        waitOrThrow(analytics->init());
        // The session id is the start time in milliseconds: 1'700'000'000'000'000 microseconds
        // give "1700000000000".
        QCOMPARE(analytics->sessionId(), QString::number(start / 1000));

        m_nowMicros += 1'234'567; // 1234.567 ms after init
        analytics->logEvent(QStringLiteral("first"));
        m_nowMicros += 90'000'000; // 90 s later
        analytics->logEvent(QStringLiteral("second"));
        m_nowMicros -= 5'000'000; // the clock went back
        analytics->logEvent(QStringLiteral("third"));

        const auto &q = analytics->queue();
        QCOMPARE(q.size(), 4);
        const auto engagement = [&q](int i) {
            return q.at(i).value(QStringLiteral("params")).toMap().value(QStringLiteral("engagement_time_msec")).toLongLong();
        };
        QCOMPARE(engagement(0), 0); // "app_launched"
        // 1'234'567 microseconds are cut down to 1234 ms, not rounded up. The next step of 90 s is
        // held at 60000, and the step back of 5 s becomes 0 rather than a negative time.
        QCOMPARE(engagement(1), 1234);
        QCOMPARE(engagement(2), 60000);
        QCOMPARE(engagement(3), 0);
        QCOMPARE(q.at(1).value(QStringLiteral("timestampMicros")).toLongLong(), start + 1'234'567);
    }

    void appVersionIsTheBuildsWhenTheApplicationHasNone()
    {
        // The version is process-wide and commonParametersReplaceTheCallers() sets it, so it is
        // cleared here to make the result independent of the order of tests.
        QCoreApplication::setApplicationVersion(QString());
        auto analytics = recorder();
        waitOrThrow(analytics->init());
        const QString version = analytics->queue().last().value(QStringLiteral("params")).toMap()
                                    .value(QStringLiteral("app_version")).toString();
        QCOMPARE(version, BuildSettings::appVersion());
        // The project's version and the build number.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\+\\d+$")).match(version).hasMatch(),
                 qPrintable(version));
    }

    void commonParametersReplaceTheCallers()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3+45"));
        auto analytics = recorder();
        waitOrThrow(analytics->init());
        // The caller's "os" clashes with a common parameter and must lose; "custom" does not clash
        // and must come through unchanged.
        analytics->logEvent(QStringLiteral("x"), {{QStringLiteral("os"), QStringLiteral("beos")},
                                                  {QStringLiteral("custom"), 5}});
        const QVariantMap params = analytics->queue().last().value(QStringLiteral("params")).toMap();
#ifdef Q_OS_WIN
        QCOMPARE(params.value(QStringLiteral("os")).toString(), QStringLiteral("windows"));
#else
        QCOMPARE(params.value(QStringLiteral("os")).toString(), QSysInfo::kernelType());
#endif
        QCOMPARE(params.value(QStringLiteral("custom")).toInt(), 5);
        QCOMPARE(params.value(QStringLiteral("app_version")).toString(), QStringLiteral("1.2.3+45"));
        QCOMPARE(params.value(QStringLiteral("session_id")).toString(), analytics->sessionId());
        QVERIFY(!params.value(QStringLiteral("os_version")).toString().isEmpty());

        analytics->screenView(QStringLiteral("campaigns"));
        QCOMPARE(analytics->queue().last().value(QStringLiteral("name")).toString(), QStringLiteral("screen_view"));
        QCOMPARE(analytics->queue().last().value(QStringLiteral("params")).toMap().value(QStringLiteral("screen_name")),
                 QVariant(QStringLiteral("campaigns")));
    }

    // The inner block destroys the first recorder before the second starts, so what the second one
    // knows can only come from the file.
    void turningOffEmptiesTheQueueAndLastsAcrossRestarts()
    {
        {
            auto analytics = recorder();
            waitOrThrow(analytics->init());
            analytics->logEvent(QStringLiteral("a"));
            QCOMPARE(analytics->queue().size(), 2);
            waitOrThrow(analytics->setEnabled(false));
            QVERIFY(analytics->queue().isEmpty());
            // The switch is stored as the text "false", not as a JSON boolean; toString() on a
            // boolean would give an empty string and fail here.
            QCOMPARE(storeContent().value(QStringLiteral("enabled")).toString(), QStringLiteral("false"));
            analytics->logEvent(QStringLiteral("b"));
            QVERIFY(analytics->queue().isEmpty());
        }
        auto restarted = recorder();
        waitOrThrow(restarted->init());
        QVERIFY(!restarted->isEnabled());
        QVERIFY(restarted->queue().isEmpty()); // not even "app_launched"
    }

    // A failure ends the running flush as well as losing its batch: of 60 events 25 are dropped
    // and 35 stay queued until something flushes again.
    void failedBatchIsDroppedAndTheRestWaits()
    {
        m_server->failingCall = 0;
        auto analytics = recorder();
        waitOrThrow(analytics->init());
        for (int i = 1; i < 60; ++i)
            analytics->logEvent(eventName(i));
        analytics->setUser(QStringLiteral("u1"));
        QTRY_VERIFY(!analytics->isFlushing());
        QCOMPARE(m_server->batchSizes(), QList<int>{25});
        QCOMPARE(analytics->queue().size(), 35);
        QCOMPARE(g_log.filter(QStringLiteral("[analytics] flush failed, batch dropped: [functions/unavailable] down")).size(), 1);

        waitOrThrow(analytics->flush());
        // One flush() call empties the rest, 35 events as 25 and 10, and awaiting it covers both
        // batches.
        QCOMPARE(m_server->batchSizes(), (QList<int>{25, 25, 10}));
        QCOMPARE(m_server->names(1).first(), eventName(25)); // the failed batch is not retried
    }

    void destroyedWhileSending()
    {
        // Long enough that the first batch is still unanswered when the recorder is destroyed.
        m_server->delay = 30ms;
        auto analytics = recorder();
        waitOrThrow(analytics->init());
        for (int i = 1; i < 60; ++i)
            analytics->logEvent(eventName(i));
        analytics->setUser(QStringLiteral("u1"));
        QCOMPARE(m_server->requests.size(), size_t(1));
        analytics.reset();
        QTRY_COMPARE(m_server->inFlight, 0); // the batch on its way was answered
        // Gives whatever follows the reply a chance to run. With 35 events left at destruction, a
        // send loop that carried on would show up here as a second request.
        QCoreApplication::processEvents();
        QCOMPARE(m_server->requests.size(), size_t(1)); // no batch after the owner is gone
    }

    void sendsThroughTheCallableTransport()
    {
        // The declaration order matters: the recorder is destroyed first, then the transport it
        // sends through, and the server last.
        CallableServerFixture server;
        HttpFunctionsPlatform functions;
        functions.setRegion(server.origin());
        AnalyticsRecorder analytics(AnalyticsRecorder::sendThrough(functions));
        waitOrThrow(analytics.init());
        analytics.setUser(QStringLiteral("u1"));
        QTRY_VERIFY(!analytics.isFlushing());
        QCOMPARE(server.requests.size(), size_t(1));
        QCOMPARE(server.requests[0].path, QStringLiteral("/trackEvents"));
        // The callable protocol wraps the payload in a "data" object, so the request map is found
        // one level down.
        const QJsonObject data = server.requests[0].json().value(QStringLiteral("data")).toObject();
        QCOMPARE(data.value(QStringLiteral("clientId")).toString(), analytics.clientId());
        const QJsonObject event = data.value(QStringLiteral("events")).toArray().at(0).toObject();
        QCOMPARE(event.value(QStringLiteral("name")).toString(), QStringLiteral("app_launched"));
        // No clock option is passed here, so the exact time is unknown and only its sign can be
        // checked.
        QVERIFY(event.value(QStringLiteral("timestampMicros")).toInteger() > 0);
        QVERIFY(event.value(QStringLiteral("params")).toObject().contains(QStringLiteral("session_id")));
    }

    void clientId_data()
    {
        QTest::addColumn<QByteArray>("content"); // the store file, or empty for none
        QTest::addColumn<QString>("kept");       // the id that must come back, or empty for a new one
        QTest::newRow("no file") << QByteArray() << QString();
        // An empty stored id counts as none, so a new one has to replace it.
        QTest::newRow("empty id") << QByteArray(R"({"clientId":"","enabled":"false"})") << QString();
        QTest::newRow("corrupt file") << QByteArray("{not json") << QString();
        QTest::newRow("stored id") << QByteArray(R"({"clientId":"123.456"})") << QStringLiteral("123.456");
    }

    void clientId()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, kept);
        if (!content.isEmpty())
            writeStore(content);
        const QString id = waitOrThrow(AnalyticsStore::clientId());
        if (kept.isEmpty())
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d{1,10}\\.\\d+$")).match(id).hasMatch(), qPrintable(id));
        else
            QCOMPARE(id, kept);
        // Reading the id also writes it: after the call the file holds the same id, whether it was
        // kept or newly made.
        QCOMPARE(storeContent().value(QStringLiteral("clientId")).toString(), id);
        QCOMPARE(waitOrThrow(AnalyticsStore::clientId()), id); // stable once stored
    }

    // Only the exact lower-case text "false" turns analytics off; a missing file, a damaged file
    // and "FALSE" all read as on.
    void switchReadsOnUnlessFalse_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("missing") << QByteArray() << true;
        QTest::newRow("false") << QByteArray(R"({"enabled":"false"})") << false;
        QTest::newRow("upper case") << QByteArray(R"({"enabled":"FALSE"})") << true;
        QTest::newRow("corrupt") << QByteArray("]]") << true;
    }

    void switchReadsOnUnlessFalse()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, enabled);
        if (!content.isEmpty())
            writeStore(content);
        QCOMPARE(waitOrThrow(AnalyticsStore::enabled()), enabled);
    }

    // Relies on no other test here starting the Analytics facade; they build AnalyticsRecorder
    // objects directly. Without a recorder enabled() is false, although a missing store file reads
    // as on.
    void facadeDoesNothingBeforeInit()
    {
        QVERIFY(!Analytics::recorder());
        QVERIFY(!Analytics::enabled());
        Analytics::logEvent(QStringLiteral("ignored"));
        Analytics::setUser(QStringLiteral("u1"));
        waitOrThrow(Analytics::setEnabled(false)); // still stored for the next start
        QCOMPARE(storeContent().value(QStringLiteral("enabled")).toString(), QStringLiteral("false"));
    }
};

QTEST_MAIN(TestAnalytics)
#include "test_analytics.moc"
