/*
 * Exercises the home dashboard service against a local workspace that has both a client side and a
 * server side. Calls for figures, creatives and changes go through the server's function registry,
 * which refuses a permitted caller until a hosted fixture is played on it. The fixture then
 * answers with canned replies and records the requests it served. The feed readers are also fed
 * hand-made maps directly, to pin down how malformed values are treated. The saved layout is
 * tested separately through the project document: what its stream delivers, and which writes the
 * server accepts. Failures are compared as code and message pairs, an empty code meaning success.
 */
#include "tests/features/dashboard/dashboard_workspace.h"
#include "tests/features/dashboard/hosted_dashboard.h"

#include "src/core/firebase/server_function_error.h"
#include "src/features/dashboard/services/home_dashboard_service.h"

#include <QTest>

using Map = QVariantMap;
using List = QVariantList;

namespace {

// Ten minutes before midnight, in local time. In a time zone behind UTC, a conversion to UTC
// before taking the date would give 6 March, so the late hour helps expose such a slip.
const QDateTime kFifthOfMarch(QDate(2026, 3, 5), QTime(23, 50));

// The code and message a task fails with; empty when it succeeds.
template <typename T>
std::pair<QString, QString> failureOf(QCoro::Task<T> task)
{
    try {
        // The result is discarded; only the outcome counts here. An exception of some other type
        // is not caught and ends the test function instead of turning into a code.
        awaitTask(std::move(task));
    } catch (const ServerFunctionError &e) {
        return {e.code(), e.message()};
    } catch (const cloud::Error &e) {
        return {e.code(), e.message()};
    }
    // Callers that expect success compare the code with an empty string, so an error carrying an
    // empty code could not be told apart from success.
    return {};
}

} // namespace

// Qt Test runs the private slots in turn, and a slot with a companion ending in _data runs once
// per row of that table. Tests that change figures, handlers or the stream build a workspace of
// their own, so that nothing leaks into the shared one.
class TestHomeDashboardService : public QObject {
    Q_OBJECT
    // One workspace for the tables of rights: their rows only sign in and out (and the layout
    // rows start from a fresh project document).
    std::unique_ptr<DashboardWorkspace> m_shared;
    // Built on first use and kept until the test object goes. The signed-in user stays as the
    // previous row left it, so each row must call actAs before relying on who is calling.
    DashboardWorkspace &shared()
    {
        if (!m_shared)
            m_shared = std::make_unique<DashboardWorkspace>();
        return *m_shared;
    }
private slots:
    void functionsRefusedOffline_data();
    void functionsRefusedOffline();
    void hostedSeriesThroughTheServer();
    void hostedFeedsAndTheirRequests();
    void fixtureKeepsTheCallerChecks();
    void creativeFeedReading();
    void changeFeedReading();
    void replyThatIsNotAMap();
    void layoutStreamAndSave();
    void layoutWriteRights_data();
    void layoutWriteRights();
};

// Five callers for each of three functions give 15 rows. Together they fix the order of the
// checks: signed in first, then access to the project, and only then whether the figures can be
// reached. A missing project gives the same code as a forbidden one.
void TestHomeDashboardService::functionsRefusedOffline_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("code");
    const char *functions[] = {"getHomeDashboard", "getHomeTopCreatives", "getHomeChangeHistory"};
    for (const char *f : functions) {
        // The first argument is a printf-style format for the row name. The values after it must
        // follow the column order: function, who, project, code.
        QTest::addRow("%s signed out", f) << f << "nobody" << "p1" << "unauthenticated";
        QTest::addRow("%s outsider", f) << f << "outsider" << "p1" << "permission-denied";
        QTest::addRow("%s missing client", f) << f << "member" << "gone" << "permission-denied";
        QTest::addRow("%s member", f) << f << "member" << "p1" << "failed-precondition";
        QTest::addRow("%s owner", f) << f << "owner" << "p1" << "failed-precondition";
    }
}

