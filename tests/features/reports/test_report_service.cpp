// The report service, controller, the local report functions and the rights of direct report
// writes, against a real workspace.
#include "src/core/async/read_pool.h"
#include "tests/features/reports/report_workspace.h"

#include "src/core/firebase/server_function_error.h"
#include "src/features/reports/controllers/report_controller.h"
#include "src/features/reports/services/report_service.h"

#include "cloud/field_value.h"
#include "cloud/timestamp.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace {

// Turns milliseconds since the epoch into the store's own timestamp kind, for tests that place a
// document at a chosen time.
QVariant stamp(qint64 ms)
{
    return QVariant::fromValue(cloud::Timestamp::fromMillis(ms));
}

// Holds a scripted call until opened.
class Gate : public QObject {
    Q_OBJECT
signals:
    // Emitted by the test to let a held call go on. A signal is used because a coroutine can await
    // it without blocking the event loop.
    void opened();
};

// A service whose generation answers as the test says.
class ScriptedReportService : public ReportService {
public:
    using ReportService::ReportService;
    // Runs at the end of each scripted call, after the gate. It may throw, and the exception then
    // leaves through the awaiting caller. It must be set before a call, since calling an empty
    // std::function throws.
    std::function<QVariant()> answer;
    // Not owned. While null, calls answer at once, and when set it has to outlive the calls
    // waiting on it.
    Gate *gate = nullptr;
    // Raised as a call begins, before the gate, so a call still being held is already counted.
    int calls = 0;

protected:
    // Stands in for the round trip to the server function. Name, arguments and time limit are
    // ignored, so whatever a caller sees depends only on gate and answer.
    QCoro::Task<QVariant> callFunction(QString, QVariantMap, std::chrono::milliseconds) override
    {
        ++calls;
        if (gate) {
            // The call is suspended here until the signal comes. An emission from before this
            // point is not remembered, so the test has to start the call first and open the gate
            // afterwards.
            auto opened = qCoro(gate, &Gate::opened);
            co_await std::move(opened);
        }
        co_return answer();
    }
};

// Turns the outcome of a call into one string for comparing. Server function and store errors give
// "code message", so tests can check the start for the code, while a ReportEditError gives its
// message alone. No exception gives "ok". Other exceptions pass through and fail the test.
QString callError(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ServerFunctionError &e) {
        return e.code() + QLatin1Char(' ') + e.message();
    } catch (const cloud::Error &e) {
        return e.code() + QLatin1Char(' ') + e.message();
    } catch (const ReportEditError &e) {
        return e.message();
    }
    return QStringLiteral("ok");
}

} // namespace

// Tests that touch the store each build their own ReportWorkspace, so nothing carries over between
// rows. The usual order is to seed reports with ws.hosted, pick the signed-in user with actAs, run
// the service or controller over ws.fb, and then read the result back through the workspace's
// server side.
class TestReportService : public QObject {
    Q_OBJECT
private slots:
    // Every read of the reports and their actions goes through a declared index: an undeclared
    // shape reads the whole collection, which a workspace of many clients feels.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("no index is declared"))); }

    void generateRequestShape()
    {
        ReportScope scope;
        scope.platforms = {"meta"};
        scope.keywords = {"shoes"};
        const QDateTime local(QDate(2026, 3, 7), QTime(23, 59, 59));
        // The start is passed as local time and the end as UTC, since each is written in its own
        // form: a local time has no suffix, a UTC time ends in Z. Six days before 7 March 23:59:59
        // is 1 March at the same clock time.
        const QVariantMap map = ReportService::generateRequest("p1", ReportType::executiveSummary, local.addDays(-6),
                                                               local.toUTC(), scope);
        QCOMPARE(map.value("type").toString(), QStringLiteral("executive_summary"));
        QCOMPARE(map.value("periodStart").toString(), QStringLiteral("2026-03-01T23:59:59.000"));
        // The UTC hour depends on the machine's time zone, so only the ending is checked.
        QVERIFY(map.value("periodEnd").toString().endsWith(".000Z"));
        // Keywords narrow Google only: a Meta scope sends none.
        QCOMPARE(map.value("scope").toMap().value("keywords").toList(), QVariantList{});
        // Once Google is among the platforms the keywords are sent along, even with Meta beside
        // it.
        scope.platforms = {"meta", "google"};
        QCOMPARE(ReportService::generateRequest("p1", ReportType::weekly, local, local, scope).value("scope").toMap().value("keywords").toList(),
                 QVariantList{"shoes"});
        // An empty platform list stands for all platforms, Google included, so keywords must
        // survive here too.
        scope.platforms.clear();
        QCOMPARE(ReportService::generateRequest("p1", ReportType::weekly, local, local, scope).value("scope").toMap().value("keywords").toList(),
                 QVariantList{"shoes"});
    }

