// The placement board over a composer with a stand-in backend: what it counts and shows, the
// cuts it asks for (once per output and ratio), video runs, the variant and platform choices,
// reframing a card of the stage's run and of a library run, and what a card downloads.
#include "tests/features/studio/studio_composer_fakes.h"
#include "tests/features/studio/studio_contrast.h"

#include "src/design/theme/app_theme.h"
#include "src/features/studio/dialogs/studio_placement_board.h"
#include "src/features/studio/dialogs/studio_reframe_dialog.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/widgets/ds/ds_text.h"
#include "tests/features/studio/studio_test_metatypes.h"

#include <QApplication>
#include <QTest>

namespace {

// A finished run of `n` outputs in that status list; pictures at an address the safe fetch
// refuses at once, so nothing waits on a network.
StudioJob run(const QString &id, const QString &mode, const QString &ratio, const QStringList &statuses, QVariantMap brief = {})
{
    QVariantList outputs;
    const bool video = mode == QLatin1String("video") || mode == QLatin1String("animate");
    for (int i = 0; i < statuses.size(); ++i) {
        QVariantMap o{{"index", i}, {"status", statuses[i]}};
        if (statuses[i] == QLatin1String("succeeded")) {
            // The output keeps its place in `statuses` as its index, and only a succeeded one gets
            // an address, a content type and a size. A failed or blocked entry is just index and
            // status, so a test can leave gaps: {"succeeded", "failed", "succeeded"} gives
            // pictures at 0 and 2 only.
            o.insert("url", QStringLiteral("http://pictures.invalid/%1.%2").arg(i).arg(video ? "mp4" : "jpg"));
            o.insert("contentType", video ? "video/mp4" : "image/jpeg");
            // Every succeeded output says 1080 by 1350, whatever ratio the run has, so a 1:1 or
            // 9:16 run here still carries a 4:5 pixel size.
            o.insert("width", 1080);
            o.insert("height", 1350);
        }
        outputs << o;
    }
    // The run itself always reads as succeeded, even when no output did. That is what lets a test
    // open a finished run with nothing to show.
    QVariantMap data{{"status", "succeeded"}, {"mode", mode}, {"aspectRatio", ratio}, {"variants", statuses.size()}, {"outputs", outputs}};
    if (!brief.isEmpty())
        data.insert("brief", brief);
    // Going through the real reader means a key misspelt above would be lost or refused there, not
    // silently set on the record.
    return StudioJob::fromMap(id, data);
}

// Holds what one board needs to live: timers, backend, composer and a shown window. Members are
// destroyed in reverse order, so the timers and the backend outlast the composer built on them;
// keep them declared before it.
struct BoardRig {
    FakeStudioTimers timers;
    std::shared_ptr<FakeStudioBackend> backend = std::make_shared<FakeStudioBackend>();
    std::unique_ptr<StudioComposerController> c;
    QWidget window;
    // Becomes null by itself when the board is deleted, whether by a test, by closing, or by the
    // rig. Tests use that to see that a closed board is really gone.
    QPointer<StudioPlacementBoard> board;

    explicit BoardRig(const QStringList &selected = {})
    {
        // The address that the backend's answer to a cut request carries. A test may change
        // `prepared` later to make the next answer differ from the first.
        backend->prepared.url = QStringLiteral("http://pictures.invalid/cut.jpg");
        c = std::make_unique<StudioComposerController>(backend, timers);
        // An empty list leaves the composer's own default pick in place; it does not clear the
        // selection.
        if (!selected.isEmpty())
            select(selected);
        window.resize(1280, 820);
        window.show();
    }
    ~BoardRig()
    {
        // The board goes first, while the composer it was opened over is still usable. If the
        // board has already closed, the pointer is null and the delete does nothing.
        delete board.data();
        c->dispose();
    }
    void select(const QStringList &ids)
    {
        // Makes the selection exactly `ids` by toggling only the placements whose state differs.
        // With "stories" and "tt" selected and {"tt", "g_sq"} asked for, "stories" is switched
        // off, "g_sq" on, and "tt" is left alone. An id that the catalogue lacks is silently
        // ignored.
        for (const StudioPlacement &p : StudioCatalog::placements())
            if (c->selected().contains(p.id) != ids.contains(p.id))
                c->togglePlacement(p);
    }
    StudioPlacementBoard &open(std::optional<StudioJob> job = {}, const QString &brand = QStringLiteral("Acme"))
    {
        // Without a job the board shows the composer's run on the stage; with one it shows that
        // run instead. The rig tracks one board at a time, so a test that opens a second deletes
        // the first itself.
        board = studioShowPlacementBoard(&window, *c, brand, std::move(job));
        return *board;
    }
    QList<StudioPlacementCard *> cardsOf(const QString &placementId) const
    {
        // Searches the board's present cards on each call, so a test can ask again after a rebuild
        // instead of keeping an old pointer. An unknown or filtered-out placement gives an empty
        // list, whose value(0) is null.
        QList<StudioPlacementCard *> found;
        for (StudioPlacementCard *card : board->cards())
            if (card->placement().id == placementId)
                found << card;
        return found;
    }
};

} // namespace

