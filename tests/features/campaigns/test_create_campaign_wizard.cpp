/*
 * Drives the campaign creation sheet with Qt Test, mostly by key and mouse events on a shown host
 * widget, and checks the flow behind it and the manager's notice text as well. Tests that open a
 * sheet build a fixture with an in-process server, seed linked accounts there first, and then act
 * on the sheet's editors, rail, header and footer or straight on its flow. Results are read back
 * from the draft, the shown texts and the fixture's log of server calls. A linked account reaches
 * the draft asynchronously, so tests that publish from the sheet wait for it before they press the
 * button.
 */
#include "src/features/campaigns/screens/create_campaign_wizard.h"
#include "src/design/brisko_button.h"
#include "src/features/campaigns/screens/campaign_manager_controller.h"
#include "src/features/campaigns/screens/create_campaign_editors.h"
#include "src/features/campaigns/screens/create_campaign_parts.h"
#include "src/features/campaigns/screens/targeting_picker.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/features/campaigns/services/creative_service.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/widgets/ds/brisko_chips.h"
#include "src/widgets/ds/brisko_select.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/window_title_bar.h"

#include "server/function_error.h"
#include "server/workspace_server.h"

#include "src/core/async/release_on_worker.h"
#include "tests/core/async/pool_hold.h"
#include "tests/features/campaigns/campaign_workspace.h"
#include "tests/features/campaigns/hosted_campaigns.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {
// An upper bound in milliseconds, not a delay: the QTRY macros poll and go on as soon as the
// condition holds, so only a failing wait takes this long.
constexpr int kWizardWait = 15000;

// Types into a field as the user does (replacing what it holds).
void typeInto(BriskoTextField *field, const QString &text)
{
    // The events go to the inner line edit, since that is the widget that handles typing; the
    // field around it then reacts as it would to a user.
    QLineEdit *line = field->lineEdit();
    line->setFocus();
    line->selectAll();
    // keyClicks with an empty string sends no key at all and the old text would stay, so an empty
    // text is typed as one Backspace on the selection.
    if (text.isEmpty())
        QTest::keyClick(line, Qt::Key_Backspace);
    else
        QTest::keyClicks(line, text);
}

// Gives the same bytes on each call, so a test can put one copy in the draft and later compare
// another with what the server received.
PickedCreative png()
{
    return PickedCreative{QByteArray("\x89PNG-bytes"), QStringLiteral("square.png"), QStringLiteral("image/png"),
                          QStringLiteral("image"), 1080, 1080, {}};
}

// Builds the map shape the pickers put in a draft. The type key is left out when empty, not stored
// as an empty string: interests are built without it, locations with "country".
QVariantMap entry(const QString &id, const QString &name, const QString &type = {})
{
    QVariantMap m{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    if (!type.isEmpty())
        m.insert(QStringLiteral("type"), type);
    return m;
}

// Holds a signed-in workspace, the hosted campaign functions, the services and a host window.
// Members are destroyed in reverse order, so the host, and with it any sheet still parented to it,
// goes before the services the sheet was opened with. Keep the host declared below them.
struct WizardFixture : CampaignWorkspace {
    HostedCampaigns hosted{*serverDb, QStringLiteral("p1")};
    CampaignActionService actions{*fb};
    CreativeService creatives{*fb};
    IntegrationService integrations{*fb, *auth};
    QWidget host;
    QStringList notices;

    WizardFixture()
    {
        // The hosted functions are registered before a test body runs, so a handler a test adds
        // later under the same name takes the place of the hosted one.
        hosted.playOn(server->registry());
        host.resize(1280, 820);
        host.show();
    }

    // Writes a linked account straight into the server's store, as if it had been connected
    // earlier. Call it before open() so the account is there when the sheet asks for its list.
    void link(AdPlatform platform, const QString &accountId, bool expired, const QString &name = {})
    {
        Integration i;
        // The id joins platform and account, so two accounts of one platform get separate
        // documents, while linking the same pair again writes to the same one.
        i.id = toWire(platform) + u'_' + accountId;
        i.platform = platform;
        i.accountId = accountId;
        i.accountName = name;
        // An expired link is stored with the error status; the campaign editor shows such an
        // account with "needs reconnect".
        i.status = expired ? IntegrationStatus::error : IntegrationStatus::connected;
        i.connectedByUserId = memberUid;
        // The call order sets the age of the links: accountsAndPlatformChips links act_old before
        // act_9 and expects act_9 at the top of the list.
        i.connectedAt = QDateTime::currentDateTime();
        serverDb->doc(QStringLiteral("projects/p1/integrations/") + i.id).setNow(i.toMap());
    }

    // Opens a sheet as a child of the host. Callers keep it in a QPointer, because a closed sheet
    // is deleted later and the pointer then turns null. Without a platform the sheet starts on
    // Meta Ads.
    CreateCampaignWizard *open(std::optional<AdPlatform> platform = std::nullopt)
    {
        CreateCampaignServices services{actions, creatives, integrations};
        // Notices are collected in the fixture and not shown, so a test can compare their text.
        // The lambda holds the fixture's address and must not be called after the fixture is gone.
        services.notice = [this](QWidget *, const QString &text, int) { notices << text; };
        auto *wizard = new CreateCampaignWizard(&host, services, QStringLiteral("p1"), platform);
        wizard->open();
        return wizard;
    }

    // Replaces a server function with one that throws the given error for a signed-in caller. The
    // hosted version no longer runs, so these calls don't appear in hosted.calls().
    void fail(const char *function, const QString &code, const QString &message)
    {
        // The code and message are captured by value because the handler runs long after this
        // method has returned.
        server->registry().add(QLatin1String(function), [code, message](const server::CallContext &call) -> QVariant {
            call.requireCaller();
            throw server::FunctionError(code, message);
        });
    }
};

// Fills every ad set so that validation passes.
void fillAudiences(CreateCampaignFlow &flow)
{
    // Taken by reference so the draft itself changes. Only the ad sets present now are filled, so
    // add ad sets first and call this afterwards.
    for (AdSetDraft &set : flow.draft().adSets) {
        // Assignment replaces what was there, which leaves exactly one interest;
        // creationFailureKeepsTheDraft counts on that number.
        set.interests = {entry(QStringLiteral("6003"), QStringLiteral("Running"))};
        set.locations = {entry(QStringLiteral("DE"), QStringLiteral("Germany"), QStringLiteral("country"))};
    }
}

// The question open over the window, if any.
ConfirmDeleteDialog *openQuestion(QWidget *window)
{
    // findChildren searches the whole tree, so a question is found whether its parent is the host
    // or something deeper, such as the sheet.
    for (ConfirmDeleteDialog *question : window->findChildren<ConfirmDeleteDialog *>()) {
        // An answered dialog may still exist as a child until it is deleted, so existence alone
        // doesn't count as a question being asked.
        if (question->isOpen())
            return question;
    }
    return nullptr;
}

} // namespace

