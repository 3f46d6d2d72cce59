#include "tests/app/shell/chrome_fixture.h"

#include "src/app/shell/phone_shell.h"
#include "src/design/brisko_button.h"
#include "src/widgets/ds/brisko_empty_state.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/page_focus.h"
#include "src/widgets/ds/popover_panel.h"
#include "src/widgets/ds/window_title_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The phone layout with the four project panels as labels naming panel and project.
struct PhoneFixture : ChromeFixture {
    // Goes up once per chat panel built, so a test can tell a single rebuild from a reused view or
    // a double build.
    int chatViews = 0;

    // The builders keep a pointer to this fixture, so it has to outlive the shell that calls them:
    // tests declare the fixture first and the shell after it.
    PhoneFixture()
    {
        using Panel = ShellRegistry::ProjectPanel;
        for (auto [panel, name] : {std::pair{Panel::approvals, "approvals"}, std::pair{Panel::agentChat, "chat"},
                                   std::pair{Panel::reports, "reports"}, std::pair{Panel::connections, "connections"}}) {
            const QString label = QString::fromLatin1(name);
            // The label is captured by value because the loop's variables are gone by the time the
            // shell calls the builder. The new widget belongs to the parent passed in.
            registry.setProjectPanel(panel, [this, label](ShellContext &, const QString &projectId, QWidget *parent) -> QWidget * {
                if (label == QLatin1String("chat"))
                    ++chatViews;
                return new QLabel(label + QLatin1Char(':') + projectId, parent);
            });
        }
    }

    // Null while the shell has no phone layout, so a test that narrows the window can poll this
    // until the layout appears.
    PhoneShell *phoneOf(AppShell &appShell) { return qobject_cast<PhoneShell *>(appShell.phone()); }
};

QString contentText(const PhoneShell *phone)
{
    const auto *label = qobject_cast<const QLabel *>(phone->content());
    return label ? label->text() : QString();
}

// Searches the whole subtree, hidden texts included, in the order of the child lists. The menu
// check in switchingProjects compares the full list, so there the order counts too.
QStringList texts(const QWidget *root)
{
    QStringList out;
    for (const DsText *text : root->findChildren<DsText *>())
        out << text->text();
    return out;
}

// The first button of that object name at any depth, or null. Callers look it up again after a
// rebuild, since the earlier pointer may then be dead.
QAbstractButton *buttonNamed(const QWidget *root, const QString &name)
{
    return root->findChild<QAbstractButton *>(name);
}

} // namespace

class TestPhoneShell : public QObject {
    Q_OBJECT
private slots:
    void tabsOfSections()
    {
        // Home shares a tab with approvals: the section and the tab have different names, so a tap
        // on Approvals sets the section to home.
        QCOMPARE(phone_shell::tabOf(ShellSection::home), std::optional(PhoneTab::approvals));
        QCOMPARE(phone_shell::tabOf(ShellSection::session), std::optional(PhoneTab::session));
        QCOMPARE(phone_shell::tabOf(ShellSection::reports), std::optional(PhoneTab::reports));
        QCOMPARE(phone_shell::tabOf(ShellSection::connections), std::optional(PhoneTab::connections));
        // Sections without a tab give no value; the layout then shows its larger-screen page,
        // checked in otherSectionsPointToALargerScreen.
        QCOMPARE(phone_shell::tabOf(ShellSection::campaigns), std::nullopt);
        QCOMPARE(phone_shell::tabOf(ShellSection::settings), std::nullopt);
        QCOMPARE(phone_shell::largerScreenTitle(ShellSection::campaigns), QStringLiteral("Campaigns is best on a larger screen"));
        QCOMPARE(phone_shell::withoutScheme(QUrl(QStringLiteral("https://brisko.app/download"))),
                 QStringLiteral("brisko.app/download"));
    }

