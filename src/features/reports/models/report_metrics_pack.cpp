/*
 * Turns the loosely typed metrics map of a report into plain records. ReportMetricsPack::fromMap
 * settles the money currency first, then hands it to the row, roll-up and pacing readers as the
 * currency they fall back on. Text and structure are read leniently, with a default for what is
 * absent, while numbers are strict: a present value that is not one throws and ends the whole
 * read. When no platform roll-ups come in, they are summed from the entity rows.
 */
#include "src/features/reports/models/report_metrics_pack.h"

#include "src/features/reports/models/report.h"
#include "src/features/reports/models/report_fields.h"

#include <QHash>

#include <algorithm>
#include <cmath>

using namespace report_fields;

namespace {

// Anything that is not a map becomes an empty one, so the lookups that follow run into their
// defaults instead of needing a check at the caller.
QVariantMap mapOf(const QVariant &value)
{
    return isMap(value) ? value.toMap() : QVariantMap();
}

QString textOr(const QVariantMap &map, const QString &key, const QString &fallback)
{
    const QVariant value = map.value(key);
    return isAbsent(value) ? fallback : asText(value);
}

// Keys that must hold numbers when present, though the record does not keep them.
void requireNumbers(const QVariantMap &map, std::initializer_list<const char *> keys)
{
    // The results are thrown away: the call is made for the exception it raises on a present value
    // that is not a number.
    for (const char *key : keys)
        number(map, QLatin1String(key));
}

// Platform roll-ups worked out from the entity rows when the server sent none.
QList<ReportPlatformRollup> platformsFromEntities(const QList<ReportEntityMetrics> &rows, const QString &moneyCurrency)
{
    struct Sums {
        double spend = 0, spendPrior = 0, conversions = 0, conversionsPrior = 0, clicks = 0, impressions = 0;
        int rows = 0;
    };
    // A QHash has no dependable iteration order, so the platforms are remembered in the order
    // their first rows come; the stable sort at the end keeps that order for equal spend.
    QStringList order;
    QHash<QString, Sums> sums;
    for (const ReportEntityMetrics &row : rows) {
        if (!sums.contains(row.platform))
            order << row.platform;
        Sums &s = sums[row.platform];
        // A missing figure adds 0, so one row without a prior value does not make its platform's
        // prior sum unknown.
        s.spend += row.spend.current.value_or(0);
        s.spendPrior += row.spend.prior.value_or(0);
        s.conversions += row.conversions.current.value_or(0);
        s.conversionsPrior += row.conversions.prior.value_or(0);
        s.clicks += row.clicks.current.value_or(0);
        s.impressions += row.impressions.current.value_or(0);
        ++s.rows;
    }
    double total = 0;
    for (const QString &platform : order)
        total += sums.value(platform).spend;
    QList<ReportPlatformRollup> out;
    for (const QString &platform : order) {
        const Sums s = sums.value(platform);
        ReportPlatformRollup rollup;
        rollup.platform = platform;
        rollup.entityCount = s.rows;
        rollup.spend = s.spend;
        rollup.conversions = s.conversions;
        // With no conversions the cost per conversion stays absent rather than 0, which would read
        // as conversions that cost nothing.
        if (s.conversions > 0)
            rollup.cpa = s.spend / s.conversions;
        // The rate comes from the sums and is not an average of the rows' rates: 10 clicks on 100
        // impressions and 1 on 1000 make 11 / 1100, which is 1.0%, not the 5.05% halfway between
        // 10% and 0.1%.
        rollup.ctr = s.impressions > 0 ? s.clicks / s.impressions * 100 : 0;
        // Spend of 150 after 100 gives +50. From a prior of 0 no percentage can be worked out: 0
        // after 0 counts as no change, and any other spend leaves the delta absent.
        if (s.spendPrior != 0)
            rollup.spendDeltaPct = (s.spend - s.spendPrior) / std::abs(s.spendPrior) * 100;
        else if (s.spend == 0)
            rollup.spendDeltaPct = 0;
        // The total can be 0 when the rows carry no spend; the share is then 0 instead of a
        // division by zero. Otherwise 30 of 120 gives 25.
        rollup.spendSharePct = total > 0 ? s.spend / total * 100 : 0;
        // The rows' money is in the pack's money currency, so their sums are too.
        rollup.currency = moneyCurrency;
        out << rollup;
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const ReportPlatformRollup &a, const ReportPlatformRollup &b) { return a.spend > b.spend; });
    return out;
}

