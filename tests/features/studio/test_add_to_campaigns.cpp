/*
 * Tests the wizard that turns studio creatives into paused ads, from its pure rules up to whole
 * publishing runs against the local server. The rule tests give the state empty services and
 * hand-made campaigns. The others build a PublishFixture, load and tick campaigns, move to the ad
 * step, wait for the destinations, set a link and publish, in that order. What happened is then
 * read from the state's progress, from call counts on the server side and from the stored ads and
 * runs.
 */
#include "tests/features/campaigns/hosted_campaigns.h"
#include "tests/features/studio/studio_test_text.h"
#include "tests/features/studio/studio_workspace.h"

#include "src/core/net/safe_url.h"
#include "src/features/campaigns/services/campaign_service.h"
#include "src/features/campaigns/services/creative_service.h"
#include "src/features/studio/publish/add_to_campaigns_state.h"
#include "src/features/studio/publish/add_to_campaigns_steps.h"

#include "server/function_error.h"
#include "server/function_registry.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {
// Milliseconds, and an upper bound only: the QTRY checks poll and go on as soon as their condition
// holds.
constexpr int kWait = 30000;

// Lives in memory only: no stored run and no file url stand behind it, so it suits tests that stop
// before an upload. Use PublishFixture::run() for those that publish.
StudioAdCreative creative(const QString &prompt, bool video = false, std::optional<qint64> duration = {})
{
    StudioAdCreative c;
    c.job.id = s("run1");
    c.job.prompt = prompt;
    c.job.duration = duration;
    c.job.ratio = video ? StudioRatio::vertical : StudioRatio::square;
    c.output.status = s("succeeded");
    c.output.contentType = video ? s("video/mp4") : s("image/jpeg");
    return c;
}

Campaign campaign(AdPlatform platform, const QString &id, CampaignObjective objective = CampaignObjective::sales,
                  std::optional<QString> account = s("act_1"))
{
    Campaign c;
    // Gives "meta_1" for Meta and "1", the same form as the document ids of the synced campaigns,
    // such as "meta_101".
    c.id = toWire(platform) + u'_' + id;
    c.name = s("Campaign ") + id;
    c.platform = platform;
    c.platformId = toWire(platform);
    c.objective = objective;
    c.externalId = id;
    c.accountId = account;
    return c;
}

AdGroup adGroup(const QString &id, const QString &name = {})
{
    AdGroup g;
    g.id = id;
    g.name = name.isEmpty() ? s("Set ") + id : name;
    g.externalId = id;
    return g;
}

// A workspace with studio runs and campaigns played by the hosted fixtures, the wizard's
// services, and counters on the calls that matter.
struct PublishFixture : StudioWorkspace {
    // These three are initialised from the database and client of the base class, which is
    // complete by then.
    HostedCampaigns hosted{*serverDb, s("p1")};
    CampaignService campaigns{*fb};
    CreativeService creatives{*fb};
    // Calls per function wrapped by count(), whether they succeed or throw.
    QMap<QString, int> counts;

    PublishFixture()
    {
        // The hosted functions go in before any wrapping, because count() and failNext() wrap the
        // handler registered at that moment; one added later would replace the wrapper.
        hosted.playOn(server->registry());
        for (const char *name : {"prepareStudioCreative", "recordStudioUsage", "saveStudioComposite"})
            count(QLatin1String(name));
    }

    void count(const QString &name)
    {
        // The handler is copied out before add() replaces the entry, so the wrapper can still
        // reach it. The name must already be registered, as the result of find() is used
        // unchecked.
        const server::FunctionRegistry::Handler inner = server->registry().find(name)->handler;
        server->registry().add(name, [this, name, inner](const server::CallContext &call) {
            ++counts[name];
            return inner(call);
        });
    }

    // The function fails with `code` the next `times` calls, then answers as before.
    void failNext(const QString &name, int times, const QString &code, const QString &message)
    {
        // Wrappers stack: this one sits outside whatever was registered before. A call it fails
        // never reaches the inner handler, so it is missing from hosted.calls() and from any
        // count() wrapper added earlier.
        const server::FunctionRegistry::Handler inner = server->registry().find(name)->handler;
        // Shared, because the lambda's own captures are const and a copied handler must go on
        // counting from the same number.
        auto left = std::make_shared<int>(times);
        server->registry().add(name, [inner, left, code, message](const server::CallContext &call) -> QVariant {
            if (*left > 0) {
                --*left;
                // A simulated failure still asks for a signed-in caller first, as a real function
                // would.
                call.requireCaller();
                throw server::FunctionError(code, message);
            }
            return inner(call);
        });
    }

    // Counts only the calls that got as far as the hosted fixture; those stopped by failNext() are
    // not among them.
    int calls(const char *name) const { return int(hosted.calls().count(QLatin1String(name))); }

    // The pointers lead into this fixture, so a state built from them must be destroyed first.
    // Declaring the fixture before the state in a test gives that order.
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

    StudioAdCreative run(QSize size = {1080, 1080})
    {
        const QString id = addRun(s("p1"), s("o1"), size);
        StudioAdCreative c;
        // Read back from the database through the same parser the tests use elsewhere, so the
        // creative carries the real run id and the stored file's url.
        c.job = StudioJob::fromMap(id, serverDb->doc(s("studio_jobs/") + id).getNow().data());
        // Set on this copy and not in the database. Its first six words make the default ad name
        // "Studio · A bright summer dress on a", which the publishing tests look for.
        c.job.prompt = s("A bright summer dress on a beach at golden hour with waves");
        // Relies on addRun() writing exactly one output.
        c.output = c.job.outputs.first();
        return c;
    }

    // Reads the stored run afresh at each call, so it can be polled until the uses have been
    // recorded.
    int usesOf(const QString &runId) const
    {
        const StudioJob job = StudioJob::fromMap(runId, serverDb->doc(s("studio_jobs/") + runId).getNow().data());
        return int(job.outputs.first().usedIn.size());
    }

