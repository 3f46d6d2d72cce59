#include "sign_in_fixture.h"

#include "src/app/routes/auth_gate.h"
#include "src/app/routes/app_router_delegate.h"
#include "src/app/shell/app_shell.h"
#include "src/features/accounts/screens/sign_in/create_organisation_screen.h"
#include "src/features/accounts/screens/sign_in/login_screen.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>

// A new user walks from the login screen through sign-up and the first organisation into the
// shell, and back out, on a fresh workspace.
class TestSignInFlow : public QObject {
    Q_OBJECT
private slots:
    void signUpCreateOrganisationShell()
    {
        SignInFixture f;
        AppRouterDelegate router(f.shell);
        router.setInitialLocation(QStringLiteral("/"));
        QStringList stages;
        connect(&f.shell, &ShellController::changed, this, [&] {
            const QString stage = toWire(f.shell.stage());
            if (stages.isEmpty() || stages.last() != stage)
                stages << stage;
        });

        AuthGate gate(f.context);
        gate.resize(1280, 820);
        gate.show();

        LoginScreen *login = nullptr;
        QTRY_VERIFY((login = qobject_cast<LoginScreen *>(gate.page())));
        QTRY_COMPARE(f.shell.stage(), ShellStage::signedOut);
        QCOMPARE(router.location(), QStringLiteral("/login"));

        login->switchTo(AuthMode::signUp);
        QCOMPARE(router.location(), QStringLiteral("/signup"));
        QTest::keyClicks(login->nameInput(), QStringLiteral("Ana Lima"));
        QTest::keyClicks(login->emailInput(), QStringLiteral("Ana@Example.com "));
        QTest::keyClicks(login->passwordInput(), QStringLiteral("secret123"));
        login->consentBox()->setChecked(true);
        QTest::keyClick(login->passwordInput(), Qt::Key_Return);

        CreateOrganisationScreen *create = nullptr;
        QTRY_VERIFY((create = qobject_cast<CreateOrganisationScreen *>(gate.page())));
        QTRY_COMPARE(f.shell.stage(), ShellStage::needsOrganisation);
        QCOMPARE(router.location(), QStringLiteral("/welcome/org"));
        QCOMPARE(f.workspace.auth->currentUser()->email, QStringLiteral("ana@example.com"));

        QTest::keyClicks(create->nameInput(), QStringLiteral("Acme Agency"));
        QTest::keyClick(create->nameInput(), Qt::Key_Return);

        AppShell *appShell = nullptr;
        QTRY_VERIFY((appShell = gate.shell()));
        QTRY_COMPARE(f.shell.stage(), ShellStage::ready);
        QTRY_COMPARE(appShell->currentOrganisation().name, QStringLiteral("Acme Agency"));
        QTRY_COMPARE(f.shell.organisationId(), std::optional<QString>(appShell->currentOrganisation().id));
        QCOMPARE(router.location(), QStringLiteral("/org"));

        // Signing out returns to the login screen with nothing of this user's state left.
        f.shell.selectSettingsGroup(QStringLiteral("billing"));
        QCoro::waitFor(f.authService.signOut());
        QTRY_VERIFY(qobject_cast<LoginScreen *>(gate.page()));
        QTRY_COMPARE(f.shell.stage(), ShellStage::signedOut);
        QVERIFY(!f.shell.organisationId());
        QVERIFY(!f.shell.settingsGroup());
        QCOMPARE(stages, (QStringList{"signedOut", "needsOrganisation", "ready", "signedOut"}));

        // And signing in again goes straight to the shell.
        auto *again = qobject_cast<LoginScreen *>(gate.page());
        QTest::keyClicks(again->emailInput(), QStringLiteral("ana@example.com"));
        QTest::keyClicks(again->passwordInput(), QStringLiteral("secret123"));
        again->submit();
        QTRY_VERIFY(gate.shell());
        QTRY_COMPARE(f.shell.stage(), ShellStage::ready);
    }

    // A user who forgot the password asks for a reset from the login screen. The address stays
    // in its field and is painted again afterwards: the request once freed the field's text
    // (a fault the address sanitizer reports at the latest when the field paints or is cleared).
    void forgotPasswordFromLoginScreen()
    {
        SignInFixture f;
        f.workspace.signUp(QStringLiteral("ana@example.com"));
        f.workspace.auth->signOut();
        const QDir outbox(f.workspace.auth->outboxFolder());
        const auto messages = [&] { return outbox.entryList(QDir::Files).size(); };
        QCOMPARE(messages(), 0);

        AuthGate gate(f.context);
        gate.resize(1280, 820);
        gate.show();
        LoginScreen *login = nullptr;
        QTRY_VERIFY((login = qobject_cast<LoginScreen *>(gate.page())));
        login->switchTo(AuthMode::forgot);
        QTest::keyClicks(login->emailInput(), QStringLiteral("ana@example.com"));
        QTest::keyClick(login->emailInput(), Qt::Key_Return);

        QTRY_VERIFY(f.authController.notice().contains(QStringLiteral("ana@example.com")));
        QVERIFY(!f.authController.busy());
        QVERIFY(f.authController.error().isEmpty());
        QTRY_COMPARE(messages(), 1);
        QCOMPARE(login->emailInput()->text(), QStringLiteral("ana@example.com"));
        QVERIFY(!gate.grab().isNull());

        // A second request for the same address works the same way.
        f.authController.clearNotice();
        QTest::keyClick(login->emailInput(), Qt::Key_Return);
        QTRY_VERIFY(f.authController.notice().contains(QStringLiteral("ana@example.com")));
        QVERIFY(!f.authController.busy());
        QCOMPARE(login->emailInput()->text(), QStringLiteral("ana@example.com"));
        login->emailInput()->clear();
        QTest::keyClicks(login->emailInput(), QStringLiteral("ben@example.com"));
        QVERIFY(!gate.grab().isNull());
    }
};

QTEST_MAIN(TestSignInFlow)
#include "test_sign_in_flow.moc"
