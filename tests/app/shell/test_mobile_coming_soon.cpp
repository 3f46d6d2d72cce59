/*
 * Drives the coming-soon dialog against a workspace with its own backend and checks both what the
 * dialog shows and what ends up in the signed-in user's document. Each test builds its own
 * fixture, opens the dialog on the fixture's window, asks for the notification by click or direct
 * call, then waits for the dialog's state to settle. Only after that is the stored document read
 * back, because the write finishes asynchronously. The cases cover a missing organisation, a
 * successful write and its repeat, two kinds of failure, and dismissal during the write.
 */
#include "tests/features/accounts/accounts_workspace.h"

#include "cloud/auth.h"
#include "cloud/timestamp.h"
#include "src/design/brisko_button.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/shell/mobile_coming_soon_dialog.h"

#include <QPointer>
#include <QTest>

namespace {

// Members are destroyed in reverse order, so the window goes before the workspace whose backend
// the dialogs were given by reference. Keep the workspace declared first.
struct MobileFixture {
    AccountsWorkspace workspace;
    cloud::User user;
    QWidget window;

    MobileFixture()
    {
        user = workspace.signUp(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        window.resize(900, 640);
        window.show();
    }

    // Uses the uid kept from sign-up, so the path does not depend on who is signed in at the time
    // of the read.
    QVariantMap userDoc() { return awaitTask(workspace.fb->users().doc(user.uid).get()).data(); }
    void setUserDoc(const QVariantMap &data) { awaitTask(workspace.fb->users().doc(user.uid).set(data)); }
};

} // namespace

class TestMobileComingSoon : public QObject {
    Q_OBJECT
private slots:
    void withoutOrganisationNothingCanBeWritten()
    {
        MobileFixture f;
        auto *dialog = MobileComingSoonDialog::open(&f.window, *f.workspace.fb, std::nullopt);
        QVERIFY(!dialog->notifyButton()->isEnabled());
        // A disabled button ignores clicks, so the method is called directly to show that it also
        // declines without an organisation.
        dialog->requestNotify();
        QCOMPARE(dialog->state(), MobileComingSoonDialog::Notify::idle);
        QTest::mouseClick(dialog->notNowButton(), Qt::LeftButton);
        QVERIFY(!dialog->isOpen());
        QVERIFY(!f.userDoc().contains(QStringLiteral("mobileInterest")));
    }