    // A Meta campaign with `sets` ad sets in the account; returns the campaign's document id.
    QString metaCampaign(const QString &externalId, const QString &account, int sets = 3)
    {
        HostedCampaigns::Campaign c;
        c.externalId = externalId;
        c.name = s("Summer sale ") + externalId;
        c.accountId = account;
        // Ids count from 0 and names from 1: campaign "100" with two sets gets "1000" named "Set
        // 1" and "1001" named "Set 2". The campaign's id as prefix keeps the sets of "100" and
        // "101" apart.
        for (int i = 0; i < sets; ++i)
            c.adSets << HostedCampaigns::AdSet{externalId + QString::number(i), QStringLiteral("Set %1").arg(i + 1), s("active"), {}, {}, {}};
        return hosted.sync(c);
    }

    // Loads the campaigns and ticks the campaign with every ad set.
    static void pickAll(AddToCampaignsState &state, const QString &campaignId)
    {
        state.loadCampaigns();
        // In a helper, a failed check returns from the helper only. The test then carries on, so
        // the first failure reported is the one to read.
        QTRY_VERIFY_WITH_TIMEOUT(state.campaignsState() == AddToCampaignsState::Load::done, kWait);
        const auto it = std::ranges::find_if(state.allCampaigns(), [&](const Campaign &c) { return c.id == campaignId; });
        QVERIFY(it != state.allCampaigns().end());
        // Taken before the tick because the ad sets may have to be fetched and the targets can
        // follow later. Waiting for growth rather than for a non-empty list lets a test call this
        // again for a second campaign.
        const int before = int(state.targets().size());
        state.toggleCampaign(*it, true);
        QTRY_VERIFY_WITH_TIMEOUT(state.targets().size() > before, kWait);
    }

    static void waitForDestinations(AddToCampaignsState &state)
    {
        // Failed requests end the wait as well as finished ones, so the caller has to check which
        // it got. With no setups the condition is true at once, which is why the tests call
        // toAdStep() first.
        QTRY_VERIFY_WITH_TIMEOUT(std::ranges::all_of(state.setups(), [](const auto &entry) {
            return std::ranges::all_of(entry.second.destinations, [](const AddToCampaignsState::DestinationRequest &r) {
                return r.state != AddToCampaignsState::Load::pending;
            });
        }), kWait);
    }

    static void publishAndWait(AddToCampaignsState &state, bool retry = false)
    {
        state.publish(retry);
        // Anything that blocks publishing shows up in error() as soon as publish() returns, so it
        // is checked before waiting for the run to end.
        QVERIFY2(!state.error(), qPrintable(state.error().value_or(QString())));
        QTRY_VERIFY_WITH_TIMEOUT(!state.publishing(), kWait);
        // Ads that failed are logged and do not fail the helper, since several tests cause such
        // failures on purpose and check them afterwards.
        for (const QString &key : state.keys())
            if (const auto *p = state.progressOf(key); p && p->error)
                qWarning().noquote() << key << *p->error;
    }
};

} // namespace

// Qt Test runs these slots in the order they are declared, and a slot runs once per row of its
// _data function. Tests that need a server build their own PublishFixture, so no database or call
// count carries over from one to the next.
class TestAddToCampaigns : public QObject {
    Q_OBJECT
private slots:
    void defaultNames_data();
    void defaultNames();
    void startingValues();
    void fitRules_data();
    void fitRules();
    void hiddenWords();
    void linkedInGroupsAndHiddenCounts();
    void filterAndSearch();
    void unknownPlatformIsListedOnItsOwn();
    void campaignCheckAndSummary();
    void combinedLimits_data();
    void combinedLimits();
    void normalisedLinks_data();
    void normalisedLinks();
    void labels();
    void blockers_data();
    void blockers();
    void destinationsRetryOnlyWhatMayPass();
    void enteredIdentityReplacesTheListedOne();
    void oneUploadForAdSetsSharingAccountAndPage();
    void twoAccountsTwoUploads();
    void retryReusesTheUpload();
    void editTheAdKeepsCreatedAds();
    void closedMidRun();
};

void TestAddToCampaigns::defaultNames_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("expected");
    // Six words are kept; the seventh and later ones are dropped without an ellipsis.
    QTest::newRow("nine words") << s("one two three four five six seven eight nine") << s("Studio · one two three four five six");
    QTest::newRow("blank") << s("   \n ") << s("Studio · creative");
    // Spaces, tabs and line breaks between words all shrink to one space, and those at the ends
    // go.
    QTest::newRow("runs of blanks") << s("  red\n\n dress   on\tsand ") << s("Studio · red dress on sand");
}

void TestAddToCampaigns::defaultNames()
{
    QFETCH(QString, prompt);
    QFETCH(QString, expected);
    QCOMPARE(creative(prompt).defaultName(), expected);
}

void TestAddToCampaigns::startingValues()
{
    StudioAdCreative plain = creative(s("first"));
    StudioAdCreative titled = creative(s("second"));
    // The headline sits on the second creative and has blanks around it: the state must look past
    // the first one's empty headline and trim what it finds.
    titled.layer.headline = s("  Big sale ");
    AddToCampaignsState two({}, {plain, titled});
    QCOMPARE(two.title(), s("Add 2 creatives to campaigns"));
    QCOMPARE(two.subtitle(), s("One paused ad per creative in each ad set. Nothing spends until you switch it on."));
    QCOMPARE(two.headline, s("Big sale"));
    // The single name follows the first creative, while `names` holds one for each in the order
    // given.
    QCOMPARE(two.name, s("Studio · first"));
    QCOMPARE(two.names, (QStringList{s("Studio · first"), s("Studio · second")}));
    QVERIFY(two.withCopy);
    QCOMPARE(two.formatWords(), s("an image"));

    // A lone video: the title drops the number, and both the headline and withCopy start off,
    // unlike for the pair of images above.
    AddToCampaignsState videos({}, {creative(s("clip"), true)});
    QCOMPARE(videos.title(), s("Add to campaigns"));
    QVERIFY(videos.headline.isEmpty());
    QVERIFY(!videos.withCopy);
    QCOMPARE(videos.formatWords(), s("a video"));
    AddToCampaignsState mixed({}, {creative(s("a")), creative(s("b"), true)});
    QCOMPARE(mixed.formatWords(), s("image and video"));
}

