// The studio library: date sections, filters and search, paging, selection, bulk and single
// deletion (a failure of any kind counts for its run), the run card's derived texts and menu,
// the grid's model and layout, and the screen over a stand-in backend.
#include "tests/features/studio/studio_composer_fakes.h"
#include "tests/features/studio/studio_contrast.h"

#include "cloud/embedded_app_check.h"
#include "cloud/embedded_auth.h"
#include "server/file_store.h"
#include "server/workspace_server.h"
#include "src/core/net/safe_url.h"
#include "src/design/theme/app_theme.h"

#include "src/features/studio/library/studio_library.h"
#include "src/features/studio/library/studio_library_delete.h"
#include "src/features/studio/library/studio_library_grid.h"
#include "src/features/studio/library/studio_library_model.h"
#include "src/features/studio/library/studio_run_card.h"
#include "src/features/studio/library/studio_tile_art.h"
#include "src/features/studio/services/studio_service.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_track.h"
#include "src/features/studio/widgets/studio_video_player.h"

#include "src/widgets/ds/ds_text.h"
#include "tests/features/studio/studio_test_metatypes.h"
#include "tests/features/studio/studio_test_text.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBuffer>
#include <QSignalSpy>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <stdexcept>

// Lets a StudioJob travel in a QVariant, which the StudioJob columns of the data tables and the
// recorded signal arguments need. QList<StudioJob> columns follow from it, because Qt handles a
// list of a declared type by itself. The macro has to stand at global scope and ahead of the first
// use, so it cannot move into the namespace below.
Q_DECLARE_METATYPE(StudioJob)

