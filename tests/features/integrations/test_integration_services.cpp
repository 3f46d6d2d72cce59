/*
 * Drives linked ad accounts from the client services down to the stored documents, with two users
 * and one project that only alice is a member of. A fresh workspace, link service and OAuth
 * registry are built before each test, since documents and sign-in state would otherwise leak from
 * one to the next. Tests usually act through the services as alice, then read the collection
 * directly to see what was really stored. Watches deliver through the event loop, so their results
 * are awaited with spinUntil. The last test swaps in its own hooks to run the OAuth road from
 * opening the browser to a linked account.
 */
#include "hosted_fixture.h"

#include "tests/features/accounts/accounts_workspace.h"

#include "src/core/firebase/server_function_error.h"
#include "src/features/integrations/controllers/integration_controller.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/features/integrations/services/platform_oauth_services.h"

#include "server/function_error.h"
#include "server/functions/accounts_store.h"
#include "server/functions/integration_functions.h"
#include "server/request_gate.h"

#include <QtTest>

using namespace loopback_test;

namespace {

QString utf8(const char *s)
{
    return QString::fromUtf8(s);
}

// Runs a task to its end (or its failure) on the event loop.
template <typename T>
T run(QCoro::Task<T> task)
{
    // A failure inside the task comes out of this call as an exception, which the throw checks and
    // try blocks below depend on.
    return awaitTask(std::move(task));
}

} // namespace

class TestIntegrationServices : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void linkAccountRefreshesOneDocument();
    void newLinksUseAnIdOfUserPlatformAndAccount();
    void linkingIsRefusedForNobodyAndForOthers();
    void watchShowsOnlyTheUsersOwnNewestFirst();
    void watchSkipsADocumentThatDoesNotRead();
    void watchWithNobodySignedInDeliversOneEmptyList();
    void unlinkRemovesOnlyTheUsersOwn();
    void controllerKeepsTheDisconnectError();
    void foundAccountsAreReadTolerantlyAndLinked();
    void hostedOnlyCallsFailPlainly();
    void withoutAClientIdNothingIsWrittenOrOpened();
    void wholeRoadWithTheHostedFixture();

private:
    // The lookup result is dereferenced without a check, so ask only for platforms the registry
    // has an ad service for. The Shopify service is reached through shopify() instead.
    AdPlatformOAuthService &service(AdPlatform platform) { return *m_registry->adPlatform(platform); }
    cloud::CollectionReference integrations() const { return m_ws->fb->integrations(QStringLiteral("p1")); }
    QList<Integration> linked();

    // Members are destroyed in reverse order, so the registry goes before the link service and the
    // workspace it was built from. Keep this order when adding members.
    std::unique_ptr<AccountsWorkspace> m_ws;
    std::unique_ptr<IntegrationService> m_integrations;
    std::unique_ptr<OAuthServiceRegistry> m_registry;
    // Addresses the default hook was asked to open. Nothing is really opened; the hook only
    // records and reports success.
    QList<QUrl> m_opened;
    QString m_alice;
    QString m_bob;
};

void TestIntegrationServices::init()
{
    m_ws = std::make_unique<AccountsWorkspace>();
    // Bob signs up first because the tests count on alice being the signed-in user afterwards.
    m_bob = m_ws->signUp(utf8("bob@example.com")).uid;
    m_alice = m_ws->signUp(utf8("alice@example.com")).uid;
    cloud::Firestore &db = *m_ws->serverDb;
    // The project belongs to organisation o1, and only alice gets a membership there. Bob has an
    // account but no tie to the project.
    db.doc(utf8("projects/p1")).setNow({{utf8("organisationId"), utf8("o1")}, {utf8("name"), utf8("Northwind")}});
    server::accounts_store::membershipRef(db, utf8("o1"), m_alice)
        .setNow({{utf8("organisationId"), utf8("o1")}, {utf8("userId"), m_alice}, {utf8("role"), utf8("owner")}});
    m_integrations = std::make_unique<IntegrationService>(*m_ws->fb, *m_ws->auth);
    m_opened.clear();
    OAuthHooks hooks;
    // The settings stay at their defaults, without client ids, which
    // withoutAClientIdNothingIsWrittenOrOpened relies on.
    hooks.settings = OAuthSettings{};
    hooks.openBrowser = [this](const QUrl &url) {
        m_opened << url;
        return true;
    };
    m_registry = std::make_unique<OAuthServiceRegistry>(*m_ws->fb, *m_integrations, hooks);
}