// Most tests open a run in a fresh rig, then read the board's cards and cuts next to the reframe
// calls the backend recorded. Answers arrive through the event loop, hence the QTRY checks
// wherever a cut or a dialog is awaited.
class TestStudioPlacementBoard : public QObject {
    Q_OBJECT
private slots:
    void counts_data();
    void counts();
    void nothingFinished();
    void sharedCut();
    void failedCut();
    void storyBoxesUnderWhiteText_data();
    void storyBoxesUnderWhiteText();
    void videoRun();
    void variantAndPlatform();
    void reframeOnStage();
    void reframeLibraryRun();
    void libraryRunText();
    void helpers();
};

void TestStudioPlacementBoard::counts_data()
{
    // Each row is one mode and one exact selection, with the count line expected and whether any
    // card is shown. Placements that cannot take the mode stay selected but are not counted.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("count");
    QTest::addColumn<bool>("cards");

    // The composer's default pick without TikTok's video-only placement: 8 image placements.
    QTest::newRow("image default") << "image"
                                   << QStringList{"fb_feed", "fb_feed_v", "ig_feed", "ig_feed_v", "stories", "reels", "tt", "g_land", "g_sq"}
                                   << "8 placements \u00B7 2 platforms" << true;
    // One of each checks the singular wording of both halves of the line.
    QTest::newRow("one") << "image" << QStringList{"ig_feed"} << "1 placement \u00B7 1 platform" << true;
    // All three picks take images only, so a video run counts none of them and the board falls
    // back to its empty text.
    QTest::newRow("video with image-only picks") << "video" << QStringList{"g_land", "g_sq", "right"}
                                                 << "0 placements \u00B7 0 platforms" << false;
    // The reverse of the first row: "tt" counts for a video, while "g_sq" drops out.
    QTest::newRow("video takes tt") << "video" << QStringList{"tt", "g_sq"} << "1 placement \u00B7 1 platform" << true;
}

void TestStudioPlacementBoard::counts()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, selected);
    QFETCH(QString, count);
    QFETCH(bool, cards);
    BoardRig rig;
    rig.c->openRun(run(QStringLiteral("run-1"), mode, QStringLiteral("1:1"), {"succeeded", "succeeded"}));
    // Selecting after the run is opened makes the row's list the last word on the selection,
    // whatever opening a run does to it.
    rig.select(selected);
    StudioPlacementBoard &board = rig.open();
    QCOMPARE(board.countLine(), count);
    QCOMPARE(board.findChild<DsText *>(QStringLiteral("studio-board-count"))->text(), count);
    // Thumbnails follow the run's finished outputs and not the placements, so both are there even
    // in the row without cards.
    QCOMPARE(board.thumbnails().size(), 2);
    QCOMPARE(board.emptyText(), cards ? QString() : QStringLiteral("Pick placements in the panel on the right to see them here."));
    QCOMPARE(board.cards().isEmpty(), !cards);
    // One chip stands for all platforms and the rest for one platform each; with no placement
    // counted only the first remains.
    QCOMPARE(board.chips().size(), 1 + board.platforms().size());
}

void TestStudioPlacementBoard::nothingFinished()
{
    BoardRig rig({"ig_feed"});
    // A placement is selected, so the empty board can only come from the run, where neither output
    // succeeded. The hint is then to generate, not to pick placements, and no cut may be
    // requested.
    rig.c->openRun(run(QStringLiteral("run-1"), QStringLiteral("image"), QStringLiteral("1:1"), {"failed", "blocked"}));
    StudioPlacementBoard &board = rig.open();
    QVERIFY(board.emptyText().startsWith(QStringLiteral("Generate first")));
    QVERIFY(board.thumbnails().isEmpty());
    QVERIFY(board.cards().isEmpty());
    QVERIFY(rig.backend->reframes.isEmpty());
}

