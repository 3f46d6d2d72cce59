/*
 * Drives the wizard that adds studio creatives to ad campaigns, from picking ad sets through the
 * ad's texts to the publish run, using real widgets against a local server. DialogFixture holds
 * the services and the host window; HostedCampaigns writes campaigns into the server's database,
 * and the wizard's AddToCampaignsState loads them from there. A test that picks ad sets writes its
 * campaigns first, opens the wizard, waits for the load to be done, toggles campaigns or ad sets
 * and then moves to the Ad step. Input goes in as clicks and keys or straight through the state,
 * and results are read from both sides. Loads and relayouts arrive in later turns of the event
 * loop, hence the QTRY waits between steps.
 */
#include "tests/features/campaigns/hosted_campaigns.h"
#include "tests/features/studio/studio_contrast.h"
#include "tests/features/studio/studio_test_text.h"
#include "tests/features/studio/studio_workspace.h"

#include "src/core/text/bidi_isolate.h"
#include "src/core/net/safe_url.h"
#include "src/design/brisko_button.h"
#include "src/design/theme/app_theme.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/campaigns/services/creative_service.h"
#include "src/features/campaigns/screens/tiktok_identity_dialog.h"
#include "src/features/studio/publish/add_to_campaigns_dialog.h"
#include "src/features/studio/publish/add_to_campaigns_steps.h"
#include "src/features/studio/publish/studio_creative_options.h"
#include "src/features/studio/widgets/studio_tap.h"
#include "src/features/studio/widgets/studio_palette.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/brisko_select.h"
#include "src/widgets/ds/confirm_delete_dialog.h"
#include "src/widgets/ds/brisko_text_field.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/thumbnail_loader.h"

#include "server/file_store.h"
#include "server/function_registry.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {
// Milliseconds for waits that hang on the server's answers or a publish run. Plain QTRY macros
// keep Qt Test's default of five seconds, which is meant for changes inside the window.
constexpr int kDialogWait = 30000;

// The studio workspace with campaigns synchronised as the hosted service does, and the local
// server answering the ad-platform functions with its refusals (as offline).
struct DialogFixture : StudioWorkspace {
    // Both services work on the base class's fb, which is constructed before them. The host comes
    // after them, so it is destroyed first and takes a wizard left open by a failed test with it
    // while the services still exist.
    CampaignService campaigns{*fb};
    CreativeService creatives{*fb};
    QWidget host;
    QStringList identityDialogs;

    DialogFixture()
    {
        // safe_url keeps this origin outside the fixture, so the destructor puts back an empty one
        // and the next fixture sets the origin of its own server.
        safe_url::setWorkspaceOrigin(QUrl(server->origin()));
        host.resize(1280, 820);
        // Shown before a wizard opens: a child widget reports isVisible() only while its window is
        // visible, and many waits here ask for that.
        host.show();
    }
    ~DialogFixture() { safe_url::setWorkspaceOrigin(QUrl()); }

    // Hands out plain pointers into the fixture, so the fixture must outlive each wizard opened
    // with them. The TikTok identity callback stays unset; the one test that needs it fills it in.
    AddToCampaignsServices services()
    {
        AddToCampaignsServices out;
        out.studio = service.get();
        out.campaigns = &campaigns;
        out.creatives = &creatives;
        out.projectId = s("p1");
        out.cta = s("Shop now");
        return out;
    }

    StudioAdCreative creative()
    {
        // Each call adds a run of its own to project p1, then reads the stored document back
        // through StudioJob::fromMap, so the job has the shape the server keeps.
        const QString id = addRun(s("p1"), s("o1"), {1080, 1080});
        StudioAdCreative c;
        c.job = StudioJob::fromMap(id, serverDb->doc(s("studio_jobs/") + id).getNow().data());
        // Set on this copy, not in the database. The ad's suggested name comes from it:
        // frameAndWhere expects the first six of its twelve words, "Linen shirt on a sunny
        // terrace".
        c.job.prompt = s("Linen shirt on a sunny terrace with lemons and a blue door");
        // Needs a run with at least one output, since first() on an empty list is not allowed.
        c.output = c.job.outputs.first();
        return c;
    }

    // "Summer sale" on Meta with `adSets` active ad sets ("Set 1", "Set 2" ...), synchronised.
    void syncSummerSale(int adSets)
    {
        // Ad set ids follow the index: syncSummerSale(2) writes "101" and "102" under campaign
        // "100". Call it before the wait for the load, or allCampaigns() has nothing to give.
        HostedCampaigns hosted(*serverDb, s("p1"));
        HostedCampaigns::Campaign c;
        c.externalId = s("100");
        c.name = s("Summer sale");
        for (int i = 1; i <= adSets; ++i)
            c.adSets << HostedCampaigns::AdSet{QStringLiteral("10%1").arg(i), QStringLiteral("Set %1").arg(i), s("active"), {}, {}, {}};
        hosted.sync(c);
    }

    AddToCampaignsDialog *open(QList<StudioAdCreative> list)
    {
        // The wizard is a child of the host and goes away by itself once closed. Callers keep it
        // in a QPointer, which turns null then, or delete it at the end of the test.
        auto *dialog = new AddToCampaignsDialog(&host, services(), std::move(list));
        dialog->open();
        return dialog;
    }
};

void tap(StudioTap *button)
{
    // A failing QVERIFY leaves this helper but not the test that called it; the null check keeps
    // the next line from using a missing button.
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// Presses the footer's button once the footer shows it (the view follows the state a turn later).
void press(AddToCampaignsDialog *dialog, const QString &label)
{
    // Asks for the button again on each try and once more for the tap, because the footer is made
    // anew as the state changes. On a timeout the message lists the texts the footer did show.
    QTRY_VERIFY2(dialog->footerButton(label), qPrintable(dialog->footerTexts().join(u'|')));
    tap(dialog->footerButton(label));
}

// The wizard for one creative on its Ad step, with the one ad set of "Summer sale" picked.
void openOnTheAdStep(DialogFixture &f, QPointer<AddToCampaignsDialog> &dialog)
{
    // The wizard is handed back by reference, so the caller has it even when a wait below fails.
    // Such a failure returns only from this helper: callers must check QTest::currentTestFailed()
    // before they go on.
    f.syncSummerSale(1);
    dialog = f.open({f.creative()});
    AddToCampaignsState &state = dialog->state();
    // Opening the wizard starts the load, so nothing asks for it here. The wait must come before
    // allCampaigns().first(), which needs a filled list.
    QTRY_VERIFY_WITH_TIMEOUT(state.campaignsState() == AddToCampaignsState::Load::done, kDialogWait);
    state.toggleCampaign(state.allCampaigns().first(), true);
    // Toggling a campaign picks its ad sets, and those may still have to arrive, so the target is
    // waited for and not compared at once.
    QTRY_COMPARE_WITH_TIMEOUT(state.targets().size(), 1, kDialogWait);
    press(dialog, s("Next: the ad →"));
    QTRY_VERIFY(dialog->adStep() && dialog->adStep()->isVisible());
}

} // namespace

class TestAddToCampaignsDialog : public QObject {
    Q_OBJECT
private slots:
    void optionsChips_data();
    void optionsChips();
    void frameAndWhere();
    void adStepAndBlockers();
    void selectionListsEachCampaignOnce();
    void selectionKeepsItsScrollOnRemoval();
    void doubleClickOnARemoveCrossRemovesOne();
    void typedAdTextAsksBeforeClosing_data();
    void typedAdTextAsksBeforeClosing();
    void whereStepByKeys();
    void typedTextOutlivesAStricterPlatform_data();
    void typedTextOutlivesAStricterPlatform();
    void googleRunFailsOnTheLocalServer();
    void strayClicksKeepTheDialog();
    void destinationAvatars();
    void tiktokIdentityEnteredWhenTheListFails();
    void textsReadableInDark();
    void platformCardKeepsItsChipsBeside_data();
    void platformCardKeepsItsChipsBeside();
};