namespace {

// Local time, noon unless told otherwise. Noon keeps a date well away from midnight, so rows that
// care about the day alone need not name an hour.
QDateTime at(int y, int m, int d, int h = 12, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// A run document: `outputs` are statuses, succeeded ones with a picture; `usedOn` platforms
// each get one use in its own campaign.
StudioJob run(const QString &id, const QString &status, const QStringList &outputs, const QVariantMap &extra = {})
{
    // Output indices are the positions in `outputs`, so run("a", "partial", {"failed",
    // "succeeded", "succeeded"}) has its failure at index 0 and its finished variants at 1 and 2.
    // Tests that expect a cover or creative by index rely on this.
    QVariantList list;
    for (int i = 0; i < outputs.size(); ++i) {
        QVariantMap o{{"index", i}, {"status", outputs[i]}};
        // Pictures live under the reserved .invalid domain, which never resolves, so a test that
        // shows these cards gets the failed box instead of loading a real picture. The other
        // statuses carry no address or content type at all.
        if (outputs[i] == QLatin1String("succeeded")) {
            o.insert("url", QStringLiteral("http://pictures.invalid/%1-%2.jpg").arg(id).arg(i));
            o.insert("contentType", "image/jpeg");
        }
        list << o;
    }
    // A run without outputs still claims one variant, because the count is taken from the
    // `outputs` argument with 1 as its floor. It is not counted again when `extra` brings its own
    // outputs.
    QVariantMap data{{"status", status}, {"outputs", list}, {"variants", qMax(1, int(outputs.size()))}, {"mode", "image"},
                     {"prompt", QStringLiteral("Prompt of %1").arg(id)}};
    // Last, so that `extra` wins over the defaults above. usedOn() depends on it: its "outputs"
    // entry replaces the list built here, which is why its callers pass an empty status list.
    // {"mode", "video"} replaces "image" in the same way.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        data.insert(it.key(), it.value());
    return StudioJob::fromMap(id, data);
}

// Two finished pictures, image mode and no creation time. Without "createdAt" such runs all fall
// into the one "Earlier" section, so in a grid they follow a single heading at row 0 and the first
// run is at row 1.
StudioJob finished(const QString &id, const QVariantMap &extra = {})
{
    return run(id, "succeeded", {"succeeded", "succeeded"}, extra);
}

// Fields for run()'s `extra`: one finished output, used once per platform. Without a campaign name
// every use gets a campaign named after its platform, so {"meta", "google"} counts as two
// campaigns; with a name such as "Spring" both uses share it and count as one.
QVariantMap usedOn(const QStringList &platforms, const QString &campaign = {})
{
    QVariantList uses;
    for (const QString &p : platforms)
        uses << QVariantMap{{"platform", p}, {"campaignName", campaign.isEmpty() ? p + QStringLiteral(" campaign") : campaign}};
    return {{"outputs", QVariantList{QVariantMap{{"index", 0}, {"status", "succeeded"}, {"url", "https://example.com/a.jpg"},
                                                 {"contentType", "image/jpeg"}, {"usedIn", uses}}}}};
}

// Ids run from r0 to r(n-1), one behind the grid's rows: r0 sits at row 1 below the heading, r1 at
// row 2.
QList<StudioJob> manyRuns(int n)
{
    QList<StudioJob> runs;
    for (int i = 0; i < n; ++i)
        runs << finished(QStringLiteral("r%1").arg(i));
    return runs;
}

// A backend whose deletions fail as told: a studio failure, or something else entirely.
class DeletingBackend : public FakeStudioBackend {
public:
    // Run ids whose deletion throws the studio's own exception, whose sentence reaches the notice.
    // An id in `otherFailures` throws a plain std::runtime_error, whose "socket closed" must not
    // be shown; the notice falls back to a general sentence. An id in both sets throws the
    // studio's exception, as it is checked first.
    QSet<QString> studioFailures;
    QSet<QString> otherFailures;
    // While set, each deletion stops at the gate. The gate is a signal, so one emission frees
    // whoever is waiting at that moment and is not remembered: a deletion that arrives later needs
    // another emission. Tests with two runs therefore emit twice, and wait for the second attempt
    // in between.
    bool hold = false;
    StudioGate gate;
    // Filled in a const method, hence mutable. `tried` records an id on entry and `deleted`
    // records it after the gate and the failure checks, so the difference between the two is what
    // failed or still waits.
    mutable QStringList deleted;
    mutable QStringList tried;

    // The id is taken by value because the coroutine may be suspended at the gate long after the
    // caller's string is gone; a copy lives in the coroutine's own frame.
    QCoro::Task<> deleteRun(QString runId) const override
    {
        tried << runId;
        // Awaiting a signal needs a pointer to a non-const object while this method is const,
        // hence the cast. The throws come after the wait, so a held run also fails only once it is
        // released.
        if (hold)
            co_await qCoro(&const_cast<StudioGate &>(gate), &StudioGate::opened);
        if (studioFailures.contains(runId))
            throw StudioServiceException(QStringLiteral("You can’t delete this run."));
        if (otherFailures.contains(runId))
            throw std::runtime_error("socket closed");
        deleted << runId;
    }
};

// Fetches for the tile art: the bytes at once, or once the gate opens.
QCoro::Task<QByteArray> countedBytes(int *fetches, QByteArray bytes)
{
    // A QCoro task starts running when it is called, so the count rises with the call itself. The
    // body never suspends, which makes the bytes ready as soon as the caller awaits them.
    ++*fetches;
    co_return bytes;
}

// Reports through the caller's flags when the fetch begins and when it goes on after the gate. The
// flags and the gate are borrowed, so they must outlive the coroutine; the test using it waits for
// `resumed` before its locals go away.
QCoro::Task<QByteArray> heldBytes(StudioGate *gate, bool *resumed, bool *started = nullptr)
{
    if (started)
        *started = true;
    co_await qCoro(gate, &StudioGate::opened);
    *resumed = true;
    co_return QByteArray("x");
}

// A shown library over a fake backend, with the clock fixed at 09:00 on 20 May 2026 so that
// "Today" does not depend on the day the test runs. With `online` false the backend stays null:
// deliver() and everything reached through `backend` are then off limits.
struct LibraryRig {
    // The timers and the backend are declared ahead of the controller that is built with them.
    // Members are destroyed in reverse order, so the controller goes first and never outlives
    // either of them through this rig.
    FakeStudioTimers timers;
    std::shared_ptr<DeletingBackend> backend;
    std::unique_ptr<StudioComposerController> controller;
    QStringList notices;
    // A guarded pointer, because a test may delete the library itself in the middle of a deletion.
    // It then turns null, and the destructor's delete of a null pointer does nothing.
    QPointer<StudioLibrary> library;

    explicit LibraryRig(bool online = true, QSize size = {1000, 700})
    {
        if (online)
            backend = std::make_shared<DeletingBackend>();
        controller = std::make_unique<StudioComposerController>(backend, timers);
        StudioLibraryServices services;
        // Notices are collected in place of being shown. The lambda keeps a pointer to this rig,
        // so the rig must stay where it was built for as long as the library can call it.
        services.notice = [this](QWidget *, const QString &text, int) { notices << text; };
        services.clock = [] { return at(2026, 5, 20, 9); };
        library = new StudioLibrary(*controller, services);
        library->resize(size);
        library->show();
    }
    ~LibraryRig()
    {
        // The library was built on a reference to the controller, so it goes before the controller
        // is disposed.
        delete library.data();
        controller->dispose();
    }
    // Calls the library's stream handler directly, so the new state is in place when this returns.
    // A delivery is the whole list and not an addition: a run left out of it is gone. After "load
    // more" the same call reaches the newer subscription.
    void deliver(const QList<StudioJob> &runs) { backend->runsHandler(runs); }
    // The confirmation on screen (one closed before may still wait for its deletion).
    QWidget *confirmation() const
    {
        // Searched from the window and not from the library, so that a dialog placed beside the
        // library in the same window is found too.
        for (QWidget *dialog : library->window()->findChildren<QWidget *>(QStringLiteral("studio-delete-confirmation")))
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    // Answers the open confirmation with its delete button.
    bool confirm() const
    {
        // The question appears some time after the delete button is activated, so this waits for
        // it. Returning false lets the caller's QVERIFY report a missing dialog, where going on
        // would dereference a null pointer.
        if (!waitUntil([this] { return confirmation() && confirmation()->isVisible(); }, 20000))
            return false;
        confirmation()->findChild<StudioTap *>(QStringLiteral("studio-delete-confirm"))->activate();
        return true;
    }
};

} // namespace

// Qt Test runs each private slot as a test. A slot with the suffix _data is not a test itself: it
// fills the table for the slot of the same name, which then runs once per row and reads its
// columns with QFETCH by the exact column name and type.
class TestStudioLibrary : public QObject {
    Q_OBJECT
private slots:
    void sections_data();
    void sections();
    void sectionsKeepTheOrderOfTheirFirstRun();
    void filters_data();
    void filters();
    void searchIgnoresCaseAndSpaces();
    void paging_data();
    void paging();
    void loadMoreReplacesTheStream();
    void selectAllSkipsRunningRuns();
    void picksFollowDeliveries();
    void addableRunsNeedAFinishedVariant();
    void deleteTexts_data();
    void deleteTexts();
    void deletionTriesEveryRun_data();
    void deletionTriesEveryRun();
    void cardTexts_data();
    void cardTexts();
    void chipCompact_data();
    void chipCompact();
    void usedInBadge();
    void runMenu_data();
    void runMenu();
    void modelUnderTester();
    void layout_data();
    void layout();
    void resizeKeepsTheCardAtTheTop();
    void tileArtDecodesAtTileSize();
    void tileArtOwnerGoneMidFetch();
    void screenStates();
    void hoverShowsMenuAndChipOnlyOnline();
    void keyboardWalksTheCards();
    void keyboardOpensTheCardMenu();
    void selectionBarAddButton();
    void bulkDeletionKeepsFailedPicks();
    void bulkDeletionEndsBusyOnAnyFailure();
    void libraryGoneMidDeletion();
    void readableInBothThemes_data();
    void readableInBothThemes();
    void paintedCardsFollowTheirLook();
    void videoTilesShowTheirFirstPicture();
};

// The rules the rows pin down, in the order they apply: no time gives "Earlier"; today or later
// gives "Today"; one calendar day back is "Yesterday"; two to six days are "Earlier this week";
// from seven days on it is the month's name, with the year added when it differs from the current
// one.
void TestStudioLibrary::sections_data()
{
    QTest::addColumn<QDateTime>("created");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("section");
    QTest::newRow("earlier today") << at(2026, 5, 20, 0, 1) << at(2026, 5, 20, 23, 59) << "en_GB" << "Today";
    // Calendar days count, not elapsed hours: these two times are two minutes apart and still on
    // different days, while the row above spans almost 24 hours within one day.
    QTest::newRow("yesterday 23:59 seen at 00:01") << at(2026, 5, 19, 23, 59) << at(2026, 5, 20, 0, 1) << "en_GB" << "Yesterday";
    QTest::newRow("two days ago") << at(2026, 5, 18, 8) << at(2026, 5, 20, 9) << "en_GB" << "Earlier this week";
    QTest::newRow("six days ago") << at(2026, 5, 14, 8) << at(2026, 5, 20, 9) << "en_GB" << "Earlier this week";
    // The edge of the week: 14 May is six days before 20 May and still belongs to it, 13 May is
    // seven days before and gets its month.
    QTest::newRow("seven days ago") << at(2026, 5, 13, 8) << at(2026, 5, 20, 9) << "en_GB" << "May";
    QTest::newRow("March seen in May") << at(2026, 3, 2) << at(2026, 5, 20) << "en_GB" << "March";
    QTest::newRow("December seen in January") << at(2025, 12, 10) << at(2026, 1, 3) << "en_GB" << "December 2025";
    // 30 December is four days before 3 January, so the test for recent days has to come before
    // the one for the year; otherwise this run would be filed under "December 2025".
    QTest::newRow("late December, days ago") << at(2025, 12, 30) << at(2026, 1, 3) << "en_GB" << "Earlier this week";
    QTest::newRow("month names follow the locale") << at(2026, 3, 2) << at(2026, 5, 20) << "de_DE" << "März";
    QTest::newRow("a later time still counts as today") << at(2026, 5, 21) << at(2026, 5, 20) << "en_GB" << "Today";
    // An invalid QDateTime marks the missing time here, since the column holds a plain QDateTime.
    // The test turns it into an empty optional before the call.
    QTest::newRow("no time") << QDateTime() << at(2026, 5, 20) << "en_GB" << "Earlier";
}

void TestStudioLibrary::sections()
{
    QFETCH(QDateTime, created);
    QFETCH(QDateTime, now);
    QFETCH(QString, locale);
    QFETCH(QString, section);
    const std::optional<QDateTime> time = created.isValid() ? std::optional<QDateTime>(created) : std::nullopt;
    QCOMPARE(studioLibrarySection(time, now, QLocale(locale)), section);
}

void TestStudioLibrary::sectionsKeepTheOrderOfTheirFirstRun()
{
    const auto made = [](const QString &id, const QDateTime &when) {
        return finished(id, {{"createdAt", when.toMSecsSinceEpoch()}});
    };
    // Delivered out of time order on purpose: "e" was made today but comes after runs of yesterday
    // and April. It has to join the existing "Today" section as its third run instead of opening a
    // second one, while the sections themselves keep the order in which they were first met. "f"
    // has no time and lands under "Earlier".
    const QList<StudioJob> runs{made("a", at(2026, 5, 20, 8)), made("b", at(2026, 5, 20, 7)), made("c", at(2026, 5, 19, 8)),
                                made("d", at(2026, 4, 2)),     made("e", at(2026, 5, 20, 1)), finished("f")};
    const QList<StudioLibrarySectionRuns> sections = studioLibrarySections(runs, at(2026, 5, 20, 9), QLocale(s("en_GB")));
    QStringList headings;
    for (const auto &section : sections)
        headings << section.heading();
    QCOMPARE(headings, (QStringList{s("TODAY · 3"), s("YESTERDAY · 1"), s("APRIL · 1"), s("EARLIER · 1")}));
    QCOMPARE(sections[0].runs[2].id, s("e"));
}

void TestStudioLibrary::filters_data()
{
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<bool>("composite");
    // One expectation per filter, matched by position with allStudioLibraryFilters(). A filter
    // added or moved there needs the same change in every row here.
    QTest::addColumn<QList<bool>>("keeps"); // all, images, videos, with copy
    QTest::newRow("image") << QVariantMap{{"mode", "image"}} << false << QList<bool>{true, true, false, false};
    QTest::newRow("edit") << QVariantMap{{"mode", "edit"}} << false << QList<bool>{true, true, false, false};
    QTest::newRow("video") << QVariantMap{{"mode", "video"}} << false << QList<bool>{true, false, true, false};
    QTest::newRow("animate with copy") << QVariantMap{{"mode", "animate"}} << true << QList<bool>{true, false, true, true};
    // A null mode stands for "no mode". It has to be written out, because run() would otherwise
    // fill in "image". Such a run passes neither the image nor the video filter, yet the copy
    // filter still keeps it when it has a composite, since that one does not look at the mode.
    QTest::newRow("no mode") << QVariantMap{{"mode", QVariant()}} << false << QList<bool>{true, false, false, false};
    QTest::newRow("no mode with copy") << QVariantMap{{"mode", QVariant()}} << true << QList<bool>{true, false, false, true};
}

void TestStudioLibrary::filters()
{
    QFETCH(QVariantMap, fields);
    QFETCH(bool, composite);
    QFETCH(QList<bool>, keeps);
    StudioJob job = run("r", "succeeded", {"succeeded"}, fields);
    // The mode is cleared on the finished job, so the row tests a job without a mode however
    // fromMap() reads a null value.
    if (fields.value("mode").isNull())
        job.mode.reset();
    // A composite address on an output is what makes the "with copy" filter keep a run; the first
    // output is enough.
    if (composite)
        job.outputs[0].compositeUrl = s("https://example.com/c.jpg");
    for (int i = 0; i < allStudioLibraryFilters().size(); ++i)
        QVERIFY2(studioFilterKeeps(allStudioLibraryFilters()[i], job) == keeps[i], qPrintable(label(allStudioLibraryFilters()[i])));
}

void TestStudioLibrary::searchIgnoresCaseAndSpaces()
{
    StudioLibraryState state(nullptr);
    state.deliver({finished("a", {{"prompt", "night cream on slate"}}), finished("b", {{"prompt", "Trail shoes"}})});
    // The query is trimmed and lower-cased before it is kept, so "  NIGHT Cream " is stored as
    // "night cream". The second search checks the other direction, a lower-case query against the
    // prompt "Trail shoes".
    state.setQuery(s("  NIGHT Cream "));
    QCOMPARE(state.query(), s("night cream"));
    QCOMPARE(state.shown().size(), 1);
    QCOMPARE(state.shown().first().id, s("a"));
    state.setQuery(s("trail"));
    QCOMPARE(state.shown().first().id, s("b"));
    // The filter and the query both have to match: "trail" still finds run b, but b is an image,
    // so nothing is left under videos.
    state.setFilter(StudioLibraryFilter::videos);
    QVERIFY(state.shown().isEmpty());
}

void TestStudioLibrary::paging_data()
{
    QTest::addColumn<int>("delivered");
    QTest::addColumn<bool>("more");
    // The limit itself decides: a delivery as long as the 60 asked for may have been cut off, so
    // more is offered, while 59 shows that the stream has run out. A library of exactly 60 runs
    // therefore offers the button once without need.
    QTest::newRow("60 at 60") << 60 << true;
    QTest::newRow("59 at 60") << 59 << false;
}

void TestStudioLibrary::paging()
{
    QFETCH(int, delivered);
    QFETCH(bool, more);
    LibraryRig rig;
    rig.deliver(manyRuns(delivered));
    QCOMPARE(rig.library->state().mayHaveMore(), more);
    QCOMPARE(rig.library->grid()->loadMoreButton()->isVisible(), more);
}

void TestStudioLibrary::loadMoreReplacesTheStream()
{
    LibraryRig rig;
    QCOMPARE(rig.backend->runsLimit, 60);
    rig.deliver(manyRuns(60));
    // Asks for a larger page from the start, 120 in place of 60, and not for a second page of 60.
    // That is why the next delivery carries the first 60 runs again.
    rig.library->grid()->loadMoreButton()->activate();
    QCOMPARE(rig.backend->runsLimit, 120);
    // The old list stays until the new stream delivers.
    QCOMPARE(rig.library->state().runs()->size(), 60);
    // 60 runs and one heading: runs without a creation time share a single section. The 90 runs
    // below give 91 rows, and as 90 is short of the 120 asked for, no more is offered.
    QCOMPARE(rig.library->model().rowCount(), 61);
    rig.deliver(manyRuns(90));
    QCOMPARE(rig.library->model().rowCount(), 91);
    QVERIFY(!rig.library->state().mayHaveMore());
}

void TestStudioLibrary::selectAllSkipsRunningRuns()
{
    StudioLibraryState state(nullptr);
    // One run of each kind that matters: "b" is still running and must be left out, while the
    // failed "c" may be picked, since a failed run can be deleted.
    state.deliver({finished("a"), run("b", "running", {}), run("c", "failed", {"failed"}), finished("d")});
    state.setSelecting(true);
    state.togglePick(state.runs()->at(3));
    state.selectAll();
    QStringList ids;
    for (const StudioJob &job : state.picked())
        ids << job.id;
    // Picks keep the order in which they were made. "d" was picked by hand and stays first;
    // selecting all then appends the missing ones in list order and adds "d" no second time.
    QCOMPARE(ids, (QStringList{s("d"), s("a"), s("c")}));
    state.togglePick(state.runs()->at(0));
    QVERIFY(!state.isPicked(s("a")));
    state.setSelecting(false);
    QVERIFY(state.picked().isEmpty());
}

void TestStudioLibrary::picksFollowDeliveries()
{
    StudioLibraryState state(nullptr);
    state.deliver({finished("a"), run("b", "running", {"starting"}), finished("c")});
    state.setSelecting(true);
    // The state itself accepts a running run; it is the grid that refuses to pick one. That makes
    // it possible to follow a pick through the change from running to finished.
    state.togglePick(state.runs()->at(1));
    state.togglePick(state.runs()->at(2));
    // Another user deleted c; b finished meanwhile.
    state.deliver({finished("a"), finished("b")});
    // Picks are held by run id and looked up in each delivery. "c" is no longer delivered and
    // drops out, and "b" is now the finished job, so what was not addable a moment ago has become
    // addable.
    QCOMPARE(state.picked().size(), 1);
    QCOMPARE(state.picked().first().status, s("succeeded"));
    QCOMPARE(state.addable().size(), 1);
}

void TestStudioLibrary::addableRunsNeedAFinishedVariant()
{
    StudioLibraryState state(nullptr);
    // Index 0 failed and 1 and 2 finished, with the composite on 2. Taking simply the first
    // finished variant would give 1, so the expected 2 proves that a variant with its text is
    // preferred. The headline comes from the brief's copy.
    StudioJob withText = run("a", "partial", {"failed", "succeeded", "succeeded"},
                             {{"brief", QVariantMap{{"copy", QVariantMap{{"headline", "Glow all day"}}}}}});
    withText.outputs[2].compositeUrl = s("https://example.com/c.jpg");
    state.deliver({withText, run("b", "failed", {"failed"})});
    state.setSelecting(true);
    // The failed run is picked first and yields no creative, so the list of creatives can be
    // shorter than the list of picks and positions in the two do not correspond.
    state.togglePick(state.runs()->at(1));
    state.togglePick(state.runs()->at(0));
    const QList<StudioAdCreative> creatives = state.addable();
    QCOMPARE(creatives.size(), 1);
    QCOMPARE(creatives.first().job.id, s("a"));
    QCOMPARE(creatives.first().output.index, 2); // the variant with its text comes first
    QCOMPARE(creatives.first().layer.headline, s("Glow all day"));
}

void TestStudioLibrary::deleteTexts_data()
{
    QTest::addColumn<QList<StudioJob>>("runs");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("adsLine");
    const QString removed = s("The variants, crops and text versions are removed from the library for everyone in this workspace.");
    QTest::newRow("one, unused") << QList<StudioJob>{finished("a")} << "Delete this creative?" << "Delete" << "";
    QTest::newRow("one in an ad") << QList<StudioJob>{run("a", "succeeded", {}, usedOn({"meta"}))} << "Delete this creative?"
                                  << "Delete" << "1 ad made from it keep running — each platform keeps its own copy of the file.";
    // The title and the button count runs, the line about ads counts uses: "a" is used twice, "b"
    // not at all and "c" once, which makes three ads from three runs by coincidence of the
    // numbers, not because each run has one.
    QTest::newRow("three in three ads") << QList<StudioJob>{run("a", "succeeded", {}, usedOn({"meta", "google"})), finished("b"),
                                                            run("c", "succeeded", {}, usedOn({"tiktok"}))}
                                        << "Delete 3 creatives?" << "Delete 3"
                                        << "3 ads made from them keep running — each platform keeps its own copy of the file.";
}

void TestStudioLibrary::deleteTexts()
{
    QFETCH(QList<StudioJob>, runs);
    QFETCH(QString, title);
    QFETCH(QString, button);
    QFETCH(QString, adsLine);
    const StudioDeleteTexts texts = StudioDeleteTexts::of(runs);
    QCOMPARE(texts.title, title);
    QCOMPARE(texts.button, button);
    const QString removed = s("The variants, crops and text versions are removed from the library for everyone in this workspace.");
    // The line about ads is set apart by a blank line and is left out completely when no run is in
    // use, with no trailing blank line.
    QCOMPARE(texts.body, adsLine.isEmpty() ? removed : removed + s("\n\n") + adsLine);
}

void TestStudioLibrary::deletionTriesEveryRun_data()
{
    QTest::addColumn<QStringList>("studioFailures");
    QTest::addColumn<QStringList>("otherFailures");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QStringList>("failed");
    QTest::newRow("one") << QStringList() << QStringList() << "3 creatives deleted." << QStringList();
    QTest::newRow("a studio failure") << QStringList{"b"} << QStringList() << "2 deleted. 1 couldn’t be: You can’t delete this run."
                                      << QStringList{"b"};
    QTest::newRow("another failure first") << QStringList() << QStringList{"a"}
                                           << "2 deleted. 1 couldn’t be: Studio is unavailable right now." << QStringList{"a"};
    // Two failures with different sentences, and the notice has room for one: the later one is
    // kept. "a" fails with the studio's sentence, then "c" with the general one, so the general
    // one is shown, with the count covering both.
    QTest::newRow("both, the last sentence wins") << QStringList{"a"} << QStringList{"c"}
                                                  << "1 deleted. 2 couldn’t be: Studio is unavailable right now."
                                                  << QStringList{"a", "c"};
    // With no success at all the "0 deleted." part is dropped, so the notice opens with the
    // failures.
    QTest::newRow("all fail") << QStringList{"a", "b", "c"} << QStringList() << "3 couldn’t be: You can’t delete this run."
                              << QStringList{"a", "b", "c"};
}

void TestStudioLibrary::deletionTriesEveryRun()
{
    QFETCH(QStringList, studioFailures);
    QFETCH(QStringList, otherFailures);
    QFETCH(QString, notice);
    QFETCH(QStringList, failed);
    auto backend = std::make_shared<DeletingBackend>();
    backend->studioFailures = QSet<QString>(studioFailures.begin(), studioFailures.end());
    backend->otherFailures = QSet<QString>(otherFailures.begin(), otherFailures.end());
    QWidget host;
    QStringList notices;
    std::optional<QSet<QString>> result;
    // Starts the deletions and fills `result` when the coroutine ends. The notice lambda and
    // `result` refer to locals of this test, so the test must not leave before the result has
    // arrived.
    storeResult(studioDeleteRuns(&host, backend, {finished("a"), finished("b"), finished("c")},
                                 [&](QWidget *, const QString &text, int) { notices << text; }),
                &result);
    QVERIFY(waitUntil([&] { return result.has_value(); }, 20000));
    // Runs are tried one after another in the given order, and a failure does not stop the rest.
    // The result holds the ids that failed, which is what the library uses to keep them picked.
    QCOMPARE(backend->tried, (QStringList{s("a"), s("b"), s("c")}));
    QCOMPARE(*result, QSet<QString>(failed.begin(), failed.end()));
    QCOMPARE(notices, QStringList{notice});
    QCOMPARE(studioDeleteNotice(1, 0, {}), s("Creative deleted."));
}

void TestStudioLibrary::cardTexts_data()
{
    QTest::addColumn<StudioJob>("job");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("meta");
    QTest::addColumn<int>("cover"); // -1: none
    // Outputs 0, 2 and 3 succeeded, which gives the 3 of 4 in both texts, and the cover is the
    // first of them, index 0. In the next row a composite on output 2 moves the cover there and
    // leaves the texts as they were.
    StudioJob partial = run("p", "partial", {"succeeded", "failed", "succeeded", "succeeded"},
                            {{"modelId", "sd45"}, {"aspectRatio", "4:5"}});
    QTest::newRow("partial 3 of 4") << partial << "3 OF 4" << "Seedream 4.5 · 4:5 · 3/4" << 0;
    StudioJob composite = partial;
    composite.outputs[2].compositeUrl = s("https://example.com/c.jpg");
    QTest::newRow("the variant with text is the cover") << composite << "3 OF 4" << "Seedream 4.5 · 4:5 · 3/4" << 2;
    QTest::newRow("a model the catalogue lacks shows its id")
        << run("m", "succeeded", {"succeeded"}, {{"modelId", "house-model-2"}}) << "" << "house-model-2 · 1/1" << 0;
    // Without a model id and an aspect ratio the meta line shrinks to the count alone, with no
    // separators left behind. A run with no finished output has no cover, written here as -1.
    QTest::newRow("failed") << run("f", "failed", {"failed"}) << "FAILED" << "0/1" << -1;
    QTest::newRow("blocked") << run("b", "blocked", {"blocked"}) << "BLOCKED" << "0/1" << -1;
    QTest::newRow("running") << run("r", "running", {"starting", "starting"}) << "RUNNING" << "0/2" << -1;
    QTest::newRow("finished video") << run("v", "succeeded", {"succeeded"}, {{"mode", "video"}, {"duration", 6}, {"aspectRatio", "9:16"}})
                                    << "" << "9:16 · 6s · 1/1" << 0;
    QTest::newRow("video without a duration") << run("w", "succeeded", {"succeeded"}, {{"mode", "animate"}}) << "" << "1/1" << 0;
    // A duration is shown for video runs and ignored for an image, even when the document carries
    // one. A video without a duration simply lacks that part, as in the row above.
    QTest::newRow("the image's duration is left out") << run("i", "succeeded", {"succeeded"}, {{"duration", 6}}) << "" << "1/1" << 0;
}

void TestStudioLibrary::cardTexts()
{
    QFETCH(StudioJob, job);
    QFETCH(QString, tag);
    QFETCH(QString, meta);
    QFETCH(int, cover);
    const std::optional<StudioRunTag> shown = studioRunTag(job);
    // A missing tag and an empty one look the same here; the table writes both as an empty string.
    QCOMPARE(shown ? shown->text : QString(), tag);
    QCOMPARE(studioRunMeta(job), meta);
    QCOMPARE(job.cover() ? int(job.cover()->index) : -1, cover);
}

void TestStudioLibrary::chipCompact_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("platforms");
    QTest::addColumn<bool>("compact");
    // The chip needs 138 when the run is unused and 171 beside one platform's logo. At most four
    // logos count: 222 is 51 more than 171, so each of the three further logos takes 17. A width
    // equal to the need is enough for the full chip.
    QTest::newRow("wide, unused") << 138.0 << 0 << false;
    QTest::newRow("narrow, unused") << 137.9 << 0 << true;
    QTest::newRow("one platform needs 171") << 170.0 << 1 << true;
    QTest::newRow("one platform at 171") << 171.0 << 1 << false;
    QTest::newRow("six platforms count as four") << 222.0 << 6 << false;
    QTest::newRow("six platforms, narrow") << 221.0 << 6 << true;
}

void TestStudioLibrary::chipCompact()
{
    QFETCH(qreal, width);
    QFETCH(int, platforms);
    QFETCH(bool, compact);
    QCOMPARE(studioChipCompact(width, platforms), compact);
}

void TestStudioLibrary::usedInBadge()
{
    // Five platforms, each with a campaign of its own, one more than the four logos the badge
    // draws.
    const StudioJob job = run("u", "succeeded", {}, usedOn({"meta", "google", "tiktok", "pinterest", "linkedin"}));
    QCOMPARE(job.usedPlatforms().size(), 5);
    QCOMPARE(studioUsedInLabel(job.campaignsUsedIn()), s("IN 5 CAMPAIGNS"));
    QCOMPARE(studioUsedInLabel(1), s("IN 1 CAMPAIGN"));
    // Both uses name the campaign "Spring", so they count as one campaign on two platforms.
    QCOMPARE(studioUsedInTooltip(run("o", "succeeded", {}, usedOn({"meta", "google"}, s("Spring")))),
             s("In 1 campaign on Meta Ads, Google Ads"));
    // Four logos and "+1": compact, the badge is narrower than with its words, and both fit.
    const qreal compact = StudioRunCardPainter::usedInWidth(job, true, 500);
    const qreal full = StudioRunCardPainter::usedInWidth(job, false, 500);
    // The lower bound is 80: a margin of 8 at either end, four logos of 13 and the three gaps of 4
    // between them. The "+1" comes on top of that.
    QVERIFY(compact >= 8 + 4 * 13 + 3 * 4 + 8);
    QVERIFY(full > compact);
    // The width given is a ceiling: a badge that would need more is held to 60. A run that is used
    // nowhere takes no width at all.
    QCOMPARE(StudioRunCardPainter::usedInWidth(job, false, 60), 60.0);
    QCOMPARE(StudioRunCardPainter::usedInWidth(finished("n"), false, 500), 0.0);
}

void TestStudioLibrary::runMenu_data()
{
    QTest::addColumn<StudioJob>("job");
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("board");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("disabled");
    // The labels are listed in menu order, because the test compares lists and not sets. Where
    // `board` is false the placement board entry is missing altogether, so it appears in neither
    // column; a disabled entry would be in the second.
    QTest::newRow("finished") << finished("a") << true << true
                              << QStringList{"Open in composer", "Add to campaign", "Show in placement board", "Download", "Delete"}
                              << QStringList();
    QTest::newRow("failed") << run("f", "failed", {"failed"}) << true << true << QStringList{"Open in composer", "Delete"}
                            << QStringList{"Add to campaign", "Show in placement board", "Download"};
    QTest::newRow("running") << run("r", "running", {"starting"}) << true << false << QStringList{"Open in composer"}
                             << QStringList{"Add to campaign", "Download", "Delete"};
    // Without a live backend the entry for adding to a campaign is disabled, though the run has
    // finished variants; the entries next to it stay enabled.
    QTest::newRow("offline") << finished("a") << false << false << QStringList{"Open in composer", "Download", "Delete"}
                             << QStringList{"Add to campaign"};
}

void TestStudioLibrary::runMenu()
{
    QFETCH(StudioJob, job);
    QFETCH(bool, live);
    QFETCH(bool, board);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);
    QStringList on, off;
    for (const StudioRunMenuItem &item : studioRunMenu(job, live, board))
        (item.enabled ? on : off) << item.label;
    QCOMPARE(on, enabled);
    QCOMPARE(off, disabled);
}

