/*
 * Checks the campaign draft model in memory: its starting values, platform switches, ad set
 * editing, validation and the argument map built for the server, plus the two free functions that
 * read a create result and word a create error. Table-driven cases fill their rows in a _data slot
 * and fetch them in the test of the same name. Cases that need a complete draft take one from
 * ready() and then alter or break a part of it. The media case also holds back a shared worker
 * pool while it checks who still owns the bytes.
 */
#include "src/features/campaigns/models/campaign_draft.h"
#include "src/core/firebase/server_function_error.h"
#include "src/core/async/release_on_worker.h"
#include "tests/core/async/pool_hold.h"

#include <QTest>

#include <stdexcept>

using Map = QVariantMap;
using Maps = QList<QVariantMap>;

namespace {

// Leaves a key out of the map when its argument is an invalid QVariant, which is what {} and the
// defaults give. That lets a row tell "no name" apart from an empty name, since an empty QString
// inside a QVariant is still valid.
Map location(const QVariant &id, const QVariant &name, const QVariant &type = {}, const QVariant &countryCode = {})
{
    Map m;
    if (id.isValid())
        m.insert(QStringLiteral("id"), id);
    if (name.isValid())
        m.insert(QStringLiteral("name"), name);
    if (type.isValid())
        m.insert(QStringLiteral("type"), type);
    if (countryCode.isValid())
        m.insert(QStringLiteral("countryCode"), countryCode);
    return m;
}

Map interest(const QString &id, const QString &name)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

// A draft that passes validation on the platform.
CampaignDraft ready(AdPlatform platform)
{
    // start() already supplies a budget of 50, a name and one ad set, so index 0 exists and just
    // the account, an interest and a location have to be added.
    CampaignDraft draft = CampaignDraft::start(platform);
    draft.accountId = QStringLiteral("act_1");
    draft.adSets[0].interests = {interest(QStringLiteral("6003"), QStringLiteral("Running"))};
    draft.adSets[0].locations = {location(QStringLiteral("DE"), QStringLiteral("Germany"), QStringLiteral("country"), QStringLiteral("DE"))};
    return draft;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data runs before
// its partner, which is then called once for each row; a slot without such a partner runs once.
class TestCampaignDraft : public QObject {
    Q_OBJECT
private slots:
    void start_data();
    void start();
    void platformTaps();
    void mediaIsFreedOnAWorker_data();
    void mediaIsFreedOnAWorker();
    void adSets();
    void duplicateKeepsAudienceNotMedia();
    void validation_data();
    void validation();
    void adSetPayload();
    void geoCountries_data();
    void geoCountries();
    void googleArgs();
    void budgetParsing_data();
    void budgetParsing();
    void createdIds_data();
    void createdIds();
    void friendlyError_data();
    void friendlyError();
};

void TestCampaignDraft::start_data()
{
    QTest::addColumn<std::optional<AdPlatform>>("given");
    QTest::addColumn<AdPlatform>("platform");
    QTest::addColumn<QString>("firstAdSet");
    QTest::addColumn<CampaignObjective>("objective");
    QTest::newRow("none") << std::optional<AdPlatform>() << AdPlatform::meta << "Prospecting" << CampaignObjective::traffic;
    // A platform that cannot be started here falls back to Meta, the same result as giving no
    // platform at all.
    QTest::newRow("shopify") << std::optional(AdPlatform::shopify) << AdPlatform::meta << "Prospecting" << CampaignObjective::traffic;
    QTest::newRow("google") << std::optional(AdPlatform::google) << AdPlatform::google << "Ad group 1" << CampaignObjective::traffic;
    QTest::newRow("linkedin") << std::optional(AdPlatform::linkedin) << AdPlatform::linkedin << "Prospecting"
                              << CampaignObjective::traffic;
}

void TestCampaignDraft::start()
{
    // The type in QFETCH has to be exactly the one given to addColumn; a mismatch aborts the run
    // instead of converting.
    QFETCH(std::optional<AdPlatform>, given);
    QFETCH(AdPlatform, platform);
    QFETCH(QString, firstAdSet);
    QFETCH(CampaignObjective, objective);
    const CampaignDraft draft = CampaignDraft::start(given);
    QCOMPARE(draft.platform, platform);
    QCOMPARE(draft.name, QStringLiteral("New campaign"));
    QCOMPARE(draft.objective, objective);
    QCOMPARE(draft.adSets.size(), 1);
    QCOMPARE(draft.adSets.first().nameText, firstAdSet);
    QCOMPARE(draft.adSets.first().id, QStringLiteral("as_1"));
    QCOMPARE(draft.adSets.first().adNameText, QStringLiteral("Link ad"));
    // The extra parentheses keep the comma inside the braces from being read by the preprocessor
    // as another macro argument.
    QCOMPARE(draft.focus, (WizardFocus{WizardFocusKind::adSet, QStringLiteral("as_1")}));
    QCOMPARE(draft.budgetText, QStringLiteral("50"));
    QCOMPARE(draft.currency, QStringLiteral("USD"));
}

void TestCampaignDraft::platformTaps()
{
    CampaignDraft draft = ready(AdPlatform::meta);
    draft.adSets[0].nameText = QStringLiteral("Runners");
    // A second tap on the chosen platform keeps everything the user set up.
    QVERIFY(!draft.changePlatform(AdPlatform::meta));
    // The three checks below cover what a fresh start would have wiped: the renamed ad set, its
    // interest and the chosen account.
    QCOMPARE(draft.adSets.size(), 1);
    QCOMPARE(draft.adSets[0].nameText, QStringLiteral("Runners"));
    QCOMPARE(draft.adSets[0].interests.size(), 1);
    QCOMPARE(draft.accountId, std::optional<QString>(QStringLiteral("act_1")));
    // Another platform starts afresh, keeping the campaign's own fields.
    draft.name = QStringLiteral("Spring");
    draft.error = QStringLiteral("kept");
    QVERIFY(draft.changePlatform(AdPlatform::google));
    // An account belongs to one platform, so it has to be cleared; a Meta account id left here
    // would go out with a Google request.
    QCOMPARE(draft.accountId, std::nullopt);
    QCOMPARE(draft.adSets.size(), 1);
    QCOMPARE(draft.adSets[0].nameText, QStringLiteral("Ad group 1"));
    QVERIFY(draft.adSets[0].interests.isEmpty());
    // The id counter runs on across a platform change: the old set was as_1, so the fresh one is
    // as_2. An id held from before the switch can therefore not match the new ad set by accident.
    QCOMPARE(draft.adSets[0].id, QStringLiteral("as_2"));
    QCOMPARE(draft.focus, (WizardFocus{WizardFocusKind::adSet, QStringLiteral("as_2")}));
    QCOMPARE(draft.name, QStringLiteral("Spring"));
    // Switching platform leaves the error text alone, unlike addAdSet(), which clears it.
    QCOMPARE(draft.error, std::optional<QString>(QStringLiteral("kept")));
}

void TestCampaignDraft::mediaIsFreedOnAWorker_data()
{
    QTest::addColumn<QString>("way");
    // The row name doubles as the value of the column, so the strings here have to match the ones
    // compared in the test below. "every file dropped" is handled by the final else there.
    for (const char *way : {"dropped", "replaced", "ad set removed", "platform changed", "every file dropped"})
        QTest::newRow(way) << QString::fromLatin1(way);
}

// A video's bytes the draft lets go of are handed to a worker as they are (no copy) and freed
// there: while the pool is held, the test's own reference is not the last one.
void TestCampaignDraft::mediaIsFreedOnAWorker()
{
    QFETCH(QString, way);
    CampaignDraft draft = ready(AdPlatform::meta);
    // A second ad set is needed because the last remaining one cannot be removed, which would make
    // the "ad set removed" row impossible.
    draft.addAdSet();
    const QByteArray video(4 * 1024 * 1024, 'v');
    // This reference points into the ad set list, so it is taken after addAdSet() and is no longer
    // used once a branch has removed the set or changed the platform.
    AdCreativeDraft &creative = draft.adSets[1].creative;
    creative.file.emplace();
    // QByteArray shares its data on assignment, so the draft and the local variable now refer to
    // the same 4 MiB block with two references. The test rests on this count.
    creative.file->bytes = video;
    creative.file->format = QStringLiteral("video");
    creative.studioSource.emplace();
    creative.studioSource->jobId = QStringLiteral("job-1");
    // The pool has to be held before the draft lets go of the bytes. Otherwise a worker could free
    // them at once and the check that follows the branches would depend on timing.
    PoolHold hold(releasePool());
    if (way == QLatin1String("dropped")) {
        creative.dropFile();
        QVERIFY(!creative.file && !creative.studioSource);
    } else if (way == QLatin1String("replaced")) {
        PickedCreative picture;
        picture.bytes = QByteArray("png");
        picture.format = QStringLiteral("image");
        creative.replaceFile(picture);
        // The new picture is in place at once, even though the old video is still waiting for the
        // held pool.
        QCOMPARE(creative.file->bytes, QByteArray("png"));
    } else if (way == QLatin1String("ad set removed")) {
        draft.removeAdSet(draft.adSets[1].id);
        QCOMPARE(draft.adSets.size(), 1);
    } else if (way == QLatin1String("platform changed")) {
        QVERIFY(draft.changePlatform(AdPlatform::google));
    } else {
        draft.dropFiles();
        QVERIFY(!draft.adSets[1].creative.file);
    }
    // isDetached() is true when nobody else shares the block. The draft has let go by now, so
    // false means another owner still has it; had the bytes been copied for the worker, this
    // variable would already be alone.
    QVERIFY(!video.isDetached()); // the queued task holds the same bytes
    hold.release();
    // The task runs on another thread, so the condition is polled until it holds or times out.
    // Once the worker has dropped its reference, the count goes from two to one.
    QTRY_VERIFY(video.isDetached());
}

void TestCampaignDraft::adSets()
{
    CampaignDraft meta = CampaignDraft::start(AdPlatform::meta);
    meta.error = QStringLiteral("x");
    // addAdSet() answers with nullopt when the set was added and with a sentence to show when it
    // was refused. On success it also moves the focus to the new set and clears an earlier error.
    QCOMPARE(meta.addAdSet(), std::nullopt);
    QCOMPARE(meta.adSets.last().nameText, QStringLiteral("Ad set 2"));
    QCOMPARE(meta.focus, (WizardFocus{WizardFocusKind::adSet, QStringLiteral("as_2")}));
    QCOMPARE(meta.error, std::nullopt);
    meta.focusAd(QStringLiteral("as_2"));
    QCOMPARE(meta.focusedAdSet()->id, QStringLiteral("as_2"));
    meta.removeAdSet(QStringLiteral("as_2"));
    QCOMPARE(meta.adSets.size(), 1);
    // Removing the focused ad set must not leave the focus on an id that is gone, so it moves to
    // the remaining set.
    QCOMPARE(meta.focus, (WizardFocus{WizardFocusKind::adSet, QStringLiteral("as_1")}));
    meta.removeAdSet(QStringLiteral("as_1")); // the last one stays
    QCOMPARE(meta.adSets.size(), 1);
    // A focus that names an unknown id resolves to the first ad set, so focusedAdSet() still has
    // something to return here.
    meta.focus = {WizardFocusKind::creative, QStringLiteral("gone")};
    QCOMPARE(meta.focusedAdSet()->id, QStringLiteral("as_1"));

    CampaignDraft google = CampaignDraft::start(AdPlatform::google);
    // Google is limited to one ad group: the refusal comes back as text, the list stays at one,
    // and duplication, which would be another way to a second group, is not offered.
    QCOMPARE(google.addAdSet(), std::optional<QString>(QStringLiteral("Campaign on Google Ads supports one ad group in Brisko create for now.")));
    QCOMPARE(google.adSets.size(), 1);
    QVERIFY(!google.duplicationOffered());

    CampaignDraft linkedin = CampaignDraft::start(AdPlatform::linkedin);
    // Blanks count as no name, so the title falls back to a default in the platform's own wording:
    // LinkedIn has a campaign group on top and calls its ad sets campaigns.
    linkedin.name = QStringLiteral("  ");
    QCOMPARE(linkedin.campaignTitle(), QStringLiteral("New campaign group"));
    linkedin.addAdSet();
    QCOMPARE(linkedin.adSets.last().nameText, QStringLiteral("Campaign 2"));
}

// A copy takes over the audience and the ad's texts and destination, while the picked file, its
// studio source, the video id, the call to action and the identity type start empty.
void TestCampaignDraft::duplicateKeepsAudienceNotMedia()
{
    CampaignDraft draft = ready(AdPlatform::meta);
    draft.addAdSet();
    // Taken after addAdSet() and not used after duplicateAdSet(), because inserting into the list
    // can move its elements. The later checks index the list again for that reason.
    AdSetDraft &first = draft.adSets[0];
    first.nameText = QStringLiteral("  ");
    first.adNameText = QStringLiteral("  ");
    first.ageMin = 21;
    first.creative.headline = QStringLiteral("Run");
    first.creative.destinationId = QStringLiteral("page-1");
    first.creative.callToAction = QStringLiteral("shopNow");
    first.creative.identityType = QStringLiteral("TT_USER");
    first.creative.file = PickedCreative{QByteArray("x"), QStringLiteral("a.png"), QStringLiteral("image/png"), QStringLiteral("image"), 1, 1, {}};
    first.creative.studioSource = StudioSource{QStringLiteral("job"), 1, QStringLiteral("1:1"), false, {}};
    first.creative.youtubeVideoId = QStringLiteral("abc");
    // With as_1 and as_2 present the copy takes the next id, as_3, and goes in at index 1, giving
    // the order as_1, as_3, as_2.
    draft.duplicateAdSet(QStringLiteral("as_1"));
    QCOMPARE(draft.adSets.size(), 3);
    const AdSetDraft &copy = draft.adSets[1]; // right after the one it copies
    QCOMPARE(copy.id, QStringLiteral("as_3"));
    // The source name is just blanks, so "Untitled" stands in for it behind the "Copy of" prefix.
    QCOMPARE(copy.nameText, QStringLiteral("Copy of Untitled"));
    QCOMPARE(copy.interests, draft.adSets[0].interests);
    QCOMPARE(copy.ageMin, 21);
    QCOMPARE(copy.adNameText, QStringLiteral(" copy"));
    QCOMPARE(copy.creative.headline, QStringLiteral("Run"));
    QCOMPARE(copy.creative.destinationId, std::optional<QString>(QStringLiteral("page-1")));
    QCOMPARE(copy.creative.callToAction, std::nullopt);
    QCOMPARE(copy.creative.identityType, std::nullopt);
    QVERIFY(!copy.creative.file);
    QVERIFY(!copy.creative.studioSource);
    QVERIFY(copy.creative.youtubeVideoId.isEmpty());
    QCOMPARE(draft.focus, (WizardFocus{WizardFocusKind::adSet, QStringLiteral("as_3")}));
}

void TestCampaignDraft::validation_data()
{
    QTest::addColumn<AdPlatform>("platform");
    QTest::addColumn<QString>("budget");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("account");
    // An index into the ad sets, not an id, because ids are handed out by the draft while the test
    // runs.
    QTest::addColumn<int>("brokenSet"); // -1: none; else which ad set loses what `lose` says
    QTest::addColumn<QString>("lose");
    QTest::addColumn<QString>("sentence");
    // The numeric value of WizardFocusKind: the rows use 0 for the campaign and 1 for an ad set,
    // so reordering that enum breaks them. focusSet is -1 when the focus carries no ad set id.
    QTest::addColumn<int>("focusKind");
    QTest::addColumn<int>("focusSet");
    // Budget, name and account are missing together here, and the budget sentence wins. This row
    // pins down which check comes first.
    QTest::newRow("blank budget before blank name") << AdPlatform::meta << "" << " " << false << -1 << "" << "Enter a positive budget." << 0 << -1;
    QTest::newRow("zero") << AdPlatform::meta << "0" << "A" << true << -1 << "" << "Enter a positive budget." << 0 << -1;
    QTest::newRow("lone point") << AdPlatform::meta << "." << "A" << true << -1 << "" << "Enter a positive budget." << 0 << -1;
    // The noun follows the platform: LinkedIn asks for a campaign group name, just as Google below
    // asks for a keyword and speaks of an ad group.
    QTest::newRow("name") << AdPlatform::linkedin << "5" << "  " << true << -1 << "" << "Campaign group name is required." << 0 << -1;
    QTest::newRow("account") << AdPlatform::meta << "5" << "A" << false << -1 << "" << "Select an ad account." << 0 << -1;
    // The second set lacks both parts and the first lacks neither, so validation has to get past a
    // complete set and then name interests ahead of locations.
    QTest::newRow("interests first") << AdPlatform::meta << "5" << "A" << true << 1 << "both"
                                     << "Add at least one interest on “Ad set 2”." << 1 << 1;
    QTest::newRow("google keywords") << AdPlatform::google << "5" << "A" << true << 0 << "interests"
                                     << "Add at least one keyword on “Ad group 1”." << 1 << 0;
    QTest::newRow("second lacks locations") << AdPlatform::meta << "5" << "A" << true << 1 << "locations"
                                            << "Add at least one location on “Ad set 2”." << 1 << 1;
}

void TestCampaignDraft::validation()
{
    QFETCH(AdPlatform, platform);
    QFETCH(QString, budget);
    QFETCH(QString, name);
    QFETCH(bool, account);
    QFETCH(int, brokenSet);
    QFETCH(QString, lose);
    QFETCH(QString, sentence);
    QFETCH(int, focusKind);
    QFETCH(int, focusSet);
    CampaignDraft draft = ready(platform);
    // Google refuses a second ad group, so its row has to break set 0. On the other platforms the
    // second set gets the first one's audience, which makes it complete until a row takes
    // something away.
    if (platform != AdPlatform::google) {
        draft.addAdSet();
        draft.adSets[1].interests = draft.adSets[0].interests;
        draft.adSets[1].locations = draft.adSets[0].locations;
    }
    draft.budgetText = budget;
    draft.name = name;
    if (!account)
        draft.accountId.reset();
    if (brokenSet >= 0) {
        if (lose == QLatin1String("both") || lose == QLatin1String("interests"))
            draft.adSets[brokenSet].interests.clear();
        if (lose == QLatin1String("both") || lose == QLatin1String("locations"))
            draft.adSets[brokenSet].locations.clear();
    }
    // addAdSet() left the focus on the second set. Starting from the campaign shows that
    // validate() itself moved the focus in the rows that expect an ad set.
    draft.focusCampaign();
    QVERIFY(!draft.validate());
    QCOMPARE(draft.error, std::optional<QString>(sentence));
    QCOMPARE(int(draft.focus.kind), focusKind);
    QCOMPARE(draft.focus.adSetId, focusSet < 0 ? QString() : draft.adSets[focusSet].id);

    // The counter-check: an unbroken draft on the same platform passes and carries no error, so
    // the failure above came from what the row took away.
    CampaignDraft fine = ready(platform);
    QVERIFY(fine.validate());
    QCOMPARE(fine.error, std::nullopt);
}

void TestCampaignDraft::adSetPayload()
{
    CampaignDraft draft = ready(AdPlatform::meta);
    AdSetDraft &set = draft.adSets[0];
    set.nameText = QStringLiteral("  Runners ");
    set.ageMin = 70; // sent as typed, above the maximum
    // Covers three shapes: a missing name, a missing id, and a numeric id with every field
    // present. The first goes out with its id as the name, the last with 1234 turned into the text
    // "1234".
    set.locations = {location(QStringLiteral("2276"), {}, QStringLiteral("region")),
                     location({}, QStringLiteral("Nowhere")), // no id: not sent, still counts for validation
                     location(1234, QStringLiteral("Berlin"), QStringLiteral("city"), QStringLiteral("DE"))};
    const Map args = draft.requestArgs();
    QCOMPARE(args.value(QStringLiteral("platform")).toString(), QStringLiteral("meta"));
    QCOMPARE(args.value(QStringLiteral("objective")).toString(), QStringLiteral("traffic"));
    // The budget is typed as the text "50" and leaves the draft as a number.
    QCOMPARE(args.value(QStringLiteral("budgetAmount")).toDouble(), 50.0);
    QCOMPARE(args.value(QStringLiteral("budgetType")).toString(), QStringLiteral("daily"));
    QCOMPARE(args.value(QStringLiteral("accountId")).toString(), QStringLiteral("act_1"));
    QCOMPARE(args.value(QStringLiteral("reason")).toString(), QStringLiteral("Created from Campaign Manager"));
    QVERIFY(!args.contains(QStringLiteral("keywords")));
    const QVariantList sets = args.value(QStringLiteral("adSets")).toList();
    QCOMPARE(sets.size(), 1);
    const Map payload = sets.first().toMap();
    QCOMPARE(payload.value(QStringLiteral("name")).toString(), QStringLiteral("Runners"));
    QCOMPARE(payload.value(QStringLiteral("audienceType")).toString(), QStringLiteral("prospecting"));
    QCOMPARE(payload.value(QStringLiteral("interests")).toList().first().toMap(), set.interests.first());
    QCOMPARE(payload.value(QStringLiteral("ageMin")).toInt(), 70);
    // Three locations go in and two come out, in their original order. A field that is absent
    // stays absent, so the region has no countryCode key instead of an empty one.
    QCOMPARE(payload.value(QStringLiteral("locations")).toList(),
             (QVariantList{Map{{QStringLiteral("id"), QStringLiteral("2276")}, {QStringLiteral("name"), QStringLiteral("2276")},
                               {QStringLiteral("type"), QStringLiteral("region")}},
                           Map{{QStringLiteral("id"), QStringLiteral("1234")}, {QStringLiteral("name"), QStringLiteral("Berlin")},
                               {QStringLiteral("type"), QStringLiteral("city")}, {QStringLiteral("countryCode"), QStringLiteral("DE")}}}));
    // The first two locations carry no country code, so the hint comes from the third, the city.
    QCOMPARE(set.countryHint(), std::optional<QString>(QStringLiteral("DE")));
    QVERIFY(draft.validate());
}

// A location counts when its type is country. Its countryCode is used if present, otherwise an id
// made of two letters; the result is in upper case, without repeats, in order of first appearance.
void TestCampaignDraft::geoCountries_data()
{
    QTest::addColumn<Maps>("locations");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("country code lower case") << Maps{location(QStringLiteral("x"), {}, QStringLiteral("country"), QStringLiteral("de"))}
                                             << QStringList{QStringLiteral("DE")};
    QTest::newRow("region adds nothing") << Maps{location(QStringLiteral("x"), {}, QStringLiteral("region"), QStringLiteral("DE"))} << QStringList{};
    QTest::newRow("id as code") << Maps{location(QStringLiteral("fr"), {}, QStringLiteral("country"))} << QStringList{QStringLiteral("FR")};
    // Too long to be a code, so it is left out and not cut down to "GE", which would name another
    // country.
    QTest::newRow("full name id") << Maps{location(QStringLiteral("Germany"), {}, QStringLiteral("country"))} << QStringList{};
    // The repeat is found after upper-casing: "us" becomes "US", which is already in the list, so
    // US and GB remain.
    QTest::newRow("once, in order") << Maps{location(QStringLiteral("a"), {}, QStringLiteral("country"), QStringLiteral("US")),
                                            location(QStringLiteral("b"), {}, QStringLiteral("country"), QStringLiteral("GB")),
                                            location(QStringLiteral("c"), {}, QStringLiteral("country"), QStringLiteral("us"))}
                                    << QStringList{QStringLiteral("US"), QStringLiteral("GB")};
    // Two characters are not enough; they have to be letters.
    QTest::newRow("digits") << Maps{location(QStringLiteral("12"), {}, QStringLiteral("country"))} << QStringList{};
}

void TestCampaignDraft::geoCountries()
{
    QFETCH(Maps, locations);
    QFETCH(QStringList, codes);
    AdSetDraft set;
    set.locations = locations;
    QCOMPARE(set.geoCountries(), codes);
}

void TestCampaignDraft::googleArgs()
{
    CampaignDraft draft = ready(AdPlatform::google);
    // Interests turn into plain keyword strings. The two equal names collapse into one although
    // their ids differ, the entry without a name gives its id "trail", and the empty map adds
    // nothing: four entries, two keywords.
    draft.adSets[0].interests = {interest(QStringLiteral("k1"), QStringLiteral("running shoes")),
                                 interest(QStringLiteral("k2"), QStringLiteral("running shoes")),
                                 Map{{QStringLiteral("id"), QStringLiteral("trail")}},
                                 Map{}};
    // Locations are matched by id instead, and the first one wins: 2276 stays as "Germany" and "DE
    // again" is dropped.
    draft.adSets[0].locations = {location(QStringLiteral("2276"), QStringLiteral("Germany")), location(QStringLiteral("2276"), QStringLiteral("DE again")),
                                 location(QStringLiteral("1023191"), QStringLiteral("New York"))};
    const Map args = draft.requestArgs();
    // A Google request has no adSets list; keywords and locations sit at the top level of the
    // arguments.
    QVERIFY(!args.contains(QStringLiteral("adSets")));
    QCOMPARE(args.value(QStringLiteral("keywords")).toStringList(), (QStringList{QStringLiteral("running shoes"), QStringLiteral("trail")}));
    const QVariantList locations = args.value(QStringLiteral("locations")).toList();
    QCOMPARE(locations.size(), 2);
    QCOMPARE(locations.at(0).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Germany"));
    QCOMPARE(locations.at(1).toMap().value(QStringLiteral("id")).toString(), QStringLiteral("1023191"));
}

void TestCampaignDraft::budgetParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("budget");
    QTest::newRow("decimal") << "12.5" << std::optional(12.5);
    QTest::newRow("blanks") << " 50 " << std::optional(50.0);
    QTest::newRow("empty") << "" << std::optional<double>();
    QTest::newRow("negative") << "-3" << std::optional<double>();
    QTest::newRow("two points") << "1.2.3" << std::optional<double>();
    // Qt's own text-to-number conversion accepts "inf" as a valid double, so a successful
    // conversion alone does not make a usable budget.
    QTest::newRow("infinite") << "inf" << std::optional<double>();
}

void TestCampaignDraft::budgetParsing()
{
    QFETCH(QString, text);
    QFETCH(std::optional<double>, budget);
    // A default-built draft is enough here, since the result depends on budgetText and not on a
    // platform or an ad set.
    CampaignDraft draft;
    draft.budgetText = text;
    QCOMPARE(draft.budget(), budget);
}

void TestCampaignDraft::createdIds_data()
{
    QTest::addColumn<Map>("result");
    QTest::addColumn<QStringList>("ids");
    // Wraps the items explicitly, because nested braces alone could be taken for a copy of the
    // inner list instead of a list holding one item.
    const auto list = [](std::initializer_list<QVariant> items) { return QVariant(QVariantList(items)); };
    // One result per entry, in order: the number 11 becomes "11", adSetId steps in when id is
    // missing, and an entry that is not a map yields an empty string. The blank keeps later ids at
    // the position of their ad set.
    QTest::newRow("adSets by id then adSetId") << Map{{QStringLiteral("adSets"), list({Map{{QStringLiteral("id"), 11}},
                                                                                       Map{{QStringLiteral("adSetId"), QStringLiteral("b")}},
                                                                                       QStringLiteral("not a map")})}}
                                               << QStringList{QStringLiteral("11"), QStringLiteral("b"), QString()};
    // An empty adSets list does not end the search; the adGroups list is read next.
    QTest::newRow("empty list falls through") << Map{{QStringLiteral("adSets"), list({})},
                                                     {QStringLiteral("adGroups"), list({Map{{QStringLiteral("id"), QStringLiteral("g")}}})}}
                                              << QStringList{QStringLiteral("g")};
    QTest::newRow("linkedin campaigns") << Map{{QStringLiteral("campaigns"), list({Map{{QStringLiteral("id"), QStringLiteral("c")}}})}}
                                        << QStringList{QStringLiteral("c")};
    // Without a list, a single top-level id gives a list of one, and adGroupId is preferred when
    // both are there.
    QTest::newRow("adGroupId before adSetId") << Map{{QStringLiteral("adGroupId"), 7}, {QStringLiteral("adSetId"), 8}} << QStringList{QStringLiteral("7")};
    // A campaign id is no ad set id, so the result is empty.
    QTest::newRow("none") << Map{{QStringLiteral("campaignId"), QStringLiteral("c1")}} << QStringList{};
}

void TestCampaignDraft::createdIds()
{
    QFETCH(Map, result);
    QFETCH(QStringList, ids);
    QCOMPARE(createdAdSetIds(result), ids);
}

void TestCampaignDraft::friendlyError_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QVariant>("details");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("message") << "invalid-argument" << " Budget too low. " << QVariant() << "Budget too low.";
    // A message that merely repeats the code tells the user nothing, so the sentence comes from
    // the message inside the details.
    QTest::newRow("INTERNAL reads details")
        << "internal" << "internal" << QVariant(Map{{QStringLiteral("message"), QStringLiteral("Platform said no.")}}) << "Platform said no.";
    QTest::newRow("nothing readable") << "internal" << "" << QVariant() << "Campaign create failed (internal). Check targeting and try again.";
    QTest::newRow("expired access") << "failed-precondition" << "" << QVariant(Map{{QStringLiteral("needsReconnect"), true}})
                                    << "This platform access expired or was revoked. Reconnect in Integrations to re-authorize ad accounts.";
    // The time-out sentence replaces the server's readable message, because publishing again
    // blindly could create the campaign twice.
    QTest::newRow("time-out may have created it")
        << "deadline-exceeded" << "Timed out" << QVariant()
        << "The campaign is not confirmed: it may have been created on Meta Ads. Check the campaign manager before you publish again.";
}

void TestCampaignDraft::friendlyError()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QVariant, details);
    QFETCH(QString, sentence);
    // The platform matters for the time-out row, whose sentence names Meta Ads. The exception
    // check that follows does not use the row: it skips the leading line break, strips the
    // bracketed tag and its blanks, and drops the second line.
    QCOMPARE(friendlyCreateError(ServerFunctionError(code, message, details), AdPlatform::meta), sentence);
    // Anything else: its first line, without the client's tag.
    QCOMPARE(friendlyCreateError(std::runtime_error("\n  [functions/unavailable]  No network\nsecond line"), AdPlatform::meta),
             QStringLiteral("No network"));
}

// The draft needs no window, so a plain core application is enough. The .moc include has to follow
// the class, since Q_OBJECT is used in a source file here.
QTEST_GUILESS_MAIN(TestCampaignDraft)
#include "test_campaign_draft.moc"
