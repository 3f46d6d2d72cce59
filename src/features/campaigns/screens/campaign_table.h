#pragma once

#include "src/features/campaigns/screens/campaign_table_columns.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <optional>

class CampaignTableModel;
class CampaignTableView;

// The body of the campaign manager: one level of a client's campaigns, ad sets or ads, one
// 48-pixel row per entity with its check box, switch, name, delivery and figures, a header that
// sorts and selects, and a totals footer. Only the rows in view are painted, so a level of
// 50 000 rows costs what a screenful costs.
//
// The page hands in the rows and its state; the table orders them (its own sort, which outlives
// level switches), narrows them by the search text and reports what the user does. It never
// changes the selection, the open row or a status itself: it asks through its signals, and the
// page sets the new state.
//
//   table->setRows(level, rows);            // every row of the level (platform and drill applied)
//   table->setMetrics(reply);               // figures by "<platform>_<apiId>", else by apiId
//   table->setSearchText(text);             // as typed
//   connect(table, &CampaignEntityTable::selectionChangeRequested, ...);
//
// Its keyboard is the view's (CampaignTableView); a Shift move asks for the rows from where the
// run of Shift moves began, added to the selection the run started with.
class CampaignEntityTable : public QWidget {
    Q_OBJECT
public:
    explicit CampaignEntityTable(QWidget *parent = nullptr);
    ~CampaignEntityTable() override;

    // Rows of one level, metrics attached or not (a metrics reply given to setMetrics is attached
    // to every row handed in later too).
    void setRows(CampaignEntityLevel level, CampaignRowList rows);
    void setMetrics(std::optional<QHash<QString, CampaignMetricsRow>> metrics);
    void setSearchText(const QString &text);
    // Ad sets under a campaign row, ads under an ad-set row (campaign_manager::childCounts);
    // absent is 0.
    void setChildCounts(const QHash<QString, int> &counts);
    void setSelectedIds(const QSet<QString> &ids);
    void setOpenRowId(const std::optional<QString> &id);
    // Row id → the state asked for while a status change runs.
    void setPendingToggles(const QHash<QString, bool> &pending);
    // Rows whose ad account must be reconnected (campaign_manager::isStale).
    void setStaleIds(const QSet<QString> &ids);
    // The campaign records have not arrived: six placeholder rows, no footer.
    void setLoading(bool loading);
    // Rows still without figures show placeholder bars while this is set.
    void setMetricsLoading(bool loading);
    // Shown under "Nothing to show here" when no row is shown.
    void setEmptyMessage(const QString &message);

    const CampaignSortState &sortState() const;
    // As a click on a head cell.
    void sortBy(const CampaignSort &key);

    CampaignTableModel *model() const { return m_model; }
    CampaignTableView *view() const { return m_view; }
    // The shown rows in order (as handed in), and how many there are.
    int shownCount() const;
    CampaignEntityRow shownRow(int index) const;

signals:
    // Rows go out with the figures the table shows attached.
    // The set the page's selection should become (from a row's box or "Select all").
    void selectionChangeRequested(const QSet<QString> &ids);
    // A click on a row that no control in it takes, or Return on the keyboard's row (`byKeys`:
    // the keyboard goes with it into what opens).
    void openRequested(const CampaignEntityRow &row, bool byKeys);
    // The name or child link of a row with children.
    void drillRequested(const CampaignEntityRow &row);
    // The switch of a row: pause (false) or turn on (true). The table does not wait; the page
    // shows progress through setPendingToggles.
    void toggleRequested(const CampaignEntityRow &row, bool on);
    void sortChanged(const CampaignSortState &sort);
    // Left or Backspace on the keyboard's row: the level above (ad sets from ads, campaigns from
    // ad sets).
    void levelUpRequested();

private:
    // The selection the table asked for last, until the page answers: keys come faster than the
    // page's next refresh, and each goes on from what the one before asked.
    QSet<QString> selection() const;
    void askSelection(const QSet<QString> &ids);
    void extendSelection(int anchor, int current);

    CampaignTableModel *m_model;
    CampaignTableView *m_view;
    std::optional<QSet<QString>> m_asked;
    // A run of Shift moves: the row it started from and the selection before it.
    struct ExtendRun {
        QString anchorId;
        QSet<QString> before;
        QSet<QString> made;
    } m_run;
};
