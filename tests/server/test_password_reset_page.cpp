/*
 * Follows a password-reset link from the message in the outbox folder, through the form a local
 * server shows, to the stored password. Before each test init() opens a fresh account store,
 * starts the server, signs one account up and requests a reset, so m_link and m_code hold a live
 * link. The tests then send raw HTTP requests to the server's port and check the effect by signing
 * in on m_auth directly. Time stands still at m_now, which the account store reads as its clock; a
 * test passes time by assigning it. The last-but-one test calls the page object without HTTP, to
 * destroy it halfway through a request.
 */
#include "cloud/embedded_app_check.h"
#include "cloud/embedded_auth.h"
#include "cloud/work_pools.h"
#include "server/password_reset_page.h"
#include "server/workspace_server.h"
#include "tests/cloud/auth/task_outcome.h"
#include "tests/server/raw_http.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QUrlQuery>

#include <memory>

using namespace std::chrono_literals;
using test_support::outcome;
using test_support::sendRaw;

namespace {
const QString kAna = QStringLiteral("ana@example.com");
const QString kOldPassword = QStringLiteral("secret-1");
// Typed with a space and a plus, which a form body encodes as "+" and "%2B".
const QString kNewPassword = QStringLiteral("new secret+1");
// Must stay the form encoding of kNewPassword: tests submit this one and then sign in with the
// other.
const QByteArray kNewPasswordInForm = "new+secret%2B1";

// A file that cannot be opened reads as empty, so a caller notices it only when the content it
// looks for is absent.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// The reset link of the outbox message, through the real local server.
class TestPasswordResetPage : public QObject {
    Q_OBJECT
private:
    // Declared first so that it is destroyed last: the account store and App Check keep their
    // files in it. cleanup() leaves it in place, and the next init() replaces it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QDateTime m_now;
    std::unique_ptr<cloud::EmbeddedAuth> m_auth;
    std::unique_ptr<cloud::EmbeddedAppCheck> m_appCheck;
    // Built on *m_auth and *m_appCheck, so it has to go before either of them.
    std::unique_ptr<server::WorkspaceServer> m_server;
    QString m_link; // from the latest reset message
    QString m_code;

    // Reads the port from the running server, so it cannot be called once m_server is reset, nor
    // from a _data function, which Qt Test runs before init().
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(m_server->port()); }
    QByteArray origin() const { return m_server->origin().toLatin1(); }
    // Matches the page's text exactly, so the order and quoting of the attributes count.
    QByteArray codeField() const { return QByteArray("name=\"code\" value=\"" + m_code.toLatin1() + '"'); }

    // Asks for a reset and reads the link out of the message it adds to the outbox.
    void requestReset()
    {
        // The folder keeps earlier messages, so the new one is found by comparing the listing
        // before and after; a test may call this again after init() has.
        const QDir outbox(m_auth->outboxFolder());
        const QStringList before = outbox.entryList(QDir::Files);
        QCOMPARE(outcome(m_auth->sendPasswordResetEmail(kAna)), QStringLiteral("ok"));
        QStringList added = outbox.entryList(QDir::Files);
        added.removeIf([&before](const QString &name) { return before.contains(name); });
        QCOMPARE(added.size(), 1);
        const QString text = QString::fromUtf8(readAll(outbox.filePath(added.first())));
        // The link is expected alone on a line indented by four spaces; the capture runs to the
        // end of that line.
        const auto match = QRegularExpression(QStringLiteral("\n    (http://\\S+)\n")).match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        m_link = match.captured(1);
        m_code = QUrlQuery(QUrl(m_link)).queryItemValue(QStringLiteral("code"));
    }

    // Requests the link from m_server's port; an empty hostHeader stands for the server's own
    // host.
    test_support::RawResponse get(const QString &link, const QByteArray &hostHeader = {})
    {
        const QUrl url(link);
        return sendRaw(m_server->port(), "GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)
                                             + " HTTP/1.1\r\nHost: " + (hostHeader.isEmpty() ? host() : hostHeader)
                                             + "\r\n\r\n");
    }

    // Each line in headers must end in CRLF, since Content-Length and the blank line are appended
    // straight after them.
    test_support::RawResponse send(const QByteArray &form, const QByteArray &headers)
    {
        return sendRaw(m_server->port(), "POST " + QByteArray(server::kPasswordResetPath) + " HTTP/1.1\r\n" + headers
                                             + "Content-Length: " + QByteArray::number(form.size()) + "\r\n\r\n" + form);
    }

