// The composer's framing of outputs in other ratios, its text and composites, with a stand-in
// backend.
#include "tests/features/studio/studio_composer_fakes.h"

#include "src/features/studio/render/studio_composite_renderer.h"

#include <QTest>

namespace {

// A finished run with an image (0), a video (1) and an output still generating (2); output 0
// has a 1:1 cut whose focus the user saved. The master is 4:5.
StudioJob finishedFramingRun(const QString &id)
{
    // The renditions are keyed by ratio with an x, "1x1", while aspectRatio is written with a
    // colon. The tests compare against this saved focus, x 0.3, and its framed flag.
    const QVariantList outputs{
        QVariantMap{{"index", 0}, {"status", "succeeded"}, {"url", "https://example.com/0.jpg"}, {"contentType", "image/jpeg"},
                    {"renditions", QVariantMap{{"1x1", QVariantMap{{"url", "https://example.com/0-1x1.jpg"},
                                                                   {"focus", QVariantMap{{"x", 0.3}, {"y", 0.4}}},
                                                                   {"framed", true}}}}}},
        QVariantMap{{"index", 1}, {"status", "succeeded"}, {"url", "https://example.com/1.mp4"}, {"contentType", "video/mp4"}},
        QVariantMap{{"index", 2}, {"status", "starting"}},
    };
    // The status is partial although output 2 is still starting. The tests treat such a run as
    // finished: opening it starts no watch until something is saved.
    return StudioJob::fromMap(id, {{"status", "partial"}, {"mode", "image"}, {"aspectRatio", "4:5"}, {"variants", 3}, {"outputs", outputs}});
}

// Members are built in the order declared and destroyed in reverse. The backend and the timers
// have to come before the controller, which is built from both and goes away first.
struct Rig {
    FakeStudioTimers timers;
    std::shared_ptr<FakeStudioBackend> backend = std::make_shared<FakeStudioBackend>();
    StudioComposerController c{backend, timers};

    // Only the address of the prepared cut is set. A test that needs the answer to carry a focus
    // sets prepared.focus itself before the answer is given.
    Rig()
    {
        backend->prepared.url = QStringLiteral("https://example.com/cut.jpg");
        c.openRun(finishedFramingRun(QStringLiteral("run-1")));
    }
    // Saving with copy needs both the overlay switched on and some text, so this sets the two
    // together. The spaces around the headline are part of the input.
    void withText()
    {
        c.update([](StudioComposerController &s) { s.copyOn = true; });
        c.editText([](const StudioTextLayer &l) { return l.copyWith({.headline = QStringLiteral("  Spring sale  ")}); });
    }
};

// Ignores the output and answers at once. The bytes are no real picture, which is enough here as
// the tests only look at what the controller asks and reports.
QCoro::Task<QByteArray> renderBytes(StudioJobOutput)
{
    co_return QByteArray("jpeg bytes");
}

// The co_return after the rethrow is never reached, but it makes this function a coroutine.
// Without it the exception would leave the call itself instead of travelling through the task to
// whoever awaits it.
QCoro::Task<QByteArray> renderFailing(std::exception_ptr failure, StudioJobOutput)
{
    std::rethrow_exception(failure);
    co_return QByteArray();
}

} // namespace

// Each test builds its own controller, so no run, focus or error carries over from one to the
// next. A slot ending in _data supplies the rows of the slot with the same name.
class TestStudioFraming : public QObject {
    Q_OBJECT
private slots:
    void canReframe_data();
    void canReframe();
    void ensureCutOnce();
    void ensureCutAgainAfterFailure();
    void extendAsksNothing();
    void commitAndReset();
    void frameFailures_data();
    void frameFailures();
    void canSaveWithCopy();
    void saveWithCopy();
    void saveFailures_data();
    void saveFailures();
    void textMoves();
};