void TestAddToCampaignsDialog::optionsChips_data()
{
    // Column names and types must match the QFETCH lines of optionsChips, which look them up by
    // name at run time.
    QTest::addColumn<bool>("video");
    QTest::addColumn<StudioRatio>("master");
    QTest::addColumn<AdPlatform>("platform");
    QTest::addColumn<QStringList>("chips");
    // Meta takes all four cuts, and the square master moves to the front of them.
    QTest::newRow("master first when taken") << false << StudioRatio::square << AdPlatform::meta
                                             << QStringList{s("1:1"), s("4:5"), s("9:16"), s("1.91:1")};
    QTest::newRow("master not taken") << false << StudioRatio::wide << AdPlatform::google << QStringList{s("1.91:1"), s("1:1")};
    // A video is not cropped, so of the cuts Meta takes only the master's own is left.
    QTest::newRow("video keeps its master") << true << StudioRatio::vertical << AdPlatform::meta << QStringList{s("9:16")};
}

void TestAddToCampaignsDialog::optionsChips()
{
    QFETCH(bool, video);
    QFETCH(StudioRatio, master);
    QFETCH(AdPlatform, platform);
    QFETCH(QStringList, chips);
    QStringList got;
    for (const StudioRatio r : StudioCreativeOptions::chipsFor(video, master, studioRatiosFor(platform)))
        got << aspectLabel(r);
    QCOMPARE(got, chips);
    // The checks from here on do not depend on the row. The caption has three cases: a video names
    // its master, a cut equal to the master is the original, and another cut is a smart crop from
    // the master.
    QCOMPARE(StudioCreativeOptions::caption(true, StudioRatio::vertical, StudioRatio::vertical), s("Videos publish at their 9:16 master."));
    QCOMPARE(StudioCreativeOptions::caption(false, StudioRatio::square, StudioRatio::square), s("The original, uncropped."));
    QCOMPARE(StudioCreativeOptions::caption(false, StudioRatio::square, StudioRatio::portrait),
             s("Smart crop from the 1:1 master — keeps the most important part of the frame."));
    StudioJobOutput used;
    // An entry is platform, campaign, ad. The line names the campaign if there is one, else the
    // ad, else the platform, and drops repeats: entries one and three give "Summer sale" once, the
    // second gives "Ad 2", the last "tiktok".
    used.usedIn = {{s("meta"), s("Summer sale"), s("Ad 1")}, {s("google"), std::nullopt, s("Ad 2")}, {s("meta"), s("Summer sale"), {}},
                   {s("tiktok"), std::nullopt, std::nullopt}};
    QCOMPARE(StudioCreativeOptions::usedLine(used), s("Already used in Summer sale, Ad 2, tiktok"));
    // A right-to-left campaign used twice is named once.
    const QString rtl = s("تخفيضات الصيف");
    used.usedIn = {{s("meta"), rtl, s("Ad 1")}, {s("meta"), rtl, s("Ad 2")}, {s("google"), s("Summer sale"), {}}};
    const QString line = StudioCreativeOptions::usedLine(used);
    QCOMPARE(line.count(rtl), 1);
    // Compared through bidi::plain, so that direction marks set around the names do not count as a
    // difference.
    QCOMPARE(bidi::plain(line), s("Already used in ") + rtl + s(", Summer sale"));
}

void TestAddToCampaignsDialog::frameAndWhere()
{
    DialogFixture f;
    HostedCampaigns hosted(*f.serverDb, s("p1"));
    hosted.syncSample(10, 3, 1);
    hosted.syncSearchAndLeadGeneration();
    QPointer<AddToCampaignsDialog> dialog = f.open({f.creative()});
    // The card keeps its full size here because the fixture's host, 1280 by 820, has room for it.
    QCOMPARE(dialog->card()->size(), QSize(980, 680));
    AddToCampaignsWhereStep *where = dialog->whereStep();
    QTRY_VERIFY_WITH_TIMEOUT(where->list()->shown().size() > 0, kDialogWait);
    QVERIFY(dialog->footerTexts().contains(s("Tip: tick a campaign to take all its ad sets at once.")));
    QTRY_VERIFY(dialog->footerButton(s("Pick ad sets")));
    // With nothing picked the button is there to say what is missing, but it cannot be used.
    QVERIFY(!dialog->footerButton(s("Pick ad sets"))->isActive());
    // Hidden campaigns are counted under the list.
    const auto hidden = std::ranges::find_if(where->list()->items(), [](const AddToCampaignsCampaignList::Item &i) {
        return i.kind == AddToCampaignsCampaignList::Kind::hidden;
    });
    // Checked before the iterator is dereferenced; the list has no hidden row when it hides
    // nothing.
    QVERIFY(hidden != where->list()->items().end());
    // Only the start of the text is pinned: the total and the first reason. Further reasons may
    // follow.
    QVERIFY2(hidden->text.startsWith(s("4 campaigns hidden — 1 Google Search")), qPrintable(hidden->text));
    // The campaigns come newest first over five platforms: each platform is one group, under
    // one header that counts its rows.
    QList<std::pair<QString, int>> groups;
    // Walks the rows in display order: a header opens a group and each campaign row counts towards
    // the last one opened. Ad set and hidden rows are passed over.
    for (const AddToCampaignsCampaignList::Item &item : where->list()->items()) {
        if (item.kind == AddToCampaignsCampaignList::Kind::header)
            groups.append({item.text, 0});
        else if (item.kind == AddToCampaignsCampaignList::Kind::campaign && !groups.isEmpty())
            ++groups.last().second;
    }
    QVERIFY(groups.size() > 1);
    QStringList headers;
    for (const auto &[text, rows] : groups) {
        // The header must carry its own count: one followed by three campaign rows has to end in "
        // · 3".
        QVERIFY2(text.endsWith(QStringLiteral(" · %1").arg(rows)), qPrintable(text));
        headers << text;
    }
    // removeDuplicates() returns how many entries it took out, so zero means that no header text
    // comes twice.
    QCOMPARE(headers.removeDuplicates(), 0);

    // Ticking a Meta campaign takes its three ad sets.
    const auto found = std::ranges::find_if(where->list()->shown(), [](const Campaign &c) { return c.platform == AdPlatform::meta; });
    QVERIFY(found != where->list()->shown().end());
    const Campaign meta = *found; // the list is laid out again with every change
    const QString id = meta.id;
    // The rows are areas of the one list widget, so the click goes to the list at the rectangle
    // checkOf gives in the list's coordinates.
    QTest::mouseClick(where->list(), Qt::LeftButton, {}, where->list()->checkOf(id).center());
    QTRY_COMPARE_WITH_TIMEOUT(dialog->state().targets().size(), 3, kDialogWait);
    // One creative times three ad sets makes three ads. The label is looked up on each try and
    // tested for null before its text is read.
    QTRY_VERIFY(where->findChild<DsText *>(s("studio-publish-count"))
                && where->findChild<DsText *>(s("studio-publish-count"))->text() == s("3 ads · 1 campaign · 1 platform"));
    // An ad set line unticks one; the check then reads indeterminate.
    QTRY_VERIFY(!where->list()->adSetLine(id, dialog->state().targets().at(1).adGroup.id).isEmpty());
    QTest::mouseClick(where->list(), Qt::LeftButton, {}, where->list()->adSetLine(id, dialog->state().targets().at(1).adGroup.id).center());
    // No wait here: unticking an ad set changes the targets within the click. Two of three picked
    // leaves the campaign neither ticked nor clear.
    QCOMPARE(dialog->state().targets().size(), 2);
    QCOMPARE(dialog->state().checkOf(meta), AddToCampaignsState::Check::indeterminate);

    // A search keystroke narrows the list and keeps the chips.
    QTest::keyClicks(where->search(), s("zzz"));
    QTRY_COMPARE(where->list()->shown().size(), 0);
    // The message is itself a row of the list, so items() is not empty although shown() is.
    QCOMPARE(where->list()->items().first().text, s("No campaigns match."));
    where->search()->clear();
    QTRY_VERIFY(where->list()->shown().size() > 0);

    press(dialog, s("Next: the ad →"));
    QTRY_COMPARE(dialog->state().step(), 1);
    QTRY_VERIFY(dialog->adStep());
    // The suggested name is made from the prompt that DialogFixture::creative() sets, cut after
    // its sixth word.
    QCOMPARE(dialog->adStep()->nameField()->text(), s("Studio · Linen shirt on a sunny terrace"));
    delete dialog;
}