    // The form as the page's own browser tab sends it.
    test_support::RawResponse submit(const QByteArray &password, const QByteArray &confirm)
    {
        // Both passwords go in as they are, so callers pass them already form-encoded.
        return send("code=" + m_code.toLatin1() + "&password=" + password + "&confirm=" + confirm,
                      "Host: " + host() + "\r\nOrigin: " + origin()
                          + "\r\nContent-Type: application/x-www-form-urlencoded\r\n");
    }

    // Whether the account still signs in with the password; leaves it signed out.
    QString signIn(const QString &password)
    {
        // Gives "ok" or the error's code, such as "invalid-credential". Signing out after each
        // attempt keeps one check's session from reaching the next.
        const QString result = outcome(m_auth->signIn(kAna, password));
        m_auth->signOut();
        return result;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
        cloud::EmbeddedAuthOptions options;
        options.passwordIterations = 1000;
        // guessingIsThrottled counts on two of these: four failures lock, and the lock is over
        // after ten minutes. The delays are a few milliseconds, so failed attempts barely slow the
        // tests.
        options.throttle = {.freeFailures = 2, .lockAfter = 4, .baseDelay = 1ms, .maxDelay = 4ms, .window = 10min};
        // Reads m_now at each call rather than copying it, so a later assignment moves time for
        // the store already open.
        options.clock = [this] { return m_now; };
        m_auth = cloud::openEmbeddedAuth(m_dir->path(), options);
        m_appCheck = cloud::openEmbeddedAppCheck(m_dir->path());
        m_server = std::make_unique<server::WorkspaceServer>(*m_auth, *m_appCheck);
        // Has to come before requestReset(): the message can only link to the page while a server
        // is running.
        m_server->start();
        // Signing up also leaves the account signed in; newPasswordSetOnceThroughTheForm takes its
        // ID token from that session.
        QCOMPARE(outcome(m_auth->signUp(kAna, kOldPassword)), QStringLiteral("ok"));
        requestReset();
    }

    void cleanup()
    {
        // Reverse order of creation: the server's end still changes m_auth, which then has no
        // reset page to link to.
        m_server.reset();
        m_appCheck.reset();
        m_auth.reset();
    }

    void theMessageLinksToAFormOnTheLocalServer()
    {
        QVERIFY(m_link.startsWith(m_server->origin() + QStringLiteral("/__/auth/reset-password?code=")));
        QVERIFY(m_code.size() >= 20);
        // The account file holds a hash of the code, never the code itself, so reading the file
        // does not yield a working link.
        const QByteArray accounts = readAll(m_dir->filePath(QStringLiteral("auth/users.json")));
        QVERIFY(accounts.contains("resetCodeHash") && !accounts.contains(m_code.toLatin1()));

        const auto page = get(m_link);
        QCOMPARE(page.status, 200);
        QCOMPARE(page.header("Content-Type"), QByteArray("text/html; charset=utf-8"));
        QCOMPARE(page.header("Cache-Control"), QByteArray("no-store"));
        QVERIFY(page.header("Content-Security-Policy").contains("default-src 'none'"));
        QVERIFY(page.content.contains("Choose a new password"));
        QVERIFY(page.content.contains(kAna.toUtf8()));
        QVERIFY(page.content.contains(codeField()));
        QVERIFY(!page.content.contains("://")); // loads nothing from anywhere
        QCOMPARE(signIn(kOldPassword), QStringLiteral("ok")); // showing the form changes nothing
    }

