#include "loopback_fixture.h"

#include "src/features/integrations/services/oauth_launcher.h"
#include "src/features/integrations/services/oauth_return_listener.h"

#include "server/request_gate.h"

#include "cloud/cloud_error.h"
#include "cloud/field_value.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QCoroTimer>
#include <QtTest>

using namespace loopback_test;

namespace {

// One launcher with every outside operation played by the test.
struct LauncherFixture {
    // The operations capture this, so the fixture has to stay at the address where it was built
    // for as long as the launcher lives.
    LauncherFixture()
    {
        OAuthLauncherOps ops;
        // Ids run state1, state2 and so on, so stateCount also names the newest attempt; port()
        // and matching() build on that.
        ops.newStateId = [this] { return QStringLiteral("state%1").arg(++stateCount); };
        // This closure and the next only forward to member coroutines. A coroutine keeps its
        // parameters in its own frame, but the captures of a lambda coroutine stay in the closure
        // object, which may be gone when it resumes.
        ops.writeState = [this](QString id, QVariantMap data) { return write(std::move(id), std::move(data)); };
        ops.complete = [this](QVariantMap request) { return completeCall(std::move(request)); };
        ops.openBrowser = [this](const QUrl &url) {
            opened << url;
            return browserOpens;
        };
        ops.makeListenSocket = [] {
            server::RequestLimits limits;
            limits.maxBodyBytes = 0;
            limits.maxHeaderBytes = 4096;
            limits.connectionTimeout = std::chrono::seconds(20);
            return new server::RequestGate(limits);
        };
        // Timers run on the fake clock, so a test can pass the whole waiting time at once and
        // count with pending() what is still scheduled.
        ops.startTimer = [this](std::chrono::milliseconds delay, std::function<void()> fire) {
            return clock.start(delay, std::move(fire));
        };
        launcher = std::make_unique<OAuthLauncher>(std::move(ops));
    }

    QCoro::Task<> write(QString id, QVariantMap data)
    {
        // Thrown before the insert, so a failed write leaves no entry in states.
        if (failWrite)
            throw cloud::Error(QStringLiteral("unavailable"), QStringLiteral("The database is unreachable."));
        states.insert(id, data);
        // Makes this function a coroutine: the exception above is then kept in the task and comes
        // out where the task is awaited, not at the call itself.
        co_return;
    }

    QCoro::Task<QVariantMap> completeCall(QVariantMap request)
    {
        // Recorded before the hold, so a test can tell that the call has begun while it is still
        // unanswered.
        completions << request;
        // Keeps the call open for 50 ms of real time, not fake clock time. The code after the wait
        // uses the fixture again, so a test that sets this must let heldEnded go up before the
        // fixture is destroyed.
        if (holdCompletion) {
            QTimer hold;
            hold.setSingleShot(true);
            hold.start(50);
            co_await hold;
            ++heldEnded;
        }
        // A plain std::runtime_error rather than cloud::Error, so the launcher has to cope with
        // failures outside its own error type.
        if (failCompletion)
            throw std::runtime_error("[functions/failed-precondition] refused");
        co_return completionReply;
    }

    // Begins an attempt for Meta and returns whether the browser opened.
    bool begin(const QString &uid = QStringLiteral("u1"))
    {
        // These locals are written by the coroutine below through pointers, so this function has
        // to wait for done before it returns.
        bool result = false;
        bool done = false;
        std::exception_ptr error;
        // The lambda captures nothing and takes all it needs as parameters, because the closure is
        // a temporary that is gone after this statement while the coroutine may still be
        // suspended. The exception is caught inside, since nobody awaits the returned task and it
        // would otherwise be lost.
        [](LauncherFixture *f, QString uid, bool *result, bool *done, std::exception_ptr *error) -> QCoro::Task<> {
            try {
                auto beginning = f->launcher->begin([](const QString &s) { return QUrl(QStringLiteral("https://consent.example/?state=") + s); },
                                                    AdPlatform::meta, QStringLiteral("p1"), uid);
                *result = co_await std::move(beginning);
            } catch (...) {
                *error = std::current_exception();
            }
            *done = true;
        }(this, uid, &result, &done, &error);
        spinUntil([&done] { return done; });
        // Rethrown on the caller's stack, where QVERIFY_THROWS_EXCEPTION can catch it.
        if (error)
            std::rethrow_exception(error);
        return result;
    }

