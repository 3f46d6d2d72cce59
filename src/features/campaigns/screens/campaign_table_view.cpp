#include "src/features/campaigns/screens/campaign_table_view.h"

#include "src/design/brisko_type.h"
#include "src/design/icon_font.h"
#include "src/features/campaigns/screens/campaign_table_delegate.h"
#include "src/features/campaigns/screens/campaign_table_model.h"
#include "src/widgets/ds/campaign_control_paint.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/brisko_empty_state.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

namespace {
constexpr int kHeaderHeight = 34;
constexpr int kFooterHeight = 38;
constexpr int kRowHeight = 48;
constexpr int kCheckSlot = 32;
constexpr int kSwitchSlot = 40;
constexpr int kDeliveryWidth = 132;
constexpr int kSidePadding = 12;
constexpr int kNameMinimum = 280;
constexpr int kMetricInset = 8;
constexpr int kPlaceholderRows = 6;

int fixedWidth(CampaignEntityLevel level)
{
    int sum = kCheckSlot + kSwitchSlot + kDeliveryWidth + 2 * kSidePadding;
    for (CampaignColumn c : columnsForLevel(level))
        sum += columnWidth(c);
    return sum;
}

// The box a head or footer figure is right-aligned in: the column less the gap to the next one
// (and the side padding after the last).
QRect figureBox(const QRect &section, bool last)
{
    return section.adjusted(0, 0, -(kMetricInset + (last ? kSidePadding : 0)), 0);
}

// Paints the totals under the rows; scrolls sideways with them.
class CampaignTableFooter : public QWidget {
public:
    explicit CampaignTableFooter(CampaignTableView *view) : QWidget(view), m_view(view) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CampaignPalette palette = CampaignPalette::of(this);
        const CampaignTableModel *model = m_view->tableModel();
        QPainter p(this);
        p.fillRect(rect(), palette.surface());
        p.fillRect(QRect(0, 0, width(), 1), palette.hairline());
        const QHeaderView *head = m_view->horizontalHeader();
        const int offset = -m_view->horizontalScrollBar()->value();
        // 72 under the check box and switch slots, the label over the name column, 132 under
        // the delivery column, then each figure at its column.
        const QRect name(head->sectionPosition(CampaignTableModel::NameColumn) + offset, 0,
                         head->sectionSize(CampaignTableModel::NameColumn), height());
        p.setFont(BriskoType::sans(600, 12).font());
        p.setPen(palette.muted());
        p.drawText(name.adjusted(0, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   footerLabel(model->level(), model->shownCount()));
        p.setFont(BriskoType::mono(12).font());
        p.setPen(palette.ink());
        const int last = model->columnCount() - 1;
        for (int c = CampaignTableModel::FirstMetricColumn; c <= last; ++c) {
            const QRect section(head->sectionPosition(c) + offset, 0, head->sectionSize(c), height());
            const QString text = footerText(*model->metricColumn(c), model->totals());
            p.drawText(figureBox(section, c == last), Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }

private:
    CampaignTableView *m_view;
};
} // namespace

int campaignTableMinimumWidth(CampaignEntityLevel level)
{
    return fixedWidth(level) + kNameMinimum;
}

QList<int> campaignTableColumnWidths(CampaignEntityLevel level, int availableWidth)
{
    const QList<CampaignColumn> &metrics = columnsForLevel(level);
    QList<int> widths{kSidePadding + kCheckSlot, kSwitchSlot,
                      qMax(kNameMinimum, availableWidth - fixedWidth(level)), kDeliveryWidth};
    for (CampaignColumn c : metrics)
        widths << columnWidth(c);
    widths.last() += kSidePadding;
    return widths;
}

// ---- header -------------------------------------------------------------------------------

CampaignTableHeader::CampaignTableHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Fixed);
    setMinimumSectionSize(0);
    setFixedHeight(kHeaderHeight);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

CampaignTableModel *CampaignTableHeader::tableModel() const
{
    return static_cast<CampaignTableModel *>(model());
}

QSize CampaignTableHeader::sizeHint() const
{
    return {QHeaderView::sizeHint().width(), kHeaderHeight};
}

std::optional<CampaignSort> CampaignTableHeader::keyOf(int logicalIndex) const
{
    switch (logicalIndex) {
    case CampaignTableModel::CheckColumn:
    case CampaignTableModel::ToggleColumn: return std::nullopt;
    case CampaignTableModel::NameColumn: return SortByName{};
    case CampaignTableModel::DeliveryColumn: return SortByStatus{};
    default:
        if (const auto column = tableModel()->metricColumn(logicalIndex))
            return SortByColumn{*column};
        return std::nullopt;
    }
}

void CampaignTableHeader::paintEvent(QPaintEvent *event)
{
    {
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), CampaignPalette::of(this).surface());
    }
    QHeaderView::paintEvent(event);
    QPainter p(viewport());
    p.fillRect(QRect(0, height() - 1, viewport()->width(), 1), CampaignPalette::of(this).hairline());
}

void CampaignTableHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const CampaignTableModel *model = tableModel();
    if (!model)
        return;
    const CampaignPalette palette = CampaignPalette::of(this);
    QPainter &p = *painter;
    p.save();
    if (logicalIndex == CampaignTableModel::CheckColumn) {
        const bool all = model->allShownSelected();
        const bool mixed = model->selectAllMixed();
        CampaignControlPaint::check(p, QRectF(rect.x() + kSidePadding, rect.center().y() - 6, 14, 14), palette,
                                    all || mixed ? 1 : 0, CampaignControlPaint::checkGlyph(all, mixed));
        p.restore();
        return;
    }
    const auto key = keyOf(logicalIndex);
    if (!key) {
        p.restore();
        return;
    }
    const CampaignSortState &sort = model->sortState();
    const bool active = sort.showsArrow(*key, model->level());
    const bool last = logicalIndex == model->columnCount() - 1;
    const bool figure = logicalIndex >= CampaignTableModel::FirstMetricColumn;
    const QString text = model->headerData(logicalIndex, Qt::Horizontal).toString();
    const QFont font = BriskoType::sans(600, 11.5).font();
    const QFontMetrics metrics(font);
    const int arrow = active ? 12 : 0;
    QRect box = figure ? figureBox(rect, last) : rect.adjusted(0, 0, -8, 0);
    const int textWidth = qMin(metrics.horizontalAdvance(text), qMax(0, box.width() - arrow));
    const int left = figure ? box.right() + 1 - textWidth - arrow : box.left();
    p.setFont(font);
    p.setPen(active || m_hovered == logicalIndex ? palette.ink() : palette.muted());
    p.setClipRect(rect);
    p.drawText(QRect(left, rect.top(), textWidth, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    if (active) {
        p.setFont(IconFont::font(11));
        p.drawText(QRect(left + textWidth + 2, rect.top(), 10, rect.height()), Qt::AlignCenter,
                   IconFont::glyph(sort.direction > 0 ? QStringLiteral("arrow-up") : QStringLiteral("arrow-down")));
    }
    p.restore();
}

void CampaignTableHeader::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // no drag, no resize: a click only sorts or selects
}

void CampaignTableHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void CampaignTableHeader::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int section = logicalIndexAt(event->position().toPoint());
    if (section == CampaignTableModel::CheckColumn)
        emit selectAllClicked();
    else if (const auto key = section >= 0 ? keyOf(section) : std::nullopt)
        emit sortClicked(*key);
}

void CampaignTableHeader::mouseMoveEvent(QMouseEvent *event)
{
    const int section = logicalIndexAt(event->position().toPoint());
    if (section != m_hovered) {
        m_hovered = section;
        viewport()->update();
    }
    setCursor(section == CampaignTableModel::ToggleColumn || section < 0 ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void CampaignTableHeader::leaveEvent(QEvent *event)
{
    m_hovered = -1;
    viewport()->update();
    QHeaderView::leaveEvent(event);
}

// ---- view ---------------------------------------------------------------------------------

CampaignTableView::CampaignTableView(CampaignTableModel *model, QWidget *parent)
    : QTableView(parent)
    , m_model(model)
    , m_header(new CampaignTableHeader(this))
    , m_delegate(new CampaignTableDelegate(this))
    , m_footer(new CampaignTableFooter(this))
    , m_shimmer(new QVariantAnimation(this))
{
    setHorizontalHeader(m_header);
    setModel(model);
    setItemDelegate(m_delegate);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    setShowGrid(false);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(kRowHeight / 2);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_Hover, false);

    m_shimmer->setStartValue(0.0);
    m_shimmer->setEndValue(1.0);
    m_shimmer->setDuration(1300);
    m_shimmer->setLoopCount(-1);
    connect(m_shimmer, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toReal();
        viewport()->update();
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnWidths();
        m_hoverRow = -1;
        updateGeometries();
        m_footer->update();
        m_header->viewport()->update();
    });
    connect(m_model, &QAbstractItemModel::dataChanged, m_footer, qOverload<>(&QWidget::update));
    connect(m_model, &QAbstractItemModel::headerDataChanged, m_header->viewport(), qOverload<>(&QWidget::update));
    ds::repaintOnThemeChange(this);
    applyColumnWidths();
}