void TestStudioPlacementBoard::sharedCut()
{
    // Two 1:1 cards on a 4:5 master share one cut; the 4:5 cards show the output itself.
    BoardRig rig({"fb_feed", "ig_feed", "fb_feed_v", "ig_feed_v"});
    // Holds back the backend's answer until reframeGate opens, so the cards can be examined while
    // their cut is still pending.
    rig.backend->holdReframe = true;
    rig.c->openRun(run(QStringLiteral("run-1"), QStringLiteral("image"), QStringLiteral("4:5"), {"succeeded"}));
    StudioPlacementBoard &board = rig.open();
    QCOMPARE(board.cards().size(), 4);
    // Two cards need 1:1 and two need the run's own 4:5, yet one request goes out: the first 1:1
    // card asks and the second finds that cut already under way.
    QCOMPARE(rig.backend->reframes.size(), 1);
    QCOMPARE(rig.backend->reframes[0].runId, QStringLiteral("run-1"));
    QCOMPARE(rig.backend->reframes[0].ratio, StudioRatio::square);
    // A cut that the board asks for by itself carries neither a focus nor a reset. Only a reframe
    // by the user sends a focus.
    QVERIFY(!rig.backend->reframes[0].focus && !rig.backend->reframes[0].reset);
    for (const QString &id : {QStringLiteral("fb_feed"), QStringLiteral("ig_feed")}) {
        StudioPlacementCard *card = rig.cardsOf(id).value(0);
        // The key is the output's index and the ratio, here output 0 at 1:1. Equal keys are what
        // make the two cards share a cut.
        QCOMPARE(card->cutKey(), QStringLiteral("0|1:1"));
        QCOMPARE(card->art(), StudioPlacementCard::Art::pending);
        QCOMPARE(card->caption(), QStringLiteral("1:1 \u00B7 1080\u00D71080 \u00B7 smart crop"));
        QVERIFY(card->reframeButton());
    }
    StudioPlacementCard *master = rig.cardsOf(QStringLiteral("ig_feed_v")).value(0);
    QCOMPARE(master->art(), StudioPlacementCard::Art::output);
    // A card in the run's own ratio has no "smart crop" in its caption and no reframe button,
    // since nothing is cut for it.
    QCOMPARE(master->caption(), QStringLiteral("4:5 \u00B7 1080\u00D71350"));
    QVERIFY(!master->reframeButton());
    QCOMPARE(master->downloadButton()->options().tooltip, QStringLiteral("Download 1080\u00D71350"));

    // A rebuild (the platform filter) asks for nothing again.
    board.setPlatform(AdPlatform::meta);
    // Clearing the filter brings the 1:1 cards back under the same key, so they must pick up the
    // pending cut and not start another.
    board.setPlatform(std::nullopt);
    QCOMPARE(rig.backend->reframes.size(), 1);

    // The cut arrives; its picture cannot be fetched, so both cards show the failed box.
    emit rig.backend->reframeGate.opened();
    for (const QString &id : {QStringLiteral("fb_feed"), QStringLiteral("ig_feed")})
        QTRY_COMPARE(rig.cardsOf(id).value(0)->art(), StudioPlacementCard::Art::cutFailed);
    // The cut's state follows the request and the card's art follows the picture. The request was
    // answered, so the cut is ready although neither card could load its file.
    QCOMPARE(board.cutAt(QStringLiteral("0|1:1"))->state, StudioPlacementCut::State::ready);
}

void TestStudioPlacementBoard::failedCut()
{
    BoardRig rig({"ig_feed"});
    // The request itself fails here, so the card ends as `failed`; `cutFailed` is for a cut that
    // was made but whose picture did not load.
    rig.backend->reframeFailure = std::make_exception_ptr(StudioServiceException(QStringLiteral("No.")));
    rig.c->openRun(run(QStringLiteral("run-1"), QStringLiteral("image"), QStringLiteral("4:5"), {"succeeded"}));
    StudioPlacementBoard &board = rig.open();
    StudioPlacementCard *card = board.cards().value(0);
    QTRY_COMPARE(card->art(), StudioPlacementCard::Art::failed);
    // Reframing a failed cut does nothing, and nothing is asked again.
    card->reframeButton()->activate();
    // Gives a dialog that was queued to open the chance to appear, so that finding none below
    // means something.
    QCoreApplication::processEvents();
    QVERIFY(!board.findChild<StudioReframeDialog *>());
    QCOMPARE(rig.backend->reframes.size(), 1);
}

