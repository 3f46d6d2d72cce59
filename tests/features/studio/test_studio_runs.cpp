// The composer's runs with a stand-in backend and a hand-moved clock: starting, following,
// finishing, failing, opening, leaving, the offline simulation and destruction mid-run.
#include "tests/features/studio/studio_composer_fakes.h"

#include "src/features/studio/models/studio_read.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A controller wired to a fake backend and a clock that moves only when a test advances it. The
// order of the fields matters: members are destroyed in reverse, so the controller goes first
// while its timers and backend still exist. The backend is shared, so a test can still inspect it
// after resetting the controller.
struct RunsRig {
    FakeStudioTimers timers;
    std::shared_ptr<FakeStudioBackend> backend = std::make_shared<FakeStudioBackend>();
    std::unique_ptr<StudioComposerController> c = std::make_unique<StudioComposerController>(backend, timers);

    RunsRig() { c->setPrompt(QStringLiteral("a ceramic mug on linen")); }

    // Starts a run and waits until its id is known.
    bool start()
    {
        // Gives false when `generate` refuses and also when the start fails, since `starting` ends
        // in both cases and only a successful start leaves a run id.
        return c->generate() && waitUntil([this] { return !c->starting(); }) && c->runId();
    }
};

QList<QPair<QString, QString>> outputsOf(const QStringList &props)
{
    // "succeeded", or "failed:<error>" / "blocked:<error>"
    QList<QPair<QString, QString>> list;
    for (const QString &s : props) {
        // Only the first colon splits, so an error text may contain colons itself. "failed:x"
        // becomes the pair failed and x; "succeeded" has no colon and gets an empty error.
        const qsizetype colon = s.indexOf(u':');
        list << qMakePair(s.left(colon < 0 ? s.size() : colon), colon < 0 ? QString() : s.mid(colon + 1));
    }
    return list;
}

} // namespace

class TestStudioRuns : public QObject {
    Q_OBJECT
private slots:
    void offlineRun_data();
    void offlineRun();
    void offlineGenerateRestarts();
    void remoteRunFollowsItsDocument();
    void finishedDocument_data();
    void finishedDocument();
    void laterDocumentKeepsSelection();
    void failedStart_data();
    void failedStart();
    void oneRunInFlight();
    void streamAndPollingFailures();
    void newRunForgetsFramingOfTheLast();
    void leftRunDocumentIsIgnored();
    void openRun();
    void newCreativeKeepsSettings();
    void destroyedWhileStarting();
    void destroyedWhileRunning();
    void lineageIds();
    void brandKitStream();
};

void TestStudioRuns::offlineRun_data()
{
    QTest::addColumn<StudioMode>("mode");
    QTest::addColumn<int>("renditions");
    // The row names list the formats the count stands for: a video has no 1.91:1 cut and so ends
    // one rendition earlier.
    QTest::newRow("image: 1:1, 4:5, 9:16, 1.91:1") << StudioMode::image << 4;
    QTest::newRow("video: 1:1, 4:5, 9:16") << StudioMode::video << 3;
}

void TestStudioRuns::offlineRun()
{
    QFETCH(StudioMode, mode);
    QFETCH(int, renditions);
    FakeStudioTimers timers;
    // Without a backend the controller plays the run through on its timers alone, so the whole
    // course can be checked to the millisecond.
    StudioComposerController c({}, timers);
    c.setMode(mode);
    c.setPrompt(QStringLiteral("a ceramic mug"));
    QCOMPARE(c.quote().renditions.size(), renditions);
    QVERIFY(c.generate());
    QCOMPARE(c.status(), StudioJobStatus::generating);
    // The progress moves in steps of 110 ms. After 45 steps, 4950 ms, it is still short of 100;
    // the 46th, at 5060 ms, fills it and switches to adapting.
    timers.advance(45 * 110);
    QCOMPARE(c.status(), StudioJobStatus::generating);
    QVERIFY(c.progress() < 100);
    timers.advance(110);
    QCOMPARE(c.status(), StudioJobStatus::adapting);
    QCOMPARE(c.progress(), 100.0);
    // One rendition is ready every 520 ms. For an image with four, 1560 ms give three and the run
    // is still adapting; the next 520 ms bring the fourth and complete it.
    timers.advance(qint64(renditions - 1) * 520);
    QCOMPARE(c.status(), StudioJobStatus::adapting);
    QCOMPARE(c.adapted(), renditions - 1);
    timers.advance(520);
    QCOMPARE(c.status(), StudioJobStatus::completed);
    QCOMPARE(c.adapted(), renditions);
    QVERIFY(c.toast());
    // The simulation makes no pictures and has no server run, so a completed status does not imply
    // outputs or a run id.
    QVERIFY(c.outputs().isEmpty());
    QVERIFY(!c.runId());
    // The notice stays for exactly 5000 ms: still there at 4999, gone one millisecond later. After
    // that no timer may be left.
    timers.advance(4999);
    QVERIFY(c.toast());
    timers.advance(1);
    QVERIFY(!c.toast());
    QCOMPARE(timers.alive(), 0);
}