void TestIntegrationServices::cleanup()
{
    // Torn down in the reverse order of init, so nothing outlives what it was built from.
    m_registry.reset();
    m_integrations.reset();
    m_ws.reset();
}

// Reads the documents of all users, unlike getIntegrations, so the size checks also notice a
// record stored under somebody else.
QList<Integration> TestIntegrationServices::linked()
{
    QList<Integration> list;
    const cloud::QuerySnapshot snapshot = integrations().getNow();
    for (const cloud::DocumentSnapshot &doc : snapshot.docs())
        list << Integration::fromDoc(doc);
    return list;
}

void TestIntegrationServices::linkAccountRefreshesOneDocument()
{
    // The account id and the name are trimmed before they are stored: " act_1 " becomes "act_1".
    // Later links are matched against that trimmed id.
    const Integration first = run(m_integrations->linkAccount(utf8("p1"), AdPlatform::meta, utf8(" act_1 "), utf8(" Acme "), m_alice));
    QCOMPARE(first.accountId, utf8("act_1"));
    QCOMPARE(first.accountName, utf8("Acme"));

    // The server marks it for reconnecting; linking again (the id with other spaces) refreshes it.
    integrations().doc(first.id).updateNow(QVariantMap{{utf8("status"), utf8("error")}, {utf8("authError"), utf8("Token expired")},
                                                       {utf8("serverNote"), 1}});
    // "act_1\t" trims to the same id, so this has to land on the first document instead of adding
    // a second.
    const Integration again = run(m_integrations->linkAccount(utf8("p1"), AdPlatform::meta, utf8("act_1\t"), utf8("Acme EU"), m_alice));
    QCOMPARE(again.id, first.id);
    QCOMPARE(linked().size(), 1);
    const QVariantMap stored = integrations().doc(first.id).getNow().data();
    QCOMPARE(stored.value(utf8("status")).toString(), utf8("connected"));
    QCOMPARE(stored.value(utf8("accountName")).toString(), utf8("Acme EU"));
    // Linking again replaces the document instead of merging into it. The old error goes, and so
    // does serverNote, a field the client knows nothing about; whatever else is added to such a
    // document is lost in the same way.
    QVERIFY(!stored.contains(utf8("authError")));
    QVERIFY(!stored.contains(utf8("serverNote")));

    // An older document under a generated id is still found and reused.
    const cloud::DocumentReference older = integrations().doc();
    // This record sits under a random id, so it cannot be found by computing linkedDocumentId.
    // linkAccount has to search by the stored fields first and use the computed id only when that
    // finds nothing.
    Integration old;
    old.platform = AdPlatform::google;
    old.accountId = utf8("123");
    old.connectedByUserId = m_alice;
    old.connectedAt = QDateTime::currentDateTime();
    older.setNow(old.toMap());
    const Integration google = run(m_integrations->linkAccount(utf8("p1"), AdPlatform::google, utf8("123"), utf8("Ads"), m_alice,
                                                                utf8(" 999 ")));
    QCOMPARE(google.id, older.id());
    // Unlike the account id and the name, the login customer id is stored exactly as given, spaces
    // included.
    QCOMPARE(integrations().doc(older.id()).getNow().data().value(utf8("loginCustomerId")).toString(), utf8(" 999 "));
    QCOMPARE(linked().size(), 2);
}