void TestStudioLibrary::modelUnderTester()
{
    StudioLibraryModel model;
    // Attached while the model is still empty, so that it watches every later change. It checks
    // the rows, indices and change signals against the rules for Qt models and reports a breach as
    // a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    StudioLibraryState state(nullptr, [] { return at(2026, 5, 20, 9); });
    const auto made = [](const QString &id, const QDateTime &when, const QString &status = s("succeeded")) {
        return run(id, status, {"succeeded"}, {{"createdAt", when.toMSecsSinceEpoch()}});
    };
    state.deliver({made("a", at(2026, 5, 20, 8)), made("b", at(2026, 5, 19, 8), s("running")), made("c", at(2026, 5, 19, 7))});
    model.setSections(state.sections(QLocale(s("en_GB"))), false, {});
    // Two headings and three runs: the headings are rows 0 and 2, "a" is row 1, "b" row 3 and "c"
    // row 4. Headings are rows like the cards, so a row number is never an index into the runs.
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.data(model.index(0)).toString(), s("TODAY · 1"));
    QCOMPARE(model.data(model.index(2)).toString(), s("YESTERDAY · 2"));
    QCOMPARE(model.data(model.index(1), Qt::AccessibleTextRole).toString(), s("Open run: Prompt of a"));
    model.setPicks(true, {s("c")});
    QVERIFY(model.data(model.index(4), StudioLibraryModel::PickedRole).toBool());
    // The same card is announced by what a tap on it would do: opening the run normally, picking
    // it while selecting.
    QCOMPARE(model.data(model.index(1), Qt::AccessibleTextRole).toString(), s("Select run: Prompt of a"));
    QCOMPARE(model.flags(model.index(3)), Qt::NoItemFlags); // running: not pickable while selecting
    // Back to no sections at all: the tester also follows the removal of every row.
    model.setSections({}, false, {});
    QCOMPARE(model.rowCount(), 0);
}