void TestAddToCampaignsDialog::adStepAndBlockers()
{
    DialogFixture f;
    HostedCampaigns hosted(*f.serverDb, s("p1"));
    HostedCampaigns::Campaign c;
    c.externalId = s("100");
    c.name = s("Summer sale");
    for (int i = 0; i < 3; ++i)
        c.adSets << HostedCampaigns::AdSet{QStringLiteral("10%1").arg(i), QStringLiteral("Set %1").arg(i + 1), s("active"), {}, {}, {}};
    hosted.sync(c);
    QPointer<AddToCampaignsDialog> dialog = f.open({f.creative()});
    AddToCampaignsState &state = dialog->state();
    state.loadCampaigns();
    QTRY_VERIFY_WITH_TIMEOUT(state.campaignsState() == AddToCampaignsState::Load::done, kDialogWait);
    state.toggleCampaign(state.allCampaigns().first(), true);
    QTRY_COMPARE_WITH_TIMEOUT(state.targets().size(), 3, kDialogWait);
    press(dialog, s("Next: the ad →"));
    QTRY_VERIFY(dialog->adStep() && dialog->adStep()->isVisible());
    // Offline, the pages cannot be listed: the block says so in the user's words, with Retry.
    QTRY_VERIFY_WITH_TIMEOUT(std::ranges::any_of(dialog->adStep()->cardTexts(AdPlatform::meta), [](const QString &t) {
                                 return t.startsWith(s("Couldn’t load facebook pages: This needs the ad platforms"));
                             }),
                             kDialogWait);
    // The outlined button in the Meta card is the Retry that goes with the message.
    QVERIFY(dialog->adStep()->platformCard(AdPlatform::meta)->findChild<StudioOutlineButton *>());
    // The link is filled in so that the missing page is what is left to stop publishing.
    QTest::keyClicks(dialog->adStep()->linkField(), s("shop.example.com"));
    // The button can be pressed while something is missing. The press then puts the reason in the
    // footer and the wizard stays on step 1.
    press(dialog, s("Publish 3 ads · paused"));
    QTRY_VERIFY(dialog->footerTexts().contains(s("Meta Ads: Choose the facebook page to publish from.")));
    QCOMPARE(state.step(), 1);
    // A headline over Meta's shown-in-full length turns the counter to the warning colour.
    dialog->adStep()->headline()->setText(s("A headline of thirty letters!!"));
    // The headline has 30 characters: over the 27 that are shown in full but far under the cap of
    // 255, so the counter warns and does not turn to the danger tone.
    QCOMPARE(dialog->adStep()->headline()->counterText(), s("30 / 255"));
    QCOMPARE(dialog->adStep()->headline()->captionText(), s("shows in full up to 27"));
    QCOMPARE(dialog->adStep()->headline()->counterTone(), s("warning"));
    press(dialog, s("← Back"));
    QTRY_COMPARE(state.step(), 0);
    // Going back to step 0 must not drop the targets, or a look at the first step would cost the
    // user the whole selection.
    QCOMPARE(state.targets().size(), 3); // the picks stay
    delete dialog;
}

void TestAddToCampaignsDialog::selectionListsEachCampaignOnce()
{
    DialogFixture f;
    HostedCampaigns hosted(*f.serverDb, s("p1"));
    for (const char *name : {"Alpha", "Beta"}) {
        HostedCampaigns::Campaign c;
        // Compared as a QByteArray to match the characters; two plain char pointers would compare
        // addresses.
        c.externalId = name == QByteArray("Alpha") ? s("100") : s("200");
        c.name = s(name);
        // Ids join campaign and index, giving 1001 and 1002 for Alpha and 2001 and 2002 for Beta,
        // so no ad set id is shared between the two.
        for (int i = 0; i < 2; ++i)
            c.adSets << HostedCampaigns::AdSet{c.externalId + QString::number(i + 1), QStringLiteral("%1 set %2").arg(c.name).arg(i + 1),
                                               s("active"), {}, {}, {}};
        hosted.sync(c);
    }
    QPointer<AddToCampaignsDialog> dialog = f.open({f.creative()});
    AddToCampaignsState &state = dialog->state();
    state.loadCampaigns();
    QTRY_VERIFY_WITH_TIMEOUT(state.campaignsState() == AddToCampaignsState::Load::done, kDialogWait);
    QMap<QString, Campaign> byName;
    for (const Campaign &c : state.allCampaigns()) {
        byName.insert(c.name, c);
        // Called for its effect, with the result dropped: it gets the campaign's ad groups
        // loading, and the wait below sees them arrive.
        state.adGroups(c);
    }
    // Reads the state anew on each call, since the groups come in later than the campaigns; a kept
    // copy would stay empty.
    const auto groups = [&state, &byName](const QString &name) { return state.adGroups(byName.value(name)).groups; };
    QTRY_VERIFY_WITH_TIMEOUT(groups(s("Alpha")).size() == 2 && groups(s("Beta")).size() == 2, kDialogWait);
    // Alpha's first, Beta's first, then Alpha's second.
    state.toggleAdGroup(byName.value(s("Alpha")), groups(s("Alpha")).at(0));
    // Picked between Alpha's two ad sets on purpose: a panel that listed picks in the order they
    // were made would have to name Alpha twice.
    state.toggleAdGroup(byName.value(s("Beta")), groups(s("Beta")).at(0));
    state.toggleAdGroup(byName.value(s("Alpha")), groups(s("Alpha")).at(1));
    QCOMPARE(state.targets().size(), 3);
    QStringList shown;
    // The assignment inside the wait keeps the last lines read, and the checks below work on that
    // same reading.
    QTRY_VERIFY((shown = dialog->whereStep()->pickLines()).contains(s("Alpha set 2")));
    // count() matches whole entries, so "Alpha set 1" and "Alpha set 2" do not add to the count
    // for "Alpha".
    QCOMPARE(shown.count(s("Alpha")), 1);
    QCOMPARE(shown.count(s("Beta")), 1);
    // Under its campaign: Alpha's two ad sets, then Beta's.
    QVERIFY(shown.indexOf(s("Alpha")) < shown.indexOf(s("Alpha set 2")));
    // Alpha's second ad set was picked last and still stands before Beta: the panel groups by
    // campaign, not by time.
    QVERIFY(shown.indexOf(s("Alpha set 2")) < shown.indexOf(s("Beta")));
    delete dialog;
}

