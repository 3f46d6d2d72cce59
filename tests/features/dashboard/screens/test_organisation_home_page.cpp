/*
 * Tests OrganisationHomePage on its own, without the app's shell, against a local server, a hosted
 * service the test scripts and a clock the test moves. A test adds clients and their daily figures
 * to a PageFixture, then builds the page, which asks for the figures as it is constructed, and
 * waits with settled() where they matter. Clients, clock and replaced callbacks therefore have to
 * be set before page() is called. The series cache and the last chosen view outlive a page, so the
 * fixture resets both, and some tests build several pages from one fixture to check what carries
 * over. Where the moment of a reply matters, a Gate holds it back.
 */
#include "tests/features/dashboard/dashboard_workspace.h"
#include "tests/features/dashboard/hosted_dashboard.h"

#include "src/core/async/signal_or_gone.h"
#include "src/design/brisko_button.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/dashboard/models/home_series.h"
#include "src/features/dashboard/screens/clients_view.h"
#include "src/features/dashboard/screens/organisation_home_page.h"
#include "src/features/dashboard/screens/view_toggle.h"
#include "src/features/dashboard/services/home_dashboard_service.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/widgets/ds/workspace_kit.h"

#include <QCoroSignal>
#include <QLineEdit>
#include <QLocale>
#include <QtTest>

using namespace org_home;

namespace {

// The last day the figures cover, one day before the fixture's clock starts.
const QDate kOrgLastDay(2026, 5, 3);

// Holds a series request until it is opened.
class Gate : public QObject {
    Q_OBJECT
signals:
    // Emitted by the test to let a held request go on; one gate can serve several requests in
    // turn, as in newClient().
    void opened();
};

// Takes the series by value, so the coroutine keeps its own copy while it is suspended and doesn't
// depend on the lambda that started it.
QCoro::Task<HomeSeries> gated(Gate *gate, HomeSeries series)
{
    // A gate deleted unopened lets the request end too, so no waiting coroutine is left behind.
    auto opened = signalOrGone(gate, &Gate::opened);
    co_await opened;
    co_return series;
}

// Sixty equal days, enough for the 30 shown and the 30 before them: 100 a day gives a spend of
// 3,000 in both. Built through the reply's map, so a gated fetch yields the same kind of series as
// a parsed reply.
HomeSeries steadySeries(double spend, double revenue, const QString &currency = QStringLiteral("USD"))
{
    HostedDashboard::Platform meta = HostedDashboard::steady(QStringLiteral("meta"), 60, spend, revenue);
    meta.currency = currency;
    return HomeSeries::fromMap(HostedDashboard::seriesReply(kOrgLastDay, {meta}, currency));
}

// Organisation "o1" ("Acme Agency") of the dashboard workspace with its client p1 ("Northwind")
// and the page's services, at a clock the test sets.
struct PageFixture {
    // Without the hosted service the local server refuses the figures as this workspace does.
    explicit PageFixture(bool hostedService = true)
    {
        // The tests reuse ids such as "p1", so figures cached by an earlier test would otherwise
        // appear here as this client's.
        OrganisationHomePage::clearSeriesCache();
        // searchAndViewToggle() leaves the list chosen, which would carry over into the next test.
        setLastView(View::grid);
        if (hostedService)
            hosted.playOn(ws.server->registry());
    }

    // Lists a client for the next page() or setData() and, unless told otherwise, links a Meta
    // account to it. A client without that link is shown as "Setting up".
    void addClient(const QString &id, const QString &name, bool connected = true)
    {
        // The workspace already holds p1, so it is only added to the list below.
        if (id != QLatin1String("p1"))
            ws.serverDb->doc(QStringLiteral("projects/") + id)
                .setNow({{QStringLiteral("organisationId"), QStringLiteral("o1")}, {QStringLiteral("name"), name}});
        // The page is given this list directly; writing the server document alone would not put
        // the client on it.
        projects.append(Project{.id = id, .organisationId = QStringLiteral("o1"), .name = name, .description = {},
                                .createdAt = QDateTime()});
        if (!connected)
            return;
        Integration meta;
        meta.platform = AdPlatform::meta;
        meta.accountId = QStringLiteral("act_") + id;
        meta.accountName = name;
        meta.connectedAt = now;
        meta.connectedByUserId = ws.member;
        // The document id comes from the service's own function, so it follows the service's rule
        // for member, platform and account.
        ws.serverDb->collection(QStringLiteral("projects/%1/integrations").arg(id))
            .doc(IntegrationService::linkedDocumentId(ws.member, AdPlatform::meta, meta.accountId))
            .setNow(meta.toMap());
    }

