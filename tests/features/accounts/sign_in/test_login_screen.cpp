/*
 * Checks the login screen in its three modes (sign in, sign up, forgotten password), together with
 * the plain functions that validate its fields. A submit passes two gates: the screen validates
 * the fields of the current mode and shows messages, and only then does the auth controller run,
 * which reports through busy(), error() and its changed signal. The tests watch both gates, so a
 * refused field must leave the controller idle. The layout cases measure real geometry, so they
 * show the window and let layout events run first.
 */
#include "sign_in_fixture.h"

#include "src/design/brisko_button.h"
#include "src/features/accounts/screens/sign_in/login_screen.h"
#include "src/features/accounts/screens/sign_in/login_validation.h"

#include "src/core/platform/app_icon.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/rolling_number.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

// Qt Test keeps the values of a data column by their meta type, so the enum is declared as one
// before it is used in addColumn and QFETCH.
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
        // The one dot stands before the at sign, so the search for a dot has to begin after it.
        QTest::newRow("no dot after the at sign") << "ana.b@example" << "Enter a valid email address";
        QTest::newRow("ends with a dot") << "ana@example.com." << "Enter a valid email address";
        QTest::newRow("spaces around") << "  ana@example.com  " << "";
        // Accepted: the check asks only for something before the at sign, a dot after it and no
        // dot at the end. It does not look at whether the domain makes sense.
        QTest::newRow("dot right after the at sign") << "ana@.com" << "";
    }
    void email()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        // No message comes back as an empty optional, which value_or turns into "". An empty
        // message column therefore means that the text is accepted.
        QCOMPARE(login_validation::email(text).value_or(QString()), message);
    }

    void password_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<AuthMode>("mode");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty sign in") << "" << AuthMode::signIn << "Please enter a password";
        // The minimum length applies to a new password only. When signing in, anything that is not
        // empty is passed on.
        QTest::newRow("short sign in passes") << "abc" << AuthMode::signIn << "";
        QTest::newRow("short sign up") << "abc" << AuthMode::signUp << "Use at least 6 characters";
        // Passwords are not trimmed: six spaces are six characters, while a name or e-mail of
        // spaces counts as empty.
        QTest::newRow("six spaces count") << "      " << AuthMode::signUp << "";
    }
    void password()
    {
        QFETCH(QString, text);
        QFETCH(AuthMode, mode);
        QFETCH(QString, message);
        QCOMPARE(login_validation::password(text, mode).value_or(QString()), message);
        // Does not depend on the row, so it simply runs again with each of them.
        QCOMPARE(login_validation::name(QStringLiteral("  ")), std::optional<QString>(QStringLiteral("Please enter your name")));
    }

    void heroOnlyInWideWindows()
    {
        SignInFixture f;
        LoginScreen screen(f.authController);
        // The step lies between 899 and 900 pixels. The brand shows in one place at a time: in the
        // form below it, in the hero panel from 900 up.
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
        LoginScreen screen(f.authController);
        screen.resize(1280, 780);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // Sign up comes at both ends, so the form is also measured after it has shrunk to the
        // shorter modes and grown back.
        for (AuthMode mode : {AuthMode::signUp, AuthMode::forgot, AuthMode::signIn, AuthMode::signUp}) {
            screen.switchTo(mode);
            QCoreApplication::processEvents();
            // A second round, because handling the first layout events can post new ones.
            QCoreApplication::processEvents();
            // The e-mail box (the editor's parent) is whole and inside its field: nothing cut off.
            QWidget *box = screen.emailInput()->parentWidget();
            // Relies on how the field is nested: the editor lies in its box, and the box in the
            // field.
            QWidget *field = box->parentWidget();
            QVERIFY2(box->height() >= 38, qPrintable(QString::number(box->height())));
            const QRect inField = QRect(box->mapTo(field, QPoint()), box->size());
            // The box can keep its height and still stick out of a field that was squeezed, so
            // both the height and the containment are checked.
            QVERIFY2(field->rect().contains(inField),
                     qPrintable(QStringLiteral("mode %1: field %2 high, box ends at %3")
                                    .arg(int(mode)).arg(field->height()).arg(inField.bottom())));
        }
    }

    // The show-password button sits beside the typed text from the first frame on, and stays
    // there when the window is resized and after toggling.
    void revealButtonNeverCoversThePassword()
    {
        SignInFixture f;
        LoginScreen screen(f.authController);
        screen.resize(1280, 820);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QCoreApplication::processEvents();
        // Runs at each stage, with when naming the stage in the failure text. A failing check
        // leaves only the lambda, so the later stages still run.
        const auto check = [&screen](const char *when) {
            QLineEdit *text = screen.passwordInput();
            QWidget *reveal = screen.revealButton();
            QVERIFY2(reveal->isVisible(), when);
            QWidget *box = text->parentWidget();
            // Both rectangles are mapped into the box, since positions can only be compared in one
            // coordinate system.
            const QRect textArea(text->mapTo(box, QPoint()), text->size());
            const QRect button(reveal->mapTo(box, QPoint()), reveal->size());
            QVERIFY2(!textArea.intersects(button), qPrintable(QStringLiteral("%1: text %2..%3, button %4..%5").arg(QLatin1String(when))
                                                                  .arg(textArea.left()).arg(textArea.right())
                                                                  .arg(button.left()).arg(button.right())));
            QVERIFY2(box->rect().contains(button), when);
            // Without this, a text area squeezed to almost nothing would also pass as not
            // overlapping.
            QVERIFY2(textArea.width() > 200, when);
        };
        check("fresh start");
        // The typed password shows as light bullets, not the toolkit's heavy circles.
        QStyleOptionFrame frame;
        frame.initFrom(screen.passwordInput());
        // Asks the style that is set on this very widget, since the bullet comes from a style
        // hint. The hint is the character's code, and 0x2022 is the Unicode bullet.
        QCOMPARE(screen.passwordInput()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &frame, screen.passwordInput()),
                 0x2022);
        screen.resize(940, 620);
        QCoreApplication::processEvents();
        check("narrow window");
        QTest::mouseClick(screen.revealButton(), Qt::LeftButton);
        // One click turns the hidden text into plain text, and the tooltip then names the opposite
        // action.
        QCOMPARE(screen.passwordInput()->echoMode(), QLineEdit::Normal);
        QCOMPARE(screen.revealButton()->toolTip(), QStringLiteral("Hide password"));
        check("shown");
    }

    // The brand mark beside the word is the application's icon, drawn the same way.
    void lockupShowsTheApplicationIcon()
    {
        SignInFixture f;
        LoginScreen screen(f.authController);
        // One pixel below the width at which the hero panel takes over, so the mark in the form is
        // on show.
        screen.resize(899, 700);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto *mark = screen.formLockup()->findChild<BrandMark *>();
        QVERIFY(mark);
        QImage shown = mark->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        shown.setDevicePixelRatio(1);
        const QImage icon = AppIcon::image(mark->width());
        QCOMPARE(shown.size(), icon.size());
        // Counts only pixels where the icon is fully opaque. At its soft edges the page behind the
        // mark blends in, so those colours cannot match the bare icon.
        int differing = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                differing += qAlpha(icon.pixel(x, y)) == 255 && shown.pixel(x, y) != icon.pixel(x, y);
        QCOMPARE(differing, 0);
    }

    void validationOnlyOnSubmitAndForTheModesFields()
    {
        SignInFixture f;
        LoginScreen screen(f.authController);
        screen.show();
        QTest::keyClicks(screen.emailInput(), QStringLiteral("bad"));
        // Typing an invalid address shows nothing yet; the messages wait for a submit.
        QVERIFY(screen.validationMessages().isEmpty());
        screen.submit();
        // The messages come in the order of the fields. The empty name is not reported, because
        // sign in has no name field.
        QCOMPARE(screen.validationMessages(), (QStringList{"Enter a valid email address", "Please enter a password"}));

        screen.switchTo(AuthMode::signUp);
        // Changing the mode clears the messages but not the text: "bad" is still in the field and
        // is refused again by the next submit.
        QVERIFY(screen.validationMessages().isEmpty());
        screen.submit();
        QCOMPARE(screen.validationMessages(),
                 (QStringList{"Please enter your name", "Enter a valid email address", "Please enter a password"}));
        QVERIFY(!f.authController.busy());
    }

    void enterInEmailField()
    {
        SignInFixture f;
        LoginScreen screen(f.authController);
        screen.show();
        screen.activateWindow();
        screen.emailInput()->setFocus();
        QTest::keyClicks(screen.emailInput(), QStringLiteral("ana@example.com"));
        QTest::keyClick(screen.emailInput(), Qt::Key_Return);
        // The screen's own focusWidget() gives the child that was last given the focus, even if
        // the window is not active, so this does not depend on the window manager.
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
        LoginScreen screen(f.authController, AuthMode::signUp);
        screen.show();
        screen.nameInput()->setText(QStringLiteral("Ana Lima"));
        screen.emailInput()->setText(QStringLiteral("ana@example.com"));
        screen.passwordInput()->setText(QStringLiteral("secret123"));
        // Without the tick the controller would refuse the sign-up and no account would be made.
        screen.consentBox()->setChecked(true);
        QSignalSpy changes(&f.authController, &AuthController::changed);
        QTest::keyClick(screen.passwordInput(), Qt::Key_Return);
        QTest::keyClick(screen.passwordInput(), Qt::Key_Return);
        // The third attempt, after two Enters, calls submit() directly, so the guard cannot lie in
        // the key handling alone.
        screen.submit();
        QTRY_VERIFY(f.workspace.auth->currentUser().has_value());
        // The account can exist before the controller has finished, so the end of the run is
        // waited for separately.
        QTRY_VERIFY(!f.authController.busy());
        QCOMPARE(f.authController.error(), QString());
        QCOMPARE(changes.size(), 2); // one run: busy, then done
    }

    void modeSwitchKeepsErrorAndConsent()
    {
        SignInFixture f;
        LoginScreen screen(f.authController);
        screen.show();
        screen.emailInput()->setText(QStringLiteral("nobody@example.com"));
        screen.passwordInput()->setText(QStringLiteral("wrong-password"));
        screen.submit();
        QTRY_VERIFY(!f.authController.busy());
        // The sentence is kept as it is and compared after the switch, so the test does not depend
        // on its wording.
        const QString error = f.authController.error();
        QVERIFY(!error.isEmpty());

        screen.switchTo(AuthMode::signUp);
        QCOMPARE(screen.mode(), AuthMode::signUp);
        QCOMPARE(f.authController.error(), error);
        // The new mode starts with the password hidden.
        QVERIFY(screen.passwordHidden());
        screen.consentBox()->setChecked(true);
        screen.switchTo(AuthMode::signIn);
        screen.switchTo(AuthMode::signUp);
        // The tick survives a trip through sign in, a mode that does not ask for consent.
        QVERIFY(screen.consentBox()->isChecked());
    }

    // Messages appearing grow the form downwards: the rows above them stay where they were, so
    // the consent box is still under the pointer after the consent error shows.
    void messagesDoNotMoveWhatIsAboveThem()
    {
        SignInFixture f;
        LoginScreen screen(f.authController, AuthMode::signUp);
        screen.resize(1000, 800);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // Delivers only layout requests, and does so three times, because a layout that changes
        // inside another can post a request for the one around it.
        const auto settle = [] {
            for (int i = 0; i < 3; ++i)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        };
        settle();
        // Measured from the top of the screen, so a move of any parent between the two shows up as
        // well.
        const auto top = [&screen](QWidget *w) { return w->mapTo(&screen, QPoint(0, 0)).y(); };
        const int nameTop = top(screen.nameInput());
        const int consentTop = top(screen.consentBox());
        QVERIFY(nameTop > 100); // centred in the window, not at its top

        screen.submit(); // three field errors, under the fields
        QCOMPARE(screen.validationMessages().size(), 3);
        settle();
        // Only the name row is compared here. The consent box lies below the field messages and
        // may move down while they show.
        QCOMPARE(top(screen.nameInput()), nameTop);

        screen.nameInput()->setText(QStringLiteral("Ana"));
        screen.emailInput()->setText(QStringLiteral("ana@example.com"));
        screen.passwordInput()->setText(QStringLiteral("secret123"));
        screen.submit(); // the fields are fine now; the consent error shows below the box
        // Waits for the error as well as for the end of the run, since not being busy is also true
        // before a run begins.
        QTRY_VERIFY(!f.authController.busy() && !f.authController.error().isEmpty());
        settle();
        QCOMPARE(top(screen.nameInput()), nameTop);
        // The field messages are gone again, so the box is back at the height measured at the
        // start, and the consent error below it must not shift it.
        QCOMPARE(top(screen.consentBox()), consentTop);
    }

    void unticedConsentIsRefusedByTheController()
    {
        SignInFixture f;
        LoginScreen screen(f.authController, AuthMode::signUp);
        screen.show();
        screen.nameInput()->setText(QStringLiteral("Ana"));
        screen.emailInput()->setText(QStringLiteral("ana@example.com"));
        screen.passwordInput()->setText(QStringLiteral("secret123"));
        // The button does not wait for the tick. The screen lets the submit through and the
        // refusal comes from the controller, as a sentence in error() and not as a field message.
        QVERIFY(screen.submitButton()->isEnabled());
        screen.submit();
        QTRY_VERIFY(!f.authController.busy());
        QCOMPARE(f.authController.error(), QStringLiteral("Accept the Terms of Service and Privacy Policy to continue."));
        // The refusal comes before an account is made, so nobody is signed in afterwards.
        QVERIFY(!f.workspace.auth->currentUser());
    }
};

// Supplies main() and runs the cases in the order they are declared.
QTEST_MAIN(TestLoginScreen)
#include "test_login_screen.moc"
