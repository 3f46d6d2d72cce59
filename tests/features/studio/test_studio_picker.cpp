// The studio picker of campaign creation: which outputs it offers for the ad's kind, the cut and
// burn-in a pick starts with, preparing the file (held, failed, dismissed) and the creative
// library's pick end to end on a local workspace.
#include "tests/features/studio/studio_composer_fakes.h"
#include "tests/features/studio/studio_contrast.h"
#include "tests/features/studio/studio_test_metatypes.h"
#include "tests/features/studio/studio_workspace.h"

#include "src/core/net/safe_url.h"
#include "src/design/theme/app_theme.h"
#include "src/features/studio/publish/studio_creative_library.h"
#include "src/features/studio/widgets/studio_output_art.h"
#include "src/features/studio/widgets/studio_video_player.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/widgets/ds/ds_text.h"

#include <QApplication>
#include <QLineEdit>
#include <QSet>
#include <QTest>

namespace {

// Builds a run through StudioJob::fromMap, so the tests feed the picker the same map shape that
// call parses. The run's own status is always "succeeded"; only the outputs vary, each taking its
// position in statuses as its index. With {"succeeded", "failed"}, output 0 has an address and a
// content type and output 1 has neither.
StudioJob runOf(const QString &id, const QVariant &mode, const QString &ratio, const QStringList &statuses, QVariantMap brief = {})
{
    QVariantList outputs;
    for (int i = 0; i < statuses.size(); ++i) {
        QVariantMap o{{"index", i}, {"status", statuses[i]}};
        if (statuses[i] == QLatin1String("succeeded")) {
            // An invalid mode equals neither string, so a run without a mode gets image/jpeg, as
            // "image" and "edit" do.
            const bool video = mode == QVariant(QStringLiteral("video")) || mode == QVariant(QStringLiteral("animate"));
            // The .invalid domain is reserved and never resolves, so no tile can load a real
            // picture from it. Run id and index keep the addresses distinct.
            o.insert("url", QStringLiteral("http://pictures.invalid/%1-%2").arg(id).arg(i));
            o.insert("contentType", video ? "video/mp4" : "image/jpeg");
        }
        outputs << o;
    }
    // The outer QString matters where + yields a string builder expression, which a QVariant map
    // value cannot take as it is.
    QVariantMap data{{"status", "succeeded"}, {"aspectRatio", ratio}, {"outputs", outputs}, {"prompt", QString(QStringLiteral("prompt of ") + id)}};
    // The key is left out rather than stored as null; this is how kinds() gets a run with no mode
    // at all.
    if (mode.isValid())
        data.insert("mode", mode);
    if (!brief.isEmpty())
        data.insert("brief", brief);
    return StudioJob::fromMap(id, data);
}

// A brief with copy in it gives the picker something to burn in; without it, selection() expects
// withCopy() and canBurn() to be false.
const QVariantMap kWithText{{"copy", QVariantMap{{"headline", "Winter drop"}}}};

// The picker's runs stream and pick builder, answered by the test.
struct PickerRig {
    // Filled when the dialog calls watchRuns, so a test opens the picker first and then calls this
    // to play the stream's answer. It can be called again; each call stands for a whole new list
    // of runs.
    StudioService::Handler<QList<StudioJob>> onRuns;
    StudioService::ErrorHandler onError;
    struct Build {
        QString runId;
        qint64 index;
        StudioRatio ratio;
        bool withCopy;
    };
    QList<Build> builds;
    // While true, build() stops at the gate after recording the request, which keeps the dialog in
    // its preparing state until the test emits opened.
    bool hold = false;
    StudioGate gate;
    // When set, build() throws this instead of returning a pick. It is checked after the gate, so
    // a held build can fail too.
    std::exception_ptr failure;
    QWidget window;
    // The dialog goes away by itself once it closes, so this must be a QPointer: tests wait for it
    // to turn null, and the destructor's delete is then a no-op.
    QPointer<StudioPickerDialog> dialog;

