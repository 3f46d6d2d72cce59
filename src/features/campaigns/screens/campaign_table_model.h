#pragma once

#include "src/features/campaigns/screens/campaign_table_columns.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

// The campaign table's rows at one level, ordered and narrowed by the search. The page hands in
// every row of the level (platform filter and drill applied); the model shares that list (its
// rows are held compactly in blocks, read in place, and never copied) and keeps, per row, where
// its figures are (the row's own or the reply's entry, never a copy), its lower-cased name (in
// one buffer for all rows) and the rank of that name. The names are lower-cased once per list, when a search first needs them, and ranked
// once, when a sort by name first needs them: a list that arrives while the table is ordered by a
// figure (as it opens) costs one pass over the rows.
//
// A sort reads its one column's keys afresh, in the rows' own order, and orders them by a radix
// sort (equal keys keep the order the rows came in); the rows the search lets through and their
// totals stay as they are. A keystroke in the search marks the rows whose lower-cased name holds
// the text, in the rows' own order, and sums their figures; neither formats a figure.
//
// Columns: the check box, the switch, the name, the delivery, then the level's metric columns.
// Qt::DisplayRole gives each cell's text; the roles below give what the painted cells need.
class CampaignTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { CheckColumn = 0, ToggleColumn = 1, NameColumn = 2, DeliveryColumn = 3, FirstMetricColumn = 4 };
    enum Role {
        RowIdRole = Qt::UserRole + 1, // QString
        SelectedRole,                 // bool
        OpenRole,                     // bool
        StaleRole,                    // bool
        ChildCountRole,               // int
        ToggleOnRole,                 // bool: the pending state, else whether the row is active
        ToggleEnabledRole,            // bool
        ToggleTooltipRole,            // QString
        SecondaryTextRole,            // QString: the name cell's second line
        PlaceholderRole,              // bool: a metric cell waiting for its figures
        EndedRole,                    // bool: drawn dimmed
        MetricColumnRole,             // int: the CampaignColumn of a metric cell, -1 elsewhere
    };

    explicit CampaignTableModel(QObject *parent = nullptr);
    ~CampaignTableModel() override;

    // The level's rows; their metrics are used as attached (the empty metrics row until a reply
    // arrives) unless setMetrics gave a reply.
    void setRows(CampaignEntityLevel level, CampaignRowList rows);
    // Attaches a metrics reply to every row ("<platform>_<apiId>" before the bare id); none
    // keeps the metrics the rows came with.
    void setMetrics(std::optional<QHash<QString, CampaignMetricsRow>> metrics);
    // Keeps the rows whose lower-cased name contains the trimmed, lower-cased text.
    void setSearchText(const QString &text);
    void setSort(const CampaignSortState &sort);
    // A header click on a key (see CampaignSortState::sortBy).
    void sortBy(const CampaignSort &key);

    void setSelectedIds(const QSet<QString> &ids);
    void setOpenRowId(const std::optional<QString> &id);
    void setPendingToggles(const QHash<QString, bool> &pending);
    void setStaleIds(const QSet<QString> &ids);
    void setChildCounts(const QHash<QString, int> &counts);
    void setMetricsLoading(bool loading);

    CampaignEntityLevel level() const { return m_level; }
    const CampaignSortState &sortState() const { return m_sort; }
    const QSet<QString> &selectedIds() const { return m_selected; }
    const std::optional<QString> &openRowId() const { return m_openRowId; }
    bool metricsLoading() const { return m_metricsLoading; }
    QString searchText() const { return m_search; }

    // The shown rows, in order, as handed in, and the figures the table shows for them.
    int shownCount() const { return int(m_shown.size()); }
    CampaignEntityRow shownRow(int row) const;
    // The same row read in place, without building it.
    CampaignRowView shownView(int row) const { return m_rows.view(m_shown[size_t(row)]); }
    QString shownId(int row) const { return shownView(row).id(); }
    CampaignMetricsRow shownMetrics(int row) const;
    // The row with the figures shown attached (what the table hands to the page).
    CampaignEntityRow shownRowWithMetrics(int row) const;
    // Every row handed in (shown or not).
    int totalCount() const { return int(m_entries.size()); }
    const CampaignTotals &totals() const { return m_totals; }
    // The metric column of a model column, none for the first four.
    std::optional<CampaignColumn> metricColumn(int column) const;
    int childCount(const QString &rowId) const { return m_childCounts.value(rowId); }
    bool isStale(const QString &rowId) const { return m_stale.contains(rowId); }

    // The select-all box: ticked when there are shown rows and all are selected; mixed when some
    // ids are selected but not every shown row.
    bool allShownSelected() const { return allShownIn(m_selected); }
    bool selectAllMixed() const;
    // The selection after a tap on select-all, and after a tap on one row's box, from a selection
    // (the one set, or one asked for and not yet set).
    QSet<QString> selectionAfterSelectAll(const QSet<QString> &selected) const;
    static QSet<QString> selectionAfterToggling(QSet<QString> selected, const QString &rowId);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The shown rows or their order changed (after a reset).
    void shownRowsChanged();