// The master is 4:5, or 0.8. Both 9:16 (0.5625) and 1:1 (1.0) count as cuts, while 16:9 (1.78) and
// 1.91:1 are extended, so being wider than the master does not alone rule out a cut.
void TestStudioFraming::canReframe_data()
{
    QTest::addColumn<bool>("offline");
    QTest::addColumn<int>("index");
    QTest::addColumn<StudioRatio>("ratio");
    QTest::addColumn<bool>("expected");
    QTest::newRow("image, cut to 9:16") << false << 0 << StudioRatio::vertical << true;
    QTest::newRow("image, cut to 1:1") << false << 0 << StudioRatio::square << true;
    QTest::newRow("image, extended to 16:9") << false << 0 << StudioRatio::wide << false;
    QTest::newRow("image, extended to 1.91:1") << false << 0 << StudioRatio::link << false;
    QTest::newRow("master ratio") << false << 0 << StudioRatio::portrait << false;
    QTest::newRow("video output") << false << 1 << StudioRatio::vertical << false;
    QTest::newRow("still generating") << false << 2 << StudioRatio::vertical << false;
    QTest::newRow("no such output") << false << 7 << StudioRatio::vertical << false;
    // Same output and ratio as the first row, with the opposite answer: the missing backend alone
    // makes the difference.
    QTest::newRow("offline") << true << 0 << StudioRatio::vertical << false;
}

void TestStudioFraming::canReframe()
{
    QFETCH(bool, offline);
    QFETCH(int, index);
    QFETCH(StudioRatio, ratio);
    QFETCH(bool, expected);
    // A controller built without a backend can still open a run, so the refusal comes from the
    // backend and not from a missing output.
    if (offline) {
        StudioComposerController c;
        c.openRun(finishedFramingRun(QStringLiteral("run-1")));
        QCOMPARE(c.canReframe(index, ratio), expected);
        return;
    }
    Rig rig;
    QCOMPARE(rig.c.canReframe(index, ratio), expected);
    // Closing the run has to turn even the rows that expected true into false.
    rig.c.newCreative();
    QVERIFY(!rig.c.canReframe(index, ratio)); // no run
}

void TestStudioFraming::ensureCutOnce()
{
    Rig rig;
    // The answer is held back until the gate opens, so the test can ask again while the first
    // request is still on its way.
    rig.backend->holdReframe = true;
    rig.c.ensureCut(0, StudioRatio::square); // the document's rendition has a focus
    rig.c.dragFocus(0, StudioRatio::pin, StudioFocus{0.1, 0.1});
    rig.c.ensureCut(0, StudioRatio::pin); // a dragged focus is known too
    QCOMPARE(rig.backend->reframes.size(), 0);
    QCOMPARE(rig.c.focusFor(0, StudioRatio::square)->x, 0.3);
    QVERIFY(rig.c.isFramed(0, StudioRatio::square));
    QVERIFY(!rig.c.isFramed(0, StudioRatio::vertical));

    rig.c.ensureCut(0, StudioRatio::vertical);
    // Sent while the first request is unanswered and no focus is known yet. The count stays at one
    // only if the controller remembers cuts it is waiting for.
    rig.c.ensureCut(0, StudioRatio::vertical);
    QCOMPARE(rig.backend->reframes.size(), 1);
    const FakeStudioBackend::Reframe sent = rig.backend->reframes.first();
    QCOMPARE(sent.runId, QStringLiteral("run-1"));
    // An automatic cut carries neither a focus nor a reset. That sets it apart from commitFocus,
    // which sends the dragged focus, and resetFocus, which sends the reset flag.
    QVERIFY(!sent.focus && !sent.reset);
    // Set before the gate opens, so that the held answer brings this focus.
    rig.backend->prepared.focus = StudioFocus{0.5, 0.2};
    emit rig.backend->reframeGate.opened();
    QVERIFY(waitUntil([&] { return rig.c.focusFor(0, StudioRatio::vertical).has_value(); }));
    QCOMPARE(rig.c.focusFor(0, StudioRatio::vertical)->y, 0.2);
    // The answer has arrived, so now the known cut, not a pending request, has to stop another
    // one.
    rig.c.ensureCut(0, StudioRatio::vertical);
    QCOMPARE(rig.backend->reframes.size(), 1);
}