    PickerRig()
    {
        window.resize(1280, 820);
        window.show();
    }
    // Runs before the members are destroyed, so a dialog still open goes while the gate, the
    // handlers and its parent window exist.
    ~PickerRig() { delete dialog.data(); }

    // Both callbacks capture the rig itself, so the rig has to outlive every dialog opened with
    // these options.
    StudioPickerDialog::Options options(AdPlatform platform, bool video)
    {
        StudioPickerDialog::Options o;
        o.platform = platform;
        o.video = video;
        o.watchRuns = [this](StudioService::Handler<QList<StudioJob>> data, StudioService::ErrorHandler error) {
            onRuns = std::move(data);
            onError = std::move(error);
            // Nothing was subscribed, so cancelling the registration has nothing to undo.
            return cloud::ListenerRegistration([] {});
        };
        // Hands over to the member coroutine instead of being one itself. The parameters of
        // build() are by value and live in its own frame, so they stay valid across the wait at
        // the gate.
        o.build = [this](StudioJob job, StudioTextLayer, StudioJobOutput output, StudioRatio ratio, bool withCopy) {
            return build(job.id, output.index, ratio, withCopy);
        };
        return o;
    }
    QCoro::Task<StudioCreativePick> build(QString runId, qint64 index, StudioRatio ratio, bool withCopy)
    {
        // Recorded before any wait or throw, so builds also counts requests that are held, failed
        // or dismissed.
        builds << Build{runId, index, ratio, withCopy};
        // A Qt signal is not remembered: an emit before this line is reached would be lost and the
        // build would wait on. Tests press the use button first and emit afterwards.
        if (hold)
            co_await qCoro(&gate, &StudioGate::opened);
        if (failure)
            std::rethrow_exception(failure);
        StudioCreativePick pick;
        pick.file.bytes = QByteArray("jpeg");
        pick.file.fileName = QStringLiteral("studio.jpg");
        pick.source.jobId = runId;
        pick.source.index = int(index);
        // The pick carries the ratio as its text label, not as the enum.
        pick.source.ratio = aspectLabel(ratio);
        co_return pick;
    }
    // The reference is good only until the dialog closes and deletes itself; after that a test has
    // to ask rig.dialog.
    StudioPickerDialog &open(AdPlatform platform = AdPlatform::meta, bool video = false)
    {
        dialog = new StudioPickerDialog(&window, options(platform, video));
        dialog->openOn();
        return *dialog;
    }
};

// Lists the tiles in grid order as run id and output index, such as "a/2", so one comparison
// covers filtering and order together.
QStringList tileKeys(const StudioPickerDialog &dialog)
{
    QStringList keys;
    for (const auto &tile : dialog.tiles())
        keys << tile.run.id + u'/' + QString::number(tile.output.index);
    return keys;
}

} // namespace

// QtTest runs the private slots as tests; a slot ending in _data fills the table for its namesake,
// which then runs once per row.
class TestStudioPicker : public QObject {
    Q_OBJECT
private slots:
    void kinds_data();
    void kinds();
    void streamStates();
    void opensOnAControlThatTakesKeys();
    void selection_data();
    void selection();
    void videoGridPlaysTheChosenTileAndKeepsItsPlace();
    void usePrepares();
    void failedPickStays_data();
    void failedPickStays();
    void dismissedWhilePreparing();
    void overAnotherDialog();
    void libraryEndToEnd();
    void tileColumns_data();
    void tileColumns();
    void gridFitsTheWindow_data();
    void gridFitsTheWindow();
    void cutChipsReadable_data();
    void cutChipsReadable();
};

void TestStudioPicker::kinds_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<QStringList>("tiles");
    // A run without a mode is an image run; failed, blocked and unfinished outputs never show.
    QTest::newRow("image") << false << QStringList{"a/0", "a/2", "d/0"};
    // An "animate" run counts as video. The output keeps its own index, so c shows as c/1 although
    // it is the run's only tile.
    QTest::newRow("video") << true << QStringList{"b/0", "c/1"};
}

