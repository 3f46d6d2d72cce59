/*
 * Drives the integrations page, its platform cards and the connect dialogs against a local
 * workspace with its own server and store. init() builds the workspace, a signed-in owner and the
 * services before each test, and cleanup() takes them down in reverse. A test first registers the
 * server functions it needs and sets its hooks through context(), then opens a page or dialog, and
 * finally waits with spinUntil for the changes to travel from the store back to the widgets. Tests
 * that register no hosted function check the refusal the user sees instead.
 */
#include "hosted_fixture.h"

#include "tests/features/accounts/accounts_workspace.h"

#include "src/design/brisko_button.h"
#include "src/features/integrations/controllers/integration_controller.h"
#include "src/features/integrations/screens/connections_context.h"
#include "src/features/integrations/screens/integrations_page.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/features/integrations/services/platform_oauth_services.h"
#include "src/features/integrations/widgets/discovered_list.h"
#include "src/features/integrations/widgets/oauth_connect_dialog.h"
#include "src/features/integrations/widgets/platform_card.h"
#include "src/features/integrations/widgets/shopify_connect_dialog.h"
#include "src/widgets/ds/brisko_badge.h"
#include "src/widgets/ds/brisko_banner.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_text.h"

#include "server/function_registry.h"
#include "server/functions/accounts_store.h"
#include "server/functions/integration_functions.h"
#include "server/request_gate.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace loopback_test;

namespace {

// Decodes as UTF-8, which the expected texts with curly quotes, dots and arrows need in order to
// compare equal.
QString text(const char *s)
{
    return QString::fromUtf8(s);
}

// Builds an account whose document id follows the platform: Meta keeps the account id, others get
// the platform's wire name in front, so TikTok 7001 becomes "tiktok7001", the id tests use to find
// its button or document. The link time counts back from noon on Jan 5, 2026, so a larger
// minutesAgo means an older account.
Integration account(AdPlatform platform, const QString &id, const QString &name, IntegrationStatus status = IntegrationStatus::connected,
                    std::optional<QString> authError = std::nullopt, int minutesAgo = 0)
{
    Integration i;
    i.id = platform == AdPlatform::meta ? id : toWire(platform) + id;
    i.platform = platform;
    i.accountId = id;
    i.accountName = name;
    i.status = status;
    i.authError = authError;
    i.connectedAt = QDateTime(QDate(2026, 1, 5), QTime(12, 0)).addSecs(-60 * minutesAgo);
    return i;
}

// Looks through all descendants by object name and type. It gives null when nothing matches, which
// some tests use to show that a part is absent.
template <typename T>
T *named(QWidget *root, const QString &name)
{
    return root->findChild<T *>(name);
}

} // namespace

// One fixture for the page, the cards and the dialogs. Call context() with special hooks before
// openPage(), which otherwise builds a default context for itself.
class TestConnectionsPage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void emptyPageInvitesToConnectEveryPlatform();
    void linkedAccountsFillTheCardsAndBanners();
    void oneUnreadableDocumentDoesNotEmptyThePage();
    void aLostStreamShowsAnErrorLine();
    void disconnectRemovesTheRow();
    void gridColumns_data();
    void gridColumns();
    void cardListsSearchesAndCounts();
    void cardWarnings();
    void tiktokReportFollowsTheNumberOfAccounts();
    void connectDialogWithoutTheHostedService();
    void connectDialogWholeRoad();
    void reopenThatDoesNotOpenReturnsToTheFirstFace();
    void storeDialogWithoutTheHostedService();
    void storeDialogShowsAndFollowsTheCode();
    void expiryLine_data();
    void expiryLine();
    void dialogClosedWhileStartingChangesNothing();
    void pushedPageGoesBackToTheScreenBelow();

private:
    void writeIntegration(const Integration &integration);
    ConnectionsContext &context(OAuthHooks hooks = {});
    IntegrationsPage *openPage();

    // Declared in the order they are built, each from earlier ones. Keep that order when adding a
    // member, and add it to cleanup() in the reverse place.
    std::unique_ptr<AccountsWorkspace> m_ws;
    std::unique_ptr<IntegrationService> m_integrations;
    std::unique_ptr<IntegrationController> m_controller;
    std::unique_ptr<OAuthServiceRegistry> m_registry;
    std::unique_ptr<ConnectionsContext> m_context;
    std::unique_ptr<QWidget> m_window;
    QStringList m_notices;
    // Addresses recorded by the default browser hook. A test that supplies its own openBrowser
    // leaves this list empty.
    QList<QUrl> m_opened;
    // What the default browser hook answers. It is read at each call, so a test can let the first
    // opening succeed and a later one fail.
    bool m_browserOpens = true;
    QString m_alice;
};