// An empty `expected` means the campaign stays in the list. Otherwise it is the key of the reason
// for hiding it, the same keys that hiddenWords() turns into sentences.
void TestAddToCampaigns::fitRules_data()
{
    QTest::addColumn<Campaign>("campaign");
    QTest::addColumn<QString>("formats"); // "image", "video" or "both"
    QTest::addColumn<QString>("expected");
    // Takes the campaign by value and returns the changed copy, so that a row can be written as
    // one expression.
    const auto with = [](Campaign c, auto change) {
        change(c);
        return c;
    };
    QTest::newRow("meta sales image") << campaign(AdPlatform::meta, s("1")) << s("image") << QString();
    // A campaign with no channel type on record is kept; only a known unsuitable channel hides it.
    QTest::newRow("google without channel") << campaign(AdPlatform::google, s("2")) << s("image") << QString();
    QTest::newRow("google display") << with(campaign(AdPlatform::google, s("3")), [](Campaign &c) { c.channelType = s("DISPLAY"); })
                                    << s("image") << QString();
    // Two reasons apply here, the Search channel and the app promotion objective. The channel is
    // reported, so the order of the checks matters.
    QTest::newRow("google search, objective unfit too")
        << with(campaign(AdPlatform::google, s("4"), CampaignObjective::appPromotion), [](Campaign &c) { c.channelType = s("SEARCH"); })
        << s("video") << s("google");
    QTest::newRow("shopify has no spec") << campaign(AdPlatform::shopify, s("5")) << s("image") << s("objective");
    // Written in lower case here and in capitals in linkedInGroupsAndHiddenCounts(); both
    // spellings have to be recognised.
    QTest::newRow("linkedin lead generation")
        << with(campaign(AdPlatform::linkedin, s("6")), [](Campaign &c) { c.platformObjective = s("lead_generation"); }) << s("image")
        << s("linkedin_lead");
    // This row and the next use the same ad format and swap the creative: the video passes and the
    // image is refused.
    QTest::newRow("linkedin video format takes a video")
        << with(campaign(AdPlatform::linkedin, s("7"), CampaignObjective::awareness), [](Campaign &c) { c.adFormat = s("SINGLE_VIDEO"); })
        << s("video") << QString();
    QTest::newRow("linkedin video format refuses an image")
        << with(campaign(AdPlatform::linkedin, s("8"), CampaignObjective::awareness), [](Campaign &c) { c.adFormat = s("SINGLE_VIDEO"); })
        << s("image") << s("linkedin_format");
    QTest::newRow("linkedin carousel refuses a video")
        << with(campaign(AdPlatform::linkedin, s("9"), CampaignObjective::awareness), [](Campaign &c) { c.adFormat = s("CAROUSEL"); })
        << s("video") << s("linkedin_format");
    // The carousel format would refuse the video if this were a plain campaign, as the row before
    // shows. The group flag has to switch that test off.
    QTest::newRow("linkedin group is never format-tested")
        << with(campaign(AdPlatform::linkedin, s("10"), CampaignObjective::awareness), [](Campaign &c) {
               c.isCampaignGroup = true;
               c.adFormat = s("CAROUSEL");
           })
        << s("both") << QString();
}

void TestAddToCampaigns::fitRules()
{
    QFETCH(Campaign, campaign);
    QFETCH(QString, formats);
    QFETCH(QString, expected);
    QList<StudioAdCreative> list;
    // The two conditions exclude rather than select, so "both" passes each of them and gives an
    // image followed by a video.
    if (formats != s("video"))
        list << creative(s("img"));
    if (formats != s("image"))
        list << creative(s("vid"), true);
    AddToCampaignsState state({}, list);
    // Needs no services: the answer depends on the campaign and the creatives alone. No reason at
    // all compares as an empty string.
    QCOMPARE(state.hiddenReason(campaign).value_or(QString()), expected);
}

void TestAddToCampaigns::hiddenWords()
{
    AddToCampaignsState images({}, {creative(s("img"))});
    // QMap sorts its keys, which would put linkedin_format before linkedin_lead. The expected
    // sentence has them the other way round, so the wording follows an order of its own.
    const QMap<QString, int> counts{{s("objective"), 2}, {s("google"), 1}, {s("linkedin_format"), 3}, {s("linkedin_lead"), 1}};
    QCOMPARE(images.hiddenWords(counts),
             s("1 Google Search, Shopping or Performance Max (Studio images go in Display campaigns); "
               "1 LinkedIn Lead Generation (LinkedIn needs a Lead Gen Form on those ads); "
               "3 LinkedIn in another ad format — carousel, message, video… (LinkedIn fixes a campaign’s format); "
               "2 whose objective can’t take an image ad"));
    // For a video the examples of other formats name "image" where the image wizard names "video".
    AddToCampaignsState videos({}, {creative(s("vid"), true)});
    QCOMPARE(videos.hiddenWords({{s("linkedin_format"), 1}}),
             s("1 LinkedIn in another ad format — carousel, message, image… (LinkedIn fixes a campaign’s format)"));
    QCOMPARE(AddToCampaignsState::objectiveLabel(CampaignObjective::appPromotion), s("App promotion"));
    QCOMPARE(AddToCampaignsState::objectiveLabel(CampaignObjective::sales), s("Sales"));
}