void TestHomeDashboardService::functionsRefusedOffline()
{
    QFETCH(QString, function);
    QFETCH(QString, who);
    QFETCH(QString, project);
    QFETCH(QString, code);
    DashboardWorkspace &ws = shared();
    ws.actAs(who);
    // No hosted fixture is played on this workspace, so a caller who passes the access checks ends
    // at failed-precondition.
    HomeDashboardService service(*ws.fb);
    std::pair<QString, QString> failure;
    if (function == QLatin1String("getHomeDashboard"))
        failure = failureOf(service.fetchSeries(project));
    else if (function == QLatin1String("getHomeTopCreatives"))
        failure = failureOf(service.fetchCreatives(project, 30));
    else
        failure = failureOf(service.fetchChanges(project));
    QCOMPARE(failure.first, code);
    // The wording is pinned only for this code; the other refusals are compared by code alone.
    if (code == QLatin1String("failed-precondition"))
        QCOMPARE(failure.second, QStringLiteral("Performance figures need the hosted Brisko service, which this local workspace does not reach."));
}

// Follows a series from the canned reply to the formatted total, then checks what the service sent
// to get it.
void TestHomeDashboardService::hostedSeriesThroughTheServer()
{
    DashboardWorkspace ws;
    HostedDashboard hosted;
    hosted.playOn(ws.server->registry());
    // The expected spend is 30 x 10 + 20 x 5 = 400. The expected roas of 4 equals 40 / 10, the
    // meta figures alone; dividing 30 x 40 = 1200 by the whole 400 would give 3.
    hosted.setSeries(QStringLiteral("p1"),
                     HostedDashboard::seriesReply(QDate(2026, 3, 4), {HostedDashboard::steady(QStringLiteral("meta"), 30, 10, 40),
                                                                       HostedDashboard::steady(QStringLiteral("google"), 20, 5, 0)}));
    // The clock is passed in, so the date in the request does not depend on the day the test runs.
    HomeDashboardService service(*ws.fb, [] { return kFifthOfMarch; });
    const HomeSeries series = awaitTask(service.fetchSeries(QStringLiteral("p1"), true));
    QCOMPARE(series.days, 30);
    // The last date comes from the reply, not from the clock, which stands one day later.
    QCOMPARE(series.dates.last(), QDate(2026, 3, 4));
    QCOMPARE(series.total(DashMetric::spend, 30), std::optional<double>(400));
    QCOMPARE(series.total(DashMetric::roas, 30), std::optional<double>(4));
    QCOMPARE(series.platforms.size(), 2);
    QCOMPARE(::format(DashMetric::spend, series.total(DashMetric::spend, 30), {.currency = series.currency, .whole = true}),
             QStringLiteral("$400"));

    QCOMPARE(hosted.calls().size(), 1);
    const Map request = hosted.calls().first().request;
    QCOMPARE(request.value(QStringLiteral("projectId")).toString(), QStringLiteral("p1"));
    QCOMPARE(request.value(QStringLiteral("refresh")), QVariant(true));
    QCOMPARE(request.value(QStringLiteral("today")).toString(), QStringLiteral("2026-03-05"));
    // The year is padded to four digits, so 987 becomes 0987 and the text keeps its fixed width.
    QCOMPARE(HomeDashboardService::dateText(QDate(987, 1, 2)), QStringLiteral("0987-01-02"));
}