void TestStudioLibrary::layout_data()
{
    QTest::addColumn<qreal>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("narrow") << 200.0 << 1;
    // Two tiles of 240 with the gap of 14 take 494, which leaves 40 of the 534 for the sides. One
    // pixel more would stretch the two tiles beyond the maximum, so at 535 a third column starts
    // and all tiles become narrower.
    QTest::newRow("two at most 240") << 534.0 << 2;
    QTest::newRow("three") << 535.0 << 3;
    QTest::newRow("wide") << 1280.0 << 5;
}

void TestStudioLibrary::layout()
{
    QFETCH(qreal, width);
    QFETCH(int, columns);
    // Two sections: one run, then seven.
    const QList<bool> rows{true, false, true, false, false, false, false, false, false, false};
    const StudioLibraryGridLayout grid = StudioLibraryGridLayout::compute(rows, width, true, false);
    QCOMPARE(grid.columns, columns);
    QVERIFY(grid.tileWidth <= StudioLibraryGridLayout::kMaxTile);
    // Whole pixels for the height: a tile 240 wide is 240 / 0.74 = 324.3 high, rounded to 324.
    QCOMPARE(grid.tileHeight, std::round(grid.tileWidth / 0.74));
    // Tiles sit 14 apart; the second heading starts under the first section's row.
    if (columns > 1)
        QCOMPARE(grid.rects[4].left() - grid.rects[3].right(), 14.0);
    QVERIFY(grid.rects[2].top() > grid.rects[1].bottom());
    QVERIFY(grid.loadMore.top() > grid.rects.last().bottom());
    QCOMPARE(grid.height, grid.loadMore.bottom() + 20);
    // The last argument adds 64 at the foot, 84 in place of 20, and moves none of the content
    // above it.
    QCOMPARE(StudioLibraryGridLayout::compute(rows, width, true, true).height, grid.loadMore.bottom() + 84);
    // Every row is found where it is, and the band query finds exactly the rows that meet it.
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(grid.rowAt(grid.rects[i].center()), i);
    // The band is drawn in by 5 at both ends, so it lies inside the line of row 3. The comparison
    // goes over all rows and thus catches a missing neighbour as well as one too many.
    const qreal top = grid.rects[3].top() + 5, bottom = grid.rects[3].bottom() - 5;
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(grid.rowsBetween(top, bottom).contains(i), grid.rects[i].bottom() > top && grid.rects[i].top() < bottom);
}