// Five campaigns go in: two are shown, two are counted as hidden, and the group's member is in
// neither number because it appears under its group.
void TestAddToCampaigns::linkedInGroupsAndHiddenCounts()
{
    PublishFixture f;
    f.metaCampaign(s("100"), s("act_1"));
    HostedCampaigns::Campaign search;
    search.platform = s("google");
    search.externalId = s("200");
    search.name = s("Brand search");
    search.channelType = s("SEARCH");
    f.hosted.sync(search);
    HostedCampaigns::Campaign group;
    group.platform = s("linkedin");
    group.externalId = s("300");
    group.name = s("Group");
    group.objective = s("awareness");
    group.isCampaignGroup = true;
    f.hosted.sync(group);
    // Starts as a copy of the group, so platform and objective carry over; the group flag must
    // then be cleared and the parent set.
    HostedCampaigns::Campaign member = group;
    member.externalId = s("301");
    member.name = s("Member");
    member.isCampaignGroup = false;
    member.parentCampaignGroupId = s("300");
    f.hosted.sync(member);
    HostedCampaigns::Campaign lead = member;
    lead.externalId = s("400");
    lead.name = s("Lead gen");
    // Copied from the member, so the parent must be removed. With it this would be one more member
    // of the group instead of a campaign hidden for its lead generation objective.
    lead.parentCampaignGroupId.reset();
    lead.platformObjective = s("LEAD_GENERATION");
    f.hosted.sync(lead);

    AddToCampaignsState state(f.services(), {f.run()});
    state.loadCampaigns();
    QTRY_VERIFY_WITH_TIMEOUT(state.campaignsState() == AddToCampaignsState::Load::done, kWait);
    QStringList names;
    for (const Campaign &c : state.shownCampaigns())
        names << c.name;
    // Sorted because the order of the list is not what is being tested.
    names.sort();
    QCOMPARE(names, (QStringList{s("Group"), s("Summer sale 100")}));
    QCOMPARE(state.hiddenLine(), s("2 campaigns hidden — 1 Google Search, Shopping or Performance Max (Studio images go in Display "
                                   "campaigns); 1 LinkedIn Lead Generation (LinkedIn needs a Lead Gen Form on those ads)."));
    QVERIFY(!state.wholeNote());

    // The group's ad sets are its member campaigns.
    const Campaign groupRow = *std::ranges::find_if(state.allCampaigns(), [](const Campaign &c) { return c.name == s("Group"); });
    // Called for its effect: it starts the load of the group's ad sets. The calls below read the
    // entry as it fills.
    state.adGroups(groupRow);
    QTRY_VERIFY_WITH_TIMEOUT(state.adGroups(groupRow).state == AddToCampaignsState::Load::done, kWait);
    QCOMPARE(state.adGroups(groupRow).groups.size(), 1);
    QCOMPARE(state.adGroups(groupRow).groups.first().name, s("Member"));

    // A client without campaigns: the whole step says so.
    PublishFixture empty;
    // Only the campaigns come from the empty workspace. The creative may come from the other one,
    // as nothing is published here.
    AddToCampaignsState none(empty.services(), {f.run()});
    none.loadCampaigns();
    QTRY_VERIFY_WITH_TIMEOUT(none.campaignsState() == AddToCampaignsState::Load::done, kWait);
    QCOMPARE(none.wholeNote().value_or(QString()), s("This client has no campaigns yet. Create one in Campaigns, then add this creative to it."));
}

void TestAddToCampaigns::filterAndSearch()
{
    PublishFixture f;
    f.metaCampaign(s("100"), s("act_1"));
    f.metaCampaign(s("101"), s("act_1"));
    HostedCampaigns::Campaign google;
    google.platform = s("google");
    google.externalId = s("200");
    // Capitals in the name and in the query further down show that the search ignores case.
    google.name = s("Summer SALE display");
    f.hosted.sync(google);
    AddToCampaignsState state(f.services(), {f.run()});
    state.loadCampaigns();
    QTRY_VERIFY_WITH_TIMEOUT(state.campaignsState() == AddToCampaignsState::Load::done, kWait);
    QCOMPARE(state.platformChips().size(), 2);
    QCOMPARE(state.shownCampaigns().size(), 3);
    state.tapPlatformChip(AdPlatform::meta);
    // Filter and query apply together, and the query is trimmed: of three campaigns with "sale" in
    // their name, only Meta's 101 remains.
    state.setQuery(s("  SALE 101 "));
    QCOMPARE(state.shownCampaigns().size(), 1);
    QCOMPARE(state.shownCampaigns().first().name, s("Summer sale 101"));
    state.setQuery(s("nothing like it"));
    QVERIFY(state.shownCampaigns().isEmpty());
    // The chips are built from all campaigns, not from the search result, so a query without a
    // match leaves them in place.
    QCOMPARE(state.platformChips().size(), 2);
    state.setQuery({});
    state.tapPlatformChip(AdPlatform::meta); // a second tap clears the filter
    QVERIFY(!state.platformFilter());
    QCOMPARE(state.shownCampaigns().size(), 3);
}

