#include "tests/app/shell/acme_workspace.h"

#include "src/app/brisko_app.h"
#include "src/app/routes/auth_gate.h"
#include "src/app/service_tree.h"
#include "src/app/shell/animated_shell_panel.h"
#include "src/app/shell/app_shell.h"
#include "src/app/shell/chrome_bar.h"
#include "src/app/shell/covered_stops.h"
#include "src/app/shell/rails/client_rail.h"
#include "src/app/shell/rails/rail_parts.h"
#include "src/app/shell/section_host.h"
#include "src/app/shell/shell_body.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_resize_handle.h"
#include "src/app/shell/shell_scope.h"
#include "src/design/brisko_button.h"
#include "src/features/accounts/screens/legal_document_screen.h"
#include "src/features/accounts/screens/team_members_screen.h"
#include "src/features/accounts/widgets/invite_sent_dialog.h"
#include "src/features/accounts/screens/sign_in/create_organisation_screen.h"
#include "src/features/accounts/screens/sign_in/login_screen.h"
#include "src/features/accounts/models/organisation_member.h"
#include "src/features/agent/widgets/action_receipt.h"
#include "src/features/agent/widgets/audience_research_panel.h"
#include "src/features/agent/widgets/inline_action_card.h"
#include "tests/features/agent/agent_test_support.h"
#include "src/features/accounts/services/organisation_service.h"
#include "src/features/accounts/services/project_service.h"
#include "src/features/dashboard/screens/home/home_grid.h"
#include "src/features/dashboard/screens/home/home_header.h"
#include "src/features/dashboard/screens/project_home_page.h"
#include "src/features/dashboard/widgets/approval_rows.h"
#include "src/features/campaigns/screens/campaign_approvals_rail.h"
#include "src/features/campaigns/screens/campaign_inspector.h"
#include "src/features/campaigns/screens/campaign_manager_bars.h"
#include "src/features/campaigns/screens/campaign_manager_page.h"
#include "src/features/campaigns/screens/campaign_table.h"
#include "src/features/campaigns/screens/campaign_table_model.h"
#include "src/features/campaigns/screens/campaign_table_view.h"
#include "src/features/campaigns/screens/create_campaign_editors.h"
#include "src/features/campaigns/screens/create_campaign_wizard.h"
#include "src/features/campaigns/screens/targeting_picker.h"
#include "src/features/knowledge/services/knowledge_service.h"
#include "src/features/knowledge/widgets/knowledge_tiles.h"
#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/library/studio_library.h"
#include "src/features/studio/library/studio_library_grid.h"
#include "src/features/studio/publish/add_to_campaigns_dialog.h"
#include "src/features/studio/publish/add_to_campaigns_steps.h"
#include "src/features/studio/screens/studio_composer_header.h"
#include "src/features/dashboard/screens/organisation_home_page.h"
#include "src/features/dashboard/screens/view_toggle.h"
#include "src/features/settings/widgets/feedback_dialog.h"
#include "src/features/studio/screens/studio_composer_page.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/link_text.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/widgets/ds/agent/agent_card_parts.h"
#include "src/widgets/ds/agent/agent_proposal.h"
#include "src/widgets/ds/page_focus.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/popover_panel.h"
#include "src/widgets/shell/modal_overlay.h"
#include "tests/features/campaigns/hosted_campaigns.h"
#include "tools/seed/seed_integrations.h"

#include "cloud/timestamp.h"

#include "server/file_store.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QBuffer>
#include <QLineEdit>
#include <QAbstractScrollArea>
#include <QScopeGuard>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

namespace {

// How much of `w` a person sees: its area inside each of its parents (a scroll area's viewport
// cuts it), against its whole area.
std::pair<qint64, qint64> shownArea(const QWidget *w)
{
    if (!w || !w->isVisible())
        return {0, 1};
    const QRect at(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    QRect shown = at;
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        shown &= QRect(p->mapTo(w->window(), QPoint(0, 0)), p->size());
    return {qint64(shown.width()) * shown.height(), qint64(at.width()) * at.height()};
}

// Whether a person sees `w`: shown, at least half of it.
bool mostlyShown(const QWidget *w)
{
    const auto [shown, whole] = shownArea(w);
    return 2 * shown >= whole;
}

// What a person reads on a control: its accessible name, its text, its hint, else its name.
QString controlName(const QWidget *w)
{
    if (!w)
        return QStringLiteral("<nothing>");
    if (!w->accessibleName().isEmpty())
        return w->accessibleName();
    if (const auto *button = qobject_cast<const QAbstractButton *>(w); button && !button->text().isEmpty())
        return button->text();
    if (const auto *edit = qobject_cast<const QLineEdit *>(w); edit && !edit->placeholderText().isEmpty())
        return edit->placeholderText();
    if (!w->objectName().isEmpty())
        return w->objectName();
    if (!w->toolTip().isEmpty())
        return w->toolTip();
    return QString::fromLatin1(w->metaObject()->className());
}

void press(QWidget *fallback, int key, Qt::KeyboardModifiers modifiers = {})
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : fallback, Qt::Key(key), modifiers);
}

// Presses Tab (Shift+Tab going back) until the control with the keyboard is `target`, at most
// `limit` times; whether it got there.
bool tabTo(QWidget *fallback, const std::function<bool(const QWidget *)> &target, int limit, bool back = false)
{
    for (int i = 0; i < limit; ++i) {
        if (target(QApplication::focusWidget()))
            return true;
        press(fallback, Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
    }
    return target(QApplication::focusWidget());
}

void typeInto(QWidget *fallback, const QString &text)
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClicks(focus ? focus : fallback, text);
}

} // namespace

// The main screens by keyboard alone: the section's shortcut puts the keyboard in the page, a
// number of Tabs reaches a named control, and Return or Space does what a click does.
class TestKeyboardReach : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void firstPageTakesTheKeyboard();
    void sections_data();
    void sections();
    void closedDockIsOutOfTheWalk();
    void shortcutOfTheShownPageEntersIt();
    void studioComposerWalksInReadingOrder_data();
    void studioComposerWalksInReadingOrder();
    void shareReportByKeys_data();
    void shareReportByKeys();
    void clientHomeEditModeByKeys();
    void signUpByKeysAlone();
    void organisationSwitcherByKeys();
    void feedbackFromTheChromeBarByKeys();
    void organisationViewToggleByKeys();
    void inviteDoneGivesTheKeyboardBack();
    void firstKnowledgeCardAfterResizeIsReached();
    void dockOverTheKeyboardTakesIt();
    void everyStopIsOnScreen_data();
    void everyStopIsOnScreen();
    void campaignTableByKeys();
    void campaignTargetingByKeys();
    void studioWhereStepByKeys();
    void chatFromTheRailByKeys();
    void chatResearchByKeys();
    void chatProposalEditsOutliveTheSection();
    void chatDecisionsByReturn();
    void clickOnAChipLeavesNoKeyboardOnItsRow_data();
    void clickOnAChipLeavesNoKeyboardOnItsRow();
    void keyboardLandsNearAfterARebuild_data();
    void keyboardLandsNearAfterARebuild();
    void keyboardLandsOnAControlWhenItsControlGoes_data();
    void keyboardLandsOnAControlWhenItsControlGoes();
    // Last: it leaves actions waiting.
    void approvalsTileDecidesOnlyWhatWasChosen();

private:
    CampaignManagerPage *openCampaigns();
    // A chat of Northwind whose reply holds 12 researched audiences and two proposals waiting.
    void seedChat();
    // Goes to the chat (as the rail does) and waits for its research card and proposals.
    void openChat();
    // Shift+Tab from where the keyboard is until it reaches a control of that name (at most 40).
    bool backTo(const QString &name);
    // The shown widget of that name, or null.
    QWidget *shownWidget(const QString &name) const;
    // The client home in view mode at this window size, its grid laid out.
    HomeGrid *openClientHome(QSize window);

    std::unique_ptr<AcmeWorkspace> m_acme;
    QString m_replyId;
    QStringList m_actionIds;
    std::unique_ptr<BriskoApp> m_root;
    ShellBody *m_body = nullptr;
};

void TestKeyboardReach::initTestCase()
{
    m_acme = std::make_unique<AcmeWorkspace>();
    m_root = std::make_unique<BriskoApp>(*m_acme->ws.auth, *m_acme->ws.db, m_acme->ws.functions);
    m_root->resize(1280, 820);
    m_root->show();
    m_root->start();
    const auto body = [this] { return m_root->gate()->shell() ? m_root->gate()->shell()->body() : nullptr; };
    QVERIFY(QTest::qWaitFor([&] { return body() && body()->scope().projects().size() == 1; }, 60000));
    m_body = body();
    QVERIFY(QTest::qWaitForWindowActive(m_root.get()));
    // One card, so that Knowledge shows its search field once its cards are read.
    awaitTask(m_root->services().get<KnowledgeService>().create(m_acme->northwind.id, QStringLiteral("Brand voice"),
                                                                  QStringLiteral("Warm and plain."), KnowledgeCategory::brand, false));
}

// Started on a signed-in workspace, the first page takes the keyboard as a section change does,
// before any section is chosen: here the organisation's search.
void TestKeyboardReach::firstPageTakesTheKeyboard()
{
    QCOMPARE(m_root->services().get<ShellController>().section(), ShellSection::organisation);
    QTRY_COMPARE(controlName(QApplication::focusWidget()), QStringLiteral("Find a client"));
    QVERIFY(m_body->findChild<QWidget *>(QStringLiteral("section-organisation"))->isAncestorOf(QApplication::focusWidget()));
}

void TestKeyboardReach::cleanupTestCase()
{
    m_root.reset();
    m_acme.reset();
}

// Each row: how the section is reached ("Ctrl+N" presses the shortcut with the client selected,
// "organisation" leaves the client as the breadcrumb does, "settings" and "chat" go there as the
// rail does), the control the keyboard lands on, the Tabs from there and the control they reach,
// the key pressed on it, and what follows (a scroll area holding controls is no stop of its own,
// so the Tabs count controls only):
//   dialog           a dialog opens over the window
//   menu             a menu opens and has the keyboard
//   client           the client opens on its home
//   shows:<name>     the widget of that name shows
//   hides:<name>     the widget of that name goes
//   into:<name>      the widget of that name shows with the keyboard inside it
void TestKeyboardReach::sections_data()
{
    QTest::addColumn<QString>("reach");
    QTest::addColumn<QString>("landsOn");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("effect");

    QTest::newRow("organisation home: a client card opens the client")
        << "organisation" << "Find a client" << 3 << "org-clients" << int(Qt::Key_Return) << "client";
    QTest::newRow("organisation home: New client")
        << "organisation" << "Find a client" << 2 << "New client" << int(Qt::Key_Return) << "dialog";
    // The period's switch first: it takes the keyboard, its arrows and Return choose the period.
    QTest::newRow("client home: Edit dashboard")
        << "Ctrl+1" << "home-range" << 2 << "Edit dashboard" << int(Qt::Key_Return) << "hides:home-header";
    QTest::newRow("campaigns: New campaign")
        << "Ctrl+2" << "Search campaigns" << 2 << "New campaign" << int(Qt::Key_Return) << "dialog";
    QTest::newRow("studio: Brand kit")
        << "Ctrl+3" << "studio-library" << 2 << "studio-brand-kit" << int(Qt::Key_Return) << "dialog";
    // The header, then the brief from its top: the mode, the prompt, its Negative toggle, the
    // reference tile beside the prompt's foot, and the ways to add a reference.
    QTest::newRow("studio: a reference from the library")
        << "Ctrl+3" << "studio-library" << 9 << "studio-add-library" << int(Qt::Key_Return) << "dialog";
    QTest::newRow("studio: Library")
        << "Ctrl+3" << "studio-library" << 0 << "studio-library" << int(Qt::Key_Return) << "into:studio-library-toolbar";
    QTest::newRow("reports: Generate report")
        << "Ctrl+4" << "Generate report" << 0 << "Generate report" << int(Qt::Key_Return) << "dialog";
    // Its search field shows once the cards are read, after the section change: it then takes
    // the keyboard, which had nowhere better to go meanwhile.
    QTest::newRow("knowledge: Add card")
        << "Ctrl+5" << "Search knowledge" << 2 << "Add card" << int(Qt::Key_Return) << "dialog";
    QTest::newRow("knowledge: Import menu by Space")
        << "Ctrl+5" << "Search knowledge" << 1 << "Import" << int(Qt::Key_Space) << "menu";
    QTest::newRow("connections: Connect Meta")
        << "Ctrl+6" << "Connect" << 0 << "Connect" << int(Qt::Key_Return) << "dialog";
    QTest::newRow("chat: the account menu")
        << "chat" << "composer" << 3 << "All accounts" << int(Qt::Key_Return) << "menu";
    QTest::newRow("settings: Members")
        << "settings" << "Search settings" << 5 << "Members" << int(Qt::Key_Return) << "into:settings-members";
}

