// The composer's rules: brief, model, master, duration, variants, references, placements, the
// prompt budget, what may be generated, and the stage's view.
#include "tests/features/studio/studio_composer_fakes.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Looks a model up by id so that cases don't depend on list order. A wrong id ends the program
// through qFatal(), which does not return, so no value is needed after the loop.
StudioModel modelById(StudioMode mode, const QString &id)
{
    for (const StudioModel &m : StudioCatalog::models(mode))
        if (m.id == id)
            return m;
    qFatal("no such model");
}

// The same id gives an equal asset on each call. The duplicate and removal checks rely on this,
// because they pass a newly built asset instead of keeping the first.
StudioAsset asset(const QString &id)
{
    StudioAsset a;
    a.id = id;
    a.url = QStringLiteral("https://example.com/") + id + QStringLiteral(".jpg");
    return a;
}

StudioPlatformGroup group(AdPlatform platform)
{
    for (const StudioPlatformGroup &g : StudioCatalog::groups())
        if (g.platform == platform)
            return g;
    qFatal("no such group");
}

// Returns a reference into the catalogue's list, so it relies on placements() handing out a list
// that outlives this call.
const StudioPlacement &placement(const QString &id)
{
    for (const StudioPlacement &p : StudioCatalog::placements())
        if (p.id == id)
            return p;
    qFatal("no such placement");
}

} // namespace

// Drives the controller through its public calls and reads its state back. QTest makes a fresh run
// of a slot for each row, and each builds its own controller, so no state passes between cases.
// Where time matters, FakeStudioTimers replaces the real timers and advance() moves the clock by
// hand, which lets enhancement and simulated runs finish without waiting.
class TestStudioComposer : public QObject {
    Q_OBJECT
private slots:
    void defaults();
    void promptIsCutAtACharacterBoundary_data();
    void promptIsCutAtACharacterBoundary();
    void samePromptNotifiesOnce();
    void promptLimit_data();
    void promptLimit();
    void enhancePrompt();
    void modelChoiceMovesDurationAndMaster_data();
    void modelChoiceMovesDurationAndMaster();
    void masterAndModeRules();
    void variants_data();
    void variants();
    void referenceSwitchesTheModel();
    void referenceLimits_data();
    void referenceLimits();
    void referenceProblemAndFix();
    void placements();
    void canGenerate_data();
    void canGenerate();
    void zoomStops_data();
    void zoomStops();
    void stageTogglesOnlyWhenCompleted();
    void popover();
};

void TestStudioComposer::defaults()
{
    // Declared before the controller, so it is destroyed after it and stays valid for as long as
    // the controller may use it.
    FakeStudioTimers timers;
    StudioComposerController c({}, timers);
    const QList<std::pair<StudioMode, QString>> ids{{StudioMode::image, QStringLiteral("sd45")},
                                                    {StudioMode::edit, QStringLiteral("sd45e")},
                                                    {StudioMode::video, QStringLiteral("veo31f")},
                                                    {StudioMode::animate, QStringLiteral("kling26")}};
    // Entry i belongs to the same mode as entry i of ids. The loop takes the mode from ids alone,
    // so the two lists must keep the same order. Columns after the mode are master, duration in
    // seconds (0 for stills) and variants.
    const QList<std::tuple<StudioMode, StudioRatio, int, int>> settings{
        {StudioMode::image, StudioRatio::square, 0, 4}, {StudioMode::edit, StudioRatio::square, 0, 2},
        {StudioMode::video, StudioRatio::vertical, 6, 2}, {StudioMode::animate, StudioRatio::vertical, 5, 2}};
    for (int i = 0; i < ids.size(); ++i) {
        c.setMode(ids[i].first);
        QCOMPARE(c.model().id, ids[i].second);
        QCOMPARE(c.master(), std::get<1>(settings[i]));
        QCOMPARE(c.duration(), std::get<2>(settings[i]));
        QCOMPARE(c.variants(), std::get<3>(settings[i]));
    }
    // The selection is one list for all modes. It is read here in animate mode, the last one
    // visited, and is still the full default of 9.
    QCOMPARE(c.selected().size(), 9);
    QCOMPARE(c.status(), StudioJobStatus::draft);
    QCOMPARE(c.cta, QStringLiteral("Shop now"));
    QCOMPARE(c.stylePreset, QStringLiteral("studio"));
    QVERIFY(c.layer().isEmpty());
}