    // The picker's sign-out icon sits where a client page has "More": a tap there asks first,
    // and only "Sign out" in the question signs out.
    void pickerSignOutAsksFirst()
    {
        PhoneFixture f;
        // 767 is the widest window that still gets the phone layout, one pixel under the limit of
        // 768.
        auto appShell = f.desktop(767);
        PhoneShell *phone = f.phoneOf(*appShell);
        QVERIFY(phone);
        QTRY_COMPARE(phone->view(), PhoneShell::View::picker);
        // Cancel comes first because confirming ends the session, and the second pass needs a
        // signed-in user to start from.
        for (const bool confirm : {false, true}) {
            QAbstractButton *signOut = buttonNamed(phone, QStringLiteral("phone-sign-out"));
            QVERIFY(signOut);
            QTest::mouseClick(signOut, Qt::LeftButton);
            ConfirmDeleteDialog *question = nullptr;
            // The assignment sits inside the condition so that every poll searches again. The
            // search starts at the window, as the dialog need not be a child of the phone layout.
            QTRY_VERIFY((question = phone->window()->findChild<ConfirmDeleteDialog *>()) && question->isOpen());
            // With the question open and unanswered, the user must still be signed in.
            QVERIFY(f.workspace.auth->currentUser());
            QCOMPARE(question->confirmButton()->text(), QStringLiteral("Sign out"));
            QTest::mouseClick(confirm ? question->confirmButton() : question->cancelButton(), Qt::LeftButton);
            if (confirm) {
                QTRY_VERIFY(!f.workspace.auth->currentUser());
            } else {
                // Waits until the dialog is gone, not just closed; otherwise the next pass could
                // find this old one and click its button.
                QTRY_VERIFY(!phone->window()->findChild<ConfirmDeleteDialog *>());
                QVERIFY(f.workspace.auth->currentUser());
            }
        }
    }

    // Below 768 pixels: the client picker, then the four tabs.
    void pickerThenTabs()
    {
        PhoneFixture f;
        auto appShell = f.desktop(767);
        PhoneShell *phone = f.phoneOf(*appShell);
        QVERIFY(phone);
        QTRY_COMPARE(phone->view(), PhoneShell::View::picker);
        QVERIFY(texts(phone).contains(QStringLiteral("Acme Agency")));
        // Rows carry the project id in their object name, so the test finds the client without
        // relying on its place in the list.
        QAbstractButton *row = buttonNamed(phone, QStringLiteral("phone-project-") + f.project.id);
        QVERIFY(row);
        QCOMPARE(row->text(), QStringLiteral("Northwind"));
        QTest::mouseClick(row, Qt::LeftButton);
        // Compared without polling: the tap has to open the project before the click returns.
        QCOMPARE(phone->view(), PhoneShell::View::project);
        QCOMPARE(f.shell.section(), ShellSection::home);
        QCOMPARE(phone->currentTab(), PhoneTab::approvals);
        QCOMPARE(contentText(phone), QStringLiteral("approvals:") + f.project.id);
        QStringList captions;
        for (PhoneTabButton *tab : phone->tabButtons())
            captions << tab->text();
        // This order is what the indexes below stand on: 0 is Approvals, 2 is Reports and 3 is
        // Connections.
        QCOMPARE(captions, (QStringList{"Approvals", "Session", "Reports", "Connections"}));
        QVERIFY(phone->tabButtons()[0]->isCurrent());
        QCOMPARE(phone->findChild<DsText *>(QStringLiteral("phone-title"))->text(), QStringLiteral("Northwind"));
        QCOMPARE(phone->findChild<DsText *>(QStringLiteral("phone-subtitle"))->text(), QStringLiteral("Acme Agency"));

        QTest::mouseClick(phone->tabButtons()[2], Qt::LeftButton);
        QCOMPARE(f.shell.section(), ShellSection::reports);
        QCOMPARE(contentText(phone), QStringLiteral("reports:") + f.project.id);
        QTest::mouseClick(phone->tabButtons()[3], Qt::LeftButton);
        QCOMPARE(contentText(phone), QStringLiteral("connections:") + f.project.id);

        // Widening the window returns to the desktop shell in the same section.
        appShell->resize(1300, 800);
        // A body marks the desktop layout. It is polled because the swap may come some turns of
        // the event loop after the resize.
        QTRY_VERIFY(appShell->body());
        QCOMPARE(f.shell.section(), ShellSection::connections);
        QCOMPARE(f.shell.projectId(), std::optional<QString>(f.project.id));
    }

    void otherSectionsPointToALargerScreen()
    {
        PhoneFixture f;
        // Selected before the shell exists, so the layout opens on the project and no picker has
        // to be clicked through.
        f.shell.selectProject(f.project.id, ShellSection::campaigns);
        auto appShell = f.desktop(600);
        PhoneShell *phone = f.phoneOf(*appShell);
        QTRY_COMPARE(phone->view(), PhoneShell::View::project);
        QCOMPARE(phone->content()->objectName(), QStringLiteral("phone-larger-screen"));
        QVERIFY(texts(phone->content()).contains(QStringLiteral("Campaigns is best on a larger screen")));
        // Campaigns has no tab of its own, yet Approvals is marked as current. A tap on that
        // already marked tab must therefore still navigate, which the end of this test checks.
        QCOMPARE(phone->currentTab(), PhoneTab::approvals);
        QVERIFY(phone->tabButtons()[0]->isCurrent());

        auto *copy = phone->content()->findChild<BriskoButton *>();
        QCOMPARE(copy->text(), QStringLiteral("Copy the download link"));
        QTest::mouseClick(copy, Qt::LeftButton);
        // The clipboard gets the full link, while the notice shows it without the scheme.
        // Comparing the whole notice list also proves that a single notice was given.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://brisko.app/download"));
        QCOMPARE(f.notices, QStringList{QStringLiteral("Copied brisko.app/download")});

        // The Approvals tab leads home and puts the dock on Approvals for the desktop.
        QTest::mouseClick(phone->tabButtons()[0], Qt::LeftButton);
        QCOMPARE(f.shell.section(), ShellSection::home);
        QCOMPARE(f.shell.dockTab(), DockTab::approvals);
        QCOMPARE(contentText(phone), QStringLiteral("approvals:") + f.project.id);
    }

