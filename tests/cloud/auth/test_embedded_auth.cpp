/*
 * Runs the embedded sign-in service against a fresh folder on disk and checks what callers see:
 * returned users, error codes, signals, tokens and the files left behind. The tests drive the
 * service's coroutines either with QCoro::waitFor, where success is expected, or with outcome,
 * which gives "ok" or an error code to compare. Time comes from a clock the tests move by hand, so
 * expiry and lock-outs need no real waiting. Opening the same folder again plays the part of a
 * restart, which shows what was really stored.
 */
#include "cloud/auth_password.h"
#include "cloud/embedded_auth.h"
#include "cloud/work_pools.h"
#include "tests/cloud/auth/task_outcome.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <memory>

using namespace std::chrono_literals;

using test_support::outcome;

namespace {
// Lives at file scope because a Qt message handler is a plain function pointer and cannot carry
// state of its own.
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log << message;
}

// A file that cannot be opened reads as empty, just like a file with nothing in it.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString kAna = QStringLiteral("ana@example.com");
const QString kSecret = QStringLiteral("secret-1");
} // namespace

// Qt Test runs the private slots as tests, calls init before each test and each data row, and
// feeds a slot from the one of the same name ending in _data. The helpers above the slots are
// plain members, so they are not run as tests.
class TestEmbeddedAuth : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // The service's idea of the present. Tests assign to it to let time pass.
    QDateTime m_now;

    // Small limits that the tests' numbers depend on: tokens last 60 s, reset codes 10 minutes,
    // and five failures lock an address. Changing one means reworking the clock steps in the tests
    // that use it.
    cloud::EmbeddedAuthOptions options()
    {
        cloud::EmbeddedAuthOptions o;
        o.passwordIterations = 1000;
        o.idTokenLifetime = 60s;
        o.resetCodeLifetime = 10min;
        o.throttle = {.freeFailures = 2, .lockAfter = 5, .baseDelay = 1ms, .maxDelay = 4ms, .window = 10min};
        // The lambda reads m_now at every call, so moving m_now also changes the time for services
        // that are already open. It captures this, so a service must not outlive the test object.
        o.clock = [this] { return m_now; };
        return o;
    }
    // Each call makes a new service over the same folder; two may be open at once, as when a test
    // looks at what the first one has stored.
    std::unique_ptr<cloud::EmbeddedAuth> open() { return cloud::openEmbeddedAuth(m_dir->path(), options()); }
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
    QStringList outbox() const
    {
        return QDir(path(QStringLiteral("outbox"))).entryList(QDir::Files);
    }
    // Takes the first line that is indented by four spaces and holds a single run of non-space
    // characters, which is how the message sets the code apart. Without such a line the result is
    // an empty string.
    QString resetCodeIn(const QString &file) const
    {
        const auto match = QRegularExpression(QStringLiteral("\n    (\\S+)\n")).match(QString::fromUtf8(readAll(file)));
        return match.captured(1);
    }

