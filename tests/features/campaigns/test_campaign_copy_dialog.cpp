/*
 * These tests drive the copy dialog against a local server and check what it shows and what it
 * hands back. A fixture writes linked ad accounts into the server's store and opens the dialog on
 * a host window, and the dialog then learns of the accounts through synchronisation. Most of the
 * tests therefore wait until an account is chosen before they submit. A copy ends in a failure
 * that keeps the dialog open, a reply that finishes it, or a deletion while the call is still
 * running. A handler that answers the copy call must be registered before submit() is called.
 */
#include "src/features/campaigns/screens/campaign_copy_dialog.h"
#include "src/core/firebase/server_function_error.h"
#include "src/design/brisko_button.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/widgets/ds/brisko_select.h"

#include "server/function_error.h"
#include "server/functions/campaign_functions.h"
#include "server/workspace_server.h"

#include "tests/features/campaigns/campaign_workspace.h"
#include "tests/features/campaigns/hosted_campaigns.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {
// Upper limit in milliseconds for the polling checks. They return as soon as the condition holds,
// so a high value only costs time when a test fails.
constexpr int kWait = 15000;

// Member order matters here: the services are built from the base class's connection, and host
// comes after them. Destruction runs in reverse, so host and a dialog still parented to it go
// before the services the dialog was given.
struct DialogFixture : CampaignWorkspace {
    CampaignActionService actions{*fb};
    IntegrationService integrations{*fb, *auth};
    QWidget host;
    int integrationsOpened = 0;

    DialogFixture()
    {
        // The rail and page in dimsTheWholeWindow() are laid out to fill exactly this size.
        host.resize(1000, 760);
        host.show();
    }

    // Writes the account straight into the server's store, so an open dialog sees it only after a
    // sync. The document id is the platform's wire name, an underscore and the account id, so
    // linking the same pair twice writes the same document. An expired account is expressed as the
    // error status, not as a date.
    void link(AdPlatform platform, const QString &accountId, bool expired, const QString &name = {})
    {
        Integration i;
        i.id = toWire(platform) + u'_' + accountId;
        i.platform = platform;
        i.accountId = accountId;
        i.accountName = name;
        i.status = expired ? IntegrationStatus::error : IntegrationStatus::connected;
        i.connectedByUserId = memberUid;
        i.connectedAt = QDateTime::currentDateTime();
        serverDb->doc(QStringLiteral("projects/p1/integrations/") + i.id).setNow(i.toMap());
    }

    // The host owns the returned dialog, and its callback counts into this fixture, so it must not
    // outlive the fixture. Callers keep it in a QPointer because a finished dialog deletes itself.
    CopyCampaignDialog *open(AdPlatform source = AdPlatform::meta, const QString &name = QStringLiteral("Spring"))
    {
        Campaign campaign;
        campaign.id = toWire(source) + QStringLiteral("_c1");
        campaign.name = name;
        campaign.platform = source;
        campaign.platformId = toWire(source);
        auto *dialog = new CopyCampaignDialog(&host, {actions, integrations, [this] { ++integrationsOpened; }},
                                              QStringLiteral("p1"), campaign);
        dialog->open();
        return dialog;
    }

    // Answers "copyCampaignAcrossPlatforms" with an error, as the hosted service would.
    void failCopies(const QString &code, const QString &message)
    {
        // The code and message are captured by value because the handler runs long after
        // failCopies() has returned.
        server->registry().add(QStringLiteral("copyCampaignAcrossPlatforms"), [code, message](const server::CallContext &call) -> QVariant {
            call.requireCaller();
            throw server::FunctionError(code, message);
        });
    }
};
} // namespace

class TestCampaignCopyDialog : public QObject {
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void destinationChangeRenamesAndClearsAccount();
    void accountChoice();
    void noAccountLinked();
    void refusedOfflineShowsTheSentence();
    void failures_data();
    void failures();
    void copySucceedsWithTheReply();
    void closedMidCopyChangesNothing();
    void dimsTheWholeWindow();
};

