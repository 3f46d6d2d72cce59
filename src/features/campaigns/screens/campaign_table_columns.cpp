/*
 * Turns campaign rows and figures into what the table's columns show and sort by, and holds the
 * rules for footer sums and the sort key. The sortValue, format and add overloads that take a row
 * narrow down to one that takes bare figures, which is where the work is done. Ratios are worked
 * out from counts, for a row from its own figures and for the footer from the sums. CampaignTotals
 * has to be filled through add before footerText reads it.
 */
#include "src/features/campaigns/screens/campaign_table_columns.h"

#include "src/widgets/ds/campaign_format.h"


QString label(CampaignColumn column)
{
    switch (column) {
    case CampaignColumn::budget: return QStringLiteral("Budget");
    case CampaignColumn::spend: return QStringLiteral("Spend");
    case CampaignColumn::impressions: return QStringLiteral("Impr.");
    case CampaignColumn::clicks: return QStringLiteral("Clicks");
    case CampaignColumn::ctr: return QStringLiteral("CTR");
    case CampaignColumn::cpc: return QStringLiteral("CPC");
    case CampaignColumn::results: return QStringLiteral("Results");
    case CampaignColumn::costPerResult: return QStringLiteral("Cost / result");
    }
    // The switch has no default, so a value without a case of its own ends here with an empty
    // label.
    return {};
}

int columnWidth(CampaignColumn column)
{
    switch (column) {
    case CampaignColumn::budget: return 96;
    case CampaignColumn::costPerResult: return 104;
    default: return 84;
    }
}

const QList<CampaignColumn> &columnsForLevel(CampaignEntityLevel level)
{
    using C = CampaignColumn;
    // Both lists are built once and live as long as the program, so the returned reference stays
    // valid. The ads list is this one without its first entry, so budget has to stay first.
    static const QList<CampaignColumn> all{C::budget, C::spend, C::impressions, C::clicks,
                                           C::ctr, C::cpc, C::results, C::costPerResult};
    static const QList<CampaignColumn> ads = all.mid(1);
    return level == CampaignEntityLevel::ads ? ads : all;
}

bool levelHasColumn(CampaignEntityLevel level, CampaignColumn column)
{
    // Has to agree with columnsForLevel: budget is the one column that the ads level leaves out.
    return level != CampaignEntityLevel::ads || column != CampaignColumn::budget;
}

namespace {

// The ratios of the CTR, CPC and cost-per-result columns; a zero denominator falls back as the
// columns say (the stored ctr and cpc, else none).
double ctrOf(double clicks, double impressions, double stored)
{
    // The result is a percentage, not a fraction: 25 clicks on 1,000 impressions give 2.5.
    return impressions > 0 ? clicks / impressions * 100 : stored;
}
double cpcOf(double spend, double clicks, double stored)
{
    return clicks > 0 ? spend / clicks : stored;
}
double costPerResultOf(double spend, double conversions)
{
    // Without conversions the value is 0, so such a row ranks below rows with a positive cost,
    // while format shows a dash for it.
    return conversions > 0 ? spend / conversions : 0;
}

} // namespace

double sortValue(CampaignColumn column, const CampaignEntityRow &row)
{
    return sortValue(column, row, row.metrics);
}

double sortValue(CampaignColumn column, const CampaignEntityRow &row, const CampaignMetricsRow &m)
{
    // The budget comes from the row and the other figures from m, which need not be the row's own
    // metrics.
    return sortValue(column, row.budgetAmount, m);
}

double sortValue(CampaignColumn column, double budgetAmount, const CampaignFigures &m)
{
    switch (column) {
    case CampaignColumn::budget: return budgetAmount;
    case CampaignColumn::spend: return m.spend;
    case CampaignColumn::impressions: return m.impressions;
    case CampaignColumn::clicks: return m.clicks;
    case CampaignColumn::ctr: return ctrOf(m.clicks, m.impressions, m.ctr);
    case CampaignColumn::cpc: return cpcOf(m.spend, m.clicks, m.cpc);
    case CampaignColumn::results: return m.conversions;
    case CampaignColumn::costPerResult: return costPerResultOf(m.spend, m.conversions);
    }
    return 0;
}