void CampaignTableView::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    refreshShimmer();
    updateGeometries();
    viewport()->update();
}

void CampaignTableView::setEmptyMessage(const QString &message)
{
    if (message == m_emptyMessage)
        return;
    m_emptyMessage = message;
    viewport()->update();
}

bool CampaignTableView::footerShown() const
{
    return !m_loading && m_model->shownCount() > 0;
}

void CampaignTableView::refreshShimmer()
{
    if (m_loading && isVisible())
        m_shimmer->start();
    else
        m_shimmer->stop();
}

void CampaignTableView::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::StyleChange) {
        m_delegate->refreshFonts();
        viewport()->update();
    }
}

void CampaignTableView::applyColumnWidths()
{
    const QList<int> widths = campaignTableColumnWidths(m_model->level(), viewport()->width());
    for (int c = 0; c < widths.size() && c < m_model->columnCount(); ++c) {
        if (m_header->sectionSize(c) != widths[c])
            m_header->resizeSection(c, widths[c]);
    }
}

void CampaignTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    applyColumnWidths();
    refreshShimmer();
}

void CampaignTableView::updateGeometries()
{
    QTableView::updateGeometries();
    const bool footer = footerShown();
    const int bottom = footer ? kFooterHeight : 0;
    if (viewportMargins().bottom() != bottom)
        setViewportMargins(viewportMargins().left(), viewportMargins().top(), 0, bottom);
    m_footer->setVisible(footer);
    const QRect vp = viewport()->geometry();
    m_footer->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), kFooterHeight);
    // Loading rows do not scroll.
    verticalScrollBar()->setEnabled(!m_loading);
}

CampaignTableView::HoverPart CampaignTableView::partAt(const QPoint &pos, int *row) const
{
    const QModelIndex index = indexAt(pos);
    *row = index.isValid() ? index.row() : -1;
    if (!index.isValid() || m_loading)
        return HoverPart::none;
    if (index.column() == CampaignTableModel::NameColumn) {
        const QString id = index.data(CampaignTableModel::RowIdRole).toString();
        if (m_model->childCount(id) > 0) {
            const auto layout = m_delegate->nameLayout(visualRect(index), index);
            if (layout.name.contains(pos) || layout.childLink.contains(pos))
                return HoverPart::drill;
        }
    }
    return HoverPart::row;
}

void CampaignTableView::setHover(int row, HoverPart part)
{
    if (row == m_hoverRow && part == m_hoverPart)
        return;
    const int previous = m_hoverRow;
    m_hoverRow = row;
    m_hoverPart = part;
    const auto repaintRow = [this](int r) {
        if (r >= 0 && r < m_model->rowCount())
            viewport()->update(QRect(0, rowViewportPosition(r), viewport()->width(), rowHeight(r)));
    };
    repaintRow(previous);
    repaintRow(row);
}

void CampaignTableView::mouseMoveEvent(QMouseEvent *event)
{
    int row = -1;
    const HoverPart part = partAt(event->position().toPoint(), &row);
    setHover(row, part);
    const QModelIndex index = indexAt(event->position().toPoint());
    Qt::CursorShape cursor = Qt::ArrowCursor;
    if (index.isValid() && !m_loading) {
        cursor = Qt::PointingHandCursor;
        if (index.column() == CampaignTableModel::ToggleColumn && !index.data(CampaignTableModel::ToggleEnabledRole).toBool())
            cursor = Qt::ForbiddenCursor;
        else if (index.column() == CampaignTableModel::NameColumn && part != HoverPart::drill)
            cursor = Qt::PointingHandCursor;
    }
    viewport()->setCursor(cursor);
}

void CampaignTableView::leaveEvent(QEvent *event)
{
    setHover(-1, HoverPart::none);
    QTableView::leaveEvent(event);
}

void CampaignTableView::mousePressEvent(QMouseEvent *event)
{
    event->accept(); // the table keeps no current item and no item selection of its own
}

void CampaignTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void CampaignTableView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_loading)
        return;
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return;
    int row = -1;
    switch (index.column()) {
    case CampaignTableModel::CheckColumn:
        emit rowCheckClicked(index.row());
        return;
    case CampaignTableModel::ToggleColumn:
        if (index.data(CampaignTableModel::ToggleEnabledRole).toBool())
            emit rowToggled(index.row(), !index.data(CampaignTableModel::ToggleOnRole).toBool());
        return;
    case CampaignTableModel::NameColumn:
        if (partAt(pos, &row) == HoverPart::drill) {
            emit rowDrilled(index.row());
            return;
        }
        break;
    default:
        break;
    }
    emit rowOpened(index.row());
}

void CampaignTableView::paintEvent(QPaintEvent *event)
{
    {
        QPainter p(viewport());
        p.fillRect(event->rect(), CampaignPalette::of(this).surface());
        if (m_loading) {
            paintLoading(p);
            return;
        }
        if (m_model->shownCount() == 0) {
            paintEmpty(p);
            return;
        }
    }
    QTableView::paintEvent(event);
}

void CampaignTableView::paintLoading(QPainter &p) const
{
    // Six rows that do not scroll: bars for the check box, the switch, the logo, a shimmering
    // name with a plain line under it, and a figure per column.
    static constexpr qreal kNameFractions[] = {0.62, 0.48, 0.7, 0.55, 0.4, 0.66};
    static constexpr int kFigureWidths[] = {28, 36, 44, 32};
    const CampaignPalette palette = CampaignPalette::of(this);
    const int offset = -horizontalScrollBar()->value();
    const auto x = [&](int column) { return m_header->sectionPosition(column) + offset; };
    const int last = m_model->columnCount() - 1;
    for (int i = 0; i < kPlaceholderRows; ++i) {
        const int top = i * kRowHeight;
        const qreal mid = top + kRowHeight / 2.0;
        p.fillRect(QRect(0, top + kRowHeight - 1, viewport()->width(), 1), palette.softDivider());
        paintCampaignPlaceholder(p, QRectF(x(0) + kSidePadding, mid - 7, 14, 14), palette);
        paintCampaignPlaceholder(p, QRectF(x(1) + 7, mid - 7, 24, 14), palette);
        paintCampaignPlaceholder(p, QRectF(x(2), mid - 8, 16, 16), palette);
        const qreal nameWidth = (m_header->sectionSize(2) - 26 - 12) * kNameFractions[i % 6];
        const QRectF name(x(2) + 26, mid - 10, nameWidth, 10);
        const auto [from, to] = BriskoSkeleton::gradientSpan(m_phase, name.width());
        QLinearGradient shimmer(QPointF(name.left() + from, 0), QPointF(name.left() + to, 0));
        shimmer.setColorAt(0, palette.track());
        shimmer.setColorAt(0.25, palette.track());
        shimmer.setColorAt(0.5, palette.hairline());
        shimmer.setColorAt(0.75, palette.track());
        shimmer.setColorAt(1, palette.track());
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(shimmer);
        p.drawRoundedRect(name, 3, 3);
        p.restore();
        paintCampaignPlaceholder(p, QRectF(name.left(), name.bottom() + 5, nameWidth * 0.4, 8), palette);
        for (int c = CampaignTableModel::FirstMetricColumn; c <= last; ++c) {
            const int j = c - CampaignTableModel::FirstMetricColumn;
            const QRect box = figureBox(QRect(x(c), top, m_header->sectionSize(c), kRowHeight), c == last);
            const int w = kFigureWidths[(i + j) % 4];
            paintCampaignPlaceholder(p, QRectF(box.right() + 1 - w, mid - 5, w, 10), palette);
        }
    }
}

void CampaignTableView::paintEmpty(QPainter &p) const
{
    const CampaignPalette palette = CampaignPalette::of(this);
    const QRect area = viewport()->rect().adjusted(24, 64, -24, 0);
    const QFont title = BriskoType::sans(700, 15).font();
    const QFont body = BriskoType::sans(400, 13).font();
    const int titleHeight = QFontMetrics(title).height();
    p.setFont(title);
    p.setPen(palette.ink());
    p.drawText(QRect(area.left(), area.top(), area.width(), titleHeight), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("Nothing to show here"));
    p.setFont(body);
    p.setPen(palette.muted());
    p.drawText(QRect(area.left(), area.top() + titleHeight + 6, area.width(), area.height() - titleHeight - 6),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_emptyMessage);
}