// Eighteen picks over three campaigns, the panel scrolled down: a removal takes that pick and
// leaves the panel where it was, so the pointer stays over the picks it was among and a second
// click takes the one it is on.
void TestAddToCampaignsDialog::selectionKeepsItsScrollOnRemoval()
{
    DialogFixture f;
    HostedCampaigns hosted(*f.serverDb, s("p1"));
    // Three campaigns of six ad sets give the 18 picks, with names such as "C3 set 6" that occur
    // once and can be searched for by text.
    for (int k = 1; k <= 3; ++k) {
        HostedCampaigns::Campaign c;
        c.externalId = QString::number(100 * k);
        c.name = QStringLiteral("Campaign %1").arg(k);
        for (int i = 1; i <= 6; ++i)
            c.adSets << HostedCampaigns::AdSet{c.externalId + QString::number(i), QStringLiteral("C%1 set %2").arg(k).arg(i), s("active"),
                                               {}, {}, {}};
        hosted.sync(c);
    }
    // A small window, set before the wizard opens, leaves the panel too low for 18 picks, so that
    // it has to scroll.
    f.host.resize(940, 620);
    QPointer<AddToCampaignsDialog> dialog = f.open({f.creative()});
    AddToCampaignsState &state = dialog->state();
    QTRY_VERIFY_WITH_TIMEOUT(state.campaignsState() == AddToCampaignsState::Load::done, kDialogWait);
    for (const Campaign &c : state.allCampaigns())
        state.toggleCampaign(c, true);
    QTRY_COMPARE_WITH_TIMEOUT(state.targets().size(), 18, kDialogWait);
    AddToCampaignsWhereStep *where = dialog->whereStep();
    // The remove button on the line of an ad set, and whether it is in the panel's view.
    const auto removeOf = [where](const QString &adSet) -> StudioTap * {
        // The line is found by its visible label, and the button is the tap area under the same
        // parent. The result is null once the pick's line is gone, which the loop below waits for.
        for (DsText *text : where->panel()->findChildren<DsText *>())
            if (text->text() == adSet && text->isVisible())
                return text->parentWidget()->findChild<StudioTap *>();
        return nullptr;
    };
    QPointer<QScrollArea> area;
    QTRY_VERIFY((area = where->picksArea()) && area->isVisible() && removeOf(s("C3 set 6")));
    QScrollBar *bar = area->verticalScrollBar();
    // Makes sure there is a real stretch to scroll; in a panel that nearly fits, keeping the
    // position would prove nothing.
    QTRY_VERIFY(bar->maximum() > 200);
    // Stops 60 pixels short of the end, so the range can shrink a little after a removal without
    // pushing the position.
    bar->setValue(bar->maximum() - 60);
    const auto inView = [&area](QWidget *w) {
        // Maps the widget into the viewport and asks for its whole rectangle; a button cut off at
        // the edge does not count as in view.
        return area->viewport()->rect().contains(QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size()));
    };
    QStringList visible;
    for (const AddToCampaignsTarget &t : state.targets())
        if (StudioTap *remove = removeOf(t.adGroup.name); remove && inView(remove))
            visible << t.adGroup.name;
    // Four are needed because the second and third are removed below, which leaves one pick on
    // either side of them.
    QVERIFY2(visible.size() >= 4, qPrintable(visible.join(u',')));
    const int scrolled = bar->value();
    // Removals a double-click apart: each is taken.
    qint64 now = 0;
    // The guard reads this clock in place of the real one, so moving now forward stands for time
    // passing and the test does not depend on the speed of the machine.
    removal_guard::of(area, [&now] { return now; });

    for (const QString &adSet : {visible.at(1), visible.at(2)}) {
        const qsizetype before = state.targets().size();
        // Exactly one double-click interval is enough for the next removal to be taken.
        now += QApplication::doubleClickInterval();
        tap(removeOf(adSet));
        QTRY_COMPARE(state.targets().size(), before - 1);
        QVERIFY(std::ranges::none_of(state.targets(), [&](const AddToCampaignsTarget &t) { return t.adGroup.name == adSet; }));
        QTRY_VERIFY(!removeOf(adSet));
        // area is a QPointer and turns null if the scroll area was replaced. A new one would start
        // at the top, and the user would lose the place.
        QVERIFY2(area, "the panel's list was made anew");
        QCOMPARE(where->picksArea(), area.data());
        // Fewer lines mean a smaller maximum. From 340 of 400, a removal that leaves a maximum of
        // 370 must keep 340, while one that leaves 330 must give 330.
        QCOMPARE(bar->value(), std::min(scrolled, bar->maximum()));
    }
    delete dialog;
}

// A double-click on a pick's remove cross removes that pick alone: the next pick's cross, which
// slides under the pointer as the list closes up, does not take the second click. A click after
// the double-click interval removes again.
void TestAddToCampaignsDialog::doubleClickOnARemoveCrossRemovesOne()
{
    DialogFixture f;
    f.syncSummerSale(6);
    // The clicks below go to the window handle, which has to be on screen before it can pass them
    // on.
    QVERIFY(QTest::qWaitForWindowExposed(&f.host));
    QPointer<AddToCampaignsDialog> dialog = f.open({f.creative()});
    AddToCampaignsState &state = dialog->state();
    QTRY_VERIFY_WITH_TIMEOUT(state.campaignsState() == AddToCampaignsState::Load::done, kDialogWait);
    state.toggleCampaign(state.allCampaigns().first(), true);
    QTRY_COMPARE_WITH_TIMEOUT(state.targets().size(), 6, kDialogWait);
    AddToCampaignsWhereStep *where = dialog->whereStep();
    const auto crossOf = [where](const QString &adSet) -> StudioTap * {
        // Found by its accessible name, such as "Remove Set 2", which ties the cross to its pick
        // wherever the line has moved.
        for (StudioTap *tap : where->panel()->findChildren<StudioTap *>(s("studio-publish-remove")))
            if (tap->isVisible() && tap->accessibleName() == s("Remove ") + adSet)
                return tap;
        return nullptr;
    };
    QTRY_VERIFY(crossOf(s("Set 2")) && where->picksArea()->isVisible());
    // The clock stands still until it is moved by hand, so the first two clicks are zero
    // milliseconds apart for the guard, however long the relayout between them takes.
    qint64 now = 0;
    removal_guard::of(where->picksArea(), [&now] { return now; });

    // Where the pointer stays, on the host window, as a user's hand would.
    StudioTap *first = crossOf(s("Set 2"));
    // Fixed in host coordinates before the first click and not worked out again, so the later
    // clicks land on whatever has moved there.
    const QPoint at = first->mapTo(&f.host, first->rect().center());
    const auto crossAt = [&f, at]() -> StudioTap * {
        // childAt() gives the innermost widget at the point, so the walk goes up until it meets
        // the tap area that holds it, or runs out of parents.
        for (QWidget *w = f.host.childAt(at); w; w = w->parentWidget())
            if (auto *tap = qobject_cast<StudioTap *>(w))
                return tap;
        return nullptr;
    };
    // Proves that nothing covers the cross at that point; otherwise the clicks would test some
    // other widget.
    QCOMPARE(crossAt(), first);
    // Sent to the window and not to the cross, so that Qt finds the receiver by position as it
    // does for a real pointer.
    QTest::mouseClick(f.host.windowHandle(), Qt::LeftButton, {}, at);
    QCOMPARE(state.targets().size(), 5);
    // The list closes up: the next pick's cross is under the pointer for the second click.
    QTRY_VERIFY(crossAt() && crossAt() == crossOf(s("Set 3")));
    QTest::mouseClick(f.host.windowHandle(), Qt::LeftButton, {}, at);
    // Still five: the click did land on the cross of "Set 3", and the guard refused it because its
    // clock had not moved.
    QCOMPARE(state.targets().size(), 5);
    QVERIFY(crossOf(s("Set 3")));

    now += QApplication::doubleClickInterval();
    QTest::mouseClick(f.host.windowHandle(), Qt::LeftButton, {}, at);
    // One interval later the same point works again and takes "Set 3", which brings five down to
    // four.
    QCOMPARE(state.targets().size(), 4);
    QTRY_VERIFY(!crossOf(s("Set 3")));
    delete dialog;
}

// The ad's texts typed on the Ad step are not lost to the close icon, a click beside the wizard,
// Escape or the window's close: each asks "Discard changes?" first. Untouched, the close icon
// closes at once.
void TestAddToCampaignsDialog::typedAdTextAsksBeforeClosing_data()
{
    QTest::addColumn<QString>("typed");
    // Picks the branch of the close lambda in the test: 0 the icon, 1 a click beside the card, 2
    // Escape, and anything else the host window's own close.
    QTest::addColumn<int>("way");
    QTest::newRow("close icon, nothing typed") << QString() << 0;
    QTest::newRow("close icon") << s("https://shop.example.com/linen") << 0;
    QTest::newRow("click beside") << s("https://shop.example.com/linen") << 1;
    QTest::newRow("Escape") << s("https://shop.example.com/linen") << 2;
    QTest::newRow("the window's close") << s("https://shop.example.com/linen") << 3;
}