// The limit of 2000 counts UTF-16 units, as QString::size() does. A character outside the basic
// plane takes two units and must not be split.
void TestStudioComposer::promptIsCutAtACharacterBoundary_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kept");
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    QTest::newRow("2500 plain") << QString(2500, u'a') << 2000;
    QTest::newRow("exactly 2000") << QString(2000, u'a') << 2000;
    // The pair would fill units 2000 and 2001. Keeping only its first half would leave a lone
    // surrogate, so the whole character goes and 1999 units remain.
    QTest::newRow("pair across the limit") << QString(1999, u'a') + face + QStringLiteral("bc") << 1999;
    // 1998 plain units and the pair make exactly 2000, so the character stays and only "bc" is
    // cut.
    QTest::newRow("pair ends at the limit") << QString(1998, u'a') + face + QStringLiteral("bc") << 2000;
}

void TestStudioComposer::promptIsCutAtACharacterBoundary()
{
    QFETCH(QString, text);
    QFETCH(int, kept);
    StudioComposerController c;
    c.setPrompt(text);
    QCOMPARE(c.prompt().size(), kept);
    QVERIFY(text.startsWith(c.prompt()));
    // back() needs a non-empty string, which holds because each row keeps at least 1999 units.
    QVERIFY(!c.prompt().back().isHighSurrogate());
}

void TestStudioComposer::samePromptNotifiesOnce()
{
    StudioComposerController c;
    QSignalSpy spy(&c, &StudioComposerController::changed);
    c.setPrompt(QStringLiteral("ceramic mug"));
    c.setPrompt(QStringLiteral("ceramic mug"));
    QCOMPARE(spy.count(), 1);
    // A longer text whose first 2000 units are the prompt changes nothing either.
    c.setPrompt(QString(2000, u'x'));
    c.setPrompt(QString(2300, u'x'));
    QCOMPARE(spy.count(), 2);
}

// The limit is what the model's budget leaves for the user's own words after the parts added to
// the prompt. With a budget of 1000, no style leaves 900 and a style takes 400 more, giving 500.
// The rows after that each switch on one more part.
void TestStudioComposer::promptLimit_data()
{
    QTest::addColumn<QString>("modelId");
    QTest::addColumn<bool>("brandOn");
    QTest::addColumn<QStringList>("tone");
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("copyOn");
    QTest::addColumn<int>("references");
    QTest::addColumn<QString>("negative");
    QTest::addColumn<int>("limit");
    const QStringList none;
    QTest::newRow("6000 capped") << "nb2" << false << none << "studio" << false << 0 << "" << 2000;
    QTest::newRow("1000") << "fluxfast" << false << none << "studio" << false << 0 << "" << 500;
    QTest::newRow("no style") << "fluxfast" << false << none << "" << false << 0 << "" << 900;
    // Overlay text costs 91 units: 500 - 91 = 409.
    QTest::newRow("overlay") << "fluxfast" << false << none << "studio" << true << 0 << "" << 409;
    // "a; bb": the blank line is dropped, only the first three count.
    QTest::newRow("brand tone") << "fluxfast" << true << QStringList{"a", "  ", " bb ", "dddd"} << "studio" << false << 0 << "" << 481;
    QTest::newRow("tone with brand off") << "fluxfast" << false << QStringList{"a"} << "studio" << false << 0 << "" << 500;
    QTest::newRow("references") << "ideo3q" << false << none << "studio" << false << 1 << "" << 1740;
    // The negative prompt is measured trimmed: "blur" is 4 units plus 9 of wording, so 500 - 13 =
    // 487.
    QTest::newRow("negative") << "fluxfast" << false << none << "studio" << false << 0 << "  blur  " << 487;
    // The allowances exceed the budget: 409 - 509 would be -100, and the limit stops at 0 instead
    // of going negative.
    QTest::newRow("budget below the allowances") << "fluxfast" << false << none << "studio" << true << 0
                                                 << QString(500, u'n') << 0;
}