private slots:
    void init()
    {
        // Replacing the pointer destroys the previous QTemporaryDir, which deletes its folder, so
        // no accounts, keys or messages carry over from one test or data row to the next.
        m_dir = std::make_unique<QTemporaryDir>();
        m_now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
        g_log.clear();
    }

    void signUpSignInSignOut()
    {
        auto auth = open();
        QSignalSpy state(auth.get(), &cloud::Auth::authStateChanged);
        QVERIFY(!auth->currentUser());

        // The address is trimmed and put in lower case before it is stored, so the returned user
        // carries kAna. Signing up also signs in, which gives the first state signal.
        const cloud::User created = QCoro::waitFor(auth->signUp(QStringLiteral("  Ana@Example.COM "), kSecret));
        QCOMPARE(created.email, kAna);
        QCOMPARE(created.providerIds, QStringList{QStringLiteral("password")});
        QVERIFY(!created.uid.isEmpty());
        QCOMPARE(auth->currentUser(), created);
        QCOMPARE(state.count(), 1);

        auth->signOut();
        QVERIFY(!auth->currentUser());
        QCOMPARE(state.count(), 2);
        auth->signOut(); // already signed out: no change, no signal
        QCOMPARE(state.count(), 2);

        // Moves the clock so that the time of this sign-in differs from that of the sign-up;
        // otherwise the check of lastSignInAt could pass with a stale value.
        m_now = m_now.addSecs(30);
        const cloud::User signedIn = QCoro::waitFor(auth->signIn(QStringLiteral("ANA@example.com "), kSecret));
        QCOMPARE(signedIn.uid, created.uid);
        QCOMPARE(signedIn.lastSignInAt, m_now);
        QCOMPARE(state.count(), 3);
    }

    // Unlike the address, the password keeps its outer spaces: trimming it at either sign-up or
    // sign-in would break one of the two checks.
    void passwordIsUsedExactlyAsTyped()
    {
        auto auth = open();
        QCoro::waitFor(auth->signUp(kAna, QStringLiteral(" pass word ")));
        auth->signOut();
        QCOMPARE(outcome(auth->signIn(kAna, QStringLiteral("pass word"))), QStringLiteral("invalid-credential"));
        QCOMPARE(outcome(auth->signIn(kAna, QStringLiteral(" pass word "))), QStringLiteral("ok"));
    }

    // The code column holds the expected outcome, "ok" included. Rows whose action takes no
    // address or password leave those columns empty.
    void errorCodes_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("code");
        QTest::newRow("sign-up, no at sign") << "signUp" << "not-an-email" << kSecret << "invalid-email";
        QTest::newRow("sign-up, space inside") << "signUp" << "a b@example.com" << kSecret << "invalid-email";
        QTest::newRow("sign-up, no domain dot") << "signUp" << "a@example" << kSecret << "invalid-email";
        // Five characters are refused and six accepted, which together with the next row fixes the
        // minimum length at six.
        QTest::newRow("sign-up, 5 characters") << "signUp" << "new@example.com" << "12345" << "weak-password";
        QTest::newRow("sign-up, 6 characters") << "signUp" << "new@example.com" << "123456" << "ok";
        QTest::newRow("sign-up, address taken in another case") << "signUp" << "ANA@example.com" << kSecret
                                                                << "email-already-in-use";
        QTest::newRow("sign-in, wrong password") << "signIn" << kAna << "secret-2" << "invalid-credential";
        QTest::newRow("sign-in, unknown address") << "signIn" << "bo@example.com" << kSecret << "invalid-credential";
        QTest::newRow("sign-in, disabled account") << "signIn" << "dis@example.com" << kSecret << "user-disabled";
        // The wrong password is reported before the disabled state, so only someone who knows the
        // password learns that the account is disabled.
        QTest::newRow("sign-in, disabled account, wrong password") << "signIn" << "dis@example.com" << "nope-nope"
                                                                   << "invalid-credential";
        QTest::newRow("sign-in, malformed address") << "signIn" << "ana@" << kSecret << "invalid-email";
        QTest::newRow("reset, malformed address") << "reset" << "ana" << QString() << "invalid-email";
        // An unknown address gets the same answer as a known one, so the call does not reveal who
        // has an account. The outbox test checks that no message is written in this case.
        QTest::newRow("reset, unknown address") << "reset" << "bo@example.com" << QString() << "ok";
        QTest::newRow("confirm, unknown code") << "confirm" << QString() << "new-secret" << "invalid-action-code";
        // The empty code is not in the columns: errorCodes recognises this row by its name, so
        // renaming it here means changing the comparison there too.
        QTest::newRow("confirm, empty code") << "confirm" << QString() << "new-secret" << "invalid-action-code";
        QTest::newRow("token, signed out") << "idToken" << QString() << QString() << "no-current-user";
        QTest::newRow("rename, signed out") << "rename" << QString() << QString() << "no-current-user";
        QTest::newRow("delete, signed out") << "delete" << QString() << QString() << "no-current-user";
    }

    void errorCodes()
    {
        QFETCH(QString, action);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, code);
        auto auth = open();
        // Signing up makes the new account the current user, and the next line relies on that to
        // get its uid. Signing up kAna then takes over the session, and the sign-out leaves every
        // row starting signed out with two accounts, one of them disabled.
        QCoro::waitFor(auth->signUp(QStringLiteral("dis@example.com"), kSecret));
        auth->setUserDisabled(auth->currentUser()->uid, true);
        QCoro::waitFor(auth->signUp(kAna, kSecret));
        auth->signOut();

        QString result;
        if (action == QLatin1String("signUp"))
            result = outcome(auth->signUp(email, password));
        else if (action == QLatin1String("signIn"))
            result = outcome(auth->signIn(email, password));
        else if (action == QLatin1String("reset"))
            result = outcome(auth->sendPasswordResetEmail(email));
        else if (action == QLatin1String("confirm"))
            result = outcome(auth->confirmPasswordReset(QTest::currentDataTag() == QByteArray("confirm, empty code")
                                                            ? QString()
                                                            : QStringLiteral("not-a-real-code"),
                                                        password));
        else if (action == QLatin1String("idToken"))
            result = outcome(auth->idToken());
        else if (action == QLatin1String("rename"))
            result = outcome(auth->updateDisplayName(QStringLiteral("Ana")));
        else
            result = outcome(auth->deleteUser());
        QCOMPARE(result, code);
        // A refused sign-up, confirmation or account call must not leave anyone signed in. Rows
        // that expect "ok" are skipped because a successful sign-up does sign in.
        if (code != QLatin1String("ok") && action != QLatin1String("signIn"))
            QVERIFY(!auth->currentUser());
    }

    void tokensExpireAndRenew()
    {
        auto auth = open();
        const auto user = QCoro::waitFor(auth->signUp(kAna, kSecret));
        const QString first = QCoro::waitFor(auth->idToken());
        const auto verified = auth->verifyIdToken(first);
        QVERIFY(verified);
        QCOMPARE(verified->uid, user.uid);
        QCOMPARE(verified->email, kAna);
        QCOMPARE(QCoro::waitFor(auth->idToken()), first); // cached while fresh
        // At 10 s the token still has 50 of its 60 s to run, so the same string comes back.
        m_now = m_now.addSecs(10);
        QCOMPARE(QCoro::waitFor(auth->idToken()), first); // still cached, not signed again
        QCOMPARE(QCoro::waitFor(auth->idToken()), first);

        // Close to its expiry the token is renewed without the caller asking.
        m_now = m_now.addSecs(36);
        // 46 s have passed and the first token has 14 s left, few enough to be replaced. The old
        // one is not revoked by this and still verifies until its own end.
        const QString second = QCoro::waitFor(auth->idToken());
        QVERIFY(second != first);
        QVERIFY(auth->verifyIdToken(first));

        m_now = m_now.addSecs(15); // 61 s after the first was issued
        // The first token ran out at 60 s. The second was issued at 46 s and lasts until 106 s, so
        // at 61 s it is still good.
        QVERIFY(!auth->verifyIdToken(first));
        QVERIFY(auth->verifyIdToken(second));

        // Passing true skips the cached token, although the second one has 45 s left.
        const QString forced = QCoro::waitFor(auth->idToken(true));
        QVERIFY(forced != second);

        QString tampered = forced;
        // Changes one character in the middle to x, or to y if it already was x, so the token is
        // sure to differ from the real one.
        tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == u'x' ? u'y' : u'x';
        QVERIFY(!auth->verifyIdToken(tampered));
        QTemporaryDir other;
        // A service over another, empty folder must refuse the token: tokens are good only for the
        // installation that issued them.
        QVERIFY(!cloud::openEmbeddedAuth(other.path(), options())->verifyIdToken(forced));
    }

    void restartKeepsTheSignIn()
    {
        QString token;
        cloud::User user;
        {
            // The inner scope destroys the first service before the second opens, so the user and
            // the token's validity can only come from the folder.
            auto auth = open();
            user = QCoro::waitFor(auth->signUp(kAna, kSecret));
            token = QCoro::waitFor(auth->idToken());
        }
        {
            auto auth = open();
            QCOMPARE(auth->currentUser(), user);
            QVERIFY(auth->verifyIdToken(token));
            auth->signOut();
        }
        // Signing out must be stored too, or the next start would bring the session back.
        QVERIFY(!open()->currentUser());
    }

    void passwordResetThroughTheOutbox()
    {
        auto auth = open();
        const auto user = QCoro::waitFor(auth->signUp(kAna, kSecret));
        const QString oldToken = QCoro::waitFor(auth->idToken());
        // Shows that the token was good beforehand, so its refusal further down can be put down to
        // the reset.
        QVERIFY(auth->verifyIdToken(oldToken));

        qInstallMessageHandler(captureLog);
        QCoro::waitFor(auth->sendPasswordResetEmail(QStringLiteral("bo@example.com"))); // no account: nothing at all
        QVERIFY(outbox().isEmpty());
        QVERIFY(g_log.isEmpty());
        QCoro::waitFor(auth->sendPasswordResetEmail(QStringLiteral("  ANA@example.com")));
        qInstallMessageHandler(nullptr);

        QCOMPARE(outbox().size(), 1);
        const QString message = path(QStringLiteral("outbox/")) + outbox().first();
        const QString code = resetCodeIn(message);
        // Also catches a message whose layout changed, since resetCodeIn then returns an empty
        // string.
        QVERIFY(code.size() >= 20);
        QVERIFY(readAll(message).startsWith("To: ana@example.com\n"));
        QCOMPARE(g_log.size(), 1);
        QVERIFY(g_log.first().startsWith(QStringLiteral("[auth] Password reset message written to")));
        QVERIFY(g_log.first().contains(outbox().first()));
        // The log may name the message file but must not show the code, because whoever reads the
        // code can set a new password. The account list must not hold it in readable form either.
        QVERIFY(!g_log.first().contains(code));
        QVERIFY(!readAll(path(QStringLiteral("auth/users.json"))).contains(code.toLatin1()));

        // A password that is too short is refused without using up the code: the same code still
        // works two lines below.
        QCOMPARE(outcome(auth->confirmPasswordReset(code, QStringLiteral("short"))), QStringLiteral("weak-password"));
        QSignalSpy state(auth.get(), &cloud::Auth::authStateChanged);
        QCOMPARE(outcome(auth->confirmPasswordReset(code, QStringLiteral("new-secret"))), QStringLiteral("ok"));
        // The reset voids this installation's session and every token issued before it.
        QCOMPARE(state.count(), 1);
        QVERIFY(!auth->currentUser());
        QVERIFY(!auth->verifyIdToken(oldToken));
        // A code works once. The second use is reported as invalid, not expired.
        QCOMPARE(outcome(auth->confirmPasswordReset(code, QStringLiteral("other-secret"))),
                 QStringLiteral("invalid-action-code"));
        QCOMPARE(outcome(auth->signIn(kAna, kSecret)), QStringLiteral("invalid-credential"));
        QCOMPARE(outcome(auth->signIn(kAna, QStringLiteral("new-secret"))), QStringLiteral("ok"));
        // The reset changes the password of the same account, so the uid stays.
        QCOMPARE(auth->currentUser()->uid, user.uid);
    }

    void resetCodeExpires()
    {
        auto auth = open();
        QCoro::waitFor(auth->signUp(kAna, kSecret));
        QCoro::waitFor(auth->sendPasswordResetEmail(kAna));
        const QString code = resetCodeIn(path(QStringLiteral("outbox/")) + outbox().first());
        // Exactly the lifetime of ten minutes: a code is already expired at the moment its time is
        // up.
        m_now = m_now.addSecs(10 * 60);
        QCOMPARE(outcome(auth->confirmPasswordReset(code, QStringLiteral("new-secret"))), QStringLiteral("expired-action-code"));
        // It keeps saying so (the reset page tells an expired link from a used one).
        QCOMPARE(outcome(auth->confirmPasswordReset(code, QStringLiteral("new-secret"))), QStringLiteral("expired-action-code"));
        QCOMPARE(auth->currentUser()->email, kAna); // still signed in with the old password
    }

    void bruteForceIsSlowedThenRefused()
    {
        auto auth = open();
        QCoro::waitFor(auth->signUp(kAna, kSecret));
        auth->signOut();

        for (int i = 0; i < 2; ++i)
            QCOMPARE(outcome(auth->signIn(kAna, QStringLiteral("guess-%1").arg(i))), QStringLiteral("invalid-credential"));
        // Two failures are free, so the third attempt is the first to wait, for the base delay of
        // 1 ms.
        QCOMPARE(auth->throttle().delayBeforeAttempt(kAna, m_now).count(), 1);
        // Brings the count from two failures to five, the number that locks the address. These
        // wrong guesses still get the ordinary error; the refusal starts with the attempt after
        // them.
        for (int i = 2; i < 5; ++i)
            QCOMPARE(outcome(auth->signIn(kAna, QStringLiteral("guess-%1").arg(i))), QStringLiteral("invalid-credential"));
        QVERIFY(auth->throttle().delayBeforeAttempt(kAna, m_now).count() > 1);

        // Locked: even the right password is refused, and an unknown address is locked alike.
        QCOMPARE(outcome(auth->signIn(kAna, kSecret)), QStringLiteral("too-many-requests"));
        // Starts five attempts without waiting for any of them. The empty handlers drop both
        // results and errors.
        for (int i = 0; i < 5; ++i)
            auth->signIn(QStringLiteral("bo@example.com"), kSecret).then([](auto) {}, [](const std::exception &) {});
        // The five attempts may still be running, so the sign-in is repeated until the address is
        // locked. Each repeat is an attempt of its own.
        QTRY_COMPARE(outcome(auth->signIn(QStringLiteral("bo@example.com"), kSecret)), QStringLiteral("too-many-requests"));
        QVERIFY(!auth->currentUser());

        // The throttle's window is ten minutes, so the lock is over by now. After the successful
        // sign-in no delay remains either.
        m_now = m_now.addSecs(10 * 60);
        QCOMPARE(outcome(auth->signIn(kAna, kSecret)), QStringLiteral("ok"));
        QCOMPARE(auth->throttle().delayBeforeAttempt(kAna, m_now).count(), 0);
    }

    void profileChangesAndDeletion()
    {
        auto auth = open();
        const auto user = QCoro::waitFor(auth->signUp(kAna, kSecret));
        // The spies are attached after the sign-up, so its signal is not in their counts.
        QSignalSpy state(auth.get(), &cloud::Auth::authStateChanged);
        QSignalSpy changed(auth.get(), &cloud::Auth::userChanged);

        QCoro::waitFor(auth->updateDisplayName(QStringLiteral("Ana Silva")));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(state.count(), 0);
        // A second service reads the name from the folder while the first is still open, so the
        // change must be stored by the time updateDisplayName finishes.
        QCOMPARE(open()->currentUser()->displayName, QStringLiteral("Ana Silva"));

        const QString token = QCoro::waitFor(auth->idToken());
        QCoro::waitFor(auth->deleteUser());
        QCOMPARE(state.count(), 1);
        QVERIFY(!auth->currentUser());
        QVERIFY(!auth->verifyIdToken(token));
        QVERIFY(!auth->userById(user.uid));
        // A deleted account answers like an address that never had one, and the address is free to
        // be registered again.
        QCOMPARE(outcome(auth->signIn(kAna, kSecret)), QStringLiteral("invalid-credential"));
        QCOMPARE(outcome(auth->signUp(kAna, kSecret)), QStringLiteral("ok"));
    }

    // A server function deletes the account: tokens stop working at once, and the session ends
    // when this installation next asks for a token.
    void deletionByTheServer()
    {
        auto auth = open();
        const auto user = QCoro::waitFor(auth->signUp(kAna, kSecret));
        const QString token = QCoro::waitFor(auth->idToken());
        QVERIFY(auth->verifyIdToken(token)); // verified once: a second look still sees the account
        QSignalSpy state(auth.get(), &cloud::Auth::authStateChanged);
        // Returns whether there was an account to delete, hence true and then false.
        QVERIFY(auth->deleteUserById(user.uid));
        QVERIFY(!auth->deleteUserById(user.uid));
        QVERIFY(!auth->verifyIdToken(token));
        // The deletion does not touch the signed-in user held by this service; no signal is sent
        // until idToken finds the account gone.
        QCOMPARE(auth->currentUser(), user);
        QCOMPARE(state.count(), 0);

        QCOMPARE(outcome(auth->idToken()), QStringLiteral("user-token-expired"));
        QCOMPARE(state.count(), 1);
        QVERIFY(!auth->currentUser());
        // The session is gone from the folder as well, so a restart does not bring the user back.
        QVERIFY(!open()->currentUser());
    }

    void disablingEndsTheSession()
    {
        auto auth = open();
        const auto user = QCoro::waitFor(auth->signUp(kAna, kSecret));
        const QString token = QCoro::waitFor(auth->idToken());
        QVERIFY(auth->verifyIdToken(token));
        auth->setUserDisabled(user.uid, true);
        QVERIFY(!auth->verifyIdToken(token));
        QSignalSpy state(auth.get(), &cloud::Auth::authStateChanged);
        // The clock has not moved, so the token would still be fresh, yet the account is checked
        // before a token is handed out. The code differs from the one for a deleted account.
        QCOMPARE(outcome(auth->idToken()), QStringLiteral("user-disabled"));
        QCOMPARE(state.count(), 1);
        QVERIFY(!auth->currentUser());
    }

    void storedSecretsArePrivate()
    {
        qInstallMessageHandler(captureLog);
        {
            // The service is closed inside this block, while the handler is still installed, so
            // messages logged on closing are captured too.
            auto auth = open();
            QCoro::waitFor(auth->signUp(kAna, kSecret));
            const QString token = QCoro::waitFor(auth->idToken());
            QCOMPARE(outcome(auth->signIn(kAna, QStringLiteral("wrong-one"))), QStringLiteral("invalid-credential"));
            QVERIFY(!g_log.join(u'\n').contains(token));
        }
        qInstallMessageHandler(nullptr);
        QVERIFY(!g_log.join(u'\n').contains(kSecret));
        QVERIFY(!g_log.join(u'\n').contains(QStringLiteral("wrong-one")));

        const QByteArray users = readAll(path(QStringLiteral("auth/users.json")));
        QVERIFY(users.contains("pbkdf2-sha256"));
        QVERIFY(!users.contains(kSecret.toUtf8()));
#ifdef Q_OS_UNIX
        // Qt's permission flags are hexadecimal digits, not the octal ones of chmod: 0x0070 is the
        // group and 0x0007 everyone else. Neither may have any right to these files.
        for (const char *file : {"auth/users.json", "auth/session.json", "auth/signing.key"})
            QCOMPARE(QFile::permissions(path(QString::fromLatin1(file))) & 0x0077, QFileDevice::Permissions());
#endif
    }

    void fullStrengthHashing()
    {
        // Built by hand because options() lowers the iteration count. The text looked for below
        // has no space after the colon, so it also depends on the compact JSON layout.
        cloud::EmbeddedAuthOptions o; // the production iteration count
        o.clock = [this] { return m_now; };
        auto auth = cloud::openEmbeddedAuth(m_dir->path(), o);
        QCoro::waitFor(auth->signUp(kAna, kSecret));
        auth->signOut();
        QCOMPARE(outcome(auth->signIn(kAna, kSecret)), QStringLiteral("ok"));
        QVERIFY(readAll(path(QStringLiteral("auth/users.json"))).contains("\"iterations\":600000"));
    }

    // The stored digest is standard PBKDF2-HMAC-SHA256 (published test vectors), whichever way
    // the crypto library was found: a stored account signs in on any machine.
    void passwordDigestIsStandard_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("1 round") << "password" << QByteArray("salt") << 1
                                 << QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
        QTest::newRow("4096 rounds") << "password" << QByteArray("salt") << 4096
                                     << QByteArray("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
        QTest::newRow("long password and salt")
            << "passwordPASSWORDpassword" << QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt") << 4096
            << QByteArray("348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1");
    }

    // Builds a stored hash from a known digest, so matches has to derive the same bytes from the
    // password, salt and count.
    void passwordDigestIsStandard()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, digest);
        cloud::auth_password::Hash stored;
        stored.salt = salt;
        stored.iterations = iterations;
        stored.digest = QByteArray::fromHex(digest);
        QVERIFY(cloud::auth_password::matches(password, stored));
        // Flips the lowest bit of the first byte, for example 0x12 to 0x13 in the first row. A
        // single wrong bit must be enough to refuse the password.
        stored.digest[0] = char(stored.digest[0] ^ 1);
        QVERIFY(!cloud::auth_password::matches(password, stored));
    }

    // Without the crypto library a hash is derived over the toolkit's HMAC, with the same result.
    void portableDigestIsStandard_data() { passwordDigestIsStandard_data(); }
    void portableDigestIsStandard()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, digest);
        // Asks for 32 bytes, the size of one SHA-256 result, and compares as lower-case hex, the
        // form the rows use.
        QCOMPARE(cloud::auth_password::portableDerive(password.toUtf8(), salt, iterations, 32).toHex(), digest);
    }

    // A key longer than one block of the hash goes on with the next block (the scrypt paper's
    // PBKDF2-HMAC-SHA256 vector of 64 bytes).
    void portableDigestOfTwoBlocks()
    {
        QCOMPARE(cloud::auth_password::portableDerive("passwd", "salt", 1, 64).toHex(),
                 QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
        // Zero rounds give an empty result instead of a key.
        QVERIFY(cloud::auth_password::portableDerive("passwd", "salt", 0, 32).isEmpty());
    }

    // A pool thread gives back the crypto library's state after each hash; the next hash on the
    // same thread must still give the same answers.
    void hashingAfterTheThreadStateWasReleased()
    {
        using namespace cloud::auth_password;
        const Hash stored = hash(kSecret, 1000);
        releaseThreadState();
        QVERIFY(matches(kSecret, stored));
        releaseThreadState();
        QVERIFY(!matches(kSecret + QStringLiteral("x"), stored));
        releaseThreadState();
        const Hash again = hash(kSecret, 1000);
        QCOMPARE(again.digest.size(), stored.digest.size());
        // Each hash gets a new salt, so the two digests cannot be compared with each other; only
        // matches can tell that both belong to the same password.
        QVERIFY(again.salt != stored.salt);
        QVERIFY(matches(kSecret, again));
    }

    void damagedAccountListIsLeftAlone()
    {
        // The list must be in place before the service first opens, so the test creates the auth
        // folder itself.
        QVERIFY(QDir().mkpath(path(QStringLiteral("auth"))));
        QFile file(path(QStringLiteral("auth/users.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"users\": {\"u1\": 4");
        file.close();
        try {
            open();
            QFAIL("opening a damaged account list should fail");
        } catch (const cloud::Error &error) {
            QCOMPARE(error.code(), QStringLiteral("internal"));
            QVERIFY(error.message().contains(QStringLiteral("users.json")));
        }
        // The file must stay byte for byte as it was. Starting over with an empty list would wipe
        // out accounts that might still be recovered.
        QCOMPARE(readAll(path(QStringLiteral("auth/users.json"))), QByteArray("{\"users\": {\"u1\": 4"));
    }

    void destroyedWhileSigningIn()
    {
        auto auth = open();
        QCoro::waitFor(auth->signUp(kAna, kSecret));
        auth->signOut();
        int emitted = 0;
        // Connected after the sign-up and sign-out, so the count covers just the interrupted
        // sign-in.
        connect(auth.get(), &cloud::Auth::authStateChanged, this, [&] { ++emitted; });
        // Hold every thread of the compute pool so the password check cannot finish before the object goes.
        // A holder may start only after this test has returned: each keeps the gate alive.
        const auto poolHeld = std::make_shared<QSemaphore>();
        const int threads = cloud::computePool().maxThreadCount();
        // One holder for each thread the pool may run, so no thread is left over for the password
        // hash.
        for (int i = 0; i < threads; ++i)
            cloud::computePool().start([poolHeld] { poolHeld->acquire(); });
        auto pending = auth->signIn(kAna, kSecret); // suspended while the hash waits for the pool
        auth.reset();
        // One permit for each holder, including any that has not started yet; with fewer, a pool
        // thread would stay blocked.
        poolHeld->release(threads);
        // The task outlives the service and must end with an error of its own instead of going on
        // with the destroyed object. No signal is sent and no session is stored.
        QCOMPARE(outcome(std::move(pending)), QStringLiteral("cancelled"));
        QCOMPARE(emitted, 0);
        QVERIFY(!open()->currentUser());
    }
};

// Provides a main with a QCoreApplication and no GUI, whose event loop the coroutines need. The
// moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestEmbeddedAuth)
#include "test_embedded_auth.moc"
