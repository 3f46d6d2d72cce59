/*
 * Drives AuthController and AuthService against an AccountsWorkspace, whose accounts, documents
 * and refused writes the tests set up and read back directly. The service is built on the
 * workspace's fb and the controller on the service, so they have to be declared in that order and
 * are destroyed in the reverse one. Controller actions are coroutines that awaitTask runs to their
 * bool result; the tests then look at error(), notice(), busy() and the number of changed signals.
 * The last test leaves the controller out and listens to the service's auth state.
 */
#include "accounts_workspace.h"

#include "src/features/accounts/controllers/auth_controller.h"
#include "src/features/accounts/services/auth_service.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QDir>
#include <QTest>

namespace {

// Suspends for 20 ms before it answers, which leaves destroyedMidFlightChangesNothing a stretch of
// time in which signIn is waiting for its probe. The result keeps its default values.
QCoro::Task<AuthController::KeychainHealth> slowHealthyProbe()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    co_return AuthController::KeychainHealth{};
}

// Answers without suspending. The userMessage is the text refusedCredentialStoreStopsTheAction
// expects to find unchanged in controller.error().
QCoro::Task<AuthController::KeychainHealth> refusingProbe()
{
    co_return AuthController::KeychainHealth{.usable = false,
                                             .userMessage = QStringLiteral("The credential store refused."),
                                             .diagnostics = QStringLiteral("keychain probe: ok=false")};
}

} // namespace

// Qt Test runs the private slots in the order of declaration and calls failures() once for each
// row of failures_data(). Each test builds a workspace of its own, so no account or document
// carries over to the next one.
class TestAuthController : public QObject {
    Q_OBJECT
private slots:
    void signInUsesTrimmedLowerCaseAddressAndPasswordAsTyped();
    void failures_data();
    void failures();
    void registerWritesTheProfile();
    void registerWithoutConsentCallsNothing();
    void failedProfileWriteUndoesTheAccount();
    void passwordResetNeverTellsWhetherAnAccountExists();
    void clearNoticeNotifiesOnlyWhenSet();
    void refusedCredentialStoreStopsTheAction();
    void destroyedMidFlightChangesNothing();
    void authStateWatchDeliversCurrentUserAndChanges();
};

void TestAuthController::signInUsesTrimmedLowerCaseAddressAndPasswordAsTyped()
{
    // The outer spaces are part of the stored password. Signing out afterwards makes sure that the
    // currentUser() checked below comes from the controller's sign-in and not from signUp.
    AccountsWorkspace w;
    awaitTask(w.auth->signUp(QStringLiteral("ann@example.com"), QStringLiteral(" pass word ")));
    w.auth->signOut();
    AuthService service(*w.fb);
    AuthController controller(service);
    QSignalSpy changed(&controller, &AuthController::changed);

    // The two attempts belong together. This one would succeed if the stored password had lost its
    // outer spaces, and the next one would fail if only the typed password lost them.
    QVERIFY(!awaitTask(controller.signIn(QStringLiteral("ann@example.com"), QStringLiteral("pass word"))));
    QVERIFY(awaitTask(controller.signIn(QStringLiteral("  ANN@Example.COM "), QStringLiteral(" pass word "))));
    QCOMPARE(service.currentUser()->email, QStringLiteral("ann@example.com"));
    QVERIFY(!controller.busy());
    QVERIFY(controller.error().isEmpty());
    // The first attempt sets an error and the second removes it, yet neither adds a signal of its
    // own: 2 attempts with 2 signals each make 4.
    QCOMPARE(changed.count(), 4); // busy on and off, twice
}

// Each row holds one refused call and the exact sentence the user gets. A wrong password and an
// unknown address share a sentence, so a failed sign-in does not tell which of the two it was. Qt
// Test stores a plain literal streamed into a row as a QString, which is why the literals fit the
// QString columns.
void TestAuthController::failures_data()
{
    QTest::addColumn<bool>("registering");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("sign-in, wrong password") << false << "ann@example.com" << "nope1234" << "Incorrect email or password.";
    QTest::newRow("sign-in, unknown address") << false << "bob@example.com" << "secret123" << "Incorrect email or password.";
    QTest::newRow("sign-in, malformed address") << false << "ann-at-example" << "secret123" << "That email address looks invalid.";
    QTest::newRow("sign-up, taken") << true << "ann@example.com" << "secret123" << "An account already exists for that email.";
    // Five characters, one short of the six that the sentence asks for.
    QTest::newRow("sign-up, weak") << true << "bob@example.com" << "12345" << "Please choose a stronger password (at least 6 characters).";
    QTest::newRow("sign-up, malformed") << true << "bob" << "secret123" << "That email address looks invalid.";
}