void TestStudioPicker::kinds()
{
    QFETCH(bool, video);
    QFETCH(QStringList, tiles);
    PickerRig rig;
    StudioPickerDialog &dialog = rig.open(AdPlatform::meta, video);
    QCOMPARE(dialog.titleText()->text(), QStringLiteral("Choose from Studio \u00B7 Meta Ads"));
    // Both rows get the same four runs, so the difference in tiles comes from the dialog's video
    // option alone.
    rig.onRuns({runOf("a", {}, "1:1", {"succeeded", "failed", "succeeded", "running"}),
                runOf("b", "video", "9:16", {"succeeded", "blocked"}),
                runOf("c", "animate", "9:16", {"starting", "succeeded"}),
                runOf("d", "edit", "1:1", {"succeeded"})});
    QCOMPARE(dialog.gridState(), QStringLiteral("grid"));
    QCOMPARE(tileKeys(dialog), tiles);
    QCOMPARE(dialog.tiles().first().tap->options().tooltip, QStringLiteral("prompt of ") + dialog.tiles().first().run.id);

    // The new answer replaces the old list. Its single run is of the other kind, so although the
    // output succeeded the grid ends up empty, with the sentence for the kind asked for.
    rig.onRuns({runOf("e", video ? QVariant() : QVariant("video"), "1:1", {"succeeded"})});
    QCOMPARE(dialog.gridState(), QStringLiteral("empty"));
    QCOMPARE(dialog.gridText(), video ? QStringLiteral("No finished videos in Studio for this client yet.")
                                      : QStringLiteral("No finished images in Studio for this client yet."));
}

void TestStudioPicker::streamStates()
{
    PickerRig rig;
    StudioPickerDialog &dialog = rig.open();
    // Until the first answer arrives the grid waits; this is a different state from "empty", which
    // needs an answer.
    QCOMPARE(dialog.gridState(), QStringLiteral("spinner"));
    QVERIFY(!dialog.useButton()->hasTap());
    rig.onRuns({runOf("a", "image", "1:1", {"succeeded"})});
    dialog.select(dialog.tiles()[0].run, dialog.tiles()[0].output);
    // The store's text (a file path here) goes to the log; the user reads a sentence.
    const QString detail = QStringLiteral("IO error: /home/ana/.local/share/Brisko/workspace/db/LOCK: Resource temporarily unavailable");
    // Must come before the error is sent. QtTest matches the whole text and fails the test if the
    // warning never comes, so this also checks that the detail is logged.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Studio picker: the runs did not load: unavailable ") + detail));
    rig.onError(cloud::Error(QStringLiteral("unavailable"), detail));
    QCOMPARE(dialog.gridState(), QStringLiteral("failed"));
    QCOMPARE(dialog.gridText(), QStringLiteral("Couldn\u2019t load Studio: your creatives did not arrive. Try again in a moment."));
    QVERIFY(dialog.useButton()->hasTap()); // the right column keeps its state
}

// Opened as the campaign sheet opens it (on "Use this creative"), before anything is chosen: the
// keyboard, and its ring, are on a control that takes keys, never on the inert button.
void TestStudioPicker::opensOnAControlThatTakesKeys()
{
    PickerRig rig;
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // focus checks below need this wait.
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));
    // Built by hand because rig.open() calls openOn() without a widget, and this test needs the
    // inert button named as the place to start.
    rig.dialog = new StudioPickerDialog(&rig.window, rig.options(AdPlatform::meta, false));
    rig.dialog->openOn(rig.dialog->useButton());
    QVERIFY(!rig.dialog->useButton()->hasTap());
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus && rig.dialog->isAncestorOf(focus));
    QVERIFY(focus != rig.dialog->useButton());
    // StrongFocus and WheelFocus contain the TabFocus bit, so masking accepts them as well and
    // rejects click-only or no focus.
    QVERIFY(focus->isEnabled() && (focus->focusPolicy() & Qt::TabFocus) == Qt::TabFocus);
}