// A slot whose name ends in _data supplies the rows for the slot with the same name without that
// ending; Qt Test pairs them by name, so rename both together.
class TestCreateCampaignWizard : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and before each data row. The reset is static,
    // outside any fixture, so without it one test's state could carry over into the next.
    void init() { CampaignManagerController::forgetSyncTimes(); }
    void sheetWidth_data();
    void sheetWidth();
    void strayClicksAndKeysKeepTheDraft();
    void everyWayOutAsksBeforeTheDraftGoes_data();
    void everyWayOutAsksBeforeTheDraftGoes();
    void untouchedSheetClosesWithoutAsking();
    void windowButtonsStayInViewOverTheSheet();
    void accountsAndPlatformChips();
    void railOnGoogleAndMeta();
    void validationFocusesThePart();
    void tabWalksTheEditorBeforeTheRail();
    void campaignEditorWalksInReadingOrder();
    void createsAndPublishesOnTheHostedFixture();
    void publishing_data();
    void publishing();
    void creationFailureKeepsTheDraft_data();
    void creationFailureKeepsTheDraft();
    void closedMidSubmission();
    void closingFreesThePickedFileOnAWorker();
    void managerNotice_data();
    void managerNotice();
};

// At 700 the sheet takes the whole window. The other rows leave a strip beside it: 40 at 760, 100
// at 1000 and 320 at 1500.
void TestCreateCampaignWizard::sheetWidth_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("sheet");
    QTest::newRow("700") << 700 << 700;
    QTest::newRow("760") << 760 << 720;
    QTest::newRow("1000") << 1000 << 900;
    QTest::newRow("1500") << 1500 << 1180;
}

// The width is a plain function of the window's width, so no window is needed here; other tests
// use the same function to work out where the sheet comes to rest.
void TestCreateCampaignWizard::sheetWidth()
{
    QFETCH(int, window);
    QFETCH(int, sheet);
    QCOMPARE(wizardSheetWidth(window), sheet);
}

// The ways out of the sheet other than a creation.
enum class WayOut { clickBeside, escape, closeIcon, closeByTabAndReturn, windowClose };
// Lets the enum travel in a QVariant, which is how Qt Test carries a data column's values to
// QFETCH.
Q_DECLARE_METATYPE(WayOut)