void TestAddToCampaignsDialog::typedAdTextAsksBeforeClosing()
{
    QFETCH(QString, typed);
    QFETCH(int, way);
    DialogFixture f;
    QPointer<AddToCampaignsDialog> dialog;
    openOnTheAdStep(f, dialog);
    // openOnTheAdStep can fail and still return here, with no wizard or no Ad step behind the
    // pointer.
    if (QTest::currentTestFailed())
        return;
    // The state belongs to the wizard, so it must not be read after the wizard has closed; the
    // last use below comes before the confirmed close.
    AddToCampaignsState &state = dialog->state();
    QLineEdit *link = dialog->adStep()->linkField();
    link->setFocus();
    // An empty string sends no keys, so the first row leaves the Ad step untouched.
    QTest::keyClicks(link, typed);
    const auto close = [&] {
        switch (way) {
        case 0: tap(dialog->closeButton()); break;
        case 1: QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4)); break;
        // Sent to the field that has the focus, as for a user still typing; the key has to get
        // from there to the wizard.
        case 2: QTest::keyClick(link, Qt::Key_Escape); break;
        default: f.host.close(); break;
        }
    };
    const auto question = [&f]() -> ConfirmDeleteDialog * {
        // A question that was answered may linger as a child for a moment, so only an open one
        // counts.
        for (ConfirmDeleteDialog *q : f.host.findChildren<ConfirmDeleteDialog *>())
            if (q->isOpen())
                return q;
        return nullptr;
    };
    close();
    if (typed.isEmpty()) {
        // The question would be there as soon as close() returns, so its absence is checked at
        // once; the wizard itself goes away a little later.
        QVERIFY(!question());
        QTRY_VERIFY(!dialog);
        return;
    }
    QPointer<ConfirmDeleteDialog> asked = question();
    QVERIFY2(asked, "closing asked nothing");
    // The host must still be visible as well: in the last row its close has to be refused while
    // the question stands.
    QVERIFY(dialog && dialog->isOpen() && f.host.isVisible());
    QTest::mouseClick(asked->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!asked || !asked->isOpen());
    QVERIFY(dialog && dialog->isOpen());
    // Cancelling keeps the typed link, so nothing is lost by a close that was not meant.
    QCOMPARE(state.link, typed);
    // The same way out asks again after a cancel, and this time the answer lets the wizard go.
    close();
    QTRY_VERIFY((asked = question()));
    QTest::mouseClick(asked->confirmButton(), Qt::LeftButton);
    QTRY_VERIFY(!dialog);
}

// The Where step by keys alone: Space on a platform chip filters and leaves the keyboard on the
// chip; the campaign list is one Tab stop whose arrows walk campaigns and ad sets, Right opens a
// campaign's ad sets, Space ticks one, Left goes back up to its campaign; then on to the Ad step.
void TestAddToCampaignsDialog::whereStepByKeys()
{
    DialogFixture f;
    HostedCampaigns hosted(*f.serverDb, s("p1"));
    HostedCampaigns::Campaign meta;
    meta.externalId = s("100");
    meta.name = s("Summer sale");
    for (int i = 1; i <= 3; ++i)
        meta.adSets << HostedCampaigns::AdSet{QStringLiteral("10%1").arg(i), QStringLiteral("Set %1").arg(i), s("active"), {}, {}, {}};
    // sync() returns the id the campaign has in the app, which is what the list and the state use,
    // unlike the external "100".
    const QString metaId = hosted.sync(meta);
    HostedCampaigns::Campaign google;
    google.platform = s("google");
    google.externalId = s("200");
    google.name = s("Display prospecting");
    google.channelType = s("DISPLAY");
    google.adSets << HostedCampaigns::AdSet{s("201"), s("Display set"), s("active"), {}, {}, {}};
    // One struct is reused: the loop replaces its id and name before each sync, giving "Display 1"
    // to "Display 12". With the Meta campaign that makes 13 in the list.
    for (int i = 0; i < 12; ++i) { // enough for the list to scroll
        google.externalId = QString::number(300 + i);
        google.name = QStringLiteral("Display %1").arg(i + 1);
        hosted.sync(google);
    }
    QPointer<AddToCampaignsDialog> dialog = f.open({f.creative()});
    AddToCampaignsState &state = dialog->state();
    AddToCampaignsWhereStep *where = dialog->whereStep();
    QTRY_VERIFY_WITH_TIMEOUT(where->chip(AdPlatform::meta), kDialogWait);
    // Without an active window QApplication::focusWidget() is null, and the key helper would have
    // nothing to send to.
    QVERIFY(QTest::qWaitForWindowActive(&f.host));
    const auto key = [](int k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m); };

    // The search takes the keyboard; Tab goes on to the chips beside it, "All" first.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(where->search()));
    key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(where->chip(std::nullopt)));
    // Held in a QPointer so that the check after Space also shows that filtering did not replace
    // the chip, which would drop the focus.
    QPointer<StudioTap> chip = where->chip(AdPlatform::meta);
    // The bound lets a broken Tab order end in the comparison below and not in an endless loop.
    // The later key loops are bounded for the same reason.
    for (int i = 0; i < 3 && QApplication::focusWidget() != chip; ++i)
        key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(chip.data()));
    key(Qt::Key_Space);
    QTRY_COMPARE(state.platformFilter(), std::optional<AdPlatform>(AdPlatform::meta));
    QTRY_COMPARE(where->list()->shown().size(), 1);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(where->chip(AdPlatform::meta)));
    QVERIFY(chip && chip->checked().value_or(false));
    // A second Space on the same chip takes the filter off again and brings back all 13 campaigns.
    key(Qt::Key_Space);
    QTRY_VERIFY(!state.platformFilter());
    QTRY_COMPARE(where->list()->shown().size(), 13);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(where->chip(AdPlatform::meta)));

    // On to the list, by Tab.
    for (int i = 0; i < 5 && QApplication::focusWidget() != where->list(); ++i)
        key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(where->list()));
    // The pointer leads into the list's own items and is good only until the next layout, so each
    // check calls the lambda again. A negative ring index means that no row is current.
    const auto current = [where]() -> const AddToCampaignsCampaignList::Item * {
        const int i = where->list()->ringItem();
        return i >= 0 ? &where->list()->items().at(i) : nullptr;
    };
    // An item holds the index of its campaign in shown(), negative if it has none; the id is
    // looked up because indexes shift with the filter.
    const auto currentCampaign = [&]() { return current() && current()->campaign >= 0 ? where->list()->shown().at(current()->campaign).id : QString(); };
    QVERIFY(current() && current()->kind == AddToCampaignsCampaignList::Kind::campaign);
    // Thirteen closed campaigns need at most twelve steps down, so fourteen is enough from any
    // row.
    for (int i = 0; i < 14 && currentCampaign() != metaId; ++i)
        key(Qt::Key_Down);
    QCOMPARE(currentCampaign(), metaId);
    key(Qt::Key_Right);
    // Ad set ids carry the platform in front of the external id: "101" on Meta becomes "meta_101".
    QTRY_VERIFY_WITH_TIMEOUT(!where->list()->adSetLine(metaId, s("meta_101")).isEmpty(), kDialogWait);
    QVERIFY(state.isExpanded(metaId));
    // Opening a campaign is not picking it: the footer still asks for ad sets.
    QVERIFY(dialog->footerButton(s("Pick ad sets")));
    for (const char *adSet : {"Set 1", "Set 2"}) {
        key(Qt::Key_Down);
        QTRY_VERIFY(current() && current()->kind == AddToCampaignsCampaignList::Kind::adSet);
        QCOMPARE(current()->group.name, s(adSet));
        key(Qt::Key_Space);
    }
    QTRY_COMPARE(state.targets().size(), 2);
    QTRY_VERIFY(dialog->footerButton(s("Next: the ad →")));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(where->list()));
    QCOMPARE(current()->group.name, s("Set 2")); // the keyboard stays on its row as the list follows
    key(Qt::Key_Left);
    QCOMPARE(currentCampaign(), metaId);
    QCOMPARE(current()->kind, AddToCampaignsCampaignList::Kind::campaign);
    // Back to the first row from far down: its platform's heading comes into view with it.
    key(Qt::Key_Home);
    // ringItem() counts rows of every kind, so the first campaign is not at index 0: its
    // platform's header takes the place just before it.
    const int first = where->list()->ringItem();
    QVERIFY(first > 0 && where->list()->items().at(first - 1).kind == AddToCampaignsCampaignList::Kind::header);
    QScrollArea *area = nullptr;
    for (QWidget *w = where->list()->parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea *>(w);
    QVERIFY(area);
    // The heading is an area of the list and no widget, so its rectangle has to be mapped from the
    // list into the viewport before the two are compared.
    const QRect heading = where->list()->items().at(first - 1).rect;
    QTRY_VERIFY(area->viewport()->rect().contains(QRect(where->list()->mapTo(area->viewport(), heading.topLeft()), heading.size())));
    for (int i = 0; i < 14 && currentCampaign() != metaId; ++i)
        key(Qt::Key_Down);
    QCOMPARE(currentCampaign(), metaId);
    // Tab leaves the list where it is scrolled.
    QScrollBar *bar = qobject_cast<QScrollArea *>(where->list()->parentWidget()->parentWidget())->verticalScrollBar();
    const int scrolled = bar->value();
    key(Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != where->list());
    // Without anything to scroll, the next comparison would hold whatever Tab did.
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), scrolled);

    // On to the Ad step: the keyboard goes into it; the footer made again keeps it on its button.
    QTRY_VERIFY(dialog->footerButton(s("Next: the ad →"))->isVisible()); // shown by its layout a turn after it was made
    // The button is looked up on each pass, since a kept pointer would not survive the footer
    // being made again.
    for (int i = 0; i < 8 && QApplication::focusWidget() != dialog->footerButton(s("Next: the ad →")); ++i)
        key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->footerButton(s("Next: the ad →"))));
    key(Qt::Key_Return);
    QTRY_VERIFY(dialog->adStep() && dialog->adStep()->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->adStep()->nameField())); // its first field
    QTest::keyClicks(dialog->adStep()->linkField(), s("shop.example.com"));
    // Focus is put on the button by hand, because the point here is what happens to it after the
    // press.
    dialog->footerButton(s("Publish 2 ads · paused"))->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    QTRY_VERIFY(dialog->footerTexts().contains(s("Meta Ads: Choose the facebook page to publish from.")));
    // The press adds the blocker to the footer, which is made again; the focus has to land on the
    // new button with the same label, or the next key would go nowhere.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->footerButton(s("Publish 2 ads · paused"))));
    delete dialog;
}