// Runs before every test and every data row. The sign-up has to come first, because the user id it
// yields keys the membership that makes Alice the owner of organisation o1, to which project p1
// belongs.
void TestConnectionsPage::init()
{
    m_ws = std::make_unique<AccountsWorkspace>();
    m_alice = m_ws->signUp(text("alice@example.com")).uid;
    cloud::Firestore &db = *m_ws->serverDb;
    db.doc(text("projects/p1")).setNow({{text("organisationId"), text("o1")}, {text("name"), text("Northwind")}});
    server::accounts_store::membershipRef(db, text("o1"), m_alice)
        .setNow({{text("organisationId"), text("o1")}, {text("userId"), m_alice}, {text("role"), text("owner")}});
    m_integrations = std::make_unique<IntegrationService>(*m_ws->fb, *m_ws->auth);
    m_controller = std::make_unique<IntegrationController>(*m_integrations);
    m_window = std::make_unique<QWidget>();
    m_window->resize(1280, 820);
    // Qt Test uses one object for the whole run, so what an earlier test recorded or switched must
    // be put back here.
    m_notices.clear();
    m_opened.clear();
    m_browserOpens = true;
}

// The window goes first because it owns the pages and any dialog left open, and these were given
// the context. The rest follows from the context down to the workspace. Clearing m_context also
// makes the next openPage() build a new one.
void TestConnectionsPage::cleanup()
{
    m_window.reset();
    m_context.reset();
    m_registry.reset();
    m_controller.reset();
    m_integrations.reset();
    m_ws.reset();
}

// Builds the registry and the context, filling in a recording browser only where the hooks have
// none. Call it before a page or dialog exists: a second call replaces the objects that were
// handed to them.
ConnectionsContext &TestConnectionsPage::context(OAuthHooks hooks)
{
    if (!hooks.openBrowser) {
        hooks.openBrowser = [this](const QUrl &url) {
            m_opened << url;
            return m_browserOpens;
        };
    }
    m_registry = std::make_unique<OAuthServiceRegistry>(*m_ws->fb, *m_integrations, hooks);
    m_context = std::make_unique<ConnectionsContext>(ConnectionsContext{
        *m_integrations, *m_controller, *m_registry, m_ws->functions,
        [this](QWidget *, const QString &t, int) { m_notices << t; }});
    return *m_context;
}

// The page is a child of m_window, which deletes it in cleanup(); callers don't own it. The window
// is shown as well, because a child counts as visible only when its parents are.
IntegrationsPage *TestConnectionsPage::openPage()
{
    if (!m_context)
        context();
    auto *page = new IntegrationsPage(*m_context, text("p1"), m_window.get());
    page->resize(m_window->size());
    m_window->show();
    page->show();
    return page;
}

// Stores a copy under the account's own id with Alice as the user who connected it. Writing the
// same id again replaces the document rather than adding a second account.
void TestConnectionsPage::writeIntegration(const Integration &integration)
{
    Integration stored = integration;
    stored.connectedByUserId = m_alice;
    m_ws->fb->integrations(text("p1")).doc(stored.id).setNow(stored.toMap());
}

void TestConnectionsPage::emptyPageInvitesToConnectEveryPlatform()
{
    IntegrationsPage *page = openPage();
    // Taken before the event loop runs again, so it still points at the first banner. The page's
    // first face also says NOT CONNECTED, so without the wait the checks below could pass before
    // the list was read.
    const QPointer<BriskoBanner> beforeTheList = page->siloBanner();
    QTRY_VERIFY(!beforeTheList); // the (empty) list arrived: the banners were built again
    QVERIFY(!page->reconnectBanner());
    QCOMPARE(page->siloBanner()->messageText()->text(),
             text("Connect ad and commerce accounts below. They stay siloed to this project."));
    QCOMPARE(page->grids().size(), 2);
    QCOMPARE(page->grids().at(0)->cards().size(), 5);
    QCOMPARE(page->grids().at(1)->cards().size(), 1);
    // Every platform has a card with a connect button, whichever of the two grids holds it.
    for (AdPlatform platform : allAdPlatforms()) {
        PlatformCard *card = page->card(platform);
        QCOMPARE(card->badge()->label(), text("NOT CONNECTED"));
        QVERIFY(card->connectButton());
    }
}

