#include "tests/features/dashboard/dashboard_workspace.h"
#include "tests/features/dashboard/hosted_dashboard.h"

#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/dashboard/screens/goals_editor.h"
#include "src/features/dashboard/screens/home/home_blockers.h"
#include "src/features/dashboard/screens/home/home_chart_panel.h"
#include "src/features/dashboard/screens/home/home_grid.h"
#include "src/features/dashboard/screens/home/home_header.h"
#include "src/features/dashboard/screens/home/home_menu.h"
#include "src/features/dashboard/screens/project_home_page.h"
#include "src/features/dashboard/screens/widget_picker.h"
#include "src/features/dashboard/services/home_dashboard_service.h"
#include "src/design/brisko_type.h"
#include "src/features/dashboard/widgets/dash_controls.h"
#include "src/features/dashboard/widgets/dash_frame.h"
#include "src/features/dashboard/widgets/dash_kit.h"
#include "src/features/dashboard/widgets/pacing_bodies.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/brisko_banner.h"
#include "src/widgets/ds/brisko_chips.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/ds_text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <cmath>

namespace {

const QDate kLastDay(2026, 4, 10);

QStringList ids(const QList<DashWidget> &widgets)
{
    QStringList out;
    for (const DashWidget &w : widgets)
        out << w.id;
    return out;
}

// Client p1 ("Northwind") of the dashboard workspace, signed in as a member, with the page's
// services on the real local server; the figures come from the hosted service's stand-in when
// asked, else the workspace refuses them as it does offline.
struct HomeFixture {
    explicit HomeFixture(bool hostedService)
    {
        if (hostedService)
            hosted.playOn(ws.server->registry());
        ws.actAs(QStringLiteral("member"));
    }

    ProjectHomeContext context()
    {
        ProjectHomeContext c{dashboard, campaigns, actions, integrations};
        c.notice = [this](QWidget *, const QString &text) { notices << text; };
        c.undoNotice = [this](QWidget *, const QString &text, std::function<void()> undo) -> QWidget * {
            notices << text;
            lastUndo = std::move(undo);
            delete undoNotice.data(); // a newer notice takes the place of the one shown
            undoNotice = new QWidget;
            undoNotice->show();
            return undoNotice;
        };
        c.sendToAgent = [this](const QString &prompt, const QString &source) {
            prompts << prompt;
            promptSources << source;
        };
        c.openConnections = [this] { ++connectionsOpened; };
        c.clock = [this] { return now; };
        c.openProjectSettings = [this](QWidget *, Project project) { settingsOpenedWith = std::move(project); };
        return c;
    }

    std::unique_ptr<ProjectHomePage> open(int width = 1280)
    {
        auto page = std::make_unique<ProjectHomePage>(context(),
            Project{.id = QStringLiteral("p1"), .organisationId = QStringLiteral("o1"), .name = QStringLiteral("Northwind"),
                    .description = {}, .createdAt = {}});
        page->resize(width, 820);
        page->show();
        return page;
    }

    // The page inside a window, as the shell holds it: the test deletes the page as the shell does
    // while the window and its overlays stay.
    ProjectHomePage *openIn(QWidget &window)
    {
        window.resize(1280, 820);
        auto *page = new ProjectHomePage(context(), Project{.id = QStringLiteral("p1"), .organisationId = QStringLiteral("o1"),
                                                            .name = QStringLiteral("Northwind"), .description = {}, .createdAt = {}},
                                         &window);
        page->resize(1280, 820);
        window.show();
        return page;
    }

    static bool settled(ProjectHomePage &page)
    {
        return spinUntil([&page] {
            const HomeDashboardController &c = page.controller();
            return !c.series().loading && !c.changes().loading && !c.saving() && page.grid()->isVisible() && !page.grid()->tiles().isEmpty();
        });
    }

    // The layout the database holds now.
    DashboardConfig stored()
    {
        return DashboardConfig::fromMap(ws.serverDb->doc(QStringLiteral("projects/p1")).getNow().data().value(QStringLiteral("dashboard")));
    }

    DashboardWorkspace ws;
    HostedDashboard hosted;
    HomeDashboardService dashboard{*ws.fb};
    CampaignService campaigns{*ws.fb};
    CampaignActionService actions{*ws.fb};
    IntegrationService integrations{*ws.fb, *ws.auth};
    QDateTime now{QDate(2026, 4, 10), QTime(12, 0)};
    QStringList notices;
    QStringList prompts;
    QStringList promptSources;
    std::function<void()> lastUndo;
    int connectionsOpened = 0;
    std::optional<Project> settingsOpenedWith;
    QPointer<QWidget> undoNotice;

    ~HomeFixture() { delete undoNotice.data(); }
};

template <typename T>
T *openDialog(QWidget *page)
{
    T *found = nullptr;
    spinUntil([&] {
        found = page->window()->findChild<T *>();
        return found && found->isOpen();
    });
    return found;
}

void setField(BriskoTextField *field, const QString &text)
{
    field->setText(text);
}

} // namespace

namespace {

// The goals editor open over a window of its own, and the layout it closed with.
struct GoalsEditorWindow {
    QWidget window;
    QPointer<GoalsEditorDialog> editor;
    std::optional<DashboardConfig> result;

    GoalsEditorWindow()
    {
        window.resize(900, 700);
        window.show();
        editor = new GoalsEditorDialog(&window, DashboardConfig::defaults());
        QObject::connect(editor.data(), &ModalOverlay::closed, &window, [this] { result = editor->result(); });
        editor->open();
    }
};

} // namespace