    // Writes documents a0, a1 and so on, with creation times one millisecond apart. A second call
    // for the same client starts at a0 again, so it writes over the earlier ones instead of adding
    // to them.
    void addPending(const QString &id, int count)
    {
        for (int i = 0; i < count; ++i)
            ws.serverDb->collection(QStringLiteral("projects/%1/campaignActions").arg(id))
                .doc(QStringLiteral("a%1").arg(i))
                .setNow({{QStringLiteral("lifecycle"), QStringLiteral("awaiting_approval")},
                         {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp::fromMillis(1000 + i))}});
    }

    // Sets what the hosted service answers for this client, where steadySeries() builds a series
    // for a replaced fetch. It has no effect in a fixture made without the hosted service.
    void setSeries(const QString &id, double spend, double revenue, const QString &currency = QStringLiteral("USD"))
    {
        HostedDashboard::Platform meta = HostedDashboard::steady(QStringLiteral("meta"), 60, spend, revenue);
        meta.currency = currency;
        hosted.setSeries(id, HostedDashboard::seriesReply(kOrgLastDay, {meta}, currency));
    }

    // The callbacks hold the fixture's address, so the fixture has to outlive the page. The clock
    // reads "now" at the time of the call, while the choice between a test's own fetch and the
    // real service is made here.
    OrganisationHomeContext context()
    {
        return OrganisationHomeContext{
            integrations,
            actions,
            fetch ? fetch : OrganisationHomeContext::SeriesFetcher([this](QString id) { return dashboard.fetchSeries(id); }),
            [] { return QStringLiteral("Anna Lee"); },
            [this](const QString &id) { opened.append(id); },
            create,
            [this] { return now; },
        };
    }

    // The page comes back sized but not shown; tests that check visibility, painting or mouse
    // input show it themselves. Resetting the returned pointer is how a test makes the page go
    // away.
    std::unique_ptr<OrganisationHomePage> page()
    {
        auto p = std::make_unique<OrganisationHomePage>(context(), organisation, projects);
        p->resize(1280, 760);
        return p;
    }

    // Waits until every client has its streams and its figures or a failed load, and the header,
    // the strip and the line under it show them.
    static bool settled(OrganisationHomePage &page)
    {
        // Gives back false when the wait runs out, so callers wrap it in QVERIFY.
        return spinUntil([&page] {
            return page.isSettled()
                && std::none_of(page.clients().cbegin(), page.clients().cend(), [](const Client &c) { return c.loading; });
        });
    }

    // Counts calls that reached the hosted service, over the fixture's whole life; the page's
    // seriesRequests() counts for one page, and also when the fetch is replaced.
    int seriesCalls() const { return hosted.callCount(QStringLiteral("getHomeDashboard")); }

    // Declared first because the services below are built from it; members are destroyed in
    // reverse order, so it also outlives them.
    DashboardWorkspace ws;
    HostedDashboard hosted;
    IntegrationService integrations{*ws.fb, *ws.auth};
    CampaignActionService actions{*ws.fb};
    HomeDashboardService dashboard{*ws.fb};
    Organisation organisation{.id = QStringLiteral("o1"), .name = QStringLiteral("Acme Agency"), .ownerId = {}, .createdAt = {}};
    QList<Project> projects;
    // Ten in the morning on the day after the last day of figures. Tests move it by hand, so no
    // test has to wait for real time to pass.
    QDateTime now{QDate(2026, 5, 4), QTime(10, 0)};
    // The ids the page asked to open, in order.
    QStringList opened;
    // Left empty, the figures come through the dashboard service; set it before page() to control
    // when a reply arrives.
    OrganisationHomeContext::SeriesFetcher fetch;
    OrganisationHomeContext::ClientCreator create;
};