void TestAuthController::failures()
{
    QFETCH(bool, registering);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, sentence);
    AccountsWorkspace w;
    // Gives the "taken" and "wrong password" rows an account to run into. The sign-out after it
    // lets the later currentUser() check show that the failed call signed nobody in.
    w.signUp(QStringLiteral("ann@example.com"));
    w.auth->signOut();
    AuthService service(*w.fb);
    AuthController controller(service);
    // Consent is passed as true, so a refused registration comes from the address or the password
    // and not from the consent check.
    const bool ok = registering ? awaitTask(controller.registerAccount(true, QStringLiteral("Bob"), email, password))
                                : awaitTask(controller.signIn(email, password));
    QVERIFY(!ok);
    QCOMPARE(controller.error(), sentence);
    QVERIFY(!controller.busy());
    // An ordinary refusal must not be reported as a credential store problem; only the sentence is
    // set.
    QVERIFY(!controller.keychainProblem());
    QVERIFY(!service.currentUser());

    // Sign-out forgets the sentence, so the next user never sees it.
    QSignalSpy changed(&controller, &AuthController::changed);
    controller.clearMessages();
    QVERIFY(controller.error().isEmpty());
    QCOMPARE(changed.size(), 1);
    // Nothing is left to clear, so the second call has to stay silent and the count remains 1.
    controller.clearMessages();
    QCOMPARE(changed.size(), 1);
}

// One registration has to leave a signed-in account and a users/<uid> document that agree with
// each other. The name and the address are typed with spaces around them to show that both places
// hold the trimmed form.
void TestAuthController::registerWritesTheProfile()
{
    AccountsWorkspace w;
    AuthService service(*w.fb);
    AuthController controller(service);
    QVERIFY(awaitTask(controller.registerAccount(true, QStringLiteral("  Ann Lee "), QStringLiteral(" Ann@Example.com "),
                                                      QStringLiteral(" secret123"))));
    // Dereferencing is fine here because a failed QVERIFY returns from the test. The user is
    // copied, so the uid and name do not depend on the session.
    const cloud::User user = *service.currentUser();
    QCOMPARE(user.displayName, QStringLiteral("Ann Lee"));
    const cloud::DocumentSnapshot profile = w.db->doc(QStringLiteral("users/") + user.uid).getNow();
    QVERIFY(profile.exists());
    QCOMPARE(profile.get("email").toString(), QStringLiteral("ann@example.com"));
    QCOMPARE(profile.get("displayName").toString(), QStringLiteral("Ann Lee"));
    QCOMPARE(profile.get("legalAcceptedVersion").toString(), QStringLiteral("2026-09-10"));
    // The test cannot know the instant itself, so it compares the two fields with each other:
    // registration and acceptance have to carry the same time.
    QCOMPARE(profile.get("createdAt"), profile.get("legalAcceptedAt"));
    QCOMPARE(profile.get("aiUsage.reportModel").toString(), QStringLiteral("claude-haiku-4-5-20251001"));
    // The password is used as typed, leading space included.
    w.auth->signOut();
    QVERIFY(awaitTask(controller.signIn(QStringLiteral("ann@example.com"), QStringLiteral(" secret123"))));
}