void TestAddToCampaignsDialog::typedTextOutlivesAStricterPlatform_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("strict");
    QTest::addColumn<QString>("loose");
    QTest::addColumn<QString>("blocker");
    // Forty characters fit Meta's 255 but not Google's 30. The counter follows the lowest cap
    // among the picked platforms and names the platform that sets it.
    QTest::newRow("headline, then Google") << "headline" << "google" << 40 << "40 / 30 · Google Ads" << "40 / 255"
                                           << "Google Ads: Headline is 40 characters; Google Ads caps at 30.";
    // A board must be chosen first there, which offline cannot be: only the counter speaks.
    QTest::newRow("primary text, then Pinterest") << "message" << "pinterest" << 510 << "510 / 500 · Pinterest Ads" << "510 / 2200" << "";
}

void TestAddToCampaignsDialog::typedTextOutlivesAStricterPlatform()
{
    QFETCH(QString, key);
    QFETCH(QString, platform);
    QFETCH(int, length);
    QFETCH(QString, strict);
    QFETCH(QString, loose);
    QFETCH(QString, blocker);
    DialogFixture f;
    HostedCampaigns hosted(*f.serverDb, s("p1"));
    HostedCampaigns::Campaign meta;
    meta.externalId = s("100");
    meta.name = s("Summer sale");
    meta.adSets = {HostedCampaigns::AdSet{s("101"), s("Set 1"), s("active"), {}, {}, {}}};
    hosted.sync(meta);
    HostedCampaigns::Campaign other;
    other.platform = platform;
    other.externalId = s("200");
    other.name = s("Second platform");
    other.adSets = {HostedCampaigns::AdSet{s("201"), s("Group A"), s("active"), {}, {}, {}}};
    hosted.sync(other);
    QPointer<AddToCampaignsDialog> dialog = f.open({f.creative()});
    AddToCampaignsState &state = dialog->state();
    state.loadCampaigns();
    QTRY_VERIFY_WITH_TIMEOUT(state.campaignsState() == AddToCampaignsState::Load::done, kDialogWait);
    const auto campaign = [&state](const QString &name) {
        for (const Campaign &c : state.allCampaigns())
            if (c.name == name)
                return c;
        return Campaign{};
    };
    state.toggleCampaign(campaign(s("Summer sale")), true);
    QTRY_COMPARE_WITH_TIMEOUT(state.targets().size(), 1, kDialogWait);
    state.toAdStep();
    QTRY_VERIFY(dialog->adStep() && dialog->adStep()->isVisible());
    AddToCampaignsLimitedField *field = key == QLatin1String("headline") ? dialog->adStep()->headline() : dialog->adStep()->message();
    // A limited field has either a one-line or a many-line editor; line() is null for the second
    // kind.
    QWidget *editor = field->line() ? static_cast<QWidget *>(field->line()) : static_cast<QWidget *>(field->lines());
    const QString typed = QString(length, u'a');
    // Typed key by key and not set in one go, so the field's own limit is at work for each
    // character.
    QTest::keyClicks(editor, typed);
    const auto value = [&] { return key == QLatin1String("headline") ? state.headline : state.message; };
    QCOMPARE(value(), typed);
    QCOMPARE(field->counterText(), loose);

    // The stricter platform joins: nothing is cut, the counter says so in the danger colour and
    // publishing names what to shorten.
    state.back();
    state.toggleCampaign(campaign(s("Second platform")), true);
    QTRY_COMPARE(state.targets().size(), 2);
    state.toAdStep();
    // field and editor were fetched before the wizard went back and forth, so this relies on the
    // Ad step keeping its widgets between visits.
    QTRY_COMPARE(field->counterText(), strict);
    QCOMPARE(value(), typed);
    QCOMPARE(field->counterTone(), s("danger"));
    QTest::keyClicks(editor, s("b")); // no more than it holds
    // The field already holds more than the strict cap, so the extra letter is refused, and
    // nothing typed earlier is cut to make room.
    QCOMPARE(value(), typed);
    if (!blocker.isEmpty()) {
        // The link and business name are filled in so that they do not stand in the way. The
        // footer's texts are joined because the headline's message may stand among others.
        QTest::keyClicks(dialog->adStep()->linkField(), s("shop.example.com"));
        QTest::keyClicks(dialog->adStep()->businessNameField(), s("Linen & Co"));
        press(dialog, s("Publish 2 ads · paused"));
        QTRY_VERIFY(dialog->footerTexts().join(u'\n').contains(blocker));
        QCOMPARE(state.step(), 1);
    }

    // It leaves again: the text is all there.
    state.back();
    state.toggleCampaign(campaign(s("Second platform")), false);
    QTRY_COMPARE(state.targets().size(), 1);
    state.toAdStep();
    // With the strict platform gone the cap is Meta's again, and the counter no longer names a
    // platform.
    QTRY_COMPARE(field->counterText(), loose);
    QCOMPARE(value(), typed);
    // Checked in the editor as well as in the state, since the two could drift apart.
    QCOMPARE(field->line() ? field->line()->text() : field->lines()->toPlainText(), typed);
    delete dialog;
}

void TestAddToCampaignsDialog::googleRunFailsOnTheLocalServer()
{
    DialogFixture f;
    HostedCampaigns hosted(*f.serverDb, s("p1"));
    HostedCampaigns::Campaign c;
    c.platform = s("google");
    c.externalId = s("200");
    c.name = s("Display prospecting");
    c.adSets = {HostedCampaigns::AdSet{s("201"), s("Group A"), s("active"), {}, {}, {}},
                HostedCampaigns::AdSet{s("202"), s("Group B"), s("active"), {}, {}, {}}};
    hosted.sync(c);
    QPointer<AddToCampaignsDialog> dialog = f.open({f.creative()});
    AddToCampaignsState &state = dialog->state();
    state.loadCampaigns();
    QTRY_VERIFY_WITH_TIMEOUT(state.campaignsState() == AddToCampaignsState::Load::done, kDialogWait);
    state.toggleCampaign(state.allCampaigns().first(), true);
    QTRY_COMPARE_WITH_TIMEOUT(state.targets().size(), 2, kDialogWait);
    state.toAdStep();
    QTRY_VERIFY(dialog->adStep() && dialog->adStep()->platformCard(AdPlatform::google));
    QVERIFY(dialog->adStep()->cardTexts(AdPlatform::google)
                .contains(s("Google display ads need a 1.91:1 and a 1:1 image — Brisko makes both from this cut.")));
    state.setRatio(AdPlatform::google, StudioRatio::square);
    // Everything the form asks of the user is filled in, so that the press really starts a run and
    // the failure comes from the server.
    QTest::keyClicks(dialog->adStep()->linkField(), s("shop.example.com"));
    QTest::keyClicks(dialog->adStep()->businessNameField(), s("Linen & Co"));
    press(dialog, s("Publish 2 ads · paused"));
    // Step 2 is the run itself.
    QTRY_COMPARE(state.step(), 2);
    // The close icon and "Done" do nothing while the run goes on.
    QVERIFY(state.publishing());
    QTRY_VERIFY(dialog->footerButton(s("Done")) && !dialog->footerButton(s("Done"))->isActive());
    tap(dialog->closeButton());
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!state.publishing(), kDialogWait);
    // Both ad sets are tried although the first fails, and the line counts each of them.
    QCOMPARE(state.headlineText(), s("0 created · 2 didn’t go through"));
    const AddToCampaignsState::Progress *first = state.progressOf(state.keys().first());
    QVERIFY(first && first->error && first->error->contains(s("hosted")));
    // The number on Retry is that of the failed ads, here both.
    QTRY_VERIFY(dialog->footerButton(s("Retry 2")) && dialog->footerButton(s("Edit the ad")));
    // press() needs the button to work now: Done becomes active once the run is over, and then
    // closes the wizard.
    press(dialog, s("Done"));
    QTRY_VERIFY(!dialog);
}