// Value and delta of each figure in turn: spend, ROAS, then approvals.
QStringList values(const QList<WorkspaceKpi> &kpis)
{
    QStringList list;
    for (const WorkspaceKpi &kpi : kpis)
        list << kpi.value << kpi.delta;
    return list;
}

} // namespace

class TestOrganisationHomePage : public QObject {
    Q_OBJECT
private slots:
    // Fixes the separators and decimal point of texts such as "$3,000", which would otherwise
    // follow the machine's locale. QtTest runs this before the first test.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void healthFromTheHostedFigures();
    void oneCurrencyStripAndApprovals();
    void failedLoadsAreNotHealth();
    void seriesCacheLastsTenMinutes();
    void greeting_data();
    void greeting();
    void widths();
    void searchAndViewToggle();
    void emptyOrganisation();
    void replyAfterThePageIsGone();
    void oneArrivalRepaintsOneCard();
    void newClient();
    void hoverShadowReachesPastTheCards();
};

// The daily figures are steady, so a client's ROAS is its daily revenue over its daily spend: 50 /
// 100 = 0.50 and 300 / 100 = 3.00.
void TestOrganisationHomePage::healthFromTheHostedFigures()
{
    PageFixture f;
    f.addClient(QStringLiteral("p1"), QStringLiteral("Northwind"));
    f.addClient(QStringLiteral("p2"), QStringLiteral("Bluebird Coffee"));
    f.addClient(QStringLiteral("p3"), QStringLiteral("Cedar & Pine"));
    f.setSeries(QStringLiteral("p1"), 100, 50);                     // ROAS 0.50
    f.setSeries(QStringLiteral("p2"), 100, 300);                    // ROAS 3.00
    f.setSeries(QStringLiteral("p3"), 50, 100, QStringLiteral("EUR"));
    auto page = f.page();
    QVERIFY(PageFixture::settled(*page));

    const Client northwind = *page->client(QStringLiteral("p1"));
    QCOMPARE(label(northwind.health), QStringLiteral("At risk"));
    QCOMPARE(northwind.note, QStringLiteral("ROAS 0.50× over 30 days"));
    // 30 days of 100.
    QCOMPARE(northwind.spendLabel(), QStringLiteral("$3,000"));
    QCOMPARE(northwind.roasLabel(), QStringLiteral("0.50×"));
    // The reply holds 60 days; the trend takes 30 of them, and the other 30 serve the comparison
    // with the period before.
    QCOMPARE(northwind.trend.size(), 30);
    const Client bluebird = *page->client(QStringLiteral("p2"));
    QCOMPARE(label(bluebird.health), QStringLiteral("On track"));
    // Both periods spend 3,000, and no change reads as "up 0%".
    QCOMPARE(bluebird.note, QStringLiteral("Spend up 0% vs prior 30 days"));
    QCOMPARE(bluebird.platforms, QList<AdPlatform>{AdPlatform::meta});
    QCOMPARE(page->client(QStringLiteral("p3"))->spendLabel(), QStringLiteral("€1,500"));

    // Two currencies: the organisation's spend is "Mixed" and its ROAS unknown.
    QTRY_COMPARE(values(page->kpis()), (QStringList{"Mixed", "several currencies", "—", "", "0", ""}));
    // No approvals are pending here, so the client counted as needing attention is counted for
    // another reason.
    QCOMPARE(page->header()->subtitle(), QStringLiteral("Acme Agency · 3 clients · 1 needs you today"));
    QVERIFY(page->hostedLine().isEmpty());
    QCOMPARE(f.seriesCalls(), 3);
}