void TestStudioPicker::selection_data()
{
    QTest::addColumn<AdPlatform>("platform");
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("master");
    QTest::addColumn<bool>("text");
    QTest::addColumn<StudioRatio>("ratio");
    QTest::addColumn<bool>("withCopy");

    // The expected cut is read from the platform's own list, so the row follows a change of its
    // first entry.
    QTest::newRow("meta image with text") << AdPlatform::meta << false << "4:5" << true << studioRatiosFor(AdPlatform::meta).first() << true;
    // The 1:1 master does not decide the cut here: TikTok starts on vertical. With no copy in the
    // brief there is nothing to burn in.
    QTest::newRow("tiktok image: vertical") << AdPlatform::tiktok << false << "1:1" << false << StudioRatio::vertical << false;
    QTest::newRow("shopify: the run's own") << AdPlatform::shopify << false << "4:5" << true << StudioRatio::portrait << true;
    // This run does have copy, so the false at the end comes from its being a video and not from
    // missing text.
    QTest::newRow("video keeps its frame, never burns") << AdPlatform::meta << true << "9:16" << true << StudioRatio::vertical << false;
}

void TestStudioPicker::selection()
{
    QFETCH(AdPlatform, platform);
    QFETCH(bool, video);
    QFETCH(QString, master);
    QFETCH(bool, text);
    QFETCH(StudioRatio, ratio);
    QFETCH(bool, withCopy);
    PickerRig rig;
    StudioPickerDialog &dialog = rig.open(platform, video);
    // Nothing is chosen yet, so the ratio is an empty optional rather than some default.
    QVERIFY(!dialog.ratio());
    rig.onRuns({runOf("a", video ? "video" : "image", master, {"succeeded", "succeeded"}, text ? kWithText : QVariantMap())});
    // The second of two outputs is taken on purpose: its index 1 has to come through to the build,
    // which a picker that used the first output would not manage.
    const auto &tile = dialog.tiles()[1];
    tile.tap->activate();
    QVERIFY(dialog.isSelected(tile.run, tile.output));
    QVERIFY(!dialog.isSelected(dialog.tiles()[0].run, dialog.tiles()[0].output));
    QCOMPARE(dialog.ratio(), std::optional<StudioRatio>(ratio));
    QCOMPARE(dialog.withCopy(), withCopy);
    // In these rows burn-in starts switched on exactly when it is possible, so one expected value
    // serves both checks.
    QCOMPARE(dialog.canBurn(), withCopy);
    QVERIFY(dialog.useButton()->hasTap());

    dialog.useButton()->activate();
    // With hold off and no failure the build succeeds, and the dialog closes and is deleted. That
    // takes turns of the event loop, hence the retry; the dialog reference must not be used after
    // this.
    QTRY_VERIFY(!rig.dialog);
    QCOMPARE(rig.builds.size(), 1);
    QCOMPARE(rig.builds[0].runId, QStringLiteral("a"));
    QCOMPARE(rig.builds[0].index, qint64(1));
    QCOMPARE(rig.builds[0].ratio, ratio);
    QCOMPARE(rig.builds[0].withCopy, withCopy);
}