void TestIntegrationServices::newLinksUseAnIdOfUserPlatformAndAccount()
{
    // Two links that overlap both miss the query; they still land on one document.
    const QString expected = IntegrationService::linkedDocumentId(m_alice, AdPlatform::tiktok, utf8("7001"));
    // The id is computed from the trimmed account id, so spaces cannot lead to a second document
    // for the same account.
    QCOMPARE(IntegrationService::linkedDocumentId(m_alice, AdPlatform::tiktok, utf8(" 7001 ")), expected);
    // User and platform are part of the id. The same account number linked by bob, or on another
    // platform, gets a document of its own.
    QVERIFY(IntegrationService::linkedDocumentId(m_bob, AdPlatform::tiktok, utf8("7001")) != expected);
    QVERIFY(IntegrationService::linkedDocumentId(m_alice, AdPlatform::meta, utf8("7001")) != expected);
    const Integration record = run(m_integrations->linkAccount(utf8("p1"), AdPlatform::tiktok, utf8("7001"), utf8("Shop"), m_alice));
    QCOMPARE(record.id, expected);
    // A slash separates path segments in Firestore, so an id containing one would point to a
    // different place.
    QVERIFY(!expected.contains(QLatin1Char('/')));
}

void TestIntegrationServices::linkingIsRefusedForNobodyAndForOthers()
{
    // The user id passed in has to be that of the signed-in user. Alice is signed in here, so
    // linking on behalf of bob is refused.
    QVERIFY_THROWS_EXCEPTION(cloud::Error, run(m_integrations->linkAccount(utf8("p1"), AdPlatform::meta, utf8("1"), utf8("A"), m_bob)));
    m_ws->auth->signOut();
    // With nobody signed in, an empty user id must not pass as a match for the missing user.
    QVERIFY_THROWS_EXCEPTION(cloud::Error, run(m_integrations->linkAccount(utf8("p1"), AdPlatform::meta, utf8("1"), utf8("A"), QString())));
    QCOMPARE(linked().size(), 0);
}

void TestIntegrationServices::watchShowsOnlyTheUsersOwnNewestFirst()
{
    Integration bobs;
    bobs.accountId = utf8("b1");
    bobs.connectedByUserId = m_bob;
    bobs.connectedAt = QDateTime::currentDateTime();
    // Written straight into the collection, because linkAccount refuses to store a record for
    // anyone but the signed-in user.
    integrations().doc(utf8("bobs")).setNow(bobs.toMap());
    run(m_integrations->linkAccount(utf8("p1"), AdPlatform::meta, utf8("a1"), utf8("Older"), m_alice));
    // Gives the two links different connection times. Within the same millisecond, newest first
    // would not decide their order.
    QTest::qWait(5);
    run(m_integrations->linkAccount(utf8("p1"), AdPlatform::google, utf8("a2"), utf8("Newer"), m_alice));

    QList<QList<Integration>> lists;
    // The registration is declared after the list its callback fills, so it is destroyed first
    // when the test ends.
    auto registration = m_integrations->watchIntegrations(utf8("p1"), [&lists](const QList<Integration> &l) { lists << l; }, {});
    QVERIFY(spinUntil([&lists] { return !lists.isEmpty(); }));
    QCOMPARE(lists.last().size(), 2);
    QCOMPARE(lists.last().at(0).accountName, utf8("Newer"));
    QCOMPARE(lists.last().at(1).accountName, utf8("Older"));
    // The one-time read applies the same filter by user as the watch.
    QCOMPARE(run(m_integrations->getIntegrations(utf8("p1"))).size(), 2);
}

void TestIntegrationServices::watchSkipsADocumentThatDoesNotRead()
{
    run(m_integrations->linkAccount(utf8("p1"), AdPlatform::meta, utf8("a1"), utf8("Good"), m_alice));
    // The record carries alice's id so that it gets past the filter by user; the number as account
    // name then makes the read itself fail.
    integrations().doc(utf8("broken")).setNow({{utf8("connectedByUserId"), m_alice}, {utf8("accountName"), 42},
                                                {utf8("connectedAt"), QDateTime::currentDateTime()}});
    QList<Integration> last;
    bool delivered = false;
    std::optional<cloud::Error> failure;
    auto registration = m_integrations->watchIntegrations(
        utf8("p1"), [&](const QList<Integration> &l) { last = l, delivered = true; },
        [&failure](const cloud::Error &e) { failure = e; });
    // The expected warning has to be registered before the event loop runs, since it is logged
    // during delivery. QtTest also fails the test if the warning never comes, so this proves that
    // the record was skipped with a message.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(utf8("skipped a linked account that does not read")));
    QVERIFY(spinUntil([&delivered] { return delivered; }));
    // One unreadable record must neither end the watch nor reach the error callback; the good one
    // is still delivered.
    QVERIFY(!failure);
    QCOMPARE(last.size(), 1);
    QCOMPARE(last.first().accountName, utf8("Good"));
}