void TestStudioPlacementBoard::storyBoxesUnderWhiteText_data()
{
    // Both boxes, waiting and failed, are tried in both themes, since a box that took its colour
    // from the light theme would leave white text unreadable.
    QTest::addColumn<bool>("failed");
    QTest::addColumn<Brightness>("brightness");
    QTest::newRow("pending, light") << false << Brightness::Light;
    QTest::newRow("failed, light") << true << Brightness::Light;
    QTest::newRow("pending, dark") << false << Brightness::Dark;
    QTest::newRow("failed, dark") << true << Brightness::Dark;
}

// A story's progress bar and "Sponsored" are white over the art: while its cut is asked for, and
// when it failed, the box under them is dark enough for white text in either theme.
void TestStudioPlacementBoard::storyBoxesUnderWhiteText()
{
    QFETCH(bool, failed);
    QFETCH(Brightness, brightness);
    BoardRig rig({"stories"});
    // Either the request fails at once or its answer is held back, which pins the card to one of
    // the two boxes while it is measured.
    if (failed)
        rig.backend->reframeFailure = std::make_exception_ptr(StudioServiceException(QStringLiteral("No.")));
    else
        rig.backend->holdReframe = true;
    rig.c->openRun(run(QStringLiteral("run-1"), QStringLiteral("image"), QStringLiteral("4:5"), {"succeeded"}));
    StudioPlacementBoard &board = rig.open();
    // Pinned on the board itself, so the result does not depend on the theme of the machine that
    // runs the test.
    AppTheme::pinBrightness(&board, brightness);
    StudioPlacementCard *card = rig.cardsOf(QStringLiteral("stories")).value(0);
    QVERIFY(card);
    QCOMPARE(card->mockup(), StudioPlacementCard::Mockup::story);
    QTRY_COMPARE(card->art(), failed ? StudioPlacementCard::Art::failed : StudioPlacementCard::Art::pending);
    // The band of the story's chrome: the progress bar at the top, the avatar and "Sponsored".
    const auto darkestUnderWhite = [card] {
        // Measures what is really painted, not a theme colour, so gradients and anything drawn
        // over the box are included.
        const QImage art = card->artWidget()->grab().toImage();
        const qreal dpr = art.devicePixelRatio();
        // 21 is the contrast of black and white, the highest there is, so any real pixel can only
        // lower it. The result is set by the lightest pixel in the band.
        double worst = 21;
        for (int y = 6; y < 30; ++y)
            for (int x = 8; x < art.width() / dpr - 8; ++x)
                worst = std::min(worst, studioContrast(Qt::white, art.pixelColor(int(x * dpr), int(y * dpr))));
        return worst;
    };
    double worst = darkestUnderWhite();
    // 4.5 to 1 is the WCAG AA minimum for text of normal size.
    QVERIFY2(worst >= 4.5, qPrintable(QStringLiteral("white on the story's box: %1").arg(worst, 0, 'f', 2)));
    // A failed request has no held answer, so there is no second box to measure.
    if (failed)
        return;
    // The cut arrives and its picture cannot be fetched: the failed box, as dark.
    emit rig.backend->reframeGate.opened();
    QTRY_COMPARE(card->art(), StudioPlacementCard::Art::cutFailed);
    worst = darkestUnderWhite();
    QVERIFY2(worst >= 4.5, qPrintable(QStringLiteral("white on the story's failed picture: %1").arg(worst, 0, 'f', 2)));
}

