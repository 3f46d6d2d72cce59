// The composer's brief and output panels, the overlay controls and the model and versions
// dialogs: the words they derive from the composer, and their wiring.
#include "tests/features/studio/studio_composer_fakes.h"

#include "src/features/studio/widgets/studio_brief_panel.h"
#include "src/features/studio/widgets/studio_marks.h"
#include "src/widgets/ds/ds_text.h"
#include "src/features/studio/widgets/studio_model_browser.h"
#include "src/features/studio/widgets/studio_output_panel.h"
#include "src/features/studio/widgets/studio_overlay_controls.h"
#include "src/features/studio/widgets/studio_popover.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_text.h"
#include "src/features/studio/widgets/studio_text_overlay_panel.h"
#include "src/features/studio/widgets/studio_track.h"

#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include "src/features/studio/render/studio_text_painter.h"

#include <QAccessible>
#include <QClipboard>
#include <QTest>

namespace {

// The expected texts hold characters such as × and ·, which take two bytes each in UTF-8 and would
// come out as two characters if read as Latin-1.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The id gives each asset its own url. It is a local path, so the assets involve no network
// address.
StudioAsset panelAsset(const QString &id)
{
    StudioAsset a{id};
    a.url = QStringLiteral("file:///nowhere/%1.png").arg(id);
    return a;
}

StudioModel panelModel(StudioMode mode, const QString &id)
{
    for (const StudioModel &m : StudioCatalog::models(mode))
        if (m.id == id)
            return m;
    // An unknown id gives a default StudioModel instead of failing here, so a mistyped id shows up
    // in the caller's later checks.
    return {};
}

// A panel in a window of its own, over a composer with fake timers.
template <typename Panel>
struct Rig {
    // Members are destroyed in reverse order, so the timers and the backend outlive the controller
    // that was given them.
    FakeStudioTimers timers;
    std::shared_ptr<FakeStudioBackend> backend;
    std::unique_ptr<StudioComposerController> controller;
    QWidget window;
    // Tests create the panel themselves, often after setting up the controller, because the panel
    // types take different arguments. It stays null in tests that need just the window and the
    // controller.
    Panel *panel = nullptr;
    QStringList notices;

    explicit Rig(bool online = false, int width = 320)
    {
        // Without online the controller gets a null backend, which is how the tests reach the
        // offline behaviour.
        if (online)
            backend = std::make_shared<FakeStudioBackend>();
        controller = std::make_unique<StudioComposerController>(backend, timers);
        window.resize(width, 1400);
        window.show();
    }
    ~Rig()
    {
        // The panel goes first, while the controller it refers to is still alive and before
        // dispose. Deleting it also takes it off the window's list of children, so the window does
        // not delete it again, and a null panel is harmless.
        delete panel;
        controller->dispose();
    }
};

void clickTap(StudioTap *tap)
{
    // QVERIFY returns from the function it stands in, so a null tap records a failure and ends
    // this helper, while the calling test carries on.
    QVERIFY(tap);
    // Sends a real press and release at the middle of the tap, so the wiring is tested along with
    // the handler.
    QTest::mouseClick(tap, Qt::LeftButton, {}, tap->rect().center());
}

} // namespace

// Each test builds its own Rig, so no composer state passes from one test or data row to the next.
// Most tests follow one pattern: change the controller and read the panel, or click the panel and
// read the controller.
class TestStudioPanels : public QObject {
    Q_OBJECT
private slots:
    void generateHint_data();
    void generateHint();
    void summaryLines_data();
    void summaryLines();
    void outputPanelFollowsTheComposer();
    void groupButtonsLeaveExportOnlyRows();
    void narrowColumnKeepsLabelsWhole_data();
    void narrowColumnKeepsLabelsWhole();
    void modelMenuOpensPicksAndBrowses();
    void modelBrowserSwitchesMode();
    void addTarget_data();
    void addTarget();
    void counterAtTheLimit();
    void promptFieldKeepsTypingAndTakesEnhancement();
    void promptPasteStopsAtTheLimit_data();
    void promptPasteStopsAtTheLimit();
    void promptBorderFollowsFocus_data();
    void promptBorderFollowsFocus();
    void negativeFieldKeepsItsText();
    void offlineAddShowsNotice();
    void brandCardKeepsItsTitle_data();
    void brandCardKeepsItsTitle();
    void parseHex_data();
    void parseHex();
    void colourPickerRefusesBadHex();
    void overlayFontDisablesWeight();
    void versionsBeforeAnyRun();
    void versionsListTheLineage();
};

// ---- Output panel.

void TestStudioPanels::generateHint_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<bool>("source");
    QTest::addColumn<bool>("clearAll");
    QTest::addColumn<QString>("modelId");
    QTest::addColumn<QString>("label");
    // An empty hint means that nothing is missing, and the test then also expects the button to be
    // enabled.
    QTest::addColumn<QString>("hint");
    QTest::newRow("image, empty prompt") << int(StudioMode::image) << QString() << false << false << QString() << u("Generate")
                                         << u("Write a prompt to generate");
    QTest::newRow("prompt, no placement") << int(StudioMode::image) << u("a jar") << false << true << QString() << u("Generate")
                                          << u("Pick a placement to generate");
    // The prompt is present here, so the missing source is what holds the run back; two rows
    // below, the source is there and the prompt is missing.
    QTest::newRow("edit without source") << int(StudioMode::edit) << u("a jar") << false << false << QString() << u("Generate")
                                         << u("Add a source image to generate");
    QTest::newRow("edit, source, no prompt") << int(StudioMode::edit) << QString() << true << false << QString() << u("Generate")
                                             << u("Write a prompt to generate");
    // A prompt of spaces counts as no prompt and gets the same hint as an empty one.
    QTest::newRow("spaces only") << int(StudioMode::image) << u("   ") << false << false << QString() << u("Generate")
                                 << u("Write a prompt to generate");
    QTest::newRow("ready") << int(StudioMode::image) << u("a jar") << false << false << QString() << u("Generate") << QString();
}

