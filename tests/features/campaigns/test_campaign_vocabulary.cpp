/*
 * Pins down the words, limits and payload keys that differ from one ad platform to the next, by
 * comparing exact strings, lists and maps. Qt Test runs the private slots in turn. Table-driven
 * checks feed rows from a data slot into a body that makes one call and compares the result, while
 * the others assert directly. No state is shared: each slot builds its own inputs and drafts, so
 * cases can be added or reordered freely. Because full message texts are compared, rewording a
 * user-facing string means updating the matching row here.
 */
#include "src/features/campaigns/models/ad_creative_draft.h"
#include "src/features/campaigns/models/campaign_vocab.h"
#include "src/features/campaigns/models/creative_specs.h"

#include <QTest>

using Map = QVariantMap;

// The per-platform words, the creative rules and the ad creative drafts: fixed data and pure
// functions.
class TestCampaignVocabulary : public QObject {
    Q_OBJECT
private slots:
    void levelNames();
    // Qt Test pairs a data slot with its test purely by name: resolveObjective_data() runs first,
    // then resolveObjective() runs once per row. Renaming one without the other breaks the link,
    // and the QFETCH calls would then find no data.
    void resolveObjective_data();
    void resolveObjective();
    void targetingSize_data();
    void targetingSize();
    void callsToAction();

    void validateAsset_data();
    void validateAsset();
    void validateText_data();
    void validateText();
    void formatters();
    void ratios();
    void allowedFormatsAndExtensions();

    void creativePayload();
    void uploadExtrasAndPublishedId();
};

void TestCampaignVocabulary::levelNames()
{
    // LinkedIn's words sit one level off from the neutral ones: the campaign level reads "Campaign
    // group" and the ad set level reads "Campaigns". The same word therefore means a different
    // level depending on the platform, so labels have to come from the vocabulary and not be
    // hard-coded.
    const auto li = PlatformCampaignVocab::of(AdPlatform::linkedin);
    QCOMPARE(li.campaignLabel(), QStringLiteral("Campaign group"));
    QCOMPARE(li.adSetLabelPlural(), QStringLiteral("Campaigns"));
    QCOMPARE(li.adLabelPlural(), QStringLiteral("Creatives"));
    const auto google = PlatformCampaignVocab::of(AdPlatform::google);
    QCOMPARE(google.adSetLabel(), QStringLiteral("Ad group"));
    // The default name is the platform's own ad set label with a number, so it has to agree with
    // adSetLabel() above.
    QCOMPARE(google.firstAdSetName(), QStringLiteral("Ad group 1"));
    // On Google the interests double as keywords, which is why the section title checked next
    // reads "Keywords" where Meta's reads "Detailed targeting".
    QVERIFY(google.singleAdSetPerCampaign() && google.interestsAsKeywords());
    QCOMPARE(google.interestSectionTitle(), QStringLiteral("Keywords"));
    QCOMPARE(google.locationIncludeLabel(), QStringLiteral("Show ads to people in"));
    QCOMPARE(google.objectiveOptions().first().label, QStringLiteral("Search"));
    QCOMPARE(PlatformCampaignVocab::of(AdPlatform::meta).adSetLabelPlural(), QStringLiteral("Ad sets"));
    QCOMPARE(PlatformCampaignVocab::of(AdPlatform::meta).interestSectionTitle(), QStringLiteral("Detailed targeting"));
    QCOMPARE(PlatformCampaignVocab::of(AdPlatform::shopify).locationsSearchHint(), QStringLiteral("Search locations…"));
    QCOMPARE(PlatformCampaignVocab::of(AdPlatform::tiktok).locationsSearchHint(), QStringLiteral("Search countries, provinces, cities…"));
    QCOMPARE(PlatformCampaignVocab::of(AdPlatform::meta).objectiveOptions().size(), 6);
    // A missing hint is nullopt, not an empty string, so the two must stay distinguishable.
    QCOMPARE(PlatformCampaignVocab::of(AdPlatform::shopify).objectiveOptions().first().hint, std::nullopt);
}

