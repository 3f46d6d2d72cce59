/*
 * Joins a table model and a table view into one widget. Setters pass the page's data on to the
 * model or the view, and the view's signals, which speak in row numbers, leave here as requests
 * that carry ids or whole rows. A selection change makes a round trip: askSelection keeps the
 * wanted set in m_asked and emits it, and the model gets a new set when setSelectedIds is called.
 * Until then selection() answers from m_asked, so quick clicks and keys build on each other.
 */
#include "src/features/campaigns/screens/campaign_table.h"

#include "src/features/campaigns/screens/campaign_table_model.h"
#include "src/features/campaigns/screens/campaign_table_view.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_paint.h"

#include <QPainter>
#include <QVBoxLayout>

CampaignEntityTable::CampaignEntityTable(QWidget *parent)
    : QWidget(parent)
    , m_model(new CampaignTableModel(this))
    , m_view(new CampaignTableView(m_model, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    setFocusProxy(m_view);

    connect(m_view->header(), &CampaignTableHeader::selectAllClicked, this,
            [this] { askSelection(m_model->selectionAfterSelectAll(selection())); });
    connect(m_view->header(), &CampaignTableHeader::sortClicked, this, &CampaignEntityTable::sortBy);
    connect(m_view, &CampaignTableView::rowCheckClicked, this, [this](int row) {
        askSelection(CampaignTableModel::selectionAfterToggling(selection(), m_model->shownId(row)));
    });
    connect(m_view, &CampaignTableView::selectAllRequested, this, [this] {
        // Starts from the current selection and adds the shown rows, so selected ids that are not
        // shown stay selected.
        QSet<QString> next = selection();
        for (int row = 0; row < m_model->shownCount(); ++row)
            next.insert(m_model->shownId(row));
        askSelection(next);
    });
    connect(m_view, &CampaignTableView::rowsExtended, this, &CampaignEntityTable::extendSelection);
    connect(m_view, &CampaignTableView::levelUpRequested, this, &CampaignEntityTable::levelUpRequested);
    connect(m_view, &CampaignTableView::rowOpened, this,
            [this](int row, bool byKeys) { emit openRequested(m_model->shownRowWithMetrics(row), byKeys); });
    connect(m_view, &CampaignTableView::rowDrilled, this, [this](int row) { emit drillRequested(m_model->shownRowWithMetrics(row)); });
    connect(m_view, &CampaignTableView::rowToggled, this,
            [this](int row, bool on) { emit toggleRequested(m_model->shownRowWithMetrics(row), on); });
}

CampaignEntityTable::~CampaignEntityTable() = default;

void CampaignEntityTable::setRows(CampaignEntityLevel level, CampaignRowList rows)
{
    m_model->setRows(level, std::move(rows));
}

void CampaignEntityTable::setMetrics(std::optional<QHash<QString, CampaignMetricsRow>> metrics)
{
    m_model->setMetrics(std::move(metrics));
}

void CampaignEntityTable::setSearchText(const QString &text) { m_model->setSearchText(text); }
void CampaignEntityTable::setChildCounts(const QHash<QString, int> &counts) { m_model->setChildCounts(counts); }
void CampaignEntityTable::setSelectedIds(const QSet<QString> &ids)
{
    // Cleared whatever the answer is, so selection() reads the model again even when the page sets
    // something other than what was asked.
    m_asked.reset(); // the page's answer
    m_model->setSelectedIds(ids);
}

QSet<QString> CampaignEntityTable::selection() const
{
    return m_asked ? *m_asked : m_model->selectedIds();
}

void CampaignEntityTable::askSelection(const QSet<QString> &ids)
{
    // Stored before the emit: a slot may call setSelectedIds at once, and storing afterwards would
    // bring back a request already answered.
    m_asked = ids;
    emit selectionChangeRequested(ids);
}

void CampaignEntityTable::extendSelection(int anchor, int current)
{
    const QString anchorId = m_model->shownId(anchor);
    const QSet<QString> now = selection();
    // A new run when it starts elsewhere, or when the selection changed since its last move.
    if (anchorId != m_run.anchorId || now != m_run.made) {
        m_run.anchorId = anchorId;
        m_run.before = now;
    }
    // Rebuilt from the set before the run, which lets a run shrink. With the anchor at row 2, a
    // move to row 5 asks for rows 2 to 5; moving back to 4 asks for 2 to 4, and row 5 stays only
    // if it was selected before the run.
    QSet<QString> next = m_run.before;
    for (int row = std::min(anchor, current); row <= std::max(anchor, current); ++row)
        next.insert(m_model->shownId(row));
    // The next move compares this with selection(); if the page has set another selection in
    // between, they differ and a new run begins.
    m_run.made = next;
    askSelection(next);
}
void CampaignEntityTable::setOpenRowId(const std::optional<QString> &id) { m_model->setOpenRowId(id); }
void CampaignEntityTable::setPendingToggles(const QHash<QString, bool> &pending) { m_model->setPendingToggles(pending); }
void CampaignEntityTable::setStaleIds(const QSet<QString> &ids) { m_model->setStaleIds(ids); }
void CampaignEntityTable::setLoading(bool loading) { m_view->setLoading(loading); }
void CampaignEntityTable::setMetricsLoading(bool loading) { m_model->setMetricsLoading(loading); }
void CampaignEntityTable::setEmptyMessage(const QString &message) { m_view->setEmptyMessage(message); }

const CampaignSortState &CampaignEntityTable::sortState() const
{
    return m_model->sortState();
}

void CampaignEntityTable::sortBy(const CampaignSort &key)
{
    m_model->sortBy(key);
    // Read back from the model after the change, so listeners get the direction along with the
    // key.
    emit sortChanged(m_model->sortState());
}

int CampaignEntityTable::shownCount() const
{
    return m_model->shownCount();
}

CampaignEntityRow CampaignEntityTable::shownRow(int index) const
{
    return m_model->shownRow(index);
}