void TestOrganisationHomePage::oneCurrencyStripAndApprovals()
{
    PageFixture f;
    f.addClient(QStringLiteral("p1"), QStringLiteral("Northwind"));
    f.addClient(QStringLiteral("p2"), QStringLiteral("Bluebird Coffee"));
    f.addClient(QStringLiteral("p3"), QStringLiteral("Saltwater"), false);
    f.setSeries(QStringLiteral("p1"), 100, 150);
    f.setSeries(QStringLiteral("p2"), 100, 200);
    f.addPending(QStringLiteral("p2"), 2);
    auto page = f.page();
    QVERIFY(PageFixture::settled(*page));
    QTRY_COMPARE(page->client(QStringLiteral("p2"))->approvals, 2);
    // Spend is 2 × 30 × 100 = 6,000, and equal to the period before. ROAS is the revenue of both
    // over that spend: (150 + 200) × 30 = 10,500, and 10,500 / 6,000 = 1.75.
    QTRY_COMPARE(values(page->kpis()), (QStringList{"$6,000", "+0.0%", "1.75×", "", "2", "1 client"}));
    QCOMPARE(label(page->client(QStringLiteral("p3"))->health), QStringLiteral("Setting up"));
    QCOMPARE(page->client(QStringLiteral("p3"))->note, QStringLiteral("Connect an ad account to start"));
    // Two approvals on one client count that client once.
    QCOMPARE(page->header()->subtitle(), QStringLiteral("Acme Agency · 3 clients · 1 needs you today"));
    // The unconnected client asks for nothing.
    QCOMPARE(f.seriesCalls(), 3);
}

void TestOrganisationHomePage::failedLoadsAreNotHealth()
{
    // Without the hosted service: no figures, empty notes, one line under the strip, and the
    // strip's spend unknown rather than 0.
    {
        PageFixture f(false);
        f.addClient(QStringLiteral("p1"), QStringLiteral("Northwind"));
        f.addClient(QStringLiteral("p2"), QStringLiteral("Bluebird Coffee"));
        f.addClient(QStringLiteral("p3"), QStringLiteral("Saltwater"), false);
        f.addPending(QStringLiteral("p1"), 3);
        auto page = f.page();
        QVERIFY(PageFixture::settled(*page));
        for (const QString &id : {QStringLiteral("p1"), QStringLiteral("p2")}) {
            const Client client = *page->client(id);
            QCOMPARE(label(client.health), QStringLiteral("No figures"));
            // The reason is given once, under the strip, so the clients' own notes stay empty.
            QCOMPARE(client.note, QString());
            QCOMPARE(client.spendLabel(), QStringLiteral("—"));
            QCOMPARE(client.roasLabel(), QStringLiteral("—"));
        }
        QCOMPARE(label(page->client(QStringLiteral("p3"))->health), QStringLiteral("Setting up"));
        QCOMPARE(page->hostedLine(),
                 QStringLiteral("Performance figures need the hosted Brisko service, which this local workspace does not reach."));
        // Approvals are read from the local database, so they are known even though spend and ROAS
        // are not.
        QTRY_COMPARE(values(page->kpis()), (QStringList{"—", "", "—", "", "3", "1 client"}));
        QCOMPARE(page->header()->subtitle(), QStringLiteral("Acme Agency · 3 clients · 1 needs you today"));
    }
    // Any other failure says so on the client, and nothing under the strip.
    {
        PageFixture f;
        f.addClient(QStringLiteral("p1"), QStringLiteral("Northwind"));
        // The hosted service is there but refuses the call, which has to read differently from a
        // workspace that has no hosted service.
        f.hosted.failWith(QStringLiteral("getHomeDashboard"), QStringLiteral("unavailable"), QStringLiteral("Try later."));
        auto page = f.page();
        QVERIFY(PageFixture::settled(*page));
        QCOMPARE(label(page->client(QStringLiteral("p1"))->health), QStringLiteral("No figures"));
        QCOMPARE(page->client(QStringLiteral("p1"))->note, QStringLiteral("Couldn’t load performance"));
        QVERIFY(page->hostedLine().isEmpty());
    }
}