    // Reads the port from the newest state as it was written, the way the hosted side would learn
    // it. This still works after the listener has closed, because states keeps its entries.
    // Without a returnTo, QUrl::port() gives -1, which the cast turns into 65535.
    quint16 port() const
    {
        const QString returnTo = states.value(QStringLiteral("state%1").arg(stateCount)).value(QStringLiteral("returnTo")).toString();
        return quint16(QUrl(returnTo).port());
    }

    // A request the newest attempt should accept: after one begin() it asks for
    // /oauth-return?state=state1&code=abc. The extra query is appended as it stands, so it must
    // start with "&" and be percent-encoded already.
    QByteArray matching(const QByteArray &extraQuery = "&code=abc") const
    {
        return get(port(), "/oauth-return?state=state" + QByteArray::number(stateCount) + extraQuery);
    }

    int stateCount = 0;
    // What writeState received, by state id. Entries are never removed here, so a test can still
    // read the state of a finished or expired attempt.
    QHash<QString, QVariantMap> states;
    QList<QVariantMap> completions;
    QList<QUrl> opened;
    bool browserOpens = true;
    bool failWrite = false;
    bool failCompletion = false;
    bool holdCompletion = false;
    int heldEnded = 0; // held calls that went on after their hold
    // Empty unless a test fills it; an empty reply counts as success and gives the built-in page
    // with status 200.
    QVariantMap completionReply;
    FakeClock clock;
    // Declared last so that it is destroyed first: the operations it holds reach the clock, the
    // lists and the flags above through the fixture.
    std::unique_ptr<OAuthLauncher> launcher;
};

// A free coroutine, so the list pointer and the request live in its own frame and not in the
// closure that calls it. The empty map it returns stands for a reply without status or page.
QCoro::Task<QVariantMap> recordCompletion(QList<QVariantMap> *into, QVariantMap request)
{
    into->append(request);
    co_return QVariantMap{};
}

} // namespace

// Qt Test runs a slot once for each row added by the slot of the same name ending in _data. Tests
// that need a launcher build their own, so no state, port or timer carries over from one row to
// the next.
class TestOAuthLoopback : public QObject {
    Q_OBJECT
private slots:
    void writesTheStateAndOpensTheConsentPage();
    void strayRequestsGet404AndTheAttemptWaits_data();
    void strayRequestsGet404AndTheAttemptWaits();
    void firstMatchCompletesOnceAndCloses();
    void completionReplies_data();
    void completionReplies();
    void codeTakenFromCodeThenAuthCode_data();
    void codeTakenFromCodeThenAuthCode();
    void browserThatDoesNotOpenClosesTheListener();
    void expiresAfter900Seconds();
    void failedStateWriteClosesTheListener();
    void refusesToStartWithoutAUser();
    void withoutAListenerTheStateHasNoReturnAddress();
    void launcherGoneWhileCompletingChangesNothing();
    void builtInPageEscapesItsText();
    void requestInPiecesBehindAPlainSocket();
};

void TestOAuthLoopback::writesTheStateAndOpensTheConsentPage()
{
    LauncherFixture f;
    QVERIFY(f.begin());
    QCOMPARE(f.opened, QList<QUrl>{QUrl(QStringLiteral("https://consent.example/?state=state1"))});

    const QVariantMap state = f.states.value(QStringLiteral("state1"));
    QCOMPARE(state.value(QStringLiteral("uid")).toString(), QStringLiteral("u1"));
    QCOMPARE(state.value(QStringLiteral("projectId")).toString(), QStringLiteral("p1"));
    QCOMPARE(state.value(QStringLiteral("platform")).toString(), QStringLiteral("meta"));
    // The value is checked as handed to writeState: a FieldValue for the store to resolve, not a
    // time taken from the local clock.
    QVERIFY(state.value(QStringLiteral("createdAt")).canConvert<cloud::FieldValue>());
    // port() parses this same string, so the comparison pins scheme, host and path. That something
    // really listens there is shown by the request sent further down.
    QCOMPARE(state.value(QStringLiteral("returnTo")).toString(),
             QStringLiteral("http://127.0.0.1:%1/oauth-return").arg(f.port()));
    QVERIFY(f.port() != 0);
    QCOMPARE(f.launcher->waitingReturns(), 1);

    // The verifier only travels in the completion call; the state holds its digest.
    const Answer answer = send(f.port(), f.matching());
    QCOMPARE(answer.status(), 200);
    QCOMPARE(f.completions.size(), 1);
    const QString verifier = f.completions.first().value(QStringLiteral("verifier")).toString();
    QCOMPARE(verifier.size(), 43);
    // The alphabet is that of URL-safe Base64 without padding, so the verifier can travel in a URL
    // or JSON unescaped.
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(verifier).hasMatch());
    const QString hash = state.value(QStringLiteral("verifierHash")).toString();
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(hash).hasMatch());
    // The digest is taken over the verifier's text, not over bytes decoded from it; whoever checks
    // the pair has to hash the same 43 characters.
    QCOMPARE(hash, QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256).toHex()));
    QVERIFY(!state.values().contains(verifier));

    // Two attempts never share a verifier.
    QVERIFY(f.begin());
    // The same launcher takes a second attempt after the first has completed; the fixture names it
    // state2.
    QVERIFY(f.states.value(QStringLiteral("state2")).value(QStringLiteral("verifierHash")) != hash);
}