private:
    struct Entry {
        const CampaignMetricsRow *metrics = nullptr; // in m_attached (or none); null: the row's own
        int nameAt = 0;                              // the lower-cased name in m_lowerNames, up to the next one's
        int nameRank = 0;
    };

    CampaignRowView rowOf(int entry) const { return m_rows.view(entry); }
    const CampaignFigures &figuresOf(int entry) const;
    bool hasMetrics(int entry) const;
    QStringView lowerName(size_t entry) const
    {
        const qsizetype end = entry + 1 < m_entries.size() ? m_entries[entry + 1].nameAt : m_lowerNames.size();
        return QStringView(m_lowerNames).sliced(m_entries[entry].nameAt, end - m_entries[entry].nameAt);
    }
    void attachMetrics();
    // Takes a later list of the same rows in the same places (see the definition) without a
    // reset: false when the list differs in anything the order, the search or the totals read.
    bool replaceInPlace(const CampaignRowList &rows);
    // The lower-cased names, once per list; their ranks, once per list.
    void lowerNames();
    void rankNames();
    // Re-orders and re-filters everything, inside a model reset.
    void rebuild();
    // Every entry in the sort order.
    void reorder();
    // Which entries the search lets through, and their totals.
    void refilter(bool narrowing = false);
    // The entries let through, in the sort order.
    void collectShown();
    void emitColumnChanged(int firstColumn, int lastColumn, const QList<int> &roles);
    bool toggleOn(const QString &id, EntityStatus status) const;
    bool toggleEnabled(const QString &id, EntityStatus status, bool stale) const;
    bool allShownIn(const QSet<QString> &ids) const;

    CampaignEntityLevel m_level = CampaignEntityLevel::campaigns;
    CampaignRowList m_rows;          // as handed in, shared with the data layer
    std::vector<Entry> m_entries;    // one per row, same order
    QString m_lowerNames;            // every row's lower-cased name, one after another
    bool m_namesLowered = false;     // m_lowerNames and the entries' places in it hold for m_rows
    bool m_namesRanked = false;      // the entries' name ranks hold for m_rows
    QHash<QString, CampaignMetricsRow> m_attached; // the reply the entries' figures point into
    std::vector<int> m_order;  // every entry, in the sort order
    std::vector<int> m_shown;  // the entries that pass the search, in the sort order
    std::vector<bool> m_passes; // per entry, whether it holds the search text (while there is one)
    std::optional<QHash<QString, CampaignMetricsRow>> m_metrics;
    QString m_search; // trimmed and lower-cased
    CampaignSortState m_sort;
    CampaignTotals m_totals;
    QSet<QString> m_selected;
    std::optional<QString> m_openRowId;
    QHash<QString, bool> m_pending;
    QSet<QString> m_stale;
    QHash<QString, int> m_childCounts;
    bool m_metricsLoading = false;
};
