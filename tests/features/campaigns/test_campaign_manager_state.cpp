/*
 * Checks the campaign manager's state changes and derived view without a window or a database.
 * Small helpers build campaigns, ad-set rows, ad rows and integrations by hand, and Tree ties them
 * into one set of streams. The tests change a CampaignManagerState, then pass it with the streams
 * to rowsAt or compute and compare the rows, counts and texts that come back. Several tests carry
 * one state through many steps, so the order of the steps inside them matters.
 */
#include "src/features/campaigns/screens/campaign_manager_state.h"

#include <QTest>

namespace {

// The id gets the platform as a prefix and externalId stays bare, so "1" on Meta becomes "meta_1"
// with externalId "1". Tests that look up rows by id or metrics by key rely on both forms. By
// default the campaign is active and on account "act_1".
Campaign campaign(const QString &id, AdPlatform platform, std::optional<QString> accountId = QStringLiteral("act_1"),
                  EntityStatus status = EntityStatus::active)
{
    Campaign c;
    c.id = toWire(platform) + u'_' + id;
    c.externalId = id;
    c.name = QStringLiteral("Campaign ") + id;
    c.platform = platform;
    c.platformId = toWire(platform);
    c.accountId = std::move(accountId);
    c.status = status;
    return c;
}

// The row id has no platform prefix, unlike a campaign's, so child counts for ad sets are looked
// up as "a" or "b". An empty name turns into "Set " plus the id.
CampaignEntityRow adSetRow(const Campaign &c, const QString &id, const QString &name = {})
{
    CampaignEntityRow row;
    row.level = CampaignEntityLevel::adSets;
    AdGroup group;
    group.id = id;
    group.externalId = id;
    group.name = name.isEmpty() ? QStringLiteral("Set ") + id : name;
    row.id = id;
    row.apiId = id;
    row.name = group.name;
    row.platform = c.platform;
    // This is the row's only link to its parent: meta1 and meta2 share a platform, so the platform
    // alone could not tell whose ad set it is.
    row.campaign = c;
    row.adGroup = group;
    return row;
}

// With withGroup false the ad still has its campaign but no ad group. It then counts at the ads
// level, yet belongs to no ad set.
CampaignEntityRow adRow(const CampaignEntityRow &set, const QString &id, bool withGroup = true)
{
    CampaignEntityRow row;
    row.level = CampaignEntityLevel::ads;
    row.id = id;
    row.apiId = id;
    row.name = QStringLiteral("Ad ") + id;
    row.platform = set.platform;
    row.campaign = set.campaign;
    if (withGroup)
        row.adGroup = set.adGroup;
    return row;
}

Integration integration(AdPlatform platform, const QString &accountId, bool reconnect)
{
    Integration i;
    i.id = toWire(platform) + accountId;
    i.platform = platform;
    i.accountId = accountId;
    // The auth error is the only difference between a healthy integration and one that needs
    // reconnecting.
    if (reconnect)
        i.authError = QStringLiteral("expired");
    return i;
}

// Keeps the order of the rows, so a comparison with a list of names checks the order as well as
// the content.
QStringList namesOf(const CampaignRowList &rows)
{
    QStringList names;
    for (const CampaignRowView &r : rows)
        names << r.name().toString();
    return names;
}

// Two Meta campaigns (one with two ad sets of which the first holds two ads) and one Google.
struct Tree {
    Campaign meta1 = campaign(QStringLiteral("1"), AdPlatform::meta);
    // Paused and without an account: the first makes the subtitle read 2 active of 3, the second
    // covers the staleness rule for campaigns that name no account.
    Campaign meta2 = campaign(QStringLiteral("2"), AdPlatform::meta, std::nullopt, EntityStatus::paused);
    Campaign google = campaign(QStringLiteral("3"), AdPlatform::google, QStringLiteral("123-456"));
    // Members are initialised in the order they are declared, so the rows must stay below the
    // campaigns they are built from.
    CampaignEntityRow setA = adSetRow(meta1, QStringLiteral("a"), QStringLiteral("Spring prospecting"));
    CampaignEntityRow setB = adSetRow(meta1, QStringLiteral("b"));
    CampaignEntityRow setG = adSetRow(google, QStringLiteral("g"));
    CampaignManagerStreams streams;