    // The note merges into the user's own document: other fields and other keys of the note stay.
    void getNotifiedStoresTheNote()
    {
        MobileFixture f;
        // The seed holds one neighbouring field and one key inside the note. Replacing the whole
        // document would lose displayName; replacing just the mobileInterest map would lose
        // platform.
        f.setUserDoc({{QStringLiteral("displayName"), QStringLiteral("Ana")},
                      {QStringLiteral("mobileInterest"), QVariantMap{{QStringLiteral("platform"), QStringLiteral("ios")}}}});
        auto *dialog = MobileComingSoonDialog::open(&f.window, *f.workspace.fb, QStringLiteral("org1"));
        QVERIFY(dialog->doneButton()->isHidden());
        QTest::mouseClick(dialog->notifyButton(), Qt::LeftButton);
        // Keeps the event loop running until the state matches or the wait times out; a plain
        // QCOMPARE would look before the write had finished.
        QTRY_COMPARE(dialog->state(), MobileComingSoonDialog::Notify::done);
        QCOMPARE(dialog->statusLine()->text(), QStringLiteral("Thanks — we'll email you when it's ready."));
        QVERIFY(dialog->notifyButton()->isHidden());
        QVERIFY(dialog->notNowButton()->isHidden());
        QVERIFY(dialog->doneButton()->isVisibleTo(dialog));

        const QVariantMap doc = f.userDoc();
        QCOMPARE(doc.value(QStringLiteral("displayName")).toString(), QStringLiteral("Ana"));
        const QVariantMap note = doc.value(QStringLiteral("mobileInterest")).toMap();
        QCOMPARE(note.value(QStringLiteral("organisationId")).toString(), QStringLiteral("org1"));
        QCOMPARE(note.value(QStringLiteral("surface")).toString(), QStringLiteral("mobile_coming_soon"));
        QCOMPARE(note.value(QStringLiteral("platform")).toString(), QStringLiteral("ios"));
        // Checked before value(), which returns a default-constructed timestamp when the
        // conversion is impossible.
        QVERIFY(note.value(QStringLiteral("at")).canConvert<cloud::Timestamp>());
        const auto first = note.value(QStringLiteral("at")).value<cloud::Timestamp>();
        QVERIFY(first.seconds() > 0);

        QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
        QVERIFY(!dialog->isOpen());

        // A second opening starts idle and writes the note again, with a new time.
        dialog = MobileComingSoonDialog::open(&f.window, *f.workspace.fb, QStringLiteral("org2"));
        QCOMPARE(dialog->state(), MobileComingSoonDialog::Notify::idle);
        dialog->requestNotify();
        QTRY_COMPARE(dialog->state(), MobileComingSoonDialog::Notify::done);
        const QVariantMap again = f.userDoc().value(QStringLiteral("mobileInterest")).toMap();
        QCOMPARE(again.value(QStringLiteral("organisationId")).toString(), QStringLiteral("org2"));
        // The comparison is strict, so a second note carrying the same time as the first fails.
        QVERIFY(again.value(QStringLiteral("at")).value<cloud::Timestamp>() > first);
    }

    // Supplies the rows for the slot of the same name without the suffix; Qt Test runs that slot
    // once per row.
    void failuresOfferTheRequestAgain_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("refused write") << true;
        QTest::newRow("not signed in") << false;
    }
    void failuresOfferTheRequestAgain()
    {
        QFETCH(bool, signedIn);
        MobileFixture f;
        // Set for both rows, after the fixture has signed up. The refusal count at the end tells
        // the rows apart: signed in, the write reaches the backend and is refused once; signed
        // out, the count stays 0, so the failure arose before any commit was refused.
        f.workspace.backend->refuseWritesTo = QStringLiteral("users");
        if (!signedIn)
            f.workspace.auth->signOut();
        auto *dialog = MobileComingSoonDialog::open(&f.window, *f.workspace.fb, QStringLiteral("org1"));
        dialog->requestNotify();
        QTRY_COMPARE(dialog->state(), MobileComingSoonDialog::Notify::failed);
        QCOMPARE(dialog->statusLine()->text(), QStringLiteral("Couldn't save that just now. Try again later."));
        QVERIFY(dialog->notifyButton()->isEnabled());
        QVERIFY(dialog->notifyButton()->isVisibleTo(dialog));
        QCOMPARE(f.workspace.backend->refusedCommits, signedIn ? 1 : 0);
    }

    // Closing while the note is written: the write completes, the closed dialog is not touched.
    void closedWhileWriting()
    {
        MobileFixture f;
        // QPointer turns null when the dialog is deleted, which lets the test wait for the
        // deletion without holding a dangling pointer.
        QPointer<MobileComingSoonDialog> dialog = MobileComingSoonDialog::open(&f.window, *f.workspace.fb, QStringLiteral("org1"));
        dialog->requestNotify();
        // Follows the request directly, with no wait in the test between them, so the dialog is
        // dismissed before the outcome is checked.
        dialog->dismiss();
        QTRY_VERIFY(!dialog);
        // The expression is evaluated anew on each attempt, so every retry fetches the document
        // again.
        QTRY_VERIFY(f.userDoc().contains(QStringLiteral("mobileInterest")));
    }
};

// Supplies a main() that creates the application object, which must exist before the fixture's
// widgets are built.
QTEST_MAIN(TestMobileComingSoon)
#include "test_mobile_coming_soon.moc"