void TestStudioPlacementBoard::videoRun()
{
    BoardRig rig;
    rig.c->openRun(run(QStringLiteral("run-v"), QStringLiteral("video"), QStringLiteral("9:16"), {"succeeded"}));
    // All four take a video, so each gets a card, and they differ in ratio so that fitted and
    // unfitted cards both occur.
    rig.select({"stories", "tt", "fb_feed", "li_vid"});
    StudioPlacementBoard &board = rig.open();
    QCOMPARE(board.cards().size(), 4);
    for (StudioPlacementCard *card : board.cards()) {
        QCOMPARE(card->art(), StudioPlacementCard::Art::output);
        // A video is never cut per ratio: each card plays the run's own file, so there is no cut
        // key, no reframe button and, below, no request to the backend.
        QVERIFY(!card->reframeButton());
        QVERIFY(card->cutKey().isEmpty());
        // The run is 9:16, so a 9:16 card shows the file as it is, and any other ratio has to say
        // that it is fitted.
        const bool master = card->placement().ratio == StudioRatio::vertical;
        QCOMPARE(card->caption().endsWith(QStringLiteral(" \u00B7 fitted")), !master);
        // For a video the run's file is the download for every ratio. An image gives a direct file
        // only in its own ratio, as helpers() checks.
        QCOMPARE(StudioPlacementBoard::directFile(card->output(), card->placement().ratio, board.master()),
                 std::optional<QString>(QStringLiteral("http://pictures.invalid/0.mp4")));
    }
    QCOMPARE(rig.cardsOf(QStringLiteral("stories")).value(0)->mockup(), StudioPlacementCard::Mockup::story);
    QCOMPARE(rig.cardsOf(QStringLiteral("fb_feed")).value(0)->mockup(), StudioPlacementCard::Mockup::feed);
    QVERIFY(rig.backend->reframes.isEmpty());
}

void TestStudioPlacementBoard::variantAndPlatform()
{
    BoardRig rig({"ig_feed_v", "g_sq", "g_land"});
    rig.c->openRun(run(QStringLiteral("run-1"), QStringLiteral("image"), QStringLiteral("4:5"), {"succeeded", "failed", "succeeded"}));
    rig.c->selectVariant(1); // did not succeed: the first finished variant shows
    StudioPlacementBoard &board = rig.open();
    // The board keeps the variant that was chosen, 1, and only what it shows falls back to output
    // 0.
    QCOMPARE(board.variant(), 1);
    QCOMPARE(board.shown()->index, 0);
    QCOMPARE(board.thumbnails().size(), 2);
    // Thumbnails skip the failed output, so position 1 holds output index 2. The label counts from
    // one over all outputs, which makes it "Variant 3".
    QCOMPARE(board.thumbnails()[1]->options().tooltip, QStringLiteral("Variant 3"));
    QCOMPARE(board.cards().value(0)->output().index, 0);

    board.thumbnails()[1]->activate();
    // The click must go by the output's index and not by the thumbnail's position, which would
    // point at the failed output 1.
    QCOMPARE(board.shown()->index, 2);
    for (StudioPlacementCard *card : board.cards())
        QCOMPARE(card->output().index, 2);
    QCOMPARE(rig.cardsOf(QStringLiteral("g_land")).value(0)->mockup(), StudioPlacementCard::Mockup::display);

    // A platform chip keeps its section only; the counts stay.
    QCOMPARE(board.chips().size(), 3);
    // Chip 0 is for all platforms, so with Meta and Google selected the Google chip is the third.
    board.chips()[2]->activate(); // Google Ads
    QCOMPARE(board.platform(), std::optional<AdPlatform>(AdPlatform::google));
    QCOMPARE(board.cards().size(), 2);
    for (StudioPlacementCard *card : board.cards())
        QCOMPARE(card->placement().platform, AdPlatform::google);
    // The filter hides cards but not placements: two cards are left while the line still counts
    // all three.
    QCOMPARE(board.countLine(), QStringLiteral("3 placements \u00B7 2 platforms"));
    board.chips()[0]->activate();
    QCOMPARE(board.cards().size(), 3);

    board.closeButton()->activate();
    // Closing deletes the board later, from the event loop, so the test waits for the pointer to
    // clear. The `board` reference must not be used after this.
    QTRY_VERIFY(!rig.board);
}