void TestStudioPanels::generateHint()
{
    QFETCH(int, mode);
    QFETCH(QString, prompt);
    QFETCH(bool, source);
    QFETCH(bool, clearAll);
    QFETCH(QString, label);
    QFETCH(QString, hint);
    Rig<StudioOutputPanel> rig;
    StudioComposerController &c = *rig.controller;
    // The controller is brought into its state before the panel exists, so this checks what the
    // panel reads on creation, not how it refreshes.
    c.setMode(StudioMode(mode));
    c.setPrompt(prompt);
    if (source)
        c.setSourceImage(panelAsset(u("s1")));
    if (clearAll)
        for (const StudioPlatformGroup &g : StudioCatalog::groups()) {
            // Toggling a group that is partly selected fills it, so it is filled first and then
            // toggled once more to clear it. A single toggle would leave such a group fully
            // selected.
            if (!c.allSelectedIn(g))
                c.toggleGroup(g);
            c.toggleGroup(g);
        }
    rig.panel = new StudioOutputPanel(c, &rig.window);
    QCOMPARE(rig.panel->generateButton()->label(), label);
    QCOMPARE(rig.panel->hintText(), hint);
    // Ties the button to the hint: it can be pressed exactly when there is no hint.
    QCOMPARE(rig.panel->generateButton()->isEnabledToPress(), hint.isEmpty());
}

void TestStudioPanels::summaryLines_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("lines");
    // The test sets nothing but the mode, so the counts rest on the composer's defaults. In image
    // mode the model line ends in × 4, the same 4 the variant stepper starts from.
    QTest::newRow("image") << int(StudioMode::image)
                           << QStringList{u("Seedream 4.5 × 4"), u("AI extend × 2 renditions · soon"), u("Crop × 1 · native × 1")};
    // Video adds the clip length, 6s, to the model line and lists just crops and native sizes.
    QTest::newRow("video has no extend line") << int(StudioMode::video)
                                              << QStringList{u("Veo 3.1 Fast · 6s × 2"), u("Crop × 2 · native × 1")};
}

void TestStudioPanels::summaryLines()
{
    QFETCH(int, mode);
    QFETCH(QStringList, lines);
    Rig<StudioOutputPanel> rig;
    rig.controller->setMode(StudioMode(mode));
    rig.panel = new StudioOutputPanel(*rig.controller, &rig.window);
    QCOMPARE(rig.panel->summaryLines(), lines);
}

void TestStudioPanels::outputPanelFollowsTheComposer()
{
    Rig<StudioOutputPanel> rig;
    StudioComposerController &c = *rig.controller;
    rig.panel = new StudioOutputPanel(c, &rig.window);
    // A QPointer turns null when its widget is deleted. The checks at the end use this to show
    // that mode changes update these widgets in place.
    QPointer<StudioTap> tile = rig.panel->modelTile();
    QPointer<StudioTrack> track = rig.panel->masterTrack();
    // isVisibleTo asks whether the block would show if the panel did. The panel itself is never
    // shown in this test, so isVisible would be false in every mode.
    QVERIFY(!rig.panel->durationBlock()->isVisibleTo(rig.panel));

    // Variants: the steps stop at 1 and 4.
    QCOMPARE(rig.panel->variantText(), u("4"));
    QVERIFY(!rig.panel->moreStep()->isActive());
    // Three clicks take 4 down to 3, 2 and 1. The stop itself shows in the fewer button, which
    // must be inactive at 1, as the more button was at 4.
    clickTap(rig.panel->fewerStep());
    clickTap(rig.panel->fewerStep());
    clickTap(rig.panel->fewerStep());
    QCOMPARE(c.variants(), 1);
    QVERIFY(!rig.panel->fewerStep()->isActive());
    QVERIFY(rig.panel->moreStep()->isActive());

    // Video: the duration tiles of the model, in place of nothing.
    c.setMode(StudioMode::video);
    QVERIFY(rig.panel->durationBlock()->isVisibleTo(rig.panel));
    QCOMPARE(rig.panel->durationTiles().size(), 3);
    // The third tile stands for 8 seconds, as the controller's duration shows after the click.
    clickTap(rig.panel->durationTiles().at(2));
    QCOMPARE(c.duration(), 8);
    // The TikTok row takes video; the right column is image only.
    QCOMPARE(rig.panel->placementRowTag(u("right")), u("IMAGE ONLY"));
    QVERIFY(!rig.panel->placementRow(u("right"))->isActive());
    // Each row is a check box to assistive technology, ticked as it is drawn.
    QAccessibleInterface *reels = QAccessible::queryAccessibleInterface(rig.panel->placementRow(u("reels")));
    QCOMPARE(reels->role(), QAccessible::CheckBox);
    QCOMPARE(reels->state().checked, c.selected().contains(u("reels")));
    QAccessibleInterface *right = QAccessible::queryAccessibleInterface(rig.panel->placementRow(u("right")));
    QCOMPARE(right->role(), QAccessible::CheckBox);
    // A row that does not take the mode must be reported as both unticked and disabled; unticked
    // alone would suggest it could be chosen.
    QVERIFY(!right->state().checked && right->state().disabled);
    QCOMPARE(rig.panel->placementRowTag(u("yt")), u("EXPORT ONLY"));

    // Edit: the ratio track takes no taps.
    c.setMode(StudioMode::edit);
    // An empty onTap marks a segment that does not react. The segments are read again from the
    // same track after the mode change.
    for (const StudioTrackSegment &segment : track->segments())
        QVERIFY(!segment.onTap);
    // Nothing was rebuilt on the way.
    QVERIFY(tile);
    QVERIFY(track);
}