void TestAddToCampaignsDialog::strayClicksKeepTheDialog()
{
    DialogFixture f;
    QPointer<AddToCampaignsDialog> dialog = f.open({f.creative(), f.creative(), f.creative(), f.creative(), f.creative()});
    QCOMPARE(dialog->findChild<DsText *>(s("studio-publish-title"))->text(), s("Add 5 creatives to campaigns"));
    QCOMPARE(dialog->findChild<QWidget *>(s("studio-publish-thumbs"))->width(), 68);
    // The point (5, 5) lies beside the card. Neither this click nor Escape may close the wizard,
    // here with nothing typed and five creatives taken along.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(dialog && dialog->isOpen());
    // The wizard's future completes when it closes.
    bool ended = false;
    QWidget *host = &f.host;
    // The lambda captures nothing on purpose. Parameters are copied into the coroutine's frame,
    // while captures would live in the temporary lambda, which is gone after this statement though
    // the coroutine is still waiting.
    [](QWidget *h, AddToCampaignsServices services, QList<StudioAdCreative> list, bool *done) -> QCoro::Task<> {
        co_await addStudioCreativesToCampaigns(h, std::move(services), std::move(list));
        *done = true;
    }(host, f.services(), {f.creative()}, &ended);
    AddToCampaignsDialog *second = nullptr;
    // The first wizard is still open under the same host, so the search skips it to find the one
    // the coroutine opened.
    QTRY_VERIFY((second = [host, &dialog] {
        for (AddToCampaignsDialog *d : host->findChildren<AddToCampaignsDialog *>())
            if (d != dialog.data())
                return d;
        // The cast gives both returns of the lambda the same type; a bare nullptr would not fit
        // the deduced one.
        return static_cast<AddToCampaignsDialog *>(nullptr);
    }()));
    press(second, s("Cancel"));
    // The wait also keeps ended alive until the coroutine has written to it through the pointer.
    QTRY_VERIFY(ended);
    dialog->requestClose();
    QTRY_VERIFY(!dialog);
}

// The pages in the drop-down: a page with a picture shows it in a circle (its initial until it
// has loaded), a page without one shows its name alone.
void TestAddToCampaignsDialog::destinationAvatars()
{
    const StudioPalette &palette = StudioPalette::light();
    const QImage red = StudioWorkspace::picture({40, 40}, QColor(0xD0, 0x20, 0x20));
    const QImage drawn = studioDestinationAvatar(red, s("Acme"), palette, 2).toImage();
    // The last argument is the pixel ratio: at 2 the image has twice the avatar's size on each
    // side.
    QCOMPARE(drawn.size(), QSize(2 * kDestinationAvatarSize, 2 * kDestinationAvatarSize));
    QCOMPARE(qAlpha(drawn.pixel(0, 0)), 0); // round: the corners stay clear
    // Three quarters along both sides is about 0.35 of the width from the centre, inside the
    // circle's radius of 0.5, so the picture's colour must show there.
    QCOMPARE(drawn.pixelColor(drawn.width() * 3 / 4, drawn.height() * 3 / 4), QColor(0xD0, 0x20, 0x20));
    const QImage initial = studioDestinationAvatar({}, s("acme"), palette, 2).toImage();
    QCOMPARE(qAlpha(initial.pixel(0, 0)), 0);
    // Three pixels in from the left at mid height is inside the circle but clear of the letter, so
    // it shows the plain fill.
    QCOMPARE(initial.pixelColor(3, initial.height() / 2), palette.sunken);
    QVERIFY(initial != studioDestinationAvatar({}, s("Zed"), palette, 2).toImage()); // the letter is drawn

    DialogFixture f;
    // Emptied before and after, so that no picture from another test is found here and none of
    // these is left behind.
    thumbnail_loader::clear();
    HostedCampaigns hosted(*f.serverDb, s("p1"));
    hosted.playOn(f.server->registry());
    // The picture is served by the local server, whose origin the fixture has given to safe_url.
    const QString picture = server::FileStore::urlFor(f.server->origin(), f.server->files()->put(StudioWorkspace::png({64, 64}, QColor(0xD0, 0x20, 0x20))));
    // Answers with two pages; the second has no imageUrl and stands for a page without a picture.
    f.server->registry().add(s("getCreativeDestinations"), [picture](const server::CallContext &) -> QVariant {
        return QVariantMap{{s("destinations"), QVariantList{QVariantMap{{s("id"), s("page-1")}, {s("name"), s("Acme Store")}, {s("imageUrl"), picture}},
                                                            QVariantMap{{s("id"), s("page-2")}, {s("name"), s("Outlet")}}}},
                           {s("field"), s("pageId")},
                           {s("label"), s("Facebook Page")},
                           {s("canCreate"), false}};
    });
    HostedCampaigns::Campaign c;
    c.externalId = s("100");
    c.name = s("Summer sale");
    c.adSets << HostedCampaigns::AdSet{s("101"), s("Set 1"), s("active"), {}, {}, {}};
    hosted.sync(c);
    QPointer<AddToCampaignsDialog> dialog = f.open({f.creative()});
    AddToCampaignsState &state = dialog->state();
    state.loadCampaigns();
    QTRY_VERIFY_WITH_TIMEOUT(state.campaignsState() == AddToCampaignsState::Load::done, kDialogWait);
    state.toggleCampaign(state.allCampaigns().first(), true);
    QTRY_COMPARE_WITH_TIMEOUT(state.targets().size(), 1, kDialogWait);
    state.toAdStep();
    // Looked up again on each try in the waits below, as the card may have been made anew when the
    // pages or the picture arrive.
    BriskoSelect *select = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(dialog->adStep() && (select = dialog->adStep()->findChild<BriskoSelect *>(s("studio-publish-destination-select"))), kDialogWait);
    QCOMPARE(select->items().size(), 2);
    QVERIFY(select->items().at(1).leading.isNull());
    // The picture arrives through the safe fetch and replaces the initial.
    QTRY_VERIFY_WITH_TIMEOUT((select = dialog->adStep()->findChild<BriskoSelect *>(s("studio-publish-destination-select")))
                                 && !select->items().at(0).leading.isNull()
                                 && select->items().at(0).leading.toImage().pixelColor(select->items().at(0).leading.width() * 3 / 4,
                                                                                        select->items().at(0).leading.height() * 3 / 4)
                                        == QColor(0xD0, 0x20, 0x20),
                             kDialogWait);
    // Once the first page has its picture, the second must still have neither picture nor initial.
    QVERIFY(select->items().at(1).leading.isNull());
    delete dialog;
    thumbnail_loader::clear();
}