// Scrolled down the library, a narrower window packs fewer cards a line: the card that was at the
// top of the view is still there, not the pixel offset over other runs.
void TestStudioLibrary::resizeKeepsTheCardAtTheTop()
{
    LibraryRig rig(true, {1100, 600});
    rig.deliver(manyRuns(60));
    StudioLibraryGrid *grid = rig.library->grid();
    // Far more than a few screens of cards, so that half the range is well clear of both ends.
    // Near an end the scroll bar would clamp its value, and the card could not return to the top.
    QTRY_VERIFY(grid->verticalScrollBar()->maximum() > 3 * grid->viewport()->height());
    const int wideColumns = grid->gridLayout().columns;
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 2);
    const int value = grid->verticalScrollBar()->value();
    // A band one pixel high at the scroll offset gives the row at the top of the view. In the gap
    // between two lines it finds no row and yields -1, which the next check rejects along with the
    // heading at row 0.
    const int top = grid->gridLayout().rowsBetween(value, value + 1).value(0, -1);
    QVERIFY(top > 0);
    rig.library->resize(560, 600);
    QTRY_VERIFY(grid->gridLayout().columns < wideColumns);
    const QRect shown = grid->visualRect(top);
    QVERIFY2(shown.intersects(grid->viewport()->rect()), qPrintable(QStringLiteral("row %1 at %2").arg(top).arg(shown.top())));
    // The card need not sit at exactly the same pixel, but its top has to be within one tile's
    // height of the top of the view.
    QVERIFY(std::abs(shown.top()) <= grid->gridLayout().tileHeight);
}