void TestStudioPanels::groupButtonsLeaveExportOnlyRows()
{
    Rig<StudioOutputPanel> rig;
    StudioComposerController &c = *rig.controller;
    c.setMode(StudioMode::video);
    c.setPrompt(u("a jar"));
    rig.panel = new StudioOutputPanel(c, &rig.window);
    // Google in video: only export-only rows take the mode, so no button.
    QVERIFY(!rig.panel->groupButton(AdPlatform::google));
    // Clear every group: nothing left to plan.
    for (const StudioPlatformGroup &g : StudioCatalog::groups())
        if (StudioTap *button = rig.panel->groupButton(g.platform); button && rig.panel->groupButtonText(g.platform) == u("Clear"))
            clickTap(button);
    QCOMPARE(rig.panel->headerPlacements(), 0);
    QCOMPARE(rig.panel->headerRenditions(), 0);
    // With nothing selected the plan is replaced by one line of advice, and the generate hint asks
    // for a placement too, although a prompt is set.
    QCOMPARE(rig.panel->planLines(), QStringList{u("Pick at least one placement this mode can serve.")});
    QCOMPARE(rig.panel->hintText(), u("Pick a placement to generate"));
    // An export-only row ticked by hand does not stop the group reading "Clear" once the rest is ticked.
    clickTap(rig.panel->placementRow(u("shorts")));
    QVERIFY(c.selected().contains(u("shorts")));
    // Meta must still offer "Select all" while shorts is the one placement ticked.
    QCOMPARE(rig.panel->groupButtonText(AdPlatform::meta), u("Select all"));
    clickTap(rig.panel->groupButton(AdPlatform::meta));
    QCOMPARE(rig.panel->groupButtonText(AdPlatform::meta), u("Clear"));
    // Selecting the group has to reach the plan as well: two of its placements share one 4:5
    // rendition made by cropping.
    QVERIFY(rig.panel->planLines().join(u("\n")).contains(u("4:5 1080×1350 · 2 placements CROP")));
    clickTap(rig.panel->groupButton(AdPlatform::meta));
    // Clearing the group by its button leaves the row ticked by hand in the selection.
    QVERIFY(c.selected().contains(u("shorts")));
}

void TestStudioPanels::narrowColumnKeepsLabelsWhole_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("image: extended renditions, video-only rows") << int(StudioMode::image);
    QTest::newRow("video: image-only and export-only rows") << int(StudioMode::video);
}

void TestStudioPanels::narrowColumnKeepsLabelsWhole()
{
    // The output column at its narrow width: placement labels beside their tags and the plan's
    // sizes beside "AI EXTEND · SOON" read in full.
    QFETCH(int, mode);
    Rig<StudioOutputPanel> rig;
    StudioComposerController &c = *rig.controller;
    c.setMode(StudioMode(mode));
    // Fills each group that has something selectable, so that the plan shows as many renditions as
    // the mode allows. Groups with nothing to select are passed over.
    for (const StudioPlatformGroup &g : StudioCatalog::groups())
        if (!c.selectableIn(g).isEmpty() && !c.allSelectedIn(g))
            c.toggleGroup(g);
    rig.panel = new StudioOutputPanel(c, &rig.window);
    // Sets the narrow width by hand, as no layout of the window places the panel. The widths read
    // below come from this 276.
    rig.panel->setGeometry(0, 0, 276, 800);
    rig.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    // Lets queued layout work finish, so that the texts have their final widths when they are
    // measured.
    QCoreApplication::processEvents();
    QList<DsText *> texts;
    for (const StudioPlacement &p : StudioCatalog::placements()) {
        // A row without a tag has nothing competing with its label for width, so it is left out.
        if (rig.panel->placementRowTag(p.id).isEmpty())
            continue;
        // The row holds its label and its tag as texts; comparing with the placement's label picks
        // out the right one.
        for (DsText *text : rig.panel->placementRow(p.id)->findChildren<DsText *>())
            if (text->text() == p.label)
                texts << text;
    }
    // Guards against an empty test: if no label matched, the loop at the end would have nothing to
    // measure and would pass.
    QVERIFY(texts.size() >= 3);
    // Matches a whole text such as "1080×1350 · 2 placements", in the singular too. The anchors
    // keep out longer texts that merely contain a size.
    const QRegularExpression detail(u("^\\d+×\\d+ · \\d+ placements?$"));
    for (DsText *text : rig.panel->findChildren<DsText *>())
        if (detail.match(text->text()).hasMatch())
            texts << text;
    // Makes sure the widest tag is really present in image mode, so that the sizes are measured
    // next to it.
    if (StudioMode(mode) == StudioMode::image)
        QVERIFY(rig.panel->planLines().join(u("\n")).contains(u("AI EXTEND · SOON")));
    // A text narrower than its size hint would be cut or shortened. as_const keeps the loop from
    // detaching the list.
    for (DsText *text : std::as_const(texts))
        QVERIFY2(text->width() >= text->sizeHint().width(),
                 qPrintable(QStringLiteral("%1: %2 of %3 px").arg(text->text()).arg(text->width()).arg(text->sizeHint().width())));
}

