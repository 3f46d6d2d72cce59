/*
 * Writes made-up marketing reports into Firestore for tests and answers the callable functions
 * `generateReport` and `executeReportAction` against the same documents. samplePack computes the
 * figures from row indexes, so equal arguments give equal packs, and the headline metrics and the
 * long review text are then read from that one pack so that they agree with it. write stores a
 * report and, when it is ready, its actions below it; generateReport stores one as "generating",
 * and finish later fills it in. The functions that patch a report (finish, appendDailyTable,
 * renameEntities) need it to be stored already, because they read the document back before
 * updating it. The generateReport handler also records each call in generations and lastRequest.
 */
#include "tests/features/reports/hosted_reports.h"

#include "server/function_error.h"
#include "server/function_registry.h"
#include "server/functions/accounts_store.h"

#include "cloud/field_value.h"
#include "cloud/firestore.h"
#include "cloud/timestamp.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>

using namespace server;

namespace {

// An unknown or empty type is titled "Weekly Report". That matters for generateReport, which
// passes the requested type on without checking it against this table.
QString labelOf(const QString &type)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("weekly"), QStringLiteral("Weekly Report")},
        {QStringLiteral("monthly"), QStringLiteral("Monthly Report")},
        {QStringLiteral("executive_summary"), QStringLiteral("Executive Summary")},
        {QStringLiteral("campaign_audit"), QStringLiteral("Campaign Audit")},
        {QStringLiteral("creative_audit"), QStringLiteral("Creative Audit")},
        {QStringLiteral("budget_recommendation"), QStringLiteral("Budget Recommendation")},
        {QStringLiteral("performance"), QStringLiteral("Performance Report")},
    };
    return labels.value(type, QStringLiteral("Weekly Report"));
}

// Whole days between two instants, at least one (a 30-day preset is 30 × 24 hours).
int periodDays(const QDateTime &start, const QDateTime &end)
{
    // With either end missing there is no length to measure, so the pack is labelled as a week.
    if (!start.isValid() || !end.isValid())
        return 7;
    // Rounding absorbs a shift of an hour or so: 30 days less one hour is 29.96 days and still
    // gives 30. A reversed or empty span comes out as 1, since the result is later used as a
    // divisor.
    return int(std::max<qint64>(1, std::llround(double(start.secsTo(end)) / 86400.0)));
}

// Wraps the time as a cloud::Timestamp inside the variant. finish reads the period back with
// value<cloud::Timestamp>(), so the stored type has to stay the same on both sides.
QVariant stamp(const QDateTime &time)
{
    return QVariant::fromValue(cloud::Timestamp::fromDateTime(time));
}

// Builds one metric in the shape the rest of the code reads: current, prior, delta and, where it
// can be computed, deltaPct.
QVariantMap pop(double current, double prior)
{
    const double delta = current - prior;
    QVariantMap map{{QStringLiteral("current"), current}, {QStringLiteral("prior"), prior}, {QStringLiteral("delta"), delta}};
    // A prior of zero has no percentage, so the key is left out and readers must cope with its
    // absence. The factor 1000 followed by the division by 10 keeps one decimal: 2400 against 1920
    // is a delta of 480, a ratio of 0.25, then 250 and finally 25.0. Dividing by the absolute
    // prior keeps the sign of the delta.
    if (prior != 0)
        map.insert(QStringLiteral("deltaPct"), std::round(delta / std::abs(prior) * 1000) / 10);
    return map;
}

// The headline figures the service writes beside a pack: its totals, as the reader sees them.
QVariantMap headlineMetrics(const QVariantMap &pack)
{
    const QVariantMap totals = pack.value(QStringLiteral("totals")).toMap();
    // A missing metric reads as 0, because every step of the lookup falls back to an empty or zero
    // value.
    const auto current = [&](const char *key) { return totals.value(QLatin1String(key)).toMap().value(QStringLiteral("current")).toDouble(); };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const double conversions = current("conversions");
    // The US locale groups thousands, so a spend of 12345.6 is shown as "$12,346". ROAS is a fixed
    // text and does not follow from the pack.
    QVariantMap metrics{{QStringLiteral("Spend"), QString(QStringLiteral("$") + english.toString(current("spend"), 'f', 0))},
                        {QStringLiteral("Conversions"), english.toString(conversions, 'f', 0)},
                        {QStringLiteral("ROAS"), QStringLiteral("3.4x")}};
    // Totals hold a CPA of 0 when nothing converted; leaving the entry out keeps "$0.00" from
    // being shown as if it were a real cost.
    if (conversions > 0)
        metrics.insert(QStringLiteral("CPA"), QString(QStringLiteral("$") + english.toString(current("cpa"), 'f', 2)));
    return metrics;
}

// Reads the project document on each call. An empty or absent name becomes "Client", so titles and
// narratives always have something to print.
QString clientNameOf(cloud::Firestore &db, const QString &projectId)
{
    const QString name = db.doc(QStringLiteral("projects/") + projectId).getNow().data().value(QStringLiteral("name")).toString();
    return name.isEmpty() ? QStringLiteral("Client") : name;
}

} // namespace

