// The reports page, the report view and the generate dialog on a real workspace: the empty
// state and the hosted-service refusal, month heads, filters, layouts by width, tolerant lists,
// deleting, the pushed view, and leaving mid-generation.
#include "tests/features/reports/report_workspace.h"
#include "tests/widgets/typed_input_check.h"

#include "src/design/brisko_button.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/features/reports/controllers/report_controller.h"
#include "src/features/reports/screens/report_article.h"
#include "src/features/reports/screens/report_view.h"
#include "src/features/reports/widgets/report_edit_panel.h"
#include "src/features/reports/screens/reports_page.h"
#include "src/features/reports/services/report_service.h"
#include "src/features/reports/widgets/report_chip.h"
#include "src/features/reports/widgets/report_export_dialog.h"
#include "src/features/reports/widgets/report_narrative.h"
#include "src/features/reports/widgets/report_narrative_table.h"
#include "src/features/reports/widgets/generate_report_dialog.h"
#include "src/features/agent/markdown/markdown_layout.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/workspace_kit.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QCoroSignal>
#include <QContextMenuEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// The shell's selected report, as the page sees it.
class Selection : public QObject {
    Q_OBJECT
public:
    // The empty optional means that nothing is selected. The fixture's context reads this member
    // afresh on each call, so a page is never handed an old copy.
    std::optional<QString> id;
    // The new id is stored before the signal goes out, so a slot that reads the selection already
    // sees it. Selecting the current id again emits nothing, which keeps a slot that selects in
    // reply from calling itself without end.
    void select(const std::optional<QString> &next)
    {
        if (next == id)
            return;
        id = next;
        emit changed();
    }
signals:
    void changed();
};

// Holds a read until opened.
class PageGate : public QObject {
    Q_OBJECT
signals:
    // Qt signals are public, so the test emits this one itself to let the held read go on.
    void opened();
};

// The coroutine keeps the bare pointer while it waits, so the gate must live until the read has
// finished. A Qt signal is not remembered: opening the gate before the read has begun waiting
// would leave the read waiting.
QCoro::Task<QList<Integration>> gatedIntegrations(PageGate *gate)
{
    auto opened = qCoro(gate, &PageGate::opened);
    co_await std::move(opened);
    co_return QList<Integration>{};
}

// A Meta campaign and one stored as a platform Brisko does not know, as the reader reads them.
QCoro::Task<QList<Campaign>> metaAndSnapchat(QString)
{
    // The project id is ignored, so any project gets these two. The document ids carry the
    // platform as a prefix, while externalId holds the bare number.
    co_return QList<Campaign>{
        Campaign::fromMap(QStringLiteral("meta_1"), {{"name", "Spring"}, {"platform", "meta"}, {"externalId", "1"}}),
        Campaign::fromMap(QStringLiteral("snapchat_2"), {{"name", "Lenses"}, {"platform", "snapchat"}, {"externalId", "2"}})};
}

// The context's callables capture this fixture by pointer, so it must stay where it was built and
// outlive the pages that use it. The tests get this from declaration order: workspace first,
// fixture second, window or page last, and destruction runs the other way. They also call actAs
// before building it, since the constructor dereferences fb and auth.
struct PageFixture {
    explicit PageFixture(ReportWorkspace &ws) : service(*ws.fb), controller(service), integrations(*ws.fb, *ws.auth), campaigns(*ws.fb)
    {
        context = std::make_unique<ReportsContext>(ReportsContext{service, controller});
        // The sources forward to the real services on the test workspace. A test that needs other
        // data copies the sources and replaces single entries, and so leaves the fixture's own
        // untouched.
        context->sources.integrations = [this](QString p) { return integrations.getIntegrations(std::move(p)); };
        context->sources.campaigns = [this](QString p) { return campaigns.getCampaigns(std::move(p)); };
        context->sources.adGroups = [this](QString p, QString c) { return campaigns.getAdGroups(std::move(p), std::move(c)); };
        context->sources.ads = [this](QString p, QString c) { return campaigns.getAds(std::move(p), std::move(c)); };
        context->selectedReportId = [this] { return selection.id; };
        context->selectReport = [this](const std::optional<QString> &id) { selection.select(id); };
        // The receiver is the context object of the connection, so Qt drops the connection when
        // the receiver dies. A page deleted in mid-test is therefore not called back by a later
        // selection.
        context->followSelection = [this](QObject *receiver, std::function<void()> onChange) {
            QObject::connect(&selection, &Selection::changed, receiver, [onChange] { onChange(); });
        };
        // Only the text is kept; the widget is not touched, because a notice can come after the
        // page that caused it has been deleted. Notices pile up in order, so a test can compare
        // the whole list and catch one too many.
        context->notice = [this](QWidget *, const QString &text, int) { notices << text; };
        // A fixed noon on 20 March 2026 keeps month heads and relative dates the same on whatever
        // day the tests run. The seeded samples are dated from the same moment.
        context->clock = [] { return QDateTime(QDate(2026, 3, 20), QTime(12, 0)); };
    }

    // Members are initialised in declaration order, and the controller is built from the service,
    // so the service has to stay ahead of it.
    ReportService service;
    ReportController controller;
    IntegrationService integrations;
    CampaignService campaigns;
    Selection selection;
    // Declared after the services and the selection, so it is destroyed before the things its
    // callables point to.
    std::unique_ptr<ReportsContext> context;
    QStringList notices;
};

// The model's entries form one flat list in which heads and reports are mixed. Taking only the
// entries marked as heads, in order, gives the months as they read from top to bottom.
QStringList headsOf(const ReportListModel &model)
{
    QStringList heads;
    for (const ReportListEntry &e : model.entries()) {
        if (e.head)
            heads << e.label;
    }
    return heads;
}

template <typename T>
T *waitFor(QWidget *window)
{
    // The predicate assigns on each poll, so the result is the widget found by the last one, or
    // null after five seconds. The search covers all descendants of the window, so a dialog must
    // be parented somewhere below it to be found.
    T *found = nullptr;
    // Null when the wait ran out; every caller checks it.
    static_cast<void>(QTest::qWaitFor([&] { return (found = window->findChild<T *>()) != nullptr; }, 5000));
    return found;
}

} // namespace