void TestStudioPicker::videoGridPlaysTheChosenTileAndKeepsItsPlace()
{
    PickerRig rig;
    StudioPickerDialog &dialog = rig.open(AdPlatform::tiktok, true);
    rig.onRuns({runOf("a", "video", "9:16", {"succeeded", "succeeded", "succeeded"})});
    // Reads the players afresh on each call, so it also works after the grid has been laid out
    // again.
    const auto held = [&dialog] {
        QList<bool> out;
        for (const auto &tile : dialog.tiles())
            out << tile.art->player()->props().held;
        return out;
    };
    QCOMPARE(held(), QList<bool>({true, true, true})); // each shows its first picture
    dialog.tiles()[1].tap->activate();
    // Choosing a tile releases its player and holds the others, so one video at most is playing.
    QCOMPARE(held(), QList<bool>({true, false, true}));
    dialog.tiles()[2].tap->activate();
    QCOMPARE(held(), QList<bool>({true, true, false}));

    // The stream answers again with the same outputs (a use recorded elsewhere, say): the tiles
    // and their players stay, so the grid keeps its place and the chosen preview plays on.
    QPointer<StudioTap> tap = dialog.tiles()[2].tap;
    QPointer<StudioVideoPlayer> player = dialog.tiles()[2].art->player();
    rig.onRuns({runOf("a", "video", "9:16", {"succeeded", "succeeded", "succeeded"})});
    // A rebuilt tile would have turned these pointers null. The address check alone could be
    // fooled by a new tile allocated in the same place.
    QVERIFY(tap && player);
    QCOMPARE(dialog.tiles()[2].tap, tap.data());
    QCOMPARE(held(), QList<bool>({true, true, false}));
    // Another output appears: the grid is laid out again, the selection kept.
    rig.onRuns({runOf("b", "video", "9:16", {"succeeded"}), runOf("a", "video", "9:16", {"succeeded", "succeeded", "succeeded"})});
    // The grid follows the order in which the runs arrive, so b goes ahead of a.
    QCOMPARE(tileKeys(dialog), QStringList({"b/0", "a/0", "a/1", "a/2"}));
    // The chosen output a/2 moved from position 2 to 3 and its player is still the one running:
    // the selection is tied to run and output, not to a place in the grid.
    QCOMPARE(held(), QList<bool>({true, true, true, false}));
}

void TestStudioPicker::usePrepares()
{
    PickerRig rig;
    rig.hold = true;
    // The outer optional is filled when the task ends; the inner one is empty when the user left
    // without a pick.
    std::optional<std::optional<StudioCreativePick>> result;
    storeResult(StudioPickerDialog::ask(&rig.window, rig.options(AdPlatform::meta, false)), &result);
    // ask() creates its own dialog, so the rig has to find it among the window's children.
    QTRY_VERIFY((rig.dialog = rig.window.findChild<StudioPickerDialog *>()));
    rig.onRuns({runOf("a", "image", "1:1", {"succeeded"}, kWithText)});
    rig.dialog->tiles()[0].tap->activate();
    // The run has text, so switching burn-in off here is a real change, and the last check sees it
    // reach the build.
    rig.dialog->setWithCopy(false);
    rig.dialog->useButton()->activate();
    // Checked without a retry: the state has to change within the button press itself, so a second
    // press cannot start another build.
    QVERIFY(rig.dialog->preparing());
    QCOMPARE(rig.dialog->useButton()->props().label, QStringLiteral("Preparing\u2026"));
    QVERIFY(rig.dialog->useButton()->props().busy);
    QVERIFY(!rig.dialog->cancelButton()->hasTap());
    QVERIFY(!rig.dialog->tiles()[0].tap->hasTap());
    // Lets build() go on past its wait and return the pick.
    emit rig.gate.opened();
    QTRY_VERIFY(result.has_value());
    QVERIFY(*result);
    QCOMPARE((*result)->source.jobId, QStringLiteral("a"));
    QVERIFY(!rig.builds[0].withCopy);
}

void TestStudioPicker::failedPickStays_data()
{
    QTest::addColumn<bool>("studioFailure");
    QTest::addColumn<QString>("sentence");
    // The message of a StudioServiceException is written for the user and is shown as it is.
    QTest::newRow("studio") << true << "That output has not finished.";
    // Any other exception is replaced by a general sentence, so "errno 104" never reaches the
    // user.
    QTest::newRow("other") << false << "Couldn\u2019t prepare this creative. Try again in a moment.";
}