void TestKeyboardReach::sections()
{
    QFETCH(QString, reach);
    QFETCH(QString, landsOn);
    QFETCH(int, tabs);
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(QString, effect);

    ShellController &shell = m_root->services().get<ShellController>();
    const QString client = m_acme->northwind.id;
    // Start from another section, as a person moving around would.
    shell.selectProject(client, reach == QLatin1String("Ctrl+4") ? ShellSection::knowledge : ShellSection::reports);
    QTRY_VERIFY(m_body->findChild<QWidget *>(reach == QLatin1String("Ctrl+4") ? QStringLiteral("section-knowledge")
                                                                                : QStringLiteral("section-reports")));
    if (reach.startsWith(QLatin1String("Ctrl+"))) {
        press(m_root.get(), Qt::Key_0 + reach.back().digitValue(), Qt::ControlModifier);
    } else if (reach == QLatin1String("organisation")) {
        shell.clearProject();
    } else if (reach == QLatin1String("chat")) {
        shell.selectProject(client, ShellSection::session);
    } else if (reach == QLatin1String("settings")) {
        shell.goTo(ShellSection::settings);
    }
    QTRY_COMPARE(controlName(QApplication::focusWidget()), landsOn);
    for (int i = 0; i < tabs; ++i)
        press(m_root.get(), Qt::Key_Tab);
    QCOMPARE(controlName(QApplication::focusWidget()), control);
    QWidget *pressed = QApplication::focusWidget();
    press(m_root.get(), key);

    if (effect == QLatin1String("dialog")) {
        const auto openDialog = [this] {
            for (ModalOverlay *overlay : m_root->findChildren<ModalOverlay *>()) {
                if (overlay->isOpen())
                    return overlay;
            }
            return static_cast<ModalOverlay *>(nullptr);
        };
        QTRY_VERIFY(openDialog());
        // Escape closes it (where it asks first: Tab to "Discard" and Return), or Return on its
        // Cancel where it closes by its buttons only; the keyboard is then back on the control
        // that opened it.
        press(m_root.get(), Qt::Key_Escape);
        if (auto *question = m_root->findChild<ConfirmDeleteDialog *>(); question && question->isOpen()) {
            press(m_root.get(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(question->confirmButton()));
            press(m_root.get(), Qt::Key_Return);
        }
        if (ModalOverlay *stays = openDialog(); stays && !QTest::qWaitFor([&] { return !openDialog(); }, 300)) {
            bool cancelled = false;
            for (QAbstractButton *button : stays->findChildren<QAbstractButton *>()) {
                if (button->text() == QLatin1String("Cancel") && button->isVisible()) {
                    button->setFocus(Qt::TabFocusReason);
                    press(m_root.get(), Qt::Key_Return);
                    cancelled = true;
                    break;
                }
            }
            if (!cancelled)
                stays->dismiss(); // the campaign wizard closes by its own close button only
        }
        QTRY_VERIFY(!openDialog());
        QTRY_COMPARE(QApplication::focusWidget(), pressed);
    } else if (effect == QLatin1String("menu")) {
        const auto openMenu = [this] {
            for (PopoverPanel *panel : m_root->findChildren<PopoverPanel *>()) {
                if (panel->isVisible())
                    return panel;
            }
            return static_cast<PopoverPanel *>(nullptr);
        };
        QTRY_VERIFY(openMenu());
        // The menu has the keyboard: Escape closes it, and only it.
        press(m_root.get(), Qt::Key_Escape);
        QTRY_VERIFY(!openMenu());
        QTRY_COMPARE(QApplication::focusWidget(), pressed);
    } else if (effect == QLatin1String("client")) {
        QTRY_COMPARE(shell.projectId(), std::optional<QString>(client));
        QCOMPARE(shell.section(), ShellSection::home);
    } else if (effect.startsWith(QLatin1String("shows:"))) {
        const QString name = effect.mid(6);
        QTRY_VERIFY(m_root->findChild<QWidget *>(name) && m_root->findChild<QWidget *>(name)->isVisible());
    } else if (effect.startsWith(QLatin1String("into:"))) {
        const QString name = effect.mid(5);
        QTRY_VERIFY(m_root->findChild<QWidget *>(name) && m_root->findChild<QWidget *>(name)->isVisible());
        QTRY_VERIFY(m_root->findChild<QWidget *>(name)->isAncestorOf(QApplication::focusWidget()));
        // On the page's first control: the invitation's address field, before its button.
        if (name == QLatin1String("settings-members"))
            QVERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
    } else if (effect.startsWith(QLatin1String("hides:"))) {
        const QString name = effect.mid(6);
        QTRY_VERIFY(!m_root->findChild<QWidget *>(name) || !m_root->findChild<QWidget *>(name)->isVisible());
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown effect ") + effect));
    }
}

// The closed dock is only slid out of sight: its tabs and buttons must not be shown, or Tab walks
// into them past the page's last control.
void TestKeyboardReach::closedDockIsOutOfTheWalk()
{
    ShellController &shell = m_root->services().get<ShellController>();
    shell.selectProject(m_acme->northwind.id, ShellSection::studio);
    QWidget *dock = m_root->findChild<QWidget *>(QStringLiteral("agent-dock"));
    QVERIFY(dock);
    const auto shownStops = [dock] {
        int stops = 0;
        for (QWidget *w : dock->findChildren<QWidget *>())
            stops += (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() ? 1 : 0;
        return stops;
    };
    if (!shell.dockOpen())
        shell.toggleDock();
    QTRY_VERIFY(shownStops() > 0);
    shell.toggleDock();
    QTRY_COMPARE(shownStops(), 0);
    shell.toggleDock();
    QTRY_VERIFY(shownStops() > 0);
    shell.toggleDock(); // closed again: an open dock takes what it covers out of the walks that follow
    QTRY_COMPARE(shownStops(), 0);
}

// Ctrl+5 on Knowledge with the keyboard outside the page (here on the window itself) still puts
// it in the page's search, as it does coming from another section.
void TestKeyboardReach::shortcutOfTheShownPageEntersIt()
{
    ShellController &shell = m_root->services().get<ShellController>();
    shell.selectProject(m_acme->northwind.id, ShellSection::knowledge);
    QTRY_VERIFY(m_body->findChild<QWidget *>(QStringLiteral("section-knowledge")));
    QTRY_COMPARE(controlName(QApplication::focusWidget()), QStringLiteral("Search knowledge"));
    m_root->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_root.get()));
    press(m_root.get(), Qt::Key_5, Qt::ControlModifier);
    QTRY_COMPARE(controlName(QApplication::focusWidget()), QStringLiteral("Search knowledge"));
}

void TestKeyboardReach::studioComposerWalksInReadingOrder_data()
{
    QTest::addColumn<StudioMode>("mode");
    QTest::addColumn<QStringList>("stops"); // among those walked
    QTest::newRow("a new image") << StudioMode::image
                                 << QStringList{"studio-mode-track", "studio-add-tile", "studio-master-track"};
    // Its source tile is made when the mode changes, long after the rest of the brief; its master
    // format comes from the source, so that track takes no keys.
    QTest::newRow("an edit") << StudioMode::edit << QStringList{"studio-mode-track", "studio-source-add"};
}

// From the header's first control, Tab walks the header, then the brief, the stage and the output
// columns in turn, each from top to bottom and left to right along a row, segmented tracks
// included.
void TestKeyboardReach::studioComposerWalksInReadingOrder()
{
    QFETCH(StudioMode, mode);
    QFETCH(QStringList, stops);
    ShellController &shell = m_root->services().get<ShellController>();
    shell.selectProject(m_acme->northwind.id, ShellSection::reports);
    QTRY_VERIFY(m_body->findChild<QWidget *>(QStringLiteral("section-reports")));
    press(m_root.get(), Qt::Key_3, Qt::ControlModifier);
    QTRY_COMPARE(controlName(QApplication::focusWidget()), QStringLiteral("studio-library"));
    auto *page = m_body->findChild<StudioComposerPage *>();
    QVERIFY(page && page->isVisible());
    page->controller().setMode(mode);
    QTRY_COMPARE(page->controller().mode(), mode);
    if (mode == StudioMode::edit) {
        QTRY_VERIFY(page->findChild<QWidget *>(QStringLiteral("studio-source-add"))
                    && page->findChild<QWidget *>(QStringLiteral("studio-source-add"))->isVisible());
    }

    QList<QWidget *> walked;
    for (QWidget *w = QApplication::focusWidget(); page->isAncestorOf(w) && walked.size() < 200; w = QApplication::focusWidget()) {
        QVERIFY2(!walked.contains(w), qPrintable(controlName(w) + QStringLiteral(" twice")));
        walked << w;
        press(m_root.get(), Qt::Key_Tab);
    }
    const QList<QWidget *> columns{page->header(), page->briefColumn(), page->stageColumn(), page->outputColumn()};
    const auto columnOf = [&columns](QWidget *w) {
        for (int i = 0; i < columns.size(); ++i) {
            if (columns.at(i)->isAncestorOf(w))
                return i;
        }
        return -1;
    };
    const auto reached = [&walked](const QString &name) {
        return std::any_of(walked.cbegin(), walked.cend(), [&name](QWidget *w) { return w->objectName() == name; });
    };
    for (const QString &stop : stops)
        QVERIFY2(reached(stop), qPrintable(stop));
    for (qsizetype i = 1; i < walked.size(); ++i) {
        QWidget *a = walked.at(i - 1);
        QWidget *b = walked.at(i);
        const QString step = controlName(a) + QStringLiteral(" → ") + controlName(b);
        const int column = columnOf(b);
        QVERIFY2(column >= 0 && column >= columnOf(a), qPrintable(step));
        if (column != columnOf(a))
            continue;
        // Where both are in their column now (a scrolled column moves its content as a whole).
        const QRect from(a->mapTo(columns.at(column), QPoint()), a->size());
        const QRect to(b->mapTo(columns.at(column), QPoint()), b->size());
        const bool sameRow = to.top() <= from.bottom() && from.top() <= to.bottom();
        QVERIFY2(sameRow ? to.left() > from.left() : to.top() > from.bottom(), qPrintable(step));
    }
}

void TestKeyboardReach::shareReportByKeys_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("opens"); // the system dialog that follows
    QTest::newRow("Export PDF: the print dialog") << "Export PDF" << "QPrintDialog";
    QTest::newRow("Share PDF: the save dialog") << "Share PDF" << "QFileDialog";
}

// A ready report of the client by keys alone: Ctrl+4 enters the reports, Tab reaches the
// report's "Export PDF", Return opens "Share report", Tab reaches the entry and Return runs it:
// the system's print or save dialog opens over the window.
void TestKeyboardReach::shareReportByKeys()
{
    QFETCH(QString, entry);
    QFETCH(QString, opens);
    const QString client = m_acme->northwind.id;
    const QString reportPath = QStringLiteral("projects/%1/reports/keys").arg(client);
    if (!m_acme->ws.serverDb->doc(reportPath).getNow().exists()) {
        const QDateTime now = QDateTime::currentDateTime();
        m_acme->ws.serverDb->doc(reportPath).setNow({
            {"type", "weekly"}, {"title", "Weekly Report — Northwind"}, {"status", "ready"},
            {"createdByUserId", m_acme->user.uid},
            {"generatedAt", QVariant::fromValue(cloud::Timestamp::fromDateTime(now))},
            {"periodStart", QVariant::fromValue(cloud::Timestamp::fromDateTime(now.addDays(-7)))},
            {"periodEnd", QVariant::fromValue(cloud::Timestamp::fromDateTime(now))},
            {"platforms", QVariantList{"meta"}},
            {"metrics", QVariantMap{{"Spend", "$1,200"}}},
            {"content", "## Summary\nSpend held while conversions rose."},
        });
    }
    ShellController &shell = m_root->services().get<ShellController>();
    shell.selectProject(client, ShellSection::knowledge);
    QTRY_VERIFY(m_body->findChild<QWidget *>(QStringLiteral("section-knowledge")));
    press(m_root.get(), Qt::Key_4, Qt::ControlModifier);
    // The section's page as shown (one left from an earlier visit may wait for its deletion).
    const auto shownSection = [this]() -> QWidget * {
        for (QWidget *w : m_body->findChildren<QWidget *>(QStringLiteral("section-reports"))) {
            if (w->isVisible() && w->isAncestorOf(QApplication::focusWidget()))
                return w;
        }
        return nullptr;
    };
    QTRY_VERIFY(shownSection());
    QWidget *section = shownSection();
    // Tab through the page to the report's "Export PDF".
    const auto exportButton = [section] {
        for (QAbstractButton *b : section->findChildren<QAbstractButton *>()) {
            if (b->text() == QLatin1String("Export PDF") && b->isVisible())
                return b;
        }
        return static_cast<QAbstractButton *>(nullptr);
    };
    QTRY_VERIFY(exportButton());
    for (int i = 0; i < 40 && QApplication::focusWidget() != exportButton(); ++i)
        press(m_root.get(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(exportButton()));
    press(m_root.get(), Qt::Key_Return);
    const auto share = [this]() -> ModalOverlay * {
        for (ModalOverlay *overlay : m_root->findChildren<ModalOverlay *>()) {
            if (overlay->isOpen() && overlay->findChild<PopoverRow *>())
                return overlay;
        }
        return nullptr;
    };
    QTRY_VERIFY(share());
    for (int i = 0; i < 8 && controlName(QApplication::focusWidget()) != entry; ++i)
        press(m_root.get(), Qt::Key_Tab);
    QCOMPARE(controlName(QApplication::focusWidget()), entry);
    QVERIFY(qobject_cast<PopoverRow *>(QApplication::focusWidget()));
    press(m_root.get(), Qt::Key_Return);
    const auto systemDialog = [&opens]() -> QDialog * {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->inherits(opens.toLatin1().constData()))
                return static_cast<QDialog *>(w);
        }
        return nullptr;
    };
    QTRY_VERIFY(systemDialog());
    QTRY_VERIFY(!share());
    systemDialog()->reject();
    QTRY_VERIFY(!systemDialog());
    // Back in the window, as the system gives it back when its dialog closes.
    m_root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_root.get()));
}