// Each row gives a source, the destination offered by default and the full sentence. The wording
// follows the platform on each side: Google Ads has keywords and the others have interests, so
// Shopify to Meta Ads reads interests on both sides.
void TestCampaignCopyDialog::rules_data()
{
    QTest::addColumn<AdPlatform>("source");
    QTest::addColumn<AdPlatform>("destination");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("meta") << AdPlatform::meta << AdPlatform::google
                          << "We’ll remap interests from Meta Ads to the closest keywords on Google Ads, then create a paused campaign.";
    QTest::newRow("google") << AdPlatform::google << AdPlatform::meta
                            << "We’ll remap keywords from Google Ads to the closest interests on Meta Ads, then create a paused campaign.";
    QTest::newRow("shopify") << AdPlatform::shopify << AdPlatform::meta
                             << "We’ll remap interests from Shopify to the closest interests on Meta Ads, then create a paused campaign.";
}

void TestCampaignCopyDialog::rules()
{
    QFETCH(AdPlatform, source);
    QFETCH(AdPlatform, destination);
    QFETCH(QString, sentence);
    QCOMPARE(defaultCopyDestination(source), destination);
    QCOMPARE(copyRemapSentence(source, destination), sentence);
    QCOMPARE(copyRemapSentence(AdPlatform::google, AdPlatform::tiktok),
             QStringLiteral("We’ll remap keywords from Google Ads to the closest interests on TikTok Ads, then create a paused campaign."));
    // Starts as true so that the check below proves copyErrorText() writes false, rather than
    // leaving the flag alone.
    bool authFailed = true;
    // A message of nothing but spaces counts as missing, so the text falls back to the error code
    // in brackets.
    QCOMPARE(copyErrorText(ServerFunctionError(QStringLiteral("internal"), QStringLiteral("  ")), destination, &authFailed),
             QStringLiteral("Copy failed (internal)."));
    QVERIFY(!authFailed);
    QCOMPARE(copyAdPlatforms().size(), 5);
    // Shopify can be a source, as the third row shows, but is not offered as a destination.
    QVERIFY(!copyAdPlatforms().contains(AdPlatform::shopify));
}

void TestCampaignCopyDialog::destinationChangeRenamesAndClearsAccount()
{
    DialogFixture f;
    f.link(AdPlatform::google, QStringLiteral("111"), false);
    QPointer<CopyCampaignDialog> d = f.open();
    QCOMPARE(d->destination(), AdPlatform::google);
    // The suggested name needs no wait, since it is built from the campaign's name and the
    // destination. The account below has to arrive from the server first.
    QCOMPARE(d->newName(), QStringLiteral("Spring (Google Ads)"));
    QTRY_COMPARE_WITH_TIMEOUT(d->accountId(), std::optional<QString>(QStringLiteral("111")), kWait);
    // A typed name is set first to show that changing the destination replaces it too, not just an
    // earlier suggestion.
    d->setNewName(QStringLiteral("My own name"));
    d->chooseDestination(AdPlatform::tiktok);
    QCOMPARE(d->newName(), QStringLiteral("Spring (TikTok Ads)"));
    // No TikTok account is linked, so the choice must become empty. Keeping 111 would send a
    // Google account id along with a TikTok destination.
    QCOMPARE(d->accountId(), std::nullopt);
    delete d;
}