void TestStudioPanels::modelMenuOpensPicksAndBrowses()
{
    Rig<StudioOutputPanel> rig;
    StudioComposerController &c = *rig.controller;
    rig.panel = new StudioOutputPanel(c, &rig.window);
    rig.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    clickTap(rig.panel->modelTile());
    // QTRY_VERIFY keeps the event loop running while it polls, since the popover need not be up
    // when the click returns.
    QTRY_VERIFY(rig.panel->modelPopover()->isShowing());
    QWidget *menu = rig.panel->modelPopover()->content();
    // The card's visible frame must be as wide as the tile it opens from; the frame is measured,
    // not the content widget around it.
    QCOMPARE(static_cast<StudioPopoverCard *>(menu)->frame().width(), rig.panel->modelTile()->width());
    // Rows are found by object name, made from the model's id, so the test does not depend on
    // their order.
    clickTap(menu->findChild<StudioTap *>(u("studio-model-row-nb2")));
    QCOMPARE(c.model().id, u("nb2"));
    // The controller closes the popover at once, while the widget may take a moment to go, which
    // is why the next check waits and this one does not.
    QVERIFY(!c.popover());
    QTRY_VERIFY(!rig.panel->modelPopover()->isShowing());
    QCOMPARE(rig.panel->tileName(), u("Nano Banana 2"));
    QCOMPARE(rig.panel->tileTags(), QStringList{u("Product & brand consistency")});

    // The tile again toggles; "Browse all models" closes the menu and opens the browser.
    clickTap(rig.panel->modelTile());
    QTRY_VERIFY(rig.panel->modelPopover()->isShowing());
    clickTap(rig.panel->modelPopover()->content()->findChild<StudioTap *>(u("studio-browse-models")));
    QVERIFY(!c.popover());
    // The browser is looked for under the window, not under the panel.
    auto *browser = rig.window.findChild<StudioModelBrowser *>();
    QVERIFY(browser);
    QCOMPARE(browser->shownMode(), StudioMode::image);
    // Closes the dialog before the rig takes down the panel and the controller.
    browser->finish();
}

void TestStudioPanels::modelBrowserSwitchesMode()
{
    Rig<StudioOutputPanel> rig;
    StudioComposerController &c = *rig.controller;
    rig.panel = new StudioOutputPanel(c, &rig.window);
    StudioModelBrowser *browser = studioBrowseModels(rig.panel, c);
    clickTap(browser->tab(StudioMode::video));
    QCOMPARE(c.mode(), StudioMode::image); // the tab alone changes nothing
    // The browser now lists video models while the composer is still in image mode, so the first
    // row must not claim to be in use.
    QVERIFY(!browser->rowTexts(0).contains(u("IN USE")));
    QVERIFY(browser->rowTexts(0).contains(u("Start frame")));
    QVERIFY(browser->rowTexts(0).contains(u("9:16 · 16:9")));
    // Choosing a row closes the browser, which then goes away in its own time. The QPointer lets
    // the test wait for that without touching a deleted widget.
    QPointer<StudioModelBrowser> open(browser);
    clickTap(browser->rows().at(0));
    // Picking a row applies the mode and the model together, and the panel behind it follows by
    // showing the duration tiles.
    QCOMPARE(c.mode(), StudioMode::video);
    QCOMPARE(c.model().id, u("veo31f"));
    QTRY_VERIFY(!open);
    QVERIFY(rig.panel->durationBlock()->isVisibleTo(rig.panel));

    // The tags depend on the mode as well as the model, so both are passed, and the model is
    // looked up in that same mode.
    QCOMPARE(studio_models::referencesTag(panelModel(StudioMode::image, u("imagen4u")), StudioMode::image), u("Text only"));
    QCOMPARE(studio_models::referencesTag(panelModel(StudioMode::animate, u("kling26")), StudioMode::animate), u("Source image"));
    QCOMPARE(studio_models::framingTag(panelModel(StudioMode::edit, u("gpt2")), StudioMode::edit), u("Keeps source framing"));
}

// ---- Brief panel.

void TestStudioPanels::addTarget_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("modelId");
    QTest::addColumn<bool>("source");
    QTest::addColumn<int>("references");
    // An empty target means that a new image has nowhere to go, and the upload button must then be
    // inactive.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("count");
    QTest::newRow("edit, no source") << int(StudioMode::edit) << QString() << false << 0 << u("source") << u("0 / 1 · +0/4 refs");
    // With the source filled the next image becomes a reference: one of four slots is taken, which
    // reads "1 / 1 · +1/4 refs".
    QTest::newRow("edit, source, slots free") << int(StudioMode::edit) << QString() << true << 1 << u("reference") << u("1 / 1 · +1/4 refs");
    // Once the four slots are taken the target goes back to the source, although the source is
    // already set, so upload stays possible.
    QTest::newRow("edit, slots full") << int(StudioMode::edit) << QString() << true << 4 << u("source") << u("1 / 1 · +4/4 refs");
    // The chosen model takes no references, so the count reads "not supported", yet the target is
    // still a reference, as other image models accept them.
    QTest::newRow("image, model without refs, a reference model") << int(StudioMode::image) << u("imagen4u") << false << 0
                                                                  << u("reference") << u("not supported");
    QTest::newRow("animate, none takes refs, source set") << int(StudioMode::animate) << QString() << true << 0 << u("source") << u("1 / 1");
    // Without a source slot, four references fill everything, so this is the one row with no
    // target.
    QTest::newRow("image, full") << int(StudioMode::image) << QString() << false << 4 << QString() << u("4 / 4");
}

void TestStudioPanels::addTarget()
{
    QFETCH(int, mode);
    QFETCH(QString, modelId);
    QFETCH(bool, source);
    QFETCH(int, references);
    QFETCH(QString, target);
    QFETCH(QString, count);
    Rig<StudioBriefPanel> rig;
    StudioComposerController &c = *rig.controller;
    c.setMode(StudioMode(mode));
    // An empty id keeps the model the mode starts with.
    if (!modelId.isEmpty())
        c.selectModel(panelModel(StudioMode(mode), modelId));
    if (source)
        c.setSourceImage(panelAsset(u("src")));
    // Each reference gets its own id and must be accepted; a refused one would make the expected
    // count wrong for another reason.
    for (int i = 0; i < references; ++i)
        QVERIFY(c.addReference(panelAsset(QStringLiteral("r%1").arg(i))));
    rig.panel = new StudioBriefPanel(c, u("p1"), u("Shop"), nullptr, {}, {}, &rig.window);
    // addTarget gives no value when nothing can be added, and value_or turns that into the empty
    // string used in the table.
    QCOMPARE(studio_brief::addTarget(c).value_or(QString()), target);
    QCOMPARE(rig.panel->referencesCountText(), count);
    QCOMPARE(rig.panel->uploadButton()->isActive(), !target.isEmpty());
}

