#include "accounts_workspace.h"

#include "src/design/brisko_button.h"
#include "src/features/accounts/screens/team_members_screen.h"
#include "src/features/accounts/services/auth_service.h"
#include "src/features/accounts/services/org_members_service.h"
#include "src/features/accounts/services/organisation_service.h"
#include "src/features/accounts/widgets/invite_sent_dialog.h"
#include "src/widgets/ds/account_kit.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "tests/widgets/typed_input_check.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPushButton>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

// Olga, signed in, owns "Acme Agency".
struct OwnedOrganisation {
    AccountsWorkspace ws;
    cloud::User owner = ws.signUp(QStringLiteral("olga@example.com"), QStringLiteral("Olga"));
    Organisation acme = awaitTask(OrganisationService(*ws.fb).createOrganisation(QStringLiteral("Acme Agency"), owner.uid));
    AuthService auth{*ws.fb};
};

QStringList titles(TeamMembersScreen *screen, const QString &rowName)
{
    QStringList out;
    for (DsRow *row : screen->body()->findChildren<DsRow *>(rowName))
        out << row->shownTexts().value(0);
    return out;
}

int visibleCount(TeamMembersScreen *screen, const QString &name)
{
    return int(screen->body()->findChildren<QWidget *>(name).size());
}

} // namespace

class TestTeamMembersScreen : public QObject {
    Q_OBJECT
private slots:
    void ownerInvitesAndRemovesMemberReads();
    void inviteSentDialogCopiesAndStaysOpen();
    void inviteCodeShowsWhole();
    void typedAddressOutlivesTheScreen();
    void rowMovedUpTakesNoDoubleClick();
    void keptAddressTakesTheKeyboardAtItsEnd_data();
    void keptAddressTakesTheKeyboardAtItsEnd();
    void inviteSentDoneLeavesTheKeyboardOnThePage();
};

void TestTeamMembersScreen::ownerInvitesAndRemovesMemberReads()
{
    OwnedOrganisation owned;
    AccountsWorkspace &ws = owned.ws;
    AuthService &auth = owned.auth;
    const Organisation &acme = owned.acme;

    QWidget window;
    window.resize(800, 600);
    auto *screen = new TeamMembersScreen(*ws.fb, auth, acme, {}, {}, &window);
    window.show();
    QVERIFY(screen->isLoading());
    QTRY_VERIFY(!screen->isLoading());
    QVERIFY(screen->isOwner());
    QCOMPARE(titles(screen, QStringLiteral("member-row")), QStringList{QStringLiteral("Olga (you)")});
    QCOMPARE(visibleCount(screen, QStringLiteral("member-remove")), 0); // never on one's own row

    // A bad address is refused on the spot; a good one is sent trimmed and listed as pending.
    screen->inviteField()->setText(QStringLiteral("not-an-address"));
    QVERIFY(!awaitTask(screen->invite(false)));
    QCOMPARE(screen->error(), std::optional<QString>(QStringLiteral("Enter a valid email address.")));
    QVERIFY(screen->invites().isEmpty());
    screen->inviteField()->setText(QStringLiteral("  pal@example.com "));
    const std::optional<CreateInviteResult> sent = awaitTask(screen->invite(false));
    QVERIFY(sent && !sent->code.isEmpty());
    QCOMPARE(screen->error(), std::nullopt);
    QCOMPARE(screen->inviteField()->text(), QString());
    QCOMPARE(screen->invites().size(), 1);
    QCOMPARE(titles(screen, QStringLiteral("invite-row")), QStringList{QStringLiteral("pal@example.com")});

    // The colleague signs up with that address and accepts; the owner sees them and removes them.
    auth.signOut();
    QTRY_VERIFY(!ws.auth->currentUser());
    const cloud::User pal = ws.signUp(QStringLiteral("pal@example.com"), QStringLiteral("Pal"));
    OrgMembersService members(*ws.fb);
    awaitTask(members.acceptInvite(sent->code));
    {
        // As a member: the lists, the note, no actions.
        TeamMembersScreen memberView(*ws.fb, auth, acme);
        QTRY_VERIFY(!memberView.isLoading());
        QVERIFY(!memberView.isOwner());
        QCOMPARE(titles(&memberView, QStringLiteral("member-row")),
                 (QStringList{QStringLiteral("Olga"), QStringLiteral("Pal (you)")}));
        QVERIFY(!memberView.inviteField());
        QCOMPARE(visibleCount(&memberView, QStringLiteral("member-remove")), 0);
        bool noted = false;
        for (DsText *text : memberView.body()->findChildren<DsText *>())
            noted = noted || text->text() == QStringLiteral("Only the organisation owner can invite or remove members.");
        QVERIFY(noted);
    }
    auth.signOut();
    QTRY_VERIFY(!ws.auth->currentUser());
    ws.signInAs(QStringLiteral("olga@example.com"));
    awaitTask(screen->load());
    QCOMPARE(titles(screen, QStringLiteral("member-row")), (QStringList{QStringLiteral("Olga (you)"), QStringLiteral("Pal")}));
    QCOMPARE(visibleCount(screen, QStringLiteral("member-remove")), 1);
    OrgMemberInfo palInfo;
    for (const OrgMemberInfo &member : screen->members())
        if (member.userId == pal.uid)
            palInfo = member;
    awaitTask(screen->removeConfirmed(palInfo));
    QCOMPARE(screen->error(), std::nullopt);
    QCOMPARE(titles(screen, QStringLiteral("member-row")), QStringList{QStringLiteral("Olga (you)")});

    // A refusal lands in the error line and the list stays as it was.
    OrgMemberInfo ghost;
    ghost.userId = QStringLiteral("no-such-user");
    awaitTask(screen->removeConfirmed(ghost));
    QVERIFY(screen->error() && !screen->error()->isEmpty());
    QCOMPARE(titles(screen, QStringLiteral("member-row")), QStringList{QStringLiteral("Olga (you)")});
}