void TestStudioComposer::promptLimit()
{
    QFETCH(QString, modelId);
    QFETCH(bool, brandOn);
    QFETCH(QStringList, tone);
    QFETCH(QString, style);
    QFETCH(bool, copyOn);
    QFETCH(int, references);
    QFETCH(QString, negative);
    QFETCH(int, limit);
    StudioComposerController c;
    // The model is chosen before the references are added. Adding one to a model that takes none
    // would switch to another model and change the budget under test.
    c.selectModel(modelById(StudioMode::image, modelId));
    for (int i = 0; i < references; ++i)
        QVERIFY(c.addReference(asset(QString::number(i))));
    c.update([&](StudioComposerController &s) {
        s.brandOn = brandOn;
        s.tone = tone;
        s.stylePreset = style;
        s.copyOn = copyOn;
        s.negativePrompt = negative;
    });
    QCOMPARE(c.promptLimit(), limit);
    c.setPrompt(QString(limit, u'p'));
    QVERIFY(!c.promptTooLong());
    c.setPrompt(QString(limit + 1, u'p'));
    // Below 2000, one unit over the limit is too long. At 2000 setPrompt() cuts the extra unit
    // away first, so the prompt can't exceed the limit and false is expected.
    QCOMPARE(c.promptTooLong(), limit < 2000);
}

// Enhancing is delayed by 900 ms and the prompt must stay untouched until then. The steps of 899
// and 1 pin that moment exactly.
void TestStudioComposer::enhancePrompt()
{
    FakeStudioTimers timers;
    StudioComposerController c({}, timers);
    c.enhancePrompt(); // blank: nothing
    QVERIFY(!c.enhancing());
    // A blank prompt must not start a timer at all, not merely one that does nothing when it
    // fires.
    QCOMPARE(timers.alive(), 0);

    c.setPrompt(QStringLiteral("ceramic mug"));
    c.enhancePrompt();
    QVERIFY(c.enhancing());
    timers.advance(899);
    QCOMPARE(c.prompt(), QStringLiteral("ceramic mug"));
    timers.advance(1);
    QVERIFY(!c.enhancing());
    QVERIFY(c.prompt().startsWith(QStringLiteral("ceramic mug, 85mm product photography")));

    // Already enhanced: only the flag clears.
    const QString enhanced = c.prompt();
    c.enhancePrompt();
    timers.advance(900);
    QVERIFY(!c.enhancing());
    QCOMPARE(c.prompt(), enhanced);

    // A run starting within the 900 ms drops the enhancement.
    c.setPrompt(QStringLiteral("linen shirt"));
    c.enhancePrompt();
    timers.advance(400);
    QVERIFY(c.generate());
    QVERIFY(!c.enhancing());
    // 400 + 600 ms is past the 900 ms mark, so an enhancement that was still pending would have
    // changed the prompt by now.
    timers.advance(600);
    QCOMPARE(c.prompt(), QStringLiteral("linen shirt"));
}