    // The code reaches the page however the link was encoded: here every character of it
    // percent-encoded, after another parameter.
    void percentEncodedCodeShowsTheForm()
    {
        // Each byte becomes % and two upper-case hex digits: "A" is 0x41 and turns into %41. The
        // padding keeps a value below 0x10 at two digits.
        QByteArray encoded;
        for (const char c : m_code.toLatin1())
            encoded += '%' + QByteArray::number(uchar(c), 16).toUpper().rightJustified(2, '0');
        // Sent without get(), whose QUrl may undo the escapes before they reach the server.
        const auto page = sendRaw(m_server->port(), "GET " + QByteArray(server::kPasswordResetPath) + "?lang=en&code="
                                                        + encoded + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
        QCOMPARE(page.status, 200);
        QVERIFY(page.content.contains(codeField()));
    }

    void newPasswordSetOnceThroughTheForm()
    {
        // Taken before the form is sent, because the reset ends the session it comes from.
        const QString oldIdToken = QCoro::waitFor(m_auth->idToken());
        const auto done = submit(kNewPasswordInForm, kNewPasswordInForm);
        QCOMPARE(done.status, 200);
        QVERIFY(done.content.contains("Your password was changed"));
        QVERIFY(!m_auth->currentUser()); // the reset ended this installation's session
        QVERIFY(!m_auth->verifyIdToken(oldIdToken));
        QCOMPARE(signIn(kOldPassword), QStringLiteral("invalid-credential"));
        QCOMPARE(signIn(kNewPassword), QStringLiteral("ok"));

        // A different, acceptable password: the sign-in at the end shows that a used link did not
        // store it.
        const auto again = submit("other-secret", "other-secret");
        QCOMPARE(again.status, 410);
        QVERIFY(again.content.contains("This link was already used"));
        QCOMPARE(get(m_link).status, 410);
        QCOMPARE(signIn(kNewPassword), QStringLiteral("ok"));
    }

    void expiredAfterAnHour()
    {
        // Exactly one hour, from 9:00 to 10:00: the link is already dead at the limit, not just
        // past it.
        m_now = m_now.addSecs(3600);
        const auto page = get(m_link);
        QCOMPARE(page.status, 410);
        QVERIFY(page.content.contains("This link has expired"));
        // Sending the form checks the expiry too, so a page opened in time cannot be submitted
        // late.
        const auto submitted = submit(kNewPasswordInForm, kNewPasswordInForm);
        QCOMPARE(submitted.status, 410);
        QVERIFY(submitted.content.contains("This link has expired"));
        QCOMPARE(signIn(kOldPassword), QStringLiteral("ok"));
    }

    void formProblemsKeepTheLink_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("confirm");
        QTest::addColumn<QByteArray>("problem");
        // Both fields agree, so only the length (five characters) can be the problem; in the next
        // row both are long enough and differ in the last character.
        QTest::newRow("weak password") << QByteArray("short") << QByteArray("short")
                                       << QByteArray("Please choose a stronger password (at least 6 characters).");
        QTest::newRow("mismatch") << kNewPasswordInForm << QByteArray("new+secret%2B2")
                                  << QByteArray("The two passwords do not match.");
    }