// Builds a metrics pack with one row per entity and totals summed over those rows. Everything
// follows from the arguments, with no clock or random source. The platforms in the rows come from
// platformCount alone; the platform list on the report document is set separately in write.
QVariantMap HostedReports::samplePack(int entities, bool withGaps, std::optional<double> pacePct, const QString &entityLevel,
                                     int platformCount, int days)
{
    // The daily budget below divides by this value.
    days = std::max(1, days);
    static const char *const platforms[] = {"meta", "google", "tiktok", "linkedin", "pinterest", "shopify", "snapchat"};
    // Rows take the first platformsUsed entries in turn, so 1 gives only meta and 3 gives meta,
    // google, tiktok, meta and so on. Values outside 1 to 7 are clamped, which also keeps the
    // modulo below from dividing by zero.
    const int platformsUsed = std::clamp(platformCount, 1, int(std::size(platforms)));
    static const char *const campaignNames[] = {"Spring Sale — Prospecting", "Brand Search", "Retargeting | Cart Abandoners",
                                                "Lookalike 1% Purchasers", "Evergreen Catalogue", "Video Views — Launch",
                                                "Competitor Keywords", "Holiday Bundles", "UGC Creators Test"};
    static const char *const adNames[] = {"Carousel — Bestsellers", "UGC Unboxing 15s", "Static — 20% Off", "Founder Story 30s",
                                          "Reel — Before / After", "Catalogue — Dynamic", "Testimonial Quote", "Lifestyle — Beach",
                                          "Bundle Offer Static"};
    const bool ads = entityLevel == QLatin1String("ad");
    const char *const *names = ads ? adNames : campaignNames;
    // Must equal the length of both name arrays, since it bounds the index into whichever one is
    // chosen.
    constexpr int nameCount = 9;
    QVariantList rows;
    double spend = 0, spendPrior = 0, conversions = 0, conversionsPrior = 0, clicks = 0, impressions = 0;
    for (int i = 0; i < entities; ++i) {
        // Spend falls roughly with the index: 2400, 1235, 870, 705, 480, 435. It is not strictly
        // sorted, because the second term rises within each group of four: row 8 has about 266.67
        // and row 9 has 275.
        const double s = 2400.0 / (i + 1) + 35 * (i % 4);
        // The previous spend is 80, 85, 90, 95 or 100% of the current one, so a row has either
        // grown or, at every fifth index from 4 on, stayed level.
        const double sp = s * (0.8 + 0.05 * (i % 5));
        // Indexes 5, 12, 19 and so on convert nothing, so a pack needs at least six entities to
        // contain such a row. Otherwise the divisor is a target cost that varies from 28 to 43:
        // row 0 gets round(2400 / 28) = 86 conversions.
        const double conv = (i % 7 == 5) ? 0 : std::round(s / (28 + 3 * (i % 6)));
        const double convPrior = std::round(conv * 0.9);
        // Ads vary their click-through rate more than campaigns, so the ranking means something.
        const double clk = std::round(s * (ads ? 0.6 + 0.37 * ((i * 7) % 11) : 1.7));
        const double imp = std::round(s * 95);
        spend += s, spendPrior += sp, conversions += conv, conversionsPrior += convPrior, clicks += clk, impressions += imp;
        QString name = QString::fromUtf8(names[i % nameCount]);
        // Names repeat after nine rows, so later rounds get a suffix that keeps them distinct:
        // index 9 repeats the first name with " #2", index 18 with " #3".
        if (i >= nameCount)
            name += QStringLiteral(" #%1").arg(i / nameCount + 1);
        // A row without conversions carries an empty cpa map, with not even a "current" key, so
        // readers should check conversions first. The previous click-through rate is simply 95% of
        // the current one.
        rows << QVariantMap{{QStringLiteral("platform"), QLatin1String(platforms[i % platformsUsed])},
                            {QStringLiteral("entityId"), QStringLiteral("%1_%2").arg(ads ? QStringLiteral("ad") : QStringLiteral("cmp")).arg(i + 1)},
                            {QStringLiteral("entityName"), name},
                            {QStringLiteral("entityLevel"), entityLevel},
                            {QStringLiteral("spend"), pop(s, sp)},
                            {QStringLiteral("conversions"), pop(conv, convPrior)},
                            {QStringLiteral("cpa"), conv > 0 ? QVariant(pop(s / conv, convPrior > 0 ? sp / convPrior : 0)) : QVariant(QVariantMap{})},
                            {QStringLiteral("clicks"), pop(clk, std::round(clk * 0.9))},
                            {QStringLiteral("impressions"), pop(imp, std::round(imp * 0.95))},
                            {QStringLiteral("ctr"), pop(clk / imp * 100, clk / imp * 95)}};
    }
    // The total CPA is total spend over total conversions, so it includes the spend of rows that
    // converted nothing and differs from an average of the row CPAs. In the label, a single arg
    // call fills both "%1" markers with the same number of days.
    QVariantMap pack{
        {QStringLiteral("windows"), QVariantMap{{QStringLiteral("label"), QStringLiteral("Last %1 days vs previous %1 days").arg(days)},
                                                {QStringLiteral("current"), QVariantMap{{QStringLiteral("days"), days}}},
                                                {QStringLiteral("prior"), QVariantMap{{QStringLiteral("days"), days}}}}},
        {QStringLiteral("entityLevel"), entityLevel},
        {QStringLiteral("entityCount"), entities},
        {QStringLiteral("totals"), QVariantMap{{QStringLiteral("spend"), pop(spend, spendPrior)},
                                               {QStringLiteral("conversions"), pop(conversions, conversionsPrior)},
                                               {QStringLiteral("cpa"), pop(conversions > 0 ? spend / conversions : 0,
                                                                           conversionsPrior > 0 ? spendPrior / conversionsPrior : 0)},
                                               {QStringLiteral("clicks"), pop(clicks, std::round(clicks * 0.9))},
                                               {QStringLiteral("impressions"), pop(impressions, std::round(impressions * 0.95))}}},
        {QStringLiteral("topEntities"), rows},
        {QStringLiteral("currency"), QStringLiteral("USD")},
        {QStringLiteral("currencies"), QVariantList{QStringLiteral("USD")}},
    };
    // Without a pace the pack has no budgetPacing key at all. A given pace must not be zero, as it
    // is the divisor below.
    if (pacePct) {
        // Works backwards from the wanted pace to the budget that explains it: a spend of 5000 at
        // a pace of 62.5 means 8000 was expected, which over 30 days is a daily budget of 267.
        const double expected = spend / (*pacePct / 100);
        pack.insert(QStringLiteral("budgetPacing"),
                    QVariantMap{{QStringLiteral("periodDays"), days}, {QStringLiteral("dailyBudgetSum"), std::round(expected / days)},
                                {QStringLiteral("lifetimeBudgetSum"), 0}, {QStringLiteral("expectedSpend"), std::round(expected)},
                                {QStringLiteral("actualSpend"), std::round(spend)}, {QStringLiteral("pacePct"), *pacePct},
                                {QStringLiteral("activeWithBudget"), std::min(entities, 12)}});
    }
    // The gap is an added error entry only. It names tiktok whatever platforms the rows use, and
    // no row is removed for it.
    if (withGaps)
        pack.insert(QStringLiteral("errors"), QVariantList{QVariantMap{{QStringLiteral("platform"), QStringLiteral("tiktok")},
                                                                       {QStringLiteral("message"), QStringLiteral("The access token expired.")}}});
    return pack;
}

