// The studio composer page: its header, jobs chip and tray, widths, the generate key, both
// service paths, and the scenario through the real root with the hosted-generation fixture.
#include "tests/features/studio/studio_composer_fakes.h"
#include "tests/features/studio/studio_workspace.h"
#include "tests/widgets/typed_input_check.h"

#include "server/functions/studio_functions.h"
#include "src/app/brisko_app.h"
#include "src/app/routes/auth_gate.h"
#include "src/app/service_tree.h"
#include "src/app/shell/app_shell.h"
#include "src/app/shell/section_host.h"
#include "src/app/shell/shell_body.h"
#include "src/app/shell/shell_controller.h"
#include "src/app/shell/shell_scope.h"
#include "src/core/net/safe_url.h"
#include "src/features/accounts/models/record_fields.h"
#include "src/features/studio/library/studio_library.h"
#include "src/features/studio/widgets/studio_track.h"
#include "src/features/studio/render/studio_composite_renderer.h"
#include "src/features/studio/screens/studio_composer_header.h"
#include "src/features/studio/screens/studio_composer_page.h"
#include "src/features/studio/widgets/studio_brief_panel.h"
#include "src/features/studio/widgets/studio_dialog.h"
#include "src/features/studio/widgets/studio_output_panel.h"
#include "src/features/studio/widgets/studio_overlay_controls.h"
#include "src/features/studio/widgets/studio_popover.h"
#include "src/features/studio/widgets/studio_text_overlay_panel.h"
#include "src/widgets/ds/composer_popover.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/page_focus.h"
#include "src/features/studio/widgets/studio_tap.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

namespace {

// A page in a window of its own, with the notices it shows collected.
struct PageRig {
    FakeStudioTimers timers;
    QWidget window;
    QStringList notices;
    StudioComposerPage *page = nullptr;

    explicit PageRig(StudioService *service = nullptr, StudioComposerParts parts = {}, int width = 1280)
    {
        StudioComposerPage::setTimerSourceForTesting(&timers);
        Project project;
        project.id = QStringLiteral("p1");
        project.organisationId = QStringLiteral("o1");
        project.name = QStringLiteral("Northwind");
        page = new StudioComposerPage(project, service, std::move(parts),
                                      [this](QWidget *, const QString &text, int) { notices << text; }, &window);
        StudioComposerPage::setTimerSourceForTesting(nullptr);
        window.resize(width, 800);
        page->resize(width, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    StudioComposerController &controller() { return page->controller(); }
    StudioComposerHeader *header() { return page->header(); }
    StudioJobsTray *tray() { return window.findChild<StudioJobsTray *>(); }
};

QWidget *column(const QString &name, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    return w;
}

// The studio workspace's projects listed the way the shell lists them (by their time of making),
// with one more client of the member's organisation.
void listProjects(StudioWorkspace &ws)
{
    Project other;
    other.organisationId = QStringLiteral("o1");
    other.name = QStringLiteral("Lumen");
    other.createdAt = QDateTime::currentDateTime();
    ws.serverDb->doc(QStringLiteral("projects/p3")).setNow(other.toMap());
    ws.serverDb->doc(QStringLiteral("projects/p1"))
        .updateNow(QVariantMap{{QStringLiteral("createdAt"), record_fields::timestampValue(QDateTime::currentDateTime().addDays(-1))}});
}

// Shows the root over the workspace and opens the studio of p1; the page once it shows.
StudioComposerPage *openStudio(BriskoApp &root)
{
    root.resize(1400, 860);
    root.show();
    root.start();
    if (!QTest::qWaitFor([&root] { return root.gate()->shell() && root.gate()->shell()->body(); }, 60000))
        return nullptr;
    ShellBody *body = root.gate()->shell()->body();
    if (!QTest::qWaitFor([body] { return body->scope().projects().size() == 2; }, 60000))
        return nullptr;
    root.services().get<ShellController>().selectProject(QStringLiteral("p1"), ShellSection::studio);
    StudioComposerPage *page = nullptr;
    if (!QTest::qWaitFor([&] { return (page = body->findChild<StudioComposerPage *>()) != nullptr; }, 60000))
        qWarning("the studio page did not show");
    return page;
}

// Every chord of every shortcut made on the window (the shell's Ctrl+1…6, Ctrl+K, Ctrl+., Ctrl+\
// and all the others), found in the window itself; not the ones that end the program.
QList<QKeySequence> windowChords(QWidget *window)
{
    QList<QKeySequence> chords;
    for (QShortcut *shortcut : window->findChildren<QShortcut *>()) {
        if (!shortcut->isEnabled())
            continue;
        for (const QKeySequence &keys : shortcut->keys()) {
            const QString text = keys.toString(QKeySequence::PortableText);
            if (!chords.contains(keys) && text != QLatin1String("Ctrl+Q") && text != QLatin1String("Ctrl+W"))
                chords << keys;
        }
    }
    return chords;
}

// A left click where `point` of the window is, on whatever the window shows there.
void clickWindowAt(QWidget *window, const QPoint &point)
{
    QWidget *shown = window->childAt(point);
    QVERIFY(shown);
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->mapFrom(window, point));
}

// Counts the presses that reach a widget.
struct PressCount : QObject {
    explicit PressCount(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        presses += event->type() == QEvent::MouseButtonPress ? 1 : 0;
        return false;
    }
    int presses = 0;
};

enum class StudioPopoverKind { jobs, model, font };

} // namespace

Q_DECLARE_METATYPE(StudioPopoverKind)

class TestStudioComposerPage : public QObject {
    Q_OBJECT
private slots:
    void offlineHeader();
    void columnWidths_data();
    void columnWidths();
    void headerWidths_data();
    void headerWidths();
    void columnsFromTheirFactories();
    void trayOpensAndCloses();
    void generateKey_data();
    void generateKey();
    void offlineRunIsSimulated();
    void serviceButtonsFollowTheirTargets();
    void scenarioThroughTheRoot();
    void localServerRefusesGeneration();
    void draftBriefOutlivesLibraryAndSections();
    void libraryByKeys();
    void popoversHoldTheWindow_data();
    void popoversHoldTheWindow();
    void popoversGiveTheKeyboardBack_data();
    void popoversGiveTheKeyboardBack();
};

void TestStudioComposerPage::offlineHeader()
{
    PageRig rig;
    QCOMPARE(rig.header()->title(), QStringLiteral("Untitled creative"));
    QCOMPARE(rig.header()->shownStatus(), QStringLiteral("draft"));
    QCOMPARE(rig.header()->jobsChip()->label(), QStringLiteral("JOBS"));
    QVERIFY(rig.header()->libraryButton() && rig.header()->brandKitButton() && rig.header()->versionsButton());
    QCOMPARE(rig.header()->libraryButton()->toolTip().isEmpty() ? rig.header()->libraryButton()->props().tooltip
                                                                  : rig.header()->libraryButton()->toolTip(),
             QStringLiteral("Everything generated for Northwind"));
    QTest::mouseClick(rig.header()->libraryButton(), Qt::LeftButton);
    QTest::mouseClick(rig.header()->brandKitButton(), Qt::LeftButton);
    QTest::mouseClick(rig.header()->versionsButton(), Qt::LeftButton);
    QCOMPARE(rig.notices, (QStringList{QStringLiteral("The library offline isn\u2019t available yet."),
                                       QStringLiteral("Editing the brand kit offline isn\u2019t available yet."),
                                       QStringLiteral("Versions offline isn\u2019t available yet.")}));
    QCOMPARE(rig.controller().view(), StudioView::composer);
}

void TestStudioComposerPage::columnWidths_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("brief");
    QTest::addColumn<int>("output");
    QTest::newRow("1039") << 1039 << 284 << 276;
    QTest::newRow("1040") << 1040 << 320 << 300;
    QTest::newRow("940") << 940 << 284 << 276;
}