void TestStudioLibrary::tileArtDecodesAtTileSize()
{
    QImage picture(1600, 1200, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    int fetches = 0;
    StudioTileArt art(nullptr, [&](QString) { return countedBytes(&fetches, jpeg); });
    QSignalSpy ready(&art, &StudioTileArt::ready);
    QVERIFY(!art.image(s("https://example.com/a.jpg"), 300));
    // Sizes are rounded up to steps of 64: 300 and 310 both become 320, so the second request
    // joins the first and one fetch serves both. Without the steps, each pixel of a window being
    // resized would ask again.
    QVERIFY(!art.image(s("https://example.com/a.jpg"), 310)); // the same step of 64: asked once
    // wait() sees just the emissions that come after it is called, so the count covers a signal
    // that had already arrived.
    QVERIFY(ready.wait(20000) || ready.size() == 1);
    const QImage *image = art.image(s("https://example.com/a.jpg"), 300);
    QVERIFY(image);
    QCOMPARE(fetches, 1);
    // It covers the tile's 320 pixels on its short side and is no larger.
    QVERIFY(std::min(image->width(), image->height()) >= 320);
    // A 4:3 picture that covers 320 on its short side is about 427 × 320; half the original width
    // is a loose upper bound that full-size decoding would break.
    QVERIFY(image->width() < 1600 / 2);
    // Bytes that are no picture fail once and are not fetched again.
    int brokenFetches = 0;
    StudioTileArt broken(nullptr, [&](QString) { return countedBytes(&brokenFetches, QByteArray("not an image")); });
    QSignalSpy failed(&broken, &StudioTileArt::ready);
    QVERIFY(!broken.image(s("https://example.com/b.jpg"), 200));
    // `ready` also announces a picture that could not be decoded; the receiver has to ask failed()
    // to tell the two apart.
    QVERIFY(failed.wait(20000) || failed.size() == 1);
    QVERIFY(broken.failed(s("https://example.com/b.jpg")));
    QVERIFY(!broken.image(s("https://example.com/b.jpg"), 200));
    QCOMPARE(brokenFetches, 1);
    // A failed address must leave the pending count, or whoever waits for it to reach zero would
    // wait forever.
    QCOMPARE(broken.pending(), 0);
}

void TestStudioLibrary::tileArtOwnerGoneMidFetch()
{
    StudioGate gate;
    bool resumed = false;
    bool started = false;
    // Allocated by hand so that it can be deleted while its fetch is suspended. The flags and the
    // gate are locals that stay alive until the fetch has gone on.
    auto *art = new StudioTileArt(nullptr, [&](QString) { return heldBytes(&gate, &resumed, &started); });
    QSignalSpy ready(art, &StudioTileArt::ready);
    art->image(s("https://example.com/a.jpg"), 100);
    QVERIFY(!started); // asked while painting: the fetch starts after the frame
    QVERIFY(waitUntil([&] { return started; }, 20000));
    delete art;
    // The fetch goes on although its owner is gone. The events processed below give a late
    // delivery the chance to show itself, and the spy must still have counted nothing.
    emit gate.opened();
    QVERIFY(waitUntil([&] { return resumed; }, 20000));
    QCoreApplication::processEvents();
    QCOMPARE(ready.size(), 0);
}

void TestStudioLibrary::screenStates()
{
    {
        // In a block of its own, so that this window is gone before the online one is built.
        LibraryRig offline(false);
        QCOMPARE(offline.library->emptyTitle(), s("The library needs a connection"));
        QVERIFY(!offline.library->selectButton()->isActive());
    }
    LibraryRig rig;
    QVERIFY(rig.library->findChild<QWidget *>(s("studio-library-spinner"))->isVisible());
    // Before the first delivery the spinner shows; an error replaces it with a title of its own.
    // The delivery further down takes the library out of the error again, so a failed stream is
    // not final.
    rig.backend->runsError(cloud::Error(s("permission-denied"), s("Missing or insufficient permissions.")));
    QCOMPARE(rig.library->emptyTitle(), s("Couldn’t load the library"));
    // Users read a sentence, never the error's text.
    const auto texts = rig.library->findChildren<DsText *>();
    for (const DsText *text : texts)
        QVERIFY(!text->text().contains(s("insufficient")));
    rig.deliver({});
    QCOMPARE(rig.library->emptyTitle(), s("No creatives yet"));
    rig.deliver({finished("a", {{"createdAt", at(2026, 5, 20, 8).toMSecsSinceEpoch()}, {"prompt", "Night cream"}})});
    QCOMPARE(rig.library->emptyTitle(), QString());
    QCOMPARE(rig.library->model().data(rig.library->model().index(0)).toString(), s("TODAY · 1"));
    // The title separates a library with no runs from one whose runs are all hidden by the search
    // or the filter. Clearing the field brings the card back without a new delivery.
    rig.library->searchField()->setText(s("nothing like it"));
    QCOMPARE(rig.library->emptyTitle(), s("Nothing matches"));
    rig.library->searchField()->clear();
    // Segment 2 is Videos and segment 0 shows everything, so these indices depend on the order of
    // the track.
    rig.library->kindTrack()->segments()[2].onTap(); // Videos
    QCOMPARE(rig.library->emptyTitle(), s("Nothing matches"));
    rig.library->kindTrack()->segments()[0].onTap();
    QCOMPARE(rig.library->emptyTitle(), QString());
    // A tap on a card opens its run on the stage.
    StudioLibraryGrid *grid = rig.library->grid();
    // Sent to the viewport, since that is the widget of an item view that receives the mouse. Row
    // 0 is the heading, so the card is row 1.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(1).center());
    QCOMPARE(rig.controller->view(), StudioView::composer);
    QCOMPARE(rig.controller->prompt(), s("Night cream"));
}

void TestStudioLibrary::hoverShowsMenuAndChipOnlyOnline()
{
    LibraryRig rig;
    rig.deliver({finished("a"), run("f", "failed", {"failed"})});
    StudioLibraryGrid *grid = rig.library->grid();
    // Sets the hover directly in place of moving the mouse, which keeps the test free of the
    // pointer's real position.
    grid->hoverRow(1);
    QVERIFY(grid->menuButton()->isVisible());
    QVERIFY(grid->chip()->isVisible());
    // The chip sits in the card's art, 8 from its right and bottom edges.
    const StudioRunCardGeometry card = StudioRunCardGeometry::of(grid->visualRect(1));
    // A QRect's right() and bottom() name its last pixel, one short of its edge, hence the + 1
    // before comparing with the art's edge.
    QCOMPARE(grid->chip()->geometry().right() + 1, qRound(card.art.right() - 8));
    QCOMPARE(grid->chip()->geometry().bottom() + 1, qRound(card.art.bottom() - 8));
    grid->hoverRow(2);
    QVERIFY(grid->menuButton()->isVisible());
    QVERIFY(!grid->chip()->isVisible()); // nothing finished to add
    grid->menuButton()->activate();
    // The rows exist only while the menu is open, so a null result means either a closed menu or
    // an entry this run does not have. "Download" below is present but inactive, while the
    // placement board entry is absent.
    QVERIFY(waitUntil([&] { return grid->menuRow(s("Delete")) != nullptr; }, 20000));
    QVERIFY(grid->menuOpen());
    QVERIFY(!grid->menuRow(s("Download"))->isActive());
    QVERIFY(!grid->menuRow(s("Show in placement board"))); // no board here
    // Choosing Delete closes the menu and asks first; "Cancel" deletes nothing.
    grid->menuRow(s("Delete"))->activate();
    QVERIFY(!grid->menuOpen());
    QVERIFY(waitUntil([&] { return rig.confirmation() != nullptr; }, 20000));
    QCOMPARE(rig.confirmation()->findChild<DsText *>(s("studio-delete-body"))->text().left(20), s("The variants, crops "));
    rig.confirmation()->findChild<StudioTap *>()->activate(); // the first tap is Cancel
    // A closed dialog may already be deleted or just be hidden; either counts as closed.
    QVERIFY(waitUntil([&] { return !rig.confirmation() || !rig.confirmation()->isVisible(); }, 20000));
    QVERIFY(rig.backend->tried.isEmpty());
    // In selection mode cards get no live widgets.
    rig.library->selectButton()->activate();
    grid->hoverRow(1);
    QVERIFY(!grid->menuButton()->isVisible());
    QVERIFY(!grid->chip()->isVisible());

    // Without a backend there is no stream, so no card and no live widget.
    LibraryRig offline(false);
    offline.library->grid()->hoverRow(1);
    QVERIFY(!offline.library->grid()->menuButton()->isVisible());
}

// The grid is one Tab stop: the arrows move over the cards with the ring, Return opens the card as
// a tap does, Space picks it while selecting (a running run is never picked).
void TestStudioLibrary::keyboardWalksTheCards()
{
    LibraryRig rig;
    StudioLibraryGrid *grid = rig.library->grid();
    rig.deliver({});
    QCOMPARE(grid->focusPolicy(), Qt::NoFocus); // no card: nothing to stop on
    QList<StudioJob> runs = manyRuns(6);
    // Seven cards in rows 1 to 7, the last of them running. The keyboard can stand on it, but it
    // can be neither picked nor, while selecting, opened.
    runs << run("r", "running", {});
    rig.deliver(runs);
    // Focus is given to widgets of the active window alone, so the key presses and focus checks
    // below need this first.
    QVERIFY(QTest::qWaitForWindowActive(rig.library));
    QCOMPARE(grid->focusPolicy(), Qt::TabFocus);
    const int columns = grid->gridLayout().columns;
    // The Down step needs a second line with a card below row 2, and fewer than seven columns make
    // sure that there is one.
    QVERIFY2(columns >= 2 && columns < 7, "two lines of cards at least");
    grid->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(grid->hasFocus());
    QCOMPARE(grid->keyboardRow(), 1); // the first card, past the section's heading
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = {}) {
        QTest::keyClick(grid, k, m);
        return grid->keyboardRow();
    };
    QCOMPARE(key(Qt::Key_Up), 1); // the first line: it stays
    QCOMPARE(key(Qt::Key_Left), 1);
    QCOMPARE(key(Qt::Key_Right), 2);
    // Down keeps the column by moving one line's worth of cards ahead: with four columns from row
    // 2 to row 6.
    QCOMPARE(key(Qt::Key_Down), 2 + columns);
    QCOMPARE(key(Qt::Key_End), 7);
    QCOMPARE(key(Qt::Key_Right), 7);
    QCOMPARE(key(Qt::Key_Home), 1);
    key(Qt::Key_Right);

    // The ring is painted on the keyboard's card.
    const QRectF card = StudioRunCardGeometry::of(QRectF(grid->visualRect(2))).card;
    QImage frame = grid->viewport()->grab().toImage();
    const QColor ring = AppTheme::of(grid).scheme.primary;
    const auto ringAt = [&](const QImage &image) {
        // One pixel outside the card's left edge, at half its height, where the ring runs. The
        // summed difference of the three channels may reach 59, which leaves room for blending at
        // the ring's edge.
        const QColor c = image.pixelColor(int(std::floor(card.left())) - 1, int(card.center().y()));
        return qAbs(c.red() - ring.red()) + qAbs(c.green() - ring.green()) + qAbs(c.blue() - ring.blue()) < 60;
    };
    QVERIFY(ringAt(frame));
    grid->clearFocus();
    QVERIFY(!ringAt(grid->viewport()->grab().toImage()));
    grid->setFocus(Qt::TabFocusReason);
    // Losing the focus hides the ring but keeps the place, so coming back does not start again at
    // the first card.
    QCOMPARE(grid->keyboardRow(), 2); // back on its card

    // Makes the type known at run time, so that the spies below can store the job a signal
    // carries.
    qRegisterMetaType<StudioJob>();
    QSignalSpy opened(grid, &StudioLibraryGrid::openRequested);
    QSignalSpy picked(grid, &StudioLibraryGrid::pickRequested);
    key(Qt::Key_Return);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0).at(0).value<StudioJob>().id, s("r1"));
    QVERIFY(picked.isEmpty());

    rig.library->selectButton()->activate();
    // Activating a button may have taken the focus away, and the Space key has to reach the grid.
    grid->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(grid->hasFocus());
    key(Qt::Key_Space);
    QCOMPARE(picked.size(), 1);
    QCOMPARE(rig.library->selectionCount(), s("1 selected"));
    key(Qt::Key_End); // the running run
    key(Qt::Key_Space);
    // Still one from before: neither key press on the running run asked for a pick, and none in
    // selection mode opened a run.
    QCOMPARE(picked.size(), 1);
    QCOMPARE(opened.size(), 1);
}