// A model choice keeps the current duration and master if the new model offers them, and otherwise
// moves them to ones it does. Video starts at 6 s, so kling3 brings it to 5, while veo31 leaves it
// at 6.
void TestStudioComposer::modelChoiceMovesDurationAndMaster_data()
{
    QTest::addColumn<StudioMode>("mode");
    QTest::addColumn<QString>("modelId");
    QTest::addColumn<StudioRatio>("masterBefore");
    QTest::addColumn<int>("durationAfter");
    QTest::addColumn<StudioRatio>("masterAfter");
    QTest::newRow("video: 6 s not allowed") << StudioMode::video << "kling3" << StudioRatio::vertical << 5 << StudioRatio::vertical;
    QTest::newRow("video: 6 s allowed") << StudioMode::video << "veo31" << StudioRatio::vertical << 6 << StudioRatio::vertical;
    QTest::newRow("video: square not offered") << StudioMode::video << "veo31f" << StudioRatio::square << 6 << StudioRatio::vertical;
    QTest::newRow("animate: 5 s kept") << StudioMode::animate << "wan27" << StudioRatio::vertical << 5 << StudioRatio::vertical;
    QTest::newRow("image: no duration") << StudioMode::image << "nb2" << StudioRatio::wide << 0 << StudioRatio::wide;
}

void TestStudioComposer::modelChoiceMovesDurationAndMaster()
{
    QFETCH(StudioMode, mode);
    QFETCH(QString, modelId);
    QFETCH(StudioRatio, masterBefore);
    QFETCH(int, durationAfter);
    QFETCH(StudioRatio, masterAfter);
    StudioComposerController c;
    c.setMode(mode);
    // Video starts on Veo 3.1 Fast, which has no square, and setMaster() ignores a ratio that the
    // model doesn't offer. Going through kling3 first is what makes a square master possible
    // before the real choice.
    if (masterBefore == StudioRatio::square && mode == StudioMode::video) {
        c.selectModel(modelById(mode, QStringLiteral("kling3"))); // offers square
        c.setDuration(6);
    }
    c.setMaster(masterBefore);
    QCOMPARE(c.master(), masterBefore);
    // Opened only so that the last check can show that choosing a model closes it.
    c.setPopover(StudioPopover::model);
    c.selectModel(modelById(mode, modelId));
    QCOMPARE(c.model().id, modelId);
    QCOMPARE(c.duration(), durationAfter);
    QCOMPARE(c.master(), masterAfter);
    QVERIFY(!c.popover());
}

void TestStudioComposer::masterAndModeRules()
{
    FakeStudioTimers timers;
    StudioComposerController c({}, timers);
    c.setMode(StudioMode::edit);
    // The call is ignored rather than reported: edit keeps its square master.
    c.setMaster(StudioRatio::wide); // the source's framing stays
    QCOMPARE(c.master(), StudioRatio::square);
    c.setMode(StudioMode::video);
    c.setMaster(StudioRatio::square); // not offered by Veo 3.1 Fast
    QCOMPARE(c.master(), StudioRatio::vertical);
    c.setMaster(StudioRatio::wide);
    QCOMPARE(c.master(), StudioRatio::wide);

    // Each mode keeps its own settings.
    c.setMode(StudioMode::image);
    QCOMPARE(c.master(), StudioRatio::square);
    c.setMode(StudioMode::video);
    QCOMPARE(c.master(), StudioRatio::wide);

    // Switching mode offline ends a simulated run and returns to draft.
    c.setPrompt(QStringLiteral("mug turning"));
    QVERIFY(c.generate());
    QCOMPARE(c.status(), StudioJobStatus::generating);
    c.setMode(StudioMode::image);
    QCOMPARE(c.status(), StudioJobStatus::draft);
    // No timer may be left from the ended run, or it could later move the draft on to another
    // status.
    QCOMPARE(timers.alive(), 0);
}

// The number of variants stays within 1 to 4, and the selected one is a zero-based index that must
// stay below it. Going from 4 to 2 with index 3 selected therefore moves the selection to 1, while
// index 1 survives a step to 3.
void TestStudioComposer::variants_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("selectedBefore");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("countAfter");
    QTest::addColumn<int>("selectedAfter");
    QTest::newRow("+1 at 4") << 4 << 0 << 1 << 4 << 0;
    QTest::newRow("-1 at 1") << 1 << 0 << -1 << 1 << 0;
    QTest::newRow("4 to 2 with 3 selected") << 4 << 3 << -2 << 2 << 1;
    QTest::newRow("4 to 3 with 1 selected") << 4 << 1 << -1 << 3 << 1;
    QTest::newRow("big step") << 2 << 0 << 9 << 4 << 0;
}