    void formProblemsKeepTheLink()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, confirm);
        QFETCH(QByteArray, problem);
        const auto refused = submit(password, confirm);
        QCOMPARE(refused.status, 400);
        QVERIFY(refused.content.contains(problem));
        QVERIFY(refused.content.contains(codeField())); // the form again
        // A refused form does not use the code up: the same code then sets the password.
        QCOMPARE(submit(kNewPasswordInForm, kNewPasswordInForm).status, 200);
        QCOMPARE(signIn(kNewPassword), QStringLiteral("ok"));
    }

    // Requests that are not the page's own form change nothing.
    void foreignRequestsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("method");
        // %h and %o stand for the server's host and origin, filled in by the test itself, since no
        // server exists yet when the rows are built.
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<int>("httpStatus");
        const QByteArray form = "Content-Type: application/x-www-form-urlencoded\r\n";
        // Host and Origin agree with each other here, so comparing the two would not be enough;
        // the Host itself has to be the server's.
        QTest::newRow("another Host") << QByteArray("POST") << "Host: evil.example\r\nOrigin: http://evil.example\r\n" + form
                                      << 403;
        QTest::newRow("another origin") << QByteArray("POST") << "Host: %h\r\nOrigin: http://evil.example\r\n" + form << 403;
        // The port is part of the origin: another program's page on the same machine is refused as
        // well.
        QTest::newRow("loopback origin at another port")
            << QByteArray("POST") << "Host: %h\r\nOrigin: http://127.0.0.1:1\r\n" + form << 403;
        QTest::newRow("no origin") << QByteArray("POST") << "Host: %h\r\n" + form << 403;
        QTest::newRow("JSON instead of a form")
            << QByteArray("POST") << QByteArray("Host: %h\r\nOrigin: %o\r\nContent-Type: application/json\r\n") << 415;
        QTest::newRow("PUT") << QByteArray("PUT") << "Host: %h\r\nOrigin: %o\r\n" + form << 405;
    }

    void foreignRequestsAreRefused()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, headers);
        QFETCH(int, httpStatus);
        headers.replace("%h", host()).replace("%o", origin());
        // The code and both passwords are valid, so a refusal can only come from the method or the
        // headers.
        const QByteArray form = "code=" + m_code.toLatin1() + "&password=" + kNewPasswordInForm + "&confirm="
            + kNewPasswordInForm;
        const auto refused = sendRaw(m_server->port(), method + ' ' + server::kPasswordResetPath + " HTTP/1.1\r\n"
                                                           + headers + "Content-Length: "
                                                           + QByteArray::number(form.size()) + "\r\n\r\n" + form);
        QCOMPARE(refused.status, httpStatus);
        QCOMPARE(get(m_link).status, 200); // the link still works
        QCOMPARE(signIn(kOldPassword), QStringLiteral("ok"));
    }

    void wrongHostCannotShowTheForm()
    {
        const auto page = get(m_link, "evil.example");
        QCOMPARE(page.status, 403);
        // The refusal must not repeat the code to whoever asked under the wrong name.
        QVERIFY(!page.content.contains(m_code.toLatin1()));
    }

    void aNewerMessageReplacesTheLink()
    {
        // requestReset() overwrites m_link, so the first link is kept here.
        const QString older = m_link;
        requestReset();
        const auto page = get(older);
        // A replaced code is unknown (404), unlike a used or expired one (410).
        QCOMPARE(page.status, 404);
        QVERIFY(page.content.contains("This link is not valid"));
        QCOMPARE(get(m_link).status, 200);
    }

    // Codes cannot be guessed in bulk: after a few unknown ones every code is refused for a while.
    void guessingIsThrottled()
    {
        // Four guesses reach lockAfter, yet each still gets the ordinary 404; the request after
        // them is the first to be locked out.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(get(m_server->origin() + QStringLiteral("/__/auth/reset-password?code=guess%1").arg(i)).status, 404);
        const auto locked = get(m_link);
        QCOMPARE(locked.status, 429);
        QVERIFY(locked.content.contains("Too many attempts. Wait a few minutes and try again."));
        // The lock sits in the account store, not in the page: confirming directly with the right
        // code is refused too.
        QCOMPARE(outcome(m_auth->confirmPasswordReset(m_code, kNewPassword)), QStringLiteral("too-many-requests"));

        // Long enough for the throttle's window to pass, and well within the link's hour.
        m_now = m_now.addSecs(10 * 60);
        QCOMPARE(get(m_link).status, 200);
    }

    // The page closes while the new password is being stored: the password is set, and nothing
    // answers afterwards.
    void destroyedWhileStoring()
    {
        // Hold every thread of the compute pool, so the password's hashing waits until the page is gone. A holder
        // the pool starts only later (its threads were busy with earlier work) still finds its
        // permit, and every holder is let go however the test ends: none outlives the semaphore or
        // keeps the pool, and with it the program's end, waiting.
        QThreadPool *pool = &cloud::computePool();
        const int holders = pool->maxThreadCount();
        auto release = std::make_shared<QSemaphore>();
        bool letGo = false;
        const auto onExit = qScopeGuard([&] {
            if (!letGo)
                release->release(holders);
        });
        for (int i = 0; i < holders; ++i)
            pool->start([release] { release->acquire(); });
        // The form may be served only once every thread is held; with one free, the hashing could
        // finish before the page is destroyed.
        QTRY_COMPARE(pool->activeThreadCount(), holders);

        // A page of the test's own, since the server's could not be destroyed alone; with no HTTP
        // layer before it, the test states fromOwnOrigin itself.
        auto page = std::make_unique<server::PasswordResetPage>(*m_auth);
        bool answered = false;
        page->serve({.method = "POST",
                     .url = QUrl(m_link),
                     .contentType = "application/x-www-form-urlencoded",
                     .fromOwnOrigin = true,
                     .body = "code=" + m_code.toLatin1() + "&password=" + kNewPasswordInForm + "&confirm="
                         + kNewPasswordInForm},
                    [&answered](const server::HttpReply &) { answered = true; });
        page.reset();
        // One permit for each holder, after the page is gone: only now can the hashing start.
        // letGo then keeps the scope guard from releasing a second time.
        release->release(holders);
        letGo = true;
        // Waits with the event loop running until the code counts as used, which shows the
        // password was stored; only then does the missing answer mean anything.
        QTRY_COMPARE(m_auth->checkPasswordResetCode(m_code).status, cloud::ResetCodeStatus::Used);
        QVERIFY(!answered);
        QCOMPARE(signIn(kNewPassword), QStringLiteral("ok"));
    }

    void theServerTellsItsPageWhileItRuns()
    {
        QCOMPARE(m_auth->passwordResetPage(), m_server->origin() + QStringLiteral("/__/auth/reset-password"));
        m_server.reset();
        QVERIFY(m_auth->passwordResetPage().isEmpty()); // later messages carry the code again
    }
};

QTEST_GUILESS_MAIN(TestPasswordResetPage)
#include "test_password_reset_page.moc"
