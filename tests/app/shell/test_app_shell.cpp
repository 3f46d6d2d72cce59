#include "tests/features/accounts/sign_in/sign_in_fixture.h"

#include "src/app/routes/auth_gate.h"
#include "src/app/routes/route_transition.h"
#include "src/app/shell/animated_shell_panel.h"
#include "src/app/shell/app_shell.h"
#include "src/app/shell/section_host.h"
#include "src/app/shell/shell_body.h"
#include "src/app/shell/shell_resize_handle.h"
#include "src/app/shell/shell_scope.h"
#include "src/features/agent/controllers/chat_rail_controller.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QVBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QVariantAnimation>

#include <atomic>

namespace {

// A shell over a workspace with one user, one organisation and one client; every project
// section but studio has a screen (a label naming it), and notices are collected.
struct ShellFixture : SignInFixture {
    Organisation organisation;
    Project project;
    QStringList notices;
    QStringList palettes;

    ShellFixture()
    {
        const cloud::User user = workspace.signUp(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        organisation = QCoro::waitFor(organisationService.createOrganisation(QStringLiteral("Acme Agency"), user.uid));
        project = QCoro::waitFor(projectService.createProject(organisation.id, QStringLiteral("Northwind"), {}));
        for (ShellSection section : {ShellSection::home, ShellSection::campaigns, ShellSection::reports,
                                     ShellSection::knowledge, ShellSection::connections, ShellSection::session}) {
            registry.setSectionScreen(section, [section](ShellScope &scope, QWidget *parent) -> QWidget * {
                const auto selected = scope.selectedProject();
                return new QLabel(toWire(section) + QLatin1Char(':') + (selected ? selected->name : QString()), parent);
            });
        }
        registry.setNoticeShower([this](QWidget *, const QString &text, int) { notices << text; });
        registry.setPaletteOpener([this](ShellScope &, QWidget *, std::optional<QString> projectId) {
            palettes << projectId.value_or(QStringLiteral("none"));
        });
        shell.setStage(ShellStage::ready);
    }

    static QString shownText(const ShellBody *body)
    {
        const auto *label = qobject_cast<const QLabel *>(body->sectionHost()->screen());
        return label ? label->text() : QString();
    }
};

// Writes down the width of each size it is given.
class WidthLog : public QLabel {
public:
    using QLabel::QLabel;
    QList<int> widths;
    QList<int> *alsoTo = nullptr; // outlives the widget

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        widths << width();
        if (alsoTo)
            *alsoTo << width();
    }
};

// Counts its paints.
class PaintCounter : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::darkGreen);
    }
};

// Fills itself with its colour, counting its paints.
class Swatch : public PaintCounter {
public:
    using PaintCounter::PaintCounter;
    QColor colour = Qt::blue;

    void paint(const QColor &next)
    {
        colour = next;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), colour);
    }
};

// The colour the window shows at the middle of `widget`.
QColor shownAt(QWidget *window, QWidget *widget)
{
    const QPoint middle = widget->mapTo(window, widget->rect().center());
    return window->screen()->grabWindow(window->winId(), middle.x(), middle.y(), 1, 1).toImage().pixelColor(0, 0);
}

} // namespace

class TestAppShell : public QObject {
    Q_OBJECT
private slots:
    void picksOrganisationAndShowsSections()
    {
        ShellFixture f;
        AppShell appShell(f.context, {f.organisation});
        appShell.resize(1400, 800);
        appShell.show();
        QTRY_COMPARE(f.shell.organisationId(), std::optional<QString>(f.organisation.id));
        ShellBody *body = appShell.body();
        QVERIFY(body);
        // No screen is registered for the organisation section: an empty page, no text.
        QCOMPARE(body->sectionHost()->screen()->objectName(), QStringLiteral("section-organisation"));
        QVERIFY(body->sectionHost()->screen()->findChildren<QLabel *>().isEmpty());

        f.shell.goTo(ShellSection::campaigns); // no project yet
        QCOMPARE(f.shell.section(), ShellSection::organisation);

        QTRY_COMPARE(body->scope().projects().size(), 1);
        f.shell.selectProject(f.project.id);
        QCOMPARE(ShellFixture::shownText(body), QStringLiteral("home:Northwind"));
        QWidget *homeScreen = body->sectionHost()->screen();
        f.shell.toggleDock(); // not a change of what the host shows
        QCOMPARE(body->sectionHost()->screen(), homeScreen);
        f.shell.goTo(ShellSection::studio);
        QCOMPARE(body->sectionHost()->screen()->objectName(), QStringLiteral("section-studio"));
    }