void TestIntegrationServices::watchWithNobodySignedInDeliversOneEmptyList()
{
    m_ws->auth->signOut();
    int lists = 0;
    bool empty = false;
    auto registration = m_integrations->watchIntegrations(utf8("p1"), [&](const QList<Integration> &l) {
        ++lists;
        empty = l.isEmpty();
    }, {});
    QCOMPARE(lists, 0); // delivered later, like every snapshot
    QVERIFY(spinUntil([&lists] { return lists > 0; }));
    // Waits a little longer after the first delivery, so that a second, unwanted one would show up
    // in the count.
    QTest::qWait(20);
    QCOMPARE(lists, 1);
    QVERIFY(empty);
    QCOMPARE(run(m_integrations->getIntegrations(utf8("p1"))).size(), 0);
}

void TestIntegrationServices::unlinkRemovesOnlyTheUsersOwn()
{
    const Integration own = run(m_integrations->linkAccount(utf8("p1"), AdPlatform::meta, utf8("a1"), utf8("Mine"), m_alice));
    Integration bobs;
    bobs.connectedByUserId = m_bob;
    bobs.connectedAt = QDateTime::currentDateTime();
    integrations().doc(utf8("bobs")).setNow(bobs.toMap());

    // Unlinking a record of another user is an error, and the next check makes sure the document
    // is still there afterwards.
    QVERIFY_THROWS_EXCEPTION(cloud::Error, run(m_integrations->unlink(utf8("bobs"), utf8("p1"))));
    QVERIFY(integrations().doc(utf8("bobs")).getNow().exists());
    run(m_integrations->unlink(own.id, utf8("p1")));
    QVERIFY(!integrations().doc(own.id).getNow().exists());
    run(m_integrations->unlink(utf8("missing"), utf8("p1"))); // deleting what is gone succeeds
}

void TestIntegrationServices::controllerKeepsTheDisconnectError()
{
    IntegrationController controller(*m_integrations);
    QSignalSpy changed(&controller, &IntegrationController::changed);
    Integration bobs;
    bobs.connectedByUserId = m_bob;
    bobs.connectedAt = QDateTime::currentDateTime();
    integrations().doc(utf8("bobs")).setNow(bobs.toMap());

    run(controller.disconnect(utf8("missing"), utf8("p1")));
    // A disconnect that succeeds changes nothing in the controller, so no signal is sent.
    QCOMPARE(changed.size(), 0);
    QVERIFY(!controller.error());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(utf8("disconnect failed")));
    // This call does not throw although the service refuses: the controller catches the error,
    // logs it and keeps a fixed text for the user.
    run(controller.disconnect(utf8("bobs"), utf8("p1")));
    QCOMPARE(controller.error().value_or(QString()), utf8("Could not disconnect the account."));
    QCOMPARE(changed.size(), 1);
    run(controller.disconnect(utf8("missing"), utf8("p1")));
    QVERIFY(controller.error()); // a later success does not clear it
    controller.clearError();
    // The second call finds no error and must stay silent. The count below is therefore 2, one
    // signal for setting the error and one for clearing it.
    controller.clearError();
    QVERIFY(!controller.error());
    QCOMPARE(changed.size(), 2);
}

