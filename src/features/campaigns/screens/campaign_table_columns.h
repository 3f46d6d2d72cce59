#pragma once

#include "src/features/campaigns/models/campaign_rows.h"

#include <QList>
#include <QString>

#include <variant>

// The metric columns of the campaign table, in their order on screen.
enum class CampaignColumn { budget, spend, impressions, clicks, ctr, cpc, results, costPerResult };

// "Budget", "Spend", "Impr.", "Clicks", "CTR", "CPC", "Results", "Cost / result".
QString label(CampaignColumn column);
// The column's width in logical pixels.
int columnWidth(CampaignColumn column);
// Every column in order; the ads level has no budget column.
const QList<CampaignColumn> &columnsForLevel(CampaignEntityLevel level);
bool levelHasColumn(CampaignEntityLevel level, CampaignColumn column);

// The figure a row is ordered by in the column, with the row's own metrics or the ones given.
double sortValue(CampaignColumn column, const CampaignEntityRow &row);
double sortValue(CampaignColumn column, const CampaignEntityRow &row, const CampaignMetricsRow &metrics);
double sortValue(CampaignColumn column, double budgetAmount, const CampaignFigures &figures);
// The row's cell text in the column ("—" for a missing, zero or negative figure).
QString format(CampaignColumn column, const CampaignEntityRow &row);
QString format(CampaignColumn column, const CampaignEntityRow &row, const CampaignMetricsRow &metrics);
QString format(CampaignColumn column, double budgetAmount, BudgetType budgetType, const QString &currency,
               const CampaignFigures &figures);
// "$50/d", "$1,200 LT", or "—" without a budget.
QString budgetText(const CampaignEntityRow &row);
QString budgetText(double amount, BudgetType type, const QString &currency);

// The sums behind the table's footer: spend, impressions, clicks and conversions of the shown
// rows, and the one currency they share (none when they carry more than one).
struct CampaignTotals {
    double spend = 0;
    double impressions = 0;
    double clicks = 0;
    double conversions = 0;
    int rows = 0;
    QString currency;
    bool mixedCurrencies = false;

    void add(const CampaignEntityRow &row) { add(row, row.metrics); }
    void add(const CampaignEntityRow &row, const CampaignMetricsRow &metrics);
    void add(const QString &rowCurrency, const CampaignFigures &figures);
    static CampaignTotals of(const QList<CampaignEntityRow> &rows);
};
// The footer text of a column: money totals are "—" when the rows carry several currencies; the
// budget column has none.
QString footerText(CampaignColumn column, const CampaignTotals &totals);
// "Total · 3 campaigns" (the plural also for one row).
QString footerLabel(CampaignEntityLevel level, int rows);

// What the table is ordered by: the name, the status label, or a metric column.
struct SortByName {
    bool operator==(const SortByName &) const = default;
};
struct SortByStatus {
    bool operator==(const SortByStatus &) const = default;
};
struct SortByColumn {
    CampaignColumn column = CampaignColumn::spend;
    bool operator==(const SortByColumn &) const = default;
};
using CampaignSort = std::variant<SortByName, SortByStatus, SortByColumn>;

// The table's ordering: a key and a direction (−1 or +1). −1 orders names and statuses A to Z and
// figures highest first. A key the level lacks (budget at the ads level) orders by spend and is
// kept for the next level.
struct CampaignSortState {
    CampaignSort sort = SortByColumn{CampaignColumn::spend};
    int direction = -1;

    // A header click: the same key flips the direction, another key starts at −1.
    void sortBy(const CampaignSort &key);
    // The key in force at a level.
    CampaignSort effective(CampaignEntityLevel level) const;
    // Whether a head cell's key is the one whose arrow shows at the level.
    bool showsArrow(const CampaignSort &key, CampaignEntityLevel level) const;
};

// Where the status label "Draft", "Active", "Paused", "Ended" falls among the four in text
// order (Active 0, Draft 1, Ended 2, Paused 3).
int statusRank(EntityStatus status);

// The level's words: "campaigns", "ad sets", "ads" and the name head "Campaign", "Ad set", "Ad".
QString levelWordPlural(CampaignEntityLevel level);
QString levelNameHead(CampaignEntityLevel level);
// The link to a row's children: "3 ad sets" under a campaign, "1 ad" under an ad set.
QString childLinkText(CampaignEntityLevel level, int children);

// "Brand awareness", "Traffic", "Engagement", "Lead generation", "Sales / conversions",
// "App promotion".
QString objectiveLabel(CampaignObjective objective);
// "Single image", "Video", "Carousel", "Collection", "Text".
QString adFormatLabel(AdFormat format);