// Offline TikTok's accounts cannot be listed: the identity is entered by hand in campaign
// creation's dialog, and becomes the account's choice.
void TestAddToCampaignsDialog::tiktokIdentityEnteredWhenTheListFails()
{
    DialogFixture f;
    HostedCampaigns hosted(*f.serverDb, s("p1"));
    HostedCampaigns::Campaign c;
    c.platform = s("tiktok");
    // The chosen identity is kept per advertiser account, so this id is the key looked up below.
    c.accountId = s("adv_1");
    c.externalId = s("300");
    c.name = s("Clips");
    c.adSets << HostedCampaigns::AdSet{s("301"), s("Group 1"), s("active"), {}, {}, {}};
    hosted.sync(c);
    const QString runId = f.addRun(s("p1"), s("o1"), {1080, 1920}, s("9:16"), s("video/mp4"));
    StudioAdCreative clip;
    clip.job = StudioJob::fromMap(runId, f.serverDb->doc(s("studio_jobs/") + runId).getNow().data());
    // Set on the copy, as the prompt is in DialogFixture::creative(); the stored run is not
    // changed.
    clip.job.duration = 8;
    clip.output = clip.job.outputs.first();
    AddToCampaignsServices services = f.services();
    // The callback that services() leaves unset. It ties the button "Enter TikTok account" to the
    // dialog campaign creation uses, which is why this test builds its wizard by hand and not
    // through open().
    services.enterTikTokIdentity = &showEnterTikTokIdentityDialog;
    QPointer<AddToCampaignsDialog> dialog = new AddToCampaignsDialog(&f.host, services, {clip});
    dialog->open();
    AddToCampaignsState &state = dialog->state();
    state.loadCampaigns();
    QTRY_VERIFY_WITH_TIMEOUT(state.campaignsState() == AddToCampaignsState::Load::done, kDialogWait);
    state.toggleCampaign(state.allCampaigns().first(), true);
    QTRY_COMPARE_WITH_TIMEOUT(state.targets().size(), 1, kDialogWait);
    state.toAdStep();
    // Only the start is compared; the reason after the colon is the server's.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->adStep() && std::ranges::any_of(dialog->adStep()->cardTexts(AdPlatform::tiktok), [](const QString &t) {
                                 return t.startsWith(s("Couldn’t load identities: "));
                             }),
                             kDialogWait);
    StudioOutlineButton *enter = nullptr;
    QTRY_VERIFY((enter = [&]() -> StudioOutlineButton * {
        for (StudioOutlineButton *b : dialog->adStep()->platformCard(AdPlatform::tiktok)->findChildren<StudioOutlineButton *>())
            if (b->props().label == s("Enter TikTok account"))
                return b;
        return nullptr;
    }()));
    QTest::mouseClick(enter, Qt::LeftButton, {}, enter->rect().center());
    TikTokIdentityDialog *identity = nullptr;
    QTRY_VERIFY((identity = f.host.findChild<TikTokIdentityDialog *>()));
    QTest::keyClicks(identity->identityField()->lineEdit(), s("7012345678901234567"));
    identity->save();
    // The entered identity becomes the choice at once, without being picked from a list.
    QTRY_VERIFY(state.setups().at(AdPlatform::tiktok).chosen.contains(s("adv_1")));
    QCOMPARE(state.setups().at(AdPlatform::tiktok).chosen.at(s("adv_1"))->id, s("7012345678901234567"));
    QTRY_VERIFY(dialog->adStep()->findChild<BriskoSelect *>(s("studio-publish-destination-select")));
    QTest::keyClicks(dialog->adStep()->linkField(), s("shop.example.com"));
    QVERIFY(!state.blocker(AdPlatform::tiktok));
    delete dialog;
}

// In a dark window the selected chips (the Where step's filter, the Ad step's cut) take the dark
// palette's fill, every text on a filled chip reads against it, and so does the text of every
// field of the Ad step (its name and headline among them) against the field's fill.
void TestAddToCampaignsDialog::textsReadableInDark()
{
    DialogFixture f;
    // Pinned on the host before the wizard opens, so that the wizard is built under the dark theme
    // and does not depend on the desktop's setting.
    AppTheme::pinBrightness(&f.host, Brightness::Dark);
    HostedCampaigns hosted(*f.serverDb, s("p1"));
    HostedCampaigns::Campaign c;
    c.externalId = s("100");
    c.name = s("Summer sale");
    c.adSets << HostedCampaigns::AdSet{s("101"), s("Set 1"), s("active"), {}, {}, {}};
    hosted.sync(c);
    QPointer<AddToCampaignsDialog> dialog = f.open({f.creative()});
    AddToCampaignsState &state = dialog->state();
    QTRY_VERIFY_WITH_TIMEOUT(state.campaignsState() == AddToCampaignsState::Load::done, kDialogWait);
    // Counts the visible chips whose present fill is the dark palette's selected one. A chip left
    // with the light fill is not counted, so the waits for 1 below would fail.
    const auto filled = [&dialog](const QString &pattern) {
        int n = 0;
        for (const StudioTap *chip : dialog->findChildren<StudioTap *>(QRegularExpression(pattern)))
            n += chip->isVisible() && chip->currentFill() == StudioPalette::darkSet().selectedFill;
        return n;
    };
    QTRY_COMPARE(filled(s("^studio-publish-chip$")), 1); // "All"
    // Returns the texts that do not stand out enough from what is behind them, so an empty list is
    // the pass and the message names the failures.
    QStringList unreadable = studioUnreadableTexts(dialog);
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(s(", "))));

    state.toggleCampaign(state.allCampaigns().first(), true);
    QTRY_COMPARE_WITH_TIMEOUT(state.targets().size(), 1, kDialogWait);
    press(dialog, s("Next: the ad →"));
    QTRY_VERIFY(dialog->adStep() && dialog->adStep()->isVisible());
    QTRY_COMPARE(filled(s("^studio-cut-")), 1); // the chosen cut
    unreadable = studioUnreadableTexts(dialog);
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(s(", "))));
    // Makes sure there are fields to look at; with none found, the check below would pass without
    // having tested anything.
    QVERIFY(dialog->adStep()->findChildren<StudioFieldBox *>().size() >= 3);
    unreadable = studioUnreadableFields(dialog->adStep());
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(s(", "))));
    delete dialog;
}

void TestAddToCampaignsDialog::platformCardKeepsItsChipsBeside_data()
{
    QTest::addColumn<QSize>("window");
    QTest::newRow("940x620") << QSize(940, 620);
    QTest::newRow("1280x820") << QSize(1280, 820);
}

// The per-platform card of the Ad step lays the cut's chips out whole in their own column, clear
// of the platform's head ("Meta Ads"), in a small window as in a large one.
void TestAddToCampaignsDialog::platformCardKeepsItsChipsBeside()
{
    QFETCH(QSize, window);
    DialogFixture f;
    // Resized before the wizard opens, so that its first layout already uses the row's window
    // size.
    f.host.resize(window);
    QPointer<AddToCampaignsDialog> dialog;
    openOnTheAdStep(f, dialog);
    if (QTest::currentTestFailed())
        return;
    QWidget *card = dialog->adStep()->platformCard(AdPlatform::meta);
    QVERIFY(card);
    QTRY_VERIFY(card->isVisible() && card->width() > 0);
    const DsText *head = nullptr;
    for (const DsText *text : card->findChildren<DsText *>())
        if (text->text() == s("Meta Ads"))
            head = text;
    QVERIFY(head);
    // Head and chips are both mapped into the card's coordinates, since they may have different
    // parents and their own positions could not be compared.
    const QRect headBox(head->mapTo(card, QPoint(0, 0)), head->size());
    const QList<StudioTap *> chips = card->findChildren<StudioTap *>(QRegularExpression(s("^studio-cut-")));
    // A square image on Meta has the four cuts that the first row of optionsChips lists.
    QCOMPARE(chips.size(), 4);
    for (const StudioTap *chip : chips) {
        const QRect box(chip->mapTo(card, QPoint(0, 0)), chip->size());
        // Not narrower than its size hint, so the label is not squeezed.
        QVERIFY2(chip->width() >= chip->sizeHint().width(), qPrintable(chip->objectName()));
        // The chips' column lies to the left of the head: each chip must end before the head
        // begins.
        QVERIFY2(box.right() < headBox.left(), qPrintable(chip->objectName()));
        QVERIFY2(card->rect().contains(box), qPrintable(chip->objectName()));
    }
    delete dialog;
}

// Supplies main() with the application object that widgets need, and runs the class above.
QTEST_MAIN(TestAddToCampaignsDialog)
#include "test_add_to_campaigns_dialog.moc"