void TestStudioFraming::ensureCutAgainAfterFailure()
{
    Rig rig;
    rig.backend->reframeFailure = std::make_exception_ptr(StudioServiceException(QStringLiteral("Studio is unavailable right now.")));
    rig.c.ensureCut(0, StudioRatio::vertical);
    QVERIFY(waitUntil([] { return true; }));
    QVERIFY(!rig.c.error()); // silent
    // The second failure is of a different type. Both kinds have to clear the pending mark, or the
    // next ensureCut would be swallowed.
    rig.backend->reframeFailure = std::make_exception_ptr(std::runtime_error("reply was not a map"));
    rig.c.ensureCut(0, StudioRatio::vertical);
    QVERIFY(waitUntil([] { return true; }));
    rig.backend->reframeFailure = nullptr;
    rig.c.ensureCut(0, StudioRatio::vertical);
    // Two failed requests and one that succeeded: a failure does not count as a cut made.
    QCOMPARE(rig.backend->reframes.size(), 3);
    // A cut without a focus is still made once.
    rig.c.ensureCut(0, StudioRatio::vertical);
    // The prepared answer has no focus here, so the controller cannot rely on focusFor to tell
    // that the cut exists.
    QCOMPARE(rig.backend->reframes.size(), 3);
}

void TestStudioFraming::extendAsksNothing()
{
    // 16:9 of a 4:5 picture is an extend rendition: nothing to cut, so nothing to frame or save.
    Rig rig;
    rig.c.ensureCut(0, StudioRatio::wide);
    // The drag comes first so that the commit below would have something to send for a ratio that
    // is cut. With no drag, an empty request list would prove nothing about extending.
    rig.c.dragFocus(0, StudioRatio::wide, StudioFocus{0.2, 0.5});
    rig.c.commitFocus(0, StudioRatio::wide);
    rig.c.resetFocus(0, StudioRatio::wide);
    rig.c.ensureCut(0, StudioRatio::wide);
    QVERIFY(!rig.c.savingFrame());
    QCOMPARE(rig.backend->reframes.size(), 0);
    QVERIFY(!rig.c.error());
}

void TestStudioFraming::commitAndReset()
{
    Rig rig;
    QCOMPARE(rig.backend->liveWatches(), 0); // a finished run, opened as the library opens one
    rig.c.commitFocus(0, StudioRatio::square); // only the document's focus: nothing to save
    QCOMPARE(rig.backend->reframes.size(), 0);

    // Sent as 0.7 and answered with 0.69: the focus shown afterwards is the one in the answer, not
    // the one dragged.
    rig.c.dragFocus(0, StudioRatio::square, StudioFocus{0.7, 0.6});
    rig.backend->prepared.focus = StudioFocus{0.69, 0.6};
    rig.c.commitFocus(0, StudioRatio::square);
    QVERIFY(waitUntil([&] { return !rig.c.savingFrame(); }));
    QCOMPARE(rig.backend->reframes.size(), 1);
    QCOMPARE(rig.backend->reframes.first().focus->x, 0.7);
    QCOMPARE(rig.c.focusFor(0, StudioRatio::square)->x, 0.69); // the server's

    // The run came from the library (finished, not followed): what the hint reads follows each
    // answer at once, and the run's document is followed from then on.
    QVERIFY(!rig.c.isFramed(0, StudioRatio::vertical));
    // The document has no 9:16 rendition and no new document is sent to the controller, so
    // isFramed can turn true only through the answer to the save.
    rig.c.dragFocus(0, StudioRatio::vertical, StudioFocus{0.2, 0.5});
    rig.backend->prepared.focus = StudioFocus{0.2, 0.5};
    rig.c.commitFocus(0, StudioRatio::vertical);
    QVERIFY(waitUntil([&] { return !rig.c.savingFrame(); }));
    QVERIFY(rig.c.isFramed(0, StudioRatio::vertical));
    // Two saves have been answered by now, and still a single watch is open.
    QCOMPARE(rig.backend->liveWatches(), 1);

    // The opened document still says that the 1:1 cut is framed at 0.3. After the reset the answer
    // has to win over it, both for the focus and for the framed state.
    rig.backend->prepared.focus = StudioFocus{0.5, 0.5};
    rig.c.resetFocus(0, StudioRatio::square);
    QVERIFY(waitUntil([&] { return !rig.c.savingFrame(); }));
    QVERIFY(rig.backend->reframes.last().reset);
    QCOMPARE(rig.c.focusFor(0, StudioRatio::square)->x, 0.5);
    QVERIFY(!rig.c.isFramed(0, StudioRatio::square)); // "Back to the smart crop" reads as the smart crop
    rig.c.resetFocus(0, StudioRatio::portrait); // the master: nothing
    // The three are the 1:1 commit, the 9:16 commit and the 1:1 reset. Resetting the master's own
    // ratio adds none.
    QCOMPARE(rig.backend->reframes.size(), 3);
}