void TestStudioComposerPage::columnWidths()
{
    QFETCH(int, width);
    QFETCH(int, brief);
    QFETCH(int, output);
    PageRig rig(nullptr, {}, width);
    QTRY_COMPARE(rig.page->briefColumn()->width(), brief);
    QCOMPARE(rig.page->outputColumn()->width(), output);
    QCOMPARE(rig.page->stageColumn()->width(), width - brief - output);
}

void TestStudioComposerPage::headerWidths_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("compact");
    QTest::newRow("899") << 899 << true;
    QTest::newRow("900") << 900 << false;
}

void TestStudioComposerPage::headerWidths()
{
    QFETCH(int, width);
    QFETCH(bool, compact);
    PageRig rig(nullptr, {}, compact ? 1280 : 700); // start on the other side of the line
    rig.page->resize(width, 800);
    QTRY_COMPARE(rig.header()->width(), width);
    QCOMPARE(rig.header()->isCompact(), compact);
    QCOMPARE(rig.header()->shownStatus(), compact ? QString() : QStringLiteral("draft"));
    QCOMPARE(rig.header()->brandKitButton()->props().label, compact ? QString() : QStringLiteral("Brand kit"));
    QCOMPARE(rig.header()->versionsButton()->props().label, compact ? QString() : QStringLiteral("Versions"));
    QCOMPARE(rig.header()->title(), QStringLiteral("Untitled creative"));
}

void TestStudioComposerPage::columnsFromTheirFactories()
{
    StudioComposerParts parts;
    parts.briefPanel = [](StudioComposerController &, const Project &p, QWidget *parent) { return column("brief:" + p.id, parent); };
    parts.stage = [](StudioComposerController &, const Project &, QWidget *parent) { return column("stage", parent); };
    PageRig rig(nullptr, std::move(parts));
    QCOMPARE(rig.page->briefColumn()->objectName(), QStringLiteral("brief:p1"));
    QCOMPARE(rig.page->stageColumn()->objectName(), QStringLiteral("stage"));
    QCOMPARE(rig.page->outputColumn()->objectName(), QStringLiteral("studio-output-column")); // no factory: empty
    QVERIFY(rig.page->outputColumn()->children().isEmpty());
    // The library view replaces the columns (offline it is not reached through the header).
    rig.controller().showLibrary();
    QTRY_VERIFY(rig.page->libraryView() != nullptr);
    QVERIFY(!rig.page->briefColumn());
    QCOMPARE(rig.header()->title(), QStringLiteral("Library \u00B7 Northwind"));
    QVERIFY(rig.header()->shownStatus().isEmpty());
    QVERIFY(rig.header()->libraryButton()->isHidden());
    rig.controller().newCreative();
    QTRY_VERIFY(rig.page->briefColumn() != nullptr);
}