// The client home's edit mode by keys alone: from the section's shortcut to "Edit dashboard",
// Return, and the keyboard is on the first tile; its span switch makes it L, Ctrl+Right moves it
// one place, and the layout changes accordingly.
void TestKeyboardReach::clientHomeEditModeByKeys()
{
    ShellController &shell = m_root->services().get<ShellController>();
    shell.selectProject(m_acme->northwind.id, ShellSection::reports);
    QTRY_VERIFY(m_body->findChild<QWidget *>(QStringLiteral("section-reports")));
    press(m_root.get(), Qt::Key_1, Qt::ControlModifier);
    QTRY_VERIFY(m_body->findChild<ProjectHomePage *>() && m_body->findChild<ProjectHomePage *>()->isVisible());
    ProjectHomePage *page = m_body->findChild<ProjectHomePage *>();
    // An earlier row left it editing: Done takes the keyboard back to "Edit dashboard".
    page->controller().setEditing(false);
    QTRY_VERIFY(page->header()->isVisible());
    QTRY_VERIFY(controlName(QApplication::focusWidget()) == QLatin1String("home-range")
                || controlName(QApplication::focusWidget()) == QLatin1String("Edit dashboard"));
    for (int i = 0; i < 2 && controlName(QApplication::focusWidget()) != QLatin1String("Edit dashboard"); ++i)
        press(m_root.get(), Qt::Key_Tab);
    QCOMPARE(controlName(QApplication::focusWidget()), QStringLiteral("Edit dashboard"));
    press(m_root.get(), Qt::Key_Return);

    HomeTile *first = nullptr;
    QTRY_VERIFY((first = page->grid()->tiles().value(0)) && QApplication::focusWidget() == first);
    const QList<DashWidget> before = page->controller().config().widgets;
    const QString id = first->widget().id;
    press(m_root.get(), Qt::Key_Tab);
    QCOMPARE(controlName(QApplication::focusWidget()), QStringLiteral("Tile size"));
    press(m_root.get(), Qt::Key_Home); // S
    press(m_root.get(), Qt::Key_Right);
    press(m_root.get(), Qt::Key_Right); // L
    press(m_root.get(), Qt::Key_Return);
    QTRY_COMPARE(page->controller().config().widgets.value(0).span, 8);
    QTRY_COMPARE(controlName(QApplication::focusWidget()), QStringLiteral("Tile size"));
    press(m_root.get(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(page->grid()->tileFor(id)));
    press(m_root.get(), Qt::Key_Right, Qt::ControlModifier);
    QTRY_COMPARE(page->controller().config().widgets.value(1).id, id);
    QCOMPARE(page->controller().config().widgets.value(1).span, 8);
    QVERIFY(page->controller().config().widgets != before);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(page->grid()->tileFor(id)));

    // Back as it was, for the rows that follow.
    page->controller().updateConfig(page->controller().config().copyWith({.widgets = before}), false);
    page->controller().setEditing(false);
}

// Three actions wait on the client home's approvals tile. Tab reaches the first one's "Reject",
// Return rejects it; its row goes and the next action's row takes its place with the keyboard on
// the row itself, so Return and Space there decide nothing; only a Tab into the row's own
// buttons leads to a decision. Runs last: it leaves actions waiting.
void TestKeyboardReach::approvalsTileDecidesOnlyWhatWasChosen()
{
    const QString client = m_acme->northwind.id;
    const auto lifecycle = [&](const QString &id) {
        return m_acme->ws.serverDb->doc(QStringLiteral("projects/%1/campaignActions/%2").arg(client, id))
            .getNow().data().value(QStringLiteral("lifecycle")).toString();
    };
    for (const QString &id : {QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k3")})
        m_acme->ws.serverDb->doc(QStringLiteral("projects/%1/campaignActions/%2").arg(client, id))
            .setNow({{"title", QString(QStringLiteral("Pause ") + id)}, {"platform", "google"}, {"lifecycle", "awaiting_approval"}});
    ShellController &shell = m_root->services().get<ShellController>();
    shell.selectProject(client, ShellSection::reports);
    QTRY_VERIFY(m_body->findChild<QWidget *>(QStringLiteral("section-reports")));
    press(m_root.get(), Qt::Key_1, Qt::ControlModifier);
    ApprovalsBody *tile = nullptr;
    QTRY_VERIFY((tile = m_body->findChild<ApprovalsBody *>()) && tile->isVisible() && tile->rows().size() == 3);
    QTRY_COMPARE(controlName(QApplication::focusWidget()), QStringLiteral("home-range"));

    const auto inTile = [tile] { return tile->isAncestorOf(QApplication::focusWidget()); };
    for (int i = 0; i < 80 && !(inTile() && controlName(QApplication::focusWidget()) == QLatin1String("Reject")); ++i)
        press(m_root.get(), Qt::Key_Tab);
    ApprovalRow *first = tile->rows().first();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(first->rejectLink()));
    const QString decided = first->action().id;
    const QString next = tile->rows().at(1)->action().id;
    press(m_root.get(), Qt::Key_Return);
    QTRY_COMPARE(lifecycle(decided), QStringLiteral("rejected"));
    QTRY_VERIFY(!tile->rows().isEmpty() && tile->rows().first()->action().id == next);
    ApprovalRow *moved = tile->rows().first();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(moved));
    press(m_root.get(), Qt::Key_Return);
    press(m_root.get(), Qt::Key_Space);
    QVERIFY(!moved->isDeciding());
    QCOMPARE(lifecycle(next), QStringLiteral("awaiting_approval"));
    press(m_root.get(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(moved->approveButton()));
}

// A new account by keys alone: "Create one" by Tab from the sign-in form, the form filled, both
// legal documents read and closed by keys (the keyboard back on their links each time), the
// account created, and the first organisation named.
void TestKeyboardReach::signUpByKeysAlone()
{
    m_root->hide();
    const auto showRootAgain = qScopeGuard([this] {
        m_root->show();
        QVERIFY(QTest::qWaitForWindowActive(m_root.get()));
    });
    AccountsWorkspace fresh;
    BriskoApp app(*fresh.auth, *fresh.db, fresh.functions);
    app.resize(940, 620);
    app.show();
    app.start();
    QVERIFY(QTest::qWaitForWindowActive(&app));
    LoginScreen *login = nullptr;
    QTRY_VERIFY((login = qobject_cast<LoginScreen *>(app.gate()->page())));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(login->emailInput()));

    // The sign-in form in reading order, the eye and both links included, with no stop nobody sees.
    const QStringList signIn{"Email", "Password", "Show password", "Forgot password?", "Sign in", "Create one", "Email"};
    for (qsizetype i = 1; i < signIn.size(); ++i) {
        press(&app, Qt::Key_Tab);
        QCOMPARE(controlName(QApplication::focusWidget()), signIn.at(i));
    }
    press(&app, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(controlName(QApplication::focusWidget()), QStringLiteral("Create one"));
    QCOMPARE(login->footer()->focusedLink(), QStringLiteral("switch"));
    press(&app, Qt::Key_Return);
    QCOMPARE(login->mode(), AuthMode::signUp);
    QCOMPARE(app.services().get<ShellController>().authMode(), AuthMode::signUp);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(login->nameInput()));

    typeInto(&app, QStringLiteral("Ben Ortiz"));
    press(&app, Qt::Key_Tab);
    typeInto(&app, QStringLiteral("ben@example.com"));
    press(&app, Qt::Key_Tab);
    typeInto(&app, QStringLiteral("secret123"));
    press(&app, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(login->revealButton()));
    press(&app, Qt::Key_Space);
    QVERIFY(!login->passwordHidden());
    press(&app, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(login->consentBox()));
    press(&app, Qt::Key_Space);
    QVERIFY(login->consentBox()->isChecked());

    // Each document opens by Return on its link; Escape, then Close, bring the keyboard back.
    for (const QString &document : {QStringLiteral("Terms of Service"), QStringLiteral("Privacy Policy")}) {
        press(&app, Qt::Key_Tab);
        QCOMPARE(controlName(QApplication::focusWidget()), document);
        press(&app, Qt::Key_Return);
        LegalDocumentScreen *legal = nullptr;
        QTRY_VERIFY((legal = app.findChild<LegalDocumentScreen *>()) && legal->isOpen());
        QCOMPARE(legal->title(), document);
        QVERIFY(legal->isAncestorOf(QApplication::focusWidget())); // reading it: the arrows scroll the text
        if (document.startsWith(QLatin1Char('T'))) {
            press(&app, Qt::Key_Escape);
        } else {
            QVERIFY(tabTo(&app, [legal](const QWidget *w) { return w == legal->closeButton(); }, 4));
            press(&app, Qt::Key_Return);
        }
        QTRY_VERIFY(!app.findChild<LegalDocumentScreen *>());
        QCOMPARE(controlName(QApplication::focusWidget()), document);
    }
    press(&app, Qt::Key_Tab);
    QCOMPARE(controlName(QApplication::focusWidget()), QStringLiteral("Create account"));
    press(&app, Qt::Key_Return);

    CreateOrganisationScreen *create = nullptr;
    QTRY_VERIFY((create = qobject_cast<CreateOrganisationScreen *>(app.gate()->page())));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(create->nameInput()));
    typeInto(&app, QStringLiteral("Ortiz Media"));
    press(&app, Qt::Key_Return);
    QTRY_VERIFY(app.gate()->shell());
    QTRY_COMPARE(app.gate()->shell()->currentOrganisation().name, QStringLiteral("Ortiz Media"));
    app.hide();
}