QString moneyCurrencyOf(const std::optional<QString> &currency, const QStringList &currencies)
{
    if (currency)
        return *currency;
    // A single listed code is the pack's currency; none listed means dollars; several, mixed.
    if (currencies.size() == 1)
        return currencies.first();
    return currencies.isEmpty() ? QStringLiteral("USD") : QString();
}

} // namespace

ReportWindow ReportWindow::fromMap(const QVariant &value)
{
    ReportWindow window;
    if (!isMap(value))
        return window;
    const QVariantMap map = value.toMap();
    window.start = textOr(map, QStringLiteral("start"), QString());
    window.end = textOr(map, QStringLiteral("end"), QString());
    window.days = integer(map, QStringLiteral("days")).value_or(0);
    return window;
}

MetricPoP MetricPoP::fromMap(const QVariant &value)
{
    MetricPoP pop;
    if (!isMap(value))
        return pop;
    const QVariantMap map = value.toMap();
    pop.current = number(map, QStringLiteral("current"));
    pop.prior = number(map, QStringLiteral("prior"));
    pop.delta = number(map, QStringLiteral("delta"));
    pop.deltaPct = number(map, QStringLiteral("deltaPct"));
    return pop;
}

ReportEntityMetrics ReportEntityMetrics::fromMap(const QVariantMap &map, const QString &moneyCurrency)
{
    ReportEntityMetrics row;
    row.platform = textOr(map, QStringLiteral("platform"), row.platform);
    const QVariant name = map.value(QStringLiteral("entityName"));
    const QVariant id = map.value(QStringLiteral("entityId"));
    // entityName first, then entityId, then the default the struct starts with, "Entity".
    row.name = !isAbsent(name) ? asText(name) : !isAbsent(id) ? asText(id) : row.name;
    row.entityLevel = textOr(map, QStringLiteral("entityLevel"), row.entityLevel);
    row.spend = MetricPoP::fromMap(map.value(QStringLiteral("spend")));
    row.conversions = MetricPoP::fromMap(map.value(QStringLiteral("conversions")));
    row.cpa = MetricPoP::fromMap(map.value(QStringLiteral("cpa")));
    row.clicks = MetricPoP::fromMap(map.value(QStringLiteral("clicks")));
    row.impressions = MetricPoP::fromMap(map.value(QStringLiteral("impressions")));
    row.ctr = MetricPoP::fromMap(map.value(QStringLiteral("ctr")));
    // Both are parsed for their checks alone: a cpc or reach holding something other than numbers
    // is refused like the metrics that are kept.
    MetricPoP::fromMap(map.value(QStringLiteral("cpc")));
    MetricPoP::fromMap(map.value(QStringLiteral("reach")));
    row.currency = ReportMetricsPack::normaliseCurrency(map.value(QStringLiteral("currency"))).value_or(moneyCurrency);
    return row;
}

ReportPlatformRollup ReportPlatformRollup::fromMap(const QVariantMap &map, const QString &moneyCurrency)
{
    ReportPlatformRollup rollup;
    rollup.platform = textOr(map, QStringLiteral("platform"), rollup.platform);
    rollup.entityCount = integer(map, QStringLiteral("entityCount")).value_or(0);
    rollup.spend = number(map, QStringLiteral("spend")).value_or(0);
    // Kept optional, unlike the sums around it that fall to 0: an absent delta is not the same as
    // no change.
    rollup.spendDeltaPct = number(map, QStringLiteral("spendDeltaPct"));
    rollup.spendSharePct = number(map, QStringLiteral("spendSharePct")).value_or(0);
    rollup.conversions = number(map, QStringLiteral("conversions")).value_or(0);
    rollup.ctr = number(map, QStringLiteral("ctr")).value_or(0);
    rollup.cpa = number(map, QStringLiteral("cpa"));
    requireNumbers(map, {"spendPrior", "conversionsDeltaPct", "clicks", "impressions"});
    rollup.currency = ReportMetricsPack::normaliseCurrency(map.value(QStringLiteral("currency"))).value_or(moneyCurrency);
    return rollup;
}