void TestStudioComposerPage::trayOpensAndCloses()
{
    PageRig rig;
    StudioJobsChip *chip = rig.header()->jobsChip();
    QTest::mouseClick(chip->tap(), Qt::LeftButton);
    QCOMPARE(rig.controller().popover(), StudioPopover::jobs);
    QTRY_VERIFY(chip->popover()->isShowing());
    QVERIFY(rig.tray());
    QVERIFY(rig.tray()->showsDraftText());
    QCOMPARE(rig.tray()->slotsText(), QStringLiteral("0 of 2 slots"));
    // Its right edge on the chip's right edge, 4 below it.
    const auto hangsUnderTheChip = [&] {
        const QRect chipRect(chip->tap()->mapTo(&rig.window, QPoint(0, 0)), chip->tap()->size());
        const QWidget *content = chip->popover()->content();
        const QRect frame(content->mapTo(&rig.window, content->contentsRect().topLeft()), content->contentsRect().size());
        return frame.right() == chipRect.right() && frame.top() == chipRect.bottom() + 1 + 4;
    };
    QVERIFY(hangsUnderTheChip());
    // It follows the chip when the header's words change around it.
    rig.controller().setPrompt(QStringLiteral("mug"));
    QVERIFY(rig.controller().generate());
    QTRY_VERIFY(hangsUnderTheChip());
    rig.timers.advance(10'000);
    QCOMPARE(rig.controller().status(), StudioJobStatus::completed);
    QTRY_VERIFY(hangsUnderTheChip());

    // A press outside closes it and presses nothing beneath.
    QWidget *versions = rig.header()->versionsButton();
    clickWindowAt(&rig.window, versions->mapTo(&rig.window, versions->rect().center()));
    QVERIFY(!rig.controller().popover());
    QVERIFY(rig.notices.isEmpty());
    QTRY_VERIFY(!chip->popover()->isShowing());

    // Escape closes it too; a second tap on the chip closes it as well.
    QTest::mouseClick(chip->tap(), Qt::LeftButton);
    QTRY_VERIFY(chip->popover()->isShowing());
    QTest::keyClick(chip->popover()->content(), Qt::Key_Escape);
    QVERIFY(!rig.controller().popover());
    QTRY_VERIFY(!chip->popover()->isShowing());
    QTest::mouseClick(chip->tap(), Qt::LeftButton);
    QTest::mouseClick(chip->tap(), Qt::LeftButton);
    QVERIFY(!rig.controller().popover());
}

void TestStudioComposerPage::generateKey_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<bool>("generates");
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << true << true;
    QTest::newRow("Ctrl+keypad Enter") << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier) << true << true;
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true << false;
    QTest::newRow("Meta+Return") << int(Qt::Key_Return) << int(Qt::MetaModifier) << true << false;
    QTest::newRow("Ctrl+Shift+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier | Qt::ShiftModifier) << true << false;
    QTest::newRow("outside the composer") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false << false;
}

void TestStudioComposerPage::generateKey()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, inside);
    QFETCH(bool, generates);
    StudioComposerParts parts;
    parts.briefPanel = [](StudioComposerController &, const Project &, QWidget *parent) -> QWidget * {
        auto *field = new QLineEdit(parent);
        field->setObjectName(QStringLiteral("field"));
        return field;
    };
    PageRig rig(nullptr, std::move(parts));
    auto *outside = new QLineEdit(&rig.window);
    auto *field = rig.page->findChild<QLineEdit *>(QStringLiteral("field"));
    rig.controller().setPrompt(QStringLiteral("a ceramic mug"));
    QTest::keyClick(inside ? static_cast<QWidget *>(field) : outside, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(rig.controller().status() == StudioJobStatus::generating, generates);
    QVERIFY(field->text().isEmpty());
    if (generates) {
        QCOMPARE(rig.header()->jobsChip()->label(), QStringLiteral("1 RUNNING"));
        // A key repeat restarts the offline run.
        rig.timers.advance(1100);
        QVERIFY(rig.controller().progress() > 0);
        QTest::keyEvent(QTest::Press, field, Qt::Key(key), Qt::KeyboardModifiers(modifiers), 0);
        QCOMPARE(rig.controller().progress(), 0.0);
    }
}

void TestStudioComposerPage::offlineRunIsSimulated()
{
    PageRig rig;
    rig.controller().setPrompt(QStringLiteral("a ceramic mug"));
    QVERIFY(rig.controller().generate());
    QCOMPARE(rig.header()->shownStatus(), QStringLiteral("generating"));
    rig.controller().setPopover(StudioPopover::jobs);
    QTRY_VERIFY(rig.tray() && rig.tray()->isVisible());
    QCOMPARE(rig.tray()->slotsText(), QStringLiteral("1 of 2 slots"));
    rig.timers.advance(110 * 10);
    QCOMPARE(rig.tray()->stateLabel(), QStringLiteral("22%"));
    QCOMPARE(rig.tray()->barValue(), 0.22);
    rig.timers.advance(110 * 36);
    QCOMPARE(rig.header()->shownStatus(), QStringLiteral("adapting"));
    QCOMPARE(rig.tray()->stateLabel(), QStringLiteral("ADAPTING"));
    rig.timers.advance(520 * 4);
    QCOMPARE(rig.controller().status(), StudioJobStatus::completed);
    // Nothing was saved: the word says the run was simulated, and the title stays.
    QCOMPARE(rig.header()->shownStatus(), QStringLiteral("simulated"));
    QCOMPARE(rig.header()->title(), QStringLiteral("Untitled creative"));
    QCOMPARE(rig.tray()->stateLabel(), QStringLiteral("DONE"));
    QCOMPARE(rig.tray()->slotsText(), QStringLiteral("0 of 2 slots"));
    QCOMPARE(rig.header()->jobsChip()->label(), QStringLiteral("JOBS"));
    rig.controller().newCreative();
    QVERIFY(rig.tray()->showsDraftText());

    // The page goes mid-run: its controller's timers go with it.
    rig.controller().setPrompt(QStringLiteral("a linen shirt"));
    QVERIFY(rig.controller().generate());
    QVERIFY(rig.timers.alive() > 0);
    delete rig.page;
    QCOMPARE(rig.timers.alive(), 0);
}