// Markdown with headings, bold text, bullets and one bullet nested by a tab. The text passes
// through arg, so a literal percent sign must not be followed by a digit, or it would be read as a
// placeholder.
QString HostedReports::sampleNarrative(const QString &clientName)
{
    return QStringLiteral("## Highlights\n"
                          "Spend held steady for %1 while **conversions rose 11%** and CPA eased.\n"
                          "\n"
                          "- Brand Search kept the lowest CPA of the account.\n"
                          "- Retargeting carried most of the new purchases.\n"
                          "\t- Cart abandoners bought at twice the rate of new visitors.\n"
                          "\n"
                          "## What changed\n"
                          "Meta's prospecting audiences widened after the creative refresh; Google's search terms stayed stable.\n"
                          "\n"
                          "## Recommended optimisations\n"
                          "- Move 15% of the Video Views budget to Retargeting.\n"
                          "- Pause the two ads with no conversions this week.\n"
                          "\n"
                          "## Next steps\n"
                          "We will review the new creatives after seven days of delivery.")
        .arg(clientName);
}

// Builds a long Markdown review: the sample narrative first, then sections by channel, entity and
// week, then fixed closing text. The figures come from the pack's rows, while the sentences around
// them are picked from tables by index, so the same pack always gives the same text.
QString HostedReports::reviewNarrative(const QString &clientName, const QVariantMap &pack)
{
    // Has to cover every platform id that samplePack can put in a row: the entity section looks
    // names up without a fallback, so an id missing here would leave a blank in its sentence.
    static const QHash<QString, QString> channelNames{{QStringLiteral("meta"), QStringLiteral("Meta")},
                                                      {QStringLiteral("google"), QStringLiteral("Google")},
                                                      {QStringLiteral("tiktok"), QStringLiteral("TikTok")},
                                                      {QStringLiteral("linkedin"), QStringLiteral("LinkedIn")},
                                                      {QStringLiteral("pinterest"), QStringLiteral("Pinterest")},
                                                      {QStringLiteral("shopify"), QStringLiteral("Shopify")},
                                                      {QStringLiteral("snapchat"), QStringLiteral("Snapchat")}};
    // The phrase tables below are read through QLatin1String, so their text must stay plain ASCII.
    // The name and title tables elsewhere hold dashes and go through fromUtf8 instead.
    static const char *const readings[] = {
        "Its audience is still settling after the budget change, so the cost per result should ease over the next two weeks.",
        "Frequency crept above three in the last days of the period, which usually means the creatives need a refresh soon.",
        "Most of its conversions came from returning visitors, which keeps the CPA low but limits how far the budget can grow.",
        "The click-through rate held up well against the account average, and the landing page converted better once the new offer went live.",
        "Delivery was uneven at weekends: the bid strategy spent most of the budget between Tuesday and Thursday.",
        "Impression share slipped a little as competitors raised their bids during the sale.",
        "The new creatives lifted engagement, but the extra clicks have not yet turned into the same share of purchases.",
        "Cost per click rose with the seasonal competition, and a better conversion rate made up for most of that increase.",
        "Reels and Stories carried two thirds of the results, at a lower cost than the feed placements.",
    };
    static const char *const advice[] = {
        "We suggest keeping its budget where it is until the learning phase ends.",
        "A 10 to 15% budget increase looks safe while its CPA stays under the target.",
        "We will test a broader audience next month to give it room to scale.",
        "Two fresh variants of its best ad go live next week to keep fatigue down.",
        "Its bid cap can come down slightly without losing much volume.",
        "It should share a budget with the other prospecting campaigns so spend follows results.",
        "We will move its weakest placements to a separate test before cutting them.",
    };
    static const char *const worked[] = {"the offer in the first line of the copy", "short videos under 15 seconds", "the free-shipping message",
                                         "customer reviews in the creative", "the catalogue's bestsellers", "exact-match brand terms"};
    static const char *const watch[] = {"frequency on the smaller audiences", "the share of spend on the audience network", "cost per click at weekends",
                                        "the gap between clicks and add-to-carts", "search terms that drift off topic"};
    static const char *const weekNotes[] = {
        "The week opened slowly while the new budgets took effect, then picked up from Wednesday as the prospecting campaigns left their learning phase. "
        "Retargeting kept a steady share of purchases and the average order value rose slightly.",
        "The mid-period promotion drove the busiest days of the month. Search volume on the brand terms almost doubled, and the social campaigns "
        "brought a wave of new visitors who converted at a lower rate than usual but added many people to the retargeting pools.",
        "Costs rose with the competition around the promotion's last days. We held the bids and let the shared budgets move spend towards the "
        "campaigns with the best cost per purchase, which kept the overall CPA close to the target.",
        "The last week was calmer. Spend returned to its usual level, the conversion rate recovered, and the new creatives had enough delivery "
        "for a first reading: two of them already beat the account average on click-through rate.",
    };
    static const char *const channelWeeks[] = {
        "spend stayed on plan and the cost per purchase eased towards the target",
        "a creative refresh lifted the click-through rate by about a fifth",
        "the learning phase restarted after a budget change and costs rose for two days",
        "brand terms took most of the conversions while generic terms stayed expensive",
        "weekend delivery was light, so the weekday budgets ran out early",
        "retargeting pools grew with the promotion's traffic",
        "a tracking delay held back about a day of conversions, since recovered",
        "the best ad set reached its frequency cap and we widened its audience",
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Amounts under 100 keep their cents and larger ones are rounded, so a CPA reads as "$27.91"
    // and a spend as "$2,400".
    const auto money = [&](double value) -> QString { return QStringLiteral("$") + english.toString(value, 'f', value < 100 ? 2 : 0); };
    const auto current = [](const QVariantMap &row, const char *key) -> double { return row.value(QLatin1String(key)).toMap().value(QStringLiteral("current")).toDouble(); };
    // Turns deltaPct into words. The key is missing when the prior was zero, and that case reads
    // as level, just like a change of 0. The sign is carried by "up" or "down", so the number is
    // printed without it: 25 becomes "up 25.0% on the previous period".
    const auto change = [&](const QVariantMap &row, const char *key) -> QString {
        const QVariant pct = row.value(QLatin1String(key)).toMap().value(QStringLiteral("deltaPct"));
        if (!pct.isValid() || pct.toDouble() == 0)
            return QStringLiteral("level with the previous period");
        return QStringLiteral("%1 %2% on the previous period").arg(pct.toDouble() > 0 ? QStringLiteral("up") : QStringLiteral("down"),
                                                                  english.toString(std::abs(pct.toDouble()), 'f', 1));
    };
    const QVariantList rows = pack.value(QStringLiteral("topEntities")).toList();

    QString text = sampleNarrative(clientName);
    // A list rather than a set, because the order of first appearance decides both the order of
    // the sections and the index that picks each channel's phrases.
    QStringList channels;
    for (const QVariant &row : rows) {
        const QString platform = row.toMap().value(QStringLiteral("platform")).toString();
        if (!channels.contains(platform))
            channels << platform;
    }
    text += QStringLiteral("\n\n## Channel by channel\n");
    for (int c = 0; c < channels.size(); ++c) {
        double spend = 0, conversions = 0;
        int count = 0;
        // Scans all rows again for each channel, adding up only its own. Each channel came from a
        // row, so the count is at least 1.
        for (const QVariant &value : rows) {
            const QVariantMap row = value.toMap();
            if (row.value(QStringLiteral("platform")).toString() != channels[c])
                continue;
            spend += current(row, "spend"), conversions += current(row, "conversions"), ++count;
        }
        const QString name = channelNames.value(channels[c], channels[c]);
        // All values go into one arg call, which fills the markers in a single pass, so percent
        // signs inside the inserted phrases cannot be taken for markers. The two readings are
        // three places apart in a table of nine and therefore always differ; channel 0 gets
        // entries 4 and 7.
        text += QStringLiteral("\n### %1\n%1 carried %2 of spend across %3 %4 and brought %5 conversions. %6 %7 %8\n")
                    .arg(name, money(spend), QString::number(count), count == 1 ? QStringLiteral("entity") : QStringLiteral("entities"),
                         english.toString(conversions, 'f', 0), QLatin1String(readings[(c + 4) % std::size(readings)]),
                         QLatin1String(readings[(c + 7) % std::size(readings)]), QLatin1String(advice[(c + 2) % std::size(advice)]));
    }
    text += QStringLiteral("\n## Entity by entity\n");
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantMap row = rows[i].toMap();
        const QString name = row.value(QStringLiteral("entityName")).toString();
        const QString channel = channelNames.value(row.value(QStringLiteral("platform")).toString());
        // Decides the wording below and guards the CPA lookup, since a row without conversions has
        // an empty cpa map that would read as $0.00.
        const double conversions = current(row, "conversions");
        const QString result = conversions > 0
            ? QStringLiteral("for %1 conversions at %2 each").arg(english.toString(conversions, 'f', 0), money(current(row, "cpa")))
            : QStringLiteral("without a single conversion, so its budget is the first we will review");
        // The single arg call matters here as well, because entity names such as "Lookalike 1%
        // Purchasers" contain percent signs.
        text += QStringLiteral("\n### %1\n%1 spent %2 on %3, %4, %5. It drew %6 clicks from %7 impressions, a click-through rate of %8%.\n")
                    .arg(name, money(current(row, "spend")), channel, change(row, "spend"), result,
                         english.toString(current(row, "clicks"), 'f', 0), english.toString(current(row, "impressions"), 'f', 0),
                         english.toString(current(row, "ctr"), 'f', 2));
        // The tables have 9, 7, 6 and 5 entries, so although each phrase recurs, the same
        // combination of them comes back only after 630 rows.
        text += QStringLiteral("\n%1 %2 %3\n\n- What worked: %4.\n- What to watch: %5.\n")
                    .arg(QLatin1String(readings[i % std::size(readings)]), QLatin1String(readings[(i + 4) % std::size(readings)]),
                         QLatin1String(advice[i % std::size(advice)]), QLatin1String(worked[i % std::size(worked)]),
                         QLatin1String(watch[i % std::size(watch)]));
    }
    text += QStringLiteral("\n## Week by week\n");
    // The number of weeks is the length of weekNotes, four, and does not follow the days in the
    // pack.
    for (int week = 0; week < int(std::size(weekNotes)); ++week) {
        text += QStringLiteral("\n### Week %1\n%2\n\n").arg(week + 1).arg(QLatin1String(weekNotes[week]));
        // Moving three places a week through eight phrases gives a channel a new line each time:
        // channel 0 gets entries 0, 3, 6 and 1. Within one week, the seven possible channels all
        // get different lines.
        for (int c = 0; c < channels.size(); ++c)
            text += QStringLiteral("- %1: %2.\n").arg(channelNames.value(channels[c], channels[c]),
                                                      QLatin1String(channelWeeks[(week * 3 + c) % std::size(channelWeeks)]));
    }
    // The closing sections are appended without arg, so their percent signs are plain text.
    text += QStringLiteral("\n## Tracking and data\n"
                           "Conversions are counted as each platform reports them, so a purchase seen by two channels appears in both. Against the "
                           "store's own orders the platforms claimed about 12% more purchases than were placed, in line with earlier months. "
                           "Where a channel's data is missing for part of the period, its figures cover only the days that arrived.\n");
    text += QStringLiteral("\n## Audiences and creatives\n"
                           "Lookalike audiences built on the last 180 days of purchasers remain the best source of new customers. The interest-based "
                           "audiences cost about a third more per purchase and will move to a smaller test budget.\n\n"
                           "On creatives, short vertical videos with a person speaking to the camera beat the polished studio cuts on every channel. "
                           "Static images still work for retargeting, where the offer matters more than the story.\n\n"
                           "Carousels of the bestsellers did well with returning visitors but little with new ones; we will keep them in "
                           "retargeting only. User-made videos cost the least per click, and the first second decides whether people stay.\n"
                           "\n## Search terms\n"
                           "Brand terms kept an impression share above 90% and the lowest cost per purchase of the account. Generic terms such as "
                           "product categories spent a quarter of the search budget for a tenth of its purchases, so their bids come down next month. "
                           "Competitor terms brought clicks at twice the account's average cost and few purchases; they stay paused.\n\n"
                           "We added 46 negative keywords from the search-terms report, most of them job and how-to searches, and will review the "
                           "report again every two weeks.\n"
                           "\n## Plan for next month\n"
                           "- Move budget from the interest audiences to the purchaser lookalikes in two steps, a week apart.\n"
                           "- Brief two new short videos per channel, with the offer in the first three seconds.\n"
                           "- Split the brand and generic search terms into their own campaigns with separate targets.\n"
                           "- Review the placements with the highest cost per purchase and move them to a test.\n"
                           "- Check the store's order export against the platforms' figures every Monday.\n");
    return text;
}