void TestOAuthLoopback::strayRequestsGet404AndTheAttemptWaits_data()
{
    QTest::addColumn<QByteArray>("request"); // %PORT% and %STATE% filled in
    // The port is known only once an attempt has begun, so the rows carry placeholders that the
    // test replaces. This header is the form the listener accepts: the literal address together
    // with the port.
    const QByteArray host = "Host: 127.0.0.1:%PORT%\r\n";
    QTest::newRow("trailing slash") << QByteArray("GET /oauth-return/?state=%STATE%&code=c HTTP/1.1\r\n" + host + "\r\n");
    QTest::newRow("other path") << QByteArray("GET /favicon.ico HTTP/1.1\r\n" + host + "\r\n");
    QTest::newRow("other state") << QByteArray("GET /oauth-return?state=state9&code=c HTTP/1.1\r\n" + host + "\r\n");
    // "state" is the beginning of the real "state1", so a comparison by prefix would let this row
    // through.
    QTest::newRow("state prefix") << QByteArray("GET /oauth-return?state=state&code=c HTTP/1.1\r\n" + host + "\r\n");
    QTest::newRow("no state") << QByteArray("GET /oauth-return?code=c HTTP/1.1\r\n" + host + "\r\n");
    // Both values are right, yet a repeated parameter is refused, so no choice between two states
    // ever has to be made.
    QTest::newRow("two states") << QByteArray("GET /oauth-return?state=%STATE%&state=%STATE%&code=c HTTP/1.1\r\n" + host + "\r\n");
    QTest::newRow("POST") << QByteArray("POST /oauth-return?state=%STATE%&code=c HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n");
    // localhost would normally reach the same socket, but the Host header has to equal the address
    // in returnTo, port included; the next two rows vary the same rule.
    QTest::newRow("host localhost") << QByteArray("GET /oauth-return?state=%STATE%&code=c HTTP/1.1\r\nHost: localhost:%PORT%\r\n\r\n");
    QTest::newRow("host without port") << QByteArray("GET /oauth-return?state=%STATE%&code=c HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QTest::newRow("host elsewhere") << QByteArray("GET /oauth-return?state=%STATE%&code=c HTTP/1.1\r\nHost: evil.example\r\n\r\n");
}

void TestOAuthLoopback::strayRequestsGet404AndTheAttemptWaits()
{
    QFETCH(QByteArray, request);
    LauncherFixture f;
    QVERIFY(f.begin());
    // Must come after begin(), which is what writes the address that port() reads. A row without a
    // placeholder is left as it is.
    request.replace("%PORT%", QByteArray::number(f.port())).replace("%STATE%", "state1");

    const Answer stray = send(f.port(), request);
    QCOMPARE(stray.status(), 404);
    QVERIFY(stray.body().isEmpty());
    QCOMPARE(f.completions.size(), 0);
    // A stray request must not use up the attempt: it gets an empty 404, no completion call is
    // made and the listener stays open.
    QCOMPARE(f.launcher->waitingReturns(), 1);

    // The attempt still completes afterwards.
    QCOMPARE(send(f.port(), f.matching()).status(), 200);
    QCOMPARE(f.completions.size(), 1);
}

void TestOAuthLoopback::firstMatchCompletesOnceAndCloses()
{
    LauncherFixture f;
    QVERIFY(f.begin());
    const quint16 port = f.port();
    // The extra parameter is percent-encoded to show below that the launcher passes on decoded
    // values: ads%20read arrives as "ads read".
    const Answer first = send(port, f.matching("&code=abc&scope=ads%20read"));
    QCOMPARE(first.status(), 200);
    // The address of this page carries the code and the state. no-store keeps the answer out of
    // caches, and no-referrer keeps the address out of requests made from the page.
    QCOMPARE(first.header("Cache-Control"), QByteArray("no-store"));
    QCOMPARE(first.header("Referrer-Policy"), QByteArray("no-referrer"));
    QCOMPARE(first.header("Content-Type"), QByteArray("text/html; charset=utf-8"));
    QVERIFY(first.body().contains("Connected. Go back to Brisko to finish up."));

    QCOMPARE(f.completions.size(), 1);
    const QVariantMap request = f.completions.first();
    QCOMPARE(request.value(QStringLiteral("platform")).toString(), QStringLiteral("meta"));
    QCOMPARE(request.value(QStringLiteral("state")).toString(), QStringLiteral("state1"));
    QCOMPARE(request.value(QStringLiteral("code")).toString(), QStringLiteral("abc"));
    // The whole query goes along beside the separate code and state fields, so parameters the
    // launcher doesn't interpret still reach the completion call.
    const QVariantMap query = request.value(QStringLiteral("query")).toMap();
    QCOMPARE(query.value(QStringLiteral("scope")).toString(), QStringLiteral("ads read"));
    QCOMPARE(query.value(QStringLiteral("state")).toString(), QStringLiteral("state1"));

    // Single use: the listener is gone.
    QVERIFY(spinUntil([&f] { return f.launcher->waitingReturns() == 0; }));
    const Answer again = send(port, f.matching());
    // Either outcome counts as closed: the connection is refused, or it is taken and ends without
    // a byte of answer.
    QVERIFY(!again.connected || again.bytes.isEmpty());
    QCOMPARE(f.completions.size(), 1);
    // Completion has to cancel the expiry timer too, or it would fire later for an attempt that is
    // already over.
    QCOMPARE(f.clock.pending(), 0);
}

void TestOAuthLoopback::completionReplies_data()
{
    QTest::addColumn<QVariantMap>("reply");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("bodyHolds");
    // The status of the reply is passed on even without a page. Below 400, as with 302 here, the
    // built-in success text goes with it; 500 in the next row brings the failure text.
    QTest::newRow("302 without page") << QVariantMap{{"status", 302}} << false << 302 << QByteArray("Connected. Go back");
    // The status comes as a double, as numbers from JSON often do, and must still be read as 500.
    // The expected apostrophe is escaped because the built-in page escapes its text.
    QTest::newRow("500 without page") << QVariantMap{{"status", 500.0}} << false << 500 << QByteArray("didn&#39;t go through");
    QTest::newRow("page without status") << QVariantMap{{"html", "<p>From the server</p>"}} << false << 200
                                         << QByteArray("<p>From the server</p>");
    // The empty reply in this row is never used, since completeCall throws before returning it.
    // The browser gets a 400 with the built-in failure page.
    QTest::newRow("call fails") << QVariantMap{} << true << 400 << QByteArray("Nothing was connected");
}

void TestOAuthLoopback::completionReplies()
{
    QFETCH(QVariantMap, reply);
    QFETCH(bool, fails);
    QFETCH(int, status);
    QFETCH(QByteArray, bodyHolds);
    LauncherFixture f;
    // Both settings are read only when the completion call runs, so they may be set at any point
    // before the request is sent.
    f.completionReply = reply;
    f.failCompletion = fails;
    QVERIFY(f.begin());
    const Answer answer = send(f.port(), f.matching());
    QCOMPARE(answer.status(), status);
    QVERIFY2(answer.body().contains(bodyHolds), answer.body().constData());
    QCOMPARE(answer.header("Cache-Control"), QByteArray("no-store"));
}

void TestOAuthLoopback::codeTakenFromCodeThenAuthCode_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QString>("code");
    // auth_code stands first in the query and still loses: the choice goes by name, not by
    // position.
    QTest::newRow("both") << QByteArray("&auth_code=tt&code=cc") << "cc";
    QTest::newRow("TikTok's form") << QByteArray("&auth_code=tt") << "tt";
    // A refused consent brings no code at all. The completion call is made all the same, with an
    // empty code, and its reply decides the page.
    QTest::newRow("neither") << QByteArray("&error=denied") << "";
}