void TestCampaignVocabulary::resolveObjective_data()
{
    QTest::addColumn<AdPlatform>("platform");
    QTest::addColumn<CampaignObjective>("given");
    QTest::addColumn<CampaignObjective>("expected");
    // An objective the platform doesn't offer is replaced, and the replacement depends on the
    // platform: Google turns sales into traffic, while LinkedIn turns leads into awareness. The
    // Pinterest and Meta rows cover the other branch, where an offered objective comes back
    // unchanged.
    QTest::newRow("google sales") << AdPlatform::google << CampaignObjective::sales << CampaignObjective::traffic;
    QTest::newRow("pinterest engagement") << AdPlatform::pinterest << CampaignObjective::engagement << CampaignObjective::engagement;
    QTest::newRow("linkedin leads") << AdPlatform::linkedin << CampaignObjective::leads << CampaignObjective::awareness;
    QTest::newRow("shopify awareness") << AdPlatform::shopify << CampaignObjective::awareness << CampaignObjective::traffic;
    QTest::newRow("meta app promotion") << AdPlatform::meta << CampaignObjective::appPromotion << CampaignObjective::appPromotion;
}

void TestCampaignVocabulary::resolveObjective()
{
    QFETCH(AdPlatform, platform);
    QFETCH(CampaignObjective, given);
    QFETCH(CampaignObjective, expected);
    QCOMPARE(PlatformCampaignVocab::of(platform).resolveObjective(given), expected);
}