void TestStudioComposerPage::serviceButtonsFollowTheirTargets()
{
    StudioWorkspace ws;
    {
        PageRig rig(ws.service.get());
        QVERIFY(!rig.header()->libraryButton());
        QVERIFY(!rig.header()->brandKitButton());
        QVERIFY(!rig.header()->versionsButton());
        QVERIFY(rig.controller().backend());
        QCOMPARE(rig.controller().backend()->projectId(), QStringLiteral("p1"));
        QCOMPARE(rig.controller().backend()->organisationId(), QStringLiteral("o1"));
    }
    QStringList opened;
    StudioComposerParts parts;
    parts.library = [](StudioComposerController &, const Project &, QWidget *parent) { return column("library", parent); };
    parts.editBrandKit = [&opened](QWidget *, StudioComposerController &, StudioService &) { opened << "brand kit"; };
    parts.showVersions = [&opened](QWidget *, StudioComposerController &) { opened << "versions"; };
    PageRig rig(ws.service.get(), std::move(parts));
    QTest::mouseClick(rig.header()->brandKitButton(), Qt::LeftButton);
    QTest::mouseClick(rig.header()->versionsButton(), Qt::LeftButton);
    QCOMPARE(opened, (QStringList{"brand kit", "versions"}));
    QTest::mouseClick(rig.header()->libraryButton(), Qt::LeftButton);
    QCOMPARE(rig.controller().view(), StudioView::library);
    QTRY_COMPARE(rig.page->libraryView()->objectName(), QStringLiteral("library"));
    QVERIFY(rig.notices.isEmpty());
}