    void generateReportRights_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("code");
        QTest::newRow("signed out") << "" << "p1" << "unauthenticated";
        QTest::newRow("outsider") << "outsider" << "p1" << "permission-denied";
        QTest::newRow("missing project") << "member" << "p9" << "not-found";
        // Member and owner get past the sign-in, project and membership checks. What stops them is
        // the last step, because the local function does not generate reports itself.
        QTest::newRow("member") << "member" << "p1" << "failed-precondition";
        QTest::newRow("owner") << "owner" << "p1" << "failed-precondition";
    }
    void generateReportRights()
    {
        QFETCH(QString, who);
        QFETCH(QString, project);
        QFETCH(QString, code);
        ReportWorkspace ws;
        // An empty name means signed out.
        ws.actAs(who);
        ReportService service(*ws.fb);
        // awaitTask runs the coroutine to its end and lets its exception out, which is what allows
        // callError to catch it.
        const QString error = callError([&] {
            awaitTask(service.generate(project, ReportType::weekly, QDateTime::currentDateTime(), QDateTime::currentDateTime(), {}));
        });
        // Only the code at the start is fixed; the full text is printed when the check fails.
        QVERIFY2(error.startsWith(code), qPrintable(error));
        if (code == QLatin1String("failed-precondition"))
            QVERIFY(error.contains("hosted Brisko service"));
        // A refused call must leave nothing behind. The count is read on the server side, so it
        // also works in the rows where the user may not read.
        QCOMPARE(ws.serverDb->collection("projects/p1/reports").getNow().size(), 0);
    }

    void executeReportActionRights_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("approve");
        QTest::addColumn<QString>("lifecycle");
        QTest::addColumn<bool>("deleteReport");
        QTest::addColumn<QString>("result");
        QTest::newRow("member rejects") << "member" << false << "awaiting_approval" << false << "rejected";
        // A lifecycle the code does not know counts as still open, so "proposed" can be rejected
        // like awaiting_approval.
        QTest::newRow("unknown lifecycle is pending") << "owner" << false << "proposed" << false << "rejected";
        // Rejecting is only a change of state and works locally. Approving has to carry the action
        // out, which the local function refuses.
        QTest::newRow("approve needs the hosted service") << "member" << true << "awaiting_approval" << false << "failed-precondition";
        QTest::newRow("decided once") << "member" << false << "completed" << false << "failed-precondition";
        // Queued is already past the decision even though the action has not run, so it cannot be
        // rejected any more.
        QTest::newRow("queued is decided") << "member" << false << "queued" << false << "failed-precondition";
        QTest::newRow("outsider") << "outsider" << false << "awaiting_approval" << false << "permission-denied";
        QTest::newRow("signed out") << "" << false << "awaiting_approval" << false << "unauthenticated";
        // The action document still exists in this row. The decision must be refused because its
        // report is gone, so looking at the action alone would not be enough.
        QTest::newRow("report deleted") << "member" << false << "awaiting_approval" << true << "not-found";
    }
    void executeReportActionRights()
    {
        QFETCH(QString, who);
        QFETCH(bool, approve);
        QFETCH(QString, lifecycle);
        QFETCH(bool, deleteReport);
        QFETCH(QString, result);
        ReportWorkspace ws;
        const QString id = ws.hosted.write("p1", ws.member, {});
        const cloud::DocumentReference action = ws.serverReport(id).collection("actions").doc("action_1");
        // Overwrites the lifecycle the sample was written with, so each row starts from its own
        // state.
        action.updateNow(QVariantMap{{"lifecycle", lifecycle}});
        if (deleteReport)
            ws.serverReport(id).removeNow(); // the actions stay behind
        ws.actAs(who);
        ReportService service(*ws.fb);
        QString status;
        // status is assigned only when the call returns, so after an error it remains empty.
        const QString error = callError([&] { status = awaitTask(service.decideAction("action_1", approve, "p1", id)); });
        if (result == QLatin1String("rejected")) {
            QCOMPARE(error, QStringLiteral("ok"));
            QCOMPARE(status, result);
            const QVariantMap stored = action.getNow().data();
            QCOMPARE(stored.value("lifecycle").toString(), QStringLiteral("rejected"));
            // The decision is signed with the acting user's uid, and the next check requires its
            // time to be a store timestamp rather than text.
            QCOMPARE(stored.value("decidedByUid").toString(), ws.uidOf(who));
            QCOMPARE(stored.value("decidedAt").typeId(), qMetaTypeId<cloud::Timestamp>());
        } else {
            QVERIFY2(error.startsWith(result), qPrintable(error));
            // A refusal must leave the stored lifecycle as the row set it.
            QCOMPARE(action.getNow().data().value("lifecycle").toString(), lifecycle);
        }
    }

    void hostedGenerationWritesThenFinishes()
    {
        ReportWorkspace ws;
        // With the hosted functions installed, generate no longer ends in failed-precondition. It
        // writes a report that stays in generating until finish is called below.
        ws.hosted.install(ws.server->registry(), false);
        ws.hosted.knowledgeSuggested = 3;
        ws.actAs("member");
        ReportService service(*ws.fb);
        ReportController controller(service);
        QSignalSpy changed(&controller, &ReportController::changed);
        ReportScope scope;
        scope.platforms = {"google"};
        const std::optional<ReportGenerateResult> result = awaitTask(
            controller.generate("p1", ReportType::monthly, QDateTime::currentDateTime().addDays(-30), QDateTime::currentDateTime(), scope));
        QVERIFY(result);
        QCOMPARE(result->knowledgeSuggested, 3);
        QVERIFY(!controller.busy());
        // One change as the controller becomes busy and one as it ends, so a page redraws exactly
        // twice.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(ws.report(result->reportId).value("status").toString(), QStringLiteral("generating"));
        QCOMPARE(ws.report(result->reportId).value("createdByUserId").toString(), ws.member);

        std::optional<Report> shown;
        // The registration has to be kept in a variable: the stream ends when it is destroyed.
        const cloud::ListenerRegistration live =
            service.watchReport("p1", result->reportId, [&](const std::optional<Report> &r) { shown = r; }, {});
        // shown is empty until the first delivery, so it is tested before its status is read.
        // Waiting for generating first proves that the later ready arrives as an update on the
        // same stream.
        QTRY_VERIFY(shown && shown->status == ReportStatus::generating);
        ws.hosted.finish("p1", result->reportId);
        QTRY_VERIFY(shown && shown->status == ReportStatus::ready);
        QVERIFY(shown->metricsPack.hasEntities());
        QCOMPARE(shown->type, ReportType::monthly);

        QList<AgentAction> actions;
        const cloud::ListenerRegistration actionStream =
            service.watchActions("p1", result->reportId, [&](const QList<AgentAction> &a) { actions = a; }, {});
        QTRY_COMPARE(actions.size(), 2);
        // The same approval that fails against the local functions succeeds here, and its final
        // lifecycle is returned.
        QCOMPARE(awaitTask(service.decideAction(actions.first().id, true, "p1", result->reportId)), QStringLiteral("completed"));
        // The action stream is still open, so the new lifecycle must also arrive there without a
        // new watch.
        QTRY_COMPARE(actions.first().lifecycle, ActionLifecycle::completed);
    }

    // Four reports are written and two are expected in the list: the owner's is left out as
    // someone else's, and the damaged one as unreadable.
    void watchReportsListsOwnReportsAndSkipsUnreadable()
    {
        ReportWorkspace ws;
        const QDateTime now = QDateTime::currentDateTime();
        HostedReports::Sample older;
        // Three days back, so the order in the list comes from generatedAt: b, written with the
        // default sample, stands before a.
        older.generatedAt = now.addDays(-3);
        const QString a = ws.hosted.write("p1", ws.member, older);
        const QString b = ws.hosted.write("p1", ws.member, {});
        ws.hosted.write("p1", ws.owner, {});                 // someone else's
        const QString broken = ws.hosted.write("p1", ws.member, {});
        // A number as title makes Report::fromMap throw. The list skips such a report so that one
        // bad document does not hide the others.
        ws.serverReport(broken).updateNow(QVariantMap{{"title", 42}});
        ws.actAs("member");
        ReportService service(*ws.fb);
        std::optional<QList<Report>> list;
        const cloud::ListenerRegistration live = service.watchReports("p1", [&](const QList<Report> &r) { list = r; }, {});
        QTRY_VERIFY(list);
        QCOMPARE(list->size(), 2);
        QCOMPARE(list->at(0).id, b);
        QCOMPARE(list->at(1).id, a);

        // An unreadable report document is an error on its own stream.
        bool failed = false;
        const cloud::ListenerRegistration one =
            service.watchReport("p1", broken, [](const std::optional<Report> &) { QFAIL("delivered an unreadable report"); },
                                [&](const cloud::Error &) { failed = true; });
        QTRY_VERIFY(failed);
    }

    // A long list is read in runs on several threads: joined, it keeps the store's order, with
    // unreadable reports skipped wherever they fall (a run's first or last, the list's ends).
    void watchReportsLongListKeepsOrder_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("broken");
        // The counts are laid out around multiples of 48. 97 is 2 * 48 + 1, and the only broken
        // report, index 96, is the last one, so a run holding just that report gives nothing to
        // join.
        QTest::newRow("one run over") << 97 << QList<int>{96};
        // Breaks both sides of the boundaries at 48 and 96 and both ends of the list. 194 of the
        // 200 ids must remain, in order.
        QTest::newRow("runs' edges") << 200 << QList<int>{0, 47, 48, 95, 96, 199};
    }
    void watchReportsLongListKeepsOrder()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, broken);
        ReportWorkspace ws;
        const QDateTime now = QDateTime::currentDateTime();
        QStringList expected; // newest first
        for (int i = 0; i < count; ++i) {
            HostedReports::Sample sample;
            // Reports lie one minute apart and index 0 is the newest, so the order is free of ties
            // and matches the order in which expected is filled.
            sample.generatedAt = now.addSecs(-60LL * i);
            const QString id = ws.hosted.write("p1", ws.member, sample);
            if (broken.contains(i))
                ws.serverReport(id).updateNow(QVariantMap{{"title", 42}});
            else
                expected << id;
        }
        ws.actAs("member");
        ReportService service(*ws.fb);
        // The optional tells "nothing delivered yet" from "an empty list was delivered".
        std::optional<QList<Report>> list;
        const cloud::ListenerRegistration live = service.watchReports("p1", [&](const QList<Report> &r) { list = r; }, {});
        QTRY_VERIFY(list);
        QStringList ids;
        for (const Report &report : *list)
            ids << report.id;
        QCOMPARE(ids, expected);
    }

    // The list is read on workers: lists reach the UI thread in the order of their snapshots, and
    // a stream stopped before its worker has listened delivers nothing and leaves no listener.
    void watchReportsInOrderAndStopsCleanly()
    {
        ReportWorkspace ws;
        ws.hosted.write("p1", ws.member, {});
        ws.actAs("member");
        ReportService service(*ws.fb);
        // Notes the length of each delivered list in order of arrival. It needs no lock because
        // deliveries have to come on the main thread, which the callback checks.
        QList<qsizetype> sizes;
        const cloud::ListenerRegistration live = service.watchReports("p1", [&](const QList<Report> &r) {
            QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
            sizes << r.size();
        }, {});
        // Waits for the first list, so the six writes below are seen by a stream that is already
        // running.
        QTRY_COMPARE(sizes, QList<qsizetype>{1});
        for (int i = 0; i < 6; ++i) {
            ws.hosted.write("p1", ws.member, {});
            QCoreApplication::processEvents(); // each write its own snapshot
        }
        // One report from the start plus six more makes 7. Only the final size is awaited, as the
        // number of lists on the way there is not fixed.
        QTRY_COMPARE(sizes.last(), 7);
        // A list from an older snapshot overtaking a newer one would show up as a drop in size.
        // Equal neighbours are accepted.
        QVERIFY(std::is_sorted(sizes.cbegin(), sizes.cend()));

        // Taken while the first stream is still open, so the count to return to includes its
        // listener.
        const int listening = ws.backend->liveListeners;
        bool delivered = false;
        {
            // The registration dies at the end of this block, before this thread has handled any
            // event, so the stop comes right after the start.
            const cloud::ListenerRegistration gone = service.watchReports("p1", [&](const QList<Report> &) { delivered = true; }, {});
        }
        // Waiting on the pool finishes the workers, and processing events runs what they posted to
        // this thread. The second round covers work that the first round's events may have
        // started, so a late delivery or listener would be seen by the checks below.
        readPool().waitForDone();
        QCoreApplication::processEvents();
        readPool().waitForDone();
        QCoreApplication::processEvents();
        QVERIFY(!delivered);
        QCOMPARE(ws.backend->liveListeners, listening);
    }

    // Signed out, the watch still delivers once, so a caller waiting for its first list is not
    // left waiting.
    void watchReportsSignedOutDeliversOneEmptyList()
    {
        ReportWorkspace ws;
        ws.hosted.write("p1", ws.member, {});
        ws.actAs("");
        ReportService service(*ws.fb);
        int deliveries = 0;
        std::optional<QList<Report>> list;
        const cloud::ListenerRegistration live = service.watchReports("p1", [&](const QList<Report> &r) {
            ++deliveries;
            list = r;
        }, {});
        QTRY_VERIFY(list);
        QVERIFY(list->isEmpty());
        // Another report for the member must bring no second delivery, because there is no user
        // whose reports could be followed.
        ws.hosted.write("p1", ws.member, {});
        QCoreApplication::processEvents();
        QCOMPARE(deliveries, 1);
    }

    void actionsWithoutCreationTimeComeFirst()
    {
        ReportWorkspace ws;
        const QString id = ws.hosted.write("p1", ws.member, {});
        const cloud::CollectionReference actions = ws.serverReport(id).collection("actions");
        // Set 100 seconds ahead of now, so it sorts after the actions seeded with the report.
        actions.doc("late").setNow({{"title", "Late"}, {"createdAt", stamp(QDateTime::currentMSecsSinceEpoch() + 100000)}});
        // Has no createdAt, and an id that would sort last by name. Coming first can therefore
        // only be due to the missing time.
        actions.doc("zz_none").setNow({{"title", "None"}});
        ws.actAs("member");
        ReportService service(*ws.fb);
        QList<AgentAction> list;
        const cloud::ListenerRegistration live = service.watchActions("p1", id, [&](const QList<AgentAction> &a) { list = a; }, {});
        // Two seeded actions and the two added here. In Firestore, ordering a query by a field
        // leaves out documents that lack it, so a count of 4 shows that the one without a time is
        // kept.
        QTRY_COMPARE(list.size(), 4);
        QCOMPARE(list.first().id, QStringLiteral("zz_none"));
        QCOMPARE(list.last().id, QStringLiteral("late"));
    }

    void editsKeepTheFirstAiVersion()
    {
        ReportWorkspace ws;
        const QString id = ws.hosted.write("p1", ws.member, {});
        // The generated text and metrics are kept before any edit, as the reference for all the
        // checks below.
        const QVariantMap ai = ws.report(id);
        ws.actAs("member");
        ReportService service(*ws.fb);

        awaitTask(service.saveEdits("First edit", {{"Spend", "$1"}}, "p1", id));
        QVariantMap stored = ws.report(id);
        QCOMPARE(stored.value("content").toString(), QStringLiteral("First edit"));
        // The first edit moves the generated version into originalContent and originalMetrics in
        // the same save that replaces it.
        QCOMPARE(stored.value("originalContent"), ai.value("content"));
        QCOMPARE(stored.value("originalMetrics"), ai.value("metrics"));
        QCOMPARE(stored.value("manuallyEdited"), QVariant(true));
        QCOMPARE(stored.value("editedByUid").toString(), ws.member);
        QCOMPARE(stored.value("editedAt").typeId(), qMetaTypeId<cloud::Timestamp>());

        awaitTask(service.saveEdits("Second edit", {{"Spend", "$2"}}, "p1", id));
        stored = ws.report(id);
        QCOMPARE(stored.value("content").toString(), QStringLiteral("Second edit"));
        // Now the content to be replaced is "First edit". Copying it again would lose the
        // generated version, so an existing original must be left as it is.
        QCOMPARE(stored.value("originalContent"), ai.value("content"));

        awaitTask(service.restoreOriginal("p1", id));
        stored = ws.report(id);
        QCOMPARE(stored.value("content"), ai.value("content"));
        QCOMPARE(stored.value("metrics"), ai.value("metrics"));
        QCOMPARE(stored.value("manuallyEdited"), QVariant(false));
        // The edit marks are removed from the document, not set to null or empty.
        QVERIFY(!stored.contains("editedAt") && !stored.contains("editedByUid"));
        // Restoring copies the original back but does not use it up.
        QCOMPARE(stored.value("originalContent"), ai.value("content"));
    }

    void firstEditUnderAConcurrentEdit()
    {
        ReportWorkspace ws;
        const QString id = ws.hosted.write("p1", ws.member, {});
        const QString ai = ws.report(id).value("content").toString();
        ws.actAs("member");
        // Another member's first edit lands while ours is between its read and its commit: ours
        // runs again and must keep theirs as the original, not its own stale read.
        int runs = 0;
        // Server-side access, used inside the callback to write as somebody else without going
        // through the raced backend.
        cloud::Firestore *server = ws.serverDb.get();
        const QString path = ws.serverReport(id).path();
        // The callback sees the writes of each commit before they reach the real backend. It first
        // applies the usual report rules as the member, then, on the first run only, slips in the
        // other edit. Without the counter each attempt would be overtaken again.
        auto raceBackend = std::make_shared<cloud::WriteRulesBackend>(ws.backend, [&](const QList<cloud::Write> &writes) {
            server::checkReportWrites(*server, ws.member, writes);
            if (runs++ == 0)
                server->doc(path).updateNow(QVariantMap{{"content", "Theirs"}, {"originalContent", "Their original"}, {"manuallyEdited", true}});
        });
        cloud::Firestore raced(raceBackend);
        // Same sign-in and functions as the workspace, but with the raced store, so only this
        // service's commits meet the callback.
        FirebaseServices fb(*ws.auth, raced, ws.functions);
        ReportService service(fb);
        awaitTask(service.saveEdits("Ours", {}, "p1", id));
        // The first attempt rests on a read that has become stale, so at least one repeat is
        // needed.
        QVERIFY(runs >= 2);
        const QVariantMap stored = ws.report(id);
        QCOMPARE(stored.value("content").toString(), QStringLiteral("Ours"));
        // On the repeat the save finds "Their original" already stored and keeps it. Reusing the
        // first read would have written the generated text over it.
        QCOMPARE(stored.value("originalContent").toString(), QStringLiteral("Their original"));
    }

    void editFailures_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("message");
        QTest::newRow("save deleted") << false << true << "Report no longer exists.";
        QTest::newRow("restore deleted") << true << true << "Report no longer exists.";
        // The report exists but has never been edited, so it holds no originalContent to go back
        // to.
        QTest::newRow("restore never edited") << true << false << "No original AI version to restore.";
    }
    void editFailures()
    {
        QFETCH(bool, restore);
        QFETCH(bool, deleted);
        QFETCH(QString, message);
        ReportWorkspace ws;
        const QString id = ws.hosted.write("p1", ws.member, {});
        if (deleted)
            ws.serverReport(id).removeRecursiveNow();
        ws.actAs("member");
        ReportService service(*ws.fb);
        const QString error = callError([&] {
            if (restore)
                awaitTask(service.restoreOriginal("p1", id));
            else
                awaitTask(service.saveEdits("x", {}, "p1", id));
        });
        // Compared in full, which works because callError gives a ReportEditError without a code
        // in front.
        QCOMPARE(error, message);
    }

    void deleteRemovesTheActionsToo()
    {
        ReportWorkspace ws;
        const QString id = ws.hosted.write("p1", ws.member, {});
        // Makes sure there are actions to remove; otherwise the count of 0 after the delete would
        // prove nothing.
        QCOMPARE(ws.actionCount(id), 2);
        ws.actAs("member");
        ReportService service(*ws.fb);
        ReportController controller(service);
        awaitTask(controller.deleteReport("p1", id));
        QVERIFY(controller.error().isEmpty());
        QVERIFY(!ws.serverReport(id).getNow().exists());
        // Removing a document leaves its subcollections in place, so the actions have to be
        // deleted along with the report.
        QCOMPARE(ws.actionCount(id), 0);

        // The outsider's delete is refused and worded for the user.
        const QString other = ws.hosted.write("p1", ws.member, {});
        // The service and controller are kept across the change of user, so the refusal comes from
        // who is signed in at the time of the call.
        ws.actAs("outsider");
        // Created after the successful delete, so it counts only the change made by the refused
        // one.
        QSignalSpy changed(&controller, &ReportController::changed);
        awaitTask(controller.deleteReport("p1", other));
        QCOMPARE(controller.error(), QStringLiteral("Could not delete the report."));
        QCOMPARE(changed.count(), 1);
        QVERIFY(ws.serverReport(other).getNow().exists());
    }

    // These writes go straight to the store as the acting user, past service and controller, so
    // each row tests the rules themselves. The second column picks the write from the map in
    // rules().
    void rules_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("write");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("member edits content") << "member" << "content" << true;
        QTest::newRow("owner edits metrics") << "owner" << "metrics" << true;
        QTest::newRow("member stamps edit") << "member" << "stamp" << true;
        QTest::newRow("member clears edit marks") << "member" << "clear marks" << true;
        // An original may be stored while there is none. The next row seeds one first and the same
        // field is then refused.
        QTest::newRow("member keeps first original") << "member" << "original" << true;
        QTest::newRow("member replaces the original") << "member" << "original again" << false;
        QTest::newRow("member signs as another") << "member" << "edited by owner" << false;
        // editedAt has to be the server's own time, so a time sent by the client is refused even
        // if it is correct.
        QTest::newRow("member stamps a client time") << "member" << "client time" << false;
        QTest::newRow("member changes status") << "member" << "status" << false;
        // The value sent is the member's own uid, so what is refused is touching the field at all,
        // not naming somebody else.
        QTest::newRow("member changes the author") << "member" << "author" << false;
        QTest::newRow("member content not text") << "member" << "content number" << false;
        QTest::newRow("member creates report") << "member" << "create" << false;
        QTest::newRow("member replaces report") << "member" << "replace" << false;
        QTest::newRow("member creates action") << "member" << "create action" << false;
        QTest::newRow("member approves action directly") << "member" << "update action" << false;
        QTest::newRow("member deletes report") << "member" << "delete" << true;
        QTest::newRow("member deletes report with actions") << "member" << "delete recursive" << true;
        // Single actions must be deletable, since deleting a report with its actions removes them
        // as well.
        QTest::newRow("member deletes an action") << "member" << "delete action" << true;
        QTest::newRow("outsider edits") << "outsider" << "content" << false;
        QTest::newRow("outsider deletes") << "outsider" << "delete recursive" << false;
        QTest::newRow("signed out edits") << "" << "content" << false;
        QTest::newRow("deeper path") << "member" << "deeper" << false;
    }
    void rules()
    {
        QFETCH(QString, who);
        QFETCH(QString, write);
        QFETCH(bool, allowed);
        ReportWorkspace ws;
        const QString id = ws.hosted.write("p1", ws.member, {});
        // Sets up the stored original on the server side, where the member's rules do not apply.
        // Without it this row would be an allowed first original.
        if (write == QLatin1String("original again"))
            ws.serverReport(id).updateNow(QVariantMap{{"originalContent", "AI"}});
        ws.actAs(who);
        // Taken from ws.db, the acting user's store. A reference from serverReport would bypass
        // the rights under test.
        const cloud::DocumentReference ref = ws.db->doc(QStringLiteral("projects/p1/reports/") + id);
        const cloud::DocumentReference action = ref.collection("actions").doc("action_1");
        // All the writes are built for each row, but only the chosen one runs. The lambdas capture
        // by reference, which holds because they are called before this function returns.
        const QMap<QString, std::function<void()>> writes{
            {"content", [&] { ref.updateNow(QVariantMap{{"content", "Edited"}}); }},
            {"metrics", [&] { ref.updateNow(QVariantMap{{"metrics", QVariantMap{{"Spend", "$1"}}}}); }},
            {"stamp", [&] { ref.updateNow(QVariantMap{{"manuallyEdited", true}, {"editedAt", cloud::FieldValue::serverTimestamp()}, {"editedByUid", ws.member}}); }},
            {"clear marks", [&] { ref.updateNow(QVariantMap{{"manuallyEdited", false}, {"editedAt", cloud::FieldValue::deleteField()}, {"editedByUid", cloud::FieldValue::deleteField()}}); }},
            {"original", [&] { ref.updateNow(QVariantMap{{"originalContent", "AI"}, {"originalMetrics", QVariantMap{}}}); }},
            {"original again", [&] { ref.updateNow(QVariantMap{{"originalContent", "Mine"}}); }},
            {"edited by owner", [&] { ref.updateNow(QVariantMap{{"editedByUid", ws.owner}}); }},
            {"client time", [&] { ref.updateNow(QVariantMap{{"editedAt", QDateTime::currentDateTime()}}); }},
            {"status", [&] { ref.updateNow(QVariantMap{{"status", "ready"}}); }},
            {"author", [&] { ref.updateNow(QVariantMap{{"createdByUserId", ws.member}}); }},
            {"content number", [&] { ref.updateNow(QVariantMap{{"content", 5}}); }},
            {"create", [&] { ws.db->collection("projects/p1/reports").doc().setNow({{"title", "Mine"}, {"createdByUserId", ws.member}}); }},
            {"replace", [&] { ref.setNow({{"title", "Mine"}}); }},
            {"create action", [&] { ref.collection("actions").doc().setNow({{"title", "Mine"}}); }},
            {"update action", [&] { action.updateNow(QVariantMap{{"lifecycle", "completed"}}); }},
            {"delete", [&] { ref.removeNow(); }},
            {"delete recursive", [&] { ref.removeRecursiveNow(); }},
            {"delete action", [&] { action.removeNow(); }},
            {"deeper", [&] { action.collection("notes").doc("n").setNow({{"x", 1}}); }},
        };
        // A misspelt name in the table would otherwise fetch an empty function, and calling that
        // throws something callError does not catch.
        QVERIFY(writes.contains(write));
        const QString error = callError(writes.value(write));
        // Both codes count as a refusal, as a write may be turned down for its rights or for its
        // shape, and the table does not say which.
        if (allowed)
            QCOMPARE(error, QStringLiteral("ok"));
        else
            QVERIFY2(error.startsWith("permission-denied") || error.startsWith("invalid-argument"), qPrintable(error));
    }

    void controllerIgnoresASecondGeneration()
    {
        ReportWorkspace ws;
        ws.actAs("member");
        ScriptedReportService service(*ws.fb);
        // The count comes as the double 1.0 and has to be read as the integer 1, which the last
        // line of the test checks.
        service.answer = [] { return QVariantMap{{"reportId", "r9"}, {"knowledgeSuggested", 1.0}}; };
        Gate gate;
        service.gate = &gate;
        ReportController controller(service);
        QSignalSpy changed(&controller, &ReportController::changed);
        // Two layers: the outer one is filled when the coroutine ends, the inner one is the
        // controller's answer and stays empty for an ignored or failed generation.
        std::optional<std::optional<ReportGenerateResult>> first;
        std::exception_ptr error;
        // Starts the first generation without waiting. It runs as far as the closed gate and then
        // returns here, so busy is already true on the next line.
        QCoro::Task<> a = captureResult(controller.generate("p1", ReportType::weekly, {}, {}, {}), &first, &error);
        QVERIFY(controller.busy());
        // Returns empty at once while the first is held. It must not emit changed, reach the
        // function or set an error, which the four checks after it confirm.
        const std::optional<ReportGenerateResult> ignored = awaitTask(controller.generate("p1", ReportType::weekly, {}, {}, {}));
        QVERIFY(!ignored);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(service.calls, 1);
        QVERIFY(controller.error().isEmpty());
        // Releases the held call. The rest of the first generation is awaited through busy, as it
        // may need the event loop.
        emit gate.opened();
        QTRY_VERIFY(!controller.busy());
        QVERIFY(first && *first);
        QCOMPARE((*first)->reportId, QStringLiteral("r9"));
        QCOMPARE((*first)->knowledgeSuggested, 1);
    }

    void controllerSentences_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // The server's own words are shown, with the surrounding spaces trimmed.
        QTest::newRow("server message") << "failed-precondition" << "  Needs the hosted service.  " << "Needs the hosted service.";
        // A message of spaces is empty after trimming, so a general sentence takes its place
        // instead of a blank error.
        QTest::newRow("blank message") << "internal" << "   " << "Could not generate the report.";
        // A time-out does not tell whether the report was made, so it gets a sentence of its own,
        // not the raw message and not the plain failure.
        QTest::newRow("time-out") << "deadline-exceeded" << "The request to generateReport timed out after 300s."
                                  << ReportController::unconfirmedSentence();
        // An empty code makes the script throw a plain std::runtime_error, whose text "socket
        // closed" must not reach the user.
        QTest::newRow("other failure") << "" << "" << "Could not generate the report. Please try again.";
    }
    void controllerSentences()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        ReportWorkspace ws;
        ScriptedReportService service(*ws.fb);
        // The return type has to be written out: both paths throw, so it would be deduced as void,
        // which does not fit a function returning QVariant.
        service.answer = [code, message]() -> QVariant {
            if (code.isEmpty())
                throw std::runtime_error("socket closed");
            throw ServerFunctionError(code, message);
        };
        ReportController controller(service);
        // No gate is set, so the answer comes at once. The controller catches the error, returns
        // an empty result and clears its busy state, so the user can try again.
        const std::optional<ReportGenerateResult> result = awaitTask(controller.generate("p1", ReportType::weekly, {}, {}, {}));
        QVERIFY(!result);
        QCOMPARE(controller.error(), shown);
        QVERIFY(!controller.busy());
        controller.clearError();
        QVERIFY(controller.error().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestReportService)
#include "test_report_service.moc"