void TestConnectionsPage::linkedAccountsFillTheCardsAndBanners()
{
    // The two Meta accounts show trouble in different ways: act_1 by its status alone, act_2 by a
    // stored authError although its status is connected. act_2 is linked 20 minutes before noon
    // and act_1 30, which makes act_2 the newer.
    writeIntegration(account(AdPlatform::meta, text("act_1"), text("Acme"), IntegrationStatus::error, std::nullopt, 30));
    writeIntegration(account(AdPlatform::meta, text("act_2"), text("Acme EU"), IntegrationStatus::connected, text("Token expired"), 20));
    writeIntegration(account(AdPlatform::google, text("1"), text("Search"), IntegrationStatus::error, std::nullopt, 1));
    writeIntegration(account(AdPlatform::shopify, text("store.myshopify.com"), text("Store")));
    IntegrationsPage *page = openPage();
    // The banner appears once the stored accounts have been read, so the checks after it look at
    // the filled page.
    QVERIFY(spinUntil([page] { return page->reconnectBanner() != nullptr; }));
    // Meta has two accounts but is named once: the banner lists platforms, not accounts.
    QCOMPARE(page->reconnectBanner()->messageText()->text(),
             text("Google Ads, Meta Ads access expired or was revoked. Reconnect to re-authorize ad accounts before creating "
                  "campaigns, syncing, or copying across platforms."));
    QCOMPARE(page->siloBanner()->messageText()->text(),
             text("4 accounts linked to this project. Accounts are never shared with other projects."));
    // The singular needs no page with one account, as the sentence is a static function of the
    // count.
    QCOMPARE(IntegrationsPage::siloMessage(1), text("1 account linked to this project. Accounts are never shared with other projects."));
    QCOMPARE(page->card(AdPlatform::meta)->badge()->label(), text("RECONNECT"));
    QCOMPARE(page->card(AdPlatform::shopify)->badge()->label(), text("CONNECTED"));
    QCOMPARE(page->card(AdPlatform::tiktok)->badge()->label(), text("NOT CONNECTED"));
    // The newer Meta account has no authError; the older one's is shown as stored.
    QCOMPARE(page->card(AdPlatform::meta)->stripText(), text("Token expired"));
    QCOMPARE(page->card(AdPlatform::meta)->footerButton()->text(), text("Reconnect / add account"));
}

void TestConnectionsPage::oneUnreadableDocumentDoesNotEmptyThePage()
{
    writeIntegration(account(AdPlatform::google, text("1"), text("Search")));
    // accountName is a number where a text belongs, so this document can't be read as an account.
    m_ws->fb->integrations(text("p1")).doc(text("broken")).setNow(
        {{text("connectedByUserId"), m_alice}, {text("platform"), text("meta")}, {text("accountName"), 12},
         {text("connectedAt"), QDateTime::currentDateTime()}});
    IntegrationsPage *page = openPage();
    // Google's badge shows that the list has arrived; only then does an unchanged Meta card mean
    // that the broken document was left out.
    QVERIFY(spinUntil([page] { return page->card(AdPlatform::google)->badge()->label() == text("CONNECTED"); }));
    QCOMPARE(page->card(AdPlatform::meta)->badge()->label(), text("NOT CONNECTED"));
    // isHidden() asks about the line's own state, whatever its parents do, so it answers the same
    // for a page that is not on screen.
    QVERIFY(page->streamError()->isHidden());
}

void TestConnectionsPage::aLostStreamShowsAnErrorLine()
{
    // Has to be set before the page opens, because the page's listen on integrations is what
    // should fail.
    m_ws->backend->failListens.insert(text("integrations"), 1);
    IntegrationsPage *page = openPage();
    QVERIFY(spinUntil([page] { return !page->streamError()->isHidden(); }));
    QVERIFY(page->streamError()->text().contains(text("could not be loaded")));
}

void TestConnectionsPage::disconnectRemovesTheRow()
{
    writeIntegration(account(AdPlatform::tiktok, text("7001"), text("Shop")));
    IntegrationsPage *page = openPage();
    PlatformCard *card = page->card(AdPlatform::tiktok);
    // The disconnect button belongs to the row, so it can't be looked up until the row is there.
    QVERIFY(spinUntil([card] { return card->rowNames() == QStringList{text("Shop")}; }));
    auto *remove = named<DsIconButton>(card, text("disconnect-tiktok7001"));
    QVERIFY(remove);
    QCOMPARE(remove->toolTip(), text("Disconnect"));
    QTest::mouseClick(remove, Qt::LeftButton);
    QVERIFY(spinUntil([card] { return card->badge()->label() == text("NOT CONNECTED"); }));
    // The card is awaited first and the store read second, so a row that was only taken off the
    // screen would fail here.
    QVERIFY(!m_ws->fb->integrations(text("p1")).doc(text("tiktok7001")).getNow().exists());
    QVERIFY(!m_controller->error());
}