// Three pages in turn share one fixture and its clock; the age of the cached figures is measured
// by that clock.
void TestOrganisationHomePage::seriesCacheLastsTenMinutes()
{
    PageFixture f;
    f.addClient(QStringLiteral("p1"), QStringLiteral("Northwind"));
    f.addClient(QStringLiteral("p2"), QStringLiteral("Bluebird Coffee"));
    f.setSeries(QStringLiteral("p1"), 100, 300);
    f.setSeries(QStringLiteral("p2"), 100, 300);
    auto first = f.page();
    QVERIFY(PageFixture::settled(*first));
    QCOMPARE(f.seriesCalls(), 2);
    // With this page gone, what the next one shows before any reply can come only from the cache.
    first.reset();

    // 9:59 later: the figures show at once, and nothing is asked again.
    f.now = f.now.addSecs(9 * 60 + 59);
    auto second = f.page();
    // Checked without waiting, right after construction: the cached figures have to be there from
    // the start.
    QCOMPARE(second->client(QStringLiteral("p1"))->spend, std::optional<double>(3000));
    QVERIFY(!second->client(QStringLiteral("p2"))->loading);
    QCOMPARE(second->seriesRequests(), 0);
    second.reset();

    // 10:01 later: shown at once from the cache, and fetched again.
    f.now = f.now.addSecs(2);
    // 9:59 plus 2 seconds is 10:01 since the fetch, just past the limit.
    auto third = f.page();
    QCOMPARE(third->client(QStringLiteral("p1"))->spend, std::optional<double>(3000));
    QCOMPARE(third->seriesRequests(), 2);
    QVERIFY(PageFixture::settled(*third));
    // Two calls by the first page, none by the second and two by the third.
    QCOMPARE(f.seriesCalls(), 4);
}

// The rows stand on the boundaries: the last minute of the morning, noon itself, and 18:00 itself.
void TestOrganisationHomePage::greeting_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("title");
    QTest::newRow("11:59") << QTime(11, 59) << "Good morning, Anna";
    QTest::newRow("12:00") << QTime(12, 0) << "Good afternoon, Anna";
    QTest::newRow("18:00") << QTime(18, 0) << "Good evening, Anna";
}

void TestOrganisationHomePage::greeting()
{
    QFETCH(QTime, time);
    QFETCH(QString, title);
    PageFixture f;
    // The clock is set before the page is built, since the title is compared right after
    // construction.
    f.now.setTime(time);
    f.addClient(QStringLiteral("p1"), QStringLiteral("Northwind"), false);
    auto page = f.page();
    QCOMPARE(page->header()->title(), title);
}

void TestOrganisationHomePage::widths()
{
    PageFixture f;
    f.addClient(QStringLiteral("p1"), QStringLiteral("Northwind"), false);
    auto page = f.page();
    // A hidden widget gets its resize event only when shown, so the page has to be visible for the
    // new widths to take effect at once.
    page->show();
    page->resize(760, 600);
    // 760 is the first width with the wide field; one pixel less gives the narrow one.
    QCOMPARE(page->searchField()->width(), 220 + 6);
    page->resize(759, 600);
    QCOMPARE(page->searchField()->width(), 150 + 6);

    ClientsView *view = page->clientsView();
    // The widths fit cards of at least 300 pixels with gaps of 12: 2 × 300 + 12 = 612 and 6 × 300
    // + 5 × 12 = 1860.
    for (const auto &[width, columns] : {std::pair{300, 1}, std::pair{612, 2}, std::pair{1860, 6}}) {
        view->resize(width, view->height());
        QCOMPARE(view->columns(), columns);
    }
    page->setView(View::list);
    // The view's own width decides, not the page's, and 1000 itself still counts as wide.
    view->resize(1000, view->height());
    QVERIFY(view->showsWideList());
    view->resize(999, view->height());
    QVERIFY(!view->showsWideList());
}