// A StudioServiceException carries a sentence for the user, which is shown as it is. The text of
// other exceptions is technical, so a general sentence replaces it.
void TestStudioFraming::frameFailures_data()
{
    QTest::addColumn<std::exception_ptr>("failure");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("studio") << std::make_exception_ptr(StudioServiceException(QStringLiteral("This output can\u2019t be cut.")))
                            << "This output can\u2019t be cut.";
    QTest::newRow("anything else") << std::make_exception_ptr(std::runtime_error("\"url\" should be a text"))
                                   << "Couldn\u2019t save the framing. Try again in a moment.";
}

void TestStudioFraming::frameFailures()
{
    QFETCH(std::exception_ptr, failure);
    QFETCH(QString, sentence);
    Rig rig;
    rig.backend->reframeFailure = failure;
    // A commit without a dragged focus sends nothing, so the drag is what makes the failure
    // happen.
    rig.c.dragFocus(0, StudioRatio::vertical, StudioFocus{0.2, 0.8});
    rig.c.commitFocus(0, StudioRatio::vertical);
    QVERIFY(waitUntil([&] { return !rig.c.savingFrame(); }));
    QCOMPARE(rig.c.error().value_or(QString()), sentence);
    QCOMPARE(rig.c.focusFor(0, StudioRatio::vertical)->x, 0.2); // the dragged focus stays
}

void TestStudioFraming::canSaveWithCopy()
{
    Rig rig;
    QVERIFY(!rig.c.canSaveWithCopy()); // overlay off
    rig.c.update([](StudioComposerController &s) { s.copyOn = true; });
    QVERIFY(!rig.c.canSaveWithCopy()); // headline, sub line and badge all blank
    // One filled field of the layer is enough, here the badge with the headline and sub line still
    // blank.
    rig.c.editText([](const StudioTextLayer &l) { return l.copyWith({.badge = QStringLiteral("New")}); });
    QVERIFY(rig.c.canSaveWithCopy());
    QVERIFY(rig.c.canAddToCampaign());
    rig.c.selectVariant(1); // the video
    QVERIFY(!rig.c.canSaveWithCopy());
    QVERIFY(rig.c.canAddToCampaign());
    rig.c.selectVariant(2); // not made yet
    QVERIFY(!rig.c.canAddToCampaign());

    // The overlay, the text and a finished image are all in place, so only the missing backend can
    // refuse.
    StudioComposerController offline;
    offline.openRun(finishedFramingRun(QStringLiteral("run-1")));
    offline.update([](StudioComposerController &s) { s.copyOn = true; });
    offline.editText([](const StudioTextLayer &l) { return l.copyWith({.headline = QStringLiteral("Sale")}); });
    QVERIFY(!offline.canSaveWithCopy());
    QVERIFY(!offline.canAddToCampaign());
}