void TestStudioComposer::variants()
{
    QFETCH(int, count);
    QFETCH(int, selectedBefore);
    QFETCH(int, step);
    QFETCH(int, countAfter);
    QFETCH(int, selectedAfter);
    StudioComposerController c;
    // There is no direct setter, so the starting count is reached by the difference. Image mode
    // starts at 4, so a count of 2 is a step of -2.
    c.stepVariants(count - c.variants());
    QCOMPARE(c.variants(), count);
    c.selectVariant(selectedBefore);
    c.stepVariants(step);
    QCOMPARE(c.variants(), countAfter);
    QCOMPARE(c.selectedVariant(), selectedAfter);
    // Indexes out of range are clamped to the nearest end, not refused.
    c.selectVariant(99);
    QCOMPARE(c.selectedVariant(), countAfter - 1);
    c.selectVariant(-3);
    QCOMPARE(c.selectedVariant(), 0);
}

// Adding a reference to a model that can't use one changes the model instead of failing, and
// leaves a notice saying so.
void TestStudioComposer::referenceSwitchesTheModel()
{
    StudioComposerController c;
    c.selectModel(modelById(StudioMode::image, QStringLiteral("imagen4u")));
    QSignalSpy spy(&c, &StudioComposerController::changed);
    QVERIFY(c.addReference(asset(QStringLiteral("a"))));
    QCOMPARE(c.model().id, QStringLiteral("sd45"));
    // value_or() turns a missing notice into an empty string, so the comparison fails with
    // readable output instead of dereferencing an empty optional.
    QCOMPARE(c.referenceNotice().value_or(QString()),
             QStringLiteral("Switched to Seedream 4.5: Imagen 4 Ultra can\u2019t use reference images."));
    QCOMPARE(c.references().size(), 1);
    // The same asset again: true, nothing changes, nobody is told.
    const int notified = spy.count();
    QVERIFY(c.addReference(asset(QStringLiteral("a"))));
    QCOMPARE(spy.count(), notified);
    QCOMPARE(c.references().size(), 1);
    // Choosing a model by hand drops the notice.
    c.selectModel(modelById(StudioMode::image, QStringLiteral("nb2")));
    QVERIFY(!c.referenceNotice());
    c.removeReference(asset(QStringLiteral("a")));
    QVERIFY(c.references().isEmpty());
}

// The number accepted is the limit of the mode's default model. Animate has 0, and there the first
// reference is refused with a sentence instead of a switch to another model.
void TestStudioComposer::referenceLimits_data()
{
    QTest::addColumn<StudioMode>("mode");
    QTest::addColumn<int>("accepted");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("image, 4") << StudioMode::image << 4 << "Seedream 4.5 takes up to 4 reference images.";
    QTest::newRow("video, 1") << StudioMode::video << 1 << "Veo 3.1 Fast takes up to 1 reference image.";
    QTest::newRow("animate, none") << StudioMode::animate << 0 << "Kling 2.6 Pro takes no reference images.";
}

void TestStudioComposer::referenceLimits()
{
    QFETCH(StudioMode, mode);
    QFETCH(int, accepted);
    QFETCH(QString, sentence);
    StudioComposerController c;
    c.setMode(mode);
    for (int i = 0; i < accepted; ++i)
        QVERIFY(c.addReference(asset(QString::number(i))));
    // Checked before the extra reference, so that the error below is known to come from the
    // refusal and not from an earlier add.
    QVERIFY(!c.error());
    QVERIFY(!c.addReference(asset(QStringLiteral("one-too-many"))));
    QCOMPARE(c.error().value_or(QString()), sentence);
    QCOMPARE(c.references().size(), accepted);
    QCOMPARE(c.referenceSlots(), accepted);
}