// Tests that need a store declare their own ReportWorkspace. The markdown layout's cache and
// character count are static and so shared by the whole run, which is why the large narrative test
// clears the cache and works with differences of the count.
class TestReportsPage : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other slots. The expected texts, such as "February" and "Jan 7", are
    // English, so the result must not hang on the machine's locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Qt Test calls monthHeads once for each row added here, matching the columns by name.
    void monthHeads_data()
    {
        QTest::addColumn<QDateTime>("generated");
        QTest::addColumn<QString>("head");
        const QDateTime now(QDate(2026, 3, 20), QTime(12, 0));
        // This row and the next are two minutes apart, on either side of the month's start: 1
        // March 00:01 falls under "This month", 28 February 23:59 under "February".
        QTest::newRow("this month") << QDateTime(QDate(2026, 3, 1), QTime(0, 1)) << "This month";
        QTest::newRow("last minute of February") << QDateTime(QDate(2026, 2, 28), QTime(23, 59)) << "February";
        // The same day and month one year back shows that the year is compared as well, and that a
        // head from another year carries it.
        QTest::newRow("earlier year") << QDateTime(QDate(2025, 3, 20), QTime(12, 0)) << "March 2025";
    }
    void monthHeads()
    {
        QFETCH(QDateTime, generated);
        QFETCH(QString, head);
        QCOMPARE(reportMonthLabel(generated, QDateTime(QDate(2026, 3, 20), QTime(12, 0))), head);
    }

    // The rows sit on both sides of each threshold. Up to 759 the list gets no column of its own
    // (0), from 760 to 999 it is 280 wide, and from 1000 it is 320.
    void layoutWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("list");
        QTest::newRow("759") << 759 << 0;
        QTest::newRow("760") << 760 << 280;
        QTest::newRow("999") << 999 << 280;
        QTest::newRow("1000") << 1000 << 320;
    }
    void layoutWidths()
    {
        QFETCH(int, width);
        QFETCH(int, list);
        QCOMPARE(ReportsPage::listWidth(width), list);
    }

    void statusLines()
    {
        // Only the first line of a stored error reaches the one-line status; what follows the line
        // break is dropped.
        Report r = Report::fromMap("r", {{"status", "failed"}, {"error", "Meta timed out.\nSecond line"}});
        QCOMPARE(reportStatusLine(r), QStringLiteral("Failed · Meta timed out."));
        // An absent error and an empty one are told apart: without an error the line suggests
        // regenerating, while an error that is present but empty leaves nothing after the dot.
        r.error.reset();
        QCOMPARE(reportStatusLine(r), QStringLiteral("Failed · try regenerating"));
        r.error = QString();
        QCOMPARE(reportStatusLine(r), QStringLiteral("Failed · "));
        // The status decides before the error does: the report still carries its empty error here,
        // yet the line says only that it is being written.
        r.status = ReportStatus::generating;
        QCOMPARE(reportStatusLine(r), QStringLiteral("Writing…"));
        // The count picks the wording: 2 gives "2 platforms", 1 the singular, and an empty list
        // "your platforms" rather than a zero.
        r.platforms = {"meta", "google"};
        QCOMPARE(reportWritingText(r), QStringLiteral("Writing your Weekly Report. Reading 2 platforms."));
        r.platforms = {"meta"};
        QCOMPARE(reportWritingText(r), QStringLiteral("Writing your Weekly Report. Reading 1 platform."));
        r.platforms.clear();
        QCOMPARE(reportWritingText(r), QStringLiteral("Writing your Weekly Report. Reading your platforms."));
        const QDateTime now(QDate(2026, 3, 20), QTime(12, 0));
        // Today and yesterday keep the time of day. Older dates lose it, and the year appears only
        // when it differs from the current one, as with 7 January 2026 against 7 January 2025.
        QCOMPARE(reportWhenText(QDateTime(QDate(2026, 3, 20), QTime(9, 5)), now), QStringLiteral("today, 09:05"));
        QCOMPARE(reportWhenText(QDateTime(QDate(2026, 3, 19), QTime(18, 40)), now), QStringLiteral("yesterday, 18:40"));
        QCOMPARE(reportWhenText(QDateTime(QDate(2026, 1, 7), QTime(8, 0)), now), QStringLiteral("Jan 7"));
        QCOMPARE(reportWhenText(QDateTime(QDate(2025, 1, 7), QTime(8, 0)), now), QStringLiteral("Jan 7, 2025"));
    }

    void pickShownFallsBack()
    {
        // The list puts a report being written and a failed one ahead of two with no status, so
        // that each step of the fallback gives a different answer.
        const QList<Report> reports{Report::fromMap("a", {{"status", "generating"}}), Report::fromMap("b", {{"status", "failed"}}),
                                    Report::fromMap("c", {}), Report::fromMap("d", {})};
        // A wanted id that is in the list wins, even over an earlier report that would also do.
        QCOMPARE(ReportsPage::pickShown(reports, QStringLiteral("d"))->id, QStringLiteral("d"));
        // An id not in the list falls back to the first report that is neither being written nor
        // failed: "a" and "b" are passed over for "c".
        QCOMPARE(ReportsPage::pickShown(reports, QStringLiteral("foreign"))->id, QStringLiteral("c"));
        // With only "a" and "b" left there is no such report, so the first of the list is shown
        // whatever its status.
        QCOMPARE(ReportsPage::pickShown(reports.mid(0, 2), std::nullopt)->id, QStringLiteral("a"));
        // An empty list gives an empty result, so callers must test it before use.
        QVERIFY(!ReportsPage::pickShown({}, std::nullopt));
    }

    void newClientSeesEmptyStateAndTheHostedSentence()
    {
        ReportWorkspace ws;
        ws.actAs("member");
        PageFixture f(ws);
        QWidget window;
        window.resize(1280, 820);
        // The window owns the page, so both go at the end of the test, before the fixture that the
        // page refers to.
        auto *page = new ReportsPage(*f.context, "p1", &window);
        page->resize(window.size());
        window.show();
        // The empty state may only be settled once the store has answered, so the test gives the
        // event loop time.
        QTRY_VERIFY(page->showsEmptyState());
        QVERIFY(page->emptyStateButton());
        QCOMPARE(page->emptyStateButton()->text(), QStringLiteral("Generate report"));
        page->emptyStateButton()->click();
        auto *dialog = waitFor<GenerateReportDialog>(&window);
        QVERIFY(dialog);
        // A dialog opened from the empty state starts as a weekly report, and the period follows
        // the type: 7 days.
        QCOMPARE(dialog->type(), ReportType::weekly);
        QCOMPARE(dialog->days(), std::optional<int>(7));
        // By the time the dialog is found its first read may or may not have ended. The check
        // therefore holds in both cases and only rules out an enabled button while loading.
        QVERIFY(!dialog->generateButton()->isEnabled() || !dialog->loading());
        QTRY_VERIFY(!dialog->loading());
        QVERIFY(dialog->generateButton()->isEnabled());
        QCOMPARE(dialog->scopeText(), QStringLiteral("Selected scope: all platforms · full hierarchy"));
        QVERIFY(!dialog->levels()->findChildren<DsText *>().isEmpty());
        // The sentence is looked for among all texts of the levels, so the test does not depend on
        // where it stands.
        bool accountsEmpty = false;
        for (const DsText *t : dialog->levels()->findChildren<DsText *>())
            accountsEmpty = accountsEmpty || t->text() == QStringLiteral("No connected ad accounts in this platform filter.");
        QVERIFY(accountsEmpty);
        // This test does not install the hosted functions on the server, so generating is refused
        // and the refusal arrives as a notice.
        dialog->generateButton()->click();
        QTRY_COMPARE(f.notices.size(), 1);
        QVERIFY2(f.notices.first().contains("hosted Brisko service"), qPrintable(f.notices.first()));
        // A refusal has to release the controller too; left busy, it would block the next attempt.
        // The store check below shows that no half-made report was left behind.
        QVERIFY(!f.controller.busy());
        QVERIFY(page->showsEmptyState());
        QVERIFY(ws.serverDb->collection("projects/p1/reports").getNow().empty());
    }

    void seededListHeadsFiltersAndShownReport()
    {
        ReportWorkspace ws;
        ws.hosted.seedSample("p1", ws.member, 9, QDateTime(QDate(2026, 3, 20), QTime(12, 0)));
        // The tenth report gets a number where its title should be. The page is then expected to
        // hold 9 reports: the one it cannot read is left out and does not bring down the rest of
        // the list.
        const QString broken = ws.hosted.write("p1", ws.member, {});
        ws.serverReport(broken).updateNow(QVariantMap{{"title", 7}}); // one mistyped report
        ws.actAs("member");
        PageFixture f(ws);
        QWidget window;
        window.resize(1280, 820);
        auto *page = new ReportsPage(*f.context, "p1", &window);
        page->resize(1280, 820);
        window.show();
        QTRY_COMPARE(page->reports().size(), 9);
        // The tester watches the model from here on, so a wrong row signal during the filter
        // changes below fails the test as well.
        QAbstractItemModelTester tester(page->listView()->listModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(page->isWide());
        // The page is 1280 wide, above the 1000 threshold, so the list takes its larger width.
        QCOMPARE(page->listPanel()->width(), 320);
        const QStringList heads = headsOf(*page->listView()->listModel());
        QCOMPARE(heads.first(), QStringLiteral("This month"));
        QVERIFY(heads.contains("February"));
        QVERIFY(heads.last().endsWith("2025"));
        // "Writing…" and "Failed · …" rows, and the newest ready report beside the list.
        const QList<Report> &reports = page->reports();
        // The seeded order matters: 0 is being written, 1 is ready and 2 has failed. With nothing
        // selected the page passes over 0 and embeds 1.
        QCOMPARE(reportStatusLine(reports.at(0)), QStringLiteral("Writing…"));
        QVERIFY(reportStatusLine(reports.at(2)).startsWith("Failed · The ad platforms did not answer in time."));
        QVERIFY(page->embeddedView());
        QCOMPARE(page->embeddedView()->report().id, reports.at(1).id);

        page->setFilter(ReportFilter::monthly);
        // The loop would also pass on an empty list, so the check after it makes sure the filter
        // left something.
        for (const Report &r : page->listView()->listModel()->reports())
            QCOMPARE(r.type, ReportType::monthly);
        QVERIFY(!page->listView()->listModel()->reports().isEmpty());
        page->setFilter(ReportFilter::audits);
        QVERIFY(page->filterEmptyText().isEmpty());
        // The embedded view keeps the selected report whatever the filter hides.
        QCOMPARE(page->embeddedView()->report().id, reports.at(1).id);

        // A selection made elsewhere shows at once.
        f.selection.select(reports.at(3).id);
        // The selection is changed through the shared object and not through the page, so this
        // goes by way of followSelection.
        QTRY_COMPARE(page->embeddedView()->report().id, reports.at(3).id);

        // Narrow: the list alone; a tap pushes the report with Back and Export PDF.
        page->resize(700, 820);
        // 700 is under 760, so the list column drops to 0 and the embedded view goes with it.
        QTRY_VERIFY(!page->isWide() && !page->embeddedView());
        page->open(reports.at(1));
        QVERIFY(page->pushedView());
        QVERIFY(page->pushedView()->backButton());
        QVERIFY(page->pushedView()->pushedExportButton());
        // The pushed view offers fewer actions than the embedded one: it has Back and Export but
        // no Regenerate.
        QVERIFY(!page->pushedView()->regenerateButton());
        QCOMPARE(f.selection.id, std::optional<QString>(reports.at(3).id)); // unchanged by a narrow tap
        page->pushedView()->backButton()->click();
        QTRY_VERIFY(!page->pushedView());
    }

    void streamErrorShowsAnErrorLine()
    {
        ReportWorkspace ws;
        ws.hosted.write("p1", ws.member, {});
        // The failure is set up before the page exists, because it has to meet the page's first
        // listen on the reports.
        ws.backend->failListens.insert("reports", 1);
        ws.actAs("member");
        PageFixture f(ws);
        // This page has no parent and is never shown; it stands after the fixture so that it is
        // destroyed first.
        ReportsPage page(*f.context, "p1");
        page.resize(1000, 700);
        // A failed stream leaves the page with no reports, so the error line and the empty state
        // are expected together, although a report is in the store.
        QTRY_VERIFY(page.showsStreamError());
        QVERIFY(page.showsEmptyState());
    }

    void toolbarFollowsStatusAndMoreMenu()
    {
        ReportWorkspace ws;
        HostedReports::Sample writing;
        writing.status = QStringLiteral("generating");
        writing.platforms = {"meta", "google"};
        const QString writingId = ws.hosted.write("p1", ws.member, writing);
        const QString readyId = ws.hosted.write("p1", ws.member, {});
        ws.actAs("member");
        PageFixture f(ws);
        QWidget window;
        window.resize(1200, 800);
        window.show();
        // The view is built straight from a Report, without a page. That Report is a copy of the
        // moment, so later changes can only reach the view through the store.
        auto *view = new ReportView(*f.context, "p1", Report::fromMap(writingId, ws.report(writingId)), true, &window);
        view->resize(window.size());
        view->show();
        // Checked without waiting: the status in the Report handed over is enough to show the
        // placeholder.
        QVERIFY(view->showsWritingPlaceholder());
        QVERIFY(view->regenerateButton() && view->moreButton());
        // There is nothing to export, email or edit until the text is written, while Regenerate
        // and the menu stay.
        QVERIFY(!view->exportButton() && !view->emailButton() && !view->editButton());
        // The list forbids deleting a report still being written; so does the view.
        QVERIFY(!view->canDeleteFromMenu());
        // The report is finished on the server only. The view must notice the change by itself,
        // drop the placeholder and bring up the buttons that were hidden.
        ws.hosted.finish("p1", writingId);
        QTRY_VERIFY(!view->showsWritingPlaceholder());
        QTRY_VERIFY(view->exportButton());
        QVERIFY(view->emailButton());
        // Without an article Edit and Client view are hidden.
        QVERIFY(!view->editButton() && !view->clientViewButton());
        QTRY_VERIFY(view->actions().has_value());
        QVERIFY(view->canDeleteFromMenu());
        // Removed before the second view is made, so that only one view is below the window when
        // waitFor searches it for the dialog.
        delete view;

        auto *ready = new ReportView(*f.context, "p1", Report::fromMap(readyId, ws.report(readyId)), true, &window);
        ready->show();
        // This only opens the question; the report stays in the store until the dialog is
        // accepted.
        ready->confirmDelete();
        auto *confirm = waitFor<ConfirmDeleteDialog>(&window);
        QVERIFY(confirm);
        confirm->accept();
        QTRY_VERIFY(!ws.serverReport(readyId).getNow().exists());
        // Deleting a report must leave none of its actions behind either.
        QCOMPARE(ws.actionCount(readyId), 0);
    }

    void listDeletesAfterConfirmationAndShowsTheNext()
    {
        ReportWorkspace ws;
        HostedReports::Sample older;
        // A day before the real present, so that the default sample written next comes first in
        // the list. This test needs only the order of the two, not fixed dates.
        older.generatedAt = QDateTime::currentDateTime().addDays(-1);
        const QString second = ws.hosted.write("p1", ws.member, older);
        const QString first = ws.hosted.write("p1", ws.member, {});
        ws.actAs("member");
        PageFixture f(ws);
        // The report about to be deleted is the selected one, so that the test can see the
        // selection being cleared.
        f.selection.select(first);
        QWidget window;
        window.resize(1200, 800);
        auto *page = new ReportsPage(*f.context, "p1", &window);
        page->resize(window.size());
        window.show();
        QTRY_COMPARE(page->reports().size(), 2);
        page->deleteReport(page->reports().first());
        auto *confirm = waitFor<ConfirmDeleteDialog>(&window);
        QVERIFY(confirm);
        confirm->accept();
        QTRY_COMPARE(page->reports().size(), 1);
        // The page clears the selection and does not select the next report. The remaining one is
        // embedded by the same fallback that serves an unknown or absent id.
        QCOMPARE(f.selection.id, std::nullopt);
        QTRY_VERIFY(page->embeddedView() && page->embeddedView()->report().id == second);
    }

    void generationSelectsTheNewReportAfterThePageHasGone()
    {
        ReportWorkspace ws;
        // With the hosted functions installed the generation goes through, unlike in the empty
        // state test.
        ws.hosted.install(ws.server->registry(), false);
        ws.hosted.knowledgeSuggested = 1;
        ws.actAs("member");
        PageFixture f(ws);
        QWidget window;
        window.resize(1200, 800);
        // The pointer turns null when the page is deleted below. The controller and the selection
        // live in the fixture and carry on.
        QPointer<ReportsPage> page = new ReportsPage(*f.context, "p1", &window);
        page->resize(window.size());
        window.show();
        page->generate(ReportType::monthly);
        auto *dialog = waitFor<GenerateReportDialog>(&window);
        QVERIFY(dialog);
        // A dialog opened as monthly starts with 30 days, as a weekly one starts with 7.
        QCOMPARE(dialog->days(), std::optional<int>(30));
        QTRY_VERIFY(!dialog->loading());
        dialog->generate();
        // The call has to be seen running before the page is deleted; otherwise the test could
        // pass without ever leaving in mid-generation.
        QTRY_VERIFY(f.controller.busy());
        delete page; // the user leaves while the call runs
        QTRY_VERIFY(!f.controller.busy());
        // With the page gone, the new report can only be selected through the context, which is
        // why the rest of the work must not hang on the page.
        QTRY_VERIFY(f.selection.id.has_value());
        QCOMPARE(ws.report(*f.selection.id).value("type").toString(), QStringLiteral("monthly"));
        // The whole list is compared, so a second notice would fail too. One suggestion also asks
        // for the singular wording.
        QCOMPARE(f.notices, QStringList{"Report ready · 1 knowledge suggestion added for review."});
    }

    void dialogPeriodAndKeywords()
    {
        ReportWorkspace ws;
        ws.actAs("member");
        PageFixture f(ws);
        QWidget window;
        window.resize(1200, 800);
        window.show();
        const QDateTime now(QDate(2026, 3, 20), QTime(12, 0));
        PageGate gate;
        // A copy, so that holding back the integrations here does not change the fixture's
        // sources.
        GenerateReportSources sources = f.context->sources;
        sources.integrations = [&gate](QString) { return gatedIntegrations(&gate); };
        // The dialog gets the same moment as its clock, which lets the period's ends be compared
        // to the second.
        auto *dialog = new GenerateReportDialog(sources, ReportType::weekly, "p1", &window, [now] { return now; });
        dialog->openWith();
        QVERIFY(dialog->loading());
        QVERIFY(!dialog->generateButton()->isEnabled()); // while the first read runs
        QVERIFY(dialog->cancelButton()->isEnabled());
        // Lets the held read finish. The checks above needed it held, since an unhindered read
        // might already have ended by then.
        emit gate.opened();
        QTRY_VERIFY(!dialog->loading());
        dialog->setType(ReportType::monthly);
        // Changing the type of an open dialog keeps its period: it stays at 7 although a dialog
        // opened as monthly starts at 30.
        QCOMPARE(dialog->days(), std::optional<int>(7));
        dialog->setDays(14);
        ReportGenerateRequest request = dialog->request();
        QCOMPARE(request.periodEnd, now);
        // The period is counted back from now in seconds, 14 × 24 × 3600 = 1,209,600, and not cut
        // to whole days.
        QCOMPARE(request.periodStart, now.addSecs(-14 * 24 * 3600));
        // No number of days stands for a custom range. Until one is picked there is no period to
        // ask for, so generating is off.
        dialog->setDays(std::nullopt);
        QVERIFY(!dialog->generateButton()->isEnabled());
        dialog->setCustomRange({QDate(2026, 3, 1), QDate(2026, 3, 7)});
        QVERIFY(dialog->generateButton()->isEnabled());
        request = dialog->request();
        // A custom range covers whole days: 1 to 7 March runs from the first day's midnight to the
        // last day's 23:59:59.
        QCOMPARE(request.periodStart, QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
        QCOMPARE(request.periodEnd, QDateTime(QDate(2026, 3, 7), QTime(23, 59, 59)));
        // Going to a preset and back keeps the custom range, so the user need not pick it again.
        dialog->setDays(7);
        dialog->setDays(std::nullopt);
        QCOMPARE(dialog->customRange()->start, QDate(2026, 3, 1));

        QVERIFY(dialog->keywordsShown());
        dialog->keywordField()->setText("a;b\nc,,a");
        // Semicolon, line break and comma all separate. The gap between the two commas gives no
        // keyword, while the repeated "a" is kept, which makes four.
        QCOMPARE(dialog->scope().keywords, (QStringList{"a", "b", "c", "a"}));
        // The test changes the selection object directly, so it must tell the dialog with
        // selectionChanged before looking at what the dialog shows.
        dialog->selection().togglePlatform(AdPlatform::meta);
        dialog->selectionChanged(false);
        QVERIFY(!dialog->keywordsShown());
        // What the box says is what goes out: with the field hidden, no keywords either way.
        QCOMPARE(dialog->scopeText(), QStringLiteral("Selected scope: meta · full hierarchy"));
        QCOMPARE(dialog->request().scope.keywords, QStringList());
        // Hiding the field keeps its text, so the keywords count again as soon as the field
        // returns.
        QCOMPARE(dialog->keywordField()->text(), QStringLiteral("a;b\nc,,a"));
        // With Google chosen as well the keywords are back. The summary reads google+meta although
        // meta was chosen first, so it does not follow the order of the clicks, and it counts the
        // repeated keyword.
        dialog->selection().togglePlatform(AdPlatform::google);
        dialog->selectionChanged(false);
        QVERIFY(dialog->keywordsShown());
        QCOMPARE(dialog->scopeText(), QStringLiteral("Selected scope: google+meta · 4 keywords"));
        dialog->cancel();
        // The last day that can be picked is today, so a custom range cannot reach into the
        // future.
        QCOMPARE(reportPickableDays(QDate(2026, 3, 20)), (ReportDayRange{QDate(2024, 1, 1), QDate(2026, 3, 20)}));
    }

    // Each dialog keeps its own width where the window has room and fits a 480-pixel window,
    // its buttons inside the card and the card inside the window.
    void dialogsFitTheWindow_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("ownWidth");
        QTest::newRow("generate") << "generate" << 608;
        // This width is under 480, yet the card must still shrink in the small window: 468 would
        // leave only 12 pixels around it.
        QTest::newRow("share") << "share" << 468;
        QTest::newRow("email") << "email" << 488;
    }
    void dialogsFitTheWindow()
    {
        QFETCH(QString, dialog);
        QFETCH(int, ownWidth);
        ReportWorkspace ws;
        ws.actAs("member");
        PageFixture f(ws);
        QWidget window;
        window.resize(480, 620);
        window.show();
        // The three dialogs are handled through their common base, so one set of checks serves
        // them all.
        ReportDialog *shown = nullptr;
        if (dialog == "generate") {
            auto *generate = new GenerateReportDialog(f.context->sources, ReportType::weekly, "p1", &window);
            shown = generate;
            generate->openWith();
            // The content grows once the reads are in, so the size is only worth measuring after
            // loading.
            QTRY_VERIFY(!generate->loading());
        } else if (dialog == "share") {
            shown = new ReportExportDialog(std::nullopt, Report::fromMap("r", {{"title", "T"}}), {}, &window);
            shown->openWith();
        } else {
            shown = new ReportEmailDialog(std::nullopt, Report::fromMap("r", {{"title", "T"}}), {}, &window);
            shown->openWith();
        }
        QWidget *card = shown->card();
        // Two things are checked in the coordinates of the one that encloses: the card inside the
        // window and each visible button inside the card. Hidden buttons are skipped, as their
        // geometry means nothing.
        const auto fits = [&] {
            const QRect inWindow(card->mapTo(&window, QPoint()), card->size());
            if (!window.rect().contains(inWindow))
                return false;
            for (const BriskoButton *button : card->findChildren<BriskoButton *>()) {
                if (button->isVisible() && !card->rect().contains(QRect(button->mapTo(card, QPoint()), button->size())))
                    return false;
            }
            return true;
        };
        QTRY_VERIFY(fits());
        // Fitting alone is not enough: the card must really have given up width. The larger window
        // below then has to bring it back to exactly its own width.
        QVERIFY(card->width() < ownWidth);
        window.resize(1280, 820);
        QTRY_COMPARE(card->width(), ownWidth);
        QVERIFY(fits());
    }

    // The card is as tall as its content (or the window allows) once loaded and after a chip's
    // click rebuilds the levels: its body never scrolls while the window has room.
    void chipClickKeepsTheCardHeight()
    {
        ReportWorkspace ws;
        ws.actAs("member");
        PageFixture f(ws);
        QWidget window;
        window.resize(1280, 820);
        window.show();
        auto *dialog = new GenerateReportDialog(f.context->sources, ReportType::weekly, "p1", &window);
        dialog->openWith();
        QTRY_VERIFY(!dialog->loading());
        QWidget *card = dialog->card();
        // Only a direct child will do, so that a scroll area nested deeper in the content is not
        // taken for the card's body.
        auto *scroll = card->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(scroll);
        // A scroll maximum of 0 means that everything is in view. Otherwise the card must have
        // used up the window to within 40 pixels, at least 780 of the 820 here.
        const auto fitsItsContent = [&] { return scroll->verticalScrollBar()->maximum() == 0 || card->height() >= window.height() - 40; };
        QTRY_VERIFY(fitsItsContent());
        // Taken once the card has settled, and compared after the levels are rebuilt: the same
        // choice must give the same height, not one left over from the rebuild.
        const int height = card->height();
        dialog->selectionChanged(dialog->selection().allPlatforms()); // "All platforms" with nothing chosen
        QTRY_VERIFY(!dialog->loadingChildren());
        QTRY_VERIFY(fitsItsContent());
        QVERIFY(dialog->levels()->isVisible());
        QCOMPARE(card->height(), height);
        dialog->cancel();
    }

    // The scope names each campaign by its own platform: one Brisko does not know by its id, and
    // under no known platform's filter.
    void scopeNamesAnUnknownPlatformAsItself()
    {
        ReportWorkspace ws;
        ws.actAs("member");
        PageFixture f(ws);
        QWidget window;
        window.resize(1200, 800);
        window.show();
        GenerateReportSources sources = f.context->sources;
        // Only the campaigns are replaced; the other sources still read the test workspace.
        sources.campaigns = metaAndSnapchat;
        auto *dialog = new GenerateReportDialog(sources, ReportType::weekly, "p1", &window);
        dialog->openWith();
        QTRY_VERIFY(!dialog->loading());
        QStringList chips;
        // A chip's text is its platform's name, a colon and the campaign's name. A known platform
        // shows its display name, an unknown one the raw string from the record.
        for (const ReportChip *chip : dialog->findChildren<ReportChip *>())
            chips << chip->text();
        QVERIFY2(chips.contains(QStringLiteral("snapchat: Lenses")), qPrintable(chips.join(u'|')));
        QVERIFY(chips.contains(QStringLiteral("Meta Ads: Spring")));
        QVERIFY(!chips.contains(QStringLiteral("Meta Ads: Lenses")));
        // Filtering by Meta leaves one of the two campaigns, so the unknown platform was not
        // quietly counted as Meta.
        dialog->selection().togglePlatform(AdPlatform::meta);
        QCOMPARE(dialog->selection().visibleCampaigns().size(), 1);
        QCOMPARE(dialog->selection().visibleCampaigns().first().name, QStringLiteral("Spring"));
        dialog->cancel();
    }

    // A report in edit mode while the window passes the page's narrow width (for the turn the
    // rail takes to fold, or longer) and while the phone layout takes the page away: the same
    // edit comes back each time, and Save stores what it shows.
    void editSurvivesNarrowWidthsAndANewPage()
    {
        ReportWorkspace ws;
        ws.hosted.seedSample("p1", ws.member, 3, QDateTime(QDate(2026, 3, 20), QTime(12, 0)));
        ws.actAs("member");
        PageFixture f(ws);
        // Set before the page is made. Without an article the view has no Edit button, and this
        // test lives on it.
        f.context->article = [](ReportView &view, QWidget *parent) -> QWidget * { return new ReportArticle(view, parent); };
        QWidget window;
        window.resize(1200, 820);
        // The page is deleted and replaced while the lambdas below refer to this variable, so they
        // must look through it each time and not keep the raw page.
        QPointer<ReportsPage> page = new ReportsPage(*f.context, "p1", &window);
        page->resize(1200, 820);
        window.show();
        QTRY_VERIFY(page->embeddedView() && page->embeddedView()->editButton());
        const QString reportId = page->embeddedView()->report().id;
        page->embeddedView()->editButton()->click();

        // Found anew on each call, because narrowing and remaking the page can destroy the view,
        // the article and the panel. A view that is kept but hidden counts as no panel, so an edit
        // only counts as back when it can be seen.
        const auto panel = [&]() -> ReportEditPanel * {
            ReportView *view = page ? page->embeddedView() : nullptr;
            auto *article = view && view->isVisibleTo(&window) ? view->findChild<ReportArticle *>() : nullptr;
            return article ? article->editPanel() : nullptr;
        };
        // Rows are found by label and not by a fixed index; -1 stands for no such row and also for
        // no panel.
        const auto rowOf = [&](const QString &label) {
            for (int i = 0; panel() && i < panel()->rowCount(); ++i) {
                if (panel()->labelField(i)->text() == label)
                    return i;
            }
            return -1;
        };
        // Real key presses, so the text takes the same way as a user's. In a single-line field
        // everything is selected first and so replaced; a multi-line one has no line edit and
        // would only be added to, which is why the narrative is cleared before typing.
        const auto typeInto = [](BriskoTextField *field, const QString &text) {
            if (field->lineEdit())
                field->lineEdit()->selectAll();
            QTest::keyClicks(field->editor(), text);
        };
        // A missing row gives no value rather than an empty text, so a lost row and an emptied
        // field stay distinct.
        const auto valueOf = [&](const QString &label) -> std::optional<QString> {
            const int row = rowOf(label);
            return row < 0 ? std::nullopt : std::optional(panel()->valueField(row)->text());
        };
        QTRY_VERIFY(panel());
        QVERIFY2(rowOf("Spend") >= 0, qPrintable(QString::number(panel()->rowCount())));
        const typed_input::Field spend{"Spend", "1234", [&](const QString &v) { typeInto(panel()->valueField(rowOf("Spend")), v); },
                                       [&] { return valueOf("Spend"); }};
        const typed_input::Field added{"an added row", "42",
                                       [&](const QString &v) {
                                           // The new row lands at the end, so the last index is
                                           // used for its label and its value.
                                           panel()->addButton()->click();
                                           typeInto(panel()->labelField(panel()->rowCount() - 1), "Leads");
                                           typeInto(panel()->valueField(panel()->rowCount() - 1), v);
                                       },
                                       [&] { return valueOf("Leads"); }};
        const typed_input::Field narrative{"narrative", "Spend held while leads rose.",
                                           [&](const QString &v) {
                                               static_cast<QPlainTextEdit *>(panel()->narrativeField()->editor())->clear();
                                               typeInto(panel()->narrativeField(), v);
                                           },
                                           [&]() -> std::optional<QString> {
                                               return panel() ? std::optional(panel()->narrative()) : std::nullopt;
                                           }};
        // The events are run after each width, so the page really passes through it; two resizes
        // in a row without that could be taken as one.
        const auto resize = [&](int width) {
            page->resize(width, 820);
            QCoreApplication::processEvents();
        };
        // Each field is filled, each upset is played, and the names of what did not come back are
        // returned, so an empty list means that nothing was lost.
        const QStringList lost = typed_input::lostAfter(
            {spend, added, narrative},
            {{"a turn under 760 wide (the rail folding)", [&] { resize(660); resize(1200); }},
             {"a while under 760 wide", [&] {
                  // Here the page is given the time to fold completely before it widens again. 900
                  // is wide enough for the list, but with the smaller column of 280.
                  resize(700);
                  QTRY_VERIFY(!page->isWide());
                  resize(900);
              }},
             {"the page taken away by the phone layout and made again", [&] {
                  // With the page go its view and panel, so the edit has to be kept somewhere that
                  // outlives them for the new page to find it.
                  delete page;
                  page = new ReportsPage(*f.context, "p1", &window);
                  page->resize(1200, 820);
                  page->show();
              }}});
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join('\n')));
        QVERIFY(page->embeddedView()->editing());
        QCOMPARE(page->embeddedView()->report().id, reportId);

        panel()->saveButton()->click();
        QTRY_VERIFY(f.notices.contains("Report overrides saved"));
        const QVariantMap metrics = ws.report(reportId).value("metrics").toMap();
        // The typed texts "1234" and "42" are compared in the store with whole numbers, and the
        // added row is saved under the label typed for it.
        QCOMPARE(metrics.value("Spend"), QVariant(qlonglong(1234)));
        QCOMPARE(metrics.value("Leads"), QVariant(qlonglong(42)));
        QCOMPARE(ws.report(reportId).value("content").toString(), QStringLiteral("Spend held while leads rose."));
        // Saved: the next view of the report opens as it reads.
        delete page;
        page = new ReportsPage(*f.context, "p1", &window);
        page->resize(1200, 820);
        page->show();
        QTRY_VERIFY(page->embeddedView());
        // Saving ends the kept edit as well; if it remained, the new page would open in edit mode
        // again.
        QVERIFY(!page->embeddedView()->editing());
    }


    // The shape travels as an int and is cast back in the test, so the enum need not be known to
    // the test's data table.
    void hugeNarrativeHoldsNoTurn_data()
    {
        QTest::addColumn<int>("shape");
        QTest::newRow("200 000 characters of paragraphs") << int(HostedReports::HugeShape::paragraphs);
        QTest::newRow("one line of 200 000 characters") << int(HostedReports::HugeShape::oneLine);
        QTest::newRow("a table of 3 000 rows with a note column") << int(HostedReports::HugeShape::table);
    }

    // A narrative of the most a report holds, in each of its shapes, opened from the store in the
    // page of a window of the shell's size: no turn of the event loop lays out more than a few
    // slices' worth of it, from the open until it is whole at its width, nor while the window
    // changes size; asked its height at widths it is not shown at (the page's size hints ask at
    // the content's hint width, wider than the column), it lays out nothing.
    void hugeNarrativeHoldsNoTurn()
    {
        QFETCH(int, shape);
        ReportWorkspace ws;
        ws.hosted.writeHuge("p1", ws.member, HostedReports::HugeShape(shape), QDateTime(QDate(2026, 3, 19), QTime(9, 0)));
        ws.actAs("member");
        PageFixture f(ws);
        f.context->article = [](ReportView &view, QWidget *parent) -> QWidget * { return new ReportArticle(view, parent); };
        // The cache is shared by the process, so layouts from an earlier row could hide work that
        // this one should be measured doing.
        MarkdownLayout::clearCache();
        QWidget window;
        window.resize(1280, 820);
        auto *page = new ReportsPage(*f.context, "p1", &window);
        page->resize(window.size());
        // A turn's share, and the slices in sight painted at a new width (a piece of a long line
        // is up to two slices long).
        constexpr qint64 kTurnChars = ReportNarrative::kTurnChars + 4 * ReportNarrative::kSliceChars;
        // The largest share of any single turn, kept over the opening and both resizes and checked
        // once at the end, with the phase it happened in.
        qint64 most = 0;
        QString where;
        // Turns one at a time until nothing is laid out for a few turns in a row and the
        // narrative is whole at its true height.
        const auto turnsUntilQuiet = [&](const QString &what) {
            // Five quiet turns in a row are asked for, because a single one may just fall between
            // two pieces of work. The limit of 20,000 turns makes a layout that never settles fail
            // rather than hang.
            int quiet = 0;
            for (int turn = 0; turn < 20000 && quiet < 5; ++turn) {
                // The counter is a running total, so the difference around one processEvents call
                // is what that turn laid out.
                const qint64 before = MarkdownLayout::charsLaidOut();
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                const qint64 laid = MarkdownLayout::charsLaidOut() - before;
                if (laid > most) {
                    most = laid;
                    where = what;
                }
                const ReportNarrative *n = page->findChild<ReportNarrative *>();
                // Complete alone is not enough: the height must also be the true one for the
                // current width. Before the report is open there is no narrative, which counts as
                // not whole, so an idle start does not end the wait.
                const bool whole = n && n->isVisible() && n->isComplete() && n->height() == n->heightForWidth(n->width());
                quiet = laid == 0 && whole ? quiet + 1 : 0;
            }
            return quiet >= 5;
        };
        window.show();
        QVERIFY(turnsUntilQuiet("the open"));
        const ReportNarrative *narrative = page->findChild<ReportNarrative *>();
        QVERIFY(narrative);
        // Shows that the text arrived uncut, so the low counts do not come from a shortened
        // narrative.
        QCOMPARE(narrative->text(), HostedReports::hugeNarrative(HostedReports::HugeShape(shape)));
        // Nothing between here and the comparison below runs the event loop, so any growth would
        // come from the height questions themselves.
        const qint64 settled = MarkdownLayout::charsLaidOut();
        for (const int width : {narrative->width() + 162, 333, 1180})
            QVERIFY(narrative->heightForWidth(width) > narrative->heightForWidth(2000) / 2);
        QVERIFY(page->sizeHint().height() > 0);
        QCOMPARE(MarkdownLayout::charsLaidOut(), settled);

        // One smaller size, then back to the first, so the narrative has to be laid out anew each
        // time.
        for (const QSize size : {QSize(940, 620), QSize(1280, 820)}) {
            const int before = narrative->width();
            window.resize(size);
            // The page is resized by hand along with the window, as the test puts it in no layout.
            page->resize(size);
            QVERIFY(turnsUntilQuiet(QStringLiteral("the window at %1×%2").arg(size.width()).arg(size.height())));
            // If the width had stayed the same there would have been nothing to lay out, and the
            // limit would have proved nothing.
            QVERIFY(narrative->width() != before);
        }
        QVERIFY2(most <= kTurnChars, qPrintable(QStringLiteral("%1 characters laid out in one turn of %2").arg(most).arg(where)));
        if (HostedReports::HugeShape(shape) == HostedReports::HugeShape::table) {
            // The table draws the rows in sight only, at any width (it shapes the others only to
            // learn their heights).
            const QList<ReportNarrativeTable *> tables = narrative->tables();
            QCOMPARE(tables.size(), 1);
            QCOMPARE(tables.first()->rowCount(), 3001);
            // The limit is 1,200 cells. With 3001 rows and at least four columns, shaping all of
            // them would take more than 12,000.
            QVERIFY2(tables.first()->shapedCells() < 4 * 300, qPrintable(QString::number(tables.first()->shapedCells())));
            // Measuring and shaping finish over further turns, so the height is only compared once
            // both are done.
            QTRY_VERIFY(tables.first()->isMeasured());
            // Once every row's height is shaped, the narrative places the table at its true height.
            QTRY_VERIFY(tables.first()->isShaped());
            QTRY_COMPARE(tables.first()->height(), tables.first()->heightForWidth(tables.first()->width()));
            // The notes wrap within the narrative's width; the spend, a figure, keeps its own.
            QVERIFY(tables.first()->contentWidth() <= narrative->width());
            QVERIFY(!tables.first()->isFigureColumn(3));
            QVERIFY(tables.first()->isFigureColumn(2));
        }
    }

    // Edit takes the keyboard to the editor's first field; Cancel, and a successful Save, bring
    // it back to "Edit": never to the window's first control.
    void editKeepsTheKeyboardInTheReport()
    {
        ReportWorkspace ws;
        ws.hosted.seedSample("p1", ws.member, 3, QDateTime(QDate(2026, 3, 20), QTime(12, 0)));
        ws.actAs("member");
        PageFixture f(ws);
        f.context->article = [](ReportView &view, QWidget *parent) -> QWidget * { return new ReportArticle(view, parent); };
        QWidget window;
        // Made before the page, so it comes first in the focus order. Should the focus be lost
        // when a button disappears, this is where it could land, and the test would notice.
        auto *before = new QLineEdit(&window); // the window's first control, as the section rail is
        window.resize(1200, 820);
        auto *page = new ReportsPage(*f.context, "p1", &window);
        page->setGeometry(0, 40, 1200, 780);
        before->setGeometry(0, 0, 200, 30);
        window.show();
        // Without an active window there is no focus widget, and the comparisons below would see
        // null.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const auto view = [page] { return page->embeddedView(); };
        QTRY_VERIFY(view() && view()->isVisible() && view()->editButton());
        const auto panel = [view] { return view()->findChild<ReportArticle *>()->editPanel(); };
        // Cancel goes first, so the second round also shows that Edit can be entered again after
        // it. Each round starts and ends with the view not editing.
        for (const QString &leave : {QStringLiteral("Cancel"), QStringLiteral("Save overrides")}) {
            view()->editButton()->setFocus(Qt::TabFocusReason);
            // The button is pressed by key and not by mouse, so the focus really sits on it when
            // edit mode takes it away.
            QTest::keyClick(view()->editButton(), Qt::Key_Space);
            QTRY_VERIFY(panel());
            QCOMPARE(QApplication::focusWidget(), panel()->labelField(0)->editor());
            BriskoButton *button = leave == QLatin1String("Cancel") ? panel()->cancelButton() : panel()->saveButton();
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Space);
            QTRY_VERIFY(!view()->editing());
            QTRY_VERIFY(view()->editButton());
            // The focus may only return once the toolbar has its Edit button back, so this waits.
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view()->editButton()));
        }
        QVERIFY(f.notices.contains("Report overrides saved"));
    }

    // In a window too short for it, the generate dialog's content scrolls: wherever it is
    // scrolled, Tab walks the content from top to bottom before the buttons under it, and each
    // control it reaches comes into view.
    void generateDialogTabsInReadingOrder()
    {
        ReportWorkspace ws;
        ws.actAs("member");
        PageFixture f(ws);
        QWidget window;
        // The low height forces the content to scroll; the check on the scroll bar below makes
        // sure that it does.
        window.resize(940, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto *dialog = new GenerateReportDialog(f.context->sources, ReportType::weekly, "p1", &window);
        dialog->openWith();
        QTRY_VERIFY(!dialog->loading());
        auto *area = dialog->findChild<QScrollArea *>();
        QVERIFY(area && area->widget());
        QWidget *content = area->widget();
        QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
        // Starting at the bottom puts the first controls out of sight, so Tab must scroll them
        // back in.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        // The walk from the content's first control, once around.
        QWidget *start = nullptr;
        // Looks for the highest control that Tab can reach. Controls scrolled out of sight still
        // count as visible to Qt, so the scroll position does not sway the choice.
        for (QWidget *w : content->findChildren<QWidget *>()) {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()
                && (!start || w->mapTo(content, QPoint()).y() < start->mapTo(content, QPoint()).y()))
                start = w;
        }
        QVERIFY(start);
        start->setFocus(Qt::TabFocusReason);
        QList<QWidget *> walked;
        // The walk ends when the focus comes back to a control already seen. The limit of 100 and
        // the null check keep it from running on.
        for (QWidget *w = QApplication::focusWidget(); w && !walked.contains(w) && walked.size() < 100; w = QApplication::focusWidget()) {
            walked << w;
            // The first control is left out, since setFocus put the focus there and not Tab. For
            // the others it is enough that a part shows in the viewport.
            if (walked.size() > 1 && content->isAncestorOf(w)) {
                const QRect shown(w->mapTo(area->viewport(), QPoint()), w->size());
                QVERIFY2(area->viewport()->rect().intersects(shown), qPrintable(w->objectName() + " " + w->metaObject()->className()));
            }
            QTest::keyClick(w, Qt::Key_Tab);
        }
        QVERIFY(walked.size() > 3);
        bool outside = false;
        for (qsizetype i = 0; i < walked.size(); ++i) {
            const bool inContent = content->isAncestorOf(walked.at(i));
            // Once the walk has left the content it must not return to it: all of the content
            // comes first, then the buttons.
            QVERIFY2(!(outside && inContent), "a control of the content after the buttons");
            outside = outside || !inContent;
            if (i > 0 && inContent && content->isAncestorOf(walked.at(i - 1))) {
                const QPoint a = walked.at(i - 1)->mapTo(content, QPoint());
                const QPoint b = walked.at(i)->mapTo(content, QPoint());
                // Compares top left corners within the content: lower comes later, and at equal
                // height the one further right. Content coordinates do not move with scrolling.
                QVERIFY2(b.y() > a.y() || (b.y() == a.y() && b.x() > a.x()), "out of reading order");
            }
        }
        QVERIFY(outside); // the buttons come once the content is walked
        dialog->cancel();
    }

    void selectionRules()
    {
        // The selection works without a dialog, so its rules are tried on plain records here.
        ReportScopeSelection s;
        Integration googleAccount;
        googleAccount.platform = AdPlatform::google;
        googleAccount.accountId = "g1";
        Integration metaAccount;
        metaAccount.platform = AdPlatform::meta;
        metaAccount.accountId = "m1";
        Integration store;
        store.platform = AdPlatform::shopify;
        store.accountId = "s1";
        QList<Campaign> campaigns;
        // Campaign 0 is Google's, under account g1; the other 49 are Meta's, under m1. That makes
        // it clear which of them a platform or account filter should keep.
        for (int i = 0; i < 50; ++i) {
            Campaign c;
            c.id = QStringLiteral("meta_c%1").arg(i);
            c.externalId = QStringLiteral("c%1").arg(i);
            c.platform = i == 0 ? AdPlatform::google : AdPlatform::meta;
            c.platformId = toWire(c.platform);
            c.accountId = i == 0 ? QStringLiteral("g1") : QStringLiteral("m1");
            c.name = QStringLiteral("Campaign %1").arg(i);
            campaigns << c;
        }
        s.setSources({googleAccount, metaAccount, store}, campaigns);
        QCOMPARE(s.accounts().size(), 2); // no store
        // With nothing chosen, children are loaded for 12 of the 50 campaigns at most, which
        // bounds the number of reads.
        QCOMPARE(s.childCampaigns().size(), 12);
        // On, a campaign, off again: the second click on the account empties the campaigns, even
        // though the account itself is only being removed.
        s.toggleAccount("g1");
        s.toggleCampaign("c0");
        s.toggleAccount("g1"); // an account chip clears the campaigns
        QVERIFY(s.campaignIds().isEmpty());
        s.toggleAccount("g1");
        // With g1 chosen, c0 is the only one of the 50 that belongs to it.
        QCOMPARE(s.visibleCampaigns().size(), 1);
        s.toggleCampaign("c0");
        s.toggleCampaign("ghost"); // no record: stays
        // Choosing Meta drops the Google account g1 and its campaign c0. "ghost" has no record
        // that would tell its platform, so nothing speaks for removing it, and the summary counts
        // it as the one campaign.
        s.togglePlatform(AdPlatform::meta);
        QVERIFY(!s.accountIds().contains("g1"));
        QVERIFY(!s.campaignIds().contains("c0"));
        QVERIFY(s.campaignIds().contains("ghost"));
        QCOMPARE(s.scope({}).summary(), QStringLiteral("meta · 1 campaign"));
        s.allPlatforms();
        s.toggleCampaign("c1");
        s.toggleCampaign("c2");
        // Chosen campaigns take the place of the first twelve: only c1 and c2 are asked for their
        // children.
        QCOMPARE(s.childCampaigns().size(), 2);
        s.setChildren({{"as1", "Meta Ads: A"}, {"as2", "Meta Ads: B"}}, {{"ad1", "Meta Ads: X"}});
        s.toggleAdSet("as2");
        s.toggleAd("ad1");
        s.toggleAdSet("as1");
        QCOMPARE(s.adIds().size(), 1); // an ad set chip keeps the ads
        // New children prune the choice to what is still on offer: as1 stays, while as2 and ad1
        // are gone from the lists and so from the selection.
        s.setChildren({{"as1", "Meta Ads: A"}}, {});
        QCOMPARE(s.adSetIds(), QSet<QString>{"as1"});
        QVERIFY(s.adIds().isEmpty());
    }
};

// The moc include after this is needed because classes with Q_OBJECT are declared in this source
// file itself.
QTEST_MAIN(TestReportsPage)
#include "test_reports_page.moc"