void TestStudioPanels::counterAtTheLimit()
{
    Rig<StudioBriefPanel> rig;
    StudioComposerController &c = *rig.controller;
    c.setMode(StudioMode::video);
    rig.panel = new StudioBriefPanel(c, u("p1"), u("Shop"), nullptr, {}, {}, &rig.window);
    QCOMPARE(rig.panel->counter(), u("0 / 2,000"));
    // Going through update lets the panel hear of the change. The option takes 91 characters from
    // the 2,000, which leaves 1,909.
    c.update([](StudioComposerController &s) { s.copyOn = true; });
    QCOMPARE(rig.panel->counter(), u("0 / 1,909"));
    // A prompt of exactly 1,909 characters still fits, so neither the danger colour nor the
    // message may appear. One more, 1,910, brings out both.
    c.setPrompt(QString(1909, QLatin1Char('a')));
    QVERIFY(!rig.panel->counterIsDanger());
    QVERIFY(rig.panel->overLength().isEmpty());
    c.setPrompt(QString(1910, QLatin1Char('a')));
    QVERIFY(rig.panel->counterIsDanger());
    QCOMPARE(rig.panel->overLength(), u("1 characters over what Veo 3.1 Fast reads with this style, brand and reference set. "
                                        "Shorten the prompt, or turn an option off."));
}

void TestStudioPanels::promptFieldKeepsTypingAndTakesEnhancement()
{
    Rig<StudioBriefPanel> rig;
    StudioComposerController &c = *rig.controller;
    rig.panel = new StudioBriefPanel(c, u("p1"), u("Shop"), nullptr, {}, {}, &rig.window);
    // The editor can take keys once the window is on screen, so the test waits for that before it
    // sets the focus.
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    // With no prompt there is nothing to enhance, so the button starts inactive.
    QVERIFY(!rig.panel->enhanceButton()->isActive());
    QPlainTextEdit *editor = rig.panel->promptEditor();
    editor->setFocus();
    QTest::keyClicks(editor, u("a glass jar"));
    QCOMPARE(c.prompt(), u("a glass jar"));
    QCOMPARE(editor->textCursor().position(), 11); // the caret stays where the typing is
    clickTap(rig.panel->enhanceButton());
    QCOMPARE(rig.panel->enhanceLabel(), u("Enhancing…"));
    // Moves the fake timers on instead of waiting, so the enhancement ends at a known point and
    // the test stays quick.
    rig.timers.advance(900);
    QCOMPARE(rig.panel->enhanceLabel(), u("Enhance prompt"));
    // The result must keep the typed text at its start and add to it; 11 is the length of "a glass
    // jar".
    QVERIFY(c.prompt().startsWith(u("a glass jar")));
    QVERIFY(c.prompt().size() > 11);
    // The editor has to take a prompt that was changed from outside, even though it does not
    // rewrite itself while the user types.
    QCOMPARE(editor->toPlainText(), c.prompt());
    // A mode switch keeps the brief.
    c.setMode(StudioMode::video);
    QCOMPARE(editor->toPlainText(), c.prompt());
}

void TestStudioPanels::promptPasteStopsAtTheLimit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("overAll"); // Ctrl+A before the paste
    QTest::newRow("into an empty brief") << QString() << false;
    QTest::newRow("over the whole brief") << u("a glass jar") << true;
    QTest::newRow("at the end of the brief") << u("a glass jar ") << false;
}

// A paste past the brief's limit keeps what fits, at the caret, and the brief hears it.
void TestStudioPanels::promptPasteStopsAtTheLimit()
{
    QFETCH(QString, typed);
    QFETCH(bool, overAll);
    Rig<StudioBriefPanel> rig;
    StudioComposerController &c = *rig.controller;
    rig.panel = new StudioBriefPanel(c, u("p1"), u("Shop"), nullptr, {}, {}, &rig.window);
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    QPlainTextEdit *editor = rig.panel->promptEditor();
    editor->setFocus();
    QTest::keyClicks(editor, typed);
    QString pasted;
    // Each word is numbered and 11 characters long, as in "Pasted0000 ", so text cut at the wrong
    // place or from the wrong end cannot pass as right. The loop stops at the first length of
    // 6,000 or more, which is 546 words or 6,006 characters.
    for (int word = 0; pasted.size() < 6000; ++word)
        pasted += QStringLiteral("Pasted%1 ").arg(word, 4, 10, QLatin1Char('0'));
    QGuiApplication::clipboard()->setText(pasted);
    if (overAll)
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    // With the whole brief selected the paste replaces it, so nothing typed counts towards the
    // limit.
    const QString kept = overAll ? QString() : typed;
    // The typed text uses up part of the limit: "a glass jar " is 12 characters, so the paste may
    // bring in kPromptMax minus 12.
    const QString expected = kept + pasted.left(StudioComposerController::kPromptMax - kept.size());
    // Comparing the lengths first gives a short message on failure, before the full texts are
    // compared.
    QCOMPARE(editor->toPlainText().size(), expected.size());
    QCOMPARE(editor->toPlainText(), expected);
    QCOMPARE(c.prompt(), expected);
}