class TestProjectHomePage : public QObject {
    Q_OBJECT
private slots:
    void offlineClientOpensOnItsHome()
    {
        HomeFixture f(false);
        auto page = f.open();
        QVERIFY(HomeFixture::settled(*page));
        HomeHeader *header = page->header();
        QCOMPARE(header->title()->text(), QStringLiteral("Northwind"));
        QCOMPARE(header->meta()->text(), QStringLiteral("0 active campaigns"));
        QCOMPARE(header->range()->value().toInt(), 30);
        QVERIFY(header->compareSwitch()->isOn());
        QCOMPARE(header->filterButton()->label(), QStringLiteral("All platforms"));
        QVERIFY(!header->filterButton()->hasAction()); // nothing to filter before figures
        QTRY_COMPARE(page->blockers()->blockers().size(), 1);
        const home::Blocker blocker = page->blockers()->blockers().first();
        QCOMPARE(blocker.title, QStringLiteral("Dashboard metrics did not load"));
        QVERIFY(blocker.message.contains(QStringLiteral("hosted Brisko service")));
        QCOMPARE(static_cast<BriskoBanner *>(page->blockers()->banners().first())->actionButton()->text(), QStringLiteral("Retry"));

        QCOMPARE(page->grid()->tiles().size(), 9);
        QCOMPARE(ids(page->controller().config().widgets), ids(DashboardConfig::defaultWidgets()));
        auto *chart = static_cast<HomeChartBody *>(page->grid()->tileFor(QStringLiteral("chart"))->body());
        QCOMPARE(chart->state(), QStringLiteral("Metrics unavailable. See the message above."));
        QCOMPARE(page->grid()->tileFor(QStringLiteral("approvals"))->frame()->subtitle(), QString()); // nothing pending
        // "View all" waits for the change history, which failed.
        QVERIFY(!page->grid()->tileFor(QStringLiteral("changes"))->frame()->link()->hasAction());
    }

    // A rename saved from the page's own settings reaches the page through its project: the title
    // follows, and the settings dialog opens on the new name, so its next save keeps it.
    void followsItsProjectDocument()
    {
        HomeFixture f(false);
        auto page = f.open();
        QVERIFY(HomeFixture::settled(*page));
        Project renamed = page->project();
        renamed.name = QStringLiteral("Northwind Ltd");
        renamed.description = QStringLiteral("Outdoor gear");
        page->setProject(renamed);
        QTRY_COMPARE(page->header()->title()->text(), QStringLiteral("Northwind Ltd"));
        QCOMPARE(page->header()->meta()->text(), QStringLiteral("Outdoor gear · 0 active campaigns"));
        HomePopup *more = page->header()->toggleMoreMenu();
        QVERIFY(more);
        bool opened = false;
        for (HomeMenuRow *row : more->content()->findChildren<HomeMenuRow *>()) {
            if (row->label() == QLatin1String("Project settings"))
                opened = row->tap();
        }
        QVERIFY(opened);
        QTRY_VERIFY(f.settingsOpenedWith);
        QCOMPARE(f.settingsOpenedWith->name, QStringLiteral("Northwind Ltd"));

        // Another client's project is not this page's.
        Project other = renamed;
        other.id = QStringLiteral("p2");
        other.name = QStringLiteral("Contoso");
        page->setProject(other);
        page->refreshNow();
        QCOMPARE(page->header()->title()->text(), QStringLiteral("Northwind Ltd"));
    }

    void goalsAreEditedSavedAndUndone()
    {
        HomeFixture f(false);
        auto page = f.open();
        QVERIFY(HomeFixture::settled(*page));
        page->grid()->tileFor(QStringLiteral("goals"))->frame()->link()->tap();
        auto *editor = openDialog<GoalsEditorDialog>(page.get());
        QVERIFY(editor);
        setField(editor->field(DashMetric::roas), QStringLiteral("3.5"));
        setField(editor->field(DashMetric::cpa), QStringLiteral("15"));
        setField(editor->field(DashMetric::spend), QStringLiteral("-20"));
        setField(editor->budgetField(), QStringLiteral("9000"));
        QVERIFY(editor->field(DashMetric::spend)->errorText()); // marked at once
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QVERIFY(editor->isOpen()); // nothing is saved while a field is not an amount
        setField(editor->field(DashMetric::spend), QString());
        QVERIFY(!editor->field(DashMetric::spend)->errorText());
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(f.notices.contains(QStringLiteral("Goals saved")));
        QTRY_COMPARE(f.stored().goals, (QList<DashGoal>{{DashMetric::roas, 3.5}, {DashMetric::cpa, 15}}));
        QCOMPARE(f.stored().monthlyBudget, std::optional<double>(9000));

        // Reopened, it reads what was saved; a malformed change to a goal writes nothing.
        QTRY_VERIFY(!page->window()->findChild<GoalsEditorDialog *>());
        page->editGoals();
        editor = openDialog<GoalsEditorDialog>(page.get());
        QVERIFY(editor);
        QCOMPARE(editor->field(DashMetric::roas)->text(), QStringLiteral("3.5"));
        QCOMPARE(editor->field(DashMetric::cpa)->text(), QStringLiteral("15"));
        QCOMPARE(editor->budgetField()->text(), QStringLiteral("9000"));
        setField(editor->field(DashMetric::roas), QStringLiteral("3..5"));
        editor->save();
        QVERIFY(editor->isOpen());
        QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!page->window()->findChild<GoalsEditorDialog *>());
        QCOMPARE(f.stored().goals.size(), 2);