// A campaign of a platform Brisko does not know reads as Meta in the campaign's record: the
// wizard lists it on its own under the id as stored, counts it under no platform and takes no
// pick of it.
void TestAddToCampaigns::unknownPlatformIsListedOnItsOwn()
{
    PublishFixture f;
    f.metaCampaign(s("100"), s("act_1"));
    HostedCampaigns::Campaign lenses;
    lenses.platform = s("snapchat");
    lenses.externalId = s("300");
    lenses.name = s("Lenses on snapchat");
    lenses.adSets << HostedCampaigns::AdSet{s("301"), s("Lens set"), s("active"), {}, {}, {}};
    const QString lensesId = f.hosted.sync(lenses);
    AddToCampaignsState state(f.services(), {f.run()});
    state.loadCampaigns();
    QTRY_VERIFY_WITH_TIMEOUT(state.campaignsState() == AddToCampaignsState::Load::done, kWait);
    // Found by document id, since its platform field cannot tell it from the Meta campaign.
    const Campaign c = *std::ranges::find_if(state.allCampaigns(), [&](const Campaign &x) { return x.id == lensesId; });
    QCOMPARE(c.platform, AdPlatform::meta); // as the record reads it

    QCOMPARE(state.platformChips().size(), 1);
    QCOMPARE(state.platformChips().first().platform, AdPlatform::meta);
    // One and not two, although both records read as Meta.
    QCOMPARE(state.platformChips().first().count, 1);
    QCOMPARE(state.shownCampaigns().size(), 2);
    state.tapPlatformChip(AdPlatform::meta);
    QCOMPARE(state.shownCampaigns().size(), 1);
    QVERIFY(state.shownCampaigns().first().id != lensesId);
    state.tapPlatformChip(AdPlatform::meta);

    QCOMPARE(AddToCampaignsState::unpickableReason(c).value_or(QString()),
             s("Brisko does not know the ad platform “snapchat”, so no ad can be added to it."));
    // The campaign's tick, a single ad set and expanding the row are three separate ways in, and
    // each has to refuse.
    state.toggleCampaign(c, true);
    state.toggleAdGroup(c, AdGroup{.id = s("301"), .name = s("Lens set")});
    state.toggleExpanded(c);
    QVERIFY(state.targets().isEmpty());
    QVERIFY(!state.isExpanded(lensesId));

    // The painted list: a group of its own, and a click on its row picks nothing.
    AddToCampaignsCampaignList list(state);
    // The list is never shown, so it is given a size by hand before its rows are laid out; the
    // clicks below aim at a row's rectangle.
    list.resize(600, 400);
    list.rebuild();
    QStringList headers;
    for (const AddToCampaignsCampaignList::Item &item : list.items())
        if (item.kind == AddToCampaignsCampaignList::Kind::header)
            headers << item.text;
    headers.sort();
    QCOMPARE(headers, (QStringList{s("META ADS · 1"), s("SNAPCHAT · 1")}));
    const QRect row = list.rowOf(lensesId);
    QVERIFY(!row.isEmpty());
    // One click near the left edge and one in the middle, so that neither spot of the row picks or
    // expands anything.
    list.clickAt(row.topLeft() + QPoint(20, row.height() / 2));
    list.clickAt(row.center());
    QVERIFY(state.targets().isEmpty());
    QVERIFY(!state.isExpanded(lensesId));
    QCOMPARE(state.wholeNote(), std::nullopt);
}

void TestAddToCampaigns::campaignCheckAndSummary()
{
    PublishFixture f;
    const QString id = f.metaCampaign(s("100"), s("act_1"));
    f.metaCampaign(s("101"), s("act_1"), 1);
    // Two creatives, so each ad set stands for two ads in the summary line.
    AddToCampaignsState state(f.services(), {f.run(), f.run()});
    QCOMPARE(state.selectionLine(), s("Nothing yet"));
    PublishFixture::pickAll(state, id);
    QCOMPARE(state.targets().size(), 3);
    const Campaign c = *std::ranges::find_if(state.allCampaigns(), [&](const Campaign &x) { return x.id == id; });
    QCOMPARE(state.checkOf(c), AddToCampaignsState::Check::ticked);
    QVERIFY(state.isExpanded(id));
    // Three ad sets times two creatives.
    QCOMPARE(state.selectionLine(), s("6 ads · 1 campaign · 1 platform"));
    // Two of the three ad sets remain, hence the indeterminate tick. Ticking the campaign again
    // adds the missing one without doubling the others.
    state.removeTarget(state.targets().at(1).key());
    QCOMPARE(state.checkOf(c), AddToCampaignsState::Check::indeterminate);
    state.toggleCampaign(c, true);
    QCOMPARE(state.checkOf(c), AddToCampaignsState::Check::ticked);
    QCOMPARE(state.targets().size(), 3);
    PublishFixture::pickAll(state, s("meta_101"));
    // Four targets by now, three from the first campaign and one from the second, times two
    // creatives.
    QCOMPARE(state.selectionLine(), s("8 ads · 2 campaigns · 1 platform"));
    // Unticking takes away this campaign's three targets and leaves the other campaign's one.
    state.toggleCampaign(c, false);
    QCOMPARE(state.checkOf(c), AddToCampaignsState::Check::unticked);
    QCOMPARE(state.targets().size(), 1);
}

// `max` is the most characters the field takes and `shown` the smaller number displayed: a Meta
// headline may have 255, of which 27 show. `platform` names the one that sets the limit. A field
// without a limit has no numbers and no platform.
void TestAddToCampaigns::combinedLimits_data()
{
    QTest::addColumn<QList<AdPlatform>>("platforms");
    QTest::addColumn<QString>("key");
    QTest::addColumn<std::optional<int>>("max");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<std::optional<int>>("shown");
    QTest::newRow("meta headline") << QList<AdPlatform>{AdPlatform::meta} << s("headline") << std::optional<int>(255) << s("Meta Ads")
                                   << std::optional<int>(27);
    QTest::newRow("meta message") << QList<AdPlatform>{AdPlatform::meta} << s("message") << std::optional<int>(2200) << s("Meta Ads")
                                  << std::optional<int>(125);
    QTest::newRow("nothing limits it") << QList<AdPlatform>{AdPlatform::meta} << s("businessName") << std::optional<int>() << QString()
                                       << std::optional<int>();
}