void TestOrganisationHomePage::searchAndViewToggle()
{
    PageFixture f;
    f.addClient(QStringLiteral("p1"), QStringLiteral("Northwind"), false);
    f.addClient(QStringLiteral("p2"), QStringLiteral("Bluebird Coffee"), false);
    auto page = f.page();
    page->show();
    QTest::keyClicks(page->searchField()->input(), QStringLiteral("nor"));
    QCOMPARE(page->clientsView()->clients().size(), 1);
    QCOMPARE(page->clientsView()->clients().first().project.name, QStringLiteral("Northwind"));
    // The header still counts every client.
    QCOMPARE(page->header()->subtitle(), QStringLiteral("Acme Agency · 2 clients"));
    page->searchField()->input()->clear();
    QTest::keyClicks(page->searchField()->input(), QStringLiteral("zz"));
    QCOMPARE(page->noMatchLine(), QStringLiteral("No client matches “zz”."));
    // The line takes the place of the cards. This check means something only because the page is
    // shown.
    QVERIFY(!page->clientsView()->isVisible());

    // The chosen view stays for the next page of the process.
    QTest::mouseClick(page->viewToggle(), Qt::LeftButton, {}, page->viewToggle()->optionRect(View::list).center());
    QCOMPARE(page->view(), View::list);
    page.reset();
    // Built from the same fixture on purpose: a new PageFixture would set the view back to the
    // grid.
    auto next = f.page();
    QCOMPARE(next->view(), View::list);
    QCOMPARE(next->clientsView()->view(), View::list);
}

void TestOrganisationHomePage::emptyOrganisation()
{
    PageFixture f;
    auto page = f.page();
    page->show();
    QVERIFY(page->showsEmptyState());
    QVERIFY(!page->searchField()->isVisible());
    QVERIFY(!page->viewToggle()->isVisible());
    // The header's button stays, next to the empty state's own.
    QVERIFY(page->newClientButton()->isVisible());
    QCOMPARE(page->header()->subtitle(), QStringLiteral("Acme Agency · 0 clients"));
    auto *create = page->findChild<BriskoButton *>(QStringLiteral("org-empty-new-client"));
    QVERIFY(create && create->isVisible());

    // The first client replaces the empty state.
    f.addClient(QStringLiteral("p1"), QStringLiteral("Northwind"), false);
    // Passes the longer list to the page that is already open, with no new page built.
    page->setData(f.organisation, f.projects);
    QVERIFY(!page->showsEmptyState());
    QVERIFY(page->searchField()->isVisible());
}

void TestOrganisationHomePage::replyAfterThePageIsGone()
{
    PageFixture f;
    f.addClient(QStringLiteral("p1"), QStringLiteral("Northwind"));
    Gate gate;
    const HomeSeries series = steadySeries(100, 300);
    // Hands the gate and the series to gated() as arguments, so the waiting request holds nothing
    // of this lambda.
    f.fetch = [&gate, series](QString) { return gated(&gate, series); };
    auto page = f.page();
    // The request goes out during construction, so there is one in flight before the page is
    // deleted.
    QCOMPARE(page->seriesRequests(), 1);
    QVERIFY(page->client(QStringLiteral("p1"))->loading || !page->client(QStringLiteral("p1"))->spend);
    page.reset();
    emit gate.opened(); // the reply arrives after the page is gone: it writes only the cache
    // Gives the resumed request a chance to finish and store its series before the next page looks
    // for it.
    QCoreApplication::processEvents();

    auto next = f.page();
    QCOMPARE(next->seriesRequests(), 0);
    QCOMPARE(next->client(QStringLiteral("p1"))->spend, std::optional<double>(3000));
}