void TestCampaignVocabulary::targetingSize_data()
{
    QTest::addColumn<Map>("result");
    QTest::addColumn<QString>("expected");
    // Both bounds present and different give a range, each end shortened separately: 1,200,000
    // becomes 1.2M and 1,500,000 becomes 1.5M.
    QTest::newRow("range") << Map{{QStringLiteral("audienceSizeLower"), 1'200'000}, {QStringLiteral("audienceSizeUpper"), 1'500'000}}
                           << QStringLiteral("1.2M – 1.5M");
    // Equal bounds collapse to one figure instead of "45K – 45K". This row also uses the
    // snake_case keys, so both spellings have to be understood.
    QTest::newRow("equal bounds") << Map{{QStringLiteral("audience_size_lower_bound"), 45'000}, {QStringLiteral("audience_size_upper_bound"), 45'000}}
                                  << QStringLiteral("45K");
    QTest::newRow("single size") << Map{{QStringLiteral("audience_size"), 870}} << QStringLiteral("870");
    // A monthly search volume takes precedence over audience bounds, even when both are in the
    // map. 12,345 is 12.345K, and from ten units upwards the decimal is dropped, giving 12K.
    QTest::newRow("search volume wins") << Map{{QStringLiteral("avgMonthlySearches"), 12'345}, {QStringLiteral("audienceSizeLower"), 5}}
                                        << QStringLiteral("12K");
    // One bound alone is shown as a plain figure, and fractional input is accepted: 2500.9 gives
    // 2.5K.
    QTest::newRow("one bound") << Map{{QStringLiteral("audienceSizeUpper"), 2'500.9}} << QStringLiteral("2.5K");
    QTest::newRow("none") << Map{} << QString();
    // Text that isn't a number counts as absent, not as zero. Here that leaves nothing to show, so
    // the result is empty; in the next row the unreadable lower bound is ignored and the upper one
    // stands alone as 3.0K.
    QTest::newRow("text size is absent") << Map{{QStringLiteral("audienceSize"), QStringLiteral("about 5k")}} << QString();
    QTest::newRow("text bound is absent") << Map{{QStringLiteral("audienceSizeLower"), QStringLiteral("n/a")}, {QStringLiteral("audienceSizeUpper"), 3000}}
                                          << QStringLiteral("3.0K");
    QTest::newRow("999") << Map{{QStringLiteral("audienceSize"), 999}} << QStringLiteral("999");
    QTest::newRow("1000") << Map{{QStringLiteral("audienceSize"), 1000}} << QStringLiteral("1.0K");
    // The number of decimals is decided before rounding: 9.96 is below ten, so it keeps one
    // decimal and prints as 10.0K, not 10K.
    QTest::newRow("9960") << Map{{QStringLiteral("audienceSize"), 9960}} << QStringLiteral("10.0K");
    // The unit is also chosen before rounding. 999,999 is still under a million, so it stays in
    // thousands and rounds to 1000K instead of moving up to 1.0M.
    QTest::newRow("999999") << Map{{QStringLiteral("audienceSize"), 999'999}} << QStringLiteral("1000K");
    // 10.5 is an exact half and must round up to 11. Formatting that rounds halves to the nearest
    // even digit would give 10M and fail here.
    QTest::newRow("10.5M") << Map{{QStringLiteral("audienceSize"), 10'500'000}} << QStringLiteral("11M");
}

void TestCampaignVocabulary::targetingSize()
{
    QFETCH(Map, result);
    QFETCH(QString, expected);
    QCOMPARE(formatTargetingSize(result), expected);
}

void TestCampaignVocabulary::callsToAction()
{
    // These counts are exact, so adding or removing a call to action for one of these platforms
    // means changing the number here too. Google's list is empty.
    QCOMPARE(CreativeCta::forPlatform(AdPlatform::meta).size(), 15);
    QCOMPARE(CreativeCta::forPlatform(AdPlatform::tiktok).size(), 12);
    QCOMPARE(CreativeCta::forPlatform(AdPlatform::linkedin).size(), 13);
    QVERIFY(CreativeCta::forPlatform(AdPlatform::google).isEmpty());
    // Labels are matched after trimming and without regard to case. value() throws if nothing
    // matched, so a failed lookup can't slip past as an empty key.
    QCOMPARE(CreativeCta::fromLabel(AdPlatform::meta, QStringLiteral("  SHOP NOW ")).value().key, QStringLiteral("shopNow"));
    // The lookup goes by label, not by key: the key is installApp but its Meta label is "Install
    // now", so "Install app" finds nothing.
    QCOMPARE(CreativeCta::fromLabel(AdPlatform::meta, QStringLiteral("Install app")), std::nullopt);
    QCOMPARE(CreativeCta::fromLabel(AdPlatform::meta, QStringLiteral("install now")).value().key, QStringLiteral("installApp"));
    // A platform may have no default at all, which is reported as nullopt; callers can't assume a
    // key is there.
    QCOMPARE(CreativeCta::defaultKey(AdPlatform::pinterest), std::nullopt);
    QCOMPARE(CreativeCta::defaultKey(AdPlatform::linkedin), std::optional<QString>(QStringLiteral("learnMore")));
}

void TestCampaignVocabulary::validateAsset_data()
{
    QTest::addColumn<AdPlatform>("platform");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("objective");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("warnings");
    // Being qint64, this makes products such as 30 * MiB qint64 as well. Qt Test requires each
    // value to have exactly its column's type, which is also why bare zeros for bytes and duration
    // are wrapped in qint64(0).
    const qint64 MiB = 1024 * 1024;
    const QString jpeg = QStringLiteral("image/jpeg"), mp4 = QStringLiteral("video/mp4");
    QTest::newRow("meta 4:5 passes") << AdPlatform::meta << "image" << "sales" << jpeg << MiB << 1080 << 1350 << qint64(0)
                                     << QStringList() << QStringList();
    // The upper-case "image/PNG" shows that the type is compared without regard to case. The size
    // is valid but below 1080×1080, so it earns a warning and no error.
    QTest::newRow("meta square png") << AdPlatform::meta << "image" << "traffic" << "image/PNG" << MiB << 1000 << 1000 << qint64(0)
                                     << QStringList() << QStringList{QStringLiteral("1080×1080 (1:1) is the recommended rendition; 1000×1000 will be upscaled.")};
    // 1400 / 600 is about 2.33, and the nearest listed ratio is 1.91. The upscale warning appears
    // as well, although the width exceeds 1080, because the height of 600 falls short. That height
    // also shows that exactly 600px meets Meta's minimum.
    QTest::newRow("ratio off") << AdPlatform::meta << "image" << "traffic" << jpeg << MiB << 1400 << 600 << qint64(0)
                               << QStringList{QStringLiteral("1400×600 is not a Meta image ratio (1.91:1, 1:1, 4:5, 9:16) — closest is 1.91:1.")}
                               << QStringList{QStringLiteral("1080×1080 (1:1) is the recommended rendition; 1400×600 will be upscaled.")};
    // Each side is reported separately, width first. The lists are compared in order, so
    // reordering the checks would fail this row.
    QTest::newRow("meta too small") << AdPlatform::meta << "image" << "traffic" << jpeg << MiB << 500 << 500 << qint64(0)
                                    << QStringList{QStringLiteral("Width is 500px; Meta requires at least 600px."),
                                                   QStringLiteral("Height is 500px; Meta requires at least 600px.")}
                                    << QStringList{QStringLiteral("1080×1080 (1:1) is the recommended rendition; 500×500 will be upscaled.")};
    // 30 MB exceeds the 22 MB limit on a single request, which applies apart from the platform's
    // own cap. Only that one error is expected.
    QTest::newRow("over one request") << AdPlatform::meta << "image" << "traffic" << jpeg << 30 * MiB << 0 << 0 << qint64(0)
                                      << QStringList{QStringLiteral("This file is 30 MB. Brisko uploads up to 22 MB in one request — compress it, or shorten the video.")}
                                      << QStringList();
    // 21 MB fits within one request but not within Pinterest's 20 MB, so this row reaches the
    // platform's cap without tripping the request limit.
    QTest::newRow("pinterest over its cap") << AdPlatform::pinterest << "image" << "traffic" << jpeg << 21 * MiB << 0 << 0 << qint64(0)
                                            << QStringList{QStringLiteral("File is 21 MB; Pinterest caps image at 20 MB.")} << QStringList();
    QTest::newRow("linkedin video too small") << AdPlatform::linkedin << "video" << "traffic" << mp4 << qint64(50 * 1024) << 0 << 0 << qint64(0)
                                              << QStringList{QStringLiteral("File is 50 KB; LinkedIn requires at least 75 KB.")} << QStringList();
    // Three errors accumulate in the order width, height, ratio, so one failed check doesn't stop
    // the later ones. 8000 / 4500 is about 1.78, which lies nearer to 1.91 than to 1.
    QTest::newRow("linkedin image too large") << AdPlatform::linkedin << "image" << "traffic" << jpeg << MiB << 8000 << 4500 << qint64(0)
                                              << QStringList{QStringLiteral("Width is 8000px; LinkedIn caps at 7680px."),
                                                             QStringLiteral("Height is 4500px; LinkedIn caps at 4320px."),
                                                             QStringLiteral("8000×4500 is not a LinkedIn image ratio (1.91:1, 1:1, 4:5) — closest is 1.91:1.")}
                                              << QStringList();
    // Past the hard cap only the error is given: 70 s also exceeds the 35 s advice tested in the
    // next row, but no warning is expected beside the error.
    QTest::newRow("tiktok 70 s") << AdPlatform::tiktok << "video" << "traffic" << mp4 << MiB << 0 << 0 << qint64(70'000)
                                 << QStringList{QStringLiteral("Video is 1m 10s; TikTok caps at 1m.")} << QStringList();
    QTest::newRow("tiktok 40 s") << AdPlatform::tiktok << "video" << "traffic" << mp4 << MiB << 0 << 0 << qint64(40'000) << QStringList()
                                 << QStringList{QStringLiteral("40s exceeds 35s, the longest duration every TikTok placement accepts — some placements will drop this ad.")};
    // The format may be ruled out by the objective and not by the platform alone, so the message
    // names the objective and lists what it allows.
    QTest::newRow("tiktok image") << AdPlatform::tiktok << "image" << "awareness" << jpeg << MiB << 0 << 0 << qint64(0)
                                  << QStringList{QStringLiteral("TikTok does not accept image creative for the \"awareness\" objective — allowed: video.")}
                                  << QStringList();
    // Google video gets its own message telling the user what to do instead, while an uploaded
    // text in the next row gets the general refusal.
    QTest::newRow("google video") << AdPlatform::google << "video" << "awareness" << mp4 << MiB << 0 << 0 << qint64(0)
                                  << QStringList{QStringLiteral("Google Ads does not accept a video file as an ad asset. Publish the video to YouTube first, then supply its video id.")}
                                  << QStringList();
    QTest::newRow("google text") << AdPlatform::google << "text" << "traffic" << QString() << qint64(0) << 0 << 0 << qint64(0)
                                 << QStringList{QStringLiteral("Google Ads cannot accept an uploaded text.")} << QStringList();
    // An unknown format ends in a single error, since there are no limits to measure the file
    // against.
    QTest::newRow("unknown format") << AdPlatform::meta << "carousel" << "traffic" << jpeg << MiB << 0 << 0 << qint64(0)
                                    << QStringList{QStringLiteral("Meta does not support \"carousel\" creative.")} << QStringList();
    QTest::newRow("shopify") << AdPlatform::shopify << "image" << "traffic" << jpeg << MiB << 0 << 0 << qint64(0)
                             << QStringList{QStringLiteral("Brisko cannot upload creative to Shopify.")} << QStringList();
    QTest::newRow("wrong mime") << AdPlatform::google << "image" << "traffic" << "image/webp" << MiB << 0 << 0 << qint64(0)
                                << QStringList{QStringLiteral("Google Ads does not accept image/webp — allowed: image/jpeg, image/png, image/gif.")}
                                << QStringList();
}

void TestCampaignVocabulary::validateAsset()
{
    QFETCH(AdPlatform, platform);
    QFETCH(QString, format);
    QFETCH(QString, objective);
    QFETCH(QString, mime);
    QFETCH(qint64, bytes);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(qint64, durationMs);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, warnings);
    // The tables use 0 for "not measured", and it is turned into nullopt here so that unknown
    // dimensions or duration skip their checks instead of failing the minimums. Take care with the
    // argument order: height comes well before width, and format, mime and objective are all
    // strings, so swapping two of them still compiles.
    const CreativeValidation v = CreativeSpecs::validateAsset(bytes, durationMs ? std::optional(durationMs) : std::nullopt, format,
                                                              height ? std::optional(height) : std::nullopt, mime, objective,
                                                              platform, width ? std::optional(width) : std::nullopt);
    QCOMPARE(v.errors, errors);
    QCOMPARE(v.warnings, warnings);
    // Only errors decide ok(); an asset with nothing but warnings still passes.
    QCOMPARE(v.ok(), errors.isEmpty());
}

void TestCampaignVocabulary::validateText_data()
{
    QTest::addColumn<AdPlatform>("platform");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("warnings");
    QTest::newRow("tiktok 5") << AdPlatform::tiktok << "message" << 5
                              << QStringList{QStringLiteral("Ad text is 5 characters; TikTok requires at least 12.")} << QStringList();
    // TikTok text has two upper limits: from 80 to 100 characters the text is accepted with a
    // warning, and beyond 100 it is an error. At 120 the error replaces the warning, so the user
    // sees one message.
    QTest::newRow("tiktok 90") << AdPlatform::tiktok << "message" << 90 << QStringList()
                               << QStringList{QStringLiteral("Ad text is 90 characters; TikTok truncates past 80.")};
    QTest::newRow("tiktok 120") << AdPlatform::tiktok << "message" << 120
                                << QStringList{QStringLiteral("Ad text is 120 characters; TikTok caps at 100.")} << QStringList();
    QTest::newRow("google headline 31") << AdPlatform::google << "headline" << 31
                                        << QStringList{QStringLiteral("Headline is 31 characters; Google Ads caps at 30.")} << QStringList();
    // Empty text is skipped even though TikTok asks for at least 12 characters, so this check
    // doesn't report a missing field.
    QTest::newRow("empty is skipped") << AdPlatform::tiktok << "message" << 0 << QStringList() << QStringList();
    // Shopify sets no text limits, so even 5000 characters produce neither errors nor warnings.
    QTest::newRow("shopify") << AdPlatform::shopify << "message" << 5000 << QStringList() << QStringList();
}

void TestCampaignVocabulary::validateText()
{
    QFETCH(AdPlatform, platform);
    QFETCH(QString, key);
    QFETCH(int, length);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, warnings);
    // Only the length matters to these rows, so the text is the letter "a" repeated that many
    // times.
    const CreativeValidation v = CreativeSpecs::validateText({{key, QString(length, u'a')}}, platform);
    QCOMPARE(v.errors, errors);
    QCOMPARE(v.warnings, warnings);
}

void TestCampaignVocabulary::formatters()
{
    using namespace CreativeSpecs;
    QCOMPARE(humanBytes(0), QStringLiteral("0 B"));
    // Negative sizes are shown as zero.
    QCOMPARE(humanBytes(-4), QStringLiteral("0 B"));
    // 512 bytes is half a kilobyte and rounds up to 1 KB.
    QCOMPARE(humanBytes(512), QStringLiteral("1 KB"));
    // One byte short of a megabyte stays in kilobytes, because the unit is picked before rounding:
    // 1023.999 prints as 1024 KB.
    QCOMPARE(humanBytes(1'048'575), QStringLiteral("1024 KB"));
    // Megabytes keep one decimal at 5.0 but none at 22.
    QCOMPARE(humanBytes(5'242'880), QStringLiteral("5.0 MB"));
    QCOMPARE(humanBytes(23'068'672), QStringLiteral("22 MB"));
    QCOMPARE(humanDuration(59'400), QStringLiteral("59s"));
    // The duration is rounded to whole seconds before it is split into minutes: 59,600 ms becomes
    // 60 s and so 1m. Splitting first would give "60s". Zero seconds are left out.
    QCOMPARE(humanDuration(59'600), QStringLiteral("1m"));
    QCOMPARE(humanDuration(125'000), QStringLiteral("2m 5s"));
}

void TestCampaignVocabulary::ratios()
{
    using namespace CreativeSpecs;
    // A ratio needs exactly two numeric parts, both usable: a third part, a zero side or plain
    // text each give nullopt.
    QCOMPARE(ratioValue(QStringLiteral("16:9:1")), std::nullopt);
    QCOMPARE(ratioValue(QStringLiteral("0:1")), std::nullopt);
    QCOMPARE(ratioValue(QStringLiteral("abc")), std::nullopt);
    QCOMPARE(ratioValue(QStringLiteral("1.91:1")), std::optional<double>(1.91));
    // Matching allows a small tolerance: 1200 / 630 is about 1.905 and counts as 1.91:1, whereas
    // 1200 / 600 is exactly 2.0 and doesn't. Loosening it much would let the second case through.
    QVERIFY(ratioMatches(1200, 630, QStringLiteral("1.91:1")));
    QVERIFY(!ratioMatches(1200, 600, QStringLiteral("1.91:1")));
    // A zero side never matches, which also keeps the division meaningful.
    QVERIFY(!ratioMatches(0, 600, QStringLiteral("1:1")));
    // 1200 / 500 is 2.4, which is 0.49 from 1.91 but 1.4 from 1, so the order of the candidates
    // doesn't decide the answer.
    QCOMPARE(nearestRatio(1200, 500, {QStringLiteral("1:1"), QStringLiteral("1.91:1")}), std::optional<QString>(QStringLiteral("1.91:1")));
    // Unreadable candidates are passed over and duplicates do no harm. If no candidate is
    // readable, or a dimension is zero, the answer is nullopt, as the next two lines check.
    QCOMPARE(nearestRatio(100, 100, {QStringLiteral("x"), QStringLiteral("1:1"), QStringLiteral("1:1")}), std::optional<QString>(QStringLiteral("1:1")));
    QCOMPARE(nearestRatio(0, 100, {QStringLiteral("1:1")}), std::nullopt);
    QCOMPARE(nearestRatio(100, 100, {QStringLiteral("bad")}), std::nullopt);
}

void TestCampaignVocabulary::allowedFormatsAndExtensions()
{
    QCOMPARE(CreativeSpecs::allowedFormats(AdPlatform::google, QStringLiteral("traffic")),
             std::optional<QStringList>(QStringList{QStringLiteral("text"), QStringLiteral("image")}));
    // An unrecognised objective on Google doesn't fail; it falls back to a narrower list without
    // text.
    QCOMPARE(CreativeSpecs::allowedFormats(AdPlatform::google, QStringLiteral("unknown")),
             std::optional<QStringList>(QStringList{QStringLiteral("image")}));
    // nullopt means the platform takes no creative uploads at all, which differs from a platform
    // with a list of allowed formats.
    QCOMPARE(CreativeSpecs::allowedFormats(AdPlatform::shopify, QStringLiteral("traffic")), std::nullopt);
    // Format names are looked up without regard to case. The extensions are compared in order, so
    // the sequence counts as well as the contents.
    QCOMPARE(CreativeSpecs::of(AdPlatform::tiktok)->format(QStringLiteral("VIDEO"))->extensions(),
             (QStringList{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("mpeg"), QStringLiteral("mpg"), QStringLiteral("3gp"),
                          QStringLiteral("avi")}));
    QCOMPARE(CreativeSpecs::of(AdPlatform::meta)->format(QStringLiteral("image"))->rendition->label(), QStringLiteral("1080×1080 (1:1)"));
}

void TestCampaignVocabulary::creativePayload()
{
    AdCreativeDraft meta;
    meta.platform = AdPlatform::meta;
    meta.message = QStringLiteral("Spring is here");
    meta.link = QStringLiteral("https://example.com");
    meta.callToAction = QStringLiteral("learnMore");
    meta.destinationId = QStringLiteral("page-1");
    // Meta takes no list of headlines, so this value must be missing from the map below. The
    // payload is filtered by platform, not just by which fields are filled.
    meta.headlines = {QStringLiteral("never sent on Meta")};
    // The destination is stored under one neutral member, and creativeDestinationField() supplies
    // the key it is sent under, which is pageId for Meta.
    QCOMPARE(meta.toCreativePayload(creativeDestinationField(AdPlatform::meta)),
             (Map{{QStringLiteral("link"), QStringLiteral("https://example.com")}, {QStringLiteral("message"), QStringLiteral("Spring is here")},
                  {QStringLiteral("callToAction"), QStringLiteral("learnMore")}, {QStringLiteral("pageId"), QStringLiteral("page-1")}}));

    AdCreativeDraft tiktok;
    tiktok.platform = AdPlatform::tiktok;
    tiktok.destinationId = QStringLiteral("id-7");
    tiktok.identityType = QStringLiteral("BC_AUTH_TT");
    // An empty string is treated like an unset value: the key is left out instead of being sent
    // blank.
    tiktok.identityAuthorizedBcId = QString();
    QCOMPARE(tiktok.toCreativePayload(QStringLiteral("identityId")),
             (Map{{QStringLiteral("identityId"), QStringLiteral("id-7")}, {QStringLiteral("identityType"), QStringLiteral("BC_AUTH_TT")}}));
    tiktok.identityAuthorizedBcId = QStringLiteral("bc-1");
    QCOMPARE(tiktok.toCreativePayload(QStringLiteral("identityId")).value(QStringLiteral("identityAuthorizedBcId")), QVariant(QStringLiteral("bc-1")));
    // The identity type and authorised id only qualify the destination. Without a destination they
    // are dropped too, so the payload is empty although both are still set.
    tiktok.destinationId.reset();
    QVERIFY(tiktok.toCreativePayload(QStringLiteral("identityId")).isEmpty());

    AdCreativeDraft google;
    google.platform = AdPlatform::google;
    // Blank entries are removed and the rest keep their order. The descriptions hold only a blank,
    // so their key disappears entirely instead of carrying an empty list.
    google.headlines = {QStringLiteral("  "), QStringLiteral("One"), QStringLiteral("Two")};
    google.descriptions = {QStringLiteral(" ")};
    google.businessName = QStringLiteral("Acme");
    QCOMPARE(google.toCreativePayload(creativeDestinationField(AdPlatform::google)),
             (Map{{QStringLiteral("businessName"), QStringLiteral("Acme")},
                  {QStringLiteral("headlines"), QStringList{QStringLiteral("One"), QStringLiteral("Two")}}}));
    // The plural headlines don't feed the single "headline" field. value() would also return
    // nullopt for a missing key, so this holds whether the field is absent or present without a
    // value.
    QCOMPARE(google.textFields().value(QStringLiteral("headline")), std::nullopt);
    QCOMPARE(google.textFields().value(QStringLiteral("businessName")), std::optional<QString>(QStringLiteral("Acme")));
}

void TestCampaignVocabulary::uploadExtrasAndPublishedId()
{
    AdCreativeDraft pin;
    pin.platform = AdPlatform::pinterest;
    pin.headline = QStringLiteral("Pin title");
    pin.message = QStringLiteral("Pin text");
    pin.destinationId = QStringLiteral("board-1");
    // Pinterest needs these values with the upload itself and under its own names: destination
    // becomes boardId, headline becomes title and message becomes description.
    QCOMPARE(creativeUploadExtras(pin), (Map{{QStringLiteral("boardId"), QStringLiteral("board-1")}, {QStringLiteral("title"), QStringLiteral("Pin title")},
                                             {QStringLiteral("description"), QStringLiteral("Pin text")}}));
    AdCreativeDraft li;
    li.platform = AdPlatform::linkedin;
    li.destinationId = QStringLiteral("urn:li:organization:1");
    // LinkedIn's upload takes only the organization, so the headline has to be left out.
    li.headline = QStringLiteral("ignored");
    QCOMPARE(creativeUploadExtras(li), (Map{{QStringLiteral("organizationUrn"), QStringLiteral("urn:li:organization:1")}}));
    QVERIFY(creativeUploadExtras(AdCreativeDraft{}).isEmpty());

    // An empty adId doesn't end the search; it falls through to id. Numeric ids are returned as
    // text, so 987 becomes "987".
    QCOMPARE(publishedAdId({{QStringLiteral("adId"), QString()}, {QStringLiteral("id"), 987}}), std::optional<QString>(QStringLiteral("987")));
    // The id may also be nested inside an "ad" object.
    QCOMPARE(publishedAdId({{QStringLiteral("ad"), Map{{QStringLiteral("id"), 55}}}}), std::optional<QString>(QStringLiteral("55")));
    QCOMPARE(publishedAdId({}), std::nullopt);
    // Both a missing accessor and one that returns null yield nullptr. The cast in the next line
    // gives the lambda the pointer return type it needs, since a bare nullptr would be deduced as
    // std::nullptr_t.
    QCOMPARE(creativeLibraryOf({}), nullptr);
    QCOMPARE(creativeLibraryOf([] { return static_cast<CreativeLibrary *>(nullptr); }), nullptr);
}

QTEST_GUILESS_MAIN(TestCampaignVocabulary)
#include "test_campaign_vocabulary.moc"