void TestCreateCampaignWizard::strayClicksAndKeysKeepTheDraft()
{
    WizardFixture f;
    QPointer<CreateCampaignWizard> w = f.open();
    QSignalSpy finished(w.data(), &CreateCampaignWizard::finished);
    QCOMPARE(w->header()->eyebrowText(), QStringLiteral("Create · Meta Ads"));
    // A new draft has three rows: the campaign at 0, its ad set at 1 and that set's ad at 2.
    // Further ad sets add two rows each, so the second set is at 3 and its ad at 4.
    QCOMPARE(w->rail()->items().size(), 3);
    QCOMPARE(w->rail()->items().at(1)->row().title, QStringLiteral("Prospecting"));
    QCOMPARE(w->rail()->items().at(2)->row().title, QStringLiteral("Link ad"));
    // The sheet rests against the right edge, so its final x is the host's width less its own.
    // Waiting for that keeps the click at (10, 10) from being made while the sheet is still
    // moving.
    QTRY_COMPARE_WITH_TIMEOUT(w->sheet()->x(), f.host.width() - wizardSheetWidth(f.host.width()), kWizardWait);

    // Untouched, a click beside it and Escape leave it as it is, and ask nothing.
    QTest::mouseClick(w.data(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(w.data(), Qt::Key_Escape);
    settle();
    // The pointer is tested first because it is null once the sheet is deleted; isOpen() covers a
    // sheet that is closed but still exists.
    QVERIFY(w && w->isOpen());
    QVERIFY(!openQuestion(&f.host));

    // A new sheet opens on its first ad set, not on the campaign. The cast gives null for another
    // editor type, so the check after it stops the test before a null pointer is used.
    auto *audience = qobject_cast<AudienceEditor *>(w->currentEditor());
    QVERIFY(audience);
    typeInto(audience->nameField(), QStringLiteral("Runners half-typed"));
    const int built = w->editorsBuilt();
    // A keystroke shows in the header and the rail, and builds no editor.
    QCOMPARE(w->header()->titleText(), QStringLiteral("New campaign  ›  Runners half-typed"));
    QCOMPARE(w->rail()->items().at(1)->row().title, QStringLiteral("Runners half-typed"));
    QCOMPARE(w->editorsBuilt(), built);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(f.hosted.calls(), QStringList());

    // Back to an editor seen before: the same one, with what was typed.
    w->flow().focusCampaign();
    // The first ad set of a draft has the id as_1 and the next one as_2. Comparing pointers below
    // shows the editor was kept and not built again with the same text.
    w->flow().focusAdSet(QStringLiteral("as_1"));
    QCOMPARE(w->currentEditor(), audience);
    QCOMPARE(audience->nameField()->text(), QStringLiteral("Runners half-typed"));
}

void TestCreateCampaignWizard::everyWayOutAsksBeforeTheDraftGoes_data()
{
    // Each row is one way out, and the test takes it twice on the same sheet: once to keep the
    // draft and once to discard it.
    QTest::addColumn<WayOut>("way");
    QTest::newRow("a click beside") << WayOut::clickBeside;
    QTest::newRow("Escape") << WayOut::escape;
    QTest::newRow("the close icon") << WayOut::closeIcon;
    QTest::newRow("Tab to Close and Return") << WayOut::closeByTabAndReturn;
    QTest::newRow("the window's close") << WayOut::windowClose;
}

// With an ad set's name and the budget typed, each way out asks "Discard changes?": keeping leaves
// the sheet and both texts as they were, Discard closes it without a campaign.
// The sheet runs down the window's right side below the window's own buttons: they stay in view
// over the barrier, and maximise and minimise do their job while the half-built campaign stays.
void TestCreateCampaignWizard::windowButtonsStayInViewOverTheSheet()
{
    WizardFixture f;
    // The buttons are made before the sheet, and Qt stacks a later child above an earlier one. The
    // clicks below reach them only if the sheet leaves them on top.
    auto *buttons = new WindowButtons(32, &f.host);
    buttons->adjustSize();
    buttons->move(f.host.width() - buttons->width() - 8, 6);
    buttons->show();
    QPointer<CreateCampaignWizard> w = f.open();
    QTRY_COMPARE_WITH_TIMEOUT(w->sheet()->x(), f.host.width() - wizardSheetWidth(f.host.width()), kWizardWait);
    auto *audience = qobject_cast<AudienceEditor *>(w->currentEditor());
    QVERIFY(audience);
    typeInto(audience->nameField(), QStringLiteral("Runners"));
    // The buttons' rectangle is mapped to the host before the comparison with the sheet's
    // geometry, so both are measured from the window's top left corner.
    QVERIFY(!w->sheet()->geometry().intersects(QRect(buttons->mapTo(&f.host, QPoint(0, 0)), buttons->size())));

    // The click goes to the native window, not to the button, so Qt itself works out which widget
    // lies under that point. Sent to the button directly, it would arrive even if the barrier
    // covered it and the test would prove nothing.
    const auto press = [&](QWidget *button) {
        QTest::mouseClick(f.host.windowHandle(), Qt::LeftButton, {}, button->mapTo(&f.host, button->rect().center()));
        settle();
    };
    press(buttons->minimizeButton());
    // The window system may change the state some time after the click, so it is polled for and
    // not read at once.
    QTRY_VERIFY(f.host.isMinimized());
    QVERIFY(w && w->isOpen());
    QVERIFY(!openQuestion(&f.host));
    // The window is brought back before the next click, since a minimised window can't take one.
    // press() works out the button's position anew each time.
    f.host.showNormal();
    QTRY_VERIFY(!f.host.isMinimized());
    press(buttons->maximizeButton());
    QTRY_VERIFY(f.host.isMaximized());
    QVERIFY(w && w->isOpen());
    QVERIFY(!openQuestion(&f.host));
    QCOMPARE(audience->nameField()->text(), QStringLiteral("Runners"));
}

void TestCreateCampaignWizard::everyWayOutAsksBeforeTheDraftGoes()
{
    QFETCH(WayOut, way);
    WizardFixture f;
    QPointer<CreateCampaignWizard> w = f.open();
    // The spy is made before anything that could end the sheet, so a signal sent too early is
    // counted too.
    QSignalSpy finished(w.data(), &CreateCampaignWizard::finished);
    auto *audience = qobject_cast<AudienceEditor *>(w->currentEditor());
    QVERIFY(audience);
    // Two edits in two editors: the ad set's name is typed first and its editor is then left for
    // the campaign's. Keeping the draft has to preserve both, also the one no longer on view.
    typeInto(audience->nameField(), QStringLiteral("Runners"));
    w->flow().focusCampaign();
    auto *campaign = qobject_cast<CampaignEditor *>(w->currentEditor());
    QVERIFY(campaign);
    typeInto(campaign->budgetField(), QStringLiteral("75"));

    // Does the chosen way out once. It is a lambda because the same act is needed again after the
    // question was answered with Cancel.
    const auto act = [&] {
        switch (way) {
        case WayOut::clickBeside: QTest::mouseClick(w.data(), Qt::LeftButton, {}, QPoint(10, 10)); break;
        // Escape is sent to the field being typed in, so this row also shows that the field
        // doesn't swallow the key.
        case WayOut::escape: QTest::keyClick(campaign->budgetField()->lineEdit(), Qt::Key_Escape); break;
        case WayOut::closeIcon: QTest::mouseClick(w->header()->closeButton(), Qt::LeftButton); break;
        case WayOut::closeByTabAndReturn:
            // The footer's Close is where Tab from the editor's last field goes.
            w->footer()->closeButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(w->footer()->closeButton(), Qt::Key_Return);
            break;
        // This closes the host and not the sheet, so the close has to be held back until the
        // question is answered; the host must still be visible after Cancel.
        case WayOut::windowClose: f.host.close(); break;
        }
    };
    act();
    // Looked up without waiting: the question has to be open by the time the act returns.
    QPointer<ConfirmDeleteDialog> asked = openQuestion(&f.host);
    QVERIFY2(asked, "the draft went without a question");
    QTest::mouseClick(asked->cancelButton(), Qt::LeftButton);
    settle();
    QVERIFY(w && w->isOpen());
    QVERIFY(f.host.isVisible());
    QCOMPARE(finished.size(), 0);
    // The draft and the field are both checked, since either could be reset while the other still
    // shows the typed value.
    QCOMPARE(w->flow().draft().budgetText, QStringLiteral("75"));
    QCOMPARE(w->flow().draft().adSets.first().name(), QStringLiteral("Runners"));
    QCOMPARE(campaign->budgetField()->text(), QStringLiteral("75"));

    // Answering the question may leave the focus elsewhere, so it is put back in the budget field
    // to repeat Escape under the same conditions.
    if (way == WayOut::escape)
        campaign->budgetField()->lineEdit()->setFocus();
    act();
    asked = openQuestion(&f.host);
    QVERIFY(asked);
    QTest::mouseClick(asked->confirmButton(), Qt::LeftButton);
    QTRY_COMPARE(finished.size(), 1);
    // An empty optional is how the sheet reports that it ended without a campaign; a creation
    // delivers the result map here.
    QCOMPARE(finished.first().first().value<std::optional<QVariantMap>>(), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(!w, kWizardWait);
    // After Discard, the window's own close goes through and hides the host. The other ways out
    // end only the sheet.
    QCOMPARE(f.host.isVisible(), way != WayOut::windowClose);
    QCOMPARE(f.hosted.calls(), QStringList());
}

// Untouched, its close icon and Close end it at once.
void TestCreateCampaignWizard::untouchedSheetClosesWithoutAsking()
{
    WizardFixture f;
    QPointer<CreateCampaignWizard> w = f.open();
    QSignalSpy finished(w.data(), &CreateCampaignWizard::finished);
    w->flow().focusCampaign(); // moving between its parts changes nothing
    // click() runs the handlers before it returns, so the missing question and the single finished
    // signal can be checked at once. Only the deletion needs a wait.
    w->footer()->closeButton()->click();
    QVERIFY(!openQuestion(&f.host));
    QCOMPARE(finished.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!w, kWizardWait);
}

void TestCreateCampaignWizard::accountsAndPlatformChips()
{
    WizardFixture f;
    // An expired and a healthy Meta account, then a TikTok account that is expired only: the two
    // cases for the default choice. Google gets none, for the third case.
    f.link(AdPlatform::meta, QStringLiteral("act_old"), true, QStringLiteral("Old"));
    f.link(AdPlatform::meta, QStringLiteral("act_9"), false, QStringLiteral("Acme"));
    f.link(AdPlatform::tiktok, QStringLiteral("tt_1"), true, QStringLiteral("Shop"));
    QPointer<CreateCampaignWizard> w = f.open();
    // The healthy account becomes the one chosen even before the campaign editor is shown.
    QTRY_COMPARE_WITH_TIMEOUT(w->flow().draft().accountId, std::optional<QString>(QStringLiteral("act_9")), kWizardWait);
    // Written straight into the draft as a marker: clicking the chip of the platform already
    // chosen must not clear it.
    w->flow().draft().adSets[0].interests = {entry(QStringLiteral("1"), QStringLiteral("Yoga"))};
    w->flow().focusCampaign();
    auto *editor = qobject_cast<CampaignEditor *>(w->currentEditor());
    QVERIFY(editor);
    // Two of the three linked accounts: the list holds the current platform's accounts, expired
    // ones included, and leaves out TikTok's.
    QCOMPARE(editor->accountSelect()->items().size(), 2);
    // Newest first, as the list comes.
    QCOMPARE(editor->accountSelect()->items().at(0).label, QStringLiteral("Acme · act_9"));
    QVERIFY(editor->accountSelect()->items().at(1).label.endsWith(QStringLiteral(" · needs reconnect")));
    QCOMPARE(editor->accountSentence(), QString());

    // The chosen platform's chip keeps everything.
    editor->platformChips().at(0)->click();
    QCOMPARE(w->flow().draft().adSets[0].interests.size(), 1);
    QCOMPARE(w->flow().draft().accountId, std::optional<QString>(QStringLiteral("act_9")));
    QCOMPARE(w->currentEditor(), editor);

    // TikTok: only an expired account, chosen by default under the sentence.
    editor->platformChips().at(2)->click();
    // The chips stand in the order Meta, Google, TikTok, so index 2 is TikTok and index 1, used
    // further down, is Google.
    QCOMPARE(w->flow().draft().platform, AdPlatform::tiktok);
    QCOMPARE(w->flow().draft().adSets[0].nameText, QStringLiteral("Prospecting"));
    QTRY_COMPARE_WITH_TIMEOUT(w->flow().draft().accountId, std::optional<QString>(QStringLiteral("tt_1")), kWizardWait);
    // After a platform change the campaign editor is asked for again and the old pointer dropped,
    // since the change may have put another editor in its place.
    w->flow().focusCampaign();
    editor = qobject_cast<CampaignEditor *>(w->currentEditor());
    QCOMPARE(editor->accountSentence(), QStringLiteral("TikTok Ads access expired. Reconnect in Integrations to re-authorize ad accounts."));

    // Google: no account linked.
    editor->platformChips().at(1)->click();
    w->flow().focusCampaign();
    editor = qobject_cast<CampaignEditor *>(w->currentEditor());
    QCOMPARE(editor->accountSentence(), QStringLiteral("No Google Ads account linked. Connect one in Integrations."));
    // isHidden() tells whether the select itself was hidden, whatever the state of its parents, so
    // it doesn't pass just because something around it isn't showing.
    QVERIFY(editor->accountSelect()->isHidden());
    // Deletes the sheet directly, which asks nothing and sends it through none of its ways out.
    // The QPointer is null afterwards.
    delete w;
}

void TestCreateCampaignWizard::railOnGoogleAndMeta()
{
    WizardFixture f;
    QPointer<CreateCampaignWizard> w = f.open(AdPlatform::google);
    QCOMPARE(w->rail()->items().at(1)->row().title, QStringLiteral("Ad group 1"));
    auto *audience = qobject_cast<AudienceEditor *>(w->currentEditor());
    // On Google the duplicate button and the age field aren't built at all, so the accessors
    // return null; code that uses them must check first.
    QVERIFY(!audience->duplicateButton());
    QVERIFY(!audience->ageMinField());
    QCOMPARE(audience->audiencePicker()->options().keywordMode, true);
    QCOMPARE(w->rail()->addButton()->text(), QStringLiteral("Create ad group"));
    w->rail()->addButton()->click();
    // The button stays clickable on Google but answers with a notice, which the fixture has
    // collected. The draft must still hold its single ad group.
    QCOMPARE(f.notices, QStringList{QStringLiteral("Campaign on Google Ads supports one ad group in Brisko create for now.")});
    QCOMPARE(w->flow().draft().adSets.size(), 1);
    w->flow().duplicateAdSet(QStringLiteral("as_1")); // not offered on Google
    QCOMPARE(w->flow().draft().adSets.size(), 1);
    delete w;

    w = f.open(AdPlatform::meta);
    w->rail()->addButton()->click();
    QCOMPARE(w->rail()->items().at(3)->row().title, QStringLiteral("Ad set 2"));
    QVERIFY(w->rail()->items().at(3)->row().selected);
    // An ad is addressed by its ad set's id, as each set carries one ad. This is therefore row 4,
    // the one after the set's own row.
    w->flow().focusAd(QStringLiteral("as_2"));
    QVERIFY(qobject_cast<AdEditor *>(w->currentEditor()));
    QCOMPARE(w->header()->titleText(), QStringLiteral("New campaign  ›  Ad set 2"));
    QVERIFY(w->rail()->items().at(4)->row().selected);
    w->flow().draft().adSets[0].interests = {entry(QStringLiteral("1"), QStringLiteral("Yoga"))};
    // The draft was changed directly, so the flow is told by hand before the rail is read.
    w->flow().touched();
    QVERIFY(!w->rail()->items().at(1)->row().complete); // interests without locations

    // Twenty ad sets: one row each for the set and its ad, in order down the rail.
    for (int i = 0; i < 18; ++i)
        w->flow().addAdSet();
    // Two ad sets from before and 18 new ones make 20, and 1 + 20 × 2 = 41 rows. The last set is
    // at index 39 and its ad at 40.
    QCOMPARE(w->rail()->items().size(), 41);
    QCOMPARE(w->rail()->items().last()->row().kind, WizardTreeRow::Kind::ad);
    // Rows get their positions when the layout runs, which may be after they were added, so the
    // order of their y values is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(w->rail()->items().at(40)->y() > w->rail()->items().at(39)->y()
                                 && w->rail()->items().at(1)->y() > w->rail()->items().at(0)->y(),
                             kWizardWait);
    // Counted before the typing, so an equal count afterwards shows that the keystrokes only
    // updated the row and built no editor.
    const int built = w->editorsBuilt();
    // The ad set added last is the current one, so its editor is open and its title is the one
    // that changes at index 39.
    typeInto(qobject_cast<AudienceEditor *>(w->currentEditor())->nameField(), QStringLiteral("Last one"));
    QCOMPARE(w->rail()->items().at(39)->row().title, QStringLiteral("Last one"));
    QCOMPARE(w->editorsBuilt(), built);
    delete w;
}

void TestCreateCampaignWizard::validationFocusesThePart()
{
    WizardFixture f;
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // focus checks below depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(&f.host));
    f.link(AdPlatform::meta, QStringLiteral("act_1"), false, QStringLiteral("Acme"));
    QPointer<CreateCampaignWizard> w = f.open();
    QTRY_VERIFY_WITH_TIMEOUT(w->flow().draft().accountId.has_value(), kWizardWait);
    // Clears the budget in the draft while the ad set's editor is on view. Publishing has to
    // notice the missing budget and switch to the campaign's editor by itself.
    w->flow().draft().budgetText.clear();
    w->footer()->publishButton()->click();
    QCOMPARE(w->errorText(), QStringLiteral("Enter a positive budget."));
    auto *campaign = qobject_cast<CampaignEditor *>(w->currentEditor());
    QVERIFY(campaign);
    // The keyboard is on the field the sentence is about.
    QTRY_COMPARE(QApplication::focusWidget(), campaign->budgetField()->editor());
    typeInto(campaign->budgetField(), QStringLiteral("25"));
    w->footer()->publishButton()->click();
    // The draft lacked interests from the start, but the budget was reported alone. One problem is
    // shown at a time, and the next comes up once the first is mended.
    QCOMPARE(w->errorText(), QStringLiteral("Add at least one interest on “Prospecting”."));
    auto *audience = qobject_cast<AudienceEditor *>(w->currentEditor());
    QVERIFY(audience);
    // QCOMPARE needs both sides to have the same type, hence the cast from the line edit to
    // QWidget.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(audience->audiencePicker()->searchField()->lineEdit()));
    w->flow().focusCampaign(); // a focus change clears the sentence
    QCOMPARE(w->errorText(), QString());
    // Both publish attempts were stopped by validation, before a server function was called.
    QCOMPARE(f.hosted.calls(), QStringList());
    delete w;
}

// Tab from the ad set's name walks the rest of its editor first, then the footer, the header and
// the structure rail beside the editor (never a rail row between two fields), and Shift+Tab walks
// the same way back.
// The campaign's fields by Tab in the order they read: along a row left to right (the budget,
// then its type), then the rows below (the currency last).
void TestCreateCampaignWizard::campaignEditorWalksInReadingOrder()
{
    WizardFixture f;
    QVERIFY(QTest::qWaitForWindowActive(&f.host));
    QPointer<CreateCampaignWizard> w = f.open();
    w->flow().focusCampaign();
    auto *editor = qobject_cast<CampaignEditor *>(w->currentEditor());
    QVERIFY(editor);
    QTRY_VERIFY(editor->isVisible());
    QWidget *first = editor->nameField()->editor();
    first->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), first);
    QList<QWidget *> walked{first};
    // The walk ends when Tab leaves the editor. The limit of 20 only keeps the loop finite if it
    // never does.
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (!editor->isAncestorOf(QApplication::focusWidget()))
            break;
        walked << QApplication::focusWidget();
    }
    // Makes sure the walk got past the name. If Tab left the editor at once, the list would hold
    // one field and the loop below would have nothing to compare.
    QVERIFY(walked.contains(editor->budgetField()->editor()));
    for (qsizetype i = 1; i < walked.size(); ++i) {
        const QRect from(walked.at(i - 1)->mapTo(editor, QPoint()), walked.at(i - 1)->size());
        const QRect to(walked.at(i)->mapTo(editor, QPoint()), walked.at(i)->size());
        // Two fields share a row when their vertical spans overlap. A field from 100 to 131 and
        // one from 104 to 125 do, so the second must start further right; a field starting at 150
        // doesn't, and passes because 150 lies below 131.
        const bool sameRow = to.top() <= from.bottom() && from.top() <= to.bottom();
        QVERIFY2(sameRow ? to.left() > from.left() : to.top() > from.bottom(),
                 qPrintable(QString::number(i) + QStringLiteral(": ") + QString::fromLatin1(walked.at(i)->metaObject()->className())));
    }
    delete w;
}