    Tree()
    {
        streams.campaigns = {meta1, meta2, google};
        streams.adSetRows = {setA, setB, setG};
        // Ads x and y are in set a and w is in set g. Ad z is built from set b but without its ad
        // group, so set b ends up with no ads of its own.
        streams.adRows = {adRow(setA, QStringLiteral("x")), adRow(setA, QStringLiteral("y")), adRow(setB, QStringLiteral("z"), false),
                          adRow(setG, QStringLiteral("w"))};
        // Without this flag compute treats the streams as still loading and leaves the counts out
        // of the subtitle.
        streams.loaded = true;
    }
};

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus "_data". Each test
// builds its own fixtures, so none depends on what another left behind.
class TestCampaignManagerState : public QObject {
    Q_OBJECT
private slots:
    // The rows sit on both sides of each change of unit: 59 and 60 s, 3599 and 3600 s, 86399 and
    // 86400 s. Units are cut off, not rounded, so 3599 s is still 59M, and a time in the future
    // counts as just now.
    void ago_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("in the future") << qint64(-30) << QStringLiteral("JUST NOW");
        QTest::newRow("59 s") << qint64(59) << QStringLiteral("JUST NOW");
        QTest::newRow("60 s") << qint64(60) << QStringLiteral("1M AGO");
        QTest::newRow("59 min") << qint64(59 * 60 + 59) << QStringLiteral("59M AGO");
        QTest::newRow("1 h") << qint64(3600) << QStringLiteral("1H AGO");
        QTest::newRow("23 h 59") << qint64(86399) << QStringLiteral("23H AGO");
        QTest::newRow("24 h") << qint64(86400) << QStringLiteral("1D AGO");
        QTest::newRow("9 days") << qint64(9 * 86400 + 5) << QStringLiteral("9D AGO");
    }
    void ago()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        // The table is in seconds but ago takes microseconds, so 60 s is passed as 60,000,000.
        QCOMPARE(campaign_manager::ago(seconds * 1'000'000), expected);
    }

    void staleByDigits_data()
    {
        QTest::addColumn<std::optional<QString>>("campaignAccount");
        QTest::addColumn<QString>("integrationAccount");
        QTest::addColumn<AdPlatform>("integrationPlatform");
        QTest::addColumn<bool>("stale");
        QTest::newRow("digits only") << std::optional<QString>(QStringLiteral("act_0042")) << QStringLiteral("0042") << AdPlatform::meta << true;
        QTest::newRow("same prefix") << std::optional<QString>(QStringLiteral("act_0042")) << QStringLiteral("act_0042") << AdPlatform::meta << true;
        // The digits are compared as text, not as numbers: "0042" and "42" are different accounts.
        QTest::newRow("leading zeros count") << std::optional<QString>(QStringLiteral("act_0042")) << QStringLiteral("42") << AdPlatform::meta << false;
        QTest::newRow("no account: every one") << std::optional<QString>() << QStringLiteral("99") << AdPlatform::meta << true;
        // "act_" holds no digits, so it is handled like a campaign without an account and any Meta
        // integration that needs reconnecting makes it stale.
        QTest::newRow("letters only: every one") << std::optional<QString>(QStringLiteral("act_")) << QStringLiteral("99") << AdPlatform::meta << true;
        QTest::newRow("other platform") << std::optional<QString>(QStringLiteral("0042")) << QStringLiteral("0042") << AdPlatform::google << false;
    }
    // The campaign is always on Meta and the integration always needs reconnecting, so only the
    // account and the integration's platform decide the result.
    void staleByDigits()
    {
        QFETCH(std::optional<QString>, campaignAccount);
        QFETCH(QString, integrationAccount);
        QFETCH(AdPlatform, integrationPlatform);
        QFETCH(bool, stale);
        const Campaign c = campaign(QStringLiteral("1"), AdPlatform::meta, campaignAccount);
        QCOMPARE(campaign_manager::isStale(c, {integration(integrationPlatform, integrationAccount, true)}), stale);
        // Every character that is not a digit is dropped, also between digits, and a missing
        // account gives an empty text.
        QCOMPARE(campaign_manager::digits(QStringLiteral("act_12-3x4")), QStringLiteral("1234"));
        QCOMPARE(campaign_manager::digits(std::nullopt), QString());
    }

    // Two platforms may use the same id: the platform-prefixed entry is the row's own.
    void metricsPreferThePrefixedKey()
    {
        Tree t;
        CampaignMetricsRow google, meta;
        // The two spends differ only to show which entry was picked.
        google.spend = 5;
        meta.spend = 9;
        const QHash<QString, CampaignMetricsRow> metrics{{QStringLiteral("1"), google},
                                                          {QStringLiteral("google_1"), google},
                                                          {QStringLiteral("meta_1"), meta}};
        const CampaignEntityRow row = campaign_manager::rowsAt({}, CampaignEntityLevel::campaigns, {t.meta1}, {}, {}).first();
        // Both "1" and "meta_1" fit this row. The bare key holds Google's 5, so a result of 9
        // proves that the prefixed key is tried first.
        QCOMPARE(campaign_manager::metricFor(row, metrics).spend, 9.0);
        // With no prefixed entry the bare id is the fallback, and with no entry at all the metrics
        // are zero.
        QCOMPARE(campaign_manager::metricFor(row, {{QStringLiteral("1"), google}}).spend, 5.0);
        QCOMPARE(campaign_manager::metricFor(row, {}).spend, 0.0);
    }

    // One state goes through the whole test, and each step starts from the level, drills and
    // filter the step before left. Moving a step changes what the later ones check.
    void transitions()
    {
        Tree t;
        CampaignManagerState s;
        // Selection and open row are filled in first so that the drill below has something to
        // clear.
        s.selection = {QStringLiteral("meta_1")};
        s.openRow = QStringLiteral("meta_1");
        const CampaignEntityRow metaRow = campaign_manager::rowsAt(s, CampaignEntityLevel::campaigns, t.streams.campaigns, {}, {}).first();

        // Drilling into a campaign: its ad sets, nothing open or selected.
        QVERIFY(s.drill(metaRow));
        QCOMPARE(s.level, CampaignEntityLevel::adSets);
        QVERIFY(!s.openRow && s.selection.isEmpty());
        // Set g is left out because it belongs to the Google campaign.
        QCOMPARE(namesOf(campaign_manager::rowsAt(s, s.level, t.streams.campaigns, t.streams.adRows, t.streams.adSetRows)),
                 (QStringList{QStringLiteral("Spring prospecting"), QStringLiteral("Set b")}));

        // Drilling into an ad set: only its ads (an ad without an ad group fails the test).
        QVERIFY(s.drill(t.setA));
        QCOMPARE(s.level, CampaignEntityLevel::ads);
        const CampaignRowList adsOfSetA = campaign_manager::rowsAt(s, s.level, t.streams.campaigns, t.streams.adRows, t.streams.adSetRows);
        QCOMPARE(namesOf(adsOfSetA), (QStringList{QStringLiteral("Ad x"), QStringLiteral("Ad y")}));
        // The narrowed list points at the stream's rows and keeps them after the stream moved on.
        QCOMPARE(adsOfSetA.view(0).block(), t.streams.adRows.view(0).block());
        QCOMPARE(adsOfSetA.view(0).index(), t.streams.adRows.view(0).index());
        // Keeps the four ads so they can be put back after the stream is replaced, as the later
        // steps need them.
        const QList<CampaignEntityRow> streamed = t.streams.adRows.toList();
        t.streams.adRows = {adRow(t.setA, QStringLiteral("later"))};
        QCOMPARE(namesOf(adsOfSetA), (QStringList{QStringLiteral("Ad x"), QStringLiteral("Ad y")}));
        t.streams.adRows = streamed;
        // ...and from an ad row nothing happens.
        QVERIFY(!s.drill(adRow(t.setA, QStringLiteral("x"))));
        QCOMPARE(s.level, CampaignEntityLevel::ads);

        // The platform filter keeps the drill: a Meta drill filtered to Google shows nothing.
        s.selection = {QStringLiteral("x")};
        // A change of platform clears the selection, which might name rows that are no longer
        // shown, but leaves both drills in place.
        s.choosePlatform(AdPlatform::google);
        QVERIFY(s.selection.isEmpty());
        QVERIFY(s.drilledCampaign && s.drilledAdSet);
        QVERIFY(campaign_manager::rowsAt(s, s.level, t.streams.campaigns, t.streams.adRows, t.streams.adSetRows).isEmpty());
        s.choosePlatform(std::nullopt);

        // The ad-set crumb cleared: the campaign's ad sets again.
        s.chooseLevel(CampaignEntityLevel::adSets);
        // Choosing a level drops the drills made from that level or a lower one: ad sets drops
        // only the ad set, campaigns drops both, and ads drops neither.
        QVERIFY(s.drilledCampaign && !s.drilledAdSet);
        // To ads with the drills kept; back to campaigns clears both.
        s.chooseLevel(CampaignEntityLevel::ads);
        QVERIFY(s.drilledCampaign);
        s.chooseLevel(CampaignEntityLevel::campaigns);
        QVERIFY(!s.drilledCampaign && !s.drilledAdSet);
        // Unfiltered, a level shows its stream's rows as they are, without a copy of the list.
        s.chooseLevel(CampaignEntityLevel::ads);
        const CampaignRowList everyAd = campaign_manager::rowsAt(s, s.level, t.streams.campaigns, t.streams.adRows, t.streams.adSetRows);
        QCOMPARE(namesOf(everyAd), namesOf(t.streams.adRows));
        // Equal names would pass for a copy too, so the shared storage is checked on its own.
        QVERIFY(everyAd.sharesWith(t.streams.adRows));
        s.chooseLevel(CampaignEntityLevel::campaigns);

        // Opening a row twice closes it; Escape clears an open row only.
        s.openOrCloseRow(metaRow);
        QCOMPARE(s.openRow, std::optional(metaRow.id));
        s.openOrCloseRow(metaRow);
        QVERIFY(!s.openRow);
        // The return value tells whether there was a row to close, so a caller can tell an Escape
        // that did something from one that did not.
        QVERIFY(!s.closeOpenRow());
        s.openOrCloseRow(metaRow);
        QVERIFY(s.closeOpenRow());
    }

    void viewOfTheTree()
    {
        Tree t;
        // Meta and Shopify need reconnecting and Google is healthy. Shopify is there to show which
        // results count only ad platforms and which count every integration.
        t.streams.integrations = {integration(AdPlatform::meta, QStringLiteral("act_1"), true),
                                  integration(AdPlatform::google, QStringLiteral("1234567"), false),
                                  integration(AdPlatform::shopify, QStringLiteral("shop.example"), true)};
        CampaignManagerState s;
        CampaignManagerView v = campaign_manager::compute(s, t.streams, QStringLiteral("Acme"));
        // meta1 and the Google campaign are active and meta2 is paused, hence 2 of 3. The date
        // range is the one a fresh state starts with.
        QCOMPARE(v.subtitle, QStringLiteral("Acme · 2 active of 3 · last 7 days"));
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(v.reconnectPlatforms, (QList<AdPlatform>{AdPlatform::meta, AdPlatform::shopify}));
        // Connected means that an ad account exists, not that it works: Meta is listed although it
        // needs reconnecting, and Shopify is not listed at all.
        QCOMPARE(v.connectedPlatforms, (QList<AdPlatform>{AdPlatform::meta, AdPlatform::google}));
        QCOMPARE(v.adIntegrations.size(), 2);
        // Both Meta campaigns are stale (one by its account, one without any); Google is not.
        QCOMPARE(v.staleIds, (QSet<QString>{t.meta1.id, t.meta2.id}));
        QCOMPARE(v.affectedCount, 2);
        QCOMPARE(v.childCounts.value(t.meta1.id), 2);
        // value() also gives 0 for a key that is absent, so this holds whether or not childless
        // campaigns get an entry.
        QCOMPARE(v.childCounts.value(t.meta2.id), 0);
        QCOMPARE(v.levelCount(CampaignEntityLevel::campaigns), 3);
        QCOMPARE(v.levelCount(CampaignEntityLevel::adSets), 3);
        QCOMPARE(v.levelCount(CampaignEntityLevel::ads), 4);

        // The search narrows the rows, not the level counts; an open row it hides has no record.
        s.openRow = t.meta1.id;
        QVERIFY(campaign_manager::compute(s, t.streams, {}).openRowRecord);
        // Upper case and outer spaces are there on purpose: the search still has to find "Campaign
        // 3".
        s.search = QStringLiteral("  CAMPAIGN 3 ");
        v = campaign_manager::compute(s, t.streams, {});
        // The computed rows still hold those that do not match, as the check on the first row
        // shows. compute leaves them in, and matchesSearch tells which ones to show.
        QVERIFY(campaign_manager::matchesSearch(v.rows.last(), s.search));
        QVERIFY(!campaign_manager::matchesSearch(v.rows.first(), s.search));
        QVERIFY(campaign_manager::matchesSearch(v.rows.first(), QStringLiteral("   ")));
        QCOMPARE(v.levelCount(CampaignEntityLevel::campaigns), 3);
        // The open row is "Campaign 1", which the search hides. The state keeps its id, so the
        // record returns once the search is cleared.
        QVERIFY(!v.openRowRecord);
        s.search.clear();
        QVERIFY(campaign_manager::compute(s, t.streams, {}).openRowRecord);

        // Ad-set rows count their ads by ad group.
        s.chooseLevel(CampaignEntityLevel::adSets);
        v = campaign_manager::compute(s, t.streams, {});
        // At this level the counts are keyed by ad-set id. Set a has x and y, while z names no ad
        // group and so adds nothing to set b.
        QCOMPARE(v.childCounts.value(QStringLiteral("a")), 2);
        QCOMPARE(v.childCounts.value(QStringLiteral("b")), 0);
        QCOMPARE(v.searchHint, QStringLiteral("Search ad sets"));

        // Dismissed platforms leave the strip but stay reconnect platforms.
        s.dismissReconnect(v.shownReconnectPlatforms);
        v = campaign_manager::compute(s, t.streams, {});
        QVERIFY(v.shownReconnectPlatforms.isEmpty());
        QCOMPARE(v.reconnectPlatforms.size(), 2);
        // The affected count covers only the platforms still in the strip, so it falls to 0 while
        // both platforms remain in reconnectPlatforms.
        QCOMPARE(v.affectedCount, 0);
    }

    // A campaign stored with a platform Brisko does not know is on no known platform: Meta's
    // reconnect strip neither counts nor greys it, and no platform's filter shows or counts it.
    void anUnknownPlatformIsOnNoKnownPlatform()
    {
        Tree t;
        // The helper takes only known platforms, so the fields are overwritten below. The account
        // stays "act_1", the same as the stale Meta integration's, which leaves the platform as
        // the only thing that keeps this campaign out.
        Campaign lenses = campaign(QStringLiteral("9"), AdPlatform::meta);
        lenses.id = QStringLiteral("snapchat_9");
        lenses.name = QStringLiteral("Lenses");
        lenses.platformId = QStringLiteral("snapchat");
        lenses.platform = adPlatformFromId(lenses.platformId);
        // Must come after the platform is overwritten, since the row takes its platform and
        // campaign from lenses as it is now.
        const CampaignEntityRow lensesSet = adSetRow(lenses, QStringLiteral("s9"));
        t.streams.campaigns << lenses;
        t.streams.adSetRows = CampaignRowList(QList<CampaignEntityRow>{t.setA, t.setB, t.setG, lensesSet});
        t.streams.integrations = {integration(AdPlatform::meta, QStringLiteral("act_1"), true)};

        CampaignManagerState s;
        CampaignManagerView v = campaign_manager::compute(s, t.streams, {});
        QCOMPARE(v.staleIds, (QSet<QString>{t.meta1.id, t.meta2.id}));
        QCOMPARE(v.affectedCount, 2);
        QCOMPARE(v.levelCount(CampaignEntityLevel::campaigns), 4); // shown with every platform

        s.choosePlatform(AdPlatform::meta);
        v = campaign_manager::compute(s, t.streams, {});
        QVERIFY(!namesOf(v.rows).contains(QStringLiteral("Lenses")));
        // meta1 and meta2 remain at the campaign level, and sets a and b at the ad-set level.
        QCOMPARE(v.levelCount(CampaignEntityLevel::campaigns), 2);
        QCOMPARE(v.levelCount(CampaignEntityLevel::adSets), 2);
        s.chooseLevel(CampaignEntityLevel::adSets);
        v = campaign_manager::compute(s, t.streams, {});
        QVERIFY(!namesOf(v.rows).contains(lensesSet.name));
        QVERIFY(campaign_manager::askAgentPrompt(v.rows.first()).contains(QStringLiteral(" on Meta Ads ")));
        // With no known platform to name, the prompt falls back to the stored platform id.
        QVERIFY(campaign_manager::askAgentPrompt(lensesSet).contains(QStringLiteral("\"Set s9\" on snapchat ")));
    }

    // The campaign count shown on another level is the number of rows the campaign level shows:
    // LinkedIn campaigns under a synchronised group are its ad sets, not campaigns.
    void campaignCountFromAnotherLevel_data()
    {
        QTest::addColumn<std::optional<AdPlatform>>("filter");
        QTest::addColumn<int>("expected");
        // The tree's three campaigns plus the group g1 and the orphan c2 make 5. c1 is left out
        // because its group is among the campaigns.
        QTest::newRow("every platform") << std::optional<AdPlatform>() << 5;
        QTest::newRow("LinkedIn") << std::optional(AdPlatform::linkedin) << 2;
        QTest::newRow("Meta") << std::optional(AdPlatform::meta) << 2;
        QTest::newRow("TikTok") << std::optional(AdPlatform::tiktok) << 0;
    }

    void campaignCountFromAnotherLevel()
    {
        QFETCH(std::optional<AdPlatform>, filter);
        QFETCH(int, expected);
        Tree t;
        Campaign group = campaign(QStringLiteral("g1"), AdPlatform::linkedin);
        Campaign child = campaign(QStringLiteral("c1"), AdPlatform::linkedin);
        // The link holds the group's external id "g1", not the prefixed id.
        child.parentCampaignGroupId = group.externalId;
        Campaign orphan = campaign(QStringLiteral("c2"), AdPlatform::linkedin);
        // No campaign in the stream has this id, so the orphan still counts as a campaign of its
        // own.
        orphan.parentCampaignGroupId = QStringLiteral("never-synced");
        t.streams.campaigns << group << child << orphan;
        CampaignManagerState s;
        // Ads is chosen so that the campaign count has to be worked out while another level is on
        // screen.
        s.chooseLevel(CampaignEntityLevel::ads);
        s.choosePlatform(filter);
        const CampaignManagerView v = campaign_manager::compute(s, t.streams, {});
        QCOMPARE(v.levelCount(CampaignEntityLevel::campaigns), expected);
        // The row list must give the same number as the count, or the figure shown for the level
        // would disagree with its table.
        QCOMPARE(campaign_manager::rowsAt(s, CampaignEntityLevel::campaigns, t.streams.campaigns, t.streams.adRows, t.streams.adSetRows).size(),
                 expected);
    }

    void beforeLoadingAndEmpty()
    {
        CampaignManagerStreams streams;
        CampaignManagerState s;
        s.preset = CampaignDatePreset::today;
        // Nothing is loaded yet, so the subtitle gives only the name and the date range, and the
        // project is not called empty.
        CampaignManagerView v = campaign_manager::compute(s, streams, QStringLiteral("Acme"));
        QCOMPARE(v.subtitle, QStringLiteral("Acme · today"));
        QVERIFY(!v.emptyState);

        streams.loaded = true;
        v = campaign_manager::compute(s, streams, QStringLiteral("Acme"));
        QVERIFY(v.emptyState);
        // In an empty project the number of ad accounts takes the place of the date range.
        QCOMPARE(v.subtitle, QStringLiteral("Acme · 0 ad accounts connected"));
        QCOMPARE(v.levelCounts, (std::array<int, 3>{0, 0, 0}));
        streams.integrations = {integration(AdPlatform::meta, QStringLiteral("1"), false)};
        // Without a project name the separator goes too, and a single account takes the singular.
        QCOMPARE(campaign_manager::compute(s, streams, {}).subtitle, QStringLiteral("1 ad account connected"));

        // A stream that failed is no empty project: the table says so instead.
        streams.campaignsFailed = true;
        // The streams still count as loaded and hold no campaigns, so the failure flag alone turns
        // off the empty state.
        v = campaign_manager::compute(s, streams, {});
        QVERIFY(!v.emptyState);
        QCOMPARE(v.tableMessage, campaign_manager::loadFailedMessage());
    }

    void texts()
    {
        using namespace campaign_manager;
        QCOMPARE(tableMessage(CampaignEntityLevel::ads, QStringLiteral("   ")),
                 QStringLiteral("No ads here yet. Sync your accounts, or clear the platform filter."));
        // The message quotes the search as typed, trailing space included, although a search of
        // only spaces counts as none.
        QCOMPARE(tableMessage(CampaignEntityLevel::adSets, QStringLiteral("spring ")), QStringLiteral("No ad sets match “spring ”."));
        QCOMPARE(reconnectLead({AdPlatform::meta}), QStringLiteral("Meta needs reconnecting. "));
        QCOMPARE(reconnectLead({AdPlatform::meta, AdPlatform::google, AdPlatform::tiktok}),
                 QStringLiteral("Meta, Google and TikTok need reconnecting. "));
        QCOMPARE(reconnectDetail(2, 1), QStringLiteral("Their 1 campaign show the last synced data and can’t be edited."));
        // The first argument is the number of platforms and picks "Its" or "Their"; the second is
        // the number of campaigns. With none affected, a different sentence is used.
        QCOMPARE(reconnectDetail(1, 3), QStringLiteral("Its 3 campaigns show the last synced data and can’t be edited."));
        QCOMPARE(reconnectDetail(1, 0), QStringLiteral("Access expired or was revoked."));
        QCOMPARE(emptyStateSyncLabel(2), QStringLiteral("Sync 2 accounts"));
        QCOMPARE(emptyStateSyncLabel(1), QStringLiteral("Sync 1 account"));
        QCOMPARE(connectedLine({AdPlatform::meta}), QStringLiteral("Meta Ads is connected."));
        QCOMPARE(connectedLine({AdPlatform::meta, AdPlatform::google}), QStringLiteral("Meta Ads and Google Ads are connected."));
        QCOMPARE(connectedLine({}), QStringLiteral("No ad accounts are connected yet."));
        QCOMPARE(levelLabel(CampaignEntityLevel::adSets, AdPlatform::google), QStringLiteral("Ad groups"));
        // LinkedIn's names sit one level higher: what it calls campaigns are ad sets here, which
        // is why a campaign under a synchronised group is not counted as a campaign.
        QCOMPARE((QStringList{levelLabel(CampaignEntityLevel::campaigns, AdPlatform::linkedin),
                              levelLabel(CampaignEntityLevel::adSets, AdPlatform::linkedin),
                              levelLabel(CampaignEntityLevel::ads, AdPlatform::linkedin)}),
                 (QStringList{QStringLiteral("Campaign groups"), QStringLiteral("Campaigns"), QStringLiteral("Creatives")}));
        QCOMPARE(levelLabel(CampaignEntityLevel::adSets, std::nullopt), QStringLiteral("Ad sets"));

        Tree t;
        CampaignEntityRow set = t.setA;
        // The API id now differs from the row id "a", so the expected text shows which of the two
        // goes into the prompt.
        set.apiId = QStringLiteral("238");
        QCOMPARE(askAgentPrompt(set), QStringLiteral("Look at the ad set \"Spring prospecting\" on Meta Ads in the campaign manager "
                                                     "and recommend the next optimisation. Id: 238"));
        QCOMPARE(selectionPrompt({QStringLiteral("a")}),
                 QStringLiteral("Look at 1 selected row in the campaign manager and recommend the next optimisation. Selection ids: a"));
        QCOMPARE(selectionLabel(3), QStringLiteral("3 selected rows"));
    }
};

// Runs with a core application only, so no display is needed. A test added here cannot create
// widgets.
QTEST_GUILESS_MAIN(TestCampaignManagerState)
#include "test_campaign_manager_state.moc"