// With a second organisation, the switcher is a stop of the rail: Return opens its menu on the
// current organisation, Down and Return switch, Escape closes it with the keyboard back on it.
void TestKeyboardReach::organisationSwitcherByKeys()
{
    ShellController &shell = m_root->services().get<ShellController>();
    // Ana's second organisation, as a membership the server wrote (one she was invited to).
    FirebaseServices &fb = *m_acme->ws.fb;
    const Organisation other{.id = QStringLiteral("beta-studio"),
                             .name = QStringLiteral("Beta Studio"),
                             .ownerId = m_acme->user.uid,
                             .createdAt = QDateTime::currentDateTime()};
    const OrganisationMember membership{.id = OrganisationMember::documentId(other.id, m_acme->user.uid),
                                        .organisationId = other.id,
                                        .userId = m_acme->user.uid,
                                        .role = OrgRole::Member};
    cloud::WriteBatch batch = fb.firestore().batch();
    batch.set(fb.organisations().doc(other.id), other.toMap());
    batch.set(fb.organisationMembers().doc(membership.id), membership.toMap());
    awaitTask(batch.commit());
    auto *selector = m_body->findChild<OrganisationSelector *>();
    QVERIFY(selector);
    QTRY_COMPARE(m_body->scope().organisations().size(), 2);
    shell.selectOrganisation(m_acme->organisation.id);
    shell.clearProject();
    QTRY_COMPARE(controlName(QApplication::focusWidget()), QStringLiteral("Find a client"));
    QVERIFY(tabTo(m_root.get(), [selector](const QWidget *w) { return w == selector; }, 60, true));

    const auto menuOpen = [selector] { return selector->menu() && selector->menu()->isVisible(); };
    press(m_root.get(), Qt::Key_Return);
    QTRY_VERIFY(menuOpen());
    press(m_root.get(), Qt::Key_Escape);
    QTRY_VERIFY(!menuOpen());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(selector));
    QCOMPARE(shell.organisationId(), std::optional<QString>(m_acme->organisation.id));

    press(m_root.get(), Qt::Key_Space);
    QTRY_VERIFY(menuOpen());
    auto *current = selector->menu()->findChild<PopoverRow *>(QStringLiteral("organisation-") + m_acme->organisation.id);
    QVERIFY(current && current->isHighlighted());
    // The list keeps the order it came in: move to the other organisation, whichever side it is.
    const QList<PopoverRow *> rows = selector->menu()->findChildren<PopoverRow *>();
    press(m_root.get(), rows.indexOf(current) == 0 ? Qt::Key_Down : Qt::Key_Up);
    QVERIFY(selector->menu()->findChild<PopoverRow *>(QStringLiteral("organisation-") + other.id)->isHighlighted());
    press(m_root.get(), Qt::Key_Return);
    QTRY_COMPARE(shell.organisationId(), std::optional<QString>(other.id));
    QTRY_VERIFY(!menuOpen());
    shell.selectOrganisation(m_acme->organisation.id);
    QTRY_COMPARE(m_body->scope().organisation().id, m_acme->organisation.id);
    QTRY_COMPARE(m_body->scope().projects().size(), 1);
}

// The chrome bar's feedback button is a Tab stop; Return opens the feedback dialog, whose kind
// and message are chosen and sent by keys, and closing it gives the keyboard back to the button.
void TestKeyboardReach::feedbackFromTheChromeBarByKeys()
{
    auto *chrome = m_root->findChild<ChromeBar *>();
    QVERIFY(chrome && chrome->feedbackAction());
    ShellController &shell = m_root->services().get<ShellController>();
    shell.clearProject();
    QTRY_COMPARE(controlName(QApplication::focusWidget()), QStringLiteral("Find a client"));
    QVERIFY(tabTo(m_root.get(), [chrome](const QWidget *w) { return w == chrome->feedbackAction(); }, 80));
    press(m_root.get(), Qt::Key_Return);
    feedback::FeedbackDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = m_root->findChild<feedback::FeedbackDialog *>()) && dialog->isOpen());
    QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->messageEdit()));
    // The kinds are one stop before the message; the arrows choose among them.
    press(m_root.get(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(controlName(QApplication::focusWidget()), QStringLiteral("Report a bug"));
    press(m_root.get(), Qt::Key_Down);
    QCOMPARE(dialog->kind(), FeedbackKind::feature);
    QCOMPARE(controlName(QApplication::focusWidget()), QStringLiteral("Request a feature"));
    press(m_root.get(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->messageEdit()));
    typeInto(m_root.get(), QStringLiteral("Let the list keep its order."));
    press(m_root.get(), Qt::Key_Return, Qt::ControlModifier);
    QTRY_VERIFY(dialog->isSent());
    press(m_root.get(), Qt::Key_Return); // "Done" has the keyboard
    QTRY_VERIFY(!m_root->findChild<feedback::FeedbackDialog *>());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(chrome->feedbackAction()));
}

// The organisation home's cards-or-list switch is one stop after the search: the ring starts on
// the view shown, Right and Return choose the list, Left and Space the cards again.
void TestKeyboardReach::organisationViewToggleByKeys()
{
    ShellController &shell = m_root->services().get<ShellController>();
    shell.clearProject();
    m_body->sectionHost()->enterPage();
    QTRY_COMPARE(controlName(QApplication::focusWidget()), QStringLiteral("Find a client"));
    auto *page = m_body->findChild<OrganisationHomePage *>();
    QVERIFY(page);
    page->setView(org_home::View::grid);
    press(m_root.get(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(page->viewToggle()));
    press(m_root.get(), Qt::Key_Right);
    QCOMPARE(page->view(), org_home::View::grid); // the ring moved; nothing chosen yet
    press(m_root.get(), Qt::Key_Return);
    QCOMPARE(page->view(), org_home::View::list);
    press(m_root.get(), Qt::Key_Left);
    press(m_root.get(), Qt::Key_Space);
    QCOMPARE(page->view(), org_home::View::grid);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(page->viewToggle()));
}

// After "Invite" and the invitation's "Done", the keyboard is back on "Invite", not in the rail.
void TestKeyboardReach::inviteDoneGivesTheKeyboardBack()
{
    ShellController &shell = m_root->services().get<ShellController>();
    shell.goTo(ShellSection::settings);
    QTRY_COMPARE(controlName(QApplication::focusWidget()), QStringLiteral("Search settings"));
    QVERIFY(tabTo(m_root.get(), [](const QWidget *w) { return controlName(w) == QLatin1String("Members"); }, 10));
    press(m_root.get(), Qt::Key_Return);
    TeamMembersScreen *members = nullptr;
    QTRY_VERIFY((members = m_root->findChild<TeamMembersScreen *>()) && members->inviteField()
                && members->inviteField()->isAncestorOf(QApplication::focusWidget()));
    typeInto(m_root.get(), QStringLiteral("cara@example.com"));
    press(m_root.get(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(members->inviteButton()));
    press(m_root.get(), Qt::Key_Return);
    InviteSentDialog *sent = nullptr;
    QTRY_VERIFY((sent = m_root->findChild<InviteSentDialog *>()) && sent->isOpen());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(sent->doneButton()));
    press(m_root.get(), Qt::Key_Return);
    QTRY_VERIFY(!m_root->findChild<InviteSentDialog *>());
    QTRY_VERIFY(members->inviteButton() && members->inviteButton()->isEnabled());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(members->inviteButton()));
}

// A client's first knowledge card, added after the window changed size (the rails were made
// again meanwhile, after the page), is reached by Tab from "Add card" and shown as it is.
void TestKeyboardReach::firstKnowledgeCardAfterResizeIsReached()
{
    ShellController &shell = m_root->services().get<ShellController>();
    const Project fresh = awaitTask(ProjectService(*m_acme->ws.fb).createProject(m_acme->organisation.id, QStringLiteral("Southwind"), {}));
    QTRY_COMPARE(m_body->scope().projects().size(), 2);
    shell.selectProject(fresh.id, ShellSection::knowledge);
    QTRY_VERIFY(m_body->findChild<QWidget *>(QStringLiteral("knowledge-empty-intro")));
    const auto restore = qScopeGuard([this] { m_root->resize(1280, 820); });
    m_root->resize(940, 620);
    QTRY_COMPARE(shell.breakpoint(), ShellBreakpoint::tablet);
    m_root->resize(1280, 820);
    QTRY_COMPARE(shell.breakpoint(), ShellBreakpoint::full);
    awaitTask(m_root->services().get<KnowledgeService>().create(fresh.id, QStringLiteral("Tone"), QStringLiteral("Short sentences."),
                                                                KnowledgeCategory::brand, false));
    KnowledgeTile *tile = nullptr;
    QTRY_VERIFY((tile = m_body->findChild<KnowledgeTile *>()) && tile->isVisible());
    QWidget *add = nullptr;
    for (auto *button : m_body->findChildren<QAbstractButton *>()) {
        if (button->text() == QLatin1String("Add card") && button->isVisible())
            add = button;
    }
    QVERIFY(add);
    add->setFocus(Qt::TabFocusReason);
    QVERIFY(tabTo(m_root.get(), [tile](const QWidget *w) { return w == tile || tile->isAncestorOf(w); }, 6));
}

// Opened over the page behind its scrim, the dock takes the keyboard (what is typed next must not
// go into a field behind it); closed, it gives the keyboard back where it was.
void TestKeyboardReach::dockOverTheKeyboardTakesIt()
{
    ShellController &shell = m_root->services().get<ShellController>();
    const auto restore = qScopeGuard([this, &shell] {
        if (shell.dockOpen())
            shell.toggleDock();
        m_root->resize(1280, 820);
    });
    m_root->resize(940, 620);
    QTRY_COMPARE(shell.breakpoint(), ShellBreakpoint::tablet);
    shell.selectProject(m_acme->northwind.id, ShellSection::knowledge);
    QTRY_VERIFY(m_body->findChild<QWidget *>(QStringLiteral("section-knowledge")));
    m_body->sectionHost()->enterPage();
    QTRY_COMPARE(controlName(QApplication::focusWidget()), QStringLiteral("Search knowledge"));
    auto *search = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(search);
    typeInto(m_root.get(), QStringLiteral("brand"));
    QVERIFY(!shell.dockOpen());
    press(m_root.get(), Qt::Key_Period, Qt::ControlModifier);
    QTRY_VERIFY(shell.dockOpen());
    QVERIFY(m_body->scrim()->isVisible());
    QVERIFY(m_body->dockOverlay()->isAncestorOf(QApplication::focusWidget()));
    press(m_root.get(), Qt::Key_Period, Qt::ControlModifier);
    QTRY_VERIFY(!shell.dockOpen());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(search));
    QCOMPARE(search->text(), QStringLiteral("brand"));
    QVERIFY(!search->hasSelectedText()); // the next key adds to the search, not replaces it
}

void TestKeyboardReach::everyStopIsOnScreen_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("dock");
    QTest::newRow("narrow, dock open: the page is behind the scrim") << QSize(940, 620) << true;
    QTest::newRow("narrow, dock closed") << QSize(940, 620) << false;
    QTest::newRow("full, dock open: it covers the page's right part") << QSize(1280, 820) << true;
}

// In every section, a walk by Tab around the window lands only where a person sees the ring: on
// the screen, at least half of the control shown (a scroll area reveals what it reaches), and
// never under the open dock, whose own controls the walk reaches.
void TestKeyboardReach::everyStopIsOnScreen()
{
    QFETCH(QSize, window);
    QFETCH(bool, dock);
    ShellController &shell = m_root->services().get<ShellController>();
    m_root->resize(window);
    const auto restore = qScopeGuard([this, &shell] {
        if (shell.dockOpen())
            shell.toggleDock();
        m_root->resize(1280, 820);
    });
    QTRY_COMPARE(shell.breakpoint(), breakpointForWidth(window.width()));
    // The rails settled: a closed one has dropped its content.
    for (AnimatedShellPanel *panel : {m_body->clientRailPanel(), m_body->sectionRailPanel()})
        QTRY_VERIFY(panel->shownWidth() == panel->targetWidth() && (panel->targetWidth() > 0 || !panel->content()));
    auto *chrome = m_root->findChild<ChromeBar *>();
    QWidget *overlay = m_body->dockOverlay();
    for (ShellSection section : {ShellSection::home, ShellSection::campaigns, ShellSection::studio, ShellSection::reports,
                                 ShellSection::knowledge, ShellSection::connections, ShellSection::settings}) {
        if (section == ShellSection::settings)
            shell.goTo(section);
        else
            shell.selectProject(m_acme->northwind.id, section);
        const QString page = QStringLiteral("section-") + toWire(section);
        QTRY_VERIFY(m_body->findChild<QWidget *>(page) && m_body->findChild<QWidget *>(page)->isVisible());
        if (shell.dockOpen() != dock)
            shell.toggleDock();
        const bool docked = dock;
        QTRY_COMPARE(overlay->isVisible() ? overlay->width() : 0,
                     docked ? int(shell.dockWidth()) + ShellResizeHandle::kWidth : 0);
        m_body->sectionHost()->enterPage();
        QCOMPARE(m_body->scrim()->isVisible(), docked && window.width() < 1280);
        // The page laid out at this width, as it is by the time a person presses a key.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

        QSet<QWidget *> seen;
        int inDock = 0;
        for (int i = 0; i < 160; ++i) {
            press(m_root.get(), Qt::Key_Tab);
            QWidget *w = QApplication::focusWidget();
            QVERIFY(w);
            if (seen.contains(w))
                continue;
            seen.insert(w);
            const QString where = toWire(section) + QStringLiteral(": ") + controlName(w);
            if (overlay->isAncestorOf(w)) {
                ++inDock;
                continue;
            }
            // A notice left by an earlier step stands above the dock and its scrim: its close is
            // in view.
            bool inNotice = false;
            for (const QWidget *p = w; p && !inNotice; p = p->parentWidget())
                inNotice = p->inherits("ToastOverlay");
            if (inNotice)
                continue;
            // What of it its parents leave on the screen (a scroll area's viewport cuts it).
            const QRect at(w->mapTo(m_root.get(), QPoint(0, 0)), w->size());
            QRect shown = at;
            for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
                shown &= QRect(p->mapTo(m_root.get(), QPoint(0, 0)), p->size());
            QVERIFY2(2 * qint64(shown.width()) * shown.height() >= qint64(at.width()) * at.height(), qPrintable(where));
            if (!docked || chrome->isAncestorOf(w))
                continue;
            const QRect dockAt(overlay->mapTo(m_root.get(), QPoint(0, 0)), overlay->size());
            QVERIFY2(!m_body->scrim()->isVisible(), qPrintable(where + QStringLiteral(" behind the scrim")));
            QVERIFY2(!CoveredStops::mostlyCovered(at, dockAt), qPrintable(where + QStringLiteral(" under the dock")));
        }
        QCOMPARE(inDock > 0, docked);
    }
}