void TestStudioPanels::promptBorderFollowsFocus_data()
{
    QTest::addColumn<bool>("reduced");
    QTest::newRow("moves over 120 ms") << false;
    QTest::newRow("reduced motion: at once") << true;
}

void TestStudioPanels::promptBorderFollowsFocus()
{
    QFETCH(bool, reduced);
    // Overrides the motion setting for the whole process, so it must be undone even when a check
    // fails and returns early. The scope guard resets it to no override.
    studio_motion::setReduced(reduced);
    const auto restore = qScopeGuard([] { studio_motion::setReduced(std::nullopt); });
    Rig<StudioBriefPanel> rig;
    rig.panel = new StudioBriefPanel(*rig.controller, u("p1"), u("Shop"), nullptr, {}, {}, &rig.window);
    rig.panel->show(); // a hidden box takes each colour at once
    QApplication::setActiveWindow(&rig.window);
    // Qt gives a widget the keyboard focus once its window is active, so setting the focus before
    // this would leave the border as it was.
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));
    StudioFieldBox *box = rig.panel->promptBox();
    const StudioPalette &palette = StudioPalette::of(box);
    QCOMPARE(box->borderColour(), palette.lineStrong);
    QCOMPARE(box->borderWidth(), 1.0);

    rig.panel->promptEditor()->setFocus();
    QVERIFY(box->hasEditorFocus());
    // Normally the border must be on its way to the accent right after the focus arrives; with
    // reduced motion it has already arrived.
    QCOMPARE(box->borderMoving(), !reduced);
    QCOMPARE(box->borderColour(), reduced ? palette.accent : palette.lineStrong); // it starts where it was
    // Polls until the animation has ended, so the test does not depend on its exact length.
    QTRY_COMPARE(box->borderColour(), palette.accent);
    QVERIFY(!box->borderMoving());

    rig.panel->promptEditor()->clearFocus();
    QVERIFY(!box->hasEditorFocus());
    QCOMPARE(box->borderMoving(), !reduced);
    QTRY_COMPARE(box->borderColour(), palette.lineStrong);
    // After focus is lost the width must be back at the 1.0 measured at the start, not just the
    // colour.
    QCOMPARE(box->borderWidth(), 1.0);
}

void TestStudioPanels::negativeFieldKeepsItsText()
{
    Rig<StudioBriefPanel> rig;
    StudioComposerController &c = *rig.controller;
    rig.panel = new StudioBriefPanel(c, u("p1"), u("Shop"), nullptr, {}, {}, &rig.window);
    clickTap(rig.panel->negativeToggle());
    QVERIFY(rig.panel->negativeEditor());
    QTest::keyClicks(rig.panel->negativeEditor(), u("no text"));
    QCOMPARE(c.negativePrompt, u("no text"));
    const QString before = rig.panel->counter();
    QCOMPARE(before, u("0 / 2,000")); // no refresh of its own
    // Closing the field removes its editor but not the text, which lives in the controller and
    // still goes out with the request.
    clickTap(rig.panel->negativeToggle());
    QVERIFY(!rig.panel->negativeEditor());
    QCOMPARE(c.negativePrompt, u("no text"));
    QCOMPARE(c.request().negativePrompt, u("no text"));
    clickTap(rig.panel->negativeToggle());
    // The editor is a new one after reopening and has to be filled from the controller.
    QCOMPARE(rig.panel->negativeEditor()->toPlainText(), u("no text"));
}

void TestStudioPanels::offlineAddShowsNotice()
{
    Rig<StudioBriefPanel> rig;
    StudioComposerController &c = *rig.controller;
    rig.panel = new StudioBriefPanel(c, u("p1"), u("Shop"), nullptr, {},
                                     [&rig](QWidget *, const QString &text, int) { rig.notices << text; }, &rig.window);
    clickTap(rig.panel->uploadButton());
    QCOMPARE(rig.notices, QStringList{u("Adding images offline isn’t available yet.")});
    // The refused upload must leave the references as they were.
    QVERIFY(c.references().isEmpty());
    // Brand context on: the kit row and "Nothing accepted yet" without a knowledge service.
    QVERIFY(!rig.panel->brandCard()->isVisibleTo(rig.panel));
    // Switches brand context on as a user would; the card was hidden until now.
    rig.panel->brandSwitch()->requestToggle();
    QVERIFY(c.brandOn);
    QCOMPARE(rig.panel->kitTitle(), u("Shop brand kit"));
    QCOMPARE(rig.panel->kitColoursText(), u("No colours saved yet"));
    QCOMPARE(rig.panel->knowledgeChips(), QStringList{u("Nothing accepted yet")});
    clickTap(rig.panel->editKitButton());
    // The notice is added after the one from the upload, so the last entry is the one to check.
    QCOMPARE(rig.notices.last(), u("Editing the brand kit offline isn’t available yet."));
    clickTap(rig.panel->styleTile(u("cine")));
    QCOMPARE(c.stylePreset, u("cine"));
}

void TestStudioPanels::brandCardKeepsItsTitle_data()
{
    QTest::addColumn<int>("colours");
    QTest::addColumn<bool>("logo");
    QTest::newRow("empty kit") << 0 << false;
    QTest::newRow("a logo and a colour") << 1 << true;
    QTest::newRow("six colours") << 6 << false;
}