void TestStudioComposerPage::scenarioThroughTheRoot()
{
    StudioWorkspace ws;
    ws.fixture.outcome = StudioHostedFixture::Outcome::partial;
    listProjects(ws);
    safe_url::setWorkspaceOrigin(QUrl(ws.server->origin()));
    int cuts = 0;
    const server::FunctionRegistry::Handler prepare = ws.server->registry().find(QStringLiteral("prepareStudioCreative"))->handler;
    ws.server->registry().add(QStringLiteral("prepareStudioCreative"), [&cuts, prepare](const server::CallContext &call) {
        ++cuts;
        return prepare(call);
    });
    FakeStudioTimers timers;
    StudioComposerPage::setTimerSourceForTesting(&timers);

    BriskoApp root(*ws.auth, *ws.db, ws.functions);
    StudioComposerPage *page = openStudio(root);
    QVERIFY(page);
    ShellBody *body = root.gate()->shell()->body();
    ShellController &shell = root.services().get<ShellController>();
    StudioComposerController &c = page->controller();
    StudioComposerHeader *header = page->header();
    QVERIFY(c.backend());
    QCOMPARE(header->title(), QStringLiteral("Untitled creative"));
    QCOMPARE(header->shownStatus(), QStringLiteral("draft"));
    QCOMPARE(header->jobsChip()->label(), QStringLiteral("JOBS"));

    // Ctrl+Enter in the composer starts the run on the server.
    c.setPrompt(QStringLiteral("  A ceramic mug on linen, morning light  "));
    QTest::keyClick(page->stageColumn(), Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(header->jobsChip()->label(), QStringLiteral("1 RUNNING"));
    QTRY_VERIFY(c.runId().has_value());
    QCOMPARE(ws.fixture.starts, 1);
    QCOMPARE(header->title(), QStringLiteral("A ceramic mug on linen, morning light"));
    QTest::mouseClick(header->jobsChip()->tap(), Qt::LeftButton);
    StudioJobsTray *tray = nullptr;
    QTRY_VERIFY((tray = root.findChild<StudioJobsTray *>()) != nullptr && tray->isVisible());
    timers.advance(2200);
    QVERIFY(c.progress() > 0);
    QCOMPARE(tray->stateLabel(), QString::number(int(c.progress())) + QStringLiteral("%"));
    QCOMPARE(tray->slotsText(), QStringLiteral("1 of 2 slots"));

    // The poll finishes the run; the first succeeded variant is shown.
    timers.advance(15'000);
    QTRY_COMPARE(c.status(), StudioJobStatus::completed);
    QCOMPARE(ws.fixture.refreshes, 1);
    QCOMPARE(c.selectedVariant(), 0);
    QVERIFY(c.toast());
    QCOMPARE(header->shownStatus(), QStringLiteral("saved to library"));
    QCOMPARE(tray->stateLabel(), QStringLiteral("DONE"));
    QCOMPARE(tray->slotsText(), QStringLiteral("0 of 2 slots"));

    // The 4:5 cut is asked for once, however often the stage wants it.
    c.ensureCut(0, StudioRatio::portrait);
    c.ensureCut(0, StudioRatio::portrait);
    QTRY_VERIFY(c.outputFor(0)->renditions.contains(QStringLiteral("4:5"))); // the smart crop, in the run
    c.ensureCut(0, StudioRatio::portrait);
    QCOMPARE(cuts, 1);

    // Saved with the text, the composite arrives in the outputs.
    c.update([](StudioComposerController &s) { s.copyOn = true; });
    c.editText([](const StudioTextLayer &l) { return l.copyWith({.headline = QStringLiteral("Spring sale")}); });
    StudioCompositeRenderer renderer;
    std::optional<bool> saved;
    storeResult(c.saveWithCopy(c.compositeRender(renderer)), &saved);
    QTRY_VERIFY_WITH_TIMEOUT(saved.has_value(), 10000);
    QVERIFY2(*saved, qPrintable(c.error().value_or(QString())));
    QTRY_VERIFY(c.outputFor(0)->compositeUrl.has_value());

    // The header's Library lists the run with its text; a tap on its card puts it back on the stage.
    c.setPopover(std::nullopt); // the open tray would take the click
    QTRY_VERIFY(!root.findChild<StudioJobsTray *>() || !root.findChild<StudioJobsTray *>()->isVisible());
    QTest::mouseClick(header->libraryButton(), Qt::LeftButton);
    StudioLibrary *library = nullptr;
    QTRY_VERIFY((library = qobject_cast<StudioLibrary *>(page->libraryView())) != nullptr);
    QTRY_COMPARE(library->model().rowCount(), 2);
    QVERIFY(library->model().runAt(1)->hasComposite());
    QTRY_VERIFY(library->grid()->visualRect(1).width() > 100);
    QTest::mouseClick(library->grid()->viewport(), Qt::LeftButton, {}, library->grid()->visualRect(1).center());
    QTRY_COMPARE(c.view(), StudioView::composer);
    QVERIFY(page->stageColumn());

    // Another client: the tray is gone with the old page; the new composer has none open.
    c.setPopover(StudioPopover::jobs);
    QTRY_VERIFY(root.findChild<StudioJobsTray *>() && root.findChild<StudioJobsTray *>()->isVisible());
    QPointer<StudioComposerPage> old(page);
    shell.selectProject(QStringLiteral("p3"), ShellSection::studio);
    QTRY_VERIFY(!old);
    QTRY_VERIFY((page = body->findChild<StudioComposerPage *>()) != nullptr);
    QCOMPARE(page->project().id, QStringLiteral("p3"));
    QVERIFY(!page->controller().popover());
    QVERIFY(!root.findChild<StudioJobsTray *>());
    QCOMPARE(timers.alive(), 0);
    StudioComposerPage::setTimerSourceForTesting(nullptr);
    safe_url::setWorkspaceOrigin(QUrl());
}

void TestStudioComposerPage::localServerRefusesGeneration()
{
    StudioWorkspace ws;
    server::registerStudioFunctions(ws.server->registry()); // the local server's own answers
    listProjects(ws);
    FakeStudioTimers timers;
    StudioComposerPage::setTimerSourceForTesting(&timers);
    BriskoApp root(*ws.auth, *ws.db, ws.functions);
    StudioComposerPage *page = openStudio(root);
    QVERIFY(page);
    StudioComposerController &c = page->controller();
    c.setPrompt(QStringLiteral("a ceramic mug"));
    QVERIFY(c.generate());
    QCOMPARE(c.status(), StudioJobStatus::generating);
    QTRY_VERIFY(!c.starting());
    QCOMPARE(c.status(), StudioJobStatus::draft);
    QCOMPARE(c.error().value_or(QString()),
             QStringLiteral("Generating images and videos needs the hosted Brisko service, which this local workspace does not reach."));
    QCOMPARE(page->header()->shownStatus(), QStringLiteral("draft"));
    QCOMPARE(page->header()->jobsChip()->label(), QStringLiteral("JOBS"));
    QCOMPARE(timers.alive(), 0);
    QCOMPARE(ws.fixture.starts, 0);
    StudioComposerPage::setTimerSourceForTesting(nullptr);
}

// A draft typed and chosen in the composer comes back as it was from the library, from a run
// opened over it (by "New creative"), from another section and from another client; "New
// creative" asks before it clears a draft.
void TestStudioComposerPage::draftBriefOutlivesLibraryAndSections()
{
    StudioWorkspace ws;
    listProjects(ws);
    ws.addRun(QStringLiteral("p1"), QStringLiteral("o1"));
    FakeStudioTimers timers;
    StudioComposerPage::setTimerSourceForTesting(&timers);
    const auto restoreTimers = qScopeGuard([] { StudioComposerPage::setTimerSourceForTesting(nullptr); });
    BriskoApp root(*ws.auth, *ws.db, ws.functions);
    QVERIFY(openStudio(root));
    ShellBody *body = root.gate()->shell()->body();
    ShellController &shell = root.services().get<ShellController>();
    // The page shown now (one being replaced may wait for its deletion).
    const auto page = [body]() -> StudioComposerPage * {
        for (StudioComposerPage *p : body->findChildren<StudioComposerPage *>()) {
            if (p->isVisible() && p->project().id == QStringLiteral("p1"))
                return p;
        }
        return nullptr;
    };
    const auto brief = [&]() -> StudioBriefPanel * { return page() ? qobject_cast<StudioBriefPanel *>(page()->briefColumn()) : nullptr; };
    QTRY_VERIFY(brief());

    const auto controllerField = [&](const QString &name, const QString &value, std::function<void(StudioComposerController &)> choose,
                                     std::function<QString(const StudioComposerController &)> read) {
        return typed_input::Field{name, value, [&, choose](const QString &) { choose(page()->controller()); },
                                  [&, read]() -> std::optional<QString> {
                                      return brief() ? std::optional(read(page()->controller())) : std::nullopt;
                                  }};
    };
    const StudioPlacement reels = *std::find_if(StudioCatalog::placements().cbegin(), StudioCatalog::placements().cend(),
                                                [](const StudioPlacement &p) { return p.id == QStringLiteral("reels"); });
    const QList<typed_input::Field> fields{
        {"prompt", "A ceramic mug on linen, morning light",
         [&](const QString &text) { QTest::keyClicks(brief()->promptEditor(), text); },
         [&]() -> std::optional<QString> { return brief() ? std::optional(brief()->promptEditor()->toPlainText()) : std::nullopt; }},
        controllerField("mode", "video", [](StudioComposerController &c) { c.setMode(StudioMode::video); },
                        [](const StudioComposerController &c) { return toWire(c.mode()); }),
        controllerField("overlay", "Spring sale",
                        [](StudioComposerController &c) {
                            c.update([](StudioComposerController &s) { s.copyOn = true; });
                            c.editText([](const StudioTextLayer &l) { return l.copyWith({.headline = QStringLiteral("Spring sale")}); });
                        },
                        [](const StudioComposerController &c) { return c.copyOn ? c.layer().headline : QString(); }),
        controllerField("brand switch", "on", [](StudioComposerController &c) { c.update([](StudioComposerController &s) { s.brandOn = true; }); },
                        [](const StudioComposerController &c) { return QString::fromLatin1(c.brandOn ? "on" : "off"); }),
        controllerField("placements", "without reels", [reels](StudioComposerController &c) { c.togglePlacement(reels); },
                        [](const StudioComposerController &c) {
                            return QString::fromLatin1(c.selected().contains(QStringLiteral("reels")) ? "with reels" : "without reels");
                        }),
    };
    const auto openSection = [&](const QString &project, ShellSection section) {
        QPointer<StudioComposerPage> old = page();
        shell.selectProject(project, section);
        QTRY_VERIFY(!old);
    };
    const QStringList lost = typed_input::lostAfter(
        fields, {{"the library and back", [&] {
                      QTest::mouseClick(page()->header()->libraryButton(), Qt::LeftButton);
                      QTRY_VERIFY(page()->libraryView());
                      QCOMPARE(page()->header()->backButton()->props().label, QStringLiteral("Back to draft"));
                      QTest::mouseClick(page()->header()->backButton(), Qt::LeftButton);
                  }},
                 {"a run opened from the library, then New creative", [&] {
                      QTest::mouseClick(page()->header()->libraryButton(), Qt::LeftButton);
                      StudioLibrary *library = nullptr;
                      QTRY_VERIFY((library = qobject_cast<StudioLibrary *>(page()->libraryView())) != nullptr);
                      // The run's card (the grid's first row is the month's heading).
                      QTRY_VERIFY(library->model().runAt(1) && library->grid()->visualRect(1).width() > 100);
                      QTest::mouseClick(library->grid()->viewport(), Qt::LeftButton, {}, library->grid()->visualRect(1).center());
                      QTRY_VERIFY(page()->controller().runId().has_value());
                      QVERIFY(page()->controller().prompt().isEmpty()); // the run's, which has none
                      QTest::mouseClick(page()->header()->libraryButton(), Qt::LeftButton);
                      QTRY_VERIFY((library = qobject_cast<StudioLibrary *>(page()->libraryView())) != nullptr);
                      QCOMPARE(page()->header()->backButton()->props().label, QStringLiteral("Back to creative"));
                      library->findChild<StudioTap *>(QStringLiteral("studio-library-new"))->activate();
                      QTRY_COMPARE(page()->controller().view(), StudioView::composer);
                      QVERIFY(!page()->controller().runId());
                  }},
                 {"Knowledge and back", [&] {
                      openSection("p1", ShellSection::knowledge);
                      shell.selectProject("p1", ShellSection::studio);
                  }},
                 {"another client's studio and back", [&] {
                      openSection("p3", ShellSection::studio);
                      QTRY_VERIFY(body->findChild<StudioComposerPage *>());
                      QVERIFY(body->findChild<StudioComposerPage *>()->controller().prompt().isEmpty()); // drafts are per client
                      shell.selectProject("p1", ShellSection::studio);
                  }}});
    QVERIFY2(lost.isEmpty(), qPrintable(lost.join(u'\n')));

    // "New creative" asks before a draft goes: Keep leaves it, Discard clears it.
    const auto confirmation = [&]() -> QWidget * {
        for (QWidget *w : root.findChildren<QWidget *>(QStringLiteral("studio-discard-confirmation"))) {
            if (w->isVisible())
                return w;
        }
        return nullptr;
    };
    const auto newCreative = [&] {
        QTest::mouseClick(page()->header()->libraryButton(), Qt::LeftButton);
        QTRY_VERIFY(page()->libraryView());
        auto *button = page()->libraryView()->findChild<StudioTap *>(QStringLiteral("studio-library-new"));
        QVERIFY(button);
        button->activate();
    };
    newCreative();
    QTRY_VERIFY(confirmation());
    QCOMPARE(qobject_cast<StudioDialog *>(confirmation())->titleText()->text(), QStringLiteral("Discard this draft?"));
    confirmation()->findChild<StudioTap *>()->activate(); // the first is Keep
    QTRY_VERIFY(!confirmation());
    QCOMPARE(page()->controller().prompt(), QStringLiteral("A ceramic mug on linen, morning light"));
    QTest::mouseClick(page()->header()->backButton(), Qt::LeftButton);
    QTRY_VERIFY(!page()->libraryView());
    newCreative();
    QTRY_VERIFY(confirmation());
    confirmation()->findChild<StudioTap *>(QStringLiteral("studio-discard-confirm"))->activate();
    QTRY_COMPARE(page()->controller().view(), StudioView::composer);
    QVERIFY(page()->controller().prompt().isEmpty());
    QCOMPARE(page()->controller().layer().headline, QString());
    // An empty draft has nothing to lose: no question.
    newCreative();
    QTRY_COMPARE(page()->controller().view(), StudioView::composer);
    QVERIFY(!confirmation());
}

// Return on "Library" shows the library with the keyboard in it; Return on a run there opens it
// with the keyboard in the composer, and the way back does the same: each change of view puts the
// keyboard in the view shown, never on the header's next button or nowhere.
void TestStudioComposerPage::libraryByKeys()
{
    StudioWorkspace ws;
    listProjects(ws);
    ws.addRun(QStringLiteral("p1"), QStringLiteral("o1"));
    FakeStudioTimers timers;
    StudioComposerPage::setTimerSourceForTesting(&timers);
    const auto restoreTimers = qScopeGuard([] { StudioComposerPage::setTimerSourceForTesting(nullptr); });
    BriskoApp root(*ws.auth, *ws.db, ws.functions);
    StudioComposerPage *page = openStudio(root);
    QVERIFY(page);
    QVERIFY(QTest::qWaitForWindowActive(&root));
    const auto keyboardIn = [](QWidget *view) { return view && view->isAncestorOf(QApplication::focusWidget()); };
    const auto press = [](int key) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(key)); };

    page->header()->libraryButton()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    StudioLibrary *library = nullptr;
    QTRY_VERIFY((library = qobject_cast<StudioLibrary *>(page->libraryView())) != nullptr);
    QTRY_VERIFY(keyboardIn(library));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(library->kindTrack())); // its first control

    // Tab on to the grid's card and open it.
    QTRY_VERIFY(library->model().rowCount() > 0);
    for (int i = 0; i < 10 && QApplication::focusWidget() != library->grid(); ++i)
        press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(library->grid()));
    press(Qt::Key_Return);
    QTRY_COMPARE(page->controller().view(), StudioView::composer);
    QTRY_VERIFY(keyboardIn(page->briefColumn()));
    QVERIFY(page->controller().runId().has_value());

    // Back to the library and, by "Back to creative", to the run again.
    page->header()->libraryButton()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    QTRY_VERIFY(keyboardIn(page->libraryView()));
    page->header()->backButton()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    QTRY_COMPARE(page->controller().view(), StudioView::composer);
    QTRY_VERIFY(keyboardIn(page->briefColumn()));
}