void TestStudioPicker::failedPickStays()
{
    QFETCH(bool, studioFailure);
    QFETCH(QString, sentence);
    PickerRig rig;
    rig.failure = studioFailure ? std::make_exception_ptr(StudioServiceException(QStringLiteral("That output has not finished.")))
                                : std::make_exception_ptr(std::runtime_error("socket closed: errno 104"));
    StudioPickerDialog &dialog = rig.open();
    rig.onRuns({runOf("a", "image", "1:1", {"succeeded"})});
    dialog.tiles()[0].tap->activate();
    dialog.useButton()->activate();
    QTRY_VERIFY(!dialog.preparing());
    QVERIFY(dialog.isOpen());
    QCOMPARE(dialog.error(), std::optional<QString>(sentence));
    // The label is checked besides error(), so the sentence is known to be on screen and not just
    // stored.
    QCOMPARE(dialog.optionsColumn()->findChild<DsText *>(QStringLiteral("studio-picker-error"))->text(), sentence);
    QVERIFY(dialog.isSelected(dialog.tiles()[0].run, dialog.tiles()[0].output)); // the selection stays for a retry
    QVERIFY(dialog.useButton()->hasTap());
    QVERIFY(!dialog.result());
}

void TestStudioPicker::dismissedWhilePreparing()
{
    PickerRig rig;
    rig.hold = true;
    std::optional<std::optional<StudioCreativePick>> result;
    storeResult(StudioPickerDialog::ask(&rig.window, rig.options(AdPlatform::meta, false)), &result);
    StudioPickerDialog *dialog = rig.window.findChild<StudioPickerDialog *>();
    QVERIFY(dialog);
    rig.onRuns({runOf("a", "image", "1:1", {"succeeded"})});
    dialog->tiles()[0].tap->activate();
    dialog->useButton()->activate();
    // Cancel has no tap while preparing, yet dismissing still works and ends the task at once,
    // without waiting for the gate.
    dialog->dismiss(); // a click beside the card
    QTRY_VERIFY(result.has_value());
    // The task has ended, but with an empty pick.
    QVERIFY(!*result);
    emit rig.gate.opened(); // the late pick is dropped
    // Gives the resumed build a chance to run to its end with the dialog already dismissed.
    QCoreApplication::processEvents();
    QCOMPARE(rig.builds.size(), 1);
}

void TestStudioPicker::overAnotherDialog()
{
    // Campaign creation's sheet is a dialog too: the picker over it keeps the keyboard, and the
    // two never take it from each other.
    PickerRig rig;
    rig.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));
    auto *below = new StudioDialog(&rig.window, QStringLiteral("Below"), 300, 100);
    auto *field = new QLineEdit(below->body());
    below->openOn(field);
    QTRY_COMPARE(QApplication::focusWidget(), field);
    StudioPickerDialog &picker = rig.open();
    QTRY_VERIFY(picker.isAncestorOf(QApplication::focusWidget()));
    // The field below asks for the focus while the picker is open; the picker has to get it back.
    field->setFocus();
    QTRY_VERIFY(picker.isAncestorOf(QApplication::focusWidget()));
    picker.dismiss();
    QTRY_VERIFY(!rig.dialog);
    // With the picker gone, the same request has to stick, so nothing of its hold on the focus may
    // remain.
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    delete below;
}