// Ctrl+2 on a client with 24 campaigns (each with two ad sets of two ads) and its ad accounts:
// the page with the keyboard in its search, its rows shown (a later test adds a campaign of its own).
CampaignManagerPage *TestKeyboardReach::openCampaigns()
{
    const QString client = m_acme->northwind.id;
    if (m_acme->ws.serverDb->collection(QStringLiteral("projects/") + client + QStringLiteral("/campaigns")).getNow().size() == 0) {
        HostedCampaigns(*m_acme->ws.serverDb, client).syncSample(24, 2, 2);
        seedIntegrations(*m_acme->ws.serverDb, client, m_acme->user.uid);
    }
    ShellController &shell = m_root->services().get<ShellController>();
    shell.selectProject(client, ShellSection::reports);
    if (!QTest::qWaitFor([this] { return m_body->findChild<QWidget *>(QStringLiteral("section-reports")) != nullptr; }))
        return nullptr;
    press(m_root.get(), Qt::Key_2, Qt::ControlModifier);
    if (!QTest::qWaitFor([] { return controlName(QApplication::focusWidget()) == QLatin1String("Search campaigns"); }))
        return nullptr;
    auto *page = m_body->findChild<CampaignManagerPage *>();
    if (!page || !QTest::qWaitFor([page] { return page->table()->shownCount() >= 24; }, 15000))
        return nullptr;
    return page;
}

// The campaign table by keys alone: Tab reaches it after the filter bar, the arrows move to the
// fifth row, P reaches its switch, Return opens its inspector with the keyboard in it, Escape
// closes the "…" menu only and then the inspector, the keyboard back on the same row; the heads
// sort by spend, Right drills into a campaign's ad sets and Left comes back to it, and Space with
// Shift+Down ticks three rows.
void TestKeyboardReach::campaignTableByKeys()
{
    CampaignManagerPage *page = openCampaigns();
    QVERIFY(page);
    CampaignTableView *table = page->table()->view();
    CampaignManagerController &c = page->controller();
    for (int i = 0; i < 30 && QApplication::focusWidget() != table; ++i) {
        QVERIFY2(!page->table()->isAncestorOf(QApplication::focusWidget()), "the table is one stop");
        press(m_root.get(), Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(table));
    QCOMPARE(table->ringRow(), 0);
    for (int i = 0; i < 4; ++i)
        press(m_root.get(), Qt::Key_Down);
    QCOMPARE(table->currentRow(), 4);
    const QString fifth = page->table()->shownRow(4).id;

    QSignalSpy toggled(page->table(), &CampaignEntityTable::toggleRequested);
    press(m_root.get(), Qt::Key_P);
    QCOMPARE(toggled.size(), 1);
    QCOMPARE(toggled.first().first().value<CampaignEntityRow>().id, fifth);

    press(m_root.get(), Qt::Key_Return);
    QTRY_VERIFY(page->inspector() && page->inspector()->rowId() == fifth);
    const QPointer<CampaignInspector> inspector = page->inspector();
    // On its first control, its close button (a text field would keep Escape for itself).
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(inspector->closeButton()));
    for (int i = 0; i < 10 && QApplication::focusWidget() != inspector->moreButton(); ++i)
        press(m_root.get(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), inspector->moreButton());
    press(m_root.get(), Qt::Key_Return);
    QTRY_VERIFY(inspector->menuOpen());
    press(m_root.get(), Qt::Key_Escape);
    QTRY_VERIFY(!inspector->menuOpen());
    QCoreApplication::processEvents(); // the page's next refresh, which would close the inspector
    QVERIFY2(inspector && page->inspector() == inspector, "the inspector stays open");
    QCOMPARE(QApplication::focusWidget(), inspector->moreButton());
    QList<QWidget *> focusPath; // straight back, not through the rail on its way
    const QMetaObject::Connection watch =
        connect(qApp, &QApplication::focusChanged, this, [&focusPath](QWidget *, QWidget *now) { focusPath << now; });
    press(m_root.get(), Qt::Key_Escape);
    QTRY_VERIFY(!page->inspector());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(table));
    disconnect(watch);
    QCOMPARE(focusPath, QList<QWidget *>{table});
    QCOMPARE(page->table()->shownRow(table->currentRow()).id, fifth);

    // Up to the heads (from the first row), over to the name and back to spend: Return sorts by
    // each; spend comes back highest first. The keyboard's row is still the same campaign.
    for (int i = 0; i < 4; ++i)
        press(m_root.get(), Qt::Key_Up);
    const QString top = page->table()->shownRow(table->currentRow()).id;
    press(m_root.get(), Qt::Key_Up);
    QVERIFY(table->keyboardSection() >= 0);
    const int spend = table->keyboardSection();
    while (table->keyboardSection() != int(CampaignTableModel::NameColumn))
        press(m_root.get(), Qt::Key_Left);
    press(m_root.get(), Qt::Key_Return);
    QVERIFY(std::holds_alternative<SortByName>(page->table()->sortState().sort));
    while (table->keyboardSection() != spend)
        press(m_root.get(), Qt::Key_Right);
    press(m_root.get(), Qt::Key_Return);
    QCOMPARE(page->table()->sortState().sort, CampaignSort(SortByColumn{CampaignColumn::spend}));
    QCOMPARE(page->table()->sortState().direction, -1);
    QVERIFY(page->table()->shownRow(0).metrics.spend >= page->table()->shownRow(1).metrics.spend);
    press(m_root.get(), Qt::Key_Down);
    QCOMPARE(table->keyboardSection(), -1);
    QCOMPARE(page->table()->shownRow(table->currentRow()).id, top);

    // Into the first campaign's ad sets and back, onto the campaign it was entered from.
    press(m_root.get(), Qt::Key_Home);
    const QString first = page->table()->shownRow(0).id;
    // Right drills only into a row whose ad sets are known; they arrive after the campaigns.
    QTRY_VERIFY(page->table()->model()->childCount(first) > 0);
    press(m_root.get(), Qt::Key_Right);
    QTRY_COMPARE(c.state().level, CampaignEntityLevel::adSets);
    QTRY_COMPARE(page->table()->shownCount(), 2);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(table));
    QCOMPARE(table->currentRow(), 0);
    press(m_root.get(), Qt::Key_Left);
    QTRY_COMPARE(c.state().level, CampaignEntityLevel::campaigns);
    QTRY_COMPARE(page->table()->shownCount(), 24);
    QTRY_COMPARE(page->table()->shownRow(table->currentRow()).id, first);

    // Three rows ticked.
    press(m_root.get(), Qt::Key_Space);
    press(m_root.get(), Qt::Key_Down, Qt::ShiftModifier);
    press(m_root.get(), Qt::Key_Down, Qt::ShiftModifier);
    QTRY_COMPARE(c.state().selection.size(), 3);
    c.setSelection({});
}

// New campaign by keys, through the sheet to its audience: typing searches (the hosted answers of
// the test fixture), Down enters the answers, Return picks one.
void TestKeyboardReach::campaignTargetingByKeys()
{
    // The fixture's answers stand in for the workspace's own only while it lives: the registry
    // would otherwise call into it after this test, for the approvals' decisions say.
    server::FunctionRegistry &registry = m_acme->ws.server->registry();
    QHash<QString, server::FunctionRegistry::Entry> own;
    for (const char *name : {"getCampaignManagerMetrics", "setCampaignStatusFromManager", "executeCampaignAction",
                             "createCampaignFromManager", "copyCampaignAcrossPlatforms", "uploadAdCreative",
                             "publishAdFromManager", "searchCampaignTargeting", "getCreativeDestinations"}) {
        if (const server::FunctionRegistry::Entry *entry = registry.find(QLatin1String(name)))
            own.insert(QLatin1String(name), *entry);
    }
    QCOMPARE(own.size(), 9); // each has an answer of the workspace's own to come back to
    const auto giveBack = qScopeGuard([&registry, &own] {
        for (auto it = own.cbegin(); it != own.cend(); ++it)
            registry.add(it.key(), it->handler, it->access, it->longTexts);
    });
    HostedCampaigns hosted(*m_acme->ws.serverDb, m_acme->northwind.id);
    hosted.playOn(registry);
    CampaignManagerPage *page = openCampaigns();
    QVERIFY(page);
    for (int i = 0; i < 10 && controlName(QApplication::focusWidget()) != QLatin1String("New campaign"); ++i)
        press(m_root.get(), Qt::Key_Tab);
    QCOMPARE(controlName(QApplication::focusWidget()), QStringLiteral("New campaign"));
    press(m_root.get(), Qt::Key_Return);
    CreateCampaignWizard *wizard = nullptr;
    QTRY_VERIFY((wizard = m_root->findChild<CreateCampaignWizard *>()) && wizard->isOpen());
    AudienceEditor *audience = nullptr;
    QTRY_VERIFY((audience = qobject_cast<AudienceEditor *>(wizard->currentEditor())) != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(wizard->flow().draft().accountId.has_value(), 15000);
    TargetingPicker *picker = audience->audiencePicker();
    QLineEdit *search = picker->searchField()->lineEdit();
    for (int i = 0; i < 40 && QApplication::focusWidget() != search; ++i)
        press(m_root.get(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(search));
    QTest::keyClicks(search, QStringLiteral("ru"));
    QTRY_COMPARE_WITH_TIMEOUT(picker->results().size(), 2, 15000);
    press(m_root.get(), Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(picker->resultsPanel()));
    press(m_root.get(), Qt::Key_Down);
    press(m_root.get(), Qt::Key_Return);
    QCOMPARE(wizard->flow().draft().adSets.first().interests.size(), 1);
    QCOMPARE(wizard->flow().draft().adSets.first().interests.first().value(QStringLiteral("name")).toString(),
             QStringLiteral("ru lovers"));
    press(m_root.get(), Qt::Key_Escape);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(search));
    wizard->requestClose();
    QTRY_VERIFY(!m_root->findChild<CreateCampaignWizard *>() || !m_root->findChild<CreateCampaignWizard *>()->isOpen());
}

// The studio's Where step by keys alone, from the studio's shortcut: the library, a run's menu and
// "Add to campaign", Tab on to the campaign list, a campaign opened by Right and two ad sets ticked
// by Space: "Pick ad sets" gives way to the next step.
void TestKeyboardReach::studioWhereStepByKeys()
{
    // A finished image of the client and a Meta campaign with two ad sets, as the hosted service
    // writes them.
    AccountsWorkspace &ws = m_acme->ws;
    const QString client = m_acme->northwind.id;
    QImage picture(540, 540, QImage::Format_RGB32);
    picture.fill(QColor(0x2F, 0x4A, 0x3A));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    if (!ws.server->files())
        ws.server->setFileFolder(ws.dir.filePath(QStringLiteral("files")));
    const QString url = server::FileStore::urlFor(ws.server->origin(), ws.server->files()->put(jpeg));
    const QVariantMap output{{QStringLiteral("index"), 0}, {QStringLiteral("status"), QStringLiteral("succeeded")},
                             {QStringLiteral("url"), url}, {QStringLiteral("contentType"), QStringLiteral("image/jpeg")}};
    ws.serverDb->collection(QStringLiteral("studio_jobs"))
        .doc()
        .setNow({{QStringLiteral("orgId"), m_acme->organisation.id}, {QStringLiteral("projectId"), client},
                 {QStringLiteral("status"), QStringLiteral("succeeded")}, {QStringLiteral("mode"), QStringLiteral("image")},
                 {QStringLiteral("aspectRatio"), QStringLiteral("1:1")}, {QStringLiteral("prompt"), QStringLiteral("A mug on linen")},
                 {QStringLiteral("createdAt"), QDateTime::currentMSecsSinceEpoch()}, {QStringLiteral("outputs"), QVariantList{output}}});
    const cloud::DocumentReference campaign =
        ws.serverDb->collection(QStringLiteral("projects/%1/campaigns").arg(client)).doc(QStringLiteral("meta_100"));
    campaign.setNow({{QStringLiteral("name"), QStringLiteral("Summer sale")}, {QStringLiteral("platform"), QStringLiteral("meta")},
                     {QStringLiteral("objective"), QStringLiteral("sales")}, {QStringLiteral("status"), QStringLiteral("active")},
                     {QStringLiteral("budgetAmount"), 50}, {QStringLiteral("budgetType"), QStringLiteral("daily")},
                     {QStringLiteral("currency"), QStringLiteral("USD")}, {QStringLiteral("source"), QStringLiteral("sync")},
                     {QStringLiteral("externalId"), QStringLiteral("100")}, {QStringLiteral("accountId"), QStringLiteral("act_1")},
                     {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp::now())}});
    for (const QString &set : {QStringLiteral("101"), QStringLiteral("102")})
        campaign.collection(QStringLiteral("ad_groups"))
            .doc(QStringLiteral("meta_") + set)
            .setNow({{QStringLiteral("name"), QString(QStringLiteral("Set ") + set)}, {QStringLiteral("status"), QStringLiteral("active")},
                     {QStringLiteral("externalId"), set}, {QStringLiteral("accountId"), QStringLiteral("act_1")},
                     {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp::now())}});

    ShellController &shell = m_root->services().get<ShellController>();
    shell.selectProject(client, ShellSection::reports);
    QTRY_VERIFY(m_body->findChild<QWidget *>(QStringLiteral("section-reports")));
    press(m_root.get(), Qt::Key_3, Qt::ControlModifier);
    QTRY_COMPARE(controlName(QApplication::focusWidget()), QStringLiteral("studio-library"));
    press(m_root.get(), Qt::Key_Return);
    StudioLibrary *library = nullptr;
    QTRY_VERIFY((library = m_body->findChild<StudioLibrary *>()) && library->isVisible() && library->model().rowCount() > 0);
    StudioLibraryGrid *grid = library->grid();
    for (int i = 0; i < 12 && QApplication::focusWidget() != grid; ++i)
        press(m_root.get(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(grid));
    press(m_root.get(), Qt::Key_Menu);
    QTRY_VERIFY(grid->menuRow(QStringLiteral("Add to campaign")) && grid->menuRow(QStringLiteral("Add to campaign"))->isVisible());
    for (int i = 0; i < 6 && QApplication::focusWidget() != grid->menuRow(QStringLiteral("Add to campaign")); ++i)
        press(m_root.get(), Qt::Key_Down);
    press(m_root.get(), Qt::Key_Return);

    AddToCampaignsDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = m_root->findChild<AddToCampaignsDialog *>()) && dialog->isOpen());
    AddToCampaignsWhereStep *where = dialog->whereStep();
    QTRY_VERIFY_WITH_TIMEOUT(!where->list()->shown().isEmpty(), 30000);
    QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
    for (int i = 0; i < 8 && QApplication::focusWidget() != where->list(); ++i)
        press(m_root.get(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(where->list()));
    QVERIFY(dialog->footerButton(QStringLiteral("Pick ad sets")));
    press(m_root.get(), Qt::Key_Right); // the campaign's ad sets
    QTRY_VERIFY_WITH_TIMEOUT(!where->list()->adSetLine(QStringLiteral("meta_100"), QStringLiteral("meta_102")).isEmpty(), 30000);
    for (int i = 0; i < 2; ++i) {
        press(m_root.get(), Qt::Key_Down);
        press(m_root.get(), Qt::Key_Space);
    }
    QTRY_COMPARE(dialog->state().targets().size(), 2);
    QTRY_VERIFY(dialog->footerButton(QStringLiteral("Next: the ad \u2192")));
    QVERIFY(!dialog->footerButton(QStringLiteral("Pick ad sets")));
    delete dialog;
}