void TestStudioFraming::saveWithCopy()
{
    Rig rig;
    rig.withText();
    QCOMPARE(rig.backend->liveWatches(), 0); // a finished run opened from the library
    // Empty until the task ends, so an unfinished save is not mistaken for one that returned
    // false.
    std::optional<bool> saved;
    storeResult(rig.c.saveWithCopy(&renderBytes), &saved);
    QVERIFY(waitUntil([&] { return saved.has_value(); }));
    QVERIFY(*saved);
    QVERIFY(!rig.c.savingCopy());
    QCOMPARE(rig.backend->composites, 1);
    // The run's master is 4:5, so the key has to be that of the layer as laid out for portrait.
    QCOMPARE(rig.backend->compositeLayerKey, rig.c.layer().keyFor(StudioRatio::portrait));
    QCOMPARE(rig.backend->liveWatches(), 1); // followed again, so the composite arrives
    // The document goes out through the fake's watch. Seeing its composite in outputFor proves
    // that the new watch feeds the controller.
    StudioJob withComposite = finishedFramingRun(QStringLiteral("run-1"));
    withComposite.outputs[0].compositeUrl = QStringLiteral("https://example.com/composite.jpg");
    rig.backend->emitJob(withComposite);
    QCOMPARE(rig.c.outputFor(0)->compositeUrl.value_or(QString()), QStringLiteral("https://example.com/composite.jpg"));
}

// A failure can arise while drawing the picture or while storing it, which inRender selects. A
// service sentence stands alone, a StudioRenderError is added after a colon, and other exceptions
// give only the general sentence.
void TestStudioFraming::saveFailures_data()
{
    QTest::addColumn<bool>("inRender");
    QTest::addColumn<std::exception_ptr>("failure");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("studio") << false
                            << std::make_exception_ptr(StudioServiceException(StudioService::compositeNotConfirmedSentence()))
                            << StudioService::compositeNotConfirmedSentence();
    QTest::newRow("render") << true << std::make_exception_ptr(StudioRenderError(QStringLiteral("Couldn\u2019t download the image (404).")))
                            << "Couldn\u2019t save the creative: Couldn\u2019t download the image (404).";
    QTest::newRow("anything else in the render") << true << std::make_exception_ptr(std::bad_alloc())
                                                 << "Couldn\u2019t save the creative.";
    QTest::newRow("anything else in the save") << false << std::make_exception_ptr(std::runtime_error("\"url\" should be a text"))
                                               << "Couldn\u2019t save the creative.";
}

void TestStudioFraming::saveFailures()
{
    QFETCH(bool, inRender);
    QFETCH(std::exception_ptr, failure);
    QFETCH(QString, sentence);
    Rig rig;
    rig.withText();
    StudioComposerController::RenderFunction render = &renderBytes;
    // Exactly one of the two steps fails in each row; the other keeps its working default.
    if (inRender)
        render = [failure](StudioJobOutput output) { return renderFailing(failure, std::move(output)); };
    else
        rig.backend->compositeFailure = failure;
    std::optional<bool> saved;
    storeResult(rig.c.saveWithCopy(render), &saved);
    QVERIFY(waitUntil([&] { return saved.has_value(); }));
    QVERIFY(!*saved);
    QCOMPARE(rig.c.error().value_or(QString()), sentence);
    QVERIFY(!rig.c.savingCopy());
    // The saving flag is cleared and the text is kept, so the same save can be started again.
    QVERIFY(rig.c.canSaveWithCopy()); // ready to try again
}

void TestStudioFraming::textMoves()
{
    // No backend and no run: moving and editing text works on the controller's own layer.
    StudioComposerController c;
    c.moveText(StudioRatio::vertical, QPointF(0.2, 0.7));
    QCOMPARE(c.layer().anchorFor(StudioRatio::vertical), QPointF(0.2, 0.7));
    QVERIFY(c.layer().anchorFor(StudioRatio::square) != QPointF(0.2, 0.7));
    c.update([](StudioComposerController &s) { s.copyOn = true; });
    c.editText([](const StudioTextLayer &l) { return l.copyWith({.headline = QStringLiteral(" Sale ")}); });
    QCOMPARE(c.request().headline.value_or(QString()), QStringLiteral("Sale"));
    // The fallback "none" tells a missing value from an empty one. The comparison passes only if
    // cta is present and empty.
    QCOMPARE(c.request().cta.value_or(QStringLiteral("none")), QString());
    QVERIFY(c.request().layer.has_value());
}

QTEST_GUILESS_MAIN(TestStudioFraming)
#include "test_studio_framing.moc"