void TestCreateCampaignWizard::tabWalksTheEditorBeforeTheRail()
{
    WizardFixture f;
    // Resized before the sheet opens, since the resting position checked below is worked out from
    // the host's current width.
    f.host.resize(940, 620);
    QVERIFY(QTest::qWaitForWindowActive(&f.host));
    QPointer<CreateCampaignWizard> w = f.open();
    auto *audience = qobject_cast<AudienceEditor *>(w->currentEditor());
    QVERIFY(audience);
    QTRY_COMPARE_WITH_TIMEOUT(w->sheet()->x(), f.host.width() - wizardSheetWidth(f.host.width()), kWizardWait);
    QWidget *name = audience->nameField()->lineEdit();
    name->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), name);

    // The order of this list is the order expected of Tab: a part's index is what the walk is
    // compared by.
    const QList<const QWidget *> parts{audience, w->footer(), w->header(), w->rail()};
    // Gives the index of the part a widget belongs to, or -1 for one outside all four. As the
    // comparison starts from 0, a stop outside the sheet's parts fails it.
    const auto partOf = [&parts](const QWidget *stop) {
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (parts.at(i) == stop || parts.at(i)->isAncestorOf(stop))
                return int(i);
        }
        return -1;
    };
    // Presses the key until the focus is back on the name and records each stop, with the name
    // once at the front. The 200 presses are a limit for a walk that never comes back.
    const auto walk = [&](Qt::Key key) {
        QList<QWidget *> walked{QApplication::focusWidget()};
        for (int i = 0; i < 200; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            if (QApplication::focusWidget() == name)
                break;
            walked << QApplication::focusWidget();
        }
        return walked;
    };
    const QList<QWidget *> forward = walk(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), name); // round the sheet and back
    // Round the sheet from the editor's first control (the name need not be its first).
    QList<QWidget *> round = forward;
    // Finds the stop in the editor whose predecessor isn't in it; the modulo makes the last stop
    // the predecessor of the first. With the walk name, b, footer, header, rail, a, where a and b
    // are in the editor, that is a, and the list becomes a, name, b, footer, header, rail.
    for (qsizetype i = 0; i < forward.size(); ++i) {
        if (partOf(forward.at(i)) == 0 && partOf(forward.at((i + forward.size() - 1) % forward.size())) != 0) {
            round = forward.mid(i) + forward.mid(0, i);
            break;
        }
    }
    // The part index may stay or rise but never fall, so a stop on the rail between two of the
    // editor's fields fails at the second field.
    int part = 0;
    for (QWidget *stop : round) {
        const int at = partOf(stop);
        QVERIFY2(at >= part, qPrintable(QStringLiteral("%1 in part %2 after part %3").arg(QString::fromLatin1(stop->metaObject()->className())).arg(at).arg(part)));
        part = at;
    }
    QCOMPARE(part, int(parts.size()) - 1); // the rail is reached, last
    QVERIFY(partOf(forward.at(1)) == 0); // the editor's next field follows the name

    QList<QWidget *> backward = walk(Qt::Key_Backtab);
    // Walking back gives the name first and the rest in reverse. With forward n, a, b, c the
    // backward walk is n, c, b, a, and turning round all but the first entry makes the two lists
    // equal.
    std::reverse(backward.begin() + 1, backward.end());
    QCOMPARE(backward, forward);
    delete w;
}