void TestIntegrationServices::foundAccountsAreReadTolerantlyAndLinked()
{
    cloud::CollectionReference found = m_ws->fb->googleDiscovered(utf8("p1"));
    // Found accounts are read more loosely than linked ones. The login customer id is stored as a
    // number here and must come out as the text "1234567890", not as a failure.
    found.doc(utf8("g1")).setNow({{utf8("discoveredByUserId"), m_alice}, {utf8("customerId"), utf8("111")},
                                  {utf8("name"), utf8("Acme Search")}, {utf8("currency"), utf8("EUR")},
                                  {utf8("loginCustomerId"), qlonglong(1234567890)}});
    // A login customer id of spaces reads as absent, and the missing name does no harm.
    found.doc(utf8("g2")).setNow({{utf8("discoveredByUserId"), m_alice}, {utf8("customerId"), utf8("222")},
                                  {utf8("loginCustomerId"), utf8("   ")}});
    // A number as name is still refused, so this record is skipped with the warning expected
    // below.
    found.doc(utf8("g3")).setNow({{utf8("discoveredByUserId"), m_alice}, {utf8("name"), 7}});
    found.doc(utf8("g4")).setNow({{utf8("discoveredByUserId"), m_bob}, {utf8("customerId"), utf8("444")}});

    QList<DiscoveredAccount> accounts;
    bool delivered = false;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(utf8("skipped a found account that does not read")));
    auto registration = service(AdPlatform::google).watchDiscovered(utf8("p1"), m_alice, [&](const QList<DiscoveredAccount> &l) {
        accounts = l;
        delivered = true;
    }, {});
    QVERIFY(spinUntil([&delivered] { return delivered; }));
    // Of the four documents, g3 does not read and g4 was found by bob, which leaves g1 and g2.
    QCOMPARE(accounts.size(), 2);
    QCOMPARE(accounts.at(0).loginCustomerId.value_or(QString()), utf8("1234567890"));
    QVERIFY(!accounts.at(1).loginCustomerId);

    run(service(AdPlatform::google).linkDiscovered(accounts.at(0), utf8("p1"), m_alice));
    // Linking moves the account: the integration is stored and the found record is deleted, so the
    // running watch shrinks from two entries to one.
    QVERIFY(!found.doc(utf8("g1")).getNow().exists());
    const QList<Integration> list = linked();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().platform, AdPlatform::google);
    QCOMPARE(list.first().accountId, utf8("111"));
    QCOMPARE(list.first().loginCustomerId.value_or(QString()), utf8("1234567890"));
    QVERIFY(spinUntil([&accounts] { return accounts.size() == 1; }));

    // A failed link keeps the found account.
    QVERIFY_THROWS_EXCEPTION(cloud::Error, run(service(AdPlatform::google).linkDiscovered(accounts.at(0), utf8("p1"), m_bob)));
    // The found record may be removed only after the link has been stored. Alice is signed in, so
    // linking for bob fails and g2 has to remain for another try.
    QVERIFY(found.doc(utf8("g2")).getNow().exists());

    const DiscoveredAccount viewer = DiscoveredAccount::fromMap(AdPlatform::linkedin, utf8("l1"), {{utf8("role"), utf8("VIEWER")}});
    QVERIFY(viewer.isViewOnly());
    // The role is compared exactly: only "VIEWER" means view-only, while lower case or a missing
    // role does not.
    QVERIFY(!DiscoveredAccount::fromMap(AdPlatform::linkedin, utf8("l2"), {{utf8("role"), utf8("viewer")}}).isViewOnly());
    QVERIFY(!DiscoveredAccount::fromMap(AdPlatform::linkedin, utf8("l3"), {}).isViewOnly());
}

void TestIntegrationServices::hostedOnlyCallsFailPlainly()
{
    // A try block is used instead of the throw macro because the error code has to be checked as
    // well. QFAIL covers the case where nothing is thrown.
    try {
        run(service(AdPlatform::meta).syncCampaigns(utf8("act_1"), utf8("p1")));
        QFAIL("sync must be refused");
    } catch (const ServerFunctionError &error) {
        QCOMPARE(error.code(), utf8("failed-precondition"));
    }
    try {
        run(m_registry->shopify().createLinkCode(utf8("p1")));
        QFAIL("link codes must be refused");
    } catch (const ServerFunctionError &error) {
        QCOMPARE(error.code(), utf8("failed-precondition"));
        QVERIFY(error.message().contains(utf8("hosted Brisko service")));
    }
    // Unlike the two calls above, this one does not throw here but answers with a default report,
    // so callers get a value in either case.
    const TikTokCapabilityReport report = run(fetchTikTokCapabilities(m_ws->functions, utf8("p1")));
    QCOMPARE(report, TikTokCapabilityReport{});
}