void TestCampaignCopyDialog::accountChoice()
{
    DialogFixture f;
    // The expired account is linked first and also sorts first by id, so a dialog that simply took
    // the first entry would fail the check below.
    f.link(AdPlatform::google, QStringLiteral("expired-1"), true, QStringLiteral("Old"));
    f.link(AdPlatform::google, QStringLiteral("healthy-2"), false, QStringLiteral("Main"));
    QPointer<CopyCampaignDialog> d = f.open();
    // Both offered; the healthy one is chosen and no expiry line shows.
    QTRY_COMPARE_WITH_TIMEOUT(d->accountPicker()->items().size(), 2, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(d->accountId(), std::optional<QString>(QStringLiteral("healthy-2")), kWait);
    QCOMPARE(d->accountNotice(), QString());
    QVERIFY(d->openIntegrationsButton()->isHidden());
    QStringList labels;
    for (const BriskoSelectItem &item : d->accountPicker()->items())
        labels << item.label;
    // An expired account shows the reconnect hint after its name, where a healthy one shows its
    // account id.
    QVERIFY(labels.contains(QStringLiteral("Old · needs reconnect")));
    QVERIFY(labels.contains(QStringLiteral("Main · healthy-2")));
    delete d;

    // Only expired accounts: the line, the first of them, and "Open Integrations".
    DialogFixture g;
    // A fresh workspace is needed because the healthy account in the first one would be chosen
    // again.
    g.link(AdPlatform::google, QStringLiteral("expired-1"), true);
    d = g.open();
    QTRY_COMPARE_WITH_TIMEOUT(d->accountId(), std::optional<QString>(QStringLiteral("expired-1")), kWait);
    QCOMPARE(d->accountNotice(), QStringLiteral("Google Ads access expired. Reconnect in Integrations to re-authorize ad accounts."));
    QVERIFY(!d->openIntegrationsButton()->isHidden());
    QTest::mouseClick(d->openIntegrationsButton(), Qt::LeftButton);
    QCOMPARE(g.integrationsOpened, 1);
    delete d;
}

void TestCampaignCopyDialog::noAccountLinked()
{
    DialogFixture f;
    // Accounts on other platforms are linked so that the list is not empty. The notice must depend
    // on the destination's accounts, not on whether anything is linked.
    f.link(AdPlatform::tiktok, QStringLiteral("t1"), false);
    f.link(AdPlatform::shopify, QStringLiteral("shop.example.com"), false);
    QPointer<CopyCampaignDialog> d = f.open();
    // Before and after the list arrives, Google has no account.
    QCOMPARE(d->accountNotice(), QStringLiteral("No Google Ads account linked. Connect one in Integrations first."));
    settle();
    QVERIFY(d->accountPicker()->isHidden());
    // The missing account is caught before a call starts, which is why the dialog is not busy
    // straight after the click.
    QTest::mouseClick(d->copyButton(), Qt::LeftButton);
    QCOMPARE(d->errorText(), QStringLiteral("Select a destination ad account."));
    QVERIFY(!d->isBusy());
    delete d;
}

void TestCampaignCopyDialog::refusedOfflineShowsTheSentence()
{
    DialogFixture f;
    f.link(AdPlatform::google, QStringLiteral("111"), false);
    QPointer<CopyCampaignDialog> d = f.open();
    QSignalSpy finished(d.data(), &CopyCampaignDialog::finished);
    QTRY_VERIFY_WITH_TIMEOUT(d->accountId().has_value(), kWait);
    d->submit();
    // These three checks run with no wait after submit(), so the busy state and the disabled
    // buttons must be set before it returns. That blocks a second copy or a cancel while the first
    // call runs.
    QVERIFY(d->isBusy());
    QVERIFY(!d->cancelButton()->isEnabled());
    QVERIFY(!d->copyButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!d->isBusy(), kWait);
    QCOMPARE(d->errorText(), QString::fromUtf8(server::campaign_functions::hostedOnlyMessage()));
    QVERIFY(d->isOpen());
    // A refusal is not a result: the dialog stays open and emits nothing, so the user can try
    // again.
    QCOMPARE(finished.count(), 0);
    QCOMPARE(d->newName(), QStringLiteral("Spring (Google Ads)")); // the choices stay
    delete d;
}

void TestCampaignCopyDialog::failures_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("message trimmed") << "invalid-argument" << "  Name too long. " << "Name too long.";
    // The server's own text is replaced here, because a time-out does not tell whether the copy
    // was made. A plain retry could create a second campaign.
    QTest::newRow("time-out") << "deadline-exceeded" << "Timed out"
                              << "The copy is not confirmed: it may still finish on Google Ads. Check your campaigns before you try again.";
}

void TestCampaignCopyDialog::failures()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    DialogFixture f;
    f.link(AdPlatform::google, QStringLiteral("111"), false);
    f.failCopies(code, message);
    QPointer<CopyCampaignDialog> d = f.open();
    QTRY_VERIFY_WITH_TIMEOUT(d->accountId().has_value(), kWait);
    d->submit();
    QTRY_VERIFY_WITH_TIMEOUT(!d->isBusy(), kWait);
    QCOMPARE(d->errorText(), shown);
    QVERIFY(!d->authFailed());
    delete d;
}