void TestCreateCampaignWizard::createsAndPublishesOnTheHostedFixture()
{
    WizardFixture f;
    f.link(AdPlatform::meta, QStringLiteral("act_1"), false, QStringLiteral("Acme"));
    QPointer<CreateCampaignWizard> w = f.open();
    QSignalSpy finished(w.data(), &CreateCampaignWizard::finished);
    QTRY_VERIFY_WITH_TIMEOUT(w->flow().draft().accountId.has_value(), kWizardWait);

    // The audience through the real search.
    auto *audience = qobject_cast<AudienceEditor *>(w->currentEditor());
    typeInto(audience->audiencePicker()->searchField(), QStringLiteral("ru"));
    // The search counts as running straight after the typing, before any result has arrived.
    QVERIFY(audience->audiencePicker()->isSearching());
    QTRY_COMPARE_WITH_TIMEOUT(audience->audiencePicker()->results().size(), 2, kWizardWait);
    // toggle() on a result not yet chosen adds it to the draft, as the check on the first
    // interest's name shows.
    audience->audiencePicker()->toggle(audience->audiencePicker()->results().first());
    typeInto(audience->locationPicker()->searchField(), QStringLiteral("Berlin"));
    QTRY_COMPARE_WITH_TIMEOUT(audience->locationPicker()->results().size(), 2, kWizardWait);
    audience->locationPicker()->toggle(audience->locationPicker()->results().first());
    QCOMPARE(w->flow().draft().adSets[0].interests.first().value(QStringLiteral("name")).toString(), QStringLiteral("ru"));
    QVERIFY(w->rail()->items().at(1)->row().complete);

    // A reference into the draft's list of ad sets: don't add or remove ad sets while it is in
    // use.
    AdCreativeDraft &creative = w->flow().draft().adSets[0].creative;
    creative.file = png();
    creative.destinationId = QStringLiteral("page-1");
    creative.headline = QStringLiteral("Run further");
    // Each status lasts only until the next step, so they are gathered as the flow reports changes
    // and compared at the end. Repeats are dropped because several changes can come under one
    // text.
    QStringList statuses;
    connect(&w->flow(), &CreateCampaignFlow::changed, this, [&] {
        if (w && !w->footer()->statusText().isEmpty() && !statuses.contains(w->footer()->statusText()))
            statuses << w->footer()->statusText();
    });
    w->footer()->publishButton()->click();
    QVERIFY(w->flow().busy());
    QVERIFY(!w->footer()->closeButton()->isEnabled());
    QVERIFY(!w->footer()->publishButton()->isEnabled());
    QVERIFY(!w->header()->closeButton()->isEnabled());
    // While a submission runs, a request to close is ignored without a question; the finished
    // signal still arrives once, with the campaign.
    w->requestClose(); // nothing while busy
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWizardWait);
    const QVariantMap result = finished.first().first().value<std::optional<QVariantMap>>().value();
    QCOMPARE(result.value(QStringLiteral("platform")).toString(), QStringLiteral("meta"));
    QVERIFY(!result.contains(QStringLiteral("adWarnings")));
    // The two searches are the interest's and the location's. Then come the campaign, the file and
    // the ad, in that order, as the upload and the ad come after a campaign that exists.
    QCOMPARE(f.hosted.calls(), (QStringList{QStringLiteral("searchCampaignTargeting"), QStringLiteral("searchCampaignTargeting"),
                                            QStringLiteral("createCampaignFromManager"), QStringLiteral("uploadAdCreative"),
                                            QStringLiteral("publishAdFromManager")}));
    QCOMPARE(f.hosted.lastUpload(), png().bytes);
    QCOMPARE(statuses, (QStringList{QStringLiteral("Creating the campaign…"), QStringLiteral("Uploading creative for “Prospecting” (1/1)…"),
                                    QStringLiteral("Publishing “Link ad” paused (1/1)…")}));
    // The campaign and its paused ad are in the project, as the sync writes them.
    const QString campaignDoc = result.value(QStringLiteral("documentId")).toString();
    // Read from the server's store and not through the client, so this checks what was really
    // written.
    const auto ads = f.serverDb->collection(QStringLiteral("projects/p1/campaigns/") + campaignDoc + QStringLiteral("/ads")).getNow();
    QCOMPARE(ads.size(), 1);
    QCOMPARE(ads.docs().first().data().value(QStringLiteral("name")).toString(), QStringLiteral("Link ad"));
    QCOMPARE(ads.docs().first().data().value(QStringLiteral("status")).toString(), QStringLiteral("paused"));
    QTRY_VERIFY_WITH_TIMEOUT(!w, kWizardWait);
}