// The menu key or Shift+F10 opens the card's menu with the keyboard in it: Down walks its rows
// (with the ring), Escape closes it and only it, and the keyboard is back on the grid; Return on
// a row does what a click does.
void TestStudioLibrary::keyboardOpensTheCardMenu()
{
    LibraryRig rig;
    rig.deliver({finished("a"), finished("b")});
    QVERIFY(QTest::qWaitForWindowActive(rig.library));
    StudioLibraryGrid *grid = rig.library->grid();
    grid->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(grid->hasFocus());
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(grid->menuRow(s("Open in composer")) && grid->menuRow(s("Open in composer"))->isVisible());
    QVERIFY(grid->menuOpen());
    // The menu acts on the hovered card, so opening it by key moves the hover to the keyboard's
    // card; otherwise it would act on whatever the mouse last touched.
    QCOMPARE(grid->hoveredRow(), 2);

    // The focus moves from row to row, so the receiver is looked up again for each key press.
    const auto down = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); };
    down();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(grid->menuRow(s("Open in composer"))));
    QVERIFY(grid->menuRow(s("Open in composer"))->showsFocusRing());
    down();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(grid->menuRow(s("Add to campaign"))));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Closing removes the rows, and the focus returns to the grid with its card unchanged. If
    // Escape went further than the menu, the grid would not keep this state.
    QTRY_VERIFY(!grid->menuRow(s("Open in composer")));
    QVERIFY(!grid->menuOpen());
    QTRY_VERIFY(grid->hasFocus());
    QCOMPARE(grid->keyboardRow(), 2);

    qRegisterMetaType<StudioJob>();
    QSignalSpy acted(grid, &StudioLibraryGrid::actionRequested);
    QTest::keyClick(grid, Qt::Key_Menu);
    QTRY_VERIFY(grid->menuRow(s("Delete")) && grid->menuRow(s("Delete"))->isVisible());
    // No row has the focus yet, so Up enters the menu from its end as Down enters it from the
    // start.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up); // wraps to the last row
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(grid->menuRow(s("Delete"))));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(acted.size(), 1);
    QCOMPARE(acted.at(0).at(0).value<StudioJob>().id, s("b"));
    // The signal carries the job and the chosen action. The job is "b", the keyboard's card in row
    // 2, not the first one.
    QCOMPARE(acted.at(0).at(1).value<StudioRunAction>(), StudioRunAction::remove);
    QVERIFY(!grid->menuOpen());
}

void TestStudioLibrary::selectionBarAddButton()
{
    LibraryRig rig;
    rig.deliver({finished("a"), run("f", "failed", {"failed"}), finished("b"), run("r", "running", {})});
    StudioLibrary &library = *rig.library;
    library.selectButton()->activate();
    QVERIFY(library.selectionBar()->isVisible());
    QCOMPARE(library.selectionCount(), s("Select creatives"));
    QVERIFY(!library.deleteEnabled());
    QVERIFY(library.addButton()->isDimmed());
    StudioLibraryGrid *grid = library.grid();
    // The position is computed for each tap, as entering selection mode or scrolling may have
    // moved the cards.
    const auto tap = [&](int row) { QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(row).center()); };
    tap(2); // failed
    tap(4); // running: cannot be picked
    QCOMPARE(library.selectionCount(), s("1 selected"));
    QCOMPARE(library.addButton()->props().label, s("Add to campaigns"));
    // One run is picked, but it failed, so there is nothing to add: deleting and adding are
    // enabled by different conditions.
    QVERIFY(library.addButton()->isDimmed());
    tap(1);
    tap(3);
    QCOMPARE(library.selectionCount(), s("3 selected"));
    // Three picked, of which "a" and "b" have a finished variant. The label counts those two and
    // the tooltip accounts for the failed one that is left out.
    QCOMPARE(library.addButton()->props().label, s("Add 2 to campaigns"));
    QCOMPARE(library.addButton()->props().tooltip, s("1 selected run(s) have no finished variant and are left out"));
    QVERIFY(library.deleteEnabled());
    library.doneButton()->activate();
    QVERIFY(!library.state().selecting());
    QVERIFY(library.state().picked().isEmpty());
}

void TestStudioLibrary::bulkDeletionKeepsFailedPicks()
{
    LibraryRig rig;
    rig.backend->studioFailures = {s("b")};
    rig.deliver({finished("a"), finished("b"), finished("c")});
    StudioLibrary &library = *rig.library;
    library.selectButton()->activate();
    library.state().selectAll();
    library.deleteButton()->activate();
    QVERIFY(rig.confirm());
    // Both conditions are needed: the library is also not busy before the deletion has begun, so
    // that check alone could pass too early.
    QVERIFY(waitUntil([&] { return !library.state().busy() && rig.notices.size() == 1; }, 20000));
    QCOMPARE(rig.notices.first(), s("2 deleted. 1 couldn’t be: You can’t delete this run."));
    // A partial failure keeps the selection mode on with just the failed run picked, so that
    // deleting can be repeated at once. The second round below succeeds completely and ends the
    // mode.
    QVERIFY(library.state().selecting());
    QCOMPARE(library.state().picked().size(), 1);
    QCOMPARE(library.state().picked().first().id, s("b"));
    // Nothing is removed locally: the stream says what is gone.
    QCOMPARE(library.state().runs()->size(), 3);
    rig.backend->studioFailures.clear();
    library.deleteButton()->activate();
    QVERIFY(rig.confirm());
    QVERIFY(waitUntil([&] { return rig.notices.size() == 2; }, 20000));
    QCOMPARE(rig.notices.last(), s("Creative deleted."));
    QVERIFY(!library.state().selecting());
}

void TestStudioLibrary::bulkDeletionEndsBusyOnAnyFailure()
{
    LibraryRig rig;
    rig.backend->otherFailures = {s("a")};
    // Held at the gate, so that the busy state lasts long enough to be looked at.
    rig.backend->hold = true;
    rig.deliver({finished("a"), finished("b")});
    StudioLibrary &library = *rig.library;
    library.selectButton()->activate();
    library.state().selectAll();
    library.deleteButton()->activate();
    QVERIFY(rig.confirm());
    QVERIFY(waitUntil([&] { return library.state().busy(); }, 20000));
    QVERIFY(!library.deleteEnabled());
    QVERIFY(library.addButton()->props().busy);
    emit rig.backend->gate.opened(); // a: fails with something other than the studio's failure
    // Waits until "b" has reached the gate. An emission before that would be lost, and "b" would
    // wait forever.
    QVERIFY(waitUntil([&] { return rig.backend->tried.size() == 2; }, 20000));
    emit rig.backend->gate.opened();
    QVERIFY(waitUntil([&] { return !library.state().busy(); }, 20000));
    QCOMPARE(rig.backend->deleted, QStringList{s("b")});
    QCOMPARE(rig.notices, QStringList{s("1 deleted. 1 couldn’t be: Studio is unavailable right now.")});
    // "a" failed and is still picked, so there is something to delete again. Being busy has to end
    // after any kind of exception, or both buttons would stay blocked.
    QVERIFY(library.deleteEnabled());
    QVERIFY(!library.addButton()->props().busy);
}

void TestStudioLibrary::libraryGoneMidDeletion()
{
    LibraryRig rig;
    rig.backend->hold = true;
    rig.deliver({finished("a"), finished("b")});
    rig.library->selectButton()->activate();
    rig.library->state().selectAll();
    rig.library->deleteButton()->activate();
    QVERIFY(rig.confirm());
    // The first deletion is now under way and waiting at the gate, which is the moment to take the
    // library away. The backend is shared and stays alive through the rig.
    QVERIFY(waitUntil([&] { return rig.backend->tried.size() == 1; }, 20000));
    delete rig.library.data();
    emit rig.backend->gate.opened();
    QVERIFY(waitUntil([&] { return rig.backend->tried.size() == 2; }, 20000));
    emit rig.backend->gate.opened();
    // Every run was still tried; with the library gone nobody is told and nothing is touched.
    QVERIFY(waitUntil([&] { return rig.backend->deleted.size() == 2; }, 20000));
    QVERIFY(rig.notices.isEmpty());
}

// Built before the library is placed in a window of either brightness, the hovered card's chip
// and the deletion question's danger button take that window's palette and read on it.
void TestStudioLibrary::readableInBothThemes_data()
{
    QTest::addColumn<Brightness>("brightness");
    QTest::newRow("light") << Brightness::Light;
    QTest::newRow("dark") << Brightness::Dark;
}

void TestStudioLibrary::readableInBothThemes()
{
    QFETCH(Brightness, brightness);
    LibraryRig rig;
    AppTheme::pinBrightness(rig.library, brightness);
    const StudioPalette &palette = brightness == Brightness::Dark ? StudioPalette::darkSet() : StudioPalette::light();
    rig.deliver({finished("a")});
    StudioLibraryGrid *grid = rig.library->grid();
    grid->hoverRow(1);
    QTRY_VERIFY(grid->chip()->isVisible());
    // The fill is compared with the pinned palette and not just checked for contrast: a chip that
    // had kept the palette from when it was built could still be readable and yet be wrong.
    QCOMPARE(grid->chip()->currentFill(), palette.surface);
    QStringList unreadable = studioUnreadableTexts(grid);
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(s(", "))));

    grid->menuButton()->activate();
    QVERIFY(waitUntil([&] { return grid->menuRow(s("Delete")) != nullptr; }, 20000));
    grid->menuRow(s("Delete"))->activate();
    QVERIFY(waitUntil([&] { return rig.confirmation() && rig.confirmation()->isVisible(); }, 20000));
    // The dialog is opened from the pinned library and must take over its brightness; its texts
    // are then checked against what lies behind them, like those of the grid.
    StudioTap *danger = rig.confirmation()->findChild<StudioTap *>(s("studio-delete-confirm"));
    QTRY_VERIFY(danger->isVisible());
    QCOMPARE(danger->currentFill(), palette.bad);
    unreadable = studioUnreadableTexts(rig.confirmation());
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(s(", "))));
}