void TestStudioPlacementBoard::reframeOnStage()
{
    BoardRig rig({"ig_feed"});
    rig.c->openRun(run(QStringLiteral("run-1"), QStringLiteral("image"), QStringLiteral("4:5"), {"succeeded"}));
    StudioPlacementBoard &board = rig.open();
    QVERIFY(board.onStage());
    StudioPlacementCard *card = board.cards().value(0);
    // The first, automatic cut has to land before reframing; it also uses up the first answer, so
    // the changes to `prepared` below affect only the second request.
    QTRY_COMPARE(board.cutAt(card->cutKey())->state, StudioPlacementCut::State::ready);
    QCOMPARE(card->reframeButton()->options().tooltip, QStringLiteral("Reframe for Instagram Feed"));

    rig.backend->prepared.url = QStringLiteral("http://pictures.invalid/cut-2.jpg");
    // Deliberately not the centre that the dialog starts from, so finding 0.3, 0.6 on the stage
    // later proves that it came from the backend's answer.
    rig.backend->prepared.focus = StudioFocus{0.3, 0.6};
    rig.backend->prepared.framed = true;
    card->reframeButton()->activate();
    StudioReframeDialog *dialog = nullptr;
    // The dialog may open a turn of the event loop later; the assignment inside the condition
    // repeats the search until it is found.
    QTRY_VERIFY((dialog = board.findChild<StudioReframeDialog *>()));
    QCOMPARE(dialog->title(), QStringLiteral("Reframe for 1:1"));
    QCOMPARE(dialog->focus(), (StudioFocus{0.5, 0.5})); // the cut had no focus: the centre
    dialog->save(false);
    // Saving replaces the cut under the same key, so every card that shares it gets the new
    // picture.
    QTRY_COMPARE(board.cutAt(QStringLiteral("0|1:1"))->prepared.url, QStringLiteral("http://pictures.invalid/cut-2.jpg"));
    // One automatic request and one from the dialog; the second names the same run and carries a
    // focus.
    QCOMPARE(rig.backend->reframes.size(), 2);
    QCOMPARE(rig.backend->reframes[1].runId, QStringLiteral("run-1"));
    QVERIFY(rig.backend->reframes[1].focus);
    // The stage shows the same framing.
    QCOMPARE(rig.c->focusFor(0, StudioRatio::square), std::optional<StudioFocus>(StudioFocus{0.3, 0.6}));
    QCOMPARE(card->art() == StudioPlacementCard::Art::pending, false);
}

void TestStudioPlacementBoard::reframeLibraryRun()
{
    BoardRig rig({"ig_feed"});
    // The stage holds a different run, with another id and ratio, so any mix-up between the two
    // shows in the checks below.
    rig.c->openRun(run(QStringLiteral("run-stage"), QStringLiteral("image"), QStringLiteral("1:1"), {"succeeded"}));
    StudioPlacementBoard &board = rig.open(run(QStringLiteral("run-lib"), QStringLiteral("image"), QStringLiteral("4:5"), {"succeeded"}));
    QVERIFY(!board.onStage());
    // The ratio cards are compared with is that of the run given to the board, 4:5, not the 1:1 of
    // the stage.
    QCOMPARE(board.master(), StudioRatio::portrait);
    StudioPlacementCard *card = board.cards().value(0);
    QVERIFY(card->reframeButton());
    QTRY_COMPARE(board.cutAt(card->cutKey())->state, StudioPlacementCut::State::ready);
    // Only the second answer carries a focus, so waiting for one below tells the reframed cut from
    // the automatic one, which has the same address.
    rig.backend->prepared.focus = StudioFocus{0.2, 0.2};
    card->reframeButton()->activate();
    StudioReframeDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = board.findChild<StudioReframeDialog *>()));
    dialog->save(false);
    QTRY_COMPARE(rig.backend->reframes.size(), 2);
    QTRY_VERIFY(board.cutAt(QStringLiteral("0|1:1"))->prepared.focus);
    // Both the automatic cut and the reframe must name the library run; a request for "run-stage"
    // would change the wrong picture.
    for (const auto &call : rig.backend->reframes)
        QCOMPARE(call.runId, QStringLiteral("run-lib"));
    QVERIFY(!rig.c->focusFor(0, StudioRatio::square)); // the stage's run is not touched

    // 1.91:1 of a 4:5 picture is extended, not cut: there is no framing to offer.
    BoardRig wide({"right"});
    StudioPlacementBoard &extended = wide.open(run(QStringLiteral("run-lib"), QStringLiteral("image"), QStringLiteral("4:5"), {"succeeded"}));
    QVERIFY(extended.cards().value(0));
    QCOMPARE(extended.cards().value(0)->placement().ratio, StudioRatio::link);
    QVERIFY(!extended.cards().value(0)->reframeButton());
}