void TestCreateCampaignWizard::publishing_data()
{
    // The broken column picks the server function to replace: none, a creation that returns no ad
    // set ids, or an upload that refuses the file.
    QTest::addColumn<AdPlatform>("platform");
    QTest::addColumn<QString>("broken"); // "", "ids", "upload"
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("warnings");
    const QString create = QStringLiteral("createCampaignFromManager");
    const QString upload = QStringLiteral("uploadAdCreative");
    const QString publish = QStringLiteral("publishAdFromManager");
    QTest::newRow("first and third of three") << AdPlatform::meta << "" << QStringList{create, upload, publish, upload, publish} << QStringList{};
    // The expected calls are left empty here because the test doesn't compare them: the replaced
    // creation isn't recorded by the hosted fixture.
    QTest::newRow("no ids returned") << AdPlatform::meta << "ids" << QStringList{}
                                     << QStringList{QStringLiteral("“Prospecting” was created but Meta Ads did not return its id, so its ad was not published."),
                                                    QStringLiteral("“Ad set 3” was created but Meta Ads did not return its id, so its ad was not published.")};
    QTest::newRow("failed upload is a warning")
        << AdPlatform::meta << "upload" << QStringList{create} // the refusing upload is not the fixture's
        << QStringList{QStringLiteral("“Link ad” was not published: The platform refused the file."),
                       QStringLiteral("“Ad set 3 ad” was not published: The platform refused the file.")};
    // A text ad has no file, so the ad is published right after the creation with no upload
    // between them.
    QTest::newRow("google text ad without asset") << AdPlatform::google << "" << QStringList{create, publish} << QStringList{};
}