ReportBudgetPacing ReportBudgetPacing::fromMap(const QVariant &value, const QString &moneyCurrency)
{
    ReportBudgetPacing pacing;
    // Set before the map check, so that the empty pacing of a pack without this block still
    // carries the pack's currency.
    pacing.currency = moneyCurrency;
    if (!isMap(value))
        return pacing;
    const QVariantMap map = value.toMap();
    pacing.periodDays = integer(map, QStringLiteral("periodDays")).value_or(0);
    pacing.dailyBudgetSum = number(map, QStringLiteral("dailyBudgetSum")).value_or(0);
    pacing.lifetimeBudgetSum = number(map, QStringLiteral("lifetimeBudgetSum")).value_or(0);
    pacing.expectedSpend = number(map, QStringLiteral("expectedSpend")).value_or(0);
    pacing.actualSpend = number(map, QStringLiteral("actualSpend")).value_or(0);
    pacing.pacePct = number(map, QStringLiteral("pacePct"));
    pacing.activeWithBudget = integer(map, QStringLiteral("activeWithBudget")).value_or(0);
    return pacing;
}

std::optional<QString> ReportMetricsPack::normaliseCurrency(const QVariant &value)
{
    if (isAbsent(value))
        return std::nullopt;
    const QString code = asText(value).trimmed().toUpper();
    return code.isEmpty() ? std::nullopt : std::optional<QString>(code);
}

ReportMetricsPack ReportMetricsPack::fromMap(const QVariant &value)
{
    ReportMetricsPack pack;
    const QVariantMap map = mapOf(value);
    // An absent, empty or wrongly typed block gives the default pack, whose lists are empty.
    if (map.isEmpty())
        return pack;
    pack.currency = normaliseCurrency(map.value(QStringLiteral("currency")));
    const QVariant currencies = map.value(QStringLiteral("currencies"));
    if (isList(currencies)) {
        for (const QVariant &code : currencies.toList()) {
            if (const auto normalised = normaliseCurrency(code))
                pack.currencies << *normalised;
        }
    }
    // Needs both currency and currencies, so it comes after they are read and before the first row
    // that falls back on it.
    const QString money = pack.moneyCurrency();

    const QVariantMap windows = mapOf(map.value(QStringLiteral("windows")));
    const QVariant totals = map.value(QStringLiteral("totals"));
    if (isMap(totals)) {
        const QVariantMap entries = totals.toMap();
        // A QVariantMap iterates in ascending key order, which becomes the order of totals.
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            pack.totals.append({it.key(), MetricPoP::fromMap(it.value())});
    }
    const QVariant entities = map.value(QStringLiteral("topEntities"));
    if (isList(entities)) {
        for (const QVariant &row : entities.toList()) {
            if (isMap(row))
                pack.topEntities << ReportEntityMetrics::fromMap(row.toMap(), money);
        }
    }
    const QVariant platforms = map.value(QStringLiteral("platforms"));
    if (isList(platforms)) {
        for (const QVariant &row : platforms.toList()) {
            if (isMap(row))
                pack.platforms << ReportPlatformRollup::fromMap(row.toMap(), money);
        }
    }
    const QVariant errors = map.value(QStringLiteral("errors"));
    if (isList(errors)) {
        for (const QVariant &gap : errors.toList()) {
            if (!isMap(gap))
                continue;
            const QVariantMap g = gap.toMap();
            ReportDataGap item;
            item.platform = textOr(g, QStringLiteral("platform"), item.platform);
            item.message = textOr(g, QStringLiteral("message"), item.message);
            pack.dataGaps << item;
        }
    }
    pack.budgetPacing = ReportBudgetPacing::fromMap(map.value(QStringLiteral("budgetPacing")), money);
    // Comes after both lists are read: roll-ups from the server stand as they are, and the sums
    // are a substitute for an empty list.
    if (pack.platforms.isEmpty() && !pack.topEntities.isEmpty())
        pack.platforms = platformsFromEntities(pack.topEntities, money);

    pack.label = textOr(windows, QStringLiteral("label"), QString());
    pack.current = ReportWindow::fromMap(windows.value(QStringLiteral("current")));
    pack.prior = ReportWindow::fromMap(windows.value(QStringLiteral("prior")));
    pack.entityLevel = textOr(map, QStringLiteral("entityLevel"), pack.entityLevel);
    // The server's count may be larger than the rows it lists, so the number of rows read is just
    // the fallback.
    pack.entityCount = integer(map, QStringLiteral("entityCount")).value_or(int(pack.topEntities.size()));
    return pack;
}

QString ReportMetricsPack::moneyCurrency() const
{
    return moneyCurrencyOf(currency, currencies);
}

// A linear search through the pairs. The pointer leads into totals and holds as long as the pack
// lives and that list is not changed; an unknown key gives null.
const MetricPoP *ReportMetricsPack::total(const QString &key) const
{
    for (const auto &[name, pop] : totals) {
        if (name == key)
            return &pop;
    }
    return nullptr;
}