void TestOAuthLoopback::codeTakenFromCodeThenAuthCode()
{
    QFETCH(QByteArray, query);
    QFETCH(QString, code);
    LauncherFixture f;
    QVERIFY(f.begin());
    QCOMPARE(send(f.port(), f.matching(query)).status(), 200);
    // value(0) gives an empty map when no call was recorded, where first() would assert.
    QCOMPARE(f.completions.value(0).value(QStringLiteral("code")).toString(), code);
}

void TestOAuthLoopback::browserThatDoesNotOpenClosesTheListener()
{
    LauncherFixture f;
    f.browserOpens = false;
    // A browser that can't be opened is reported as false, not as an exception.
    QVERIFY(!f.begin());
    QCOMPARE(f.launcher->waitingReturns(), 0);
    // The state was written before the browser was tried, so its return address is still there to
    // aim at.
    const Answer answer = send(f.port(), f.matching());
    QVERIFY(!answer.connected || answer.bytes.isEmpty());
    QCOMPARE(f.completions.size(), 0);
    QCOMPARE(f.clock.pending(), 0);
}

void TestOAuthLoopback::expiresAfter900Seconds()
{
    LauncherFixture f;
    QVERIFY(f.begin());
    // The two steps close in on the limit: at 899 seconds the attempt still waits, and one second
    // more makes 900 and ends it.
    f.clock.advance(std::chrono::seconds(899));
    QCOMPARE(f.launcher->waitingReturns(), 1);
    f.clock.advance(std::chrono::seconds(1));
    QCOMPARE(f.launcher->waitingReturns(), 0);
    const Answer answer = send(f.port(), f.matching());
    QVERIFY(!answer.connected || answer.bytes.isEmpty());
    QCOMPARE(f.completions.size(), 0);
    QVERIFY(f.states.contains(QStringLiteral("state1"))); // the state stays as written
}