void TestStudioComposerPage::popoversGiveTheKeyboardBack_data()
{
    QTest::addColumn<StudioPopoverKind>("kind");
    // Opened by Return on its control, or by a click with the panel's view holding the keyboard
    // (a click on the page to read it).
    QTest::addColumn<bool>("byKeys");
    QTest::addColumn<QString>("closedBy");
    QTest::newRow("jobs tray, by keys, Escape") << StudioPopoverKind::jobs << true << "Escape";
    QTest::newRow("jobs tray, from the view, a click beside") << StudioPopoverKind::jobs << false << "beside";
    QTest::newRow("model menu, by keys, chosen") << StudioPopoverKind::model << true << "choose";
    QTest::newRow("model menu, from the view, Escape") << StudioPopoverKind::model << false << "Escape";
    QTest::newRow("model menu, from the view, chosen") << StudioPopoverKind::model << false << "choose";
    QTest::newRow("font menu, by keys, a click beside") << StudioPopoverKind::font << true << "beside";
    QTest::newRow("font menu, from the view, chosen") << StudioPopoverKind::font << false << "choose";
}

// However a studio popover was opened and closed, the keyboard lands on the control that opened
// it (or, where choosing made that again, a control of the page in its place), shown, with
// nothing laid over it: never on the panel's view behind it, nor on a tool under the jobs tray.
void TestStudioComposerPage::popoversGiveTheKeyboardBack()
{
    QFETCH(StudioPopoverKind, kind);
    QFETCH(bool, byKeys);
    QFETCH(QString, closedBy);
    StudioWorkspace ws;
    listProjects(ws);
    FakeStudioTimers timers;
    StudioComposerPage::setTimerSourceForTesting(&timers);
    const auto restoreTimers = qScopeGuard([] { StudioComposerPage::setTimerSourceForTesting(nullptr); });
    BriskoApp root(*ws.auth, *ws.db, ws.functions);
    QPointer<StudioComposerPage> page = openStudio(root);
    QVERIFY(page);
    QVERIFY(QTest::qWaitForWindowActive(&root));
    if (kind == StudioPopoverKind::font) {
        root.resize(1400, 1400);
        page->controller().update([](StudioComposerController &s) { s.copyOn = true; });
    }
    StudioTextOverlayPanel *overlayPanel = nullptr;
    if (kind == StudioPopoverKind::font)
        QTRY_VERIFY((overlayPanel = root.findChild<StudioTextOverlayPanel *>()) && overlayPanel->fontMenu()->isVisible());
    const auto popover = [&]() -> StudioAnchoredPopover * {
        switch (kind) {
        case StudioPopoverKind::jobs: return page->header()->jobsChip()->popover();
        case StudioPopoverKind::model: return root.findChild<StudioOutputPanel *>()->modelPopover();
        case StudioPopoverKind::font: break;
        }
        return overlayPanel->fontMenu()->popover();
    };
    QPointer<QWidget> anchor = popover()->anchor();
    QScrollArea *view = nullptr;
    for (QWidget *up = anchor->parentWidget(); up; up = up->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
            scroll->ensureWidgetVisible(anchor);
            view = view ? view : scroll;
        }
    }
    QTRY_VERIFY(!anchor->visibleRegion().isEmpty());

    if (byKeys) {
        anchor->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), anchor.data());
        QTest::keyClick(anchor, Qt::Key_Return);
    } else {
        if (!view) // the header's chip: the brief's view is the page's to read
            view = root.findChild<QScrollArea *>(QStringLiteral("studio-brief-scroll"));
        QVERIFY(view);
        view->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), view);
        clickWindowAt(&root, anchor->mapTo(&root, anchor->rect().center()));
    }
    QTRY_VERIFY(popover()->isShowing());
    QWidget *content = popover()->content();
    QTRY_VERIFY(content->isAncestorOf(QApplication::focusWidget()) || ComposerPopover::anchorOf(QApplication::focusWidget()) == anchor);

    if (closedBy == QLatin1String("Escape")) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else if (closedBy == QLatin1String("beside")) {
        clickWindowAt(&root, QPoint(root.width() / 2, root.height() - 20));
    } else {
        // Tab to the popover's first entry other than the one chosen now, and Return on it.
        QWidget *first = QApplication::focusWidget();
        QTest::keyClick(first, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(content->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    QTRY_VERIFY(!popover()->isShowing());
    // Where it lands: a control of the page, shown and enabled, nothing over its middle.
    const auto place = [&]() -> QString {
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            return QStringLiteral("nowhere");
        const QString name = QString::fromLatin1(focus->metaObject()->className()) + u' ' + focus->objectName();
        if (!page_focus::isControl(focus) || !page->isAncestorOf(focus))
            return QStringLiteral("no control of the page: ") + name;
        QWidget *over = root.childAt(focus->mapTo(&root, focus->rect().center()));
        if (over != focus && !focus->isAncestorOf(over))
            return QStringLiteral("covered: ") + name;
        return focus == anchor.data() || (closedBy == QLatin1String("choose") && !anchor) ? QStringLiteral("back") : name;
    };
    QTRY_COMPARE(place(), QStringLiteral("back"));
}

QTEST_MAIN(TestStudioComposerPage)
#include "test_studio_composer_page.moc"

void TestStudioComposerPage::popoversHoldTheWindow_data()
{
    QTest::addColumn<StudioPopoverKind>("kind");
    QTest::newRow("jobs tray") << StudioPopoverKind::jobs;
    QTest::newRow("model menu") << StudioPopoverKind::model;
    QTest::newRow("overlay font menu") << StudioPopoverKind::font;
}

// With a studio popover open, no window shortcut changes what is behind it nor takes the
// keyboard out of it; Escape and a click beside close only the popover, and the brief typed
// before it opened is there as it was.
void TestStudioComposerPage::popoversHoldTheWindow()
{
    QFETCH(StudioPopoverKind, kind);
    StudioWorkspace ws;
    listProjects(ws);
    FakeStudioTimers timers;
    StudioComposerPage::setTimerSourceForTesting(&timers);
    const auto restoreTimers = qScopeGuard([] { StudioComposerPage::setTimerSourceForTesting(nullptr); });
    BriskoApp root(*ws.auth, *ws.db, ws.functions);
    QPointer<StudioComposerPage> page = openStudio(root);
    QVERIFY(page);
    QVERIFY(QTest::qWaitForWindowActive(&root));
    ShellController &shell = root.services().get<ShellController>();
    auto *brief = qobject_cast<StudioBriefPanel *>(page->briefColumn());
    QTRY_VERIFY(brief && brief->promptEditor()->isVisible());
    const QString typed = QStringLiteral("A ceramic mug on linen, morning light");
    brief->promptEditor()->setFocus();
    QTest::keyClicks(brief->promptEditor(), typed);
    QCOMPARE(brief->promptEditor()->toPlainText(), typed);

    if (kind == StudioPopoverKind::font) {
        // The overlay's menus below the fold of a window of usual height: a taller one shows them.
        root.resize(1400, 1400);
        page->controller().update([](StudioComposerController &s) { s.copyOn = true; });
    }
    StudioTextOverlayPanel *overlayPanel = nullptr;
    if (kind == StudioPopoverKind::font)
        QTRY_VERIFY((overlayPanel = root.findChild<StudioTextOverlayPanel *>()) && overlayPanel->fontMenu()->isVisible());
    const auto popover = [&]() -> StudioAnchoredPopover * {
        switch (kind) {
        case StudioPopoverKind::jobs: return page->header()->jobsChip()->popover();
        case StudioPopoverKind::model: return root.findChild<StudioOutputPanel *>()->modelPopover();
        case StudioPopoverKind::font: break;
        }
        return overlayPanel->fontMenu()->popover();
    };
    const auto keyboardInPopover = [&] {
        QWidget *focus = QApplication::focusWidget();
        QWidget *content = popover()->content();
        return focus && ((content && (content == focus || content->isAncestorOf(focus))) || ComposerPopover::anchorOf(focus) == popover()->anchor());
    };
    const auto open = [&] {
        // Scrolled into sight where its column scrolls.
        QWidget *anchor = popover()->anchor();
        for (QWidget *up = anchor->parentWidget(); up; up = up->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(up))
                scroll->ensureWidgetVisible(anchor);
        }
        QTRY_VERIFY(!anchor->visibleRegion().isEmpty());
        clickWindowAt(&root, anchor->mapTo(&root, anchor->rect().center()));
        QTRY_VERIFY(popover()->isShowing());
        // It has the keyboard.
        QTRY_VERIFY(keyboardInPopover());
    };
    open();

    const auto behind = [&] {
        return QStringList{QString::number(int(shell.section())), shell.projectId().value_or(QString()),
                           QString::number(shell.clientRailVisible()), QString::number(shell.dockOpen()),
                           QString::number(int(root.windowState())), QString::number(int(page->controller().view())),
                           QString::number(quintptr(root.gate()->shell()->body()->sectionHost()->screen()))};
    };
    const QList<QKeySequence> chords = windowChords(&root);
    QVERIFY(chords.contains(QKeySequence(Qt::CTRL | Qt::Key_K)));
    QVERIFY(chords.contains(QKeySequence(Qt::CTRL | Qt::Key_4)));
    const QStringList before = behind();
    for (const QKeySequence &keys : chords) {
        const QKeyCombination chord = keys[0];
        const QByteArray name = keys.toString().toUtf8();
        QTest::keyClick(QApplication::focusWidget(), chord.key(), chord.keyboardModifiers());
        QCoreApplication::processEvents();
        QVERIFY2(page, name.constData());
        QVERIFY2(behind() == before, QByteArray(name + ": changed the window behind the popover").constData());
        QVERIFY2(popover()->isShowing(), QByteArray(name + ": closed the popover").constData());
        QVERIFY2(keyboardInPopover(), QByteArray(name + ": took the keyboard out of the popover").constData());
        QVERIFY2(brief->promptEditor()->toPlainText() == typed, name.constData());
    }

    // Escape closes the popover alone; the keyboard is back on a control of the page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!popover()->isShowing());
    QCOMPARE(behind(), before);
    QCOMPARE(brief->promptEditor()->toPlainText(), typed);
    QVERIFY(QApplication::focusWidget() && page->isAncestorOf(QApplication::focusWidget()));

    // A click beside, on the brief, closes it without reaching the brief.
    open();
    QPlainTextEdit *prompt = brief->promptEditor();
    const QPoint onPrompt = prompt->mapTo(&root, prompt->rect().center());
    QVERIFY(!popover()->content()->geometry().contains(popover()->content()->parentWidget()->mapFrom(&root, onPrompt)));
    PressCount pressed(prompt->viewport());
    clickWindowAt(&root, onPrompt);
    QTRY_VERIFY(!popover()->isShowing());
    QCOMPARE(pressed.presses, 0);
    QCOMPARE(prompt->toPlainText(), typed);
    QCOMPARE(behind(), before);
}