void TestOrganisationHomePage::oneArrivalRepaintsOneCard()
{
    PageFixture f;
    for (int i = 1; i <= 6; ++i)
        f.addClient(QStringLiteral("p%1").arg(i), QStringLiteral("Client %1").arg(i));
    // One gate per client, so a single reply can be let through while the other five stay held.
    // The test owns the gates and deletes them below.
    QHash<QString, Gate *> gates;
    for (int i = 1; i <= 6; ++i)
        gates.insert(QStringLiteral("p%1").arg(i), new Gate);
    const HomeSeries series = steadySeries(100, 300);
    f.fetch = [&gates, series](QString id) { return gated(gates.value(id), series); };
    auto page = f.page();
    page->show();
    // Painting starts once the window is exposed, and the counts below depend on real paints.
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    ClientsView *view = page->clientsView();
    QTRY_VERIFY(view->paintCount() > 0);
    // Lets paints already queued happen now, so the count taken next doesn't include the reply's
    // repaint.
    QCoreApplication::processEvents();
    const int paints = view->paintCount();

    emit gates.value(QStringLiteral("p2"))->opened();
    QTRY_VERIFY(!page->client(QStringLiteral("p2"))->loading);
    QTRY_VERIFY(view->paintCount() > paints);
    QCoreApplication::processEvents();
    // Of the six cards, the last paint drew one: a reply must not repaint its neighbours.
    QCOMPARE(view->lastPaintedItems(), 1);
    // The page goes before its gates, so the five requests that end with them find no page to
    // update.
    page.reset();
    qDeleteAll(gates);
    // The requests still held end now, while the fixture their clock reads is alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestOrganisationHomePage::newClient()
{
    PageFixture f;
    f.addClient(QStringLiteral("p1"), QStringLiteral("Northwind"), false);
    Gate gate;
    // Read when the gate opens, not when the dialog is asked for, so the test can change the
    // outcome between requests.
    std::optional<Project> answer = Project{.id = QStringLiteral("p9"), .organisationId = QStringLiteral("o1"),
                                            .name = QStringLiteral("Harbour Bakery"), .description = {}, .createdAt = {}};
    QString askedFor;
    // A plain function rather than a coroutine, so the organisation's id is recorded during the
    // click and can be checked without waiting.
    f.create = [&](QWidget *, QString organisationId) -> QCoro::Task<std::optional<Project>> {
        askedFor = organisationId;
        // The coroutine captures nothing and takes pointers as arguments: this inner lambda is a
        // temporary, and its captures would be gone by the time the gate opens.
        return [](Gate *g, std::optional<Project> *a) -> QCoro::Task<std::optional<Project>> {
            auto opened = signalOrGone(g, &Gate::opened);
            co_await opened;
            co_return *a;
        }(&gate, &answer);
    };
    auto page = f.page();
    page->show();
    QTest::mouseClick(page->newClientButton(), Qt::LeftButton);
    QCOMPARE(askedFor, QStringLiteral("o1"));
    emit gate.opened();
    QTRY_COMPARE(f.opened, QStringList{QStringLiteral("p9")});

    // Closed without a client: nothing opens. The page gone meanwhile: nothing opens.
    answer.reset();
    // Called directly; the click on the button was covered above.
    page->newClient();
    emit gate.opened();
    QCoreApplication::processEvents();
    answer = Project{.id = QStringLiteral("p10"), .organisationId = QStringLiteral("o1"), .name = QStringLiteral("Late"),
                     .description = {}, .createdAt = {}};
    page->newClient();
    // Deleted while its request is still held, so the answer "p10" arrives with no page left.
    page.reset();
    emit gate.opened();
    QCoreApplication::processEvents();
    // One check covers both cases: neither the empty answer nor the late one added an id.
    QCOMPARE(f.opened, QStringList{QStringLiteral("p9")});
}

// The test defined below still runs, because the class declares it as a slot.
QTEST_MAIN(TestOrganisationHomePage)
// A hovered card of the first column lifts with a shadow that falls past the clients' own
// area, into the page's margin, rather than being cut at its edge.
void TestOrganisationHomePage::hoverShadowReachesPastTheCards()
{
    PageFixture f;
    f.addClient(QStringLiteral("p1"), QStringLiteral("Northwind"), false);
    auto page = f.page();
    page->resize(1000, 700);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    ClientsView *view = page->clientsView();
    QTRY_VERIFY(!view->clients().isEmpty());
    // In the view's coordinates, rounded outwards to whole pixels.
    const QRect card = view->itemRect(0).toAlignedRect();
    // A strip just left of the card, outside the view, level with its lower half.
    const QPoint topLeft = view->mapTo(page.get(), QPoint(card.left() - 6, card.center().y()));
    // Starts 6 pixels left of the card and is 5 wide, so it ends one pixel short of it: a change
    // here comes from the shadow, not from the card's own edge.
    const QRect strip(topLeft, QSize(5, card.height() / 2));
    // Taken before the pointer moves, as the picture of the margin without a shadow.
    const QImage before = page->grab(strip).toImage();

    QTest::mouseMove(view, card.center());
    // Grabs the strip anew on every try, so the shadow may take a moment to appear.
    QTRY_VERIFY(page->grab(strip).toImage() != before);
}

#include "test_organisation_home_page.moc"