void TestOAuthLoopback::failedStateWriteClosesTheListener()
{
    LauncherFixture f;
    f.failWrite = true;
    QVERIFY_THROWS_EXCEPTION(cloud::Error, f.begin());
    // Shows the order of steps: the state has to be stored before the consent page opens, because
    // the return could otherwise arrive for an unknown state.
    QVERIFY(f.opened.isEmpty());
    QCOMPARE(f.launcher->waitingReturns(), 0);
    // Beyond the count of waiting returns, the socket object itself must be gone; findChildren
    // searches the launcher's whole object tree.
    QCOMPARE(f.launcher->findChildren<QTcpServer *>().size(), 0);
}

void TestOAuthLoopback::refusesToStartWithoutAUser()
{
    LauncherFixture f;
    // An empty uid is refused before anything happens: no id is drawn, no state written and no
    // page opened, as the checks below show.
    QVERIFY_THROWS_EXCEPTION(cloud::Error, f.begin(QString()));
    QVERIFY(f.states.isEmpty());
    QVERIFY(f.opened.isEmpty());
    QCOMPARE(f.stateCount, 0);
}

void TestOAuthLoopback::withoutAListenerTheStateHasNoReturnAddress()
{
    // makeListenSocket, complete and startTimer stay unset. The launcher then works without a
    // loopback return: the page still opens, but the state must not promise an address or a
    // verifier that nothing here could honour.
    OAuthLauncherOps ops;
    QVariantMap written;
    ops.newStateId = [] { return QStringLiteral("s1"); };
    // Not a coroutine itself, as it contains no co_ keyword: the assignment runs during the call,
    // and the inner coroutine merely supplies a finished task to await.
    ops.writeState = [&written](QString, QVariantMap data) -> QCoro::Task<> {
        written = data;
        return []() -> QCoro::Task<> { co_return; }();
    };
    ops.openBrowser = [](const QUrl &) { return true; };
    OAuthLauncher launcher(std::move(ops));
    bool result = false;
    bool done = false;
    // There is no catch here, unlike in the fixture's begin(): if the launcher threw, done would
    // stay false and the wait below would fail the test.
    [](OAuthLauncher *l, bool *result, bool *done) -> QCoro::Task<> {
        auto beginning = l->begin([](const QString &) { return QUrl(QStringLiteral("https://consent.example/")); },
                                  AdPlatform::google, QStringLiteral("p1"), QStringLiteral("u1"));
        *result = co_await std::move(beginning);
        *done = true;
    }(&launcher, &result, &done);
    QVERIFY(spinUntil([&done] { return done; }));
    QVERIFY(result);
    QCOMPARE(written.value(QStringLiteral("platform")).toString(), QStringLiteral("google"));
    QVERIFY(!written.contains(QStringLiteral("returnTo")));
    QVERIFY(!written.contains(QStringLiteral("verifierHash")));
    QCOMPARE(launcher.waitingReturns(), 0);
}