QString budgetText(const CampaignEntityRow &row)
{
    return budgetText(row.budgetAmount, row.budgetType, row.currency);
}

QString budgetText(double amount, BudgetType type, const QString &currency)
{
    // Written as a negated comparison so that NaN gives the dash too, along with zero and negative
    // amounts.
    if (!(amount > 0))
        return CampaignFormat::dash();
    return CampaignFormat::money(amount, currency) + (type == BudgetType::daily ? QStringLiteral("/d") : QStringLiteral(" LT"));
}

QString format(CampaignColumn column, const CampaignEntityRow &row)
{
    return format(column, row, row.metrics);
}

QString format(CampaignColumn column, const CampaignEntityRow &row, const CampaignMetricsRow &m)
{
    return format(column, row.budgetAmount, row.budgetType, row.currency, m);
}

QString format(CampaignColumn column, double budgetAmount, BudgetType budgetType, const QString &currency,
               const CampaignFigures &m)
{
    switch (column) {
    case CampaignColumn::budget: return budgetText(budgetAmount, budgetType, currency);
    case CampaignColumn::spend: return CampaignFormat::money(m.spend, currency);
    case CampaignColumn::impressions: return CampaignFormat::compact(m.impressions);
    case CampaignColumn::clicks: return CampaignFormat::compact(m.clicks);
    // Takes the number from sortValue, so the text and the order rest on the same ratio, including
    // the fallback to the stored one.
    case CampaignColumn::ctr: return CampaignFormat::percent(sortValue(column, budgetAmount, m));
    case CampaignColumn::cpc: return CampaignFormat::money(sortValue(column, budgetAmount, m), currency, 2);
    case CampaignColumn::results: return CampaignFormat::count(m.conversions);
    case CampaignColumn::costPerResult:
        // Conversions are tested before dividing, which tells "no results" apart from a cost of 0.
        // A spend of 120 for 4 conversions gives 30, passed on with two decimals.
        return m.conversions > 0 ? CampaignFormat::money(m.spend / m.conversions, currency, 2) : CampaignFormat::dash();
    }
    return {};
}

void CampaignTotals::add(const CampaignEntityRow &row, const CampaignMetricsRow &metrics)
{
    add(row.currency, metrics);
}

void CampaignTotals::add(const QString &rowCurrency, const CampaignFigures &figures)
{
    // Spend is summed even across currencies; mixedCurrencies is what tells footerText that the
    // sum can't be shown as money.
    spend += figures.spend;
    impressions += figures.impressions;
    clicks += figures.clicks;
    conversions += figures.conversions;
    // The first row sets the currency and a later row that differs sets the flag, which then stays
    // set. For USD, EUR, USD the currency remains USD and mixedCurrencies is true from the second
    // row on.
    if (rows == 0)
        currency = rowCurrency;
    else if (!mixedCurrencies && rowCurrency != currency)
        mixedCurrencies = true;
    // Raised last, because the test above knows the first row by a count of 0.
    ++rows;
}

CampaignTotals CampaignTotals::of(const QList<CampaignEntityRow> &rows)
{
    CampaignTotals totals;
    for (const CampaignEntityRow &row : rows)
        totals.add(row);
    return totals;
}

QString footerText(CampaignColumn column, const CampaignTotals &t)
{
    const QString &dash = CampaignFormat::dash();
    // The money columns all go through this, so mixed currencies blank spend, CPC and cost per
    // result together, while counts and CTR, which carry no currency, still show.
    const auto money = [&t, &dash](double amount, int decimals) {
        return t.mixedCurrencies ? dash : CampaignFormat::money(amount, t.currency, decimals);
    };
    switch (column) {
    case CampaignColumn::budget: return {};
    case CampaignColumn::spend: return money(t.spend, 0);
    case CampaignColumn::impressions: return CampaignFormat::compact(t.impressions);
    case CampaignColumn::clicks: return CampaignFormat::compact(t.clicks);
    // A ratio of sums, not a mean of the rows' ratios. Rows with 10 clicks on 100 impressions and
    // 10 on 900 give 20 / 1,000, or 2%, where the mean of 10% and 1.1% would be about 5.6%.
    case CampaignColumn::ctr: return t.impressions > 0 ? CampaignFormat::percent(t.clicks / t.impressions * 100) : dash;
    case CampaignColumn::cpc: return t.clicks > 0 ? money(t.spend / t.clicks, 2) : dash;
    case CampaignColumn::results: return CampaignFormat::count(t.conversions);
    case CampaignColumn::costPerResult: return t.conversions > 0 ? money(t.spend / t.conversions, 2) : dash;
    }
    return {};
}