void TestStudioPicker::libraryEndToEnd()
{
    StudioWorkspace ws;
    // Set before any of the workspace's addresses are loaded and cleared at the end, so the
    // setting does not carry over into the tests that follow.
    safe_url::setWorkspaceOrigin(QUrl(ws.server->origin()));
    const QString runId = ws.addRun(QStringLiteral("p1"), QStringLiteral("o1"), {1080, 1350}, QStringLiteral("4:5"));
    QWidget window;
    window.resize(1280, 820);
    window.show();

    // Without a current organisation nothing is shown.
    std::optional<QString> organisation;
    // The callback reads the variable by reference at the time of a pick, so assigning it later
    // changes what the same library does.
    StudioCreativeLibrary library(*ws.service, [&organisation] { return organisation; });
    QCOMPARE(&library.studio(), ws.service.get());
    std::optional<std::optional<CreativeLibrary::Picked>> none;
    storeResult(library.pick(&window, QStringLiteral("image"), AdPlatform::meta, QStringLiteral("p1")), &none);
    QTRY_VERIFY(none.has_value());
    QVERIFY(!*none);
    QVERIFY(!window.findChild<StudioPickerDialog *>());

    // A pick cut for TikTok: the file comes back with its origin.
    organisation = QStringLiteral("o1");
    std::optional<std::optional<CreativeLibrary::Picked>> picked;
    storeResult(library.pick(&window, QStringLiteral("image"), AdPlatform::tiktok, QStringLiteral("p1")), &picked);
    StudioPickerDialog *dialog = window.findChild<StudioPickerDialog *>();
    QVERIFY(dialog);
    QCOMPARE(dialog->titleText()->text(), QStringLiteral("Choose from Studio \u00B7 TikTok Ads"));
    // A real local server and store answer here instead of the rig, hence the longer waits.
    QTRY_COMPARE_WITH_TIMEOUT(dialog->gridState(), QStringLiteral("grid"), 20000);
    QCOMPARE(dialog->tiles().size(), 1);
    dialog->tiles()[0].tap->activate();
    dialog->useButton()->activate();
    QTRY_VERIFY_WITH_TIMEOUT(picked.has_value(), 30000);
    QVERIFY(*picked);
    const CreativeLibrary::Picked &result = **picked;
    QCOMPARE(result.source.jobId, runId);
    QCOMPARE(result.source.ratio, QStringLiteral("9:16"));
    QVERIFY(!result.file.bytes.isEmpty());
    // A 9:16 cut from 1080 by 1350 keeps the full height and narrows the width to about 759, so
    // 1350 shows the picture was cropped and not scaled.
    QCOMPARE(result.file.height, std::optional<int>(1350));
    safe_url::setWorkspaceOrigin(QUrl());
}

void TestStudioPicker::tileColumns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("side");
    QTest::newRow("narrower than a tile") << 90 << 1 << 90;
    QTest::newRow("one whole tile") << 150 << 1 << 150;
    // At 151 a single tile would exceed 150, so there are two: (151 - 8) / 2 = 71.5, rounded down
    // to 71.
    QTest::newRow("a pixel more: two") << 151 << 2 << 71;
    QTest::newRow("two whole tiles") << 308 << 2 << 150;
    // Three columns would be (564 - 16) / 3 = 182 wide, too much; four give (564 - 24) / 4 = 135.
    QTest::newRow("the dialog's own grid") << 564 << 4 << 135;
    // Seven columns have six gaps: (1000 - 48) / 7 = 136, while six would give 160.
    QTest::newRow("wide") << 1000 << 7 << 136;
}

void TestStudioPicker::tileColumns()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(int, side);
    QCOMPARE(StudioPickerDialog::columnsFor(width), columns);
    QCOMPARE(StudioPickerDialog::tileSideFor(width), side);
}

// The tiles fill the grid's width at the window's size: square, at most 150 wide, 8 apart, in as
// few columns as that allows; in a small window the dialog shrinks and keeps its actions in view.
void TestStudioPicker::gridFitsTheWindow_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<int>("columns");
    QTest::newRow("1280 x 820") << QSize(1280, 820) << 4;
    QTest::newRow("940 x 620") << QSize(940, 620) << 4;
    QTest::newRow("640 x 480") << QSize(640, 480) << 2;
}