void TestStudioPanels::brandCardKeepsItsTitle()
{
    // The swatches are as wide as the colours they show; the title beside the logo keeps the
    // rest of the row, whatever the kit holds.
    QFETCH(int, colours);
    QFETCH(bool, logo);
    Rig<StudioBriefPanel> rig;
    StudioComposerController &c = *rig.controller;
    StudioBrandKit kit;
    for (int i = 0; i < colours; ++i)
        kit.colours << QStringLiteral("#%1").arg(0x202020 * (i + 1), 6, 16, QLatin1Char('0'));
    if (logo)
        kit.logo = panelAsset(u("logo"));
    c.setBrandKit(kit);
    // Brand context is switched on before the panel is built, so the card is part of the first
    // layout.
    c.update([](StudioComposerController &s) { s.brandOn = true; });
    rig.panel = new StudioBriefPanel(c, u("p1"), u("Shop"), nullptr, {}, {}, &rig.window);
    rig.panel->setGeometry(0, 0, 284, 1400);
    rig.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    auto *title = rig.panel->findChild<DsText *>(u("studio-kit-title"));
    QVERIFY(title && title->isVisibleTo(rig.panel));
    QCOMPARE(title->text(), u("Shop brand kit"));
    // The title must get the full width it asks for at a panel width of 284, with or without a
    // logo and swatches beside it.
    QVERIFY2(title->width() >= title->sizeHint().width(), qPrintable(QStringLiteral("%1 px").arg(title->width())));
}

// ---- Overlay controls.

void TestStudioPanels::parseHex_data()
{
    QTest::addColumn<QString>("text");
    // A signed 64-bit column has room for -1 next to the full range of 32-bit colours, so the mark
    // for a refused text cannot be mistaken for a colour.
    QTest::addColumn<qint64>("colour"); // -1: refused
    QTest::newRow("upper") << u("2F4A3A") << qint64(0xFF2F4A3A);
    QTest::newRow("lower, hash, spaces") << u(" #2f4a3a ") << qint64(0xFF2F4A3A);
    QTest::newRow("five digits") << u("2F4A3") << qint64(-1);
    QTest::newRow("seven digits") << u("2F4A3A0") << qint64(-1);
    // The text has six characters, so a length check alone lets it through, and a general number
    // parser would accept the minus sign.
    QTest::newRow("sign") << u("-2F4A3") << qint64(-1);
    QTest::newRow("not hex") << u("#GG0000") << qint64(-1);
}

void TestStudioPanels::parseHex()
{
    QFETCH(QString, text);
    QFETCH(qint64, colour);
    const std::optional<quint32> parsed = studio_colours::parseHex(text);
    QCOMPARE(parsed ? qint64(*parsed) : qint64(-1), colour);
}

void TestStudioPanels::colourPickerRefusesBadHex()
{
    QWidget window;
    window.resize(800, 800);
    window.show();
    // The starting colour is half transparent, and zz among the brand colours is not a hex code.
    // The picker must still open with a brand row.
    auto *picker = new StudioColourPicker(&window, u("Text colour"), 0x80FFFFFF, studio_colours::brandSwatches({u("#2F4A3A"), u("zz")}));
    picker->openOn(picker->hexField());
    QVERIFY(picker->hasBrandRow());
    QCOMPARE(picker->swatches().size(), 25);
    // The field shows the six colour digits and leaves out the alpha of 0x80FFFFFF.
    QCOMPARE(picker->hexField()->text(), u("#FFFFFF"));
    QTest::keyClicks(picker->hexField(), u("x"));
    picker->hexField()->clear();
    QTest::keyClicks(picker->hexField(), u("12345"));
    QCOMPARE(picker->error().value_or(QString()), u("A 6-digit hex code, like #2F4A3A"));
    QVERIFY(!picker->canUse());
    // A text with an error must not touch the current colour, which keeps its alpha as well.
    QCOMPARE(picker->current(), quint32(0x80FFFFFF));
    picker->pickSwatch(0xFF2F4A3A);
    // Choosing a swatch gets past the bad text: the picker can be used again without the field
    // being corrected.
    QVERIFY(picker->canUse());
    QVERIFY(picker->isRinged(0xFF2F4A3A));
    // Stays empty if the signal is not sent, so the comparison fails cleanly in that case.
    std::optional<quint32> used;
    connect(picker, &StudioColourPicker::picked, &window, [&used](quint32 c) { used = c; });
    picker->use();
    QCOMPARE(used, std::optional<quint32>(0xFF2F4A3A));
}