// A reference can be held and still not be usable by the chosen model or settings. This case
// follows one controller through several such states, so later counts depend on the references
// added earlier.
void TestStudioComposer::referenceProblemAndFix()
{
    StudioComposerController c;
    c.setMode(StudioMode::video);
    c.selectModel(modelById(StudioMode::video, QStringLiteral("veo31")));
    c.setPrompt(QStringLiteral("a mug on a table, slow push in"));
    QVERIFY(c.canGenerate());
    QVERIFY(c.addReference(asset(QStringLiteral("mug"))));
    // Video starts at 9:16 and 6 s, and Veo 3.1 needs 16:9 and 8 s for references. The prompt
    // alone was enough to generate before the reference was added.
    QCOMPARE(c.referenceProblem().value_or(QString()), QStringLiteral("Veo 3.1 uses reference images only at 16:9, 8s."));
    QVERIFY(!c.canGenerate());
    // The fix changes the settings and keeps the model. Further down, where the model takes no
    // references at all, it changes the model instead.
    c.fixReferences();
    QCOMPARE(c.master(), StudioRatio::wide);
    QCOMPARE(c.duration(), 8);
    QVERIFY(!c.referenceProblem());
    QVERIFY(c.canGenerate());
    c.setDuration(6); // the duration alone is enough to bring the problem back
    QVERIFY(c.referenceProblem());

    // A model that takes no references: the problem names it; the fix picks the reference model.
    c.setMode(StudioMode::image);
    QVERIFY(c.addReference(asset(QStringLiteral("bottle"))));
    // Choosing a model by hand is allowed even when it can't use the references held. They stay,
    // and the problem is reported instead.
    c.selectModel(modelById(StudioMode::image, QStringLiteral("fluxfast")));
    QCOMPARE(c.referenceProblem().value_or(QString()),
             QStringLiteral("FLUX Fast can\u2019t use reference images, so the product won\u2019t be in the result."));
    c.fixReferences();
    QCOMPARE(c.model().id, QStringLiteral("sd45"));
    QVERIFY(!c.referenceProblem());
    // More references than the model takes are counted as unused.
    c.selectModel(modelById(StudioMode::image, QStringLiteral("ideo3q")));
    // The results are ignored on purpose. "mug" and "bottle" are already held and ideo3q takes 3,
    // so r0 fits while r1 and r2 are refused.
    for (int i = 0; i < 3; ++i)
        c.addReference(asset(QStringLiteral("r%1").arg(i)));
    QCOMPARE(c.references().size(), 3); // the video reference and "bottle" stayed, one more fits
    QCOMPARE(c.unusedReferences(), 0);
    c.selectModel(modelById(StudioMode::image, QStringLiteral("sd45")));
    // Seedream takes 4, so a fourth fits. Back on ideo3q all four are still held, but one is
    // unused and the request carries only 3.
    QVERIFY(c.addReference(asset(QStringLiteral("r9"))));
    c.selectModel(modelById(StudioMode::image, QStringLiteral("ideo3q")));
    QCOMPARE(c.unusedReferences(), 1);
    QCOMPARE(c.request().referenceAssetIds.size(), 3);
}