void TestStudioPicker::gridFitsTheWindow()
{
    QFETCH(QSize, window);
    QFETCH(int, columns);
    PickerRig rig;
    // Resized before opening, so the dialog is laid out for this size from the start.
    rig.window.resize(window);
    StudioPickerDialog &dialog = rig.open();
    QList<StudioJob> runs;
    // Nine tiles are enough to start a second row with four columns, which the check of its top
    // edge needs.
    for (int i = 0; i < 9; ++i)
        runs << runOf(QStringLiteral("r%1").arg(i), "image", "1:1", {"succeeded"});
    rig.onRuns(runs);
    QCOMPARE(dialog.tiles().size(), 9);
    const QWidget *grid = dialog.tiles().first().tap->parentWidget();
    QTRY_VERIFY(grid->isVisible() && dialog.tiles().first().tap->width() > 0);
    // Tiles of one column share a left edge, so the number of distinct edges is the number of
    // columns.
    QSet<int> lefts;
    for (const auto &tile : dialog.tiles()) {
        const QRect r = tile.tap->geometry();
        QCOMPARE(r.width(), r.height());
        QVERIFY(r.width() <= 150);
        lefts << r.left();
    }
    QCOMPARE(int(lefts.size()), columns);
    const int side = dialog.tiles().first().tap->width();
    const int used = columns * side + (columns - 1) * 8;
    // Rounding the side down can leave at most columns - 1 pixels unused; anything more means the
    // tiles do not fill the grid.
    QVERIFY2(used <= grid->width() && grid->width() - used < columns, qPrintable(QStringLiteral("%1 of %2").arg(used).arg(grid->width())));
    // The condition also keeps the division from being by zero with a single column.
    if (columns > 1) // one column fewer would take tiles over 150
        QVERIFY((grid->width() - (columns - 2) * 8) / (columns - 1) > 150);
    // The tile at index columns is the first of the second row, one side and one gap below the
    // grid's top.
    QCOMPARE(dialog.tiles().at(columns).tap->geometry().top(), side + 8);
    // The card fits the window with its actions.
    const QRect card = dialog.card()->geometry();
    QVERIFY(rig.window.rect().contains(card));
    // The button may sit inside nested widgets, so its corner is mapped into the card's
    // coordinates before comparing.
    const QRect use(dialog.useButton()->mapTo(dialog.card(), QPoint(0, 0)), dialog.useButton()->size());
    QVERIFY2(dialog.card()->rect().contains(use), qPrintable(QStringLiteral("the button at %1,%2 in a card of %3x%4")
                                                                 .arg(use.x()).arg(use.y()).arg(card.width()).arg(card.height())));
}

// The cut chips, the chosen one filled, read in the palette of the window they show in.
void TestStudioPicker::cutChipsReadable_data()
{
    QTest::addColumn<Brightness>("brightness");
    QTest::newRow("light") << Brightness::Light;
    QTest::newRow("dark") << Brightness::Dark;
}

void TestStudioPicker::cutChipsReadable()
{
    QFETCH(Brightness, brightness);
    PickerRig rig;
    // Pinned before the dialog exists, so it is built in this palette whatever the system's theme
    // is.
    AppTheme::pinBrightness(&rig.window, brightness);
    StudioPickerDialog &dialog = rig.open(AdPlatform::meta);
    rig.onRuns({runOf("a", "image", "4:5", {"succeeded"}, kWithText)});
    dialog.tiles()[0].tap->activate();
    const StudioPalette &palette = brightness == Brightness::Dark ? StudioPalette::darkSet() : StudioPalette::light();
    // Going through two cuts makes the fill move from one chip to another, so both are read in
    // their chosen state.
    for (const StudioRatio next : {StudioRatio::portrait, StudioRatio::vertical}) {
        dialog.setRatio(next);
        StudioTap *chosen = nullptr;
        // Looked up again on every retry, since the chip may not be there or visible right after
        // the ratio changes. Its object name ends in the ratio's label.
        QTRY_VERIFY((chosen = dialog.optionsColumn()->findChild<StudioTap *>(QStringLiteral("studio-cut-") + aspectLabel(next)))
                    && chosen->isVisible());
        QTRY_COMPARE(chosen->currentFill(), palette.selectedFill);
        QCOMPARE(chosen->options().border, std::optional<QColor>(palette.lineActive));
        // Scans the whole dialog, not just the chips, so a text that is hard to read anywhere in
        // it fails the row and is named in the message.
        const QStringList unreadable = studioUnreadableTexts(&dialog);
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QStringLiteral(", "))));
    }
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestStudioPicker)
#include "test_studio_picker.moc"
