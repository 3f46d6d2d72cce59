/*
 * Checks the screen where a signed-in user names a new organisation: the live preview, the layout
 * at different widths, the colours and the creation itself. Most cases build a SignInFixture, then
 * a screen over its controller, service and database, and drive it by keys, setText or submit().
 * The outcome is read from the screen's accessors, from the controller's busy state and, for a
 * creation, from the organisations the service reports back. Layout and creation finish through
 * the event loop, so those checks wait for it.
 */
#include "sign_in_fixture.h"

#include "src/design/brisko_button.h"
#include "src/features/accounts/screens/sign_in/create_organisation_screen.h"

#include "src/design/theme/active_theme.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_text.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

class TestCreateOrganisationScreen : public QObject {
    Q_OBJECT
private slots:
    void initialOf_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        // With no name there is still a letter to show, "A". The other rows give the first
        // character, in upper case where it has one.
        QTest::newRow("empty") << "" << "A";
        QTest::newRow("lower case") << "northline" << "N";
        QTest::newRow("accented") << "élan" << "É";
        // This character takes two QChars in a QString. Taking just the first one would leave half
        // a character, so the letter has to be cut by code point.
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
        // "A" is also the first letter of the "acme" typed later, so the tile cannot show that the
        // preview moved on; previewName() does.
        QCOMPARE(screen.tileLetter(), QStringLiteral("A"));
        QCOMPARE(screen.previewName(), QStringLiteral("Your organisation"));

        screen.nameInput()->setText(QStringLiteral("   "));
        QVERIFY(!screen.createButton()->isEnabled());
        // Enter must be refused like the disabled button: a name of spaces starts no creation.
        QTest::keyClick(screen.nameInput(), Qt::Key_Return);
        QVERIFY(!f.organisationController.busy());

        screen.nameInput()->clear();
        QTest::keyClicks(screen.nameInput(), QStringLiteral("acme"));
        QCOMPARE(screen.tileLetter(), QStringLiteral("A"));
        QCOMPARE(screen.previewName(), QStringLiteral("acme"));
        QTest::keyClicks(screen.nameInput(), QStringLiteral(" agency  "));
        // The field now holds "acme agency  ". The preview drops the two spaces at the end and
        // keeps the one between the words.
        QCOMPARE(screen.previewName(), QStringLiteral("acme agency"));
        QVERIFY(screen.createButton()->isEnabled());
        QCOMPARE(screen.caption(), QStringLiteral("You can rename it any time in Settings."));