void TestCreateCampaignWizard::publishing()
{
    QFETCH(AdPlatform, platform);
    QFETCH(QString, broken);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, warnings);
    WizardFixture f;
    if (broken == QLatin1String("ids")) {
        // The reply names a campaign but has no ad sets, so there is no id to publish an ad under.
        // The campaign still counts as created, and each ad with a file turns into a warning.
        f.server->registry().add(QStringLiteral("createCampaignFromManager"), [](const server::CallContext &call) -> QVariant {
            call.requireCaller();
            return QVariantMap{{QStringLiteral("platform"), QStringLiteral("meta")}, {QStringLiteral("campaignId"), QStringLiteral("c9")}};
        });
    } else if (broken == QLatin1String("upload")) {
        f.fail("uploadAdCreative", QStringLiteral("invalid-argument"), QStringLiteral("The platform refused the file."));
    }
    // The flow runs here without a sheet, so no account is picked for it and the draft's account
    // is set by hand.
    CreateCampaignFlow flow({f.actions, f.creatives, {}}, QStringLiteral("p1"), platform);
    flow.draft().accountId = QStringLiteral("act_1");
    if (platform == AdPlatform::meta) {
        flow.addAdSet();
        flow.addAdSet();
        // Three ad sets, with files on the first and third only. The second gets no ad, which
        // shows that ads are matched to ad sets by position and not by counting the ads.
        flow.draft().adSets[0].creative.file = png();
        flow.draft().adSets[2].creative.file = png();
        // A name of spaces counts as blank, so this ad is published as "Ad set 3 ad".
        flow.draft().adSets[2].adNameText = QStringLiteral("  ");
    } else {
        flow.draft().adSets[0].creative.format = QStringLiteral("text");
        flow.draft().adSets[0].creative.headlines = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    }
    // Has to come after the ad sets are added, or the new ones would be without an audience.
    fillAudiences(flow);
    QSignalSpy created(&flow, &CreateCampaignFlow::created);
    QStringList statuses;
    connect(&flow, &CreateCampaignFlow::changed, this, [&] {
        // Only the texts with a count such as "(1/2)" contain a slash, so "Creating the campaign…"
        // is left out of this list.
        if (flow.status().contains(u'/') && !statuses.contains(flow.status()))
            statuses << flow.status();
    });
    flow.submit();
    QTRY_COMPARE_WITH_TIMEOUT(created.size(), 1, kWizardWait);
    const QVariantMap result = created.first().first().toMap();
    // A result without the adWarnings key gives an empty list here, which is what the rows without
    // warnings expect.
    QCOMPARE(result.value(QStringLiteral("adWarnings")).toStringList(), warnings);
    if (broken != QLatin1String("ids"))
        QCOMPARE(f.hosted.calls(), calls);
    if (platform == AdPlatform::meta && broken.isEmpty()) {
        // The ads go to the first and third ad sets' ids, by position; a blank ad name reads "<ad set> ad".
        const QVariantList sets = result.value(QStringLiteral("adSets")).toList();
        const QString campaignDoc = result.value(QStringLiteral("documentId")).toString();
        const auto ads = f.serverDb->collection(QStringLiteral("projects/p1/campaigns/") + campaignDoc + QStringLiteral("/ads")).getNow();
        QStringList placed;
        for (const auto &doc : ads.docs())
            placed << doc.data().value(QStringLiteral("adGroupId")).toString() + u':' + doc.data().value(QStringLiteral("name")).toString();
        // The store's order need not be the order of publishing, so the entries are sorted. The
        // expected list isn't, so the comparison relies on the first ad set's id sorting before
        // the third's.
        placed.sort();
        QCOMPARE(placed, (QStringList{sets.at(0).toMap().value(QStringLiteral("id")).toString() + QStringLiteral(":Link ad"),
                                      sets.at(2).toMap().value(QStringLiteral("id")).toString() + QStringLiteral(":Ad set 3 ad")}));
        QCOMPARE(statuses, (QStringList{QStringLiteral("Uploading creative for “Prospecting” (1/2)…"),
                                        QStringLiteral("Publishing “Link ad” paused (1/2)…"),
                                        QStringLiteral("Uploading creative for “Ad set 3” (2/2)…"),
                                        QStringLiteral("Publishing “Ad set 3 ad” paused (2/2)…")}));
    }
    QVERIFY(!flow.busy());
}

