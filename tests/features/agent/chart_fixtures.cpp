/*
 * Builds the sample chart data that tests feed to the chart views, without randomness, so the same
 * arguments give equal data. payload() starts from the common fields made by base() and adds those
 * of one format, using days(), wave() and table() for its dates, series and table view.
 * longRanking(), longFunnel() and extreme() take a finished payload and replace some of its
 * entries with long lists or huge numbers. These builders return maps by value, so a test may
 * change one freely. drawnAtTwice() stands apart and works on rendered pixels.
 */
#include "tests/features/agent/chart_fixtures.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <limits>

namespace chart_fixtures {

namespace {

using Map = QVariantMap;
using List = QVariantList;

// A valid QVariant whose isNull() is true, which Qt turns into a JSON null. A default-constructed
// QVariant would be invalid instead, which is a different case for a reader of the list.
QVariant nul() { return QVariant::fromValue(nullptr); }

// Consecutive ISO dates counted from `from`, which is itself the first entry. days(30) runs from
// 2025-05-01 to 2025-05-30, the same span as window(); zero or a negative n gives an empty list.
List days(int n, const QDate &from = QDate(2025, 5, 1))
{
    List out;
    for (int i = 0; i < n; ++i)
        out << from.addDays(i).toString(Qt::ISODate);
    return out;
}

// A smooth series made from the index alone: a sine around `base` plus a straight slope, rounded
// to two decimals. With (30, 420, 60, 0, 4) the first value is 420 and the second is 420 + 60 *
// sin(1/3) + 4 = 443.63. Different phases keep several series from moving together.
List wave(int n, double base, double amplitude, double phase, double trend = 0)
{
    List out;
    for (int i = 0; i < n; ++i)
        out << std::round((base + amplitude * std::sin(i / 3.0 + phase) + trend * i) * 100) / 100;
    return out;
}

// Both ends are included, so 1 to 30 May makes the 30 of "days". It has to stay in step with the
// default start date of days().
Map window() { return {{"start", "2025-05-01"}, {"end", "2025-05-30"}, {"label", "Last 30 days"}, {"days", 30}}; }

Map table(const QStringList &columns, const List &rows) { return {{"columns", columns}, {"rows", rows}}; }

Map base(const QString &format, const QString &title)
{
    // The explicit QString matters when string concatenation yields a builder object, which could
    // not go into the map as it is. The id is what the markers in replyText() refer to: "trend"
    // becomes "v-trend".
    return {{"id", QString(QStringLiteral("v-") + format)}, {"format", format}, {"title", title}, {"window", window()}};
}

} // namespace

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. all() walks it, so an id added here also needs a branch in payload(), or its chart comes
// out with an empty title and no data.
const QStringList &formats()
{
    static const QStringList ids = {"trend", "trend_by_platform", "trend_multiples", "scorecard", "goal_progress",
                                    "single_metric", "ranking", "head_to_head", "what_changed", "funnel",
                                    "funnel_by_platform", "creative_gallery", "creative_fatigue", "creative_spotlight"};
    return ids;
}

// Fills in one format on top of the common fields. Inserting a whole map overwrites keys that are
// already there and keeps the rest, so each branch need only name its own. Totals, deltas and
// tables are written by hand and not computed from the series; change them together where they
// should agree.
QVariantMap payload(const QString &format)
{
    Map p = base(format, {});
    if (format == "trend") {
        p["title"] = "Spend is up on last month";
        // The slope of 4 lifts the series by 116 over the month. With day 12 set to null, the 29
        // remaining values add up to about 14250, in line with the total below.
        List current = wave(30, 420, 60, 0, 4);
        current[11] = nul(); // a day the platform did not report
        // Both events fall inside the dates: 9 May is index 8 and 21 May is index 20. `current`,
        // `prior` and `dates` have 30 entries each, so one index addresses the same position in
        // all three.
        p.insert({{"metric", "spend"}, {"total", 14250.5}, {"deltaPct", 12.4}, {"tone", "neutral"}, {"unit", "money"},
                  {"currency", "USD"}, {"dates", days(30)}, {"current", current}, {"prior", wave(30, 380, 50, 1)},
                  {"events", List{Map{{"date", "2025-05-09"}, {"label", "Budget +20%"}},
                                  Map{{"date", "2025-05-21"}, {"label", "New creative"}}}},
                  {"notes", QStringList{"Meta reports spend a day late; the last day may still move."}},
                  {"table", table({"date", "spend", "previous"}, List{List{"2025-05-01", 420.0, 380.0}, List{"2025-05-02", 455.5, 401.2}})}});
    } else if (format == "trend_by_platform") {
        p["title"] = "Revenue by platform";
        // Each series brings its own total, and the table repeats the same three numbers, so a
        // change to one total needs the other changed as well.
        p.insert({{"unit", "money"}, {"currency", "USD"}, {"dates", days(30)},
                  {"series", List{Map{{"platform", "meta"}, {"values", wave(30, 900, 120, 0)}, {"total", 27400}},
                                  Map{{"platform", "google"}, {"values", wave(30, 600, 90, 1)}, {"total", 18100}},
                                  Map{{"platform", "tiktok"}, {"values", wave(30, 300, 80, 2)}, {"total", 9200}}}},
                  {"table", table({"platform", "revenue"}, List{List{"meta", 27400}, List{"google", 18100}, List{"tiktok", 9200}})}});
    } else if (format == "trend_multiples") {
        p["title"] = "Key metrics, daily";
        // Three panels with three different units, and no dates or table. The tone is given apart
        // from the sign of the change: spend rises by 12.4 and is still "neutral".
        p.insert({{"currency", "USD"},
                  {"panels", List{Map{{"label", "Spend"}, {"value", 14250}, {"unit", "money"}, {"deltaPct", 12.4}, {"tone", "neutral"}, {"values", wave(30, 420, 60, 0)}},
                                  Map{{"label", "ROAS"}, {"value", 3.42}, {"unit", "x"}, {"deltaPct", 8.1}, {"tone", "good"}, {"values", wave(30, 3.2, 0.4, 1)}},
                                  Map{{"label", "CTR"}, {"value", 1.28}, {"unit", "pct"}, {"deltaPct", -6.3}, {"tone", "bad"}, {"values", wave(30, 1.3, 0.2, 2)}}}}});
    } else if (format == "scorecard") {
        p["title"] = "This month at a glance";
        // For CPA a rise of 9.7 is "bad", so colour cannot be derived from the sign alone. The
        // second table row has a label starting with an equals sign, which spreadsheets read as a
        // formula, and it matches none of the kpis.
        p.insert({{"currency", "USD"},
                  {"kpis", List{Map{{"label", "Spend"}, {"value", 14250}, {"unit", "money"}, {"deltaPct", 12.4}, {"tone", "neutral"}},
                                Map{{"label", "Revenue"}, {"value", 48700}, {"unit", "money"}, {"deltaPct", 18.2}, {"tone", "good"}},
                                Map{{"label", "ROAS"}, {"value", 3.42}, {"unit", "x"}, {"deltaPct", 5.1}, {"tone", "good"}},
                                Map{{"label", "CPA"}, {"value", 24.8}, {"unit", "money"}, {"deltaPct", 9.7}, {"tone", "bad"}}}},
                  {"table", table({"metric", "value", "change %"}, List{List{"Spend", 14250, 12.4}, List{"=HYPERLINK(\"x\")", 1, -2}})}});
    } else if (format == "goal_progress") {
        p["title"] = "Goals for May";
        // Progress and pace are fractions of 1, and the three goals cover the three cases: 0.72
        // against 0.6 is ahead, 0.41 is behind, and 0.55, just under the pace, is at risk. Leads
        // has no unit, being a plain count.
        p.insert({{"currency", "USD"},
                  {"goals", List{Map{{"label", "Revenue"}, {"progress", 0.72}, {"pace", 0.6}, {"status", "ahead"}, {"value", 48700}, {"target", 65000}, {"unit", "money"}},
                                 Map{{"label", "Leads"}, {"progress", 0.41}, {"pace", 0.6}, {"status", "behind"}, {"value", 410}, {"target", 1000}},
                                 Map{{"label", "ROAS"}, {"progress", 0.55}, {"pace", 0.6}, {"status", "at_risk"}, {"value", 3.3}, {"target", 4}, {"unit", "x"}}}}});
    } else if (format == "single_metric") {
        p["title"] = "Blended ROAS";
        List values = wave(30, 3.2, 0.3, 0.5, 0.01);
        // Here "prior" is a map with a label, while in the trend payload the same key holds a list
        // of values. The change is given as an absolute -0.18 and not as a percentage.
        p.insert({{"label", "Blended ROAS"}, {"value", 3.42}, {"unit", "x"}, {"deltaAbs", -0.18}, {"tone", "bad"},
                  {"prior", Map{{"label", "previous 30 days"}}}, {"values", values},
                  {"breakdown", List{Map{{"platform", "meta"}, {"value", 3.8}}, Map{{"platform", "google"}, {"value", 3.1}},
                                     Map{{"platform", "snap"}, {"value", 1.9}}}}});
    } else if (format == "ranking") {
        p["title"] = "Campaigns by ROAS";
        // CPA is marked "good": "down" because a lower cost is better. The second row has no ctr
        // value, so a reader must cope with a metric missing from a row. The rows do not come
        // sorted by ROAS: 4.1, 6.3, 1.8, 3.2.
        p.insert({{"currency", "USD"},
                  {"metrics", List{Map{{"metric", "roas"}, {"label", "ROAS"}, {"unit", "x"}},
                                   Map{{"metric", "cpa"}, {"label", "CPA"}, {"unit", "money"}, {"good", "down"}},
                                   Map{{"metric", "ctr"}, {"label", "CTR"}, {"unit", "pct"}}}},
                  {"rows", List{Map{{"platform", "meta"}, {"name", "Spring sale — prospecting"}, {"values", Map{{"roas", 4.1}, {"cpa", 18.2}, {"ctr", 1.9}}}},
                                Map{{"platform", "google"}, {"name", "Brand search"}, {"values", Map{{"roas", 6.3}, {"cpa", 9.4}}}},
                                Map{{"platform", "tiktok"}, {"name", "UGC video tests"}, {"values", Map{{"roas", 1.8}, {"cpa", 31.5}, {"ctr", 0.9}}}},
                                Map{{"platform", "meta"}, {"name", "Retargeting 7d"}, {"values", Map{{"roas", 3.2}, {"cpa", 22.0}, {"ctr", 1.4}}}}}},
                  {"benchmarks", Map{{"roas", 3.4}, {"cpa", 21}, {"ctr", 1.2}}},
                  {"table", table({"campaign", "platform", "roas", "cpa"},
                                  List{List{"Spring sale — prospecting", "meta", 4.1, 18.2}, List{"Brand search", "google", 6.3, 9.4},
                                       List{"UGC video tests", "tiktok", 1.8, 31.5}, List{"Retargeting 7d", "meta", 3.2, 22.0}})}});
    } else if (format == "head_to_head") {
        p["title"] = "Prospecting A against B";
        // "better" and "winner" hold the position of an entity, so 0 is the first one, side "a":
        // its CTR of 1.9 beats 1.2, and its CPA of 18.2 beats 26.4 by being lower. Spend has no
        // "better", since neither side wins there.
        p.insert({{"currency", "USD"}, {"level", "campaign"},
                  {"entities", List{Map{{"name", "Spring sale — prospecting"}, {"platform", "meta"}},
                                    Map{{"name", "Spring sale — broad"}, {"platform", "meta"}}}},
                  {"rows", List{Map{{"label", "CTR"}, {"a", 1.9}, {"b", 1.2}, {"unit", "pct"}, {"better", 0}},
                                Map{{"label", "CPA"}, {"a", 18.2}, {"b", 26.4}, {"unit", "money"}, {"better", 0}},
                                Map{{"label", "Spend"}, {"a", 4200}, {"b", 3900}, {"unit", "money"}}}},
                  {"test", Map{{"winner", 0}, {"confidence", 0.96}, {"label", "CTR"}, {"days", 14}, {"impressions", List{120000, 98400}}}},
                  {"table", table({"metric", "A", "B"}, List{List{"CTR", 1.9, 1.2}, List{"CPA", 18.2, 26.4}})}});
    } else if (format == "what_changed") {
        p["title"] = "Why revenue rose";
        // The deltas add up to the net: 5200 + 2900 - 1200 + 0 = 6900. The last row has no
        // platform and a delta of zero, which gives a bar without length.
        p.insert({{"metric", "revenue"}, {"unit", "money"}, {"currency", "USD"}, {"net", 6900},
                  {"rows", List{Map{{"name", "Meta"}, {"platform", "meta"}, {"delta", 5200}},
                                Map{{"name", "Google Ads"}, {"platform", "google"}, {"delta", 2900}},
                                Map{{"name", "TikTok"}, {"platform", "tiktok"}, {"delta", -1200}},
                                Map{{"name", "Organic and other"}, {"delta", 0}}}}});
    } else if (format == "funnel") {
        p["title"] = "Checkout funnel";
        // Each rate is the percentage of the step before: 5200 of 250000 is 2.08, 610 of 5200 is
        // 11.73 and 190 of 610 is 31.15. The first step has nothing before it and so no rate.
        p.insert({{"scope", "Spring sale"}, {"biggestDrop", 2},
                  {"steps", List{Map{{"label", "Impressions"}, {"value", 250000}},
                                 Map{{"label", "Clicks"}, {"value", 5200}, {"rate", 2.08}},
                                 Map{{"label", "Add to cart"}, {"value", 610}, {"rate", 11.73}},
                                 Map{{"label", "Purchases"}, {"value", 190}, {"rate", 31.15}}}}});
    } else if (format == "funnel_by_platform") {
        p["title"] = "Funnel by platform";
        // "worst" follows the meaning of the metric: the lowest CTR, 0.9, but the highest CPA,
        // 31.5. The add-to-cart row has no tiktok value although that platform is listed, so its
        // worst is chosen from the other two.
        p.insert({{"currency", "USD"}, {"platforms", QStringList{"meta", "google", "tiktok"}},
                  {"rows", List{Map{{"label", "CTR"}, {"unit", "pct"}, {"values", Map{{"meta", 1.9}, {"google", 3.2}, {"tiktok", 0.9}}}, {"worst", "tiktok"}},
                                Map{{"label", "Add-to-cart rate"}, {"unit", "pct"}, {"values", Map{{"meta", 11.2}, {"google", 9.8}}}, {"worst", "google"}},
                                Map{{"label", "CPA"}, {"unit", "money"}, {"values", Map{{"meta", 18.2}, {"google", 12.1}, {"tiktok", 31.5}}}, {"worst", "tiktok"}}}}});
    } else if (format == "creative_gallery") {
        p["title"] = "Top creatives by ROAS";
        // The items lose fields one by one: the second is a video without a CPA, the third has no
        // image, the fourth has neither image nor metrics, and the fifth has a single metric.
        p.insert({{"metric", "roas"}, {"currency", "USD"},
                  {"items", List{Map{{"rank", 1}, {"imageUrl", "http://scontent.example.com/c1.jpg"}, {"platform", "meta"}, {"name", "Spring hero — 4:5"}, {"metrics", Map{{"roas", 5.2}, {"ctr", 2.1}, {"cpa", 14.3}}}},
                                 Map{{"rank", 2}, {"imageUrl", "http://cdn.example.com/c2.jpg"}, {"isVideo", true}, {"platform", "tiktok"}, {"name", "UGC unboxing"}, {"metrics", Map{{"roas", 4.4}, {"ctr", 1.2}}}},
                                 Map{{"rank", 3}, {"platform", "meta"}, {"name", "Carousel — bestsellers"}, {"metrics", Map{{"roas", 3.9}, {"cpa", 19.8}}}},
                                 Map{{"rank", 4}, {"platform", "google"}, {"name", "Display — retargeting"}},
                                 Map{{"rank", 5}, {"platform", "pinterest"}, {"name", "Pin — spring edit"}, {"metrics", Map{{"roas", 2.7}}}}}}});
    } else if (format == "creative_fatigue") {
        p["title"] = "Creatives showing fatigue";
        // Fourteen dates go with fourteen daily CTR values per item. The first item meets the
        // rule, with a fall of 24.6% at a frequency of 3.24, and is marked "refresh"; the second
        // falls by 8.2% at 2.1 and is only watched.
        p.insert({{"dates", days(14)}, {"rule", "Refresh when CTR falls 20% below its first week at a frequency above 3."},
                  {"items", List{Map{{"name", "Spring hero — 4:5"}, {"imageUrl", "http://scontent.example.com/c1.jpg"}, {"campaignName", "Spring sale — prospecting"}, {"metrics", Map{{"frequency", 3.24}}}, {"ctrDaily", wave(14, 1.8, 0.2, 0, -0.05)}, {"ctrDeltaPct", -24.6}, {"status", "refresh"}},
                                 Map{{"name", "UGC unboxing"}, {"isVideo", true}, {"campaignName", "UGC video tests"}, {"metrics", Map{{"frequency", 2.1}}}, {"ctrDaily", wave(14, 1.2, 0.1, 1, -0.01)}, {"ctrDeltaPct", -8.2}, {"status", "watch"}},
                                 Map{{"name", "Carousel — bestsellers"}, {"metrics", Map{{"frequency", 1.4}}}, {"ctrDaily", wave(14, 1.5, 0.1, 2)}, {"ctrDeltaPct", 2.3}, {"status", "healthy"}}}}});
    } else if (format == "creative_spotlight") {
        p["title"] = "Spotlight: Spring hero";
        // This format has one "item" map where the gallery and the fatigue chart have an "items"
        // list. Its CTR of 2.1 can be set against the account's 1.21, and the CPA change of -3.04
        // is "good" because the cost went down.
        p.insert({{"currency", "USD"}, {"accountCtr", 1.21},
                  {"item", Map{{"name", "Spring hero — 4:5"}, {"imageUrl", "http://scontent.example.com/c1.jpg"}, {"campaignName", "Spring sale — prospecting"}, {"status", "CAMPAIGN_PAUSED"}}},
                  {"kpis", List{Map{{"metric", "spend"}, {"label", "Spend"}, {"value", 4200}, {"unit", "money"}},
                                Map{{"metric", "ctr"}, {"label", "CTR"}, {"value", 2.1}, {"unit", "pct"}, {"deltaPct", 12.0}, {"tone", "good"}},
                                Map{{"metric", "cpa"}, {"label", "CPA"}, {"value", 14.3}, {"unit", "money"}, {"deltaPct", -3.04}, {"tone", "good"}},
                                Map{{"metric", "roas"}, {"label", "ROAS"}, {"value", 5.2}, {"unit", "x"}, {"deltaPct", 6.5}, {"tone", "good"}}}}});
    }
    // A format that matched no branch also ends here, with its id, format, window and an empty
    // title.
    return p;
}

// The payloads are built afresh on each call, in the order of formats().
QList<QVariantMap> all()
{
    QList<QVariantMap> out;
    for (const QString &format : formats())
        out << payload(format);
    return out;
}

// The two markers must equal the ids that base() makes for trend and ranking. Each stands in a
// paragraph of its own, between blank lines.
QString replyText()
{
    return QStringLiteral("Spend rose 12% on last month, mostly on Meta.\n\n[[visual:v-trend]]\n\n"
                          "Brand search still leads on return; the UGC tests trail the account.\n\n[[visual:v-ranking]]\n\n"
                          "The other views follow.");
}

// Keeps the title, metrics and benchmarks of the normal ranking and replaces only its rows and
// table. The metrics still include CTR, for which these rows have no value. With zero rows both
// lists are empty.
QVariantMap longRanking(int rows)
{
    QVariantMap p = payload(QStringLiteral("ranking"));
    QVariantList list;
    // This local name hides the table() helper, which is why the table map is written out at the
    // end of this function.
    QVariantList table;
    static const char *const platforms[] = {"meta", "google", "tiktok", "pinterest"};
    for (int i = 0; i < rows; ++i) {
        // The remainder keeps ROAS from 0.5 up to, but not including, 6.5, so the rows are not
        // sorted. Index 16 gives 6.42, and index 17 wraps round to 0.79.
        const double roas = 0.5 + std::fmod(i * 0.37, 6.0);
        // CPA stays from 8 up to, but not including, 48 in the same way: index 30 gives 47 and
        // index 31 starts again at 8.3.
        const double cpa = 8 + std::fmod(i * 1.3, 40.0);
        const QString name = QStringLiteral("Campaign %1").arg(i + 1);
        list << QVariantMap{{"platform", platforms[i % 4]}, {"name", name}, {"values", QVariantMap{{"roas", roas}, {"cpa", cpa}}}};
        // The QVariant around the row is needed: streaming a list into a list would append its
        // four cells one by one instead of adding a single row.
        table << QVariant(QVariantList{name, platforms[i % 4], roas, cpa});
    }
    p.insert("rows", list);
    p.insert("table", QVariantMap{{"columns", QStringList{"campaign", "platform", "roas", "cpa"}}, {"rows", table}});
    return p;
}

// Replaces the steps of the normal funnel with a slowly shrinking series, so that even a late step
// still has a large value to draw.
QVariantMap longFunnel(int steps)
{
    QVariantMap p = payload(QStringLiteral("funnel"));
    QVariantList list;
    double value = 1e9;
    for (int i = 0; i < steps; ++i) {
        QVariantMap step{{"label", QStringLiteral("Step %1").arg(i + 1)}, {"value", std::floor(value)}};
        // The first step has no step before it and gets no rate. The fixed 99.9 matches the factor
        // 0.999 below: 1000000000, then 999000000, then 998001000.
        if (i > 0)
            step.insert("rate", 99.9);
        list << step;
        value *= 0.999;
    }
    p.insert("steps", list);
    // Integer division keeps this within the new list for one step or more: five steps give 2, one
    // step gives 0. The value from the normal funnel might lie beyond a short list.
    p.insert("biggestDrop", steps / 2);
    return p;
}

// Starts from the normal payload and overwrites the numbers that set scales, bars and labels. The
// scorecard, the goals, the funnel by platform and the three creative formats have no branch and
// come back unchanged.
QVariantMap extreme(const QString &format)
{
    // Just below the largest double, about 1.797e308. Each value is finite by itself, but adding
    // two of them, or taking the distance from -big to big, overflows to infinity.
    constexpr double big = 1.7e308;
    QVariantMap p = payload(format);
    if (format == QLatin1String("trend")) {
        QVariantList current;
        QVariantList prior;
        for (int i = 0; i < 30; ++i) {
            // The current series changes sign every day and the prior one is positive on every
            // third, so both span the full range. The null day of the normal series is gone, and
            // the 30 entries still match the dates.
            current << (i % 2 ? big : -big);
            prior << (i % 3 ? -big : big);
        }
        p.insert("current", current);
        p.insert("prior", prior);
    } else if (format == QLatin1String("trend_by_platform")) {
        QVariantList series;
        // All three series are large and positive, so stacking or summing two of them already
        // overflows.
        for (const char *platform : {"meta", "google", "tiktok"}) {
            QVariantList values;
            for (int i = 0; i < 30; ++i)
                values << big;
            series << QVariantMap{{"platform", platform}, {"values", values}, {"total", big}};
        }
        p.insert("series", series);
    } else if (format == QLatin1String("trend_multiples") || format == QLatin1String("single_metric")) {
        QVariantList values;
        for (int i = 0; i < 30; ++i)
            values << (i % 2 ? big : -big);
        if (format == QLatin1String("single_metric")) {
            p.insert("values", values);
            p.insert("value", big);
        } else {
            QVariantList panels;
            // toList() and toMap() return copies, so changed panels have to be collected in a new
            // list and put back. Label, unit and tone stay as they were.
            for (const QVariant &panel : p.value("panels").toList()) {
                QVariantMap m = panel.toMap();
                m.insert("values", values);
                m.insert("value", -big);
                panels << m;
            }
            p.insert("panels", panels);
        }
    } else if (format == QLatin1String("ranking")) {
        // The two rows have opposite signs in both metrics, so each column runs from -big to big,
        // and the benchmarks sit at one end of it.
        p.insert("rows", QVariantList{QVariantMap{{"platform", "meta"}, {"name", "Huge"}, {"values", QVariantMap{{"roas", big}, {"cpa", -big}}}},
                                      QVariantMap{{"platform", "google"}, {"name", "Tiny"}, {"values", QVariantMap{{"roas", -big}, {"cpa", big}}}}});
        p.insert("benchmarks", QVariantMap{{"roas", big}, {"cpa", -big}});
    } else if (format == QLatin1String("head_to_head")) {
        // The confidence is far outside 0 to 1, and 1e300 days do not fit into any integer type,
        // so a direct cast would be undefined.
        p.insert("test", QVariantMap{{"winner", 0}, {"confidence", -1e300}, {"label", "CTR"}, {"days", 1e300},
                                     {"impressions", QVariantList{big, -big}}});
        p.insert("rows", QVariantList{QVariantMap{{"label", "CTR"}, {"a", big}, {"b", -big}, {"unit", "pct"}, {"better", 0}}});
    } else if (format == QLatin1String("funnel")) {
        // The second step is far larger than the first, so a share of the first step goes far
        // beyond 100%, and the third is negative.
        p.insert("steps", QVariantList{QVariantMap{{"label", "Impressions"}, {"value", 10}},
                                       QVariantMap{{"label", "Clicks"}, {"value", big}, {"rate", big}},
                                       QVariantMap{{"label", "Purchases"}, {"value", -big}, {"rate", -big}}});
    } else if (format == QLatin1String("what_changed")) {
        // The two deltas cancel to zero while the net stays huge, so a running total goes up to
        // big and back.
        p.insert("net", big);
        p.insert("rows", QVariantList{QVariantMap{{"name", "Meta"}, {"platform", "meta"}, {"delta", big}},
                                      QVariantMap{{"name", "Google Ads"}, {"platform", "google"}, {"delta", -big}}});
    }
    return p;
}

// Tries the four ways a grid of 2×2 blocks can lie on the pixels and counts, for each, the blocks
// holding more than one colour. A scaled-up picture has one alignment with hardly any. An area
// outside the image counts nothing and gives false.
bool drawnAtTwice(const QImage &image, const QRectF &box)
{
    // Logical units become pixels by doubling, and toAlignedRect() rounds outwards: a box at (10,
    // 10) of 20 by 20 becomes (20, 20) of 40 by 40. Clipping keeps pixel() within the image.
    const QRect area = QRectF(box.topLeft() * 2, box.size() * 2).toAlignedRect().intersected(image.rect());
    int fewest = std::numeric_limits<int>::max();
    for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
            int split = 0;
            // QRect's bottom() and right() are the last pixels inside, so testing y + 1 and x + 1
            // against them admits whole blocks only.
            for (int y = area.top() + dy; y + 1 <= area.bottom(); y += 2) {
                for (int x = area.left() + dx; x + 1 <= area.right(); x += 2) {
                    const QRgb a = image.pixel(x, y);
                    split += image.pixel(x + 1, y) != a || image.pixel(x, y + 1) != a || image.pixel(x + 1, y + 1) != a;
                }
            }
            // The lowest count decides, because one alignment that fits the blocks is enough to
            // show scaling.
            fewest = std::min(fewest, split);
        }
    }
    // Up to 20 mixed blocks are tolerated. The box must therefore be large enough: one of 4 by 4
    // logical units has only 16 blocks and can never pass.
    return fewest > 20;
}


} // namespace chart_fixtures