void TestCampaignCopyDialog::copySucceedsWithTheReply()
{
    DialogFixture f;
    HostedCampaigns hosted(*f.serverDb, QStringLiteral("p1"));
    HostedCampaigns::Campaign source;
    // Must match the c1 in the campaign id that open() builds, so that the hosted copy finds its
    // source.
    source.externalId = QStringLiteral("c1");
    source.name = QStringLiteral("Spring");
    hosted.sync(source);
    hosted.playOn(f.server->registry());
    f.link(AdPlatform::google, QStringLiteral("111"), false);
    QPointer<CopyCampaignDialog> d = f.open();
    QSignalSpy finished(d.data(), &CopyCampaignDialog::finished);
    QTRY_VERIFY_WITH_TIMEOUT(d->accountId().has_value(), kWait);
    // A blank name is not refused by the dialog; the copy still goes through.
    d->setNewName(QStringLiteral("   "));
    d->submit();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kWait);
    // The signal's first argument is an optional map, and a successful copy fills it with the
    // server's reply.
    const auto reply = finished.at(0).at(0).value<std::optional<QVariantMap>>();
    QVERIFY(reply.has_value());
    QVERIFY(!reply->isEmpty());
    QCOMPARE(hosted.calls(), QStringList{QStringLiteral("copyCampaignAcrossPlatforms")});
    QTRY_VERIFY_WITH_TIMEOUT(d.isNull(), kWait); // the overlay deletes itself
}

void TestCampaignCopyDialog::closedMidCopyChangesNothing()
{
    DialogFixture f;
    f.link(AdPlatform::google, QStringLiteral("111"), false);
    bool answered = false;
    f.server->registry().add(QStringLiteral("copyCampaignAcrossPlatforms"), [&answered](const server::CallContext &call) -> QVariant {
        call.requireCaller();
        // Set before the throw, as nothing after it would run. The test waits for this flag to be
        // sure the server really answered after the dialog was gone.
        answered = true;
        throw server::FunctionError(QStringLiteral("internal"), QStringLiteral("late"));
    });
    QPointer<CopyCampaignDialog> d = f.open();
    QTRY_VERIFY_WITH_TIMEOUT(d->accountId().has_value(), kWait);
    d->submit();
    delete d; // the window closes while the server works
    QTRY_VERIFY_WITH_TIMEOUT(answered, kWait);
    // Gives the late error time to travel back. The point is that its arrival must not touch the
    // deleted dialog.
    settle();
    QVERIFY(d.isNull());
}

// Like every modal, the dialog dims the whole window (rails, header, panels), not the page it
// was opened from, and takes every click beside its card.
void TestCampaignCopyDialog::dimsTheWholeWindow()
{
    DialogFixture f;
    // Child widgets do not paint their own background unless autoFillBackground is on. With solid
    // white everywhere, a darker pixel can only come from the overlay.
    const auto white = [](QWidget *w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, Qt::white);
        w->setPalette(palette);
        w->setAutoFillBackground(true);
    };
    white(&f.host);
    auto *rail = new QWidget(&f.host); // beside the page, as the shell's rails are
    rail->setGeometry(0, 0, 200, 760);
    white(rail);
    rail->show();
    auto *page = new QWidget(&f.host);
    page->setGeometry(200, 0, 800, 760);
    white(page);
    page->show();
    Campaign campaign;
    campaign.id = QStringLiteral("meta_c1");
    campaign.name = QStringLiteral("Spring");
    campaign.platformId = QStringLiteral("meta");
    // The parent is the page, not the host, so covering the rail shows that the dialog finds its
    // way up to the whole window.
    QPointer<CopyCampaignDialog> dialog = new CopyCampaignDialog(page, {f.actions, f.integrations, {}}, QStringLiteral("p1"), campaign);
    dialog->open();
    QTRY_VERIFY(dialog->isVisible());
    const QImage shot = f.host.grab().toImage();
    // The first two points lie on the rail, where x is below 200, and the last two on the page.
    for (const QPoint at : {QPoint(20, 20), QPoint(100, 700), QPoint(260, 20), QPoint(980, 740)}) {
        QVERIFY2(!dialog->card()->geometry().contains(at), "a point beside the card");
        QVERIFY2(QColor(shot.pixel(at)).lightness() < 160, qPrintable(QStringLiteral("not dimmed at %1,%2").arg(at.x()).arg(at.y())));
        // childAt() returns the topmost child at the point, so getting the dialog rather than the
        // rail or page means that clicks there go to it.
        QCOMPARE(f.host.childAt(at), dialog.data());
    }
    dialog->dismiss();
    QTRY_VERIFY(!dialog);
}

QTEST_MAIN(TestCampaignCopyDialog)
#include "test_campaign_copy_dialog.moc"