void TestConnectionsPage::gridColumns_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QRect>("second");
    // At 640 the cards stand below each other: the second starts after one height of 460 and a gap
    // of 16, at 476.
    QTest::newRow("640: one column") << 640 << QRect(0, 476, 640, 460);
    // One pixel more gives two columns: 641 less the gap of 16, halved and rounded down, is 312
    // wide, and the second column starts at 312 + 16 = 328.
    QTest::newRow("641: two columns") << 641 << QRect(328, 0, 312, 460);
}

void TestConnectionsPage::gridColumns()
{
    QFETCH(int, width);
    QFETCH(QRect, second);
    const QList<QRect> rects = PlatformGrid::cardGeometry(width, 5, 460);
    QCOMPARE(rects.at(1), second);
}

// Uses a card by itself, without page or store, and feeds it accounts and queries directly. The
// steps build on each other: the query set in one is still there in the next.
void TestConnectionsPage::cardListsSearchesAndCounts()
{
    PlatformCard card(AdPlatform::meta, {});
    card.resize(420, PlatformCard::kHeight);
    QList<Integration> six;
    for (int i = 1; i <= 6; ++i)
        six << account(AdPlatform::meta, QStringLiteral("act_%1").arg(i), QStringLiteral("Brand %1").arg(i));
    card.setAccounts(six);
    card.show();
    QCOMPARE(card.badge()->label(), text("CONNECTED"));
    QCOMPARE(card.rowNames().size(), 6);
    // The sixth row doesn't make the list higher: it stops at five rows and scrolls, with the bar
    // always shown and the count line as a hint.
    QCOMPARE(card.list()->height(), 5 * PlatformCard::kRowHeight);
    QCOMPARE(card.list()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(card.countLine(), text("6 accounts · scroll to see more"));

    // The clear button exists from the start and is only hidden, so it can be found by name while
    // the query is empty.
    QVERIFY(!named<DsIconButton>(&card, text("clear"))->isVisibleTo(&card));
    card.setQuery(text("zzz"));
    QCOMPARE(card.noMatchText(), text("No accounts match “zzz”"));
    // The count line gives way as soon as there is a query, even when nothing matches.
    QVERIFY(card.countLine().isEmpty());
    QCOMPARE(card.footerButton()->text(), text("Add another account"));

    // A query of blanks filters nothing, so all six rows stay, but it is still text in the field:
    // the count line stays away and the clear button is offered.
    card.setQuery(text("   "));
    QCOMPARE(card.rowNames().size(), 6);
    QVERIFY(card.countLine().isEmpty());
    QVERIFY(named<DsIconButton>(&card, text("clear"))->isVisibleTo(&card));
    QCOMPARE(named<DsIconButton>(&card, text("clear"))->toolTip(), text("Clear"));

    // Matches the account id without regard to case; the name "Brand 3" does not contain the
    // query.
    card.setQuery(text("ACT_3"));
    QCOMPARE(card.rowNames(), QStringList{text("Brand 3")});
    // The query survives a new list of accounts.
    card.setAccounts(six.mid(0, 4));
    QCOMPARE(card.query(), text("ACT_3"));
    QCOMPARE(card.rowNames(), QStringList{text("Brand 3")});

    // An id with the act_ prefix shows unchanged; the generic name becomes the label.
    card.setQuery({});
    // The name "123" is just the id without its prefix and tells the user nothing, so the row
    // shows the platform's label instead.
    card.setAccounts({account(AdPlatform::meta, text("act_123"), text("123"))});
    QCOMPARE(card.rowNames(), QStringList{text("Meta Ads account")});
    const auto details = card.list()->widget()->findChildren<DsText *>(text("row-detail"));
    // Exactly one detail line also shows that the rows of the earlier lists are gone from the
    // list's widget.
    QCOMPARE(details.size(), 1);
    QCOMPARE(details.first()->text(), text("act_123 · linked Jan 5, 2026"));
}

void TestConnectionsPage::cardWarnings()
{
    int reconnects = 0;
    PlatformCard card(AdPlatform::tiktok, {.reconnect = [&reconnects] { ++reconnects; }});
    card.resize(420, PlatformCard::kHeight);
    card.show();
    // The third argument is the advice from the report. It becomes the strip's tooltip, while the
    // strip itself joins the names of the missing capabilities.
    card.setAccounts({account(AdPlatform::tiktok, text("7"), text("Shop"))}, {text("Spark Ads"), text("Lead forms")}, text("Ask an admin"));
    QCOMPARE(card.stripText(), text("Spark Ads, Lead forms need extra TikTok Ads permissions."));
    QCOMPARE(named<QWidget>(&card, text("permission-strip"))->toolTip(), text("Ask an admin"));

    // Reconnecting comes first: only the red strip.
    card.setAccounts({account(AdPlatform::tiktok, text("7"), text("Shop"), IntegrationStatus::error)}, {text("Spark Ads")});
    QCOMPARE(card.stripText(), text("TikTok Ads access expired or was revoked. Reconnect to re-authorize ad accounts."));
    QVERIFY(!named<QWidget>(&card, text("permission-strip")));
    // The button on the strip runs the callback the card was built with; the card does no
    // reconnecting of its own.
    QTest::mouseClick(named<BriskoButton>(&card, text("reconnect")), Qt::LeftButton);
    QCOMPARE(reconnects, 1);
    QCOMPARE(card.badge()->variant(), BriskoBadgeVariant::danger);
}

void TestConnectionsPage::tiktokReportFollowsTheNumberOfAccounts()
{
    int calls = 0;
    // Registered before the page opens, so that a request made too early would be counted as well.
    m_ws->server->add(text("getTikTokCapabilityGaps"), [&calls](const server::CallContext &) -> QVariant {
        ++calls;
        return QVariantMap{{text("connected"), true}, {text("gaps"), QVariantList{QVariantMap{{text("capability"), text("Spark Ads")}}}}};
    });
    IntegrationsPage *page = openPage();
    const QPointer<BriskoBanner> beforeTheList = page->siloBanner();
    QTRY_VERIFY(!beforeTheList); // the (empty) list arrived
    QCOMPARE(calls, 0); // no TikTok account: the empty report, nothing asked
    writeIntegration(account(AdPlatform::tiktok, text("1"), text("One")));
    PlatformCard *card = page->card(AdPlatform::tiktok);
    QVERIFY(spinUntil([card] { return !card->stripText().isEmpty(); }));
    QCOMPARE(calls, 1);
    writeIntegration(account(AdPlatform::tiktok, text("2"), text("Two")));
    // A second account changes the number, and that alone makes the page ask for the report again.
    QVERIFY(spinUntil([&calls] { return calls == 2; }));
    m_ws->fb->integrations(text("p1")).doc(text("tiktok1")).removeNow();
    m_ws->fb->integrations(text("p1")).doc(text("tiktok2")).removeNow();
    // Both accounts were removed without a wait in between. With none left the strip empties
    // without asking the server, so the count stays at two.
    QVERIFY(spinUntil([card] { return card->stripText().isEmpty() && card->badge()->label() == text("NOT CONNECTED"); }));
    QCOMPARE(calls, 2);
}

// No completeOAuthConnection is registered here, so starting must be refused before anything has
// happened: no browser opened and no state document left in the store.
void TestConnectionsPage::connectDialogWithoutTheHostedService()
{
    IntegrationsPage *page = openPage();
    QTest::mouseClick(page->card(AdPlatform::meta)->connectButton(), Qt::LeftButton);
    auto *dialog = m_window->findChild<OAuthConnectDialog *>();
    QVERIFY(dialog);
    QCOMPARE(named<DsText>(dialog, text("dialog-title"))->text(), text("Connect Facebook (Meta Ads)"));
    QCOMPARE(dialog->startButton()->text(), text("Continue with Facebook"));
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    // Starting is asynchronous; the error is set by the time `opening` has gone back to false.
    QVERIFY(spinUntil([dialog] { return !dialog->opening(); }));
    QCOMPARE(dialog->error().value_or(QString()),
             text("Connecting ad accounts needs the hosted Brisko service, which this local workspace does not reach."));
    QVERIFY(!dialog->started());
    QVERIFY(m_opened.isEmpty());
    QCOMPARE(m_ws->fb->oauthStates().getNow().size(), 0);
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    // Done closes the dialog and also deletes it, which takes a turn of the event loop, hence the
    // wait.
    QVERIFY(spinUntil([this] { return !m_window->findChild<OAuthConnectDialog *>(); }));
}

// The whole path: the dialog stores a state document and opens the consent address, the browser
// reads the return address from that document and requests it, the hosted function writes two
// found accounts, and the dialog lists them for linking.
void TestConnectionsPage::connectDialogWholeRoad()
{
    int exchanges = 0;
    installHostedConnection(*m_ws->server, *m_ws->serverDb, &exchanges);
    FollowingBrowser browser{*m_ws->serverDb};
    OAuthHooks hooks;
    hooks.settings.metaClientId = text("meta-app");
    // The listener for the browser's return is the server's own RequestGate with its default
    // limits, so the raw request passes through the real gate.
    hooks.makeListenSocket = [] { return new server::RequestGate(server::RequestLimits{}); };
    hooks.openBrowser = browser.opener();
    context(hooks);
    IntegrationsPage *page = openPage();
    QTest::mouseClick(page->card(AdPlatform::meta)->connectButton(), Qt::LeftButton);
    auto *dialog = m_window->findChild<OAuthConnectDialog *>();
    QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
    QVERIFY(spinUntil([dialog] { return dialog->started() && !dialog->opening(); }));
    QVERIFY(dialog->reopenButton()->isVisible());
    // The browser sends its request from a timer after the opener has returned, so the answer
    // arrives on a later turn of the event loop.
    QVERIFY(spinUntil([&browser] { return browser.answers.size() == 1; }));
    QCOMPARE(browser.answers.first().status(), 200);
    // One return leads to exactly one exchange.
    QCOMPARE(exchanges, 1);

    DiscoveredList *list = dialog->discoveredList();
    QVERIFY(spinUntil([list] { return list->accounts().size() == 2; }));
    // Link buttons are named after the found document, here f1 for act_1.
    auto *link = named<BriskoButton>(list, text("link-f1"));
    QVERIFY(link);
    QTest::mouseClick(link, Qt::LeftButton);
    // A linked account leaves the list of found ones, so only f2 remains, while the page behind
    // the dialog gains the row from the store.
    QVERIFY(spinUntil([list] { return list->accounts().size() == 1; }));
    PlatformCard *card = page->card(AdPlatform::meta);
    QVERIFY(spinUntil([card] { return card->rowNames() == QStringList{text("Northwind Retail")}; }));

    // Linking the same account again refreshes the same document.
    const QString id = IntegrationService::linkedDocumentId(m_alice, AdPlatform::meta, text("act_1"));
    m_ws->fb->integrations(text("p1")).doc(id).updateNow(QVariantMap{{text("status"), text("error")}});
    QVERIFY(spinUntil([card] { return card->badge()->label() == text("RECONNECT"); }));
    QVERIFY(spinUntil([page] { return page->reconnectBanner() != nullptr; }));
    // The same account found once more as f3, written through the server's store as the hosted
    // function does.
    m_ws->serverDb->doc(text("projects/p1/meta_discovered/f3"))
        .setNow({{text("discoveredByUserId"), m_alice}, {text("accountId"), text("act_1")}, {text("name"), text("Northwind Retail")}});
    QVERIFY(spinUntil([list] { return list->accounts().size() == 2; }));
    QTest::mouseClick(named<BriskoButton>(list, text("link-f3")), Qt::LeftButton);
    // Linking again puts the status from error back to connected, and the single document below
    // shows that it was an update and not a second account.
    QVERIFY(spinUntil([card] { return card->badge()->label() == text("CONNECTED"); }));
    QCOMPARE(m_ws->fb->integrations(text("p1")).getNow().size(), 1);
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
}

// Shows that a failed reopening undoes the started state, so the user gets the start button back
// instead of waiting for a browser that never opened.
void TestConnectionsPage::reopenThatDoesNotOpenReturnsToTheFirstFace()
{
    OAuthHooks hooks;
    hooks.settings.linkedinClientId = text("li-app");
    context(hooks);
    // Lives on the stack although the window is its parent: it is destroyed at the end of the
    // test, before cleanup() deletes the window, and takes itself out of the window's children.
    OAuthConnectDialog dialog(*m_context, AdPlatform::linkedin, text("p1"), m_window.get());
    dialog.open();
    dialog.startOAuth();
    QVERIFY(spinUntil([&dialog] { return dialog.started(); }));
    QCOMPARE(m_opened.size(), 1);
    QVERIFY(named<DsText>(dialog.discoveredList(), text("waiting"))->text().startsWith(text("Waiting for LinkedIn authorisation…")));
    // From here the default hook refuses; the first opening above was accepted.
    m_browserOpens = false;
    QTest::mouseClick(dialog.reopenButton(), Qt::LeftButton);
    QVERIFY(spinUntil([&dialog] { return !dialog.started() && !dialog.opening(); }));
    QCOMPARE(dialog.error().value_or(QString()), text("Could not open the browser. Please try again."));
    // The list of found accounts is gone with the started state, so a pointer fetched before the
    // reopening must not be used now.
    QVERIFY(!dialog.discoveredList());
    QVERIFY(dialog.startButton()->isVisibleTo(&dialog));
}

// The Shopify counterpart of the refusal above: no code is shown, and the button is enabled again
// so the user can retry.
void TestConnectionsPage::storeDialogWithoutTheHostedService()
{
    context();
    ShopifyConnectDialog dialog(*m_context, text("p1"), m_window.get());
    dialog.open();
    QTest::mouseClick(dialog.getCodeButton(), Qt::LeftButton);
    QVERIFY(spinUntil([&dialog] { return !dialog.busy() && dialog.error(); }));
    QCOMPARE(*dialog.error(), text("Linking a Shopify store needs the hosted Brisko service, which this local workspace does not reach."));
    QVERIFY(!dialog.linkCode());
    QVERIFY(dialog.getCodeButton()->isEnabled());
}

void TestConnectionsPage::storeDialogShowsAndFollowsTheCode()
{
    // The dialog reads a clock of the test's, so a slow start never uses up the code's time.
    QDateTime now = QDateTime::currentDateTime();
    // Less than a minute is left, so the line should say 1 min, and one step of the clock is
    // enough to reach the expiry.
    const QDateTime expiry = now.addMSecs(400);
    m_ws->server->add(text("createShopifyLinkCode"), [expiry](const server::CallContext &) -> QVariant {
        return QVariantMap{{text("code"), text("QX7-42K")}, {text("expiresAt"), expiry.toMSecsSinceEpoch()}};
    });
    // Set before the dialog is built. The lambda holds `now` by reference, so assigning to it
    // later moves the dialog's time.
    context().clock = [&now] { return now; };
    ShopifyConnectDialog dialog(*m_context, text("p1"), m_window.get());
    dialog.open();
    QTest::mouseClick(dialog.getCodeButton(), Qt::LeftButton);
    QVERIFY(spinUntil([&dialog] { return dialog.codeBox() != nullptr; }));
    QVERIFY(dialog.explanation()->text().startsWith(text("In your Shopify admin, open Apps → Brisko Connector")));
    QCOMPARE(dialog.codeBox()->expiryText(), text("Single use · expires in 1 min"));
    // Asking for a code must not open the store; that happens only with the button pressed next,
    // which also changes the explanation.
    QVERIFY(m_opened.isEmpty());

    QTest::mouseClick(dialog.openStoreButton(), Qt::LeftButton);
    QCOMPARE(m_opened.size(), 1);
    QVERIFY(dialog.explanation()->text().startsWith(text("Install Brisko Connector on the Shopify page that opened.")));

    QTest::mouseClick(dialog.codeBox()->copyButton(), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), text("QX7-42K"));
    // The notice comes through the context's notifier, which records the text here instead of
    // showing it.
    QCOMPARE(m_notices, QStringList{text("Link code copied")});

    // The line follows the expiry by itself.
    now = expiry;
    // Nothing is clicked after the clock moves, so the dialog has to look at the time again by
    // itself. The moment of expiry already counts as expired.
    QVERIFY(spinUntil([&dialog] { return dialog.codeBox()->expiryText().contains(text("expired")); }));
    QCOMPARE(dialog.codeBox()->expiryText(), text("This code has expired. Close this dialog and open it again for a new one."));
    // Expiry changes the code's line only; the waiting text stays as it was.
    QCOMPARE(named<DsText>(&dialog, text("waiting"))->text(), text("Waiting for the code to be entered in Shopify…"));
}