// Reads both feeds through the server, then looks at the recorded requests in the order the calls
// were made: creatives at 0, changes at 1.
void TestHomeDashboardService::hostedFeedsAndTheirRequests()
{
    DashboardWorkspace ws;
    HostedDashboard hosted;
    hosted.playOn(ws.server->registry());
    hosted.setCreatives(QStringLiteral("p1"),
                        Map{{QStringLiteral("creatives"), List{Map{{QStringLiteral("platform"), QStringLiteral("meta")},
                                                                   {QStringLiteral("name"), QStringLiteral("Spring hero")},
                                                                   {QStringLiteral("ctr"), 2.4}}}}});
    hosted.setChanges(QStringLiteral("p1"),
                      Map{{QStringLiteral("changes"), List{Map{{QStringLiteral("atMs"), 1'772'000'000'000LL},
                                                               {QStringLiteral("title"), QStringLiteral("Budget raised")}}}}});
    HomeDashboardService service(*ws.fb);
    const CreativeFeed creatives = awaitTask(service.fetchCreatives(QStringLiteral("p1"), 7));
    QCOMPARE(creatives.creatives.size(), 1);
    QCOMPARE(creatives.creatives.first().name, QStringLiteral("Spring hero"));
    const ChangeFeed changes = awaitTask(service.fetchChanges(QStringLiteral("p1")));
    QCOMPARE(changes.changes.size(), 1);
    // The entry has no id of its own, so its time in milliseconds, written as text, stands in for
    // one.
    QCOMPARE(changes.changes.first().id, QStringLiteral("1772000000000"));

    QCOMPARE(hosted.calls().size(), 2);
    QCOMPARE(hosted.calls().at(0).request.value(QStringLiteral("days")).toInt(), 7);
    // The call named no refresh value, so this pins the default; the 30 days of the next request
    // are likewise the default of fetchChanges.
    QCOMPARE(hosted.calls().at(0).request.value(QStringLiteral("refresh")), QVariant(false));
    QCOMPARE(hosted.calls().at(1).request.value(QStringLiteral("days")).toInt(), 30);

    // The failure is set for one function by name. Its code must reach the caller unchanged
    // through the service.
    hosted.failWith(QStringLiteral("getHomeChangeHistory"), QStringLiteral("deadline-exceeded"), QStringLiteral("Too slow."));
    QCOMPARE(failureOf(service.fetchChanges(QStringLiteral("p1"))).first, QStringLiteral("deadline-exceeded"));
}

// Playing the fixture must not open the functions to everyone, or tests built on it would pass for
// callers the server refuses.
void TestHomeDashboardService::fixtureKeepsTheCallerChecks()
{
    DashboardWorkspace ws;
    HostedDashboard hosted;
    hosted.playOn(ws.server->registry());
    HomeDashboardService service(*ws.fb);
    ws.actAs(QStringLiteral("outsider"));
    QCOMPARE(failureOf(service.fetchSeries(QStringLiteral("p1"))).first, QStringLiteral("permission-denied"));
    ws.actAs(QStringLiteral("nobody"));
    QCOMPARE(failureOf(service.fetchCreatives(QStringLiteral("p1"), 30)).first, QStringLiteral("unauthenticated"));
    // Both refused calls were stopped before the fixture's handlers, so neither was recorded.
    QVERIFY(hosted.calls().isEmpty());
    ws.actAs(QStringLiteral("member"));
    QCOMPARE(awaitTask(service.fetchSeries(QStringLiteral("p1"))).days, 0); // no figures set: an empty series
}

// One bad value must not cost the whole feed: an unusable entry is dropped, while an unusable
// field falls back to its empty form. Order is kept among the entries that remain.
void TestHomeDashboardService::creativeFeedReading()
{
    const CreativeFeed feed = CreativeFeed::fromMap(Map{
        {QStringLiteral("creatives"),
         List{Map{{QStringLiteral("platform"), QStringLiteral("tiktok")}, {QStringLiteral("thumbnailUrl"), QString()},
                  {QStringLiteral("ctr"), QStringLiteral("3")}, {QStringLiteral("roas"), QStringLiteral("2.5")},
                  {QStringLiteral("isVideo"), true}, {QStringLiteral("studio"), QStringLiteral("true")}, {QStringLiteral("adId"), 9}},
              Map{{QStringLiteral("platform"), QStringLiteral("myspace")}, {QStringLiteral("name"), QStringLiteral("Lost")}},
              QStringLiteral("not a map"),
              Map{{QStringLiteral("platform"), QStringLiteral("meta")}, {QStringLiteral("name"), QStringLiteral("Hero")},
                  {QStringLiteral("thumbnailUrl"), QStringLiteral("https://cdn.example.com/a.jpg")},
                  {QStringLiteral("ctr"), 1.5}, {QStringLiteral("roas"), 4}}}},
        {QStringLiteral("errors"), List{Map{{QStringLiteral("platform"), QStringLiteral("tiktok")}, {QStringLiteral("message"), QStringLiteral("x")}},
                                        Map{{QStringLiteral("platform"), QString()}}, QStringLiteral("google")}},
        {QStringLiteral("unsupported"), List{QStringLiteral("linkedin"), QString(), QStringLiteral("nope")}}});
    // Four items go in and two come out: the unknown platform "myspace" and the plain string are
    // dropped.
    QCOMPARE(feed.creatives.size(), 2);
    const TopCreative &tiktok = feed.creatives.at(0);
    QCOMPARE(tiktok.platform, AdPlatform::tiktok);
    QCOMPARE(tiktok.name, QString());
    QCOMPARE(tiktok.thumbnailUrl, std::nullopt);
    // Numbers sent as text are not converted. The text "3" leaves ctr at 0, while the text "2.5"
    // leaves roas without a value, so an unknown roas stays distinct from a real zero.
    QCOMPARE(tiktok.ctr, 0.0);
    QCOMPARE(tiktok.roas, std::nullopt);
    QVERIFY(tiktok.isVideo);
    // The text "true" does not count as true; only a real boolean does, as with isVideo above.
    QVERIFY(!tiktok.studio);
    const TopCreative &meta = feed.creatives.at(1);
    QCOMPARE(meta.thumbnailUrl, std::optional<QString>(QStringLiteral("https://cdn.example.com/a.jpg")));
    QCOMPARE(meta.roas, std::optional<double>(4));
    QCOMPARE(meta.ctr, 1.5);
    // An error entry counts only as a map with a known platform, so the empty platform and the
    // bare string "google" are left out.
    QCOMPARE(feed.errors, QList<AdPlatform>{AdPlatform::tiktok});
    QCOMPARE(feed.unsupported, QList<AdPlatform>{AdPlatform::linkedin});
}