void TestAddToCampaigns::combinedLimits()
{
    QFETCH(QList<AdPlatform>, platforms);
    QFETCH(QString, key);
    QFETCH(std::optional<int>, max);
    QFETCH(QString, platform);
    QFETCH(std::optional<int>, shown);
    AddToCampaignsState state({}, {creative(s("x"))});
    int n = 0;
    // Ticking an ad set is what brings a platform into the selection, so each one gets a campaign
    // and an ad set with a number of their own. Nothing has to be loaded for that.
    for (const AdPlatform p : platforms) {
        const QString id = QString::number(++n);
        state.toggleAdGroup(campaign(p, id), adGroup(id));
    }
    const AddToCampaignsLimit got = state.limit(key);
    QCOMPARE(got.max, max);
    QCOMPARE(got.platform.value_or(QString()), platform);
    QCOMPARE(got.shown, shown);
}

void TestAddToCampaigns::normalisedLinks_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::newRow("bare host") << s("  shop.example.com/sale ") << s("https://shop.example.com/sale");
    QTest::newRow("https kept") << s("https://shop.example.com") << s("https://shop.example.com");
    QTest::newRow("scheme in capitals") << s("HTTP://Shop.example.com") << s("HTTP://Shop.example.com");
    QTest::newRow("other scheme") << s("fb-messenger://share") << s("fb-messenger://share");
    QTest::newRow("blank") << s("   ") << QString();
}

void TestAddToCampaigns::normalisedLinks()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QCOMPARE(AddToCampaignsState::normalisedLink(typed), sent);
}

void TestAddToCampaigns::labels()
{
    // The label is put in lower case and pluralised, with "identity" becoming "identities". In the
    // third line the part from the dot onwards, the account, is cut off first.
    QCOMPARE(AddToCampaignsState::plural(AddToCampaignsState::destinationLabel(AdPlatform::meta)), s("facebook pages"));
    QCOMPARE(AddToCampaignsState::plural(AddToCampaignsState::destinationLabel(AdPlatform::tiktok)), s("identities"));
    QCOMPARE(AddToCampaignsState::plural(s("Facebook Page · account 42")), s("facebook pages"));
    QCOMPARE(AddToCampaignsState::destinationLabel(AdPlatform::google), s("Destination"));
}

// Each platform contributes one line, its first blocker, in the order the platforms were picked.
void TestAddToCampaigns::blockers_data()
{
    QTest::addColumn<QList<StudioAdCreative>>("creatives");
    QTest::addColumn<QList<AdPlatform>>("platforms");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("expected");
    const QList<StudioAdCreative> shortClip{creative(s("clip"), true, 3)};
    QTest::newRow("3 s on TikTok") << shortClip << QList<AdPlatform>{AdPlatform::tiktok} << s("shop.example.com")
                                   << s("TikTok Ads: This video is 3s; TikTok Ads needs at least 5s. Generate a longer clip.");
    // With several creatives the message names the one at fault by its number, counted from 1. The
    // 20 s clip passes the 5 s minimum and is not mentioned.
    QTest::newRow("3 s among two") << QList<StudioAdCreative>{creative(s("clip"), true, 3), creative(s("long"), true, 20)}
                                   << QList<AdPlatform>{AdPlatform::tiktok} << s("shop.example.com")
                                   << s("TikTok Ads: Creative 1 is 3s; TikTok Ads needs at least 5s. Generate a longer clip.");
    QTest::newRow("meta and google, two lines")
        << QList<StudioAdCreative>{creative(s("img"))} << QList<AdPlatform>{AdPlatform::meta, AdPlatform::google} << s("shop.example.com")
        << s("Meta Ads: Choose the facebook page to publish from.\nGoogle Ads: Add your business name for Google.");
    // Google's business name is missing here as well, yet only the URL is asked for: the link is
    // checked before the name.
    QTest::newRow("no link") << QList<StudioAdCreative>{creative(s("img"))} << QList<AdPlatform>{AdPlatform::google, AdPlatform::pinterest}
                             << QString() << s("Google Ads: Add the final URL.\nPinterest Ads: Add the destination URL.");
}

void TestAddToCampaigns::blockers()
{
    QFETCH(QList<StudioAdCreative>, creatives);
    QFETCH(QList<AdPlatform>, platforms);
    QFETCH(QString, link);
    QFETCH(QString, expected);
    PublishFixture f;
    // Nothing answers the destinations: every request fails at once and nothing is chosen.
    f.failNext(s("getCreativeDestinations"), 100, s("failed-precondition"), s("This needs the ad platforms."));
    AddToCampaignsState state(f.services(), creatives);
    int n = 0;
    for (const AdPlatform p : platforms) {
        const QString id = QString::number(++n);
        state.toggleAdGroup(campaign(p, id), adGroup(id));
    }
    state.toAdStep();
    PublishFixture::waitForDestinations(state);
    state.link = link;
    // The state refuses before any request is sent, so the error can be read right away and no
    // wait follows.
    state.publish();
    QCOMPARE(state.error().value_or(QString()), expected);
    // Step 1 is the ad step: a refused publish leaves the user where the missing entries can be
    // filled in.
    QCOMPARE(state.step(), 1);
    QVERIFY(!state.publishing());
    QCOMPARE(f.calls("uploadAdCreative"), 0);
}