void TestStudioComposer::placements()
{
    StudioComposerController c;
    const StudioPlatformGroup meta = group(AdPlatform::meta);
    QCOMPARE(c.selectableIn(meta).size(), 7); // "right" takes images too
    QVERIFY(!c.allSelectedIn(meta));
    // A partly selected group is filled by the first toggle and emptied by the second.
    c.toggleGroup(meta);
    QVERIFY(c.allSelectedIn(meta));
    c.toggleGroup(meta);
    // Of the 9 default placements 6 were in this group, so three from other groups are left,
    // untouched by its toggles.
    QCOMPARE(c.selected(), (QStringList{"tt", "g_land", "g_sq"}));

    // A placement that does not take the mode is left alone, by a toggle and by its group.
    c.togglePlacement(placement(QStringLiteral("yt")));
    QVERIFY(!c.selected().contains(QStringLiteral("yt")));
    c.setMode(StudioMode::video);
    c.togglePlacement(placement(QStringLiteral("yt"))); // export-only, but a toggle may add it
    QVERIFY(c.selected().contains(QStringLiteral("yt")));
    c.setMode(StudioMode::image);
    const StudioPlatformGroup google = group(AdPlatform::google);
    QCOMPARE(c.selectableIn(google), (QStringList{"g_land", "g_sq", "g_port"}));
    // Filled, then emptied. "yt" belongs to this group but takes no images, so neither toggle in
    // image mode removes it.
    c.toggleGroup(google);
    c.toggleGroup(google);
    QCOMPARE(c.selected(), (QStringList{"tt", "yt"}));
    // The quote counts only placements that take the mode.
    QCOMPARE(c.quote().placementCount, 0);
    c.setMode(StudioMode::video);
    const StudioQuote quote = c.quote();
    QCOMPARE(quote.placementCount, 2);
    QCOMPARE(quote.variants, 2);
    // The two placements have different ratios, so each gets its own rendition. The three method
    // counts must add up to the same 2.
    QCOMPARE(quote.renditions.size(), 2);
    QCOMPARE(quote.nativeCount() + quote.cropCount() + quote.extendCount(), 2);
}

// Each setup word breaks one condition, or for "animate+source" meets it, and canGenerate() turns
// it into calls on the controller.
void TestStudioComposer::canGenerate_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("expected");
    QTest::newRow("valid") << "" << true;
    QTest::newRow("blank prompt") << "blank" << false;
    QTest::newRow("prompt over the limit") << "long" << false;
    QTest::newRow("no placement") << "no-placements" << false;
    QTest::newRow("animate without a source") << "animate" << false;
    QTest::newRow("animate with a source") << "animate+source" << true;
    QTest::newRow("edit without a source") << "edit" << false;
    QTest::newRow("reference problem") << "problem" << false;
}

void TestStudioComposer::canGenerate()
{
    QFETCH(QString, setup);
    QFETCH(bool, expected);
    StudioComposerController c;
    c.setPrompt(setup == QLatin1String("blank") ? QStringLiteral("   ") : QStringLiteral("a ceramic mug"));
    if (setup == QLatin1String("long")) {
        c.selectModel(modelById(StudioMode::image, QStringLiteral("fluxfast")));
        // 501 units is one over the 500 that promptLimit_data() gives for this model with the
        // studio style.
        c.setPrompt(QString(501, u'a'));
    } else if (setup == QLatin1String("no-placements")) {
        for (const StudioPlatformGroup &g : StudioCatalog::groups()) {
            // Brings a partly selected group to full first, so that the next toggle empties it.
            // Without this step that toggle would fill the group instead.
            if (!c.allSelectedIn(g))
                c.toggleGroup(g);
            c.toggleGroup(g);
        }
    } else if (setup.startsWith(QLatin1String("animate"))) {
        c.setMode(StudioMode::animate);
        // Matches "animate+source" but not plain "animate".
        if (setup.endsWith(QLatin1String("source")))
            c.setSourceImage(asset(QStringLiteral("photo")));
    } else if (setup == QLatin1String("edit")) {
        c.setMode(StudioMode::edit);
    } else if (setup == QLatin1String("problem")) {
        // The reference comes before the model. The other way round, addReference() would switch
        // away from fluxfast and there would be no problem to find.
        c.addReference(asset(QStringLiteral("r")));
        c.selectModel(modelById(StudioMode::image, QStringLiteral("fluxfast")));
    }
    QCOMPARE(c.canGenerate(), expected);
    // generate() must agree with canGenerate(). It comes second because a successful start changes
    // the status.
    QCOMPARE(c.generate(), expected);
}