    void shortcutsSwitchSections()
    {
        ShellFixture f;
        AppShell appShell(f.context, {f.organisation});
        appShell.resize(1400, 800);
        appShell.show();
        QVERIFY(QTest::qWaitForWindowActive(&appShell));
        QTRY_COMPARE(appShell.body()->scope().projects().size(), 1);

        QTest::keyClick(&appShell, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(f.palettes, QStringList{"none"});
        QTest::keyClick(&appShell, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(f.shell.section(), ShellSection::organisation); // no project: the organisation

        f.shell.selectProject(f.project.id);
        QTest::keyClick(&appShell, Qt::Key_2, Qt::ControlModifier);
        QCOMPARE(f.shell.section(), ShellSection::campaigns);
        QTest::keyClick(&appShell, Qt::Key_4, Qt::MetaModifier);
        QCOMPARE(f.shell.section(), ShellSection::reports);
        QTest::keyClick(&appShell, Qt::Key_Backslash, Qt::ControlModifier);
        QVERIFY(!f.shell.clientRailVisible());
        QTest::keyClick(&appShell, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(f.shell.dockOpen());
        QCOMPARE(f.shell.dockTab(), DockTab::approvals);
        QTest::keyClick(&appShell, Qt::Key_Period, Qt::ControlModifier);
        QVERIFY(!f.shell.dockOpen());
        QTest::keyClick(&appShell, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(f.palettes, (QStringList{"none", f.project.id}));
    }

    void breakpointsScrimAndDock()
    {
        ShellFixture f;
        AppShell appShell(f.context, {f.organisation});
        appShell.resize(1279, 800);
        appShell.show();
        QTRY_COMPARE(f.shell.breakpoint(), ShellBreakpoint::compact);
        ShellBody *body = appShell.body();
        QTRY_COMPARE(body->scope().projects().size(), 1);
        f.shell.selectProject(f.project.id);
        f.shell.toggleDock();
        QVERIFY(body->scrim()->isVisible());
        QVERIFY(body->dockOverlay()->isVisible());
        QTest::mouseClick(body->scrim(), Qt::LeftButton, {}, QPoint(100, 100));
        QVERIFY(!f.shell.dockOpen());
        QVERIFY(!body->scrim()->isVisible());

        // The session section shows neither dock nor scrim, except for the approvals the bell
        // asks for.
        f.shell.toggleDock();
        f.shell.expandSession();
        QVERIFY(!body->scrim()->isVisible());
        QVERIFY(!body->dockOverlay()->isVisible());
        f.shell.setDockTab(DockTab::approvals);
        QVERIFY(body->dockOverlay()->isVisible());
        QVERIFY(body->scrim()->isVisible());
        f.shell.setDockTab(DockTab::agent);
        QVERIFY(!body->dockOverlay()->isVisible());

        appShell.resize(1280, 800);
        QTRY_COMPARE(f.shell.breakpoint(), ShellBreakpoint::full);
        f.shell.goTo(ShellSection::home);
        QVERIFY(f.shell.dockOpen());
        QVERIFY(!body->scrim()->isVisible());

        // Dragging the dock's handle 50 pixels left widens the dock by 50.
        auto *dockHandle = body->dockOverlay()->findChild<ShellResizeHandle *>();
        QVERIFY(dockHandle);
        dockHandle->onDrag(-50);
        QCOMPARE(f.shell.dockWidth(), 430.0);
        dockHandle->onDrag(-500);
        QCOMPARE(f.shell.dockWidth(), 560.0);

        appShell.resize(767, 800);
        QTRY_VERIFY(appShell.phone());
        QVERIFY(!appShell.body());
        QTRY_COMPARE(f.shell.breakpoint(), ShellBreakpoint::phone);
        appShell.resize(900, 800);
        QTRY_VERIFY(appShell.body());
        QTRY_COMPARE(f.shell.breakpoint(), ShellBreakpoint::tablet);
        QVERIFY(!f.shell.clientRailVisible());
    }

    void railHandleFollowsTheRail()
    {
        ShellFixture f;
        AppShell appShell(f.context, {f.organisation});
        appShell.resize(1400, 800);
        appShell.show();
        ShellBody *body = appShell.body();
        QTRY_COMPARE(body->railHandle()->x(), 245);
        QCOMPARE(body->railHandle()->tooltipText(), QStringLiteral("Drag to resize · drag past the edge to hide"));
        f.shell.toggleClientRail();
        QTRY_COMPARE(body->railHandle()->x(), 45);
        QCOMPARE(body->railHandle()->tooltipText(), QStringLiteral("Drag to show clients"));
        QTRY_VERIFY(!body->clientRailPanel()->holdsContent() || !body->clientRailPanel()->content());
        QTRY_COMPARE(body->sectionRailPanel()->width(), 48);

        // While dragging the panel and the handle follow at once.
        body->railHandle()->onDragStart();
        body->railHandle()->onDrag(300);
        QCOMPARE(body->clientRailPanel()->width(), 348);
        QCOMPARE(body->railHandle()->x(), 345);
        body->railHandle()->onDragEnd();
        QVERIFY(!f.shell.clientRailDragging());
    }

    void sectionChangeFadesInAndSlidesUp()
    {
        ShellFixture f;
        AppShell appShell(f.context, {f.organisation});
        appShell.resize(1400, 800);
        appShell.show();
        ShellBody *body = appShell.body();
        QTRY_COMPARE(body->scope().projects().size(), 1);
        f.shell.selectProject(f.project.id);
        QWidget *screen = body->sectionHost()->screen();
        QCOMPARE(ShellFixture::shownText(body), QStringLiteral("home:Northwind"));
        QVERIFY(RouteTransition::isRunning(screen));
        const auto *fade = qobject_cast<QGraphicsOpacityEffect *>(screen->graphicsEffect());
        QVERIFY(fade);
        QVERIFY(fade->opacity() < 1);
        QVERIFY(screen->y() > 0); // below its place, on the way up
        QTRY_VERIFY(!RouteTransition::isRunning(screen));
        QVERIFY(!screen->graphicsEffect()); // at rest the page is drawn as it is
        QCOMPARE(screen->pos(), QPoint(0, 0));
    }

    // Back above the phone width the desktop body shows as it was left, not made again, on the
    // section chosen meanwhile; while the phone layout shows, the parked body makes no page.
    void crossingBackShowsTheKeptBody()
    {
        ShellFixture f;
        int made = 0;
        f.registry.setSectionScreen(ShellSection::reports, [&made](ShellScope &scope, QWidget *parent) -> QWidget * {
            ++made;
            return new QLabel(QStringLiteral("reports:") + scope.selectedProject().value_or(Project{}).name, parent);
        });
        AppShell appShell(f.context, {f.organisation});
        appShell.resize(1280, 800);
        appShell.show();
        const QPointer<ShellBody> body = appShell.body();
        QTRY_COMPARE(body->scope().projects().size(), 1);
        f.shell.selectProject(f.project.id);
        QCOMPARE(ShellFixture::shownText(body), QStringLiteral("home:Northwind"));
        const QPointer<QWidget> home = body->sectionHost()->screen();

        appShell.resize(700, 800);
        QTRY_VERIFY(appShell.phone() && appShell.phone()->isVisible());
        QVERIFY(!appShell.body());
        QVERIFY(body && !body->isVisible());
        f.shell.goTo(ShellSection::reports);
        QCoreApplication::processEvents();
        QCOMPARE(made, 0);
        QCOMPARE(body->sectionHost()->screen(), home.data());

        appShell.resize(1280, 800);
        QTRY_VERIFY(appShell.body());
        QCOMPARE(appShell.body(), body.data());
        QVERIFY(!appShell.phone());
        QVERIFY(body->isVisible());
        QCOMPARE(made, 1);
        QCOMPARE(ShellFixture::shownText(body), QStringLiteral("reports:Northwind"));
        QVERIFY(!RouteTransition::isRunning(body->sectionHost()->screen())); // shown as a first page is

        // And narrowed and widened again on the same section, the same page stays.
        const QPointer<QWidget> reports = body->sectionHost()->screen();
        appShell.resize(700, 800);
        QTRY_VERIFY(appShell.phone());
        appShell.resize(1280, 800);
        QTRY_VERIFY(appShell.body());
        QCOMPARE(body->sectionHost()->screen(), reports.data());
        QCOMPARE(made, 1);
    }

    // Crossing 768 pixels lays out only the layout that shows: the parked body keeps the size it
    // left at (no page laid out at the phone width, nothing laid out again on the way back to
    // it), and the phone layout is never laid out at a desktop width.
    void crossingLaysOutOnlyWhatShows()
    {
        ShellFixture f;
        QPointer<WidthLog> page;
        f.registry.setSectionScreen(ShellSection::home, [&page](ShellScope &, QWidget *parent) -> QWidget * {
            page = new WidthLog(QStringLiteral("home"), parent);
            return page;
        });
        QList<int> phoneWidths;
        f.registry.setPhoneShell([&phoneWidths](ShellContext &, const Organisation &, QWidget *parent) -> QWidget * {
            auto *phone = new WidthLog(QStringLiteral("phone"), parent);
            phone->alsoTo = &phoneWidths;
            return phone;
        });
        AppShell appShell(f.context, {f.organisation});
        appShell.resize(1280, 800);
        appShell.show();
        QTRY_COMPARE(appShell.body()->scope().projects().size(), 1);
        f.shell.selectProject(f.project.id);
        QTRY_VERIFY(page && page->isVisible());
        QTRY_VERIFY(!page->widths.isEmpty());
        const int wideWidth = page->width();
        page->widths.clear();

        for (int round = 0; round < 2; ++round) {
            appShell.resize(700, 800);
            QTRY_VERIFY(appShell.phone() && appShell.phone()->isVisible());
            QCOMPARE(appShell.phone()->size(), QSize(700, 800));
            QCoreApplication::processEvents();
            QCOMPARE(page->widths, QList<int>());
            appShell.resize(1280, 800);
            QTRY_VERIFY(appShell.body() && appShell.body()->isVisible());
            QCoreApplication::processEvents();
            QCOMPARE(page->widths, QList<int>());
            QCOMPARE(page->width(), wideWidth);
        }
        QVERIFY(!phoneWidths.isEmpty());
        for (int width : std::as_const(phoneWidths))
            QVERIFY2(width < 768, qPrintable(QString::number(width)));

        // Back at another desktop width the body is laid out once, at that width.
        appShell.resize(700, 800);
        QTRY_VERIFY(appShell.phone());
        appShell.resize(1000, 800);
        QTRY_VERIFY(appShell.body() && appShell.body()->isVisible());
        QCOMPARE(appShell.body()->size(), QSize(1000, 800));
        QTRY_COMPARE(page->widths.size(), 1);
        QVERIFY(page->width() < wideWidth);
    }

    // A section named as made ahead has its page made out of sight while the window rests, after
    // its warm-up ran on a worker, at the size it will show at; the one made for a client goes
    // when another client is chosen. Choosing the section shows that very page, the keyboard on
    // its first row.
    void madeAheadPageShowsWhenChosen()
    {
        ShellFixture f;
        QList<QString> madeFor;
        f.registry.setSectionScreen(ShellSection::studio, [&madeFor](ShellScope &scope, QWidget *parent) -> QWidget * {
            madeFor << scope.selectedProject().value_or(Project{}).name;
            auto *page = new QWidget(parent);
            auto *column = new QVBoxLayout(page);
            auto *first = new QLineEdit(page);
            first->setObjectName(QStringLiteral("first-row"));
            column->addWidget(first);
            column->addStretch(1);
            return page;
        });
        QThread *windowThread = QThread::currentThread();
        std::atomic<int> warmedOnWorker{0};
        f.registry.setMadeAhead(ShellSection::studio, [&warmedOnWorker, windowThread] {
            warmedOnWorker += QThread::currentThread() != windowThread ? 1 : 100;
        });
        AppShell appShell(f.context, {f.organisation});
        appShell.resize(1280, 800);
        appShell.show();
        QVERIFY(QTest::qWaitForWindowActive(&appShell));
        ShellBody *body = appShell.body();
        SectionHost *host = body->sectionHost();
        QTRY_COMPARE(body->scope().projects().size(), 1);
        f.shell.selectProject(f.project.id);
        QTRY_VERIFY(host->pageAhead(ShellSection::studio));
        QCOMPARE(warmedOnWorker.load(), 1);
        QCOMPARE(madeFor, QList<QString>{QStringLiteral("Northwind")});
        const QPointer<QWidget> northwind = host->pageAhead(ShellSection::studio);
        QVERIFY(!northwind->isVisible());
        QCOMPARE(northwind->size(), host->size());
        QCOMPARE(ShellFixture::shownText(body), QStringLiteral("home:Northwind"));

        const Project other = QCoro::waitFor(f.projectService.createProject(f.organisation.id, QStringLiteral("Southwind"), {}));
        QTRY_COMPARE(body->scope().projects().size(), 2);
        f.shell.selectProject(other.id);
        QTRY_VERIFY(!northwind);
        QTRY_VERIFY(host->pageAhead(ShellSection::studio));
        QCOMPARE(madeFor, (QList<QString>{QStringLiteral("Northwind"), QStringLiteral("Southwind")}));
        QCOMPARE(warmedOnWorker.load(), 1); // once
        const QPointer<QWidget> southwind = host->pageAhead(ShellSection::studio);

        QTest::keyClick(&appShell, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(host->screen(), southwind.data());
        QCOMPARE(host->screen()->objectName(), QStringLiteral("section-studio"));
        QVERIFY(!host->pageAhead(ShellSection::studio));
        QCOMPARE(madeFor.size(), 2);
        QTRY_COMPARE(QApplication::focusWidget(), southwind->findChild<QLineEdit *>(QStringLiteral("first-row")));
    }

    // The fade draws the page's widgets once into a picture and shows that at each step, not all
    // of them again at every frame.
    void fadeDrawsThePageOnce()
    {
        QWidget window;
        window.resize(600, 400);
        auto *page = new QWidget(&window);
        page->setGeometry(0, 0, 600, 400);
        auto *inner = new PaintCounter(page);
        inner->setGeometry(10, 10, 300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(inner->paints > 0);
        inner->paints = 0;
        RouteTransition::play(page);
        int steps = 0;
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(page->graphicsEffect());
        QVERIFY(fade);
        connect(fade, &QGraphicsOpacityEffect::opacityChanged, &window, [&steps] { ++steps; });
        QTRY_VERIFY(!RouteTransition::isRunning(page));
        // One picture for the fade, one live paint at rest: a frame each would be one per step.
        QVERIFY2(inner->paints <= 3, qPrintable(QStringLiteral("%1 paints in %2 steps").arg(inner->paints).arg(steps)));
    }

    // The fade's first picture of the page is taken a band a turn while the page is all but
    // transparent, each part of the page drawn once; once the page shows, the picture is whole.
    void fadeTakesItsFirstPictureABandATurn()
    {
        QWidget window;
        window.resize(600, 400);
        auto *page = new QWidget(&window);
        page->setGeometry(0, 0, 600, 400);
        PaintCounter *bands[3];
        for (int i = 0; i < 3; ++i) {
            bands[i] = new PaintCounter(page);
            bands[i]->setGeometry(10, 10 + 135 * i, 300, 110);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(bands[2]->paints > 0);
        for (PaintCounter *band : bands)
            band->paints = 0;
        RouteTransition::play(page);
        auto *fade = page->findChild<QVariantAnimation *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(fade);
        fade->pause();
        QTRY_COMPARE(bands[0]->paints, 1); // the page's first frame
        QCOMPARE(bands[1]->paints, 0);
        QCOMPARE(bands[2]->paints, 0);
        int ms = 0;
        QTRY_VERIFY((fade->setCurrentTime(ms += 2), bands[1]->paints == 1));
        QCOMPARE(bands[2]->paints, 0);
        QTRY_VERIFY((fade->setCurrentTime(ms += 2), bands[2]->paints == 1));

        fade->setCurrentTime(150);
        QTRY_VERIFY(shownAt(&window, bands[2]).green() > shownAt(&window, bands[2]).red() + 40);
        for (PaintCounter *band : bands)
            QCOMPARE(band->paints, 1);
    }

    // A change in the page during its fade draws again only the changed part of the fade's
    // picture, and shows at once: also when it comes in the same turn as a step of the fade.
    void fadeTakesAgainOnlyWhatChanged()
    {
        QWidget window;
        window.resize(600, 400);
        auto *page = new QWidget(&window);
        page->setGeometry(0, 0, 600, 400);
        auto *still = new PaintCounter(page);
        still->setGeometry(10, 10, 300, 200);
        auto *swatch = new Swatch(page);
        swatch->setGeometry(400, 20, 80, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(still->paints > 0 && swatch->paints > 0);
        RouteTransition::play(page);
        // The fade held where the test steps it.
        auto *fade = page->findChild<QVariantAnimation *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(fade);
        fade->pause();
        const int before = still->paints;
        fade->setCurrentTime(150);
        QTRY_VERIFY(still->paints > before); // the picture taken
        QTRY_VERIFY(shownAt(&window, swatch).blue() > shownAt(&window, swatch).red() + 40);
        const int pictured = still->paints;

        // Changed on its own, between two steps.
        swatch->paint(Qt::red);
        QTRY_VERIFY(shownAt(&window, swatch).red() > shownAt(&window, swatch).blue() + 40);
        QCOMPARE(still->paints, pictured);

        // Changed just before a step, in one turn.
        const int swatchPaints = swatch->paints;
        swatch->paint(Qt::blue);
        fade->setCurrentTime(200);
        QTRY_VERIFY(shownAt(&window, swatch).blue() > shownAt(&window, swatch).red() + 40);
        QVERIFY(swatch->paints > swatchPaints);
        QCOMPARE(still->paints, pictured);
        QVERIFY(page->y() > 0); // still on its way up

        // At rest the page is drawn as it is.
        fade->resume();
        QTRY_VERIFY(!RouteTransition::isRunning(page));
        QCOMPARE(page->pos(), QPoint(0, 0));
        QTRY_COMPARE(shownAt(&window, swatch), QColor(Qt::blue));
    }

    void projectsStreamReopensAfterFailures()
    {
        ShellFixture f;
        f.workspace.backend->failListens.insert(QStringLiteral("projects"), 2);
        AppShell appShell(f.context, {f.organisation});
        ShellBody *body = appShell.body();
        body->projectsRetry().setDelays(10, 20);
        appShell.resize(1400, 800);
        appShell.show();
        QTRY_COMPARE(body->scope().projects().size(), 1);
        QCOMPARE(f.workspace.backend->failListens.value(QStringLiteral("projects")), 0);
        QCOMPARE(body->projectsRetry().pendingMs(), std::nullopt);
    }

    // The sign-out changes the sign-in state before the gate takes the shell, and with it the
    // rail, down: a delete still in its undo window goes out first, with the user's credentials.
    void chatDeletedJustBeforeSignOutIsDeleted()
    {
        ShellFixture f;
        const Chat chat = awaitTask(f.chatService.createChat(f.project.id));
        AuthGate gate(f.context);
        gate.resize(1400, 800);
        gate.show();
        QTRY_VERIFY(gate.shell() && gate.shell()->body());
        ChatRailController &rail = gate.shell()->body()->scope().chatRail();
        QStringList failures;
        rail.scheduleDelete(f.project.id, chat, [&failures](const QString &error) { failures << error; });
        QVERIFY(rail.isDeleting(chat.id));

        awaitTask(f.authService.signOut());
        QVERIFY(!f.workspace.auth->currentUser());
        QVERIFY(!awaitTask(f.workspace.fb->chats(f.project.id).doc(chat.id).get()).exists());
        QVERIFY(failures.isEmpty());
        QTRY_VERIFY(!gate.shell()); // the login page took its place
    }

    void unusableDeepLinkReadsAsNotFound_data()
    {
        QTest::addColumn<QString>("projectId");
        QTest::newRow("unknown project") << "no-such-project";
        QTest::newRow("path in the id") << "x/../../organisations/o1";
        QTest::newRow("reserved id") << "__all__";
    }
    void unusableDeepLinkReadsAsNotFound()
    {
        QFETCH(QString, projectId);
        ShellFixture f;
        f.shell.applyRoute(ProjectRoute{projectId, ShellSection::knowledge, {}, {}, {}});
        AppShell appShell(f.context, {f.organisation});
        appShell.resize(1400, 800);
        appShell.show();
        QTRY_VERIFY(!f.shell.projectId());
        QCOMPARE(f.shell.section(), ShellSection::organisation);
        QCOMPARE(f.notices, QStringList{"That project isn't in a workspace you belong to."});
    }

    void deepLinkInTheOrganisationOpens()
    {
        ShellFixture f;
        f.shell.applyRoute(AppRoute::parse(QStringLiteral("/p/") + f.project.id + QStringLiteral("/knowledge")));
        AppShell appShell(f.context, {f.organisation});
        appShell.resize(1400, 800);
        appShell.show();
        QTRY_COMPARE(ShellFixture::shownText(appShell.body()), QStringLiteral("knowledge:Northwind"));
        QCOMPARE(f.shell.projectId(), std::optional<QString>(f.project.id));
        QVERIFY(f.notices.isEmpty());
    }
};

QTEST_MAIN(TestAppShell)
#include "test_app_shell.moc"