void TestAuthController::registerWithoutConsentCallsNothing()
{
    AccountsWorkspace w;
    AuthService service(*w.fb);
    AuthController controller(service);
    // Puts a notice in place first, so that the test can see whether the refused registration
    // leaves it alone.
    QVERIFY(awaitTask(controller.sendPasswordReset(QStringLiteral("x@example.com"))));
    const QString notice = controller.notice();
    QVERIFY(!notice.isEmpty());
    QSignalSpy changed(&controller, &AuthController::changed);

    QVERIFY(!awaitTask(controller.registerAccount(false, QStringLiteral("Bob"), QStringLiteral("bob@example.com"),
                                                       QStringLiteral("secret123"))));
    QCOMPARE(controller.error(), QStringLiteral("Accept the Terms of Service and Privacy Policy to continue."));
    QCOMPARE(controller.notice(), notice);
    QVERIFY(!controller.busy());
    // One signal, for the error appearing. An action that had begun its work would have raised one
    // for busy going on and another for it going off.
    QCOMPARE(changed.count(), 1);
    QVERIFY(!w.auth->userByEmail(QStringLiteral("bob@example.com")));
    // A direct caller of the service is refused too.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, awaitTask(service.registerAccount(
        false, QStringLiteral("Bob"), QStringLiteral("bob@example.com"), QStringLiteral("secret123"))));
}

// The profile's path contains the uid, so the account has to exist before the profile can be
// written. When that second step is refused, the first has to be taken back.
void TestAuthController::failedProfileWriteUndoesTheAccount()
{
    AccountsWorkspace w;
    AuthService service(*w.fb);
    AuthController controller(service);
    // Makes the backend refuse commits that write to this collection until the name is cleared
    // again, which the second half of the test does.
    w.backend->refuseWritesTo = QStringLiteral("users");
    QVERIFY(!awaitTask(controller.registerAccount(true, QStringLiteral("Ann"), QStringLiteral("ann@example.com"),
                                                       QStringLiteral("secret123"))));
    // Shows that the profile write was reached and tried once. Without this check, a registration
    // that failed before creating an account would pass the rest of the test too.
    QCOMPARE(w.backend->refusedCommits, 1);
    QCOMPARE(controller.error(), QStringLiteral("Something went wrong. Please try again."));
    QVERIFY(!controller.busy());
    QVERIFY(!w.auth->userByEmail(QStringLiteral("ann@example.com")));
    QVERIFY(!service.currentUser());

    // Trying again works: the address was not left taken by an account without a profile.
    w.backend->refuseWritesTo.clear();
    QVERIFY(awaitTask(controller.registerAccount(true, QStringLiteral("Ann"), QStringLiteral("ann@example.com"),
                                                      QStringLiteral("secret123"))));
    QVERIFY(w.db->doc(QStringLiteral("users/") + service.currentUser()->uid).getNow().exists());
}

void TestAuthController::passwordResetNeverTellsWhetherAnAccountExists()
{
    AccountsWorkspace w;
    w.signUp(QStringLiteral("ann@example.com"));
    w.auth->signOut();
    // The embedded workspace names its outbox, as the application's does.
    w.auth->setProperty(AuthService::mailOutboxProperty, w.auth->outboxFolder());
    AuthService service(*w.fb);
    AuthController controller(service);
    for (const QString &typed : {QStringLiteral("  Nobody@Example.com "), QStringLiteral(" ANN@example.com")}) {
        QVERIFY(awaitTask(controller.sendPasswordReset(typed)));
        // This workspace sends no e-mail: the notice names the folder the message is in.
        QCOMPARE(controller.notice(), QStringLiteral("If an account exists for ") + typed.trimmed()
                                          + QStringLiteral(", a reset link is on its way. This workspace sends no e-mail: "
                                                           "open the message in ")
                                          + QDir::toNativeSeparators(w.auth->outboxFolder()) + QLatin1Char('.'));
        QVERIFY(controller.error().isEmpty());
        QVERIFY(!controller.busy());
    }
    // The outbox is set in this workspace, so the wording for real e-mail is checked by calling
    // resetNotice directly without a folder.
    QCOMPARE(AuthController::resetNotice(QStringLiteral("ann@example.com"), std::nullopt),
             QStringLiteral("If an account exists for ann@example.com, a reset link is on its way. Check your inbox — and "
                            "the spam folder."));
    // A malformed address may be refused openly, since that says nothing about accounts. The
    // notice left by the loop has to go, or it would stand beside the error.
    QVERIFY(!awaitTask(controller.sendPasswordReset(QStringLiteral("not an address"))));
    QCOMPARE(controller.error(), QStringLiteral("That email address looks invalid."));
    QVERIFY(controller.notice().isEmpty());
}