void TestIntegrationServices::withoutAClientIdNothingIsWrittenOrOpened()
{
    for (AdPlatform platform : {AdPlatform::meta, AdPlatform::google, AdPlatform::tiktok, AdPlatform::linkedin, AdPlatform::pinterest}) {
        // The failure has to come before any side effect. The checks after the loop confirm that
        // no OAuth state was stored and no address was opened for any of the five platforms.
        QVERIFY_THROWS_EXCEPTION(OAuthUnavailableError, run(service(platform).beginOAuth(utf8("p1"), m_alice)));
        // A platform without a client id has no launcher at all, so callers have to check for null
        // before using it.
        QVERIFY(!service(platform).launcher());
    }
    QCOMPARE(m_ws->fb->oauthStates().getNow().size(), 0);
    QVERIFY(m_opened.isEmpty());
}

void TestIntegrationServices::wholeRoadWithTheHostedFixture()
{
    int exchanges = 0;
    installHostedConnection(*m_ws->server, *m_ws->serverDb, &exchanges);
    // The browser and the clock are declared before the registry whose hooks refer to them, so
    // they outlive it.
    FollowingBrowser browser{*m_ws->serverDb};
    FakeClock clock;
    OAuthHooks hooks;
    hooks.settings.metaClientId = utf8("meta-app");
    // Timers asked for through the hooks go to the fake clock, so the test does not depend on real
    // waiting times.
    hooks.startTimer = [&clock](std::chrono::milliseconds d, std::function<void()> f) { return clock.start(d, std::move(f)); };
    hooks.makeListenSocket = [] { return new server::RequestGate(server::RequestLimits{}); };
    hooks.openBrowser = browser.opener();
    // A second registry is needed because the one from init was built with hooks that have no
    // client id. It shares the link service, so linked accounts end up in the same collection.
    OAuthServiceRegistry registry(*m_ws->fb, *m_integrations, hooks);
    MetaOAuthService &meta = registry.meta();

    // True here means only that the road was started. The return from the browser is handled later
    // on the event loop, so its answer is awaited separately.
    QVERIFY(run(meta.beginOAuth(utf8("p1"), m_alice)));
    QVERIFY(spinUntil([&browser] { return browser.answers.size() == 1; }));
    QCOMPARE(browser.answers.first().status(), 200);
    QCOMPARE(exchanges, 1);
    // Once the return has been handled, the launcher must not keep waiting for another one.
    QCOMPARE(meta.launcher()->waitingReturns(), 0);

    QList<DiscoveredAccount> found;
    auto registration = meta.watchDiscovered(utf8("p1"), m_alice, [&found](const QList<DiscoveredAccount> &l) { found = l; }, {});
    QVERIFY(spinUntil([&found] { return found.size() == 2; }));
    run(meta.linkDiscovered(found.first(), utf8("p1"), m_alice));
    // Two accounts were found; linking the first removes its found record, and the watch reports
    // the one that is left.
    QVERIFY(spinUntil([&found] { return found.size() == 1; }));
    QCOMPARE(linked().size(), 1);
    QCOMPARE(linked().first().accountName, utf8("Northwind Retail"));

    // The return does not work twice.
    const Answer replay = send(browser.ports.first(), browser.requests.first());
    // Either outcome is fine: the connection is refused, or it opens and closes without a byte.
    // The unchanged exchange count shows that the code was not redeemed again.
    QVERIFY(!replay.connected || replay.bytes.isEmpty());
    QCOMPARE(exchanges, 1);
}

QTEST_MAIN(TestIntegrationServices)
#include "test_integration_services.moc"