void TestAddToCampaigns::destinationsRetryOnlyWhatMayPass()
{
    PublishFixture f;
    AddToCampaignsState state(f.services(), {creative(s("x"))});
    // Shrinks the pause between tries so that the two retries cost milliseconds.
    state.retryUnit = std::chrono::milliseconds(5);
    // Two time-outs, then the list: the third try gets it.
    f.failNext(s("getCreativeDestinations"), 2, s("deadline-exceeded"), s("getCreativeDestinations timed out"));
    state.toggleAdGroup(campaign(AdPlatform::meta, s("1")), adGroup(s("1")));
    state.toAdStep();
    PublishFixture::waitForDestinations(state);
    // value() returns a copy that the reference keeps alive, so this is a snapshot. The later
    // state has to be fetched again, as is done for `failed`.
    const auto &request = state.setups().at(AdPlatform::meta).destinations.value(s("act_1"));
    QCOMPARE(request.state, AddToCampaignsState::Load::done);
    QCOMPARE(state.setups().at(AdPlatform::meta).chosen.at(s("act_1"))->id, s("page-1")); // the only page, chosen
    // Three tries were made, but the first two were stopped by failNext() and only the third
    // reached the hosted fixture.
    QCOMPARE(f.calls("getCreativeDestinations"), 1);

    // A refusal is not retried, and its sentence is what the user reads.
    f.failNext(s("getCreativeDestinations"), 1, s("failed-precondition"), s("This needs the ad platforms, which the hosted service reaches."));
    state.loadDestinations(AdPlatform::meta, s("act_1"));
    PublishFixture::waitForDestinations(state);
    const auto &failed = state.setups().at(AdPlatform::meta).destinations.value(s("act_1"));
    QCOMPARE(failed.state, AddToCampaignsState::Load::failed);
    QCOMPARE(failed.error, s("This needs the ad platforms, which the hosted service reaches."));
    // Still 1: only one failure was set up, so a retry would have got through and raised this to
    // 2.
    QCOMPARE(f.calls("getCreativeDestinations"), 1);
}

void TestAddToCampaigns::enteredIdentityReplacesTheListedOne()
{
    AddToCampaignsState state({}, {creative(s("clip"), true, 10)});
    // Both entries have the same id and differ in type and business centre id, so the id alone
    // decides that one replaces the other.
    CreativeDestination listed{s("id-1"), s("Old name"), s("TT_USER"), {}, {}};
    state.addIdentity(s("adv_1"), listed);
    CreativeDestination entered{s("id-1"), s("id-1"), s("BC_AUTH_TT"), {}, s("bc-9")};
    state.addIdentity(s("adv_1"), entered);
    const AddToCampaignsState::PlatformSetup &setup = state.setups().at(AdPlatform::tiktok);
    const QList<CreativeDestination> &list = setup.destinations.value(s("adv_1")).result.destinations;
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().type, s("BC_AUTH_TT"));
    // Adding an identity also selects it, which is why the draft below carries its type and
    // business centre id without a further step.
    QCOMPARE(setup.chosen.at(s("adv_1"))->authorizedBcId, s("bc-9"));
    const AdCreativeDraft draft = state.draftFor(AdPlatform::tiktok, s("adv_1"));
    QCOMPARE(draft.destinationId, s("id-1"));
    QCOMPARE(draft.identityType, s("BC_AUTH_TT"));
    QCOMPARE(draft.identityAuthorizedBcId, s("bc-9"));
    QCOMPARE(draft.format, s("video"));
}

void TestAddToCampaigns::oneUploadForAdSetsSharingAccountAndPage()
{
    PublishFixture f;
    // The creative's file url points at this test's own server, so its origin is made known before
    // publishing. The setting belongs to no fixture, which is why it is emptied again at the end.
    safe_url::setWorkspaceOrigin(QUrl(f.server->origin()));
    const QString id = f.metaCampaign(s("100"), s("act_1"), 2);
    const StudioAdCreative c = f.run();
    AddToCampaignsState state(f.services(), {c});
    PublishFixture::pickAll(state, id);
    state.toAdStep();
    PublishFixture::waitForDestinations(state);
    state.link = s("shop.example.com");
    PublishFixture::publishAndWait(state);
    QCOMPARE(state.countOf(AddToCampaignsState::Pair::done), 2);
    QCOMPARE(state.headlineText(), s("All 2 ads created, paused"));
    // Both ad sets share the account and its only page, so one prepared file and one upload serve
    // two publish calls.
    QCOMPARE(f.counts.value(s("prepareStudioCreative")), 1);
    QCOMPARE(f.calls("uploadAdCreative"), 1);
    QCOMPARE(f.calls("publishAdFromManager"), 2);
    // Two paused ads named "<ad name> · <ad set name>", one use recorded for each.
    const QList<Ad> ads = awaitTask(f.campaigns.getAds(s("p1"), id));
    QStringList names;
    // Compares the paused ads only, read back through the campaign service rather than from the
    // wizard's own state.
    for (const Ad &ad : ads)
        if (ad.status == EntityStatus::paused)
            names << ad.name;
    names.sort();
    QCOMPARE(names, (QStringList{s("Studio · A bright summer dress on a · Set 1"), s("Studio · A bright summer dress on a · Set 2")}));
    // Polled, because the uses may be recorded after the run has reported its end.
    QTRY_COMPARE_WITH_TIMEOUT(f.usesOf(c.job.id), 2, kWait);
    safe_url::setWorkspaceOrigin(QUrl());
}

void TestAddToCampaigns::twoAccountsTwoUploads()
{
    PublishFixture f;
    safe_url::setWorkspaceOrigin(QUrl(f.server->origin()));
    const QString a = f.metaCampaign(s("100"), s("act_1"), 1);
    const QString b = f.metaCampaign(s("101"), s("act_2"), 1);
    AddToCampaignsState state(f.services(), {f.run()});
    PublishFixture::pickAll(state, a);
    PublishFixture::pickAll(state, b);
    state.toAdStep();
    PublishFixture::waitForDestinations(state);
    // The accounts are listed in the order their campaigns were picked.
    QCOMPARE(state.setups().at(AdPlatform::meta).accounts, (QStringList{s("act_1"), s("act_2")}));
    state.link = s("https://shop.example.com");
    PublishFixture::publishAndWait(state);
    QCOMPARE(state.countOf(AddToCampaignsState::Pair::done), 2);
    // The file is prepared once per creative within a run, while the upload is made once for each
    // account.
    QCOMPARE(f.counts.value(s("prepareStudioCreative")), 1);
    QCOMPARE(f.calls("uploadAdCreative"), 2);
    safe_url::setWorkspaceOrigin(QUrl());
}