void TestStudioRuns::offlineGenerateRestarts()
{
    FakeStudioTimers timers;
    StudioComposerController c({}, timers);
    c.setPrompt(QStringLiteral("a ceramic mug"));
    QVERIFY(c.generate());
    timers.advance(110 * 20);
    QVERIFY(c.progress() > 40);
    // Offline a second `generate` is accepted in mid-run and starts over from zero, whereas with a
    // backend it is refused until the run ends.
    QVERIFY(c.generate());
    QCOMPARE(c.progress(), 0.0);
    QCOMPARE(timers.alive(), 1); // the old run's timer is gone
    // Offline there is no run in flight to refuse a mode switch or a new draft.
    c.newCreative();
    QCOMPARE(c.status(), StudioJobStatus::draft);
    QCOMPARE(timers.alive(), 0);
}

void TestStudioRuns::remoteRunFollowsItsDocument()
{
    RunsRig rig;
    StudioComposerController &c = *rig.c;
    // Keeps the backend's answer back until the gate opens, so the state between the click and the
    // run id can be looked at. The status is already generating then, although no id exists yet.
    rig.backend->holdStart = true;
    QVERIFY(c.generate());
    QVERIFY(c.starting());
    QVERIFY(!c.canGenerate());
    QCOMPARE(c.status(), StudioJobStatus::generating);
    QVERIFY(!c.generate()); // one start at a time
    emit rig.backend->startGate.opened();
    QVERIFY(waitUntil([&] { return !c.starting(); }));
    QCOMPARE(c.runId().value_or(QString()), QStringLiteral("run-1"));
    // The refused second call must not have reached the backend.
    QCOMPARE(rig.backend->starts.size(), 1);
    const StudioRunRequest sent = rig.backend->starts.first();
    QCOMPARE(sent.prompt, QStringLiteral("a ceramic mug on linen"));
    // Model and number of variants were not set by the test, so these are the controller's own
    // defaults. An image run carries no duration.
    QCOMPARE(sent.modelId, QStringLiteral("sd45"));
    QCOMPARE(sent.variants, 4);
    QCOMPARE(sent.lineageId, c.lineageId());
    QVERIFY(!sent.duration);

    // The estimate reaches 95 % after about 25 s and waits there; polling every 15 s.
    rig.timers.advance(15'000);
    QCOMPARE(rig.backend->refreshes, QStringList{QStringLiteral("run-1")});
    // The estimate rises evenly: 95 % in 25 s is 3.8 % a second, so 15 s give about 57 %. After 30
    // s it would be 114 %, but it is held at 95 until a document says that the run has ended.
    QVERIFY(c.progress() > 56 && c.progress() < 58);
    rig.timers.advance(15'000);
    QCOMPARE(c.progress(), 95.0);
    QCOMPARE(rig.backend->refreshes.size(), 2);

    // A running document brings its outputs in but leaves the status at generating; only a final
    // one ends the run.
    rig.backend->emitJob(studioRun(QStringLiteral("run-1"), QStringLiteral("running"), outputsOf({"starting"})));
    QCOMPARE(c.status(), StudioJobStatus::generating);
    QCOMPARE(c.outputs().size(), 1);
    rig.backend->emitJob(studioRun(QStringLiteral("run-1"), QStringLiteral("succeeded"), outputsOf({"succeeded"})));
    QCOMPARE(c.status(), StudioJobStatus::completed);
    QCOMPARE(c.progress(), 100.0);
    QVERIFY(c.toast());
    QCOMPARE(rig.timers.alive(), 1); // only the notice's
    // Time enough for four more polls at one every 15 s, so the unchanged number of refreshes
    // below proves that polling has stopped.
    rig.timers.advance(60'000);
    QVERIFY(!c.toast());
    QCOMPARE(rig.backend->refreshes.size(), 2); // polling ended with the run
}

void TestStudioRuns::finishedDocument_data()
{
    QTest::addColumn<QString>("docStatus");
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<StudioJobStatus>("status");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("toast");
    // One succeeded output is enough for a completed run, even if the document says "partial". The
    // first that succeeded is selected, here index 1, and the error "gone" of the failed one is
    // not shown.
    QTest::newRow("first succeeded is 1") << "partial" << QStringList{"failed:gone", "succeeded", "succeeded"}
                                          << StudioJobStatus::completed << 1 << "" << true;
    // The first output has no error text, so the message comes from the second; the third,
    // "later", is not reached.
    QTest::newRow("failed") << "failed" << QStringList{"failed", "failed:The model did not finish.", "failed:later"}
                            << StudioJobStatus::failed << 0 << "The model did not finish." << false;
    QTest::newRow("blocked") << "blocked" << QStringList{"blocked:The prompt was refused."} << StudioJobStatus::blocked
                             << 0 << "The prompt was refused." << false;
    QTest::newRow("failed without a word") << "failed" << QStringList{"failed"} << StudioJobStatus::failed << 0 << "" << false;
    // The outputs decide and not the document's status: "succeeded" without a single output ends
    // as failed. It has no message to show, and the test reads a missing error as an empty text.
    QTest::newRow("no outputs") << "succeeded" << QStringList{} << StudioJobStatus::failed << 0 << "" << false;
}

void TestStudioRuns::finishedDocument()
{
    QFETCH(QString, docStatus);
    QFETCH(QStringList, outputs);
    QFETCH(StudioJobStatus, status);
    QFETCH(int, selected);
    QFETCH(QString, error);
    QFETCH(bool, toast);
    RunsRig rig;
    QVERIFY(rig.start());
    rig.backend->emitJob(studioRun(QStringLiteral("run-1"), docStatus, outputsOf(outputs)));
    QCOMPARE(rig.c->status(), status);
    QCOMPARE(rig.c->selectedVariant(), selected);
    QCOMPARE(rig.c->error().value_or(QString()), error);
    QCOMPARE(rig.c->toast(), toast);
    // A failed or blocked run also goes to 100, because the value says that the run is over and
    // not that it went well.
    QCOMPARE(rig.c->progress(), 100.0);
}

void TestStudioRuns::laterDocumentKeepsSelection()
{
    RunsRig rig;
    QVERIFY(rig.start());
    // The first final document selects index 1. The test then moves to 2 and closes the notice, so
    // a second document treated as a fresh finish would undo both.
    rig.backend->emitJob(studioRun(QStringLiteral("run-1"), QStringLiteral("partial"), outputsOf({"failed", "succeeded", "succeeded"})));
    rig.c->selectVariant(2);
    rig.c->dismissToast();
    StudioJob later = studioRun(QStringLiteral("run-1"), QStringLiteral("partial"), outputsOf({"failed", "succeeded", "succeeded"}));
    later.outputs[2].compositeUrl = QStringLiteral("https://example.com/c.jpg");
    rig.backend->emitJob(later);
    QCOMPARE(rig.c->selectedVariant(), 2);
    QVERIFY(!rig.c->toast());
    // The new document itself is taken in; only the selection and the notice are left as the user
    // had them.
    QCOMPARE(rig.c->outputs().at(2).compositeUrl.value_or(QString()), QStringLiteral("https://example.com/c.jpg"));
}

void TestStudioRuns::failedStart_data()
{
    QTest::addColumn<std::exception_ptr>("failure");
    QTest::addColumn<QString>("sentence");
    // A refusal by the service is shown in its own words, since they tell the user why it cannot
    // work.
    QTest::newRow("refused") << std::make_exception_ptr(StudioServiceException(
        QStringLiteral("Generating images and videos needs the hosted Brisko service, which this local workspace does not reach."),
        QStringLiteral("failed-precondition")))
                             << "Generating images and videos needs the hosted Brisko service, which this local workspace does not reach.";
    // A timeout does not prove that the run was not started, so the sentence warns about a
    // possible duplicate instead of simply inviting another try.
    QTest::newRow("timed out") << std::make_exception_ptr(StudioServiceException(
        QStringLiteral("The request to startStudioGeneration timed out after 90s."), QStringLiteral("deadline-exceeded")))
                               << "Starting the run was not confirmed in time; the server may still start it. Check the library before you generate again.";
    // Errors in reading the answer and unforeseen exceptions share one general sentence; their
    // technical text stays out of the user's sight.
    QTest::newRow("jobId not a text") << std::make_exception_ptr(StudioReadError("\"jobId\" should be a text"))
                                      << "Studio couldn\u2019t start this run. Try again in a moment.";
    QTest::newRow("anything else") << std::make_exception_ptr(std::runtime_error("socket closed"))
                                   << "Studio couldn\u2019t start this run. Try again in a moment.";
}

void TestStudioRuns::failedStart()
{
    QFETCH(std::exception_ptr, failure);
    QFETCH(QString, sentence);
    RunsRig rig;
    StudioComposerController &c = *rig.c;
    rig.backend->startFailure = failure;
    rig.backend->holdStart = true;
    QVERIFY(c.generate());
    // The lineage is fixed when `generate` is called, before the backend answers. It survives the
    // failure, so a retry counts as the same creative.
    const std::optional<QString> lineage = c.lineageId();
    QVERIFY(lineage);
    emit rig.backend->startGate.opened();
    QVERIFY(waitUntil([&] { return !c.starting(); }));
    // A failed start goes back to draft and not to failed: no run exists, and the user can change
    // the prompt and try again.
    QCOMPARE(c.status(), StudioJobStatus::draft);
    QCOMPARE(c.progress(), 0.0);
    QCOMPARE(c.error().value_or(QString()), sentence);
    QVERIFY(!c.runId());
    QCOMPARE(rig.timers.alive(), 0); // no estimate, no polling left running
    QVERIFY(c.canGenerate());
    // The next attempt carries the same lineage.
    rig.backend->startFailure = nullptr;
    rig.backend->holdStart = false;
    QVERIFY(rig.start());
    QCOMPARE(c.lineageId(), lineage);
    QCOMPARE(rig.backend->starts.last().lineageId, lineage);
    // The earlier error disappears with the new start and does not stay beside a run that is going
    // well.
    QVERIFY(!c.error());
}

void TestStudioRuns::oneRunInFlight()
{
    RunsRig rig;
    StudioComposerController &c = *rig.c;
    QVERIFY(rig.start());
    QVERIFY(!c.generate());
    // Each refusal leaves the state as it was and sets a sentence that names the refused action.
    // Mode, run id and the number of starts are checked to prove that nothing happened besides.
    c.setMode(StudioMode::video);
    QCOMPARE(c.mode(), StudioMode::image);
    QCOMPARE(c.error().value_or(QString()), QStringLiteral("Wait for this run to finish before switching mode."));
    c.showLibrary();
    c.newCreative();
    QCOMPARE(c.error().value_or(QString()), QStringLiteral("Wait for this run to finish before starting another."));
    // The refused call was made from the library, yet the view is the composer afterwards, next to
    // the run that caused the refusal.
    QCOMPARE(c.view(), StudioView::composer);
    QCOMPARE(c.runId().value_or(QString()), QStringLiteral("run-1"));
    c.openRun(studioRun(QStringLiteral("other"), QStringLiteral("succeeded"), outputsOf({"succeeded"})));
    QCOMPARE(c.error().value_or(QString()), QStringLiteral("Wait for this run to finish before opening another."));
    QCOMPARE(c.runId().value_or(QString()), QStringLiteral("run-1"));
    QCOMPARE(rig.backend->starts.size(), 1);
}

void TestStudioRuns::streamAndPollingFailures()
{
    RunsRig rig;
    StudioComposerController &c = *rig.c;
    // Set before the run starts, so the very first poll fails.
    rig.backend->refreshFailure = std::make_exception_ptr(StudioServiceException(QStringLiteral("Studio is unavailable right now.")));
    QVERIFY(rig.start());
    rig.timers.advance(15'000);
    QCOMPARE(rig.backend->refreshes.size(), 1);
    QVERIFY(waitUntil([] { return true; }));
    QVERIFY(!c.error()); // a failed poll is ignored
    // Losing the stream is reported but does not end the run: the status stays generating, and the
    // polls remain as the other way to learn how it finishes.
    rig.backend->watches.back()->onError(cloud::Error(QStringLiteral("unavailable"), QStringLiteral("The stream closed.")));
    QCOMPARE(c.error().value_or(QString()), QStringLiteral("Lost track of the run: The stream closed."));
    QCOMPARE(c.status(), StudioJobStatus::generating);
    rig.timers.advance(15'000);
    QCOMPARE(rig.backend->refreshes.size(), 2); // polling goes on
}

void TestStudioRuns::newRunForgetsFramingOfTheLast()
{
    RunsRig rig;
    StudioComposerController &c = *rig.c;
    c.setMaster(StudioRatio::vertical); // 4:5 and 2:3 are both cut from it
    QVERIFY(rig.start());
    rig.backend->emitJob(studioRun(QStringLiteral("run-1"), QStringLiteral("succeeded"), outputsOf({"succeeded"})));
    // Holds the cut's answer back, so the first run's request is still open when the second run
    // begins.
    rig.backend->holdReframe = true;
    c.dragFocus(0, StudioRatio::portrait, StudioFocus{0.2, 0.3});
    c.ensureCut(0, StudioRatio::pin);
    // Two calls, one request. The dragged focus is known locally and can be read by `focusFor`
    // without an answer from the backend.
    QCOMPARE(rig.backend->reframes.size(), 1);

    rig.backend->startReply = QStringLiteral("run-2");
    QVERIFY(rig.start());
    rig.backend->emitJob(studioRun(QStringLiteral("run-2"), QStringLiteral("succeeded"), outputsOf({"succeeded"})));
    // Framing is looked up by output index and ratio, and both runs have an output 0. Without
    // clearing it, the second run's picture would take over the crop chosen for the first.
    QVERIFY(!c.focusFor(0, StudioRatio::portrait));

    // The first run's cut answers late: it changes nothing of the second run.
    rig.backend->prepared.url = QStringLiteral("https://example.com/cut.jpg");
    rig.backend->prepared.focus = StudioFocus{0.9, 0.9};
    // Has to be off before the gate opens: the later request is made when the gate has already
    // fired, and would otherwise wait for a signal that does not come again.
    rig.backend->holdReframe = false;
    emit rig.backend->reframeGate.opened();
    QVERIFY(waitUntil([] { return true; }));
    QVERIFY(!c.focusFor(0, StudioRatio::pin));

    c.ensureCut(0, StudioRatio::pin); // asked again, for the new run's output
    // The same index and ratio were already asked for in the first run. That this sends a second
    // request proves that the note of the earlier one was dropped with its run.
    QCOMPARE(rig.backend->reframes.size(), 2);
    QCOMPARE(rig.backend->reframes.last().runId, QStringLiteral("run-2"));
    QVERIFY(waitUntil([&] { return c.focusFor(0, StudioRatio::pin).has_value(); }));
    QCOMPARE(c.focusFor(0, StudioRatio::pin)->x, 0.9);
}

void TestStudioRuns::leftRunDocumentIsIgnored()
{
    RunsRig rig;
    StudioComposerController &c = *rig.c;
    QVERIFY(rig.start());
    // Keeps the first run's watch alive in the test, so its `live` flag can still be read after
    // the controller has let go of it.
    const std::shared_ptr<FakeStudioBackend::Watch> first = rig.backend->watches.back();
    rig.backend->emitJob(studioRun(QStringLiteral("run-1"), QStringLiteral("failed"), outputsOf({"failed:x"})));
    rig.backend->startReply = QStringLiteral("run-2");
    QVERIFY(rig.start());
    QVERIFY(!first->live);
    // A document of the left run, delivered late to the new run's stream.
    rig.backend->watches.back()->onData(studioRun(QStringLiteral("run-1"), QStringLiteral("succeeded"), outputsOf({"succeeded"})));
    // Documents are matched by run id and not by the stream that delivers them. Otherwise the old
    // "succeeded" would complete run-2 and show its notice, though run-2 has produced nothing.
    QCOMPARE(c.status(), StudioJobStatus::generating);
    QVERIFY(c.outputs().isEmpty());
    QCOMPARE(c.job()->status, QStringLiteral("failed")); // the last document read while it was open
    QVERIFY(!c.toast());
}

void TestStudioRuns::openRun()
{
    RunsRig rig;
    StudioComposerController &c = *rig.c;
    // A finished video run as the library would hand it over. It has no lineage of its own, asks
    // for nine variants, and its first output failed, so opening it has to fill in, limit and
    // choose.
    StudioJob finished = StudioJob::fromMap(QStringLiteral("old"), {
        {QStringLiteral("status"), QStringLiteral("succeeded")},
        {QStringLiteral("mode"), QStringLiteral("video")},
        {QStringLiteral("modelId"), QStringLiteral("kling3")},
        {QStringLiteral("aspectRatio"), QStringLiteral("1:1")},
        {QStringLiteral("duration"), 10},
        {QStringLiteral("variants"), 9},
        {QStringLiteral("prompt"), QStringLiteral("  slow turn  ")},
        {QStringLiteral("brief"), QVariantMap{{QStringLiteral("negativePrompt"), QStringLiteral("blur")},
                                              {QStringLiteral("stylePreset"), QStringLiteral("film")},
                                              {QStringLiteral("copy"), QVariantMap{{QStringLiteral("headline"), QStringLiteral("Spring")},
                                                                                   {QStringLiteral("cta"), QStringLiteral("Buy")}}}}},
        {QStringLiteral("outputs"), QVariantList{QVariantMap{{QStringLiteral("index"), 0}, {QStringLiteral("status"), QStringLiteral("failed")}},
                                                 QVariantMap{{QStringLiteral("index"), 1}, {QStringLiteral("status"), QStringLiteral("succeeded")},
                                                             {QStringLiteral("url"), QStringLiteral("https://example.com/1.mp4")},
                                                             {QStringLiteral("contentType"), QStringLiteral("video/mp4")}}}},
    });
    // Starts from the library, so the check of the view proves that opening a run leads back to
    // the composer.
    c.showLibrary();
    c.openRun(finished);
    QCOMPARE(c.view(), StudioView::composer);
    QCOMPARE(c.mode(), StudioMode::video);
    QCOMPARE(c.model().id, QStringLiteral("kling3"));
    QCOMPARE(c.master(), StudioRatio::square);
    QCOMPARE(c.duration(), 10);
    // The document's 9 is brought down to 4. The prompt, by contrast, keeps its spaces at both
    // ends.
    QCOMPARE(c.variants(), 4);
    QCOMPARE(c.prompt(), QStringLiteral("  slow turn  "));
    QCOMPARE(c.negativePrompt, QStringLiteral("blur"));
    // The switch is not stored in the document: the negative prompt "blur" being there is what
    // opens its field. In the same way the stored copy turns the text on.
    QVERIFY(c.showNegative);
    QCOMPARE(c.stylePreset, QStringLiteral("film"));
    QVERIFY(c.copyOn);
    QCOMPARE(c.layer().headline, QStringLiteral("Spring"));
    QCOMPARE(c.cta, QStringLiteral("Buy"));
    QCOMPARE(c.lineageId().value_or(QString()), QStringLiteral("old")); // its own lineage
    QCOMPARE(c.status(), StudioJobStatus::completed);
    // Output 0 failed, so the selection goes to 1, by the same rule as for a run that has just
    // finished.
    QCOMPARE(c.selectedVariant(), 1);
    // No notice for a run that had ended before it was opened. The run below, which finishes while
    // it is followed, does get one.
    QVERIFY(!c.toast());
    QCOMPARE(rig.backend->liveWatches(), 0); // a finished run is not followed

    // A running run shows 50 % at once and is followed.
    StudioJob running = studioRun(QStringLiteral("live"), QStringLiteral("running"), outputsOf({"starting"}));
    c.openRun(running);
    QCOMPARE(c.status(), StudioJobStatus::generating);
    QCOMPARE(c.progress(), 50.0);
    QCOMPARE(rig.backend->liveWatches(), 1);
    rig.timers.advance(15'000);
    QCOMPARE(rig.backend->refreshes, QStringList{QStringLiteral("live")});
    // Re-opening the run in flight is allowed and resets the estimate to 50 %.
    QVERIFY(c.progress() > 50);
    c.openRun(running);
    QVERIFY(!c.error());
    QCOMPARE(c.progress(), 50.0);
    // The stream is replaced and not added to; with two of them each document would be handled
    // twice.
    QCOMPARE(rig.backend->liveWatches(), 1);
    rig.backend->emitJob(studioRun(QStringLiteral("live"), QStringLiteral("succeeded"), outputsOf({"succeeded"})));
    QCOMPARE(c.status(), StudioJobStatus::completed);
    QVERIFY(c.toast());
}

void TestStudioRuns::newCreativeKeepsSettings()
{
    RunsRig rig;
    StudioComposerController &c = *rig.c;
    c.setMode(StudioMode::video);
    // Fills both kinds of state: settings such as the mode and the two switches, which have to
    // survive, and content such as texts, prompt and reference, which has to go.
    c.update([](StudioComposerController &s) {
        s.brandOn = true;
        s.copyOn = true;
        s.negativePrompt = QStringLiteral("text");
    });
    c.editText([](const StudioTextLayer &l) { return l.copyWith({.headline = QStringLiteral("Sale")}); });
    c.addReference(StudioAsset{.id = QStringLiteral("r")});
    QVERIFY(rig.start());
    rig.backend->emitJob(studioRun(QStringLiteral("run-1"), QStringLiteral("succeeded"), outputsOf({"succeeded"})));
    QVERIFY(c.lineageId());
    c.newCreative();
    QCOMPARE(c.status(), StudioJobStatus::draft);
    QVERIFY(c.prompt().isEmpty() && c.negativePrompt.isEmpty());
    QVERIFY(c.references().isEmpty());
    QVERIFY(!c.lineageId() && !c.runId() && !c.job());
    // The text layer is emptied although `copyOn` stays on, so the next creative begins with the
    // text tool open and nothing in it.
    QVERIFY(c.layer().isEmpty());
    QCOMPARE(c.mode(), StudioMode::video);
    QVERIFY(c.brandOn && c.copyOn);
    QCOMPARE(rig.backend->liveWatches(), 0);
    c.setPrompt(QStringLiteral("again"));
    QVERIFY(rig.start());
    // A new creative begins a new lineage, unlike the retry after a failed start, which keeps the
    // old one.
    QVERIFY(rig.backend->starts.last().lineageId != rig.backend->starts.first().lineageId);
}

void TestStudioRuns::destroyedWhileStarting()
{
    RunsRig rig;
    rig.backend->holdStart = true;
    QVERIFY(rig.c->generate());
    // The estimate is already running while the start is pending, so there is a timer that the
    // destructor has to stop.
    QVERIFY(rig.timers.alive() > 0);
    rig.c.reset();
    QCOMPARE(rig.timers.alive(), 0);
    emit rig.backend->startGate.opened(); // the answer comes to no one
    QVERIFY(waitUntil([] { return true; }));
    // The late answer would normally open a watch on run-1. None may appear, because there is no
    // controller left to receive its documents.
    QCOMPARE(rig.backend->liveWatches(), 0);
    rig.timers.advance(60'000);
    QCOMPARE(rig.backend->refreshes.size(), 0);
}

void TestStudioRuns::destroyedWhileRunning()
{
    FakeStudioTimers timers;
    {
        StudioComposerController offline({}, timers);
        offline.setPrompt(QStringLiteral("mug"));
        QVERIFY(offline.generate());
        // One second is well before the 5060 ms at which the simulated progress is full, so the
        // controller is destroyed with its timer still running. The clock lives outside the block
        // to be asked afterwards.
        timers.advance(1000);
    }
    QCOMPARE(timers.alive(), 0);

    RunsRig rig;
    QVERIFY(rig.start());
    QSignalSpy spy(rig.c.get(), &StudioComposerController::changed);
    // Disposing ends the timers and the watch but leaves the object in place, so the spy can still
    // prove that no `changed` signal comes during the next minute.
    rig.c->dispose();
    QCOMPARE(rig.timers.alive(), 0);
    QCOMPARE(rig.backend->liveWatches(), 0);
    rig.timers.advance(60'000);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(rig.backend->refreshes.size(), 0);
}

void TestStudioRuns::lineageIds()
{
    const QString &alphabet = StudioComposerController::lineageAlphabet();
    // The 62 letters and digits without the six that are easily confused, I, O, l, o, 0 and 1,
    // leave 56. Comparing the size of the set shows that no character appears twice, which would
    // make it more likely than the others.
    QCOMPARE(alphabet.size(), 56);
    for (const QChar ch : QStringLiteral("IOlo01"))
        QVERIFY(!alphabet.contains(ch));
    QCOMPARE(QSet<QChar>(alphabet.begin(), alphabet.end()).size(), 56);

    // Every value below the largest multiple of 56 maps to one character, each equally often;
    // values above it are drawn again.
    const quint64 limit = (quint64(1) << 32) / 56 * 56;
    // The limit is 4294967264, so 32 of the 2^32 values lie at or above it. These first two are
    // the lowest and the highest of them, and both must be thrown away.
    QList<quint64> values{limit, 0xFFFFFFFFu};
    for (int i = 0; i < 20; ++i)
        values << quint64(i) + 56u * quint64(i);
    qsizetype at = 0;
    const QString id = StudioComposerController::newLineageId([&] { return quint32(values.at(at++)); });
    QCOMPARE(id, alphabet.left(20));
    QCOMPARE(at, 22);

    QList<int> counts(56, 0);
    // Begins 1120 below the limit. 56 ids of 20 characters use exactly those 1120 values, the last
    // being limit − 1, so each of the 56 remainders turns up 20 times. One wrongly rejected value
    // would upset the counts.
    quint32 next = quint32(limit - 56 * 20);
    for (int round = 0; round < 56; ++round)
        for (const QChar ch : StudioComposerController::newLineageId([&] { return next++; }))
            ++counts[alphabet.indexOf(ch)];
    QVERIFY(std::all_of(counts.begin(), counts.end(), [](int n) { return n == 20; }));

    // The composer's own ids: 20 characters of the alphabet, a new one each time.
    RunsRig a, b;
    QVERIFY(a.start() && b.start());
    const QString first = a.c->lineageId().value_or(QString());
    QCOMPARE(first.size(), 20);
    QVERIFY(std::all_of(first.begin(), first.end(), [&](QChar ch) { return alphabet.contains(ch); }));
    QVERIFY(first != b.c->lineageId().value_or(QString()));
}

void TestStudioRuns::brandKitStream()
{
    RunsRig rig;
    StudioBrandKit kit;
    kit.colours = {QStringLiteral("#112233"), QStringLiteral("#445566")};
    // The kit and its errors come in through the callbacks that the controller has registered with
    // the backend, so the test can play both without a run.
    rig.backend->brandKitHandler(kit);
    QCOMPARE(rig.c->brandKit().colours, kit.colours);
    rig.c->update([](StudioComposerController &s) { s.brandOn = true; });
    // The colours go into the request only with both switches on: loading a kit is not enough
    // without `brandOn`, and `coloursOn` alone takes them out again.
    QCOMPARE(rig.c->request().colours, kit.colours);
    rig.c->update([](StudioComposerController &s) { s.coloursOn = false; });
    QVERIFY(rig.c->request().colours.isEmpty());
    rig.backend->brandKitError(cloud::Error(QStringLiteral("permission-denied"), QStringLiteral("No access.")));
    QCOMPARE(rig.c->error().value_or(QString()), QStringLiteral("Couldn\u2019t load the brand kit: No access."));
    QCOMPARE(rig.c->brandKit().colours, kit.colours); // the last kit stays
}

// The controller, the fake backend and the timers need an event loop but no windows, so a core
// application is enough, unlike the tests of the dialog.
QTEST_GUILESS_MAIN(TestStudioRuns)
#include "test_studio_runs.moc"