// Here the time is the one field an entry cannot do without; the others have a fallback.
void TestHomeDashboardService::changeFeedReading()
{
    const ChangeFeed feed = ChangeFeed::fromMap(Map{
        {QStringLiteral("changes"),
         List{Map{{QStringLiteral("title"), QStringLiteral("No time")}},
              Map{{QStringLiteral("atMs"), QStringLiteral("1772000000000")}},
              Map{{QStringLiteral("atMs"), 1'772'000'000'000LL}, {QStringLiteral("id"), 7}, {QStringLiteral("title"), QString()},
                  {QStringLiteral("actorKind"), QStringLiteral("AGENT")}, {QStringLiteral("platform"), QStringLiteral("nope")},
                  {QStringLiteral("entity"), QString()}, {QStringLiteral("from"), QStringLiteral("$50")}, {QStringLiteral("to"), QStringLiteral("$80")}},
              Map{{QStringLiteral("atMs"), 1'772'000'100'000.0}, {QStringLiteral("actorKind"), QStringLiteral("brisko")},
                  {QStringLiteral("platform"), QStringLiteral("google")}, {QStringLiteral("actor"), QStringLiteral("Ana")},
                  {QStringLiteral("approvedBy"), QStringLiteral("Ben")}},
              Map{{QStringLiteral("atMs"), 1}, {QStringLiteral("actorKind"), QStringLiteral("platform")}},
              Map{{QStringLiteral("atMs"), 2}, {QStringLiteral("actorKind"), QStringLiteral("agent")}}}},
        {QStringLiteral("unsupported"), List{QStringLiteral("pinterest")}}});
    // Six entries go in and four come out: one has no time, and one has its time as text, which is
    // not accepted as a number.
    QCOMPARE(feed.changes.size(), 4);
    const ChangeEntry &first = feed.changes.at(0);
    // A numeric id is accepted and turned into text, unlike numbers sent as text, which are not
    // read as numbers.
    QCOMPARE(first.id, QStringLiteral("7"));
    QCOMPARE(first.title, QStringLiteral("Change"));
    // Kinds are matched by exact case, so "AGENT" is unknown and falls back to person.
    QCOMPARE(first.actorKind, ChangeActorKind::person);
    QCOMPARE(first.platform, std::nullopt);
    QCOMPARE(first.entity, std::nullopt);
    QCOMPARE(first.at, QDateTime::fromMSecsSinceEpoch(1'772'000'000'000LL));
    QCOMPARE(first.to, std::optional<QString>(QStringLiteral("$80")));
    const ChangeEntry &second = feed.changes.at(1);
    // The time came as a floating-point number. The id made from it must still be plain digits,
    // with no exponent or decimal point.
    QCOMPARE(second.id, QStringLiteral("1772000100000"));
    QCOMPARE(second.actorKind, ChangeActorKind::brisko);
    QCOMPARE(second.platform, std::optional<AdPlatform>(AdPlatform::google));
    QCOMPARE(feed.unsupported, QList<AdPlatform>{AdPlatform::pinterest});

    // The four entries are of the kinds person, brisko, platform and agent. There are only three
    // narrower filters, and people is the one that takes in two of the kinds: 2 + 1 + 1 = 4.
    const QList<std::pair<ChangeFilter, int>> counts{
        {ChangeFilter::all, 4}, {ChangeFilter::people, 2}, {ChangeFilter::agent, 1}, {ChangeFilter::platform, 1}};
    for (const auto &[filter, expected] : counts) {
        // The filter is copied into a named capture because a structured binding cannot be
        // captured directly before C++20.
        const auto n = std::count_if(feed.changes.cbegin(), feed.changes.cend(), [f = filter](const ChangeEntry &e) { return matches(f, e); });
        QCOMPARE(int(n), expected);
    }
}