void TestOAuthLoopback::launcherGoneWhileCompletingChangesNothing()
{
    LauncherFixture f;
    f.holdCompletion = true;
    QVERIFY(f.begin());
    // A bare socket, because the test has to act between sending the request and getting an
    // answer.
    QTcpSocket browser;
    browser.connectToHost(QStringLiteral("127.0.0.1"), f.port());
    QVERIFY(browser.waitForConnected(2000));
    browser.write(f.matching());
    // The call is recorded before its hold starts, so a size of 1 means it is now in flight.
    QVERIFY(spinUntil([&f] { return f.completions.size() == 1; }));
    f.launcher.reset(); // the call is still running
    // Destroying the launcher has to drop the open connection at once, without waiting for the
    // completion call.
    QVERIFY(spinUntil([&browser] { return browser.state() == QAbstractSocket::UnconnectedState; }));
    // The held call ends now, and what awaits it runs on: nothing may touch the dead listener.
    QVERIFY(spinUntil([&f] { return f.heldEnded == 1; }));
    // heldEnded goes up just before the call returns, so one more turn of the event loop lets
    // anything queued by its end run as well.
    QCoreApplication::processEvents();
    QCOMPARE(f.completions.size(), 1);
}

void TestOAuthLoopback::builtInPageEscapesItsText()
{
    const QByteArray page = oauth_return::builtInPage(false);
    QVERIFY(page.startsWith("<!doctype html><meta charset=\"utf-8\"><title>Brisko</title>"
                            "<body style=\"font-family:system-ui;padding:48px;text-align:center\"><p>"));
    QVERIFY(page.endsWith("</p></body>"));
    // The raw apostrophe must not appear, as the text goes through the same escaping as the string
    // below.
    QVERIFY(!page.contains("didn't"));
    // The ampersand has to be handled first or in a single pass; otherwise the "&" of a fresh
    // "&lt;" would be escaped again to "&amp;lt;".
    QCOMPARE(oauth_return::escapeHtml(QStringLiteral("<a href=\"x\">&'")),
             QStringLiteral("&lt;a href=&quot;x&quot;&gt;&amp;&#39;"));
}

// Behind a plain listening socket, which hands a connection on at once, the listener waits for
// the rest of a header block that comes in pieces, and reads it as one.
void TestOAuthLoopback::requestInPiecesBehindAPlainSocket()
{
    OAuthReturnListener listener(new QTcpServer);
    QVERIFY(listener.bind(nullptr));
    QList<QVariantMap> completions;
    // Started by hand with a known state and verifier and with the system timer; 60 seconds is far
    // more than the pauses of this test.
    listener.start(AdPlatform::meta, QStringLiteral("s1"), QStringLiteral("v1"),
                   [&completions](QVariantMap request) { return recordCompletion(&completions, std::move(request)); },
                   systemOAuthTimer(), std::chrono::seconds(60));
    const QByteArray request = "GET /oauth-return?state=s1&code=a%2Fb HTTP/1.1\r\nHost: 127.0.0.1:"
        + QByteArray::number(listener.port()) + "\r\n\r\n";
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), listener.port());
    QVERIFY(socket.waitForConnected(5000));
    // Cuts inside a header name, so the first piece ends in "Ho". The request line with the right
    // state and code is already complete by then, and only the unfinished header block holds the
    // answer back.
    const qsizetype cut = request.indexOf("Host") + 2;
    socket.write(request.left(cut));
    QVERIFY(socket.waitForBytesWritten(5000));
    // Whatever part of the header block has arrived, nothing is answered from it.
    QVERIFY(!spinUntil([&socket] { return socket.bytesAvailable() > 0; }, 300));
    QCOMPARE(completions.size(), 0);
    socket.write(request.mid(cut));
    QVERIFY(spinUntil([&completions] { return completions.size() == 1; }));
    // The encoded slash, %2F, is decoded exactly once on its way to the completion call.
    QCOMPARE(completions.first().value(QStringLiteral("code")).toString(), QStringLiteral("a/b"));
    // The listener may close right after answering, so a closed connection ends the wait too;
    // bytes that arrived before the close can still be read.
    QVERIFY(spinUntil([&socket] { return socket.bytesAvailable() > 0 || socket.state() != QAbstractSocket::ConnectedState; }));
    QVERIFY(socket.readAll().startsWith("HTTP/1.1 200 "));
}

QTEST_MAIN(TestOAuthLoopback)
#include "test_oauth_loopback.moc"