    // Where the phone layout is built again with the keyboard in it, the keyboard lands in the new
    // build: the window crossing below 768 pixels with it in the desktop's body, a bottom tab
    // chosen by keys. Never nowhere, the next Tab starting at the window's top.
    void keyboardLandsInTheNewBuild_data()
    {
        // The value picks the branch below: "narrow" starts at 1000 pixels and shrinks to 767,
        // while "tab" starts at 600 and stays there.
        QTest::addColumn<QString>("how");
        QTest::newRow("window narrowed below 768 px") << "narrow";
        QTest::newRow("a bottom tab chosen by keys") << "tab";
    }

    void keyboardLandsInTheNewBuild()
    {
        QFETCH(QString, how);
        PhoneFixture f;
        // The chat's page with a control of its own: the keyboard lands on it, with its ring.
        f.registry.setProjectPanel(ShellRegistry::ProjectPanel::agentChat, [](ShellContext &, const QString &, QWidget *parent) -> QWidget * {
            auto *page = new QWidget(parent);
            (new QVBoxLayout(page))->addWidget(new QPushButton(QStringLiteral("Send"), page));
            return page;
        });
        f.shell.selectProject(f.project.id, ShellSection::session);
        auto appShell = f.desktop(how == QLatin1String("narrow") ? 1000 : 600);
        appShell->activateWindow();
        // Qt reports a focus widget only for an active window, so without this wait the focus
        // checks below would see null.
        QVERIFY(QTest::qWaitForWindowActive(appShell.get()));
        if (how == QLatin1String("narrow")) {
            QWidget *control = page_focus::firstControl(appShell->body());
            QVERIFY(control);
            control->setFocus(Qt::TabFocusReason);
            // Makes sure the focus really starts in the desktop's body; otherwise the check after
            // the resize would prove nothing about handing it over.
            QCOMPARE(QApplication::focusWidget(), control);
            appShell->resize(767, 800);
            PhoneShell *phone = nullptr;
            // The pointer is fetched on each poll, and the null check comes first because the
            // phone layout does not exist until the resize has been handled.
            QTRY_VERIFY((phone = f.phoneOf(*appShell)) && phone->view() == PhoneShell::View::project);
            QTRY_VERIFY(phone->content() && phone->content()->isVisible());
            auto *send = phone->content()->findChild<QPushButton *>();
            QVERIFY(send);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(send));
        } else {
            PhoneShell *phone = f.phoneOf(*appShell);
            QVERIFY(phone);
            QTRY_COMPARE(phone->view(), PhoneShell::View::project);
            QTRY_COMPARE(phone->tabButtons().size(), 4);
            // Good only up to the key press: choosing a tab may build the bar anew, so the checks
            // after it fetch the button again.
            QAbstractButton *reports = phone->tabButtons()[2];
            reports->setFocus(Qt::TabFocusReason);
            QTest::keyClick(reports, Qt::Key_Space);
            QTRY_COMPARE(contentText(phone), QStringLiteral("reports:") + f.project.id);
            // The size is tested before the index, as the bar may be empty for a moment while it
            // is rebuilt.
            QTRY_VERIFY(phone->tabButtons().size() == 4 && phone->tabButtons()[2]->isCurrent());
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(phone->tabButtons()[2]));
        }
    }

    void switchingProjects()
    {
        PhoneFixture f;
        const Project other = awaitTask(f.projectService.createProject(f.organisation.id, QStringLiteral("Contoso"), {}));
        f.shell.selectProject(f.project.id, ShellSection::session);
        auto appShell = f.desktop(600);
        PhoneShell *phone = f.phoneOf(*appShell);
        QTRY_COMPARE(phone->view(), PhoneShell::View::project);
        // Both clients must be in the list before switching, since an id the layout does not know
        // leads to the picker instead.
        QTRY_COMPARE(phone->projects().size(), 2);
        QCOMPARE(contentText(phone), QStringLiteral("chat:") + f.project.id);
        const int views = f.chatViews;
        // No section is named here and the chat stays up, now for Contoso. The count must grow by
        // exactly one: the old view is not reused and the new one is not built twice.
        f.shell.selectProject(other.id);
        QCOMPARE(contentText(phone), QStringLiteral("chat:") + other.id);
        QCOMPARE(f.chatViews, views + 1);

        // The frameless window keeps its own buttons in the phone layout too.
        // (a new view's bar is shown on the next turn of the event loop)
        auto *buttons = phone->findChild<WindowButtons *>(QStringLiteral("phone-window-buttons"));
        QVERIFY(buttons);
        QTRY_VERIFY(buttons->isVisibleTo(phone));
        QVERIFY(buttons->minimizeButton() && buttons->maximizeButton() && buttons->closeButton());

        // "Switch project", from the kit's menu under "More", leads back to the picker.
        QAbstractButton *more = buttonNamed(phone, QStringLiteral("phone-more"));
        QVERIFY(more);
        more->click();
        QWidget *row = nullptr;
        QTRY_VERIFY((row = phone->window()->findChild<PopoverRow *>(QStringLiteral("phone-more-switch-project"))) && row->isVisible());
        QCOMPARE(texts(row->window()->findChild<QWidget *>(QStringLiteral("phone-more-menu"))),
                 (QStringList{"Switch project", "Get the desktop app", "Sign out"}));
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QTRY_COMPARE(phone->view(), PhoneShell::View::picker);
        // Going back to the picker also clears the project in the shell, so the two cannot
        // disagree about what is open.
        QVERIFY(!f.shell.projectId());
        QVERIFY(phone->findChild<WindowButtons *>(QStringLiteral("phone-window-buttons")));

        // A project id that is not among this organisation's clients shows the picker.
        f.shell.selectProject(QStringLiteral("elsewhere"));
        QCOMPARE(phone->view(), PhoneShell::View::picker);
    }

    void organisationWithoutClients()
    {
        PhoneFixture f;
        // Deleted before the shell is built, so the layout never has this client to offer.
        awaitTask(f.projectService.deleteProject(f.project.id));
        AppShell appShell(f.context, {f.organisation});
        appShell.resize(600, 800);
        appShell.show();
        auto *phone = qobject_cast<PhoneShell *>(appShell.phone());
        QTRY_COMPARE(phone->view(), PhoneShell::View::picker);
        // An empty list is still the picker view, only with other content; it is not a view of its
        // own.
        QCOMPARE(phone->content()->objectName(), QStringLiteral("phone-no-projects"));
        QVERIFY(texts(phone->content()).contains(QStringLiteral("No client projects yet")));
        QVERIFY(!phone->content()->findChild<BriskoButton *>()); // no way to create one here
    }

    // A failed projects stream shows an error line with "Try again", not a spinner for ever.
    void streamErrorOffersTryAgain()
    {
        PhoneFixture f;
        AppShell appShell(f.context, {f.organisation});
        // Planted before the window is shown, so that the first listen meets it; the listen after
        // the click is expected to get through.
        f.workspace.backend->failListens.insert(QStringLiteral("projects"), 1);
        appShell.resize(600, 800);
        appShell.show();
        auto *phone = qobject_cast<PhoneShell *>(appShell.phone());
        // A minute is far longer than the polls below wait, so an automatic retry cannot bring the
        // picker and hide a dead button. It is set while the view is still loading, before a retry
        // can be scheduled.
        phone->projectsRetry().setDelays(60000, 60000); // only the button retries here
        // The event loop has not been run by the test since the window was shown, so the failure
        // has not reached the view yet.
        QCOMPARE(phone->view(), PhoneShell::View::loading);
        QTRY_COMPARE(phone->view(), PhoneShell::View::failed);
        QVERIFY(phone->findChild<DsText *>(QStringLiteral("phone-error-line")));
        QAbstractButton *again = buttonNamed(phone, QStringLiteral("phone-try-again"));
        QVERIFY(again);
        QCOMPARE(again->text(), QStringLiteral("Try again"));
        QTest::mouseClick(again, Qt::LeftButton);
        QTRY_COMPARE(phone->view(), PhoneShell::View::picker);
        QCOMPARE(phone->projects().size(), 1);
        // After a success no retry may be left waiting, or it would start the stream again later
        // for nothing.
        QCOMPARE(phone->projectsRetry().pendingMs(), std::nullopt);
    }
};

// The test class is declared in this source file rather than in a header, so the moc output has to
// be included after it.
QTEST_MAIN(TestPhoneShell)
#include "test_phone_shell.moc"