// A reply of the wrong shape reads as an empty feed rather than as a failure, so the awaited call
// must not throw.
void TestHomeDashboardService::replyThatIsNotAMap()
{
    DashboardWorkspace ws;
    ws.server->registry().add(QStringLiteral("getHomeTopCreatives"), [](const server::CallContext &) -> QVariant {
        return QVariantList{1, 2};
    });
    HomeDashboardService service(*ws.fb);
    const CreativeFeed feed = awaitTask(service.fetchCreatives(QStringLiteral("p1"), 30));
    QVERIFY(feed.creatives.isEmpty() && feed.unsupported.isEmpty() && feed.errors.isEmpty());
}

void TestHomeDashboardService::layoutStreamAndSave()
{
    DashboardWorkspace ws;
    HomeDashboardService service(*ws.fb);
    QList<DashboardConfig> seen;
    // The callback writes to the list by reference, so the list is declared first and outlives the
    // registration. QFAIL returns only from the lambda; the test function itself runs on.
    cloud::ListenerRegistration watch = service.watchConfig(QStringLiteral("p1"), [&seen](const DashboardConfig &c) { seen << c; },
                                                            [](const cloud::Error &) { QFAIL("the layout stream failed"); });
    QVERIFY(spinUntil([&] { return !seen.isEmpty(); }));
    QCOMPARE(seen.last(), DashboardConfig::defaults());

    DashboardConfig mine = DashboardConfig::defaults();
    // Needs at least one default widget. Changing three different fields makes the layout differ
    // clearly from the default already seen.
    mine.widgets.removeFirst();
    mine.kpis = {DashMetric::leads};
    mine.monthlyBudget = 1500;
    awaitTask(service.saveConfig(QStringLiteral("p1"), mine));
    // The stream may report more than once, so the wait is for the latest layout to match, not for
    // a certain number of reports.
    QVERIFY(spinUntil([&] { return seen.last() == mine; }));
    // Read from the server's own database, which shows that the save arrived there and not just in
    // the client's view.
    const Map stored = ws.serverDb->doc(QStringLiteral("projects/p1")).getNow().data();
    QCOMPARE(stored.value(QStringLiteral("name")).toString(), QStringLiteral("Northwind")); // the rest of the document stays
    QCOMPARE(stored.value(QStringLiteral("dashboard")).toMap(), mine.toMap());

    // A missing client's layout stream gives the default; saving fails, since it is an update.
    QList<DashboardConfig> missing;
    cloud::ListenerRegistration watchMissing = service.watchConfig(QStringLiteral("p2"), [&missing](const DashboardConfig &c) { missing << c; }, {});
    QVERIFY(spinUntil([&] { return !missing.isEmpty(); }));
    QCOMPARE(missing.first(), DashboardConfig::defaults());
    // Only the presence of a code is checked, not which one. The next check makes sure that the
    // failed save did not create the document.
    QVERIFY(!failureOf(service.saveConfig(QStringLiteral("p2"), mine)).first.isEmpty());
    QVERIFY(!ws.serverDb->doc(QStringLiteral("projects/p2")).getNow().exists());
}