void TestCreateCampaignWizard::creationFailureKeepsTheDraft_data()
{
    // A refusal is shown in the server's own words. A timeout isn't, because the campaign may
    // exist all the same and publishing again could create a second one.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("refused") << "invalid-argument" << "Budget below the platform minimum." << "Budget below the platform minimum.";
    QTest::newRow("timed out: may exist")
        << "deadline-exceeded" << "createCampaignFromManager timed out"
        << "The campaign is not confirmed: it may have been created on Meta Ads. Check the campaign manager before you publish again.";
}

void TestCreateCampaignWizard::creationFailureKeepsTheDraft()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, sentence);
    WizardFixture f;
    f.fail("createCampaignFromManager", code, message);
    // Without an account and filled audiences, validation would stop the submission before it
    // reached the failing function.
    f.link(AdPlatform::meta, QStringLiteral("act_1"), false);
    QPointer<CreateCampaignWizard> w = f.open();
    QTRY_VERIFY_WITH_TIMEOUT(w->flow().draft().accountId.has_value(), kWizardWait);
    fillAudiences(w->flow());
    w->flow().draft().name = QStringLiteral("Spring");
    w->footer()->publishButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w->flow().busy(), kWizardWait);
    QCOMPARE(w->errorText(), sentence);
    // The progress text is cleared and the button enabled again, so the user can correct the draft
    // and publish once more from the same sheet.
    QCOMPARE(w->footer()->statusText(), QString());
    QVERIFY(w->footer()->publishButton()->isEnabled());
    QCOMPARE(w->flow().draft().name, QStringLiteral("Spring"));
    QCOMPARE(w->flow().draft().adSets[0].interests.size(), 1);
    QVERIFY(w->isOpen());
    delete w;
}

void TestCreateCampaignWizard::closedMidSubmission()
{
    WizardFixture f;
    f.link(AdPlatform::meta, QStringLiteral("act_1"), false);
    QPointer<CreateCampaignWizard> w = f.open();
    QTRY_VERIFY_WITH_TIMEOUT(w->flow().draft().accountId.has_value(), kWizardWait);
    fillAudiences(w->flow());
    // With a file in place an upload would normally follow the creation, so its absence at the end
    // means something.
    w->flow().draft().adSets[0].creative.file = png();
    w->footer()->publishButton()->click();
    QVERIFY(w->flow().busy());
    // Deleted outright because requestClose() does nothing while the flow is busy.
    delete w; // the window goes while the creation is in flight
    // The creation finishes on the server; nothing is uploaded or published for a sheet that is gone.
    QTRY_VERIFY_WITH_TIMEOUT(f.hosted.calls().contains(QStringLiteral("createCampaignFromManager")), kWizardWait);
    // Lets pending work run, so that an upload started by mistake would show up in the log
    // compared below.
    settle();
    settle();
    QCOMPARE(f.hosted.calls(), QStringList{QStringLiteral("createCampaignFromManager")});
}

// "Close" lets go of a picked video's bytes on a worker, with no copy made: while the pool is
// held, the test's reference is not the last one.
void TestCreateCampaignWizard::closingFreesThePickedFileOnAWorker()
{
    WizardFixture f;
    QPointer<CreateCampaignWizard> w = f.open();
    // QByteArray shares its data: assigning it to the clip adds a reference and copies nothing.
    // That lets the test's own copy tell whether someone else still holds the bytes.
    const QByteArray video(4 * 1024 * 1024, 'v');
    PickedCreative clip;
    clip.bytes = video;
    clip.format = QStringLiteral("video");
    // Moved, so that the local clip keeps no reference and the test's and the draft's are the only
    // two.
    w->flow().draft().adSets[0].creative.file = std::move(clip);
    // The pool has to be held before the close. Otherwise a worker could drop the bytes before the
    // first check and the test would pass or fail by chance.
    PoolHold hold(releasePool());
    w->requestClose();
    QTRY_VERIFY_WITH_TIMEOUT(!w, kWizardWait);
    // The sheet is gone but the bytes are still shared, so the last step of letting go is waiting
    // for the held pool. Had the sheet dropped them on its own thread, the test's reference would
    // be the only one by now.
    QVERIFY(!video.isDetached());
    hold.release();
    // Once the worker has dropped its reference, the test holds the only one and isDetached()
    // becomes true.
    QTRY_VERIFY(video.isDetached());
}

void TestCreateCampaignWizard::managerNotice_data()
{
    QTest::addColumn<QVariantMap>("result");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("warned");
    QTest::newRow("platform") << QVariantMap{{QStringLiteral("platform"), QStringLiteral("meta")}}
                              << "Campaign created paused on meta. Syncing…" << false;
    QTest::newRow("no platform") << QVariantMap{{QStringLiteral("status"), QStringLiteral("completed")}}
                                 << "Campaign created paused. Syncing…" << false;
    // The list has two entries but one is empty. Empty warnings aren't counted, so the text speaks
    // of a single ad and adds only the line "A".
    QTest::newRow("one warning") << QVariantMap{{QStringLiteral("adWarnings"), QStringList{QStringLiteral("A"), QString()}}}
                                 << "Campaign created paused, but the ad was not published.\nA" << true;
    QTest::newRow("two warnings") << QVariantMap{{QStringLiteral("adWarnings"), QStringList{QStringLiteral("A"), QStringLiteral("B")}}}
                                  << "Campaign created paused, but 2 ads were not published.\nA\nB" << true;
}

void TestCreateCampaignWizard::managerNotice()
{
    QFETCH(QVariantMap, result);
    QFETCH(QString, text);
    QFETCH(bool, warned);
    // Starts as the opposite of the expected value, so the test passes only if createdNotice()
    // really writes the flag, for false as well as for true.
    bool withWarnings = !warned;
    QCOMPARE(CampaignManagerController::createdNotice(result, &withWarnings), text);
    QCOMPARE(withWarnings, warned);
}

// Provides main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is declared in a .cpp and not in a header.
QTEST_MAIN(TestCreateCampaignWizard)
#include "test_create_campaign_wizard.moc"