void TestStudioPlacementBoard::libraryRunText()
{
    // Another run's overlay comes from its brief; the call to action is always the composer's.
    BoardRig rig({"ig_feed"});
    rig.c->update([](StudioComposerController &s) { s.cta = QStringLiteral("Learn more"); });
    // The brief has a headline and no layer of its own, so the layer expected below has to be
    // built from the headline.
    const QVariantMap brief{{"copy", QVariantMap{{"headline", "Winter drop"}}}};
    StudioPlacementBoard &board = rig.open(run(QStringLiteral("run-lib"), QStringLiteral("image"), QStringLiteral("1:1"), {"succeeded"}, brief));
    QCOMPARE(board.headline(), QStringLiteral("Winter drop"));
    QVERIFY(board.layer());
    QCOMPARE(board.layer()->headline, QStringLiteral("Winter drop"));
    QCOMPARE(board.cta(), QStringLiteral("Learn more"));
    // Deleted before the second board opens, because open() overwrites the rig's only pointer to
    // it.
    delete rig.board.data();

    StudioPlacementBoard &plain = rig.open(run(QStringLiteral("run-2"), QStringLiteral("image"), QStringLiteral("1:1"), {"succeeded"}));
    // A run without a brief gets no overlay and an empty headline, and nothing is left over from
    // the run shown before.
    QVERIFY(!plain.layer());
    QCOMPARE(plain.headline(), QString());
}

void TestStudioPlacementBoard::helpers()
{
    // The avatar letter comes from the client's name, never its id; "A" without one.
    QCOMPARE(StudioPlacementBoard::avatarLetter(QStringLiteral("zeta foods")), QStringLiteral("Z"));
    // Leading spaces are skipped before the letter is taken, and the capital is made for accented
    // letters too.
    QCOMPARE(StudioPlacementBoard::avatarLetter(QStringLiteral("  émile")), QStringLiteral("\u00C9"));
    QCOMPARE(StudioPlacementBoard::avatarLetter(QString()), QStringLiteral("A"));
    // This character takes two UTF-16 units; taking only the first QChar would leave half of it,
    // which cannot be drawn.
    QCOMPARE(StudioPlacementBoard::avatarLetter(QStringLiteral("\U0001F600 shop")), QStringLiteral("\U0001F600"));

    // Tall cards are narrow and landscape ones wide, with one width shared by both landscape
    // ratios.
    QCOMPARE(StudioPlacementBoard::cardWidth(StudioRatio::vertical), 180);
    QCOMPARE(StudioPlacementBoard::cardWidth(StudioRatio::link), 300);
    QCOMPARE(StudioPlacementBoard::cardWidth(StudioRatio::wide), 300);
    QCOMPARE(StudioPlacementBoard::cardWidth(StudioRatio::pin), 230);

    // The master card downloads the saved composite (with its text) when there is one.
    StudioJobOutput output;
    output.status = QStringLiteral("succeeded");
    output.url = QStringLiteral("https://example.com/0.jpg");
    output.contentType = QStringLiteral("image/jpeg");
    QCOMPARE(StudioPlacementBoard::directFile(output, StudioRatio::square, StudioRatio::square), std::optional<QString>(*output.url));
    output.compositeUrl = QStringLiteral("https://example.com/0-text.jpg");
    QCOMPARE(StudioPlacementBoard::directFile(output, StudioRatio::square, StudioRatio::square), output.compositeUrl);
    // An image in another ratio has no ready file, so the caller gets nothing here, even though a
    // composite exists for the run's own ratio.
    QCOMPARE(StudioPlacementBoard::directFile(output, StudioRatio::portrait, StudioRatio::square), std::nullopt);

    // A download's name states the file's own size (a 288 × 360 cut for a 1080 × 1350 placement),
    // and no size when the file's is not known.
    QCOMPARE(StudioPlacementBoard::downloadStem(1, 288, 360), QStringLiteral("creative-v2-288x360"));
    // The index counts from zero and the name from one, so output 0 is "v1".
    QCOMPARE(StudioPlacementBoard::downloadStem(0, 1080, 1080), QStringLiteral("creative-v1-1080x1080"));
    // One missing side drops the whole size, so a name never carries half of one.
    QCOMPARE(StudioPlacementBoard::downloadStem(0, std::nullopt, 1350), QStringLiteral("creative-v1"));
    // A size of zero is treated as not known, the same as a missing one.
    QCOMPARE(StudioPlacementBoard::downloadStem(3, 0, 0), QStringLiteral("creative-v4"));
}

// The board is made of widgets, so the test needs the full QApplication that this macro sets up.
QTEST_MAIN(TestStudioPlacementBoard)
#include "test_studio_placement_board.moc"