// The layout must be written whole, as the only field, and by update: the same layout sent as a
// merge is refused. A write of the wrong form or by the wrong caller gives permission-denied, and
// bad content gives invalid-argument.
void TestHomeDashboardService::layoutWriteRights_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("write");
    QTest::addColumn<QString>("code"); // empty: allowed
    QTest::newRow("member saves") << "member" << "update" << "";
    QTest::newRow("owner saves") << "owner" << "update" << "";
    QTest::newRow("outsider") << "outsider" << "update" << "permission-denied";
    QTest::newRow("signed out") << "nobody" << "update" << "permission-denied";
    QTest::newRow("with another field") << "member" << "update+name" << "permission-denied";
    QTest::newRow("one key inside") << "member" << "nested" << "permission-denied";
    QTest::newRow("as a merge") << "member" << "merge" << "permission-denied";
    QTest::newRow("not a map") << "member" << "text" << "invalid-argument";
    QTest::newRow("unknown key") << "member" << "extra key" << "invalid-argument";
    QTest::newRow("rename untouched") << "member" << "rename" << "";
}

void TestHomeDashboardService::layoutWriteRights()
{
    QFETCH(QString, who);
    QFETCH(QString, write);
    QFETCH(QString, code);
    DashboardWorkspace &ws = shared();
    // Written on the server side, before the row's user is signed in. Without this reset, a layout
    // saved by an earlier row would still be there and spoil the last check of a refused write.
    ws.serverDb->doc(QStringLiteral("projects/p1"))
        .setNow({{QStringLiteral("organisationId"), QStringLiteral("o1")}, {QStringLiteral("name"), QStringLiteral("Northwind")}});
    ws.actAs(who);
    const cloud::DocumentReference project = ws.db->doc(QStringLiteral("projects/p1"));
    const QVariantMap layout = DashboardConfig::defaults().toMap();
    // A plain lambda that passes on the task of the chosen write, not a coroutine. With co_await
    // or co_return inside, its captures would belong to a temporary that is gone before the task
    // is awaited.
    QCoro::Task<> task = [&]() -> QCoro::Task<> {
        if (write == QLatin1String("update"))
            return project.update(QVariantMap{{QStringLiteral("dashboard"), layout}});
        if (write == QLatin1String("update+name"))
            return project.update(QVariantMap{{QStringLiteral("dashboard"), layout}, {QStringLiteral("name"), QStringLiteral("X")}});
        if (write == QLatin1String("nested"))
            return project.update(cloud::FieldUpdates{{cloud::FieldPath{QStringLiteral("dashboard"), QStringLiteral("kpis")}, QVariantList{}}});
        if (write == QLatin1String("merge"))
            return project.set(QVariantMap{{QStringLiteral("dashboard"), layout}}, cloud::SetOptions::mergeAll());
        if (write == QLatin1String("text"))
            return project.update(QVariantMap{{QStringLiteral("dashboard"), QStringLiteral("big")}});
        if (write == QLatin1String("extra key")) {
            QVariantMap extra = layout;
            extra.insert(QStringLiteral("script"), QStringLiteral("x"));
            return project.update(QVariantMap{{QStringLiteral("dashboard"), extra}});
        }
        // Reached by "rename", and also by any misspelt kind of write in the table.
        return project.update(QVariantMap{{QStringLiteral("name"), QStringLiteral("Northwind Foods")}});
    }();
    QCOMPARE(failureOf(std::move(task)).first, code);
    const Map stored = ws.serverDb->doc(QStringLiteral("projects/p1")).getNow().data();
    // A layout is stored only when the write was allowed and carried one. "extra key" expects a
    // code, so none may be stored; "rename" succeeds but still leaves none.
    QCOMPARE(stored.contains(QStringLiteral("dashboard")), code.isEmpty() && write != QLatin1String("rename"));
}

// Runs with a core application only, which gives the awaited tasks an event loop without needing a
// display. The moc include must stay, since the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestHomeDashboardService)
#include "test_home_dashboard_service.moc"
