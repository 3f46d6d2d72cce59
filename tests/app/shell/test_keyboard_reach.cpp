#include "tests/app/shell/acme_workspace.h"

#include "src/app/brisko_app.h"
#include "src/app/routes/auth_gate.h"
#include "src/app/service_tree.h"
#include "src/app/shell/app_shell.h"
#include "src/app/shell/shell_body.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_scope.h"
#include "src/design/brisko_button.h"
#include "src/features/agent/widgets/action_receipt.h"
#include "src/features/agent/widgets/audience_research_panel.h"
#include "src/features/agent/widgets/inline_action_card.h"
#include "tests/features/agent/agent_test_support.h"
#include "src/features/accounts/services/organisation_service.h"
#include "src/features/accounts/services/project_service.h"
#include "src/features/knowledge/services/knowledge_service.h"
#include "src/features/studio/composer/studio_composer_controller.h"
#include "src/features/studio/screens/studio_composer_header.h"
#include "src/features/studio/screens/studio_composer_page.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/popover_panel.h"
#include "src/widgets/shell/modal_overlay.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

namespace {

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
    void chatResearchByKeys();
    void chatProposalEditsOutliveTheSection();
    void chatDecisionsByReturn();

private:
    // A chat of Northwind whose reply holds 12 researched audiences and two proposals waiting.
    void seedChat();
    // Goes to the chat (as the rail does) and waits for its research card and proposals.
    void openChat();
    // Shift+Tab from where the keyboard is until it reaches a control of that name (at most 40).
    bool backTo(const QString &name);
    // The shown widget of that name, or null.
    QWidget *shownWidget(const QString &name) const;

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
        << "organisation" << "Find a client" << 2 << "org-clients" << int(Qt::Key_Return) << "client";
    QTest::newRow("organisation home: New client")
        << "organisation" << "Find a client" << 1 << "New client" << int(Qt::Key_Return) << "dialog";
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
    press(m_root.get(), Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), secondCard);
    // Refused: the card is usable again, and the keyboard is still on it.
    auto *card = qobject_cast<InlineActionCard *>(second);
    QTRY_VERIFY(!card->isBusy());
    QCOMPARE(QApplication::focusWidget(), second);

    QVERIFY(backTo(QStringLiteral("Reject")));
    auto *first = qobject_cast<InlineActionCard *>(shownWidget(firstCard));
    QVERIFY(first && first->isAncestorOf(QApplication::focusWidget()));
    press(m_root.get(), Qt::Key_Return);
    QTRY_VERIFY(first->receipt());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(first));
    QCOMPARE(first->accessibleName(), first->receipt()->content().headline);
}

QTEST_MAIN(TestKeyboardReach)
#include "test_keyboard_reach.moc"
