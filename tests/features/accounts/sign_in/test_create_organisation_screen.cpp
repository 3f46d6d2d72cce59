#include "sign_in_fixture.h"

#include "src/design/brisko_button.h"
#include "src/features/accounts/screens/sign_in/create_organisation_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

class TestCreateOrganisationScreen : public QObject {
    Q_OBJECT
private slots:
    void initialOf_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("empty") << "" << "A";
        QTest::newRow("lower case") << "northline" << "N";
        QTest::newRow("accented") << "élan" << "É";
        QTest::newRow("outside the basic plane") << QStringLiteral("\U0001F600 Smile") << QStringLiteral("\U0001F600");
    }
    void initialOf()
    {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        QCOMPARE(CreateOrganisationScreen::initialOf(name), letter);
    }

    void previewFollowsTheField()
    {
        SignInFixture f;
        f.workspace.signUp(QStringLiteral("ana@example.com"));
        CreateOrganisationScreen screen(f.organisationController, f.authService, *f.workspace.fb);
        screen.resize(1200, 800);
        screen.show();
        QVERIFY(!screen.createButton()->isEnabled());
        QCOMPARE(screen.tileLetter(), QStringLiteral("A"));
        QCOMPARE(screen.previewName(), QStringLiteral("Your organisation"));

        screen.nameInput()->setText(QStringLiteral("   "));
        QVERIFY(!screen.createButton()->isEnabled());
        QTest::keyClick(screen.nameInput(), Qt::Key_Return);
        QVERIFY(!f.organisationController.busy());

        screen.nameInput()->clear();
        QTest::keyClicks(screen.nameInput(), QStringLiteral("acme"));
        QCOMPARE(screen.tileLetter(), QStringLiteral("A"));
        QCOMPARE(screen.previewName(), QStringLiteral("acme"));
        QTest::keyClicks(screen.nameInput(), QStringLiteral(" agency  "));
        QCOMPARE(screen.previewName(), QStringLiteral("acme agency"));
        QVERIFY(screen.createButton()->isEnabled());
        QCOMPARE(screen.caption(), QStringLiteral("You can rename it any time in Settings."));

        screen.nameInput()->setText(QString(80, QLatin1Char('x')));
        QTest::keyClicks(screen.nameInput(), QStringLiteral("y"));
        QCOMPARE(screen.nameInput()->text().size(), 80);
    }

    void previewOnlyInWideBodies()
    {
        SignInFixture f;
        CreateOrganisationScreen screen(f.organisationController, f.authService, *f.workspace.fb);
        screen.resize(859, 700);
        screen.show();
        QTRY_VERIFY(!screen.twoHalves());
        QVERIFY(screen.preview()->isHidden());
        screen.resize(860, 700);
        QTRY_VERIFY(screen.twoHalves());
        QVERIFY(screen.preview()->isVisible());
    }

    void titleBarNamesTheUser()
    {
        SignInFixture f;
        f.workspace.signUp(QStringLiteral("ana@example.com"));
        CreateOrganisationScreen screen(f.organisationController, f.authService, *f.workspace.fb);
        auto *signedInAs = screen.findChild<QLabel *>(QStringLiteral("signed-in-as"));
        QVERIFY(signedInAs);
        QCOMPARE(signedInAs->text(), QStringLiteral("Signed in as ana@example.com"));
    }

    void createsOnceAndKeepsTheName()
    {
        SignInFixture f;
        const cloud::User user = f.workspace.signUp(QStringLiteral("ana@example.com"));
        CreateOrganisationScreen screen(f.organisationController, f.authService, *f.workspace.fb);
        screen.show();
        screen.nameInput()->setText(QStringLiteral("  Acme Agency "));
        QSignalSpy changes(&f.organisationController, &OrganisationController::changed);
        // Enter pressed again while the creation runs.
        bool pressedWhileBusy = false;
        connect(&f.organisationController, &OrganisationController::changed, &screen, [&] {
            if (f.organisationController.busy() && !pressedWhileBusy) {
                pressedWhileBusy = true;
                QTest::keyClick(screen.nameInput(), Qt::Key_Return);
            }
        });
        QTest::keyClick(screen.nameInput(), Qt::Key_Return);
        QVERIFY(pressedWhileBusy);
        QTRY_VERIFY(!f.organisationController.busy());
        QCOMPARE(changes.size(), 2);
        QList<Organisation> mine;
        auto registration = f.organisationService.watchUserOrganisations(
            user.uid, [&mine](const QList<Organisation> &list) { mine = list; });
        QTRY_COMPARE(mine.size(), 1);
        QCOMPARE(mine.first().name, QStringLiteral("Acme Agency"));
        QCOMPARE(screen.nameInput()->text(), QStringLiteral("  Acme Agency "));
    }

    void failureShowsTheSentence()
    {
        SignInFixture f;
        f.workspace.signUp(QStringLiteral("ana@example.com"));
        f.workspace.backend->refuseWritesTo = QStringLiteral("organisations");
        CreateOrganisationScreen screen(f.organisationController, f.authService, *f.workspace.fb);
        screen.show();
        screen.nameInput()->setText(QStringLiteral("Acme"));
        screen.submit();
        QTRY_VERIFY(!f.organisationController.busy());
        QCOMPARE(screen.caption(), QStringLiteral("Could not create the organisation. Please try again."));
        QVERIFY(screen.createButton()->isEnabled());
        QCOMPARE(screen.nameInput()->text(), QStringLiteral("Acme"));
    }
};

QTEST_MAIN(TestCreateOrganisationScreen)
#include "test_create_organisation_screen.moc"