        // "Undo" puts the layout before the save back.
        QVERIFY(f.lastUndo);
        f.lastUndo();
        QTRY_VERIFY(f.stored().goals.isEmpty());
        QTRY_VERIFY(!f.stored().monthlyBudget);
    }

    // Typed key by key into a goal: whether the field is marked at any point while typing (only
    // text that can no longer become an amount is), and what Save makes of it (below 0: it stays
    // open with the field marked).
    void goalsEditorReadsWhatIsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("markedWhileTyping");
        QTest::addColumn<double>("saved");
        QTest::newRow("a point with nothing after it") << "5." << false << 5.0;
        QTest::newRow("a decimal") << "3.25" << false << 3.25;
        QTest::newRow("a decimal under 1") << "0.5" << false << 0.5;
        QTest::newRow("thousands and a point") << "$1,250." << false << 1250.0;
        QTest::newRow("a decimal comma") << "12,5" << false << 12.5;
        QTest::newRow("a start of an amount") << "0." << false << -1.0;
        QTest::newRow("a sign") << "-5" << true << -1.0;
        QTest::newRow("two points") << "3..5" << true << -1.0;
        QTest::newRow("letters") << "3x" << true << -1.0;
        QTest::newRow("past the budgets' ceiling") << "100000001" << true << -1.0;
    }
    void goalsEditorReadsWhatIsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(bool, markedWhileTyping);
        QFETCH(double, saved);
        GoalsEditorWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        QPointer<GoalsEditorDialog> &editor = w.editor;
        std::optional<DashboardConfig> &result = w.result;
        BriskoTextField *roas = editor->field(DashMetric::roas);
        QCOMPARE(QApplication::focusWidget(), roas->editor());
        bool marked = false;
        for (const QChar c : typed) {
            QTest::keyClicks(roas->editor(), QString(c));
            marked = marked || roas->errorText().has_value();
        }
        QCOMPARE(marked, markedWhileTyping);
        QCOMPARE(roas->errorText().has_value(), markedWhileTyping);
        editor->save();
        if (saved < 0) {
            QVERIFY(editor && editor->isOpen());
            QVERIFY(roas->errorText());
            QCOMPARE(QApplication::focusWidget(), roas->editor());
            return;
        }
        QTRY_VERIFY(result);
        QCOMPARE(result->goals, (QList<DashGoal>{{DashMetric::roas, saved}}));
    }

    // The monthly budget shares the campaign budgets' ceiling: at it, it saves; past it, the field
    // says so in the caption of the editor's other refusals and nothing is saved.
    void goalsEditorBudgetCeiling_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("saved"); // below 0: refused
        QTest::newRow("at the ceiling") << "100000000" << 100'000'000.0;
        QTest::newRow("a long slip") << "99999999999999999999999" << -1.0;
        QTest::newRow("a cent past") << "100,000,000.01" << -1.0;
    }
    void goalsEditorBudgetCeiling()
    {
        QFETCH(QString, typed);
        QFETCH(double, saved);
        GoalsEditorWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        BriskoTextField *budget = w.editor->budgetField();
        budget->editor()->setFocus();
        QTest::keyClicks(budget->editor(), typed);
        w.editor->save();
        if (saved >= 0) {
            QTRY_VERIFY(w.result);
            QCOMPARE(w.result->monthlyBudget, std::optional<double>(saved));
            return;
        }
        QVERIFY(w.editor && w.editor->isOpen());
        QCOMPARE(budget->errorText(), std::optional<QString>(QStringLiteral("Enter an amount above 0 and at most 100,000,000, or leave it empty.")));
        QCOMPARE(budget->text(), typed);
        // The other refusals read the same caption.
        QTest::keyClicks(w.editor->field(DashMetric::cpa)->editor(), QStringLiteral("-"));
        QCOMPARE(w.editor->field(DashMetric::cpa)->errorText(), budget->errorText());
        delete w.editor.data();
    }

    // The error line under a field takes room while it shows and gives it back when it goes.
    void goalsEditorShrinksBackAfterAnError()
    {
        QWidget window;
        window.resize(900, 700);
        window.show();
        QPointer<GoalsEditorDialog> editor = new GoalsEditorDialog(&window, DashboardConfig::defaults());
        editor->open();
        QWidget *card = editor->card();
        const int height = card->height();
        QTest::keyClicks(editor->field(DashMetric::cpa)->editor(), QStringLiteral("-"));
        QVERIFY(editor->field(DashMetric::cpa)->errorText());
        QTRY_VERIFY(card->height() > height);
        QTest::keyClick(editor->field(DashMetric::cpa)->editor(), Qt::Key_Backspace);
        QVERIFY(!editor->field(DashMetric::cpa)->errorText());
        QTRY_COMPARE(card->height(), height);
        QVERIFY(qAbs(card->geometry().center().y() - editor->rect().center().y()) <= 1); // centred again
        delete editor.data();
    }

    void editorResultAfterThePageClosedIsDropped()
    {
        HomeFixture f(false);
        QWidget window;
        ProjectHomePage *page = f.openIn(window);
        QVERIFY(HomeFixture::settled(*page));
        page->editGoals();
        auto *editor = openDialog<GoalsEditorDialog>(page);
        QVERIFY(editor);
        setField(editor->field(DashMetric::roas), QStringLiteral("4"));
        delete page;
        editor->save();
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(spinUntil([&f] { return !f.ws.serverDb->doc(QStringLiteral("projects/p1")).getNow().data().contains(QStringLiteral("dashboard")); }));
        QVERIFY(f.notices.isEmpty());
    }

    // The picker belongs to the window, not the page: the shell may delete the page under it (the
    // client deleted by another member, access removed). Every step still works on what it
    // had, nothing reads the page's controller, and what it adds is dropped.
    void pickerOutlivesItsPage()
    {
        HomeFixture f(false);
        QWidget window;
        ProjectHomePage *page = f.openIn(window);
        QVERIFY(HomeFixture::settled(*page));
        page->controller().setRange(7);
        page->openPicker();
        auto *picker = openDialog<WidgetPickerDialog>(page);
        QVERIFY(picker);
        picker->tapCard(DashWidgetType::metric);
        picker->promptField()->setText(QStringLiteral("CPA by platform"));
        picker->runPrompt(); // its timer runs after the page has gone
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        picker->tapChip(DashMetric::spend);
        QTRY_COMPARE(picker->step(), WidgetPickerDialog::Step::nl);
        QCOMPARE(picker->parsed(), std::optional<WidgetPrompt>(WidgetPrompt{7, DashMetric::cpa})); // the range it opened with
        picker->back();
        QVERIFY(!picker->cards().isEmpty());
        picker->tapCard(DashWidgetType::metric);
        picker->add();
        QTRY_VERIFY(!window.findChild<WidgetPickerDialog *>());
        QTest::qWait(0);
        QVERIFY(!f.ws.serverDb->doc(QStringLiteral("projects/p1")).getNow().data().contains(QStringLiteral("dashboard")));
        QVERIFY(f.notices.isEmpty());
    }

    // The layout takes at most 100 tiles: at the limit the picker says so and adds nothing; one
    // place short, it adds one tile but not three.
    void pickerStopsAtTheTileLimit()
    {
        HomeFixture f(false);
        auto page = f.open();
        QVERIFY(HomeFixture::settled(*page));
        DashboardConfig full = page->controller().config();
        while (full.widgets.size() < DashboardConfig::kMaxWidgets - 1)
            full.widgets.append(DashWidget{QStringLiteral("m%1").arg(full.widgets.size()), DashWidgetType::metric, 4, DashMetric::spend});
        page->controller().updateConfig(full, false);
        QTRY_COMPARE(f.stored().widgets.size(), DashboardConfig::kMaxWidgets - 1);

        page->openPicker();
        auto *picker = openDialog<WidgetPickerDialog>(page.get());
        QVERIFY(picker);
        QVERIFY(picker->limitNote().isEmpty());
        picker->tapCard(DashWidgetType::metric);
        for (DashMetric m : {DashMetric::spend, DashMetric::ctr})
            picker->tapChip(m);
        QCOMPARE(picker->limitNote(), QStringLiteral("Only 1 more widget fits on this dashboard. Choose fewer metrics."));
        picker->add();
        QVERIFY(picker->isOpen());
        picker->tapChip(DashMetric::spend);
        picker->tapChip(DashMetric::ctr); // leads alone again
        QVERIFY(picker->limitNote().isEmpty());
        picker->add();
        QTRY_COMPARE(f.stored().widgets.size(), DashboardConfig::kMaxWidgets);

        QTRY_VERIFY(!page->window()->findChild<WidgetPickerDialog *>());
        page->openPicker();
        picker = openDialog<WidgetPickerDialog>(page.get());
        QCOMPARE(picker->limitNote(), QStringLiteral("This dashboard holds 100 widgets, the most it can. Remove one to add another."));
        for (CatalogCard *card : picker->cards())
            QVERIFY(!card->hasAction());
        QVERIFY(picker->suggestionButtons().isEmpty());
    }

    // "Undo" speaks for the page's own controller: the notice stands aside while a dialog of the
    // page is open, and goes when the page goes (a section change deletes it).
    void undoNoticeGoesWithItsPage()
    {
        HomeFixture f(false);
        QWidget window;
        ProjectHomePage *page = f.openIn(window);
        QVERIFY(HomeFixture::settled(*page));
        page->controller().setEditing(true);
        QTRY_VERIFY(page->grid()->tileFor(QStringLiteral("creatives")) && page->grid()->tileFor(QStringLiteral("creatives"))->frame()->removeButton());
        reinterpret_cast<DashControl *>(page->grid()->tileFor(QStringLiteral("creatives"))->frame()->removeButton())->tap();
        QTRY_VERIFY(f.undoNotice);
        QCOMPARE(page->undoNotice(), f.undoNotice.data());

        page->editGoals();
        auto *editor = openDialog<GoalsEditorDialog>(page);
        QVERIFY(editor);
        QVERIFY(f.undoNotice->isHidden());
        QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(f.undoNotice->isVisible());

        delete page;
        QTRY_VERIFY(!f.undoNotice);
    }

    void editModeRemovesReordersAndUndoes()
    {
        HomeFixture f(false);
        auto page = f.open();
        QVERIFY(HomeFixture::settled(*page));
        page->header()->editButton()->tap();
        QTRY_VERIFY(page->editBar()->isVisible());
        QTRY_VERIFY(page->grid()->addTile());
        const QStringList before = ids(page->controller().config().widgets);
        qint64 now = 0;
        removal_guard::of(page->grid(), [&now] { return now; });

        // Remove "Top creatives".
        HomeTile *creatives = page->grid()->tileFor(QStringLiteral("creatives"));
        QVERIFY(creatives && creatives->frame()->removeButton());
        reinterpret_cast<DashControl *>(creatives->frame()->removeButton())->tap();
        QTRY_VERIFY(f.notices.contains(QStringLiteral("Removed Top creatives")));
        QTRY_VERIFY(!ids(f.stored().widgets).contains(QStringLiteral("creatives")));

        // Drag "Goals" onto "Agent insights": pressed, moved and released over it. Tiles still
        // grow as their figures arrive (later on a busy machine), so each step aims at where the
        // two tiles are at that moment, as a hand would.
        QTRY_VERIFY(!page->grid()->tileFor(QStringLiteral("creatives")));
        QVERIFY(HomeFixture::settled(*page)); // the removal saved, its refresh placed
        now += QApplication::doubleClickInterval(); // a drag, not the rest of a double-click
        page->refreshNow();
        QCoreApplication::sendPostedEvents();
        HomeTile *goals = page->grid()->tileFor(QStringLiteral("goals"));
        HomeTile *insights = page->grid()->tileFor(QStringLiteral("insights"));
        QVERIFY(goals && insights);
        QTest::mousePress(page->grid()->window()->windowHandle(), Qt::LeftButton, {}, goals->mapTo(page->window(), QPoint(40, 80)));
        QPoint to;
        for (int i = 1; i <= 8; ++i) {
            const QPoint from = goals->geometry().center();
            to = insights->geometry().center();
            const QPoint at = from + (to - from) * i / 8;
            QTest::mouseMove(page->grid()->window()->windowHandle(), page->grid()->mapTo(page->window(), at));
        }
        QCOMPARE(page->grid()->dragged(), std::optional<QString>(QStringLiteral("goals")));
        QCOMPARE(page->grid()->target(), std::optional<QString>(QStringLiteral("insights")));
        QTest::mouseRelease(page->grid()->window()->windowHandle(), Qt::LeftButton, {}, page->grid()->mapTo(page->window(), to));
        QVERIFY(!page->grid()->dragged());
        QTRY_COMPARE(ids(f.stored().widgets).indexOf(QStringLiteral("goals")), before.indexOf(QStringLiteral("insights")));

        // A tile dropped on itself changes nothing.
        page->grid()->drop(QStringLiteral("goals"));

        // "Undo" restores the layout from before the removal, the reorder with it.
        QVERIFY(f.lastUndo);
        f.lastUndo();
        QTRY_COMPARE(ids(f.stored().widgets), before);
        QTRY_COMPARE(ids(page->controller().config().widgets), before);
    }

    // A double-click, or a double Return or Space, on a tile's ✕ removes that tile alone, though
    // the next tile's ✕ closes up under the pointer (or takes the keyboard); "Undo" brings back all
    // that the one removal took. The crosses are found in the page as it stands, by what they say
    // they do.
    void doubleClickOnACrossRemovesOneTile_data()
    {
        QTest::addColumn<int>("key"); // 0: the pointer
        QTest::newRow("double click") << 0;
        QTest::newRow("double Return") << int(Qt::Key_Return);
        QTest::newRow("double Space") << int(Qt::Key_Space);
    }

    void doubleClickOnACrossRemovesOneTile()
    {
        QFETCH(int, key);
        HomeFixture f(false);
        auto page = f.open();
        QVERIFY(HomeFixture::settled(*page));
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        qint64 now = 0;
        removal_guard::of(page->grid(), [&now] { return now; });
        page->controller().setEditing(true);
        QTRY_VERIFY(page->grid()->addTile());
        QVERIFY(HomeFixture::settled(*page));
        const QStringList before = ids(page->controller().config().widgets);
        const auto crosses = [&page] {
            QList<QWidget *> found;
            for (QWidget *w : page->grid()->findChildren<QWidget *>())
                if (w->toolTip() == QLatin1String("Remove widget") && w->isVisible())
                    found << w;
            return found;
        };
        const auto crossAt = [&page, &crosses](QPoint at) -> QWidget * {
            QWidget *hit = page->childAt(at);
            for (QWidget *cross : crosses())
                if (hit && (hit == cross || cross->isAncestorOf(hit)))
                    return cross;
            return nullptr;
        };
        // "Agent insights" shares its row with two tiles of its size: the next one moves into its
        // place, its cross under the pointer.
        QWidget *first = page->grid()->tileFor(QStringLiteral("insights"))->removeButton();
        QVERIFY(first && crosses().contains(first));
        const QPoint at = first->mapTo(page.get(), first->rect().center());
        QCOMPARE(crossAt(at), first);
        if (key)
            first->setFocus(Qt::TabFocusReason);
        const auto press = [&] {
            if (!key)
                QTest::mouseClick(page->windowHandle(), Qt::LeftButton, {}, at);
            else if (QWidget *focus = QApplication::focusWidget())
                QTest::keyClick(focus, Qt::Key(key));
        };
        press();
        QTRY_COMPARE(ids(f.stored().widgets).size(), before.size() - 1);
        QTRY_COMPARE(ids(page->controller().config().widgets).size(), before.size() - 1);
        QVERIFY(HomeFixture::settled(*page));
        QTRY_VERIFY(crossAt(at));
        // The rest of the double press, on the cross that closed up under the pointer or took the
        // keyboard.
        if (key)
            QTRY_VERIFY(crosses().contains(QApplication::focusWidget()));
        press();
        QVERIFY(HomeFixture::settled(*page));
        QCOMPARE(ids(page->controller().config().widgets).size(), before.size() - 1);
        QCOMPARE(ids(f.stored().widgets).size(), before.size() - 1);

        QVERIFY(f.lastUndo);
        f.lastUndo();
        QTRY_COMPARE(ids(f.stored().widgets), before);
        // After the double-click interval the cross under the pointer removes again.
        now += QApplication::doubleClickInterval();
        QTRY_VERIFY(crossAt(at));
        QTest::mouseClick(page->windowHandle(), Qt::LeftButton, {}, at);
        QTRY_COMPARE(ids(f.stored().widgets).size(), before.size() - 1);
    }

    void resizeAndResetFromTheEditBar()
    {
        HomeFixture f(false);
        auto page = f.open();
        QVERIFY(HomeFixture::settled(*page));
        page->controller().setEditing(true);
        QTRY_VERIFY(page->grid()->addTile());
        HomeTile *changes = page->grid()->tileFor(QStringLiteral("changes"));
        QVERIFY(changes->frame()->sizeSwitch());
        changes->frame()->sizeSwitch()->tapOption(3); // XL
        QTRY_COMPARE(f.stored().widgets.at(5).span, 12);
        QVERIFY(f.notices.isEmpty()); // a resize says nothing
        page->resetLayout();
        QTRY_VERIFY(f.notices.contains(QStringLiteral("Layout reset to default")));
        QTRY_COMPARE(f.stored().widgets, DashboardConfig::defaultWidgets());
    }

    // With the sidebar open at 940 pixels the chart tile is narrow: a second series lengthens the
    // legend, and the header fits it at once (no resize comes), its buttons' labels shrunk whole.
    void chartHeaderFitsASecondSeries()
    {
        HomeFixture f(false);
        auto page = f.open(700);
        QVERIFY(HomeFixture::settled(*page));
        DashFitRow *row = page->grid()->tileFor(QStringLiteral("chart"))->frame()->actionsRow();
        QVERIFY(row);
        auto *controls = static_cast<HomeChartControls *>(row->controls().first());
        const auto fits = [controls, row] {
            return controls->width() >= controls->sizeHint().width() && controls->x() >= 0 && controls->geometry().right() < row->width();
        };
        QTRY_VERIFY(fits());
        page->controller().setSecondary(DashMetric::impressions);
        QTRY_COMPARE(controls->legend().last(), QStringLiteral("Impressions"));
        QTRY_VERIFY(fits());
        QVERIFY(row->currentScale() < 0.89);
        DashButton *series = controls->seriesButton();
        QCOMPARE(series->label(), QStringLiteral("vs Impressions"));
        QVERIFY(series->labelBox().width() >= ds::textSize(BriskoType::sans(500, DashButton::labelSizeFor(26)), series->label()).width());
    }

    // Edit mode by keys alone: the keyboard lands on the first tile (not on "Retry"), its span
    // switch takes arrows and Return, Ctrl+arrows move the tile, and the keyboard stays with the
    // tile through the rebuilds; the edit bar's controls come in the Tab order where they stand.
    void editModeByKeys()
    {
        HomeFixture f(false);
        auto page = f.open();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        QVERIFY(HomeFixture::settled(*page));
        page->header()->editButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(page->editBar()->isVisible());
        const auto tile = [&page](const char *id) { return page->grid()->tileFor(QLatin1String(id)); };
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(page->grid()->tiles().first()));
        QCOMPARE(page->grid()->tiles().first(), tile("kpis"));

        // From XL one to the left: L.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(tile("kpis")->sizeSwitch()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(f.stored().widgets.first().span, 8);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(tile("kpis")->sizeSwitch()));

        // One place on and back; nothing before the first place.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(tile("kpis")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right, Qt::ControlModifier);
        QTRY_COMPARE(ids(f.stored().widgets).indexOf(QStringLiteral("kpis")), 1);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(tile("kpis")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up, Qt::ControlModifier);
        QTRY_COMPARE(ids(f.stored().widgets), ids(DashboardConfig::defaultWidgets()));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(tile("kpis")));
        page->grid()->moveTile(QStringLiteral("kpis"), -1);
        QVERIFY(!page->controller().saving());

        // Reset to default, Add widget, Done, the blocker's Retry, then the first tile.
        const QList<DashButton *> buttons = page->editBar()->findChildren<DashButton *>();
        QCOMPARE(buttons.size(), 2);
        const QList<QWidget *> order{page->editBar()->findChild<DashLink *>(), buttons.at(0), buttons.at(1),
                                     static_cast<BriskoBanner *>(page->blockers()->banners().first())->actionButton(), tile("kpis")};
        order.first()->setFocus(Qt::TabFocusReason);
        for (qsizetype i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), order.at(i));
        }
        // Done: the keyboard goes back to "Edit dashboard".
        buttons.at(1)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(page->header()->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(page->header()->editButton()));
    }

    void pickerAddsFromASentenceAndTheCatalogue()
    {
        HomeFixture f(false);
        auto page = f.open();
        QVERIFY(HomeFixture::settled(*page));
        page->controller().setRange(7);
        page->openPicker();
        QVERIFY(page->controller().editing());
        auto *picker = openDialog<WidgetPickerDialog>(page.get());
        QVERIFY(picker);
        CatalogCard *approvals = nullptr;
        for (CatalogCard *card : picker->cards()) {
            if (card->entry().type == DashWidgetType::approvals)
                approvals = card;
        }
        QVERIFY(approvals && approvals->isOnDashboard() && !approvals->hasAction());

        // A blank sentence does nothing; two quick runs read it once.
        QTest::keyClicks(picker->promptField(), QStringLiteral("   "));
        picker->runPrompt();
        QVERIFY(!picker->isThinking());
        picker->promptField()->setText(QStringLiteral("ROAS by platform last 30 days"));
        QTest::keyClick(picker->promptField(), Qt::Key_Return);
        picker->runPrompt();
        QVERIFY(picker->isThinking());
        QTRY_COMPARE(picker->step(), WidgetPickerDialog::Step::nl);
        QCOMPARE(picker->parsed(), std::optional<WidgetPrompt>(WidgetPrompt{30, DashMetric::roas}));
        QCOMPARE(picker->rangeNote(), QStringLiteral("Widgets follow the dashboard range, currently 7 days."));
        picker->add();
        QTRY_VERIFY(f.notices.contains(QStringLiteral("Added ROAS by platform")));
        QTRY_COMPARE(f.stored().widgets.size(), 10);
        const DashWidget added = f.stored().widgets.last();
        QCOMPARE(added.type, DashWidgetType::breakdown);
        QCOMPARE(added.span, 6);
        QCOMPARE(added.metric, std::optional<DashMetric>(DashMetric::roas));

        // Number metrics: the three latest choices, one tile each, ids all different.
        QTRY_VERIFY(!page->window()->findChild<WidgetPickerDialog *>());
        page->openPicker();
        picker = openDialog<WidgetPickerDialog>(page.get());
        picker->tapCard(DashWidgetType::metric);
        QCOMPARE(picker->chosenMetrics(), QList<DashMetric>{DashMetric::leads});
        for (DashMetric m : {DashMetric::spend, DashMetric::ctr, DashMetric::cpa})
            picker->tapChip(m);
        QCOMPARE(picker->chosenMetrics(), (QList<DashMetric>{DashMetric::spend, DashMetric::ctr, DashMetric::cpa}));
        picker->add();
        QTRY_VERIFY(f.notices.contains(QStringLiteral("Added 3 widgets")));
        QTRY_COMPARE(f.stored().widgets.size(), 13);
        QSet<QString> unique;
        for (const DashWidget &w : f.stored().widgets)
            unique.insert(w.id);
        QCOMPARE(unique.size(), 13);
    }

    void chipRules()
    {
        using P = WidgetPickerDialog;
        const QList<DashMetric> one{DashMetric::cpa};
        QCOMPARE(P::chipToggled(DashWidgetType::metric, one, DashMetric::cpa), one); // the last one stays
        QCOMPARE(P::chipToggled(DashWidgetType::metric, {DashMetric::spend, DashMetric::cpa}, DashMetric::cpa), QList<DashMetric>{DashMetric::spend});
        QCOMPARE(P::chipToggled(DashWidgetType::series, {DashMetric::roas}, DashMetric::ctr), QList<DashMetric>{DashMetric::ctr});
    }

    // The chart needs two days in its window, and compares only when the data holds twice the
    // range; the legend still names the previous period while the switch is on.
    void chartNeedsEnoughDays_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("range");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("compared");
        QTest::newRow("one day") << 1 << 30 << "Not enough days of data to chart yet." << false;
        QTest::newRow("two days") << 2 << 7 << "chart" << false;
        QTest::newRow("the range exactly") << 30 << 30 << "chart" << false;
        QTest::newRow("a day short of twice") << 59 << 30 << "chart" << false;
        QTest::newRow("twice the range") << 60 << 30 << "chart" << true;
        QTest::newRow("fourteen days, 7D") << 14 << 7 << "chart" << true;
    }
    void chartNeedsEnoughDays()
    {
        QFETCH(int, days);
        QFETCH(int, range);
        QFETCH(QString, state);
        QFETCH(bool, compared);
        HomeFixture f(true);
        f.hosted.setSeries(QStringLiteral("p1"), HostedDashboard::seriesReply(kLastDay, {HostedDashboard::steady(QStringLiteral("meta"), days, 100, 300)}));
        auto page = f.open();
        QVERIFY(HomeFixture::settled(*page));
        page->controller().setRange(range);
        QVERIFY(HomeFixture::settled(*page));
        page->refreshNow();
        auto *chart = static_cast<HomeChartBody *>(page->grid()->tileFor(QStringLiteral("chart"))->body());
        QCOMPARE(chart->state(), state);
        if (state == QLatin1String("chart")) {
            QCOMPARE(chart->chart()->data().compare.has_value(), compared);
            if (compared)
                QCOMPARE(chart->chart()->data().compareDates->first(), kLastDay.addDays(1 - 2 * range));
        }
        auto *controls = static_cast<HomeChartControls *>(page->grid()->tileFor(QStringLiteral("chart"))->frame()->actionsRow()->controls().first());
        QVERIFY(controls->legend().contains(QStringLiteral("Previous period")));
    }

    // A home menu stays inside the window: below its button where it fits, above it where there
    // is more room, else as tall as the larger room (its rows scroll); never past the sides.
    void popupPlacement_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("alignRight");
        QTest::addColumn<QRect>("expected");
        const QSize menu(200, 150);
        QTest::newRow("fits below") << QRect(100, 100, 80, 30) << menu << false << QRect(100, 134, 200, 150);
        QTest::newRow("more room above") << QRect(100, 500, 80, 30) << QSize(200, 300) << false << QRect(100, 196, 200, 300);
        QTest::newRow("fits neither: the larger room, scrolling") << QRect(100, 300, 80, 30) << QSize(200, 440) << false
                                                                  << QRect(100, 0, 200, 296);
        QTest::newRow("right edge: moved in") << QRect(850, 100, 80, 30) << menu << false << QRect(740, 134, 200, 150);
        QTest::newRow("aligned right") << QRect(850, 100, 80, 30) << menu << true << QRect(730, 134, 200, 150);
    }

    void popupPlacement()
    {
        QFETCH(QRect, anchor);
        QFETCH(QSize, size);
        QFETCH(bool, alignRight);
        QFETCH(QRect, expected);
        QCOMPARE(HomePopup::placement(anchor, size, QRect(0, 0, 940, 620), alignRight, QPoint(0, 4)), expected);
    }

    // At the smallest window the second-series menu opens inside it, every row reachable.
    void seriesMenuInsideTheSmallestWindow()
    {
        HomeFixture f(true);
        f.hosted.setSeries(QStringLiteral("p1"), HostedDashboard::seriesReply(kLastDay, {HostedDashboard::steady(QStringLiteral("meta"), 30, 100, 300)}));
        auto page = f.open(940);
        page->resize(940, 620);
        QVERIFY(HomeFixture::settled(*page));
        auto *controls = static_cast<HomeChartControls *>(page->grid()->tileFor(QStringLiteral("chart"))->frame()->actionsRow()->controls().first());
        QTRY_VERIFY(controls->seriesButton()->isVisible());
        HomePopup *menu = controls->toggleSeriesMenu();
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        const QRect window(page->mapToGlobal(QPoint(0, 0)), page->size());
        QVERIFY2(window.contains(menu->geometry()), qPrintable(QStringLiteral("menu %1,%2 %3x%4 in window %5x%6")
                                                                   .arg(menu->x()).arg(menu->y()).arg(menu->width()).arg(menu->height())
                                                                   .arg(window.width()).arg(window.height())));
        const QList<HomeMenuRow *> rows = menu->content()->findChildren<HomeMenuRow *>();
        QVERIFY(rows.size() > 2);
        QVERIFY(rows.first()->label() == QLatin1String("None"));
        menu->close();
    }

    // The chart's annotation card casts a soft shadow below its box, as the tooltip does.
    void annotationCastsAShadow()
    {
        QWidget plot;
        plot.resize(400, 320);
        plot.setAutoFillBackground(true);
        QPalette palette = plot.palette();
        palette.setColor(QPalette::Window, Qt::white);
        plot.setPalette(palette);
        DashInsight anomaly;
        anomaly.kind = InsightKind::anomaly;
        anomaly.title = QStringLiteral("CPA up 40%");
        anomaly.body = QStringLiteral("Meta's CPA jumped after the budget change.");
        DashChartData data;
        QWidget *card = HomeChartOverlay().createAnnotation(ChartEvent{0, QStringLiteral("CPA up"), std::nullopt, anomaly}, data, [] {}, [] {}, &plot);
        card->adjustSize();
        card->move(40, 20);
        plot.show();
        const QImage shot = plot.grab().toImage();
        const QPoint below(card->geometry().center().x(), card->geometry().bottom() + 4);
        QVERIFY(below.y() < shot.height());
        QVERIFY2(qGray(shot.pixel(below)) < qGray(shot.pixel(5, 5)) - 2,
                 qPrintable(QStringLiteral("%1 under the card, %2 beside it").arg(qGray(shot.pixel(below))).arg(qGray(shot.pixel(5, 5)))));
    }

    // What the picker proposes for this client: a Leads number when its campaigns aim at leads,
    // ROAS by platform across several platforms, the first anomaly's metric over time; none that
    // the layout already has, none that needs figures before they load.
    void pickerSuggestions()
    {
        HomeFixture f(true);
        HostedDashboard::Platform meta = HostedDashboard::steady(QStringLiteral("meta"), 30, 100, 300);
        meta.leads = QList<double>(30, 4);
        f.hosted.setSeries(QStringLiteral("p1"), HostedDashboard::seriesReply(kLastDay, {meta, HostedDashboard::steady(QStringLiteral("google"), 30, 50, 100),
                                                                                   HostedDashboard::steady(QStringLiteral("tiktok"), 30, 20, 30)}));
        auto page = f.open();
        QVERIFY(HomeFixture::settled(*page));
        page->refreshNow();
        DashData data = page->data();
        Campaign leads;
        leads.status = EntityStatus::active;
        leads.objective = CampaignObjective::leads;
        data.campaigns = {leads};
        DashInsight anomaly;
        anomaly.kind = InsightKind::anomaly;
        anomaly.metric = DashMetric::cpa;
        data.insights = {anomaly};
        const auto titles = [](const QList<WidgetSuggestion> &list) {
            QStringList out;
            for (const WidgetSuggestion &s : list)
                out << s.title + QStringLiteral(": ") + s.body;
            return out;
        };
        const QList<WidgetSuggestion> all = widgetSuggestions(data);
        QCOMPARE(titles(all), (QStringList{QStringLiteral("Leads · number metric: Active campaigns optimise for lead gen."),
                                           QStringLiteral("ROAS by platform: Spend runs across 3 platforms."),
                                           QStringLiteral("CPA over time: Anomaly detected this week.")}));
        QCOMPARE(all.at(0).widget.type, DashWidgetType::metric);
        QCOMPARE(all.at(1).widget.span, 6);
        QCOMPARE(all.at(2).widget.metric, std::optional<DashMetric>(DashMetric::cpa));
        QSet<QString> ids = idsOf(page->controller().config().widgets);
        for (const WidgetSuggestion &s : all)
            ids.insert(s.widget.id);
        QCOMPARE(ids.size(), page->controller().config().widgets.size() + 3);

        // An anomaly on a platform names it; one platform loaded gives no ROAS by platform.
        data.insights.first().platform = AdPlatform::meta;
        QCOMPARE(widgetSuggestions(data).last().body, QStringLiteral("Anomaly detected on Meta Ads this week."));
        DashData one = data;
        one.view = data.view->only({AdPlatform::meta});
        QVERIFY(!titles(widgetSuggestions(one)).join(QLatin1Char('|')).contains(QStringLiteral("ROAS by platform")));

        // What the layout holds is not proposed again.
        DashboardConfig next = page->controller().config();
        next.widgets << DashWidget{QStringLiteral("b1"), DashWidgetType::breakdown, 6, DashMetric::roas}
                     << DashWidget{QStringLiteral("m1"), DashWidgetType::metric, 4, DashMetric::leads};
        page->controller().updateConfig(next, false);
        QTRY_COMPARE(page->controller().config().widgets.size(), next.widgets.size());
        QCOMPARE(titles(widgetSuggestions(data)), QStringList{QStringLiteral("CPA over time: Anomaly detected on Meta Ads this week.")});

        // Before the figures load, only the anomaly's rule can speak.
        DashData none = data;
        none.view.reset();
        QCOMPARE(widgetSuggestions(none).size(), 1);
    }

    void figuresFillTheBoard()
    {
        HomeFixture f(true);
        HostedDashboard::Platform meta = HostedDashboard::steady(QStringLiteral("meta"), 90, 300, 900, 30000, 300, 20);
        HostedDashboard::Platform google = HostedDashboard::steady(QStringLiteral("google"), 90, 100, 250, 10000, 200, 5);
        f.hosted.setSeries(QStringLiteral("p1"), HostedDashboard::seriesReply(kLastDay, {meta, google}));
        f.hosted.setChanges(QStringLiteral("p1"),
                            {{QStringLiteral("changes"), QVariantList{QVariantMap{{QStringLiteral("atMs"), f.now.addDays(-2).toMSecsSinceEpoch()},
                                                                                  {QStringLiteral("title"), QStringLiteral("Budget raised")},
                                                                                  {QStringLiteral("platform"), QStringLiteral("meta")}}}}});
        auto page = f.open();
        QVERIFY(HomeFixture::settled(*page));
        QVERIFY(page->blockers()->blockers().isEmpty());
        QCOMPARE(page->header()->meta()->text(), QStringLiteral("2 platforms · 0 active campaigns"));
        auto *chart = static_cast<HomeChartBody *>(page->grid()->tileFor(QStringLiteral("chart"))->body());
        QCOMPARE(chart->state(), QStringLiteral("chart"));
        QVERIFY(chart->chart()->data().compare); // 90 days reach twice the range
        QCOMPARE(chart->chart()->data().compareDates->first(), kLastDay.addDays(-59));
        QCOMPARE(page->grid()->tileFor(QStringLiteral("chart"))->frame()->subtitle(), QStringLiteral("Mar 12 – Apr 10"));

        // The filter menu stays open while rows toggle; "Only" and "Show all".
        HomePopup *menu = page->header()->toggleFilterMenu();
        QVERIFY(menu);
        auto *list = static_cast<PlatformFilterMenu *>(menu->content());
        QCOMPARE(list->rows().size(), 2);
        QVERIFY(!list->showAll()->hasAction());
        list->rows().at(1)->tap(); // untick Google
        QCOMPARE(page->controller().platformFilter(), QSet<AdPlatform>{AdPlatform::meta});
        QVERIFY(menu->isVisible());
        QTRY_COMPARE(page->header()->filterButton()->label(), QStringLiteral("Meta Ads"));
        QTRY_VERIFY(list->showAll()->hasAction());
        QVERIFY(list->rows().at(1)->tapTrailing()); // "Only" Google
        QCOMPARE(page->controller().platformFilter(), QSet<AdPlatform>{AdPlatform::google});
        list->showAll()->tap();
        QVERIFY(page->controller().platformFilter().isEmpty());
        menu->close();

        // "View all" opens the whole history.
        HomeTile *changes = page->grid()->tileFor(QStringLiteral("changes"));
        QTRY_VERIFY(changes->frame()->link()->hasAction());
        changes->frame()->link()->tap();
        auto *history = openDialog<ChangeHistoryDialog>(page.get());
        QVERIFY(history);
        QCOMPARE(history->rowCount(), 1);

        // An anomaly's "Draft a fix" puts its prompt in the dock's composer.
        DashInsight anomaly;
        anomaly.kind = InsightKind::anomaly;
        anomaly.prompt = QStringLiteral("Why did Meta's CPA jump?");
        page->runChartEvent(ChartEvent{3, QStringLiteral("CPA up"), std::nullopt, anomaly});
        QCOMPARE(f.prompts, QStringList{anomaly.prompt});
        QCOMPARE(f.promptSources, QStringList{QStringLiteral("Home · anomaly")});
    }
};

QTEST_MAIN(TestProjectHomePage)
#include "test_project_home_page.moc"