void TestStudioPanels::overlayFontDisablesWeight()
{
    Rig<StudioTextOverlayPanel> rig;
    StudioComposerController &c = *rig.controller;
    rig.panel = new StudioTextOverlayPanel(c, &rig.window);
    QVERIFY(!rig.panel->editor()->isVisibleTo(rig.panel));
    rig.panel->overlaySwitch()->requestToggle();
    QVERIFY(rig.panel->editor()->isVisibleTo(rig.panel));
    QCOMPARE(rig.panel->sizeLabel(), u("Size · 100%"));
    // The font list shows every family's name in full, wider than the field if it must be.
    rig.panel->setGeometry(0, 0, 252, 1400);
    rig.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    rig.panel->fontMenu()->setOpen(true);
    QTRY_VERIFY(rig.panel->fontMenu()->popover()->isShowing());
    const QList<StudioTap *> entries = rig.panel->fontMenu()->popover()->content()->findChildren<StudioTap *>(u("studio-menu-entry"));
    // Counts the fonts offered, so the loop below is known to have measured the whole list.
    QCOMPARE(entries.size(), 13);
    for (StudioTap *entry : entries) {
        // The cast relies on each entry holding a DsText as its content; other content would need
        // a checked cast.
        auto *name = static_cast<DsText *>(entry->content());
        QVERIFY2(name->width() >= name->sizeHint().width(), qPrintable(name->text()));
    }
    // Closes the list before a font is picked directly, so an open popover plays no part in what
    // follows.
    rig.panel->fontMenu()->setOpen(false);
    rig.panel->fontMenu()->pick(int(StudioTextFont::anton));
    QCOMPARE(c.layer().font, StudioTextFont::anton);
    QVERIFY(!rig.panel->weightMenu()->isMenuEnabled());
    // A font with one weight disables the menu but leaves the layer's weight alone. That is why
    // 800, "Extra bold", is there again when a font with several weights is picked.
    QCOMPARE(c.layer().weight, 800);
    rig.panel->fontMenu()->pick(int(StudioTextFont::clean));
    QVERIFY(rig.panel->weightMenu()->isMenuEnabled());
    QCOMPARE(rig.panel->weightMenu()->shownText(), u("Extra bold"));
    // The badge takes 16 characters.
    QTest::keyClicks(rig.panel->badgeField(), QString(17, QLatin1Char('x')));
    QCOMPARE(c.layer().badge.size(), 16);
    // A layout shows no value; a call-to-action outside the five shows "Shop now".
    QCOMPARE(rig.panel->layoutMenu()->shownText(), u("Place text…"));
    // The menu falls back to "Shop now" for display, but the composer must keep "Order"; showing a
    // value may not overwrite it.
    c.update([](StudioComposerController &s) { s.cta = u("Order"); });
    QCOMPARE(rig.panel->ctaMenu()->shownText(), u("Shop now"));
    QCOMPARE(c.cta, u("Order"));
    // A layer loaded from elsewhere shows in the fields at once.
    c.editText([](const StudioTextLayer &l) { return l.copyWith({.headline = u("Spring sale")}); });
    QCOMPARE(rig.panel->headlineField()->text(), u("Spring sale"));

    // The Badge button shows the colour the badge is drawn in: the layer's accent (#111111 at
    // first), the panel's colour on a panel, its own once set; never the application's accent.
    QCOMPARE(rig.panel->badgeColour()->colour(), quint32(0xFF111111));
    // Asks the painter itself, so the button and the drawn badge cannot drift apart.
    QCOMPARE(rig.panel->badgeColour()->colour(), StudioTextPainter(c.layer(), StudioRatio::square, {100, 100}).badgeFill().rgba());
    c.editText([](const StudioTextLayer &l) { return l.copyWith({.backdrop = StudioTextBackdrop::panel}); });
    QCOMPARE(rig.panel->badgeColour()->colour(), c.layer().colour);
    c.editText([](const StudioTextLayer &l) { return l.copyWith({.badgeColour = 0xFFE0457Bu}); });
    // The backdrop is still a panel here, so this also shows that the badge's own colour wins over
    // the panel's.
    QCOMPARE(rig.panel->badgeColour()->colour(), quint32(0xFFE0457B));
}

void TestStudioPanels::versionsBeforeAnyRun()
{
    // Online, but no run has been opened, so the dialog must show its empty state without an
    // answer from the backend.
    Rig<StudioOutputPanel> rig(true);
    auto *dialog = studioShowVersions(&rig.window, *rig.controller);
    QCOMPARE(dialog->state(), u("empty"));
    auto *empty = dialog->findChild<DsText *>(u("studio-dialog-empty"));
    QVERIFY(empty);
    QCOMPARE(empty->text(), u("Versions appear once this creative has been generated. Each “Generate again” adds one."));
    dialog->finish();
}

void TestStudioPanels::versionsListTheLineage()
{
    Rig<StudioOutputPanel> rig(true);
    StudioComposerController &c = *rig.controller;
    // Builds a completed run with one output that succeeded and one that was blocked. With
    // variants set to 2, the detail line reads "1/2 variants".
    const auto run = [](const QString &id, const QString &lineage) {
        StudioJob job = studioRun(id, u("completed"), {{u("succeeded"), QString()}, {u("failed"), u("blocked")}});
        job.lineageId = lineage;
        job.outputs[0].url = u("file:///nowhere/0.jpg"); // nothing to fetch
        job.variants = 2;
        job.prompt = u("a jar");
        return job;
    };
    const StudioJob newest = run(u("r3"), u("L1"));
    // Opening the run makes it the one on stage and gives the composer its lineage, which the
    // dialog uses to choose the versions it lists.
    c.openRun(newest);
    QCOMPARE(c.lineageId().value_or(QString()), u("L1"));
    auto *dialog = studioShowVersions(&rig.window, c);
    // The dialog spins until the backend answers, and the answer is sent by hand through
    // runsHandler below.
    QCOMPARE(dialog->state(), u("spinner"));
    QCOMPARE(rig.backend->runsLimit, 120);
    StudioJob first = run(u("r1"), QString());
    // This run has no lineage field at all, so it can be matched by its id alone.
    first.lineageId.reset();
    first.id = u("L1"); // the first run of a lineage carries its id as the lineage
    // Four runs are delivered, newest first. The one from L2 is left out, and the remaining three
    // are numbered from the oldest up: r3 is version 3, r2 version 2 and L1 version 1.
    rig.backend->runsHandler({newest, run(u("other"), u("L2")), run(u("r2"), u("L1")), first});
    QCOMPARE(dialog->rowTitles(), (QStringList{u("Version 3 · on stage"), u("Version 2"), u("Version 1")}));
    // The version already on stage cannot be opened again.
    QVERIFY(!dialog->rows().at(0)->isActive());
    QCOMPARE(StudioVersionsDialog::detailLine(newest), u("1/2 variants"));
    // Activating the second row opens that run in the composer, which the new run id confirms.
    dialog->rows().at(1)->activate();
    QCOMPARE(c.runId().value_or(QString()), u("r2"));

    // A failed stream says so instead of spinning.
    auto *again = studioShowVersions(&rig.window, c);
    rig.backend->runsError(cloud::Error(u("unavailable"), u("gone")));
    // The error arrives before any runs, so the dialog must leave its spinner for the failed
    // state.
    QCOMPARE(again->state(), u("failed"));
    again->finish();
}

QTEST_MAIN(TestStudioPanels)
#include "test_studio_panels.moc"