void TestAuthController::clearNoticeNotifiesOnlyWhenSet()
{
    AccountsWorkspace w;
    AuthService service(*w.fb);
    AuthController controller(service);
    QSignalSpy changed(&controller, &AuthController::changed);
    controller.clearNotice();
    QCOMPARE(changed.count(), 0);
    QVERIFY(awaitTask(controller.sendPasswordReset(QStringLiteral("a@example.com"))));
    // Forgets the signals raised by the reset request, so that the count of 1 belongs to
    // clearNotice alone.
    changed.clear();
    controller.clearNotice();
    QCOMPARE(changed.count(), 1);
    QVERIFY(controller.notice().isEmpty());
}

void TestAuthController::refusedCredentialStoreStopsTheAction()
{
    AccountsWorkspace w;
    w.signUp(QStringLiteral("ann@example.com"));
    w.auth->signOut();
    AuthService service(*w.fb);
    AuthController controller(service);
    // With this probe set, signIn has to stop before it reaches the accounts: no user is signed in
    // and the probe's own sentence becomes the error.
    controller.setKeychainProbe(&refusingProbe);
    QVERIFY(!awaitTask(controller.signIn(QStringLiteral("ann@example.com"), QStringLiteral("secret123"))));
    QCOMPARE(controller.error(), QStringLiteral("The credential store refused."));
    QVERIFY(controller.keychainProblem());
    QVERIFY(!controller.busy());
    QVERIFY(!service.currentUser());
    // The password reset does not ask the store.
    QVERIFY(awaitTask(controller.sendPasswordReset(QStringLiteral("ann@example.com"))));
    // The flag describes the latest action. The refusing probe is still set, but a reset that went
    // through leaves no problem behind.
    QVERIFY(!controller.keychainProblem());
}

void TestAuthController::destroyedMidFlightChangesNothing()
{
    AccountsWorkspace w;
    w.signUp(QStringLiteral("ann@example.com"));
    w.auth->signOut();
    AuthService service(*w.fb);
    // Held by a plain pointer without a parent, because the test itself deletes it while signIn is
    // still waiting.
    auto *controller = new AuthController(service);
    controller->setKeychainProbe(&slowHealthyProbe);
    int changes = 0;
    connect(controller, &AuthController::changed, this, [&changes] { ++changes; });
    // A QCoro task starts running when it is called, so signIn has already announced busy and is
    // waiting in the 20 ms probe when it returns here. That is the one change counted below.
    auto pending = controller->signIn(QStringLiteral("ann@example.com"), QStringLiteral("secret123"));
    QCOMPARE(changes, 1);
    delete controller;
    // The coroutine outlives its controller: it must still finish, report false and raise no
    // further signal. QCoro tasks can only be moved, hence std::move.
    QVERIFY(!awaitTask(std::move(pending)));
    QCOMPARE(changes, 1);
    QVERIFY(!service.currentUser()); // the action never started
}

void TestAuthController::authStateWatchDeliversCurrentUserAndChanges()
{
    AccountsWorkspace w;
    AuthService service(*w.fb);
    QList<QString> seen;
    {
        // The callback writes to seen by reference. The list is declared outside the block, so it
        // outlives the registration, which ends with the block.
        cloud::ListenerRegistration watch = service.watchAuthState([&seen](const std::optional<cloud::User> &user) {
            seen << (user ? user->email : QStringLiteral("-"));
        });
        // "-" stands for nobody signed in. Waiting for this first delivery before signing up
        // matters, as the watch could otherwise start with Ann already present and the sequence
        // would be shorter.
        QTRY_COMPARE(seen, QList<QString>{QStringLiteral("-")});
        w.signUp(QStringLiteral("ann@example.com"));
        awaitTask(service.signOut());
        QTRY_COMPARE(seen.size(), 3);
        QCOMPARE(seen, (QList<QString>{"-", "ann@example.com", "-"}));
    }
    // The registration is gone by now. This sign-in would have been a fourth entry, and the short
    // wait gives a late delivery the chance to show up.
    w.signInAs(QStringLiteral("ann@example.com"));
    QTest::qWait(10);
    QCOMPARE(seen.size(), 3);
}

// Runs without a GUI application, as no widget is used, but with the event loop that the timers
// and awaited tasks need. The .moc include below is required because the Q_OBJECT class is
// declared in this source file.
QTEST_GUILESS_MAIN(TestAuthController)
#include "test_auth_controller.moc"