        screen.nameInput()->setText(QString(80, QLatin1Char('x')));
        // The field is already full at 80 characters, so the typed "y" is dropped.
        QTest::keyClicks(screen.nameInput(), QStringLiteral("y"));
        QCOMPARE(screen.nameInput()->text().size(), 80);
    }

    void previewOnlyInWideBodies()
    {
        SignInFixture f;
        CreateOrganisationScreen screen(f.organisationController, f.authService, *f.workspace.fb);
        // The layout changes between 859 and 860 pixels, so one pixel on each side of the step is
        // tried.
        screen.resize(859, 700);
        screen.show();
        QTRY_VERIFY(!screen.twoHalves());
        QVERIFY(screen.preview()->isHidden());
        screen.resize(860, 700);
        QTRY_VERIFY(screen.twoHalves());
        QVERIFY(screen.preview()->isVisible());
    }

    // From the window's minimum width up, the whole form shows in its half: nothing is cut at
    // the divider, no horizontal scroll bar, and the halves are equal.
    void wholeFormAtEveryWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("860") << 860;
        QTest::newRow("window minimum 940") << 940;
        QTest::newRow("1024") << 1024;
        QTest::newRow("1280") << 1280;
        // The one row below the step to two halves: the form then has the full width, and the
        // comparison of the halves is skipped.
        QTest::newRow("one half 859") << 859;
    }
    void wholeFormAtEveryWidth()
    {
        QFETCH(int, width);
        SignInFixture f;
        // A long address makes the line that names the user wide, which would push the form past
        // its half if that line could not give way.
        f.workspace.signUp(QStringLiteral("a.very.long.address.for.a.person@northline-studio.example.com"));
        CreateOrganisationScreen screen(f.organisationController, f.authService, *f.workspace.fb);
        screen.resize(width, 620);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // Lets pending layout events run, so that the sizes measured below are final.
        QCoreApplication::processEvents();
        QScrollArea *scroll = screen.formScrollArea();
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
        const QRect viewport = scroll->viewport()->rect();
        const QWidget *page = scroll->widget();
        // A scroll bar can also be missing because it is switched off, so the widths are compared
        // directly as well.
        QVERIFY2(page->width() <= viewport.width(), qPrintable(QStringLiteral("page %1 in %2").arg(page->width()).arg(viewport.width())));
        // Every piece of the form lies within the visible width of its half.
        for (const QWidget *piece : page->findChildren<QWidget *>()) {
            // Hidden pieces and pieces without width have no meaningful place and could fail the
            // check for nothing.
            if (!piece->isVisibleTo(page) || piece->width() == 0)
                continue;
            const QRect inViewport(piece->mapTo(scroll->viewport(), QPoint()), piece->size());
            // QRect::right() is the last pixel inside, left + width - 1, on both sides of the
            // comparison. In a viewport 430 wide it is 429, so a piece at 400 that is 30 wide just
            // fits.
            QVERIFY2(inViewport.left() >= 0 && inViewport.right() <= viewport.right(),
                     qPrintable(QStringLiteral("%1 %2 spans %3..%4 of %5").arg(QString::fromLatin1(piece->metaObject()->className()),
                                                                             piece->objectName())
                                    .arg(inViewport.left()).arg(inViewport.right()).arg(viewport.right())));
        }
        if (screen.twoHalves()) {
            // One pixel of difference is allowed because an odd width cannot be split evenly: 1025
            // gives 512 and 513.
            QVERIFY2(std::abs(scroll->width() - screen.preview()->width()) <= 1,
                     qPrintable(QStringLiteral("%1 and %2").arg(scroll->width()).arg(screen.preview()->width())));
        }
        // The key cap is as wide as its glyph, not stretched.
        auto *keyCap = screen.findChild<QWidget *>(QStringLiteral("enter-key"));
        QVERIFY(keyCap);
        QVERIFY2(keyCap->width() < 28, qPrintable(QString::number(keyCap->width())));
    }

    // Colours are read from the theme in effect, so a theme change reaches every piece.
    void coloursFollowTheTheme()
    {
        SignInFixture f;
        f.workspace.signUp(QStringLiteral("ana@example.com"));
        // The theme object is shared by the whole process. Starting from Light makes the first
        // step of the loop a real change, and the loop ends on Light again.
        ActiveTheme::instance().setBrightness(Brightness::Light, false);
        CreateOrganisationScreen screen(f.organisationController, f.authService, *f.workspace.fb);
        screen.resize(1280, 820);
        screen.show();
        for (Brightness brightness : {Brightness::Dark, Brightness::Light}) {
            ActiveTheme::instance().setBrightness(brightness, false);
            const CampaignPalette palette{brightness == Brightness::Dark};
            auto *heading = screen.findChild<DsText *>(QStringLiteral("heading"));
            QVERIFY(heading);
            // Read straight after the change with no wait, so the new colour has to be in effect
            // as soon as setBrightness() returns.
            QCOMPARE(heading->resolvedColor(), palette.ink());
            QCOMPARE(screen.nameInput()->palette().color(QPalette::Text), palette.ink());
            QCOMPARE(screen.nameInput()->palette().color(QPalette::PlaceholderText), palette.faint());
            auto *signedInAs = screen.findChild<DsText *>(QStringLiteral("signed-in-as"));
            QVERIFY(signedInAs);
            QCOMPARE(signedInAs->resolvedColor(), palette.faint());
        }
    }

    void titleBarNamesTheUser()
    {
        SignInFixture f;
        f.workspace.signUp(QStringLiteral("ana@example.com"));
        CreateOrganisationScreen screen(f.organisationController, f.authService, *f.workspace.fb);
        // The screen is never shown here: the address must already be in place once the
        // constructor is done.
        auto *signedInAs = screen.findChild<DsText *>(QStringLiteral("signed-in-as"));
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
            // The flag is set before the key is sent. If that Enter did start another run, its
            // signal would come back in here and, without the flag, press Enter again and again.
            if (f.organisationController.busy() && !pressedWhileBusy) {
                pressedWhileBusy = true;
                QTest::keyClick(screen.nameInput(), Qt::Key_Return);
            }
        });
        QTest::keyClick(screen.nameInput(), Qt::Key_Return);
        // No waiting: the controller signals busy while the key press is still being handled.
        QVERIFY(pressedWhileBusy);
        QTRY_VERIFY(!f.organisationController.busy());
        // One signal for busy and one for done. A second run would have added its own.
        QCOMPARE(changes.size(), 2);
        QList<Organisation> mine;
        // The callback writes into mine by reference. As mine is declared first, it is destroyed
        // after the registration.
        auto registration = f.organisationService.watchUserOrganisations(
            user.uid, [&mine](const QList<Organisation> &list) { mine = list; });
        QTRY_COMPARE(mine.size(), 1);
        QCOMPARE(mine.first().name, QStringLiteral("Acme Agency"));
        // Trimming applies to the stored name only; the field keeps what the user typed, spaces
        // included.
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
        // The error takes the place of the hint about renaming, in the same caption.
        QCOMPARE(screen.caption(), QStringLiteral("Could not create the organisation. Please try again."));
        // The button is on again and the name kept, so the user can try again at once.
        QVERIFY(screen.createButton()->isEnabled());
        QCOMPARE(screen.nameInput()->text(), QStringLiteral("Acme"));
    }
};

QTEST_MAIN(TestCreateOrganisationScreen)
#include "test_create_organisation_screen.moc"