// Writes the open actions first and the decided ones after them, under the ids action_1, action_2
// and so on. With 2 pending and 3 decided, action_3 is completed, action_4 rejected and action_5
// failed. Because the ids are predictable, a second call for the same report writes to the same
// documents.
void HostedReports::writeActions(const QString &projectId, const QString &reportId, int pending, int decided)
{
    const cloud::CollectionReference actions =
        m_db.collection(QStringLiteral("projects/%1/reports/%2/actions").arg(projectId, reportId));
    // Starts an hour before the current time, so that actions created a minute apart, each decided
    // 30 seconds later, lie in the past as long as there are no more than about sixty. The
    // report's own generatedAt is not used.
    const qint64 base = QDateTime::currentMSecsSinceEpoch() - 3600'000;
    static const char *const outcomes[] = {"completed", "rejected", "failed"};
    static const char *const pendingTitles[] = {"Raise the Retargeting budget", "Move 15% of Video Views to Brand Search",
                                                "Pause the two ads without conversions"};
    static const char *const decidedTitles[] = {"Pause Video Views — Launch", "Lower the Brand Search bid cap",
                                                "Raise the Lookalike budget"};
    for (int i = 0; i < pending + decided; ++i) {
        const bool open = i < pending;
        // The outcome and the decided title use the same index, so they stay paired: the first
        // title is always completed, the second rejected and the third failed.
        const QString lifecycle = open ? QStringLiteral("awaiting_approval") : QLatin1String(outcomes[(i - pending) % 3]);
        QVariantMap action{
            {QStringLiteral("tool"), QStringLiteral("marketing.updateBudget")},
            {QStringLiteral("platform"), QStringLiteral("meta")},
            {QStringLiteral("title"), QString::fromUtf8(open ? pendingTitles[i % 3] : decidedTitles[(i - pending) % 3])},
            {QStringLiteral("lifecycle"), lifecycle},
            {QStringLiteral("confidenceLabel"), QStringLiteral("High confidence")},
            {QStringLiteral("estimateText"), QStringLiteral("≈ +12 conversions / week at the current CPA")},
            {QStringLiteral("diff"), QVariantList{QVariantMap{{QStringLiteral("label"), QStringLiteral("Daily budget")},
                                                              {QStringLiteral("value"), QStringLiteral("$%1").arg(60 + 15 * i)},
                                                              {QStringLiteral("isAddition"), true}}}},
            {QStringLiteral("entityLevel"), QStringLiteral("campaign")},
            {QStringLiteral("entityName"), QStringLiteral("Retargeting | Cart Abandoners")},
            {QStringLiteral("reversible"), true},
            {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp::fromMillis(base + i * 60'000))},
        };
        // Only decided actions have this field; an open one gets it when executeReportAction
        // records a decision.
        if (!open)
            action.insert(QStringLiteral("decidedAt"), QVariant::fromValue(cloud::Timestamp::fromMillis(base + i * 60'000 + 30'000)));
        if (lifecycle == QLatin1String("failed"))
            action.insert(QStringLiteral("error"), QVariantMap{{QStringLiteral("platform"), QStringLiteral("meta")},
                                                               {QStringLiteral("reason"), QStringLiteral("The ad account's spending limit was reached.")}});
        actions.doc(QStringLiteral("action_%1").arg(i + 1)).setNow(action);
    }
}

// Stores one report and returns its new id. Every status gets the common fields, a failed report
// also gets an error, and only a ready one gets content, metrics, a pack and actions.
QString HostedReports::write(const QString &projectId, const QString &authorUid, const Sample &sample)
{
    const QString client = clientNameOf(m_db, projectId);
    // A missing end falls back to the generation time, and a missing start is then counted back
    // from that end: 30 days for a monthly report, 7 for any other type. The end has to be settled
    // first for this reason.
    const QDateTime end = sample.periodEnd.isValid() ? sample.periodEnd : sample.generatedAt;
    const QDateTime start = sample.periodStart.isValid() ? sample.periodStart : end.addDays(sample.type == QLatin1String("monthly") ? -30 : -7);
    QVariantMap doc{
        {QStringLiteral("type"), sample.type},
        {QStringLiteral("title"), sample.title.isEmpty() ? labelOf(sample.type) + QStringLiteral(" — ") + client : sample.title},
        {QStringLiteral("status"), sample.status},
        {QStringLiteral("generatedAt"), stamp(sample.generatedAt)},
        {QStringLiteral("periodStart"), stamp(start)},
        {QStringLiteral("periodEnd"), stamp(end)},
        {QStringLiteral("platforms"), QVariantList(sample.platforms.cbegin(), sample.platforms.cend())},
        {QStringLiteral("createdByUserId"), authorUid},
    };
    // An empty scope is left out of the document rather than stored as an empty map.
    if (!sample.scope.isEmpty())
        doc.insert(QStringLiteral("scope"), sample.scope);
    if (sample.status == QLatin1String("failed"))
        doc.insert(QStringLiteral("error"), sample.error.isEmpty() ? QStringLiteral("The ad platforms did not answer in time.\nRetry later.") : sample.error);
    if (sample.status == QLatin1String("ready")) {
        // The pack's windows and pacing cover the report's own period.
        const QVariantMap pack = samplePack(sample.entities, sample.withGaps, sample.pacePct, sample.entityLevel, sample.platformCount,
                                            periodDays(start, end));
        // The review is written from the same pack that is stored below, so the figures in the
        // text and in the pack match.
        const QString narrative = sample.fullReview ? reviewNarrative(client, pack) : sampleNarrative(client);
        const QVariantMap metrics = headlineMetrics(pack);
        doc.insert(QStringLiteral("content"), narrative);
        doc.insert(QStringLiteral("metrics"), metrics);
        doc.insert(QStringLiteral("metricsPack"), pack);
        // Must equal the number of documents that writeActions creates after the report is stored.
        doc.insert(QStringLiteral("actionCount"), sample.pendingActions + sample.decidedActions);
        if (sample.withKnowledge) {
            doc.insert(QStringLiteral("knowledgeApplied"),
                       QVariantMap{{QStringLiteral("count"), 2},
                                   {QStringLiteral("cards"), QVariantList{QVariantMap{{QStringLiteral("title"), QStringLiteral("Target CPA is $35")},
                                                                                      {QStringLiteral("category"), QStringLiteral("goals")}},
                                                                          QVariantMap{{QStringLiteral("title"), QStringLiteral("No discounts above 20%")},
                                                                                      {QStringLiteral("category"), QStringLiteral("brand")}}}}});
        }
        // Keeps the generated text and metrics under their own keys and then replaces "content",
        // as insert overwrites a key that is already there. The metrics themselves stay unchanged;
        // only the text differs from its original.
        if (sample.edited) {
            doc.insert(QStringLiteral("originalContent"), narrative);
            doc.insert(QStringLiteral("originalMetrics"), metrics);
            doc.insert(QStringLiteral("content"), QString(narrative + QStringLiteral("\n\nEdited for the client's review.")));
            doc.insert(QStringLiteral("manuallyEdited"), true);
            doc.insert(QStringLiteral("editedAt"), stamp(sample.generatedAt.addSecs(1800)));
            doc.insert(QStringLiteral("editedByUid"), authorUid);
        }
    }
    // doc() without an argument picks a fresh id, so each call adds a report and never replaces an
    // earlier one. The id is known before anything is stored, which lets the actions be written
    // beneath it.
    const cloud::DocumentReference ref = m_db.collection(QStringLiteral("projects/%1/reports").arg(projectId)).doc();
    ref.setNow(doc);
    // Same condition as for the content above, so reports that are generating or failed have
    // neither an action count nor actions.
    if (sample.status == QLatin1String("ready"))
        writeActions(projectId, ref.id(), sample.pendingActions, sample.decidedActions);
    return ref.id();
}

// Completes a report that write stored as "generating". It uses fixed sample settings and takes
// only the period from the stored document, so the window label matches the dates that were
// requested. Six entities are just enough to include one row without conversions.
void HostedReports::finish(const QString &projectId, const QString &reportId)
{
    const cloud::DocumentReference ref = m_db.doc(QStringLiteral("projects/%1/reports/%2").arg(projectId, reportId));
    const QString client = clientNameOf(m_db, projectId);
    const QVariantMap stored = ref.getNow().data();
    const auto when = [&stored](const char *key) { return stored.value(QLatin1String(key)).value<cloud::Timestamp>().toDateTime(); };
    const QVariantMap pack = samplePack(6, false, 88, QStringLiteral("campaign"), 3, periodDays(when("periodStart"), when("periodEnd")));
    // The status changes in the same update that brings the content and the pack, so a listener
    // never sees a ready report without them. The actions follow as separate writes and may arrive
    // a moment later.
    ref.updateNow(QVariantMap{{QStringLiteral("status"), QStringLiteral("ready")},
                              {QStringLiteral("content"), sampleNarrative(client)},
                              {QStringLiteral("metrics"), headlineMetrics(pack)},
                              {QStringLiteral("metricsPack"), pack},
                              {QStringLiteral("actionCount"), 2}});
    // One open and one decided action, matching the actionCount of 2 stored above.
    writeActions(projectId, reportId, 1, 1);
}

// Registers both handlers. The first one captures this, so the object must outlive every call made
// through the registry. It also means that knowledgeSuggested is read at each call and can be
// changed after installing, whereas finishAtOnce is fixed here.
void HostedReports::install(FunctionRegistry &registry, bool finishAtOnce)
{
    registry.add(QStringLiteral("generateReport"), [this, finishAtOnce](const CallContext &call) -> QVariant {
        // Counted before the caller, the project id and the membership are checked, so the number
        // includes calls that those checks turn down.
        ++generations;
        const Caller &caller = call.requireCaller();
        const QVariantMap request = call.dataMap();
        // Kept before the id and membership checks, so a request they refuse can still be
        // inspected.
        lastRequest = request;
        const QString projectId = accounts_store::requireId(request, QStringLiteral("projectId"));
        accounts_store::requireProjectMember(accounts_store::database(call), projectId, caller.uid,
                                             QStringLiteral("Only members of the client's organisation can generate its reports."));
        Sample sample;
        sample.type = request.value(QStringLiteral("type")).toString();
        sample.status = QStringLiteral("generating");
        // Text that is missing or does not parse gives an invalid date, for which write fills in
        // its default period.
        sample.periodStart = QDateTime::fromString(request.value(QStringLiteral("periodStart")).toString(), Qt::ISODateWithMs);
        sample.periodEnd = QDateTime::fromString(request.value(QStringLiteral("periodEnd")).toString(), Qt::ISODateWithMs);
        sample.scope = request.value(QStringLiteral("scope")).toMap();
        // Taken from the scope as requested; without such an entry the report's platform list is
        // empty.
        sample.platforms = sample.scope.value(QStringLiteral("platforms")).toStringList();
        const QString reportId = write(projectId, caller.uid, sample);
        // When this is off the report stays "generating" until finish is called with its id, which
        // lets the waiting state be observed.
        if (finishAtOnce)
            finish(projectId, reportId);
        return QVariantMap{{QStringLiteral("reportId"), reportId}, {QStringLiteral("knowledgeSuggested"), knowledgeSuggested}};
    });
    registry.add(QStringLiteral("executeReportAction"), [](const CallContext &call) -> QVariant {
        const Caller &caller = call.requireCaller();
        cloud::Firestore &db = accounts_store::database(call);
        const QVariantMap request = call.dataMap();
        const QString projectId = accounts_store::requireId(request, QStringLiteral("projectId"));
        const QString reportId = accounts_store::requireId(request, QStringLiteral("reportId"));
        const QString actionId = accounts_store::requireId(request, QStringLiteral("actionId"));
        // Only the exact word "approve" approves; any other value, including a missing one, counts
        // as a rejection.
        const bool approve = request.value(QStringLiteral("decision")).toString() == QLatin1String("approve");
        // Membership comes before the lookups, so a non-member gets the membership error whether
        // or not the report exists. The returned project reference is the root of the paths below.
        const cloud::DocumentReference project = accounts_store::requireProjectMember(
            db, projectId, caller.uid, QStringLiteral("Only members of the client's organisation can decide its actions."));
        const cloud::DocumentReference report = project.collection(QStringLiteral("reports")).doc(reportId);
        if (!report.getNow().exists())
            throw FunctionError(QStringLiteral("not-found"), QStringLiteral("That report no longer exists."));
        const cloud::DocumentReference action = report.collection(QStringLiteral("actions")).doc(actionId);
        if (!action.getNow().exists())
            throw FunctionError(QStringLiteral("not-found"), QStringLiteral("That action no longer exists."));
        // An approval is recorded as completed at once. Nothing is sent to an ad platform, so this
        // handler never produces the "failed" state; that comes only from writeActions.
        const QString status = approve ? QStringLiteral("completed") : QStringLiteral("rejected");
        // The server fills in the decision time when it applies the write, unlike the times in
        // writeActions, which come from the local clock.
        action.updateNow(QVariantMap{{QStringLiteral("lifecycle"), status},
                                     {QStringLiteral("decidedAt"), cloud::FieldValue::serverTimestamp()},
                                     {QStringLiteral("decidedByUid"), caller.uid}});
        return QVariantMap{{QStringLiteral("status"), status}, {QStringLiteral("actionId"), actionId}};
    });
}

// Seeds count reports whose properties depend on their index, so tests can rely on the position: 0
// is generating, 1 is the large one with the long table, 2 failed, 3 is edited and has renamed
// entities, 4 is the creative audit with ad rows. Changing the order of the types shifts these
// roles.
void HostedReports::seedSample(const QString &projectId, const QString &authorUid, int count, const QDateTime &now)
{
    static const char *const types[] = {"weekly", "monthly", "executive_summary", "campaign_audit", "creative_audit",
                                        "budget_recommendation", "performance"};
    for (int i = 0; i < count; ++i) {
        Sample sample;
        sample.type = QLatin1String(types[i % std::size(types)]);
        // Spread over this month, the months before and, for the last few, a year back.
        const int daysBack = i < 3 ? i : (i >= count - 2 ? 380 + 20 * (count - 1 - i) : 12 * i);
        sample.generatedAt = now.addDays(-daysBack).addSecs(-600 * i);
        sample.entities = i == 1 ? 25 : 4 + (i % 5);
        // Indexes 1, 5, 9 and so on carry the platform error.
        sample.withGaps = i % 4 == 1;
        // The newest ready report underpaces; the creative audit after it overpaces.
        sample.pacePct = i == 1 ? std::optional<double>(62.5) : i == 4 ? std::optional<double>(150) : i % 2 ? std::optional<double>(96) : std::optional<double>(131);
        sample.pendingActions = i % 2 == 0 || i == 1 ? 2 : 1;
        // Three decided actions let report 1 show all the outcomes, completed, rejected and
        // failed; a single one is always completed.
        sample.decidedActions = i == 1 ? 3 : 1;
        // Comes after the general settings because it overrides the entity count. Fifteen ads are
        // enough to run through all seven platforms twice, and they reach the second round of ad
        // names.
        if (sample.type == QLatin1String("creative_audit")) {
            sample.entityLevel = QStringLiteral("ad");
            sample.entities = 15;
            sample.platformCount = 7;
            sample.platforms = {QStringLiteral("meta"), QStringLiteral("google"), QStringLiteral("tiktok"), QStringLiteral("linkedin"),
                                QStringLiteral("pinterest"), QStringLiteral("shopify")};
        }
        // write adds no pack and no actions for these two, so the entity and action settings above
        // have no effect on them.
        if (i == 0)
            sample.status = QStringLiteral("generating");
        else if (i == 2)
            sample.status = QStringLiteral("failed");
        sample.edited = i == 3;
        if (i == 5)
            sample.platforms = {QStringLiteral("meta")};
        // The monthly report a year back is a full review of 25 entities on every channel.
        if (sample.type == QLatin1String("monthly") && i >= count - 2) {
            sample.fullReview = true;
            sample.entities = 25;
            sample.platformCount = 7;
            sample.platforms = {QStringLiteral("meta"), QStringLiteral("google"), QStringLiteral("tiktok"), QStringLiteral("linkedin"),
                                QStringLiteral("pinterest"), QStringLiteral("shopify")};
        }
        const QString id = write(projectId, authorUid, sample);
        // The newest ready report ends with a table longer than a page of its PDF.
        if (i == 1)
            appendDailyTable(projectId, id, sample.generatedAt.addDays(-30).date(), sample.generatedAt.date());
        // The edited report's campaigns carry markup in their names, which the report and its
        // exports must show as text.
        if (i == 3 && sample.status == QLatin1String("ready"))
            renameEntities(projectId, id, {QStringLiteral("Launch <b>Bold</b> Promo"), QStringLiteral("Spend | Split \\| Test"),
                                           QStringLiteral("**Best** Sellers")});
    }
}

// Returns a note that ends in its row number, so each row of the huge table can be told apart and
// found by searching.
QString HostedReports::hugeTableNote(int row)
{
    QString note = QStringLiteral("Spend on the prospecting audiences held while the retargeting pool grew; the cost per "
                                  "result eased as the new creatives took over from the tired ones, and the search terms "
                                  "that converted best were moved into their own exact-match group for the next week. ");
    const QString end = QStringLiteral("(row %1)").arg(row);
    // Makes room for the marker before adding it, so the note never exceeds 300 characters and its
    // row number is never cut. truncate only shortens; a text that already fits is left as it is.
    note.truncate(300 - end.size());
    return note + end;
}

// Produces the three kinds of oversized text: many blocks, one unbroken line, and one long table.
QString HostedReports::hugeNarrative(HugeShape shape)
{
    constexpr qsizetype kChars = 200'000;
    switch (shape) {
    case HugeShape::paragraphs: {
        const QVariantMap pack = samplePack(25, true, 62.5, QStringLiteral("ad"), 7);
        const QString review = reviewNarrative(QStringLiteral("Harbor Goods"), pack);
        QString text;
        // Adds whole copies only, so no Markdown block is cut in the middle. The result stays
        // within the limit and falls short of it by less than one copy with its separator.
        while (text.size() + review.size() + 2 <= kChars)
            text += review + QStringLiteral("\n\n");
        return text;
    }
    case HugeShape::oneLine: {
        QString text;
        // Stops 200 characters early. Each sentence is shorter than that, so the last one still
        // ends before the limit and the cut below can only fall in the plain filler, never inside
        // a bold span.
        for (int i = 1; text.size() < kChars - 200; ++i)
            text += QStringLiteral("Week %1 held its pace as **spend rose** on the search campaigns while the cost per result eased. ").arg(i);
        while (text.size() < kChars)
            text += QStringLiteral("Spend held. ");
        // One character is left for the full stop, which makes the line exactly 200,000 characters
        // long.
        text.truncate(kChars - 1);
        return text + QLatin1Char('.');
    }
    case HugeShape::table: {
        QString text = QStringLiteral("## Every ad group, day by day\n\n| Day | Ad group | Spend | Note |\n|---|---|---:|---|\n");
        // The row count sets the size here, not kChars. Thirty groups make up a day, so row 30 is
        // group 30 of day 1, row 31 is group 1 of day 2, and 3000 rows cover 100 days.
        for (int row = 1; row <= 3000; ++row) {
            text += QStringLiteral("| Day %1 | Group %2 | $%3 | %4 |\n")
                        .arg((row - 1) / 30 + 1)
                        .arg((row - 1) % 30 + 1)
                        .arg(100 + (row * 37) % 400)
                        .arg(hugeTableNote(row));
        }
        // Each row already ends its line, so this newline makes a blank one, which closes the
        // table and keeps the sentence from being read as another row.
        return text + QStringLiteral("\nThe table holds every ad group of the quarter.");
    }
    }
    // Reached only by a value that matches none of the cases. With no default in the switch,
    // compilers that warn about unhandled enumerators can point out a newly added shape.
    return {};
}

// Writes an ordinary monthly report and then replaces only its content, so the metrics and the
// pack still describe eight entities and have no link to the long text.
QString HostedReports::writeHuge(const QString &projectId, const QString &authorUid, HugeShape shape, const QDateTime &generatedAt)
{
    // Indexed by the numeric value of the shape, so the order must follow the enumerators:
    // paragraphs, oneLine, table.
    static const char *const titles[] = {"Huge narrative — 200 000 characters", "Huge narrative — one line",
                                         "Huge narrative — 3 000-row table"};
    Sample sample;
    sample.type = QStringLiteral("monthly");
    sample.title = QString::fromUtf8(titles[int(shape)]);
    sample.generatedAt = generatedAt;
    sample.entities = 8;
    const QString id = write(projectId, authorUid, sample);
    m_db.doc(QStringLiteral("projects/%1/reports/%2").arg(projectId, id)).updateNow(QVariantMap{{QStringLiteral("content"), hugeNarrative(shape)}});
    return id;
}

// Adds a daily table to the end of a report's content, with two rows for each day from first to
// last inclusive. An invalid first date, or a last date before it, adds the heading and the column
// names without rows.
void HostedReports::appendDailyTable(const QString &projectId, const QString &reportId, QDate first, QDate last)
{
    const cloud::DocumentReference ref = m_db.doc(QStringLiteral("projects/%1/reports/%2").arg(projectId, reportId));
    const QVariantMap data = ref.getNow().data();
    // The leading blank line ends whatever block the existing content finishes with, so the
    // heading starts a new one.
    QString table = QStringLiteral("\n\n## Day by day\n\nSpend and conversions of the paid social and the search campaigns on each day of the period.\n\n"
                                   "| Day | Campaigns | Spend | Conversions | CPA |\n|---|---|---:|---:|---:|\n");
    int n = 0;
    for (QDate day = first; day.isValid() && day <= last; day = day.addDays(1)) {
        for (const QString &group : {QStringLiteral("Paid social"), QStringLiteral("Search")}) {
            // n counts rows rather than days, so the two groups of a day differ: row 0 has a spend
            // of 180 and 4 conversions at 45.00 each, row 1 has 217 and 11 at 19.73. Conversions
            // run from 4 to 12, so the division below never meets a zero, and spend is a double so
            // that the cents survive.
            const double spend = 180 + (n * 37) % 140;
            const int conversions = 4 + (n * 7) % 9;
            table += QStringLiteral("| %1 | %2 | $%3 | %4 | $%5 |\n")
                         .arg(QLocale(QLocale::English).toString(day, QStringLiteral("ddd d MMM")), group)
                         .arg(spend, 0, 'f', 0)
                         .arg(conversions)
                         .arg(spend / conversions, 0, 'f', 2);
            ++n;
        }
    }
    // The update names only "content", so the other fields stay. For an edited report,
    // originalContent would remain without the table.
    ref.updateNow(QVariantMap{{QStringLiteral("content"), QVariant(data.value(QStringLiteral("content")).toString() + table)}});
}

// Gives the first rows of the stored pack new names in order. Spare names and spare rows are both
// ignored. The narrative is not touched, so a text that mentions the old names keeps them.
void HostedReports::renameEntities(const QString &projectId, const QString &reportId, const QStringList &names)
{
    const cloud::DocumentReference ref = m_db.doc(QStringLiteral("projects/%1/reports/%2").arg(projectId, reportId));
    QVariantMap pack = ref.getNow().data().value(QStringLiteral("metricsPack")).toMap();
    QVariantList rows = pack.value(QStringLiteral("topEntities")).toList();
    for (qsizetype i = 0; i < rows.size() && i < names.size(); ++i) {
        // toMap returns a copy, so the changed row has to be put back into the list, the list into
        // the pack, and the pack into the document. Leaving out one of these steps would lose the
        // new name.
        QVariantMap row = rows.at(i).toMap();
        row.insert(QStringLiteral("entityName"), names.at(i));
        rows[i] = row;
    }
    pack.insert(QStringLiteral("topEntities"), rows);
    ref.updateNow(QVariantMap{{QStringLiteral("metricsPack"), pack}});
}