QString levelWordPlural(CampaignEntityLevel level)
{
    switch (level) {
    case CampaignEntityLevel::campaigns: return QStringLiteral("campaigns");
    case CampaignEntityLevel::adSets: return QStringLiteral("ad sets");
    case CampaignEntityLevel::ads: return QStringLiteral("ads");
    }
    return {};
}

QString levelNameHead(CampaignEntityLevel level)
{
    switch (level) {
    case CampaignEntityLevel::campaigns: return QStringLiteral("Campaign");
    case CampaignEntityLevel::adSets: return QStringLiteral("Ad set");
    case CampaignEntityLevel::ads: return QStringLiteral("Ad");
    }
    return {};
}

QString childLinkText(CampaignEntityLevel level, int children)
{
    const QString noun = level == CampaignEntityLevel::campaigns ? QStringLiteral("ad set") : QStringLiteral("ad");
    // The number fills %1, then the two-string arg fills %2 and %3. One child gives "1 ad"; 0 and
    // 2 take the plural, as in "0 ads".
    return QStringLiteral("%1 %2%3").arg(children).arg(noun, children == 1 ? QString() : QStringLiteral("s"));
}

QString footerLabel(CampaignEntityLevel level, int rows)
{
    return QStringLiteral("Total · %1 %2").arg(rows).arg(levelWordPlural(level));
}

void CampaignSortState::sortBy(const CampaignSort &key)
{
    // Compared before the key is overwritten, or each click would look like a repeat. Clicking
    // Spend twice from another key gives −1, then +1. The test uses the stored key, not the
    // effective one: at the ads level with budget kept, a click on Spend counts as a new key and
    // starts at −1.
    direction = key == sort ? -direction : -1;
    sort = key;
}

CampaignSort CampaignSortState::effective(CampaignEntityLevel level) const
{
    // get_if gives null for the name and status keys, so these pass through unchanged. The stored
    // key is not touched, which is how a budget order comes back when the user leaves the ads
    // level.
    if (const auto *byColumn = std::get_if<SortByColumn>(&sort); byColumn && !levelHasColumn(level, byColumn->column))
        return SortByColumn{CampaignColumn::spend};
    return sort;
}

bool CampaignSortState::showsArrow(const CampaignSort &key, CampaignEntityLevel level) const
{
    // A budget key carried to the ads level orders by spend, but no head shows an arrow then.
    return key == sort && effective(level) == sort;
}

int statusRank(EntityStatus status)
{
    // The ranks follow the alphabet of the labels, so a changed label may need new numbers here.
    switch (status) {
    case EntityStatus::active: return 0;
    case EntityStatus::draft: return 1;
    case EntityStatus::ended: return 2;
    case EntityStatus::paused: return 3;
    }
    // A value outside the enum ranks with Draft.
    return 1;
}

QString objectiveLabel(CampaignObjective objective)
{
    switch (objective) {
    case CampaignObjective::awareness: return QStringLiteral("Brand awareness");
    case CampaignObjective::traffic: return QStringLiteral("Traffic");
    case CampaignObjective::engagement: return QStringLiteral("Engagement");
    case CampaignObjective::leads: return QStringLiteral("Lead generation");
    case CampaignObjective::sales: return QStringLiteral("Sales / conversions");
    case CampaignObjective::appPromotion: return QStringLiteral("App promotion");
    }
    return {};
}

QString adFormatLabel(AdFormat format)
{
    switch (format) {
    case AdFormat::image: return QStringLiteral("Single image");
    case AdFormat::video: return QStringLiteral("Video");
    case AdFormat::carousel: return QStringLiteral("Carousel");
    case AdFormat::collection: return QStringLiteral("Collection");
    case AdFormat::text: return QStringLiteral("Text");
    }
    return {};
}