void TestAddToCampaigns::retryReusesTheUpload()
{
    PublishFixture f;
    safe_url::setWorkspaceOrigin(QUrl(f.server->origin()));
    const QString id = f.metaCampaign(s("100"), s("act_1"), 3);
    const StudioAdCreative c = f.run();
    AddToCampaignsState state(f.services(), {c});
    PublishFixture::pickAll(state, id);
    state.toAdStep();
    PublishFixture::waitForDestinations(state);
    state.link = s("shop.example.com");
    // The first publish call times out after the upload went through.
    f.failNext(s("publishAdFromManager"), 1, s("deadline-exceeded"), s("publishAdFromManager timed out"));
    PublishFixture::publishAndWait(state);
    QCOMPARE(state.headlineText(), s("2 created · 1 didn’t go through"));
    // The one failure set up hits the first publish call, so it belongs to the first key; the
    // other two ad sets go through.
    const QString failedKey = state.keys().first();
    // A time-out leaves open whether the ad exists, so the text asks for a check of the ad set
    // instead of calling it failed.
    QCOMPARE(state.progressOf(failedKey)->error.value_or(QString()),
             s("The new ad is not confirmed — the server may still be creating it. Check the ad set before retrying."));
    QCOMPARE(f.calls("uploadAdCreative"), 1);
    QCOMPARE(state.toCreate(), 1);

    PublishFixture::publishAndWait(state, true);
    QCOMPARE(state.headlineText(), s("All 3 ads created, paused"));
    QCOMPARE(f.calls("uploadAdCreative"), 1); // the upload is reused
    // Two from the first run and one from the retry. The call that timed out was stopped before
    // the hosted fixture and is not in this number.
    QCOMPARE(f.calls("publishAdFromManager"), 3);
    QCOMPARE(f.counts.value(s("prepareStudioCreative")), 2); // a new run prepares its file again
    QTRY_COMPARE_WITH_TIMEOUT(f.usesOf(c.job.id), 3, kWait);
    safe_url::setWorkspaceOrigin(QUrl());
}

void TestAddToCampaigns::editTheAdKeepsCreatedAds()
{
    PublishFixture f;
    safe_url::setWorkspaceOrigin(QUrl(f.server->origin()));
    const QString id = f.metaCampaign(s("100"), s("act_1"), 3);
    const StudioAdCreative c = f.run();
    AddToCampaignsState state(f.services(), {c});
    PublishFixture::pickAll(state, id);
    state.toAdStep();
    PublishFixture::waitForDestinations(state);
    state.link = s("shop.example.com");
    // The upload fails this time, not the publish call. The refusal costs one ad only: the next ad
    // set uploads again and the remaining two are created.
    f.failNext(s("uploadAdCreative"), 1, s("invalid-argument"), s("The platform refused the file."));
    PublishFixture::publishAndWait(state);
    QCOMPARE(state.headlineText(), s("2 created · 1 didn’t go through"));
    QCOMPARE(state.progressOf(state.keys().first())->error.value_or(QString()), s("The platform refused the file."));
    QCOMPARE(f.calls("publishAdFromManager"), 2);

    state.editTheAd();
    QCOMPARE(state.step(), 1);
    // The two created ads keep their state through the edit, leaving one to make.
    QCOMPARE(state.toCreate(), 1);
    // A plain publish, without the retry flag, must also pass over the ads that already exist.
    state.publish();
    QTRY_VERIFY_WITH_TIMEOUT(!state.publishing(), kWait);
    // Only the failed ad was made again: no duplicates of the two created before.
    QCOMPARE(f.calls("publishAdFromManager"), 3);
    QCOMPARE(state.countOf(AddToCampaignsState::Pair::done), 3);
    // Counts the stored ads as well, where a duplicate would show even if the wizard's own tally
    // were right.
    QCOMPARE(awaitTask(f.campaigns.getAds(s("p1"), id)).size(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(f.usesOf(c.job.id), 3, kWait);
    safe_url::setWorkspaceOrigin(QUrl());
}

void TestAddToCampaigns::closedMidRun()
{
    PublishFixture f;
    safe_url::setWorkspaceOrigin(QUrl(f.server->origin()));
    const QString id = f.metaCampaign(s("100"), s("act_1"), 3);
    // On the heap, because the test deletes it in the middle of its run.
    auto *state = new AddToCampaignsState(f.services(), {f.run()});
    PublishFixture::pickAll(*state, id);
    state->toAdStep();
    PublishFixture::waitForDestinations(*state);
    state->link = s("shop.example.com");
    // Turns null once the state is destroyed, which is how the test notices the deletion.
    QPointer<AddToCampaignsState> watch(state);
    // Closed while the second ad is being created.
    QObject::connect(state, &AddToCampaignsState::changed, state, [state] {
        const QStringList keys = state->keys();
        // value() gives an empty key instead of asserting when there is no second entry, and the
        // null check below covers a key without progress.
        const AddToCampaignsState::Progress *second = state->progressOf(keys.value(1));
        // Must match the state's stage text to the letter; otherwise the state is never deleted
        // and the wait below runs into its time limit. The deletion is deferred since this runs
        // inside the state's own signal.
        if (second && second->stage == QStringLiteral("Creating the ad (paused)…"))
            state->deleteLater();
    });
    state->publish();
    QTRY_VERIFY_WITH_TIMEOUT(!watch, kWait);
    // The second ad's request still arrives although the wizard is gone.
    QTRY_COMPARE_WITH_TIMEOUT(f.calls("publishAdFromManager"), 2, kWait);
    // A later round trip: the second ad's answer has come back by then, and nothing followed it.
    awaitTask(f.creatives.destinations(s("act_1"), AdPlatform::meta, s("p1")));
    // Still two of three: with the state destroyed, nobody starts the third ad.
    QCOMPARE(f.calls("publishAdFromManager"), 2);
    QCOMPARE(f.calls("uploadAdCreative"), 1);
    safe_url::setWorkspaceOrigin(QUrl());
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(TestAddToCampaigns)
#include "test_add_to_campaigns.moc"