// Zoom moves to the next stop in the step's direction, starting from the scale shown, which need
// not be a stop: 0.31 goes in to 0.5 and 0.6 goes out to 0.5. Only the sign of the step matters,
// and zero counts as out. Past either end nothing is set. 1.9995 is treated as already at 2.0, so
// a scale a little off from rounding gets no tiny extra step.
void TestStudioComposer::zoomStops_data()
{
    QTest::addColumn<double>("current");
    QTest::addColumn<int>("step");
    QTest::addColumn<double>("expected"); // -1: zoom stays none
    QTest::newRow("in from 1.0") << 1.0 << 1 << 1.5;
    QTest::newRow("out from 0.25") << 0.25 << -1 << -1.0;
    QTest::newRow("out from 0.6") << 0.6 << -1 << 0.5;
    QTest::newRow("in from 2.0") << 2.0 << 1 << -1.0;
    QTest::newRow("in from 1.9995") << 1.9995 << 1 << -1.0;
    QTest::newRow("zero step zooms out") << 0.75 << 0 << 0.5;
    QTest::newRow("in from a fit of 0.31") << 0.31 << 1 << 0.5;
}

void TestStudioComposer::zoomStops()
{
    QFETCH(double, current);
    QFETCH(int, step);
    QFETCH(double, expected);
    StudioComposerController c;
    c.zoomBy(step, current);
    if (expected < 0)
        QVERIFY(!c.zoom());
    else
        QCOMPARE(c.zoom().value_or(-2), expected);
    // Sets 1.5 first, because several rows leave no zoom and zoomToFit() would then have nothing
    // to clear.
    c.zoomBy(1, 1.0);
    c.zoomToFit();
    QVERIFY(!c.zoom());
}

void TestStudioComposer::stageTogglesOnlyWhenCompleted()
{
    FakeStudioTimers timers;
    StudioComposerController c({}, timers);
    c.setMode(StudioMode::video); // vertical master
    // Before a run has completed there is no result to look at, so these four calls must change
    // nothing.
    c.toggleSafeZones();
    c.toggleMockup();
    c.toggleCompare();
    c.showRatio(StudioRatio::square);
    QVERIFY(!c.safeZones() && !c.mockup() && !c.compare());
    QCOMPARE(c.shownRatio(), StudioRatio::vertical);

    c.setPrompt(QStringLiteral("mug"));
    QVERIFY(c.generate());
    // Far enough ahead on the fake clock for the whole simulated run to finish in one call.
    timers.advance(60'000);
    QCOMPARE(c.status(), StudioJobStatus::completed);
    c.showRatio(StudioRatio::square);
    QCOMPARE(c.shownRatio(), StudioRatio::square);
    c.toggleCompare();
    QVERIFY(c.compare());
    // Compare is on and a zoom of 1.5 is set here, so the next toggle has something to clear.
    // Showing the safe zones moves the stage to the vertical ratio and drops both.
    c.zoomBy(1, 1.0);
    c.toggleSafeZones(); // the vertical master itself
    QVERIFY(c.safeZones());
    QCOMPARE(c.shownRatio(), StudioRatio::vertical);
    QVERIFY(!c.compare());
    QVERIFY(!c.zoom());
    c.toggleMockup();
    QVERIFY(c.mockup());
    // Video has 2 variants, and the step of -3 is clamped to leave 1.
    c.stepVariants(-3);
    c.toggleCompare(); // one variant: nothing to compare
    QVERIFY(!c.compare());
}

// Only one popover is open at a time. Setting the one already open closes it, and setting another
// replaces it. Changing to the library view closes it as well.
void TestStudioComposer::popover()
{
    StudioComposerController c;
    c.setPopover(StudioPopover::jobs);
    QCOMPARE(c.popover(), StudioPopover::jobs);
    c.setPopover(StudioPopover::jobs);
    QVERIFY(!c.popover());
    c.setPopover(StudioPopover::model);
    c.setPopover(StudioPopover::jobs);
    QCOMPARE(c.popover(), StudioPopover::jobs);
    c.showLibrary();
    QCOMPARE(c.view(), StudioView::library);
    QVERIFY(!c.popover());
    c.newCreative();
    QCOMPARE(c.view(), StudioView::composer);
}

QTEST_GUILESS_MAIN(TestStudioComposer)
#include "test_studio_composer.moc"
