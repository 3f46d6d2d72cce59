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

    connect(m_view->header(), &CampaignTableHeader::selectAllClicked, this,
            [this] { emit selectionChangeRequested(m_model->selectionAfterSelectAll()); });
    connect(m_view->header(), &CampaignTableHeader::sortClicked, this, &CampaignEntityTable::sortBy);
    connect(m_view, &CampaignTableView::rowCheckClicked, this, [this](int row) {
        emit selectionChangeRequested(m_model->selectionAfterToggling(m_model->shownRow(row).id));
    });
    connect(m_view, &CampaignTableView::rowOpened, this, [this](int row) { emit openRequested(m_model->shownRowWithMetrics(row)); });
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
void CampaignEntityTable::setSelectedIds(const QSet<QString> &ids) { m_model->setSelectedIds(ids); }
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
    emit sortChanged(m_model->sortState());
}

int CampaignEntityTable::shownCount() const
{
    return m_model->shownCount();
}

const CampaignEntityRow &CampaignEntityTable::shownRow(int index) const
{
    return m_model->shownRow(index);
}
