#include "sign_in_fixture.h"

#include "src/design/brisko_button.h"
#include "src/features/accounts/screens/sign_in/login_screen.h"
#include "src/features/accounts/screens/sign_in/login_validation.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(AuthMode)

class TestLoginScreen : public QObject {
    Q_OBJECT
private slots:
    void email_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "" << "Please enter your email";
        QTest::newRow("spaces only") << "   " << "Please enter your email";
        QTest::newRow("no at sign") << "ana.example.com" << "Enter a valid email address";
        QTest::newRow("starts with at sign") << "@example.com" << "Enter a valid email address";
        QTest::newRow("no dot after the at sign") << "ana.b@example" << "Enter a valid email address";
        QTest::newRow("ends with a dot") << "ana@example.com." << "Enter a valid email address";
        QTest::newRow("spaces around") << "  ana@example.com  " << "";
        QTest::newRow("dot right after the at sign") << "ana@.com" << "";
    }
    void email()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QCOMPARE(login_validation::email(text).value_or(QString()), message);
    }

    void password_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<AuthMode>("mode");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty sign in") << "" << AuthMode::signIn << "Please enter a password";
        QTest::newRow("short sign in passes") << "abc" << AuthMode::signIn << "";
        QTest::newRow("short sign up") << "abc" << AuthMode::signUp << "Use at least 6 characters";
        QTest::newRow("six spaces count") << "      " << AuthMode::signUp << "";
    }
    void password()
    {
        QFETCH(QString, text);
        QFETCH(AuthMode, mode);
        QFETCH(QString, message);
        QCOMPARE(login_validation::password(text, mode).value_or(QString()), message);
        QCOMPARE(login_validation::name(QStringLiteral("  ")), std::optional<QString>(QStringLiteral("Please enter your name")));
    }

    void heroOnlyInWideWindows()
    {
        SignInFixture f;
        LoginScreen screen(f.authController, f.shell);
        screen.resize(899, 700);
        screen.show();
        QVERIFY(screen.heroPanel()->isHidden());
        QVERIFY(screen.formLockup()->isVisible());
        screen.resize(900, 700);
        QTRY_VERIFY(screen.heroPanel()->isVisible());
        QVERIFY(screen.formLockup()->isHidden());
    }

    void fieldsKeepTheirFullHeightInEveryMode()
    {
        SignInFixture f;
        LoginScreen screen(f.authController, f.shell);
        screen.resize(1280, 780);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        for (AuthMode mode : {AuthMode::signUp, AuthMode::forgot, AuthMode::signIn, AuthMode::signUp}) {
            screen.switchTo(mode);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            for (QLineEdit *input : {screen.emailInput()}) {
                QVERIFY2(input->height() >= 38, qPrintable(QString::number(input->height())));
                // The whole box is inside its field (nothing cut off at the bottom).
                const QRect inField = QRect(input->mapTo(input->parentWidget(), QPoint()), input->size());
                QVERIFY2(input->parentWidget()->rect().contains(inField),
                         qPrintable(QStringLiteral("mode %1: field %2 high, box ends at %3")
                                        .arg(int(mode)).arg(input->parentWidget()->height()).arg(inField.bottom())));
            }
        }
    }

    void validationOnlyOnSubmitAndForTheModesFields()
    {
        SignInFixture f;
        LoginScreen screen(f.authController, f.shell);
        screen.show();
        QTest::keyClicks(screen.emailInput(), QStringLiteral("bad"));
        QVERIFY(screen.validationMessages().isEmpty());
        screen.submit();
        QCOMPARE(screen.validationMessages(), (QStringList{"Enter a valid email address", "Please enter a password"}));

        screen.switchTo(AuthMode::signUp);
        QVERIFY(screen.validationMessages().isEmpty());
        screen.submit();
        QCOMPARE(screen.validationMessages(),
                 (QStringList{"Please enter your name", "Enter a valid email address", "Please enter a password"}));
        QVERIFY(!f.authController.busy());
    }

    void enterInEmailField()
    {
        SignInFixture f;
        LoginScreen screen(f.authController, f.shell);
        screen.show();
        screen.activateWindow();
        screen.emailInput()->setFocus();
        QTest::keyClicks(screen.emailInput(), QStringLiteral("ana@example.com"));
        QTest::keyClick(screen.emailInput(), Qt::Key_Return);
        QCOMPARE(screen.focusWidget(), screen.passwordInput());
        QVERIFY(!f.authController.busy());

        // In forgot mode Enter in the e-mail field submits: with an invalid address that shows
        // the message (a valid one would start the reset).
        screen.switchTo(AuthMode::forgot);
        screen.emailInput()->setText(QStringLiteral("ana@"));
        screen.emailInput()->setFocus();
        QTest::keyClick(screen.emailInput(), Qt::Key_Return);
        QCOMPARE(screen.validationMessages(), QStringList{"Enter a valid email address"});
    }

    // Enter pressed again while a sign-up runs must not start a second one, which would
    // report "email-already-in-use" after the first succeeded.
    void submitsOnceWhileBusy()
    {
        SignInFixture f;
        f.shell.setAuthMode(AuthMode::signUp);
        LoginScreen screen(f.authController, f.shell);
        screen.show();
        screen.nameInput()->setText(QStringLiteral("Ana Lima"));
        screen.emailInput()->setText(QStringLiteral("ana@example.com"));
        screen.passwordInput()->setText(QStringLiteral("secret123"));
        screen.consentBox()->setChecked(true);
        QSignalSpy changes(&f.authController, &AuthController::changed);
        QTest::keyClick(screen.passwordInput(), Qt::Key_Return);
        QTest::keyClick(screen.passwordInput(), Qt::Key_Return);
        screen.submit();
        QTRY_VERIFY(f.workspace.auth->currentUser().has_value());
        QTRY_VERIFY(!f.authController.busy());
        QCOMPARE(f.authController.error(), QString());
        QCOMPARE(changes.size(), 2); // one run: busy, then done
    }

    void modeSwitchKeepsErrorAndConsent()
    {
        SignInFixture f;
        LoginScreen screen(f.authController, f.shell);
        screen.show();
        screen.emailInput()->setText(QStringLiteral("nobody@example.com"));
        screen.passwordInput()->setText(QStringLiteral("wrong-password"));
        screen.submit();
        QTRY_VERIFY(!f.authController.busy());
        const QString error = f.authController.error();
        QVERIFY(!error.isEmpty());

        screen.switchTo(AuthMode::signUp);
        QCOMPARE(f.shell.authMode(), AuthMode::signUp);
        QCOMPARE(f.authController.error(), error);
        QVERIFY(screen.passwordHidden());
        screen.consentBox()->setChecked(true);
        screen.switchTo(AuthMode::signIn);
        screen.switchTo(AuthMode::signUp);
        QVERIFY(screen.consentBox()->isChecked());
    }

    void unticedConsentIsRefusedByTheController()
    {
        SignInFixture f;
        f.shell.setAuthMode(AuthMode::signUp);
        LoginScreen screen(f.authController, f.shell);
        screen.show();
        screen.nameInput()->setText(QStringLiteral("Ana"));
        screen.emailInput()->setText(QStringLiteral("ana@example.com"));
        screen.passwordInput()->setText(QStringLiteral("secret123"));
        QVERIFY(screen.submitButton()->isEnabled());
        screen.submit();
        QTRY_VERIFY(!f.authController.busy());
        QCOMPARE(f.authController.error(), QStringLiteral("Accept the Terms of Service and Privacy Policy to continue."));
        QVERIFY(!f.workspace.auth->currentUser());
    }
};

QTEST_MAIN(TestLoginScreen)
#include "test_login_screen.moc"