void TestKeyboardReach::seedChat()
{
    if (!m_replyId.isEmpty())
        return;
    cloud::Firestore &db = *m_acme->ws.serverDb;
    const QString project = m_acme->northwind.id;
    db.collection(QStringLiteral("projects/%1/chats").arg(project)).doc(QStringLiteral("keys")).setNow(
        {{QStringLiteral("title"), QStringLiteral("Keys only")},
         {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp::fromMillis(1700000000000))},
         {QStringLiteral("updatedAt"), QVariant::fromValue(cloud::Timestamp::fromMillis(1700000000000))}});
    AgentTurnFixture reply(db, project, QStringLiteral("keys"));
    m_replyId = reply.startTurn();
    QVariantList audiences;
    for (int i = 0; i < 12; ++i)
        audiences << QVariantMap{{QStringLiteral("id"), QStringLiteral("600%1").arg(i)},
                                 {QStringLiteral("name"), QStringLiteral("Trail running %1").arg(i)},
                                 {QStringLiteral("audienceSizeLower"), 1200000}, {QStringLiteral("audienceSizeUpper"), 1500000}};
    reply.addResearch(QStringLiteral("meta"), QStringLiteral("interests"), audiences);
    for (int i = 0; i < 2; ++i)
        m_actionIds << reply.addAction(QStringLiteral("marketing.updateBudget"), QStringLiteral("meta"),
                                       {{QStringLiteral("budgetAmount"), 40 + i}}, 1700000001000 + i);
    reply.finish(QStringLiteral("complete"), QStringLiteral("Two budgets and an audience search."), {});
}

void TestKeyboardReach::openChat()
{
    seedChat();
    ShellController &shell = m_root->services().get<ShellController>();
    shell.selectProject(m_acme->northwind.id, ShellSection::reports);
    QTRY_VERIFY(m_body->findChild<QWidget *>(QStringLiteral("section-reports")));
    shell.selectProject(m_acme->northwind.id, ShellSection::session);
    QTRY_COMPARE(controlName(QApplication::focusWidget()), QStringLiteral("composer"));
    // The new screen's cards (the screen left before may not be gone yet).
    QTRY_VERIFY(shownWidget(QStringLiteral("action-") + m_actionIds.last()));
}

QWidget *TestKeyboardReach::shownWidget(const QString &name) const
{
    for (QWidget *w : m_body->findChildren<QWidget *>(name)) {
        if (w->isVisible())
            return w;
    }
    return nullptr;
}

bool TestKeyboardReach::backTo(const QString &name)
{
    for (int i = 0; i < 40; ++i) {
        if (controlName(QApplication::focusWidget()) == name)
            return true;
        press(m_root.get(), Qt::Key_Backtab);
    }
    return controlName(QApplication::focusWidget()) == name;
}

// A chat opened from the client rail by keys alone: the rail's list takes the keyboard, the arrows
// reach the chat's row and Return opens it with the keyboard in the composer; one round of Tab from
// there walks the whole window back to the composer, through the transcript's controls (its
// proposals) on the way, in reading order: transcript, then the composer.
void TestKeyboardReach::chatFromTheRailByKeys()
{
    seedChat();
    ShellController &shell = m_root->services().get<ShellController>();
    shell.selectProject(m_acme->northwind.id, ShellSection::reports);
    QTRY_VERIFY(shownWidget(QStringLiteral("section-reports")));
    // The page takes the keyboard (its first control: "Generate report" or "New", as earlier
    // tests left the client's reports).
    QTRY_VERIFY(shownWidget(QStringLiteral("section-reports"))->isAncestorOf(QApplication::focusWidget()));
    auto *list = m_body->findChild<RailList *>();
    QVERIFY(list && list->isVisible());
    QVERIFY(tabTo(m_root.get(), [list](const QWidget *w) { return w == list; }, 80, true));
    const auto listed = [list] {
        return std::any_of(list->items().cbegin(), list->items().cend(), [](const RailItem &item) { return item.key == QLatin1String("keys"); });
    };
    const QString client = QStringLiteral("client-") + m_acme->northwind.id;
    for (int i = 0; i < 20 && list->keyboardKey() != client; ++i)
        press(m_root.get(), Qt::Key_Down);
    QCOMPARE(list->keyboardKey(), client);
    press(m_root.get(), Qt::Key_Right); // its group opens
    QTRY_VERIFY(listed());
    for (int i = 0; i < 20 && list->keyboardKey() != QLatin1String("keys"); ++i)
        press(m_root.get(), Qt::Key_Down);
    QStringList keys;
    for (const RailItem &item : list->items())
        keys << item.key;
    QVERIFY2(list->keyboardKey() == QLatin1String("keys"), qPrintable(controlName(QApplication::focusWidget()) + u' ' + keys.join(u',')));
    press(m_root.get(), Qt::Key_Return);
    QTRY_COMPARE(shell.section(), ShellSection::session);
    QCOMPARE(shell.sessionId(), std::optional<QString>(QStringLiteral("keys")));
    QTRY_COMPARE(controlName(QApplication::focusWidget()), QStringLiteral("composer"));
    QTRY_VERIFY(shownWidget(QStringLiteral("action-") + m_actionIds.last()));
    QWidget *composer = QApplication::focusWidget();

    QStringList walk;
    bool inTranscript = false;
    for (int i = 0; i < 200; ++i) {
        press(m_root.get(), Qt::Key_Tab);
        QWidget *w = QApplication::focusWidget();
        if (w == composer)
            break;
        walk << controlName(w);
        for (const QString &id : std::as_const(m_actionIds)) {
            if (QWidget *card = shownWidget(QStringLiteral("action-") + id); card && card->isAncestorOf(w))
                inTranscript = true;
        }
    }
    QCOMPARE(QApplication::focusWidget(), composer);
    QVERIFY2(inTranscript, qPrintable(walk.join(QStringLiteral(" → "))));
    QVERIFY2(walk.contains(QStringLiteral("Clients and chats")), qPrintable(walk.join(QStringLiteral(" → "))));
}

// Keys only in the chat: from the composer back up into the research card above it, three rows
// ticked, the card dismissed; the keyboard then goes on to the composer below.
void TestKeyboardReach::chatResearchByKeys()
{
    openChat();
    const auto shownPanel = [this]() -> AudienceResearchPanel * {
        for (AudienceResearchPanel *p : m_body->findChildren<AudienceResearchPanel *>()) {
            if (p->isVisible())
                return p;
        }
        return nullptr;
    };
    QTRY_VERIFY(shownPanel());
    AudienceResearchPanel *panel = shownPanel();
    press(m_root.get(), Qt::Key_Backtab);
    QCOMPARE(controlName(QApplication::focusWidget()), QStringLiteral("New campaign"));
    QVERIFY(backTo(QStringLiteral("Audiences")));
    QCOMPARE(panel->rowList()->ringRow(), 0);
    for (int i = 0; i < 3; ++i) {
        press(m_root.get(), Qt::Key_Space);
        press(m_root.get(), Qt::Key_Down);
    }
    QCOMPARE(panel->selectedCount(), 9);
    QVERIFY(!panel->isSelected(0) && !panel->isSelected(1) && !panel->isSelected(2) && panel->isSelected(3));
    QCOMPARE(panel->rowList()->ringRow(), 3);
    press(m_root.get(), Qt::Key_Backtab);
    QCOMPARE(controlName(QApplication::focusWidget()), QStringLiteral("Collapse"));
    press(m_root.get(), Qt::Key_Backtab);
    QCOMPARE(controlName(QApplication::focusWidget()), QStringLiteral("Dismiss"));
    QPointer<AudienceResearchPanel> gone(panel);
    press(m_root.get(), Qt::Key_Return);
    QTRY_VERIFY(!gone || !gone->isVisible());
    QCOMPARE(controlName(QApplication::focusWidget()), QStringLiteral("composer"));
    // The dismissal is stored on the reply.
    QTRY_VERIFY(!m_acme->ws.serverDb->collection(QStringLiteral("projects/%1/chats/keys/messages").arg(m_acme->northwind.id))
                     .doc(m_replyId).getNow().data().value(QStringLiteral("dismissedResearchIds")).toList().isEmpty());
}