void TestTeamMembersScreen::inviteSentDialogCopiesAndStaysOpen()
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    QStringList notices;
    auto *dialog = new InviteSentDialog(&window, QStringLiteral("pal@example.com"), QStringLiteral("CODE-42"),
                                        [&notices](QWidget *, const QString &text, int ms) {
                                            notices << text + QStringLiteral(" ") + QString::number(ms);
                                        });
    QPointer<InviteSentDialog> alive(dialog);
    dialog->open();
    dialog->copyButton()->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("CODE-42"));
    QCOMPARE(notices, QStringList{QStringLiteral("Invite code copied. 4000")});
    QVERIFY(dialog->isOpen());
    dialog->doneButton()->click();
    QTRY_VERIFY(!alive);
}

// The code sits in a tight box: its whole line, descenders included, shows inside the box and
// the card, at the sizes the window opens at.
void TestTeamMembersScreen::inviteCodeShowsWhole()
{
    for (const QSize size : {QSize(1280, 820), QSize(940, 620)}) {
        QWidget window;
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPointer<InviteSentDialog> dialog =
            new InviteSentDialog(&window, QStringLiteral("pal@example.com"), QStringLiteral("gypsy-jq-42"), {});
        dialog->open();
        QTRY_VERIFY(dialog->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        auto *code = dialog->findChild<QLabel *>(QStringLiteral("invite-code"));
        QVERIFY(code && code->isVisible());
        const QFontMetrics metrics(code->font());
        QVERIFY2(code->height() >= metrics.height(), qPrintable(QStringLiteral("%1 < %2").arg(code->height()).arg(metrics.height())));
        const QRect inBox = QRect(code->mapTo(code->parentWidget(), QPoint(0, 0)), code->size());
        QVERIFY(code->parentWidget()->rect().contains(inBox));
        const QRect inCard = QRect(code->mapTo(dialog->card(), QPoint(0, 0)), code->size());
        QVERIFY(dialog->card()->rect().contains(inCard));
        // Nothing of the card is cut by the window either.
        QVERIFY(dialog->rect().contains(dialog->card()->geometry()));
        dialog->doneButton()->click();
        QTRY_VERIFY(!dialog);
    }
}

// The address being typed lives in the drafts, not in the field: a reload of the lists (which
// shows no field while it loads) and a new screen for the organisation, as leaving Settings and
// coming back makes, show it again; another organisation's screen does not; sending it clears it.
void TestTeamMembersScreen::typedAddressOutlivesTheScreen()
{
    OwnedOrganisation owned;
    AccountsWorkspace &ws = owned.ws;
    AuthService &auth = owned.auth;
    const Organisation &acme = owned.acme;
    Organisation other = acme;
    other.id = QStringLiteral("another-organisation");
    auto drafts = std::make_shared<TypedDrafts>();
    QWidget window;
    window.resize(800, 600);
    window.show();
    QPointer<TeamMembersScreen> screen;
    const auto open = [&](const Organisation &organisation) {
        delete screen.data();
        screen = new TeamMembersScreen(*ws.fb, auth, organisation, {}, drafts, &window);
        screen->show();
        QTRY_VERIFY(!screen->isLoading());
    };
    open(acme);
    const typed_input::Field address{
        QStringLiteral("invite address"), QStringLiteral("pal@exam"),
        [&](const QString &text) { QTest::keyClicks(screen->inviteField()->editor(), text); },
        [&]() -> std::optional<QString> {
            if (!screen || !screen->inviteField())
                return std::nullopt;
            return screen->inviteField()->text();
        }};
    const QStringList lost = typed_input::lostAfter({address}, {
        {QStringLiteral("a reload of the lists"), [&] { awaitTask(screen->load()); }},
        {QStringLiteral("leaving and coming back"), [&] { open(acme); }},
    });
    QVERIFY2(lost.isEmpty(), qPrintable(lost.join(u'\n')));
    open(other);
    QCOMPARE(screen->inviteField()->text(), QString());
    open(acme);
    QTest::keyClicks(screen->inviteField()->editor(), QStringLiteral("ple.com"));
    QVERIFY(awaitTask(screen->invite(false)));
    QCOMPARE(drafts->find(TeamMembersScreen::draftKey(acme.id)), QString());
    open(acme);
    QCOMPARE(screen->inviteField()->text(), QString());
}

// A revoked invite's row goes and the next one moves up under the pointer: the rest of a
// double-click does not press its "Revoke"; a press after the double-click interval does.
void TestTeamMembersScreen::rowMovedUpTakesNoDoubleClick()
{
    OwnedOrganisation owned;
    QWidget window;
    window.resize(800, 600);
    auto *screen = new TeamMembersScreen(*owned.ws.fb, owned.auth, owned.acme, {}, {}, &window);
    window.show();
    QTRY_VERIFY(!screen->isLoading());
    qint64 now = 0;
    removal_guard::of(screen, [&now] { return now; });
    for (const QString &address : {QStringLiteral("pal@example.com"), QStringLiteral("sam@example.com")}) {
        screen->inviteField()->setText(address);
        QVERIFY(awaitTask(screen->invite(false)));
    }
    QCOMPARE(screen->invites().size(), 2);
    const PendingInvite first = screen->invites().first();
    awaitTask(screen->revokeConfirmed(first));
    QCOMPARE(screen->invites().size(), 1);
    auto *revoke = screen->body()->findChild<QAbstractButton *>(QStringLiteral("invite-revoke"));
    QVERIFY(revoke);
    QSignalSpy pressed(revoke, &QAbstractButton::clicked);
    QTest::mouseClick(revoke, Qt::LeftButton);
    QCOMPARE(pressed.size(), 0);
    // Only the rows are held back: the invite field takes a click at once.
    QWidget *field = screen->inviteField()->editor();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    QTRY_VERIFY(field->hasFocus());
    now += QApplication::doubleClickInterval();
    QTest::mouseClick(revoke, Qt::LeftButton);
    QCOMPARE(pressed.size(), 1);
}

// Members opened again (from another settings group) gives the kept address the keyboard with
// the cursor after it: the next key goes on with it, never replaces it.
void TestTeamMembersScreen::keptAddressTakesTheKeyboardAtItsEnd_data()
{
    QTest::addColumn<int>("reason");
    QTest::newRow("the page shown") << int(Qt::TabFocusReason);
    QTest::newRow("Shift+Tab") << int(Qt::BacktabFocusReason);
}

void TestTeamMembersScreen::keptAddressTakesTheKeyboardAtItsEnd()
{
    QFETCH(int, reason);
    OwnedOrganisation owned;
    auto drafts = std::make_shared<TypedDrafts>();
    drafts->keep(TeamMembersScreen::draftKey(owned.acme.id), QStringLiteral("pal@exam"));
    QWidget window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *screen = new TeamMembersScreen(*owned.ws.fb, owned.auth, owned.acme, {}, drafts, &window);
    screen->show();
    QTRY_VERIFY(!screen->isLoading());
    auto *line = qobject_cast<QLineEdit *>(screen->inviteField()->editor());
    QVERIFY(line);
    line->setFocus(Qt::FocusReason(reason));
    QTRY_VERIFY(line->hasFocus());
    QVERIFY(!line->hasSelectedText());
    QTest::keyClicks(line, QStringLiteral("ple.com"));
    QCOMPARE(line->text(), QStringLiteral("pal@example.com"));
}

// Return in the address field sends the invitation; the lists reload (no field meanwhile), the
// dialog opens, and its "Done" gives the keyboard back to the address field, ready for the next
// one, never to the controls beside the screen (here a rail before it and a button after it).
void TestTeamMembersScreen::inviteSentDoneLeavesTheKeyboardOnThePage()
{
    OwnedOrganisation owned;
    AccountsWorkspace &ws = owned.ws;
    AuthService &auth = owned.auth;
    const Organisation &acme = owned.acme;
    QWidget window;
    window.resize(900, 600);
    auto *row = new QHBoxLayout(&window);
    auto *rail = new QPushButton(QStringLiteral("Members"), &window);
    row->addWidget(rail);
    auto *screen = new TeamMembersScreen(*ws.fb, auth, acme, {}, {}, &window);
    row->addWidget(screen, 1);
    row->addWidget(new QPushButton(QStringLiteral("After"), &window));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(!screen->isLoading() && screen->inviteField());
    screen->inviteField()->editor()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pal@example.com"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    InviteSentDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<InviteSentDialog *>()) && dialog->isOpen());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->doneButton()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(!screen->isInviting());
    QCOMPARE(screen->invites().size(), 1);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(screen->inviteField()->editor()));
    QCOMPARE(screen->inviteField()->text(), QString());
}

QTEST_MAIN(TestTeamMembersScreen)
#include "test_team_members_screen.moc"