// Cards are kept painted between frames: each one is painted again when what it shows changes
// (hovered, picked, its picture failing, the theme), and only that one.
void TestStudioLibrary::paintedCardsFollowTheirLook()
{
    LibraryRig rig;
    AppTheme::pinBrightness(rig.library, Brightness::Light);
    rig.deliver({finished("a"), finished("b")});
    StudioLibraryGrid *grid = rig.library->grid();
    // Looked up by id, because the rows are shifted by the headings. -1 means not found, and the
    // pixel positions below would be meaningless for it.
    const int a = rig.library->model().rowOf(s("a"));
    const int b = rig.library->model().rowOf(s("b"));
    QVERIFY(a >= 0 && b >= 0);
    // The left edge halfway down (the border), a point of the text area, and one of the art.
    const auto edge = [&](int row) { return grid->viewport()->grab().toImage().pixelColor(grid->visualRect(row).left(), grid->visualRect(row).center().y()); };
    const auto text = [&](int row) { return grid->viewport()->grab().toImage().pixelColor(grid->visualRect(row).left() + 14, grid->visualRect(row).bottom() - 4); };
    const auto art = [&](int row) { return grid->viewport()->grab().toImage().pixelColor(grid->visualRect(row).left() + 12, grid->visualRect(row).top() + 60); };
    const StudioPalette &light = StudioPalette::light();
    // The pictures' addresses are refused: the art turns from the hatch to the flat failed box.
    QTRY_COMPARE(art(a), light.sunken);
    QCOMPARE(art(b), light.sunken);
    for (int i = 0; i < 2; ++i) { // painted, then from the kept cards
        QCOMPARE(edge(a), light.line);
        QCOMPARE(text(a), light.surface);
    }
    grid->hoverRow(a);
    QCOMPARE(edge(a), light.lineActive);
    // Just the hovered card changes; the other one keeps its border. The same pair of checks
    // follows the pick below.
    QCOMPARE(edge(b), light.line);
    grid->hoverRow(-1);
    QCOMPARE(edge(a), light.line);
    rig.library->state().setSelecting(true);
    rig.library->state().togglePick(*rig.library->model().runAt(a));
    QCOMPARE(edge(a), light.accent);
    QCOMPARE(edge(b), light.line);
    // A change of theme concerns every kept card: the unpicked one turns dark in its text area and
    // border, and the picked one keeps its accent in the dark palette's shade.
    AppTheme::pinBrightness(rig.library, Brightness::Dark);
    QCOMPARE(text(b), StudioPalette::darkSet().surface);
    QCOMPARE(edge(b), StudioPalette::darkSet().line);
    QCOMPARE(edge(a), StudioPalette::darkSet().accent);
}

// Video runs show their clip's first picture, taken by one paused pipeline at a time and kept by
// address: a library opened again shows the pictures without opening any pipeline. The clip
// (540 × 960) is dark green at its top and orange at its foot; the card's art cuts its middle.
void TestStudioLibrary::videoTilesShowTheirFirstPicture()
{
    // Holds the server's data and files. Declared first, it is removed last, after the server that
    // works in it; the same order keeps the two embedded services alive for as long as the server
    // that was built on them.
    QTemporaryDir dir;
    const auto auth = cloud::openEmbeddedAuth(dir.path());
    const auto appCheck = cloud::openEmbeddedAppCheck(dir.path());
    server::WorkspaceServer server(*auth, *appCheck);
    server.setFileFolder(dir.filePath(s("files")));
    const QString origin = server.start();
    // Makes the local server the workspace's own origin, which lets its plain http addresses be
    // played while the other http address below is refused. The setting is global to the process
    // and is cleared at the end.
    safe_url::setWorkspaceOrigin(QUrl(origin));
    QFile clip(s(":/studio/vertical_clip.mp4"));
    QVERIFY(clip.open(QIODevice::ReadOnly));
    const QByteArray bytes = clip.readAll();

    const auto videoRun = [](const QString &id, const QString &url) {
        return StudioJob::fromMap(id, {{"status", "succeeded"}, {"mode", "video"}, {"variants", 1}, {"prompt", id},
                                       {"outputs", QVariantList{QVariantMap{{"index", 0}, {"status", "succeeded"},
                                                                            {"url", url}, {"contentType", "video/mp4"}}}}});
    };
    QList<StudioJob> runs;
    QStringList addresses;
    for (int i = 0; i < 4; ++i) {
        addresses << server::FileStore::urlFor(origin, server.files()->put(bytes));
        runs << videoRun(QStringLiteral("v%1").arg(i), addresses.last());
    }
    // An address that may not be played is refused at once and shows the video-off mark.
    const QString refused = s("http://videos.invalid/clip.mp4");
    runs << videoRun(s("refused"), refused);

    int most = 0;
    QTimer watch;
    // Samples the number of live pipelines every 2 ms while the event loop runs and keeps the
    // highest value seen. It is a sample, so the check for at least one further down shows that
    // the watch did catch the work.
    connect(&watch, &QTimer::timeout, [&] { most = std::max(most, StudioVideoController::livePipelines()); });
    watch.start(2);

    // Paints the grid and looks at two points of the card's art: green has to prevail near the
    // top, and red by more than 50 over green near the foot. Neither the hatch nor the failed box
    // meets both, so a pass means that the clip's picture is there.
    const auto shows = [](StudioLibraryGrid *grid, int row) {
        const QImage shot = grid->viewport()->grab().toImage();
        const QRect art = StudioRunCardGeometry::of(grid->visualRect(row)).art.toRect();
        const QColor top = shot.pixelColor(art.left() + art.width() * 4 / 5, art.top() + 4);
        const QColor foot = shot.pixelColor(art.center().x(), art.bottom() - 4);
        return top.green() > top.red() && top.green() > 50 && foot.red() > 150 && foot.red() > foot.green() + 50;
    };
    {
        LibraryRig rig(true, {1100, 800});
        rig.deliver(runs);
        StudioLibraryGrid *grid = rig.library->grid();
        const auto row = [&](const QString &id) { return rig.library->model().rowOf(id); };
        // No picture can be there yet. The grab also paints the cards, and painting is what asks
        // for their pictures.
        QVERIFY(!shows(grid, row(s("v0"))));
        if (!waitUntil([&] { return rig.library->art().pending() == 0; }, 60000))
            QFAIL("the videos' pictures were never taken");
        // Tells a machine that cannot decode from a real failure: a separate player opens the same
        // address, and the test is skipped only if its error speaks of decoding or a missing
        // plugin. If the player does get a frame, the library should have had one too, and the
        // test fails.
        if (rig.library->art().failed(addresses[0])) {
            // The only reason to skip: this machine's GStreamer cannot decode H.264.
            StudioVideoController probe{QUrl(addresses[0])};
            probe.start(0, true);
            QVERIFY(waitUntil([&] { return probe.hasFailed() || !probe.frame().isNull(); }, 60000));
            if (probe.hasFailed() && (probe.errorText().contains(s("decod"), Qt::CaseInsensitive)
                                      || probe.errorText().contains(s("plugin"), Qt::CaseInsensitive)))
                QSKIP(qPrintable(s("GStreamer here cannot decode H.264: ") + probe.errorText()));
            QFAIL("the clip's first picture was not taken");
        }
        for (int i = 0; i < 4; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(shows(grid, row(QStringLiteral("v%1").arg(i))), 20000);
        QVERIFY(rig.library->art().failed(refused));
        QVERIFY(!shows(grid, row(s("refused"))));
        QVERIFY(most >= 1);
        QVERIFY2(most <= 1, qPrintable(QStringLiteral("%1 pipelines at once").arg(most)));
        // Taking a picture must also close its pipeline. The count has to be back at zero before
        // the second part, whose expected maximum is zero.
        QTRY_COMPARE_WITH_TIMEOUT(StudioVideoController::livePipelines(), 0, 20000);
    }
    // Opened again: the pictures are kept, so no pipeline is opened for them.
    most = 0;
    {
        // A new library with its own grid and art object. The pictures survive the first one, so
        // they are kept somewhere that outlives a single library, and the same addresses find them
        // again.
        LibraryRig rig(true, {1100, 800});
        rig.deliver(runs);
        StudioLibraryGrid *grid = rig.library->grid();
        for (int i = 0; i < 4; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(shows(grid, rig.library->model().rowOf(QStringLiteral("v%1").arg(i))), 20000);
        QCOMPARE(most, 0);
    }
    safe_url::setWorkspaceOrigin(QUrl());
}

// Builds the application object the widgets need and runs the slots. The class is declared in this
// source file and not in a header, so its generated meta-object code has to be included at the
// end, after the class.
QTEST_MAIN(TestStudioLibrary)
#include "test_studio_library.moc"