// A budget typed on a proposal and not sent is still there after a visit to Campaigns: the chat
// screen is made anew, its proposals read what was typed from above it.
void TestKeyboardReach::chatProposalEditsOutliveTheSection()
{
    openChat();
    const QString name = QStringLiteral("action-") + m_actionIds.last();
    auto *card = qobject_cast<InlineActionCard *>(shownWidget(name));
    QVERIFY(card && card->proposal());
    QLineEdit *budget = card->proposal()->budgetEdit();
    budget->setFocus(Qt::TabFocusReason);
    budget->selectAll();
    QTest::keyClicks(budget, QStringLiteral("175"));
    QCOMPARE(budget->text(), QStringLiteral("175"));
    QPointer<QWidget> left(card);

    ShellController &shell = m_root->services().get<ShellController>();
    shell.selectProject(m_acme->northwind.id, ShellSection::campaigns);
    QTRY_VERIFY(shownWidget(QStringLiteral("section-campaigns")));
    QTRY_VERIFY(!left);
    shell.selectProject(m_acme->northwind.id, ShellSection::session);
    QTRY_VERIFY(shownWidget(name));
    card = qobject_cast<InlineActionCard *>(shownWidget(name));
    QVERIFY(card && card->proposal());
    QCOMPARE(card->proposal()->budgetEdit()->text(), QStringLiteral("175"));
}

// Approve by Return (which the local workspace refuses) and Reject by Return on another
// proposal: each time the keyboard stays on that proposal's own card, never on another control.
void TestKeyboardReach::chatDecisionsByReturn()
{
    openChat();
    const QString secondCard = QStringLiteral("action-") + m_actionIds.last();
    const QString firstCard = QStringLiteral("action-") + m_actionIds.first();
    QWidget *second = shownWidget(secondCard);
    QVERIFY(backTo(QStringLiteral("Approve")));
    QVERIFY(second->isAncestorOf(QApplication::focusWidget()));
    // While the approval runs the busy Approve keeps the keyboard on its own card.
    const auto onSecond = [second] {
        QWidget *focus = QApplication::focusWidget();
        return focus && (focus == second || second->isAncestorOf(focus));
    };
    press(m_root.get(), Qt::Key_Return);
    QVERIFY(onSecond());
    // Refused: the card is usable again, and the keyboard is still on it.
    auto *card = qobject_cast<InlineActionCard *>(second);
    QTRY_VERIFY(!card->isBusy());
    QVERIFY(onSecond());

    // Back past this card's own Reject to the other proposal's.
    auto *first = qobject_cast<InlineActionCard *>(shownWidget(firstCard));
    QVERIFY(first);
    for (int i = 0; i < 40 && !(controlName(QApplication::focusWidget()) == QStringLiteral("Reject")
                                 && first->isAncestorOf(QApplication::focusWidget())); ++i)
        press(m_root.get(), Qt::Key_Backtab);
    QVERIFY(first->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(controlName(QApplication::focusWidget()), QStringLiteral("Reject"));
    press(m_root.get(), Qt::Key_Return);
    QTRY_VERIFY(first->receipt());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(first));
    QCOMPARE(first->accessibleName(), first->receipt()->content().headline);
}

HomeGrid *TestKeyboardReach::openClientHome(QSize window)
{
    ShellController &shell = m_root->services().get<ShellController>();
    m_root->resize(window);
    if (!QTest::qWaitFor([&] { return shell.breakpoint() == breakpointForWidth(window.width()); }))
        return nullptr;
    shell.selectProject(m_acme->northwind.id, ShellSection::home);
    ProjectHomePage *page = nullptr;
    if (!QTest::qWaitFor([&] { return (page = m_body->findChild<ProjectHomePage *>()) && page->isVisible(); }))
        return nullptr;
    page->controller().setEditing(false);
    if (!QTest::qWaitFor([page] { return page->header()->isVisible() && !page->grid()->tiles().isEmpty(); }))
        return nullptr;
    return page->grid();
}

// Each row: a control holding the keyboard is made again, deleted or covered by what a key press
// does (a level, a chip or a crumb chosen, a change queued, a tile grid laid out anew across its
// 900 px width, a proposal's receipt in its place, the last approval gone). Afterwards the
// keyboard is on a control a person sees, near the one that went, never on nothing or the
// window.
void TestKeyboardReach::keyboardLandsNearAfterARebuild_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("campaigns: a level chosen by the arrows") << "level";
    QTest::newRow("campaigns: a platform chip chosen by Space") << "chip";
    QTest::newRow("campaigns: the drilled campaign's crumb cleared by Return") << "crumb";
    QTest::newRow("campaigns: Return in the inspector's budget field") << "budget";
    QTest::newRow("client home: the window narrowed from 1280 to 940") << "home-window";
    QTest::newRow("client home: Ctrl+\\ folds the rail at 1150") << "home-rail";
    QTest::newRow("chat: a proposal rejected by Return") << "reject";
    // After the budget row, which queued a change: every approval in the dock is decided.
    QTest::newRow("dock: the last approval rejected by Return") << "dock";
}

void TestKeyboardReach::keyboardLandsNearAfterARebuild()
{
    QFETCH(QString, path);
    ShellController &shell = m_root->services().get<ShellController>();
    const auto restore = qScopeGuard([this, &shell] {
        if (shell.dockOpen())
            shell.toggleDock();
        if (shell.clientRailCollapsedByUser())
            shell.toggleClientRail();
        m_root->resize(1280, 820);
    });
    const auto focus = [] { return QApplication::focusWidget(); };
    // Where the keyboard must end: in `near` (on `exactly`, where given), once the control that had
    // it (`remade`) was deleted.
    QWidget *near = nullptr;
    QPointer<QWidget> remade;
    // The campaigns' filters as they were, for the rows that follow (the page outlives the row).
    std::function<void()> campaignsBack;
    const auto filtersBack = qScopeGuard([&campaignsBack] {
        if (campaignsBack)
            campaignsBack();
    });
    std::function<bool(const QWidget *)> exactly;

    if (path == QLatin1String("level") || path == QLatin1String("chip") || path == QLatin1String("crumb")
        || path == QLatin1String("budget")) {
        CampaignManagerPage *page = openCampaigns();
        QVERIFY(page);
        CampaignManagerController &c = page->controller();
        campaignsBack = [&c] {
            c.clearCampaignCrumb();
            c.choosePlatform(std::nullopt);
            c.chooseLevel(CampaignEntityLevel::campaigns);
        };
        CampaignFilterBar *bar = page->filterBar();
        near = bar;
        // The bar settled: the counts of ad sets and ads arrived after the campaigns.
        QTRY_VERIFY(c.view().levelCounts[2] > 0 && bar->levelTrack()->isVisible());
        if (path == QLatin1String("level")) {
            QVERIFY(tabTo(m_root.get(), [bar](const QWidget *w) { return w == bar->levelTrack(); }, 30));
            remade = focus();
            press(m_root.get(), Qt::Key_Right); // the arrows choose on this switch
            QTRY_COMPARE(c.state().level, CampaignEntityLevel::adSets);
            // A choice on the bar changes its counts and choice in place: the switch itself
            // keeps the keyboard.
            QCOMPARE(focus(), remade.data());
            remade = nullptr;
            exactly = [bar](const QWidget *w) { return w == bar->levelTrack(); };
        } else if (path == QLatin1String("chip")) {
            QAbstractButton *chip = nullptr;
            for (QAbstractButton *b : bar->chipButtons().mid(1)) {
                if (!chip && b->isEnabled())
                    chip = b;
            }
            QVERIFY(chip);
            const QString label = chip->text();
            QVERIFY(tabTo(m_root.get(), [chip](const QWidget *w) { return w == chip; }, 40));
            remade = chip;
            press(m_root.get(), Qt::Key_Space);
            QTRY_VERIFY(c.state().platformFilter.has_value());
            QTRY_COMPARE(focus(), remade.data()); // the same chip, updated in place
            remade = nullptr;
            exactly = [bar, label](const QWidget *w) {
                return bar->chipButtons().contains(w) && static_cast<const QAbstractButton *>(w)->text() == label;
            };
        } else if (path == QLatin1String("crumb")) {
            c.drill(page->table()->shownRow(0));
            QTRY_VERIFY(bar->crumbButtons().size() == 2 && bar->crumbButtons().last()->isVisible());
            QVERIFY(tabTo(m_root.get(), [bar](const QWidget *w) { return w == bar->crumbButtons().value(1); }, 40));
            remade = focus();
            press(m_root.get(), Qt::Key_Return);
            QTRY_VERIFY(!c.state().drilledCampaign);
        } else {
            CampaignTableView *table = page->table()->view();
            QVERIFY(tabTo(m_root.get(), [table](const QWidget *w) { return w == table; }, 30));
            press(m_root.get(), Qt::Key_Home);
            press(m_root.get(), Qt::Key_Return);
            QTRY_VERIFY(page->inspector() && page->inspector()->budgetField());
            QLineEdit *editor = page->inspector()->budgetField()->editor();
            QVERIFY(tabTo(m_root.get(), [editor](const QWidget *w) { return w == editor; }, 12));
            editor->selectAll();
            typeInto(m_root.get(), QStringLiteral("75"));
            press(m_root.get(), Qt::Key_Return);
            QTRY_VERIFY(shell.dockOpen() && shell.dockTab() == DockTab::approvals);
            // Back on the row the panel was opened from, out from under the dock.
            near = page->table();
            exactly = [table](const QWidget *w) { return w == table; };
        }
    } else if (path.startsWith(QLatin1String("home-"))) {
        const bool byRail = path == QLatin1String("home-rail");
        HomeGrid *grid = openClientHome(byRail ? QSize(1150, 820) : QSize(1280, 820));
        QVERIFY(grid);
        QTRY_COMPARE(grid->isNarrow(), byRail);
        // A control inside a tile: the first a Tab reaches.
        QWidget *control = nullptr;
        QString tile;
        for (HomeTile *t : grid->tiles()) {
            for (QWidget *w : page_focus::stopsInReadingOrder(t)) {
                if (!control && page_focus::isControl(w)) {
                    control = w;
                    tile = t->widget().id;
                }
            }
        }
        QVERIFY(control);
        control->setFocus(Qt::TabFocusReason);
        remade = control;
        if (byRail)
            press(m_root.get(), Qt::Key_Backslash, Qt::ControlModifier);
        else
            m_root->resize(940, 620);
        QTRY_COMPARE(grid->isNarrow(), !byRail);
        near = grid;
        exactly = [grid, tile](const QWidget *w) { return grid->tileFor(tile) && grid->tileFor(tile)->isAncestorOf(w); };
    } else if (path == QLatin1String("reject")) {
        openChat();
        InlineActionCard *card = nullptr;
        for (const QString &id : std::as_const(m_actionIds)) {
            auto *c = qobject_cast<InlineActionCard *>(shownWidget(QStringLiteral("action-") + id));
            if (!card && c && c->proposal() && !c->isBusy())
                card = c;
        }
        QVERIFY(card);
        QAbstractButton *reject = card->proposal()->rejectButton();
        reject->setFocus(Qt::TabFocusReason);
        remade = reject;
        press(m_root.get(), Qt::Key_Return);
        QTRY_VERIFY(card->receipt());
        near = card;
        // The whole card, which the receipt made shorter, not a sliver of it at the view's edge.
        exactly = [card](const QWidget *w) { return w == card && shownArea(card).first == shownArea(card).second; };
        // Its ring above the receipt that took the proposal's place.
        QWidget *ring = nullptr;
        for (QWidget *child : card->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible())
                ring = child;
        }
        QVERIFY(ring && ring->testAttribute(Qt::WA_TransparentForMouseEvents) && ring->geometry() == card->rect());
    } else if (path == QLatin1String("dock")) {
        const QString client = m_acme->northwind.id;
        m_acme->ws.serverDb->doc(QStringLiteral("projects/%1/campaignActions/dock-last").arg(client))
            .setNow({{"title", "Pause dock-last"}, {"platform", "google"}, {"lifecycle", "awaiting_approval"}});
        shell.selectProject(client, ShellSection::home);
        shell.setDockTab(DockTab::approvals);
        QTRY_VERIFY(shell.dockOpen());
        CampaignApprovalsRail *rail = nullptr;
        QTRY_VERIFY((rail = m_body->findChild<CampaignApprovalsRail *>()) && rail->isVisible() && !rail->shownIds().isEmpty());
        while (!rail->shownIds().isEmpty()) {
            const QString id = rail->shownIds().first();
            ApprovalCard *card = rail->card(id);
            QTRY_VERIFY(card->proposal() && card->proposal()->rejectButton()->isVisible());
            card->proposal()->rejectButton()->setFocus(Qt::TabFocusReason);
            remade = card;
            press(m_root.get(), Qt::Key_Return);
            QTRY_VERIFY(!rail->shownIds().contains(id));
        }
        near = m_body->findChild<QWidget *>(QStringLiteral("agent-dock"));
        // The emptied list holds it at first, where a second Return decides and closes nothing;
        // with no control left in it, it is a bare container, so once a double-click's time has
        // gone the keyboard goes on to the dock's control nearest the list.
    }
    QVERIFY(near);
    // Shown and on screen once the old controls went (on the next turns), in the right place.
    const auto landed = [&] {
        QWidget *now = focus();
        return now && now != m_root.get() && (near == now || near->isAncestorOf(now)) && mostlyShown(now)
            && (exactly ? exactly(now) : (now->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !qobject_cast<QScrollArea *>(now));
    };
    QTRY_VERIFY(!remade);
    QTRY_VERIFY2(landed(), qPrintable(controlName(focus())));
}