void TestConnectionsPage::expiryLine_data()
{
    QTest::addColumn<qint64>("msLeft");
    QTest::addColumn<QString>("line");
    // Half a minute is no whole minute, but the line never promises 0 min: anything under a minute
    // counts as 1.
    QTest::newRow("30 s") << qint64(30'000) << "Single use · expires in 1 min";
    // Rounded down: 659 s are 10 whole minutes and 59 s, so the user is not promised an eleventh.
    QTest::newRow("10 min 59 s") << qint64(659'000) << "Single use · expires in 10 min";
    QTest::newRow("exactly 2 min") << qint64(120'000) << "Single use · expires in 2 min";
    QTest::newRow("expired") << qint64(-1) << "This code has expired. Close this dialog and open it again for a new one.";
    // Zero belongs to the expired side, the same edge the dialog test reaches with `now = expiry`.
    QTest::newRow("at the expiry") << qint64(0) << "This code has expired. Close this dialog and open it again for a new one.";
}

void TestConnectionsPage::expiryLine()
{
    QFETCH(qint64, msLeft);
    QFETCH(QString, line);
    // A fixed moment passed in as "now" makes the result depend on the row alone and not on the
    // wall clock.
    const QDateTime now(QDate(2026, 3, 1), QTime(10, 0));
    QCOMPARE(linkCodeExpiryLine(now.addMSecs(msLeft), now), line);
}

// "Install" opens the store once the link code has come; a dialog closed while the code is on
// its way opens nothing when it comes.
void TestConnectionsPage::dialogClosedWhileStartingChangesNothing()
{
    int answered = 0;
    m_ws->server->add(text("createShopifyLinkCode"), [&answered](const server::CallContext &) -> QVariant {
        ++answered;
        return QVariantMap{{text("code"), text("QX7-42K")},
                           {text("expiresAt"), QDateTime::currentDateTime().addSecs(600).toMSecsSinceEpoch()}};
    });
    context();
    {
        // First the ordinary case: left open, the dialog does open the store. Without it, the
        // empty list at the end could just mean that the install button does nothing.
        ShopifyConnectDialog open(*m_context, text("p1"), m_window.get());
        open.open();
        QTest::mouseClick(open.installButton(), Qt::LeftButton);
        QVERIFY(spinUntil([this] { return !m_opened.isEmpty(); }));
        QCOMPARE(m_opened.size(), 1);
    }
    m_opened.clear();

    auto *dialog = new ShopifyConnectDialog(*m_context, text("p1"), m_window.get());
    dialog->open();
    QTest::mouseClick(dialog->installButton(), Qt::LeftButton);
    // Proves that the call is under way when the dialog is deleted, which is the situation under
    // test.
    QVERIFY(dialog->busy());
    delete dialog; // the call is still on its way
    // A later call's answer comes after the abandoned one's.
    bool later = false;
    // The lambda takes its pointers as parameters, not captures: a coroutine keeps copies of its
    // parameters, while captures would die with the temporary lambda at the end of this statement,
    // before the call has returned.
    [](ConnectionsContext *c, bool *done) -> QCoro::Task<> {
        co_await c->services.shopify().createLinkCode(text("p1"));
        *done = true;
    }(m_context.get(), &later);
    // Three answers: the first dialog's, the abandoned one's and this later call's. Only once all
    // have come does an empty m_opened say anything.
    QVERIFY(spinUntil([&] { return later && answered == 3; }));
    QVERIFY(m_opened.isEmpty());
}

void TestConnectionsPage::pushedPageGoesBackToTheScreenBelow()
{
    context();
    auto *below = new QWidget(m_window.get());
    below->setObjectName(text("campaigns"));
    m_window->show();
    // A QPointer, because the route deletes itself on the way back and the test watches for that.
    QPointer<IntegrationsRoute> route = openIntegrationsPage(below, *m_context, text("p1"));
    QCOMPARE(route->geometry(), m_window->rect());
    QVERIFY(route->isVisible());
    QCOMPARE(route->page()->projectId(), text("p1"));
    // On top of the screen below, which stays as it was.
    QVERIFY(route->page()->isVisible());
    QCOMPARE(route->parentWidget(), m_window.get());
    // Qt paints later children over earlier ones, so a higher index puts the route on top of the
    // screen below.
    QVERIFY(m_window->children().indexOf(route) > m_window->children().indexOf(below));
    QTest::mouseClick(named<DsIconButton>(route, text("back")), Qt::LeftButton);
    QVERIFY(spinUntil([&route] { return route.isNull(); }));
    // Going back removes the route alone; the same widget is still in the window.
    QCOMPARE(m_window->findChild<QWidget *>(text("campaigns")), below);
}

QTEST_MAIN(TestConnectionsPage)
#include "test_connections_page.moc"