// Each row: a key press hides, disables or rebuilds the control that has the keyboard, outside
// any rebuild of its own screen that would hand it over. Afterwards the keyboard is on a control
// a person sees and can press, in the area acted on: never on nothing, on a container, or on the
// chrome's rail toggle that Qt's focus chain would pass it to.
void TestKeyboardReach::keyboardLandsOnAControlWhenItsControlGoes_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("campaigns: Return on the bulk bar's Clear selection") << "bulk-clear";
    QTest::newRow("rail: Ctrl+\\ with the keyboard on a client") << "rail-fold";
    QTest::newRow("settings: Return on the AI key's Test & save") << "key-save";
    QTest::newRow("knowledge: a card deleted from its menu") << "card-delete";
    QTest::newRow("dock: a Tab in it as it slides shut") << "dock-slide";
    QTest::newRow("dock: a double Return on its close") << "dock-close-twice";
}

void TestKeyboardReach::keyboardLandsOnAControlWhenItsControlGoes()
{
    QFETCH(QString, action);
    ShellController &shell = m_root->services().get<ShellController>();
    const auto restore = qScopeGuard([&shell] {
        if (shell.clientRailCollapsedByUser())
            shell.toggleClientRail();
    });
    const auto named = [](QWidget *in, const QString &name) -> QWidget * {
        for (QWidget *w : in->findChildren<QWidget *>()) {
            if (w->isVisible() && page_focus::isControl(w) && controlName(w) == name)
                return w;
        }
        return nullptr;
    };
    // The area the keyboard must stay in.
    QWidget *area = nullptr;
    QPointer<QWidget> acted;
    if (action == QLatin1String("bulk-clear")) {
        CampaignManagerPage *page = openCampaigns();
        QVERIFY(page);
        CampaignManagerController &c = page->controller();
        c.setSelection({page->table()->shownRow(0).id, page->table()->shownRow(1).id});
        QTRY_VERIFY(page->bulkBar()->isVisible() && named(page->bulkBar(), QStringLiteral("Clear selection")));
        acted = named(page->bulkBar(), QStringLiteral("Clear selection"));
        acted->setFocus(Qt::TabFocusReason);
        press(m_root.get(), Qt::Key_Return);
        QTRY_VERIFY(c.state().selection.isEmpty());
        QTRY_VERIFY(!page->bulkBar()->isVisible());
        area = page;
    } else if (action == QLatin1String("rail-fold")) {
        shell.selectProject(m_acme->northwind.id, ShellSection::home);
        auto *rail = m_body->findChild<ClientRail *>();
        const auto firstOfRail = [rail]() -> QWidget * {
            for (QWidget *w : page_focus::stopsInReadingOrder(rail)) {
                if (page_focus::isControl(w))
                    return w;
            }
            return nullptr;
        };
        QTRY_VERIFY(rail && rail->isVisible() && firstOfRail());
        acted = firstOfRail();
        acted->setFocus(Qt::TabFocusReason);
        press(m_root.get(), Qt::Key_Backslash, Qt::ControlModifier);
        QTRY_VERIFY(shell.clientRailCollapsedByUser());
        area = m_body;
    } else if (action == QLatin1String("card-delete")) {
        const QString client = m_acme->northwind.id;
        awaitTask(m_root->services().get<KnowledgeService>().create(client, QStringLiteral("Gone soon"), QStringLiteral("A card to delete."),
                                                                      KnowledgeCategory::brand, false));
        shell.selectProject(client, ShellSection::knowledge);
        KnowledgeTile *tile = nullptr;
        QTRY_VERIFY([&] {
            for (KnowledgeTile *t : m_body->findChildren<KnowledgeTile *>()) {
                if (t->isVisible() && t->card().title == QLatin1String("Gone soon"))
                    tile = t;
            }
            return tile != nullptr;
        }());
        area = m_body->findChild<QWidget *>(QStringLiteral("section-knowledge"));
        QVERIFY(area);
        acted = tile;
        tile->setFocus(Qt::TabFocusReason);
        tile->chooseMenuEntry(QStringLiteral("Delete"));
        ConfirmDeleteDialog *ask = nullptr;
        QTRY_VERIFY((ask = m_root->findChild<ConfirmDeleteDialog *>()) && ask->isOpen());
        ask->confirmButton()->setFocus(Qt::TabFocusReason);
        press(m_root.get(), Qt::Key_Return);
        QTRY_VERIFY(!acted);
    } else if (action == QLatin1String("dock-close-twice")) {
        shell.selectProject(m_acme->northwind.id, ShellSection::home);
        QWidget *dock = m_body->findChild<QWidget *>(QStringLiteral("agent-dock"));
        QWidget *close = m_body->findChild<QWidget *>(QStringLiteral("dock-close"));
        QVERIFY(dock && close);
        // Opened with the keyboard on the page, clear of the dock: it has no place to go back to.
        if (shell.dockOpen())
            shell.toggleDock();
        QTRY_VERIFY(!dock->isVisible());
        m_body->sectionHost()->enterPage();
        QTRY_VERIFY(QApplication::focusWidget() && page_focus::isControl(QApplication::focusWidget())
                    && m_body->sectionHost()->isAncestorOf(QApplication::focusWidget()));
        shell.toggleDock();
        QTRY_VERIFY(close->isVisible() && mostlyShown(close));
        close->setFocus(Qt::TabFocusReason);
        acted = close;
        press(m_root.get(), Qt::Key_Return);
        // Out of the dock at once, onto a control the rest of the double Return does not press.
        QWidget *landed = QApplication::focusWidget();
        QVERIFY(landed && !dock->isAncestorOf(landed) && page_focus::isControl(landed));
        auto *landedButton = qobject_cast<QAbstractButton *>(landed);
        QSignalSpy pressed(landedButton ? landedButton : static_cast<QObject *>(landed), landedButton ? SIGNAL(clicked(bool)) : SIGNAL(destroyed()));
        press(m_root.get(), Qt::Key_Return); // the rest of a double Return
        QCOMPARE(pressed.count(), 0);
        QVERIFY(!shell.dockOpen());
        QTRY_VERIFY(!dock->isVisible());
        area = m_body;
    } else if (action == QLatin1String("dock-slide")) {
        shell.selectProject(m_acme->northwind.id, ShellSection::home);
        if (!shell.dockOpen())
            shell.toggleDock();
        QWidget *dock = m_body->findChild<QWidget *>(QStringLiteral("agent-dock"));
        QVERIFY(dock);
        const auto firstOfDock = [dock]() -> QWidget * {
            for (QWidget *w : page_focus::stopsInReadingOrder(dock)) {
                if (page_focus::isControl(w) && w->isEnabled())
                    return w;
            }
            return nullptr;
        };
        QTRY_VERIFY(dock->isVisible() && firstOfDock() && mostlyShown(firstOfDock()));
        // The home page settled first (its figures refused offline, its Retry banner shown): its
        // own rebuild is not the slide's to judge.
        const auto retryShown = [this] {
            const QList<QAbstractButton *> buttons = m_body->findChildren<QAbstractButton *>();
            return std::any_of(buttons.cbegin(), buttons.cend(),
                               [](const QAbstractButton *b) { return b->isVisible() && controlName(b) == QLatin1String("Retry"); });
        };
        QTRY_VERIFY(retryShown());
        acted = firstOfDock();
        acted->setFocus(Qt::TabFocusReason);
        // Every place the keyboard goes while the dock slides shut: a control a person can press,
        // outside the dock (not in it, on its way out of sight, nor on a container it leaves).
        QStringList wrong;
        const QMetaObject::Connection watch = connect(qApp, &QApplication::focusChanged, this, [&wrong, dock](QWidget *, QWidget *now) {
            if (!now || dock->isAncestorOf(now) || now->isAncestorOf(dock) || !page_focus::isControl(now))
                wrong << QString::fromLatin1(now ? now->metaObject()->className() : "nothing") + u' ' + controlName(now);
        });
        const auto unwatch = qScopeGuard([watch] { disconnect(watch); });
        press(m_root.get(), Qt::Key_Period, Qt::ControlModifier); // "Hide agent"
        QVERIFY(!shell.dockOpen());
        QVERIFY(dock->isVisible()); // sliding shut
        press(m_root.get(), Qt::Key_Tab);
        QTRY_VERIFY(!dock->isVisible());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
        area = m_body;
    } else {
        shell.goTo(ShellSection::settings);
        QTRY_COMPARE(controlName(QApplication::focusWidget()), QStringLiteral("Search settings"));
        QVERIFY(tabTo(m_root.get(), [](const QWidget *w) { return controlName(w) == QLatin1String("AI provider"); }, 12));
        press(m_root.get(), Qt::Key_Return);
        QWidget *panel = nullptr;
        QTRY_VERIFY((panel = shownWidget(QStringLiteral("agent-key-panel"))) && shownWidget(QStringLiteral("key-save")));
        auto *field = panel->findChild<BriskoTextField *>(QStringLiteral("agent-key-field"));
        QVERIFY(field && field->lineEdit());
        field->lineEdit()->setText(QStringLiteral("sk-ant-test-key"));
        acted = shownWidget(QStringLiteral("key-save"));
        acted->setFocus(Qt::TabFocusReason);
        press(m_root.get(), Qt::Key_Return);
        QTRY_VERIFY(!acted || !acted->isVisible());
        QTRY_VERIFY((acted = shownWidget(QStringLiteral("key-save"))) && acted->isEnabled()); // tested, whatever the answer
        area = panel;
    }
    const auto landed = [&] {
        QWidget *now = QApplication::focusWidget();
        return now && now->isVisible() && now->isEnabled() && page_focus::isControl(now) && area->isAncestorOf(now)
            && !qobject_cast<QScrollArea *>(now) && mostlyShown(now) && now->objectName() != QLatin1String("chrome-rail-toggle");
    };
    QTRY_VERIFY2(landed(), qPrintable(controlName(QApplication::focusWidget())));
    QVERIFY(QApplication::focusWidget()->focusPolicy() & Qt::TabFocus);
}

// A row of chips or tabs that scrolls sideways: its buttons take the keyboard from Tab, not from
// the mouse, so a click on one looks up its parents for a taker. The row itself is no control.
void TestKeyboardReach::clickOnAChipLeavesNoKeyboardOnItsRow_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("button");
    QTest::newRow("campaigns: a platform chip") << "campaigns" << "Google";
    QTest::newRow("agent dock: a tab") << "dock" << "Approvals";
}

void TestKeyboardReach::clickOnAChipLeavesNoKeyboardOnItsRow()
{
    QFETCH(QString, where);
    QFETCH(QString, button);
    ShellController &shell = m_root->services().get<ShellController>();
    const auto restore = qScopeGuard([&shell] {
        if (shell.dockOpen())
            shell.toggleDock();
    });
    shell.selectProject(m_acme->northwind.id, ShellSection::campaigns);
    QWidget *scope = nullptr;
    QTRY_VERIFY((scope = m_body->findChild<QWidget *>(QStringLiteral("section-campaigns"))) && scope->isVisible());
    if (where == QLatin1String("dock")) {
        press(m_root.get(), Qt::Key_Period, Qt::ControlModifier);
        QTRY_VERIFY(shell.dockOpen());
        scope = m_body->dockOverlay();
    }
    QAbstractButton *target = nullptr;
    const auto find = [&] {
        for (QAbstractButton *b : scope->findChildren<QAbstractButton *>()) {
            if (b->isVisible() && b->text().startsWith(button))
                return b;
        }
        return static_cast<QAbstractButton *>(nullptr);
    };
    QTRY_VERIFY_WITH_TIMEOUT((target = find()), 20000);
    QVERIFY(!(target->focusPolicy() & Qt::ClickFocus));
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    QWidget *keyboard = QApplication::focusWidget();
    const auto *row = qobject_cast<const QAbstractScrollArea *>(keyboard);
    QVERIFY2(!row || !row->isAncestorOf(target), qPrintable(controlName(keyboard)));
}

QTEST_MAIN(TestKeyboardReach)
#include "test_keyboard_reach.moc"
