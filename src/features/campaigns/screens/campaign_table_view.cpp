/*
 * Lays out, paints and drives the campaign table: a head that sorts and selects, rows of fixed
 * height and a totals strip under them. The model holds the rows, the sort and the selection;
 * mouse and keys are turned into signals here, and the new state comes back through the model's
 * own signals. The keyboard is either on a row, kept by m_cursor, or on a head, kept by
 * m_headCursor, where -1 means the rows have it. Column widths follow the level and the viewport's
 * width, and are put on again after each model reset and resize. While m_loading is set,
 * placeholders replace the rows, and clicks on them do nothing.
 */
#include "src/features/campaigns/screens/campaign_table_view.h"

#include "src/design/brisko_type.h"
#include "src/design/icon_font.h"
#include "src/features/campaigns/screens/campaign_table_delegate.h"
#include "src/features/campaigns/screens/campaign_table_model.h"
#include "src/widgets/ds/campaign_control_paint.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/brisko_empty_state.h"
#include "src/widgets/ds/item_keys.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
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

// The width of everything but the name column, both side paddings included: 32 + 40 + 132 + 24 =
// 228 pixels before the level's metric columns.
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
    // A figure ends 8 pixels before its section does, and 20 before in the last one. The last
    // section is 12 pixels wider than its column, so its figures have the same room as the others.
    return section.adjusted(0, 0, -(kMetricInset + (last ? kSidePadding : 0)), 0);
}

// Paints the totals under the rows; scrolls sideways with them.
class CampaignTableFooter : public QWidget {
public:
    // A child of the view and not of its viewport: it stands in the bottom margin that
    // updateGeometries keeps free, and does not move when the rows scroll.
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
        // Section positions count from the start of the columns, whatever the scroll. With the bar
        // at 50, the name section at 84 (12 + 32 + 40) is drawn from 34.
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
        // Starting at the first metric column is what allows metricColumn to be dereferenced
        // below: it gives nothing for the four columns before.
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

// The name column takes what the others leave, but never less than its minimum; past that point
// the table scrolls sideways. With 500 pixels of metric columns and 1000 available, 272 would be
// left, so the name gets 280 and the widths add up to 1008.
QList<int> campaignTableColumnWidths(CampaignEntityLevel level, int availableWidth)
{
    const QList<CampaignColumn> &metrics = columnsForLevel(level);
    QList<int> widths{kSidePadding + kCheckSlot, kSwitchSlot,
                      qMax(kNameMinimum, availableWidth - fixedWidth(level)), kDeliveryWidth};
    for (CampaignColumn c : metrics)
        widths << columnWidth(c);
    // The right side padding belongs to the last section, as the left one does to the first, so
    // that the sections add up to fixedWidth plus the name.
    widths.last() += kSidePadding;
    return widths;
}

// ---- header -------------------------------------------------------------------------------

CampaignTableHeader::CampaignTableHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    // The base class's clicking, moving and resizing are off because the mouse handlers below
    // decide what a click does, and the widths come from applyColumnWidths alone.
    setSectionsClickable(false);
    setSectionsMovable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Fixed);
    // Without this the style's own minimum could widen a narrow section, and the widths would no
    // longer add up.
    setMinimumSectionSize(0);
    setFixedHeight(kHeaderHeight);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

// The cast is unchecked, so the header may only serve a CampaignTableModel. It gives null until a
// model is set, which sortedSection and paintSection test for.
CampaignTableModel *CampaignTableHeader::tableModel() const
{
    return static_cast<CampaignTableModel *>(model());
}

QSize CampaignTableHeader::sizeHint() const
{
    // The table view sets its top margin by this hint, so the height must agree with the fixed
    // one.
    return {QHeaderView::sizeHint().width(), kHeaderHeight};
}

// What a click on a section sorts by; nothing for the check box, the switch and an index the model
// has no metric for. Painting, hit testing and keyboard moves all ask here, so they agree on which
// heads can sort.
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

bool CampaignTableHeader::isActionable(int logicalIndex) const
{
    // The check box has no sort key but still acts, as select-all. The test for a negative index
    // comes before keyOf, because logicalIndexAt gives -1 beyond the last section.
    return logicalIndex == CampaignTableModel::CheckColumn || (logicalIndex >= 0 && keyOf(logicalIndex));
}

// Mouse releases and the Enter and Space keys both end here, so they do the same. It only emits:
// the arrow moves once the model's sort state has changed.
void CampaignTableHeader::activate(int logicalIndex)
{
    if (logicalIndex == CampaignTableModel::CheckColumn)
        emit selectAllClicked();
    else if (const auto key = logicalIndex >= 0 ? keyOf(logicalIndex) : std::nullopt)
        emit sortClicked(*key);
}

// Where the keyboard lands when it enters the heads: the section that shows the arrow, or the name
// when no column of this level shows one.
int CampaignTableHeader::sortedSection() const
{
    const CampaignTableModel *model = tableModel();
    for (int section = 0; model && section < model->columnCount(); ++section) {
        const auto key = keyOf(section);
        if (key && model->sortState().showsArrow(*key, model->level()))
            return section;
    }
    return CampaignTableModel::NameColumn;
}

void CampaignTableHeader::setKeyboardSection(int logicalIndex)
{
    if (logicalIndex == m_keyboardSection)
        return;
    m_keyboardSection = logicalIndex;
    viewport()->update();
}

void CampaignTableHeader::paintEvent(QPaintEvent *event)
{
    {
        // This painter must end before the base class paints, because a widget takes one active
        // painter at a time; hence the block around it.
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), CampaignPalette::of(this).surface());
    }
    QHeaderView::paintEvent(event);
    QPainter p(viewport());
    // Drawn after the sections, so that none of them covers the line.
    p.fillRect(QRect(0, height() - 1, viewport()->width(), 1), CampaignPalette::of(this).hairline());
    // The keyboard focus is the table's and not the header's, so the parent is asked. That is also
    // why the view repaints this viewport when its focus comes or goes.
    if (m_keyboardSection >= 0 && parentWidget() && parentWidget()->hasFocus()) {
        const QRect section(sectionViewportPosition(m_keyboardSection), 0, sectionSize(m_keyboardSection), height());
        // A text column's label starts at the section's left edge: the ring stands clear of its
        // first letter, in the gap before it.
        const bool textLabel = m_keyboardSection > CampaignTableModel::CheckColumn
            && m_keyboardSection < CampaignTableModel::FirstMetricColumn;
        QRectF ring = QRectF(section).adjusted(textLabel ? -7 : 2, 4, -2, -4);
        // Only the left edge moves: a name section scrolled to 0 would start its ring at -7, out
        // of sight, and starts at 1 instead.
        ring.setLeft(std::max<qreal>(ring.left(), 1));
        item_keys::paintFocusRing(p, ring, 6, this);
    }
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
        // QRect::center rounds down: in a head 34 pixels high it is 16, so the box runs from 10 to
        // 24 with 10 pixels free on either side. A mixed state fills the box like a full one, and
        // the glyph tells them apart.
        CampaignControlPaint::check(p, QRectF(rect.x() + kSidePadding, rect.center().y() - 6, 14, 14), palette,
                                    all || mixed ? 1 : 0, CampaignControlPaint::checkGlyph(all, mixed));
        p.restore();
        return;
    }
    const auto key = keyOf(logicalIndex);
    // The switch column has no key and its head stays blank. Each early return restores the
    // painter, which the base class goes on using for the next section.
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
    // Room for the arrow: a gap of 2 pixels and a glyph box of 10. It is taken off before the
    // label is measured, so a long label is cut short and the arrow stays whole.
    const int arrow = active ? 12 : 0;
    QRect box = figure ? figureBox(rect, last) : rect.adjusted(0, 0, -8, 0);
    const int textWidth = qMin(metrics.horizontalAdvance(text), qMax(0, box.width() - arrow));
    // QRect::right is the last pixel inside, hence the + 1. In a box from 0 to 99, a label of 40
    // with an arrow starts at 48 and ends at 88, and the arrow fills 90 to 100, flush with the
    // figures below.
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
    // A double click counts as two clicks, one for each release.
    event->accept();
}

void CampaignTableHeader::mouseReleaseEvent(QMouseEvent *event)
{
    // The head under the pointer at the release is the one that acts.
    if (event->button() == Qt::LeftButton)
        activate(logicalIndexAt(event->position().toPoint()));
}

void CampaignTableHeader::mouseMoveEvent(QMouseEvent *event)
{
    const int section = logicalIndexAt(event->position().toPoint());
    // The whole head is repainted, since both the section left and the one entered change colour,
    // but only when the pointer crosses into another.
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
    // The header goes in before the model, so that setModel hands the model to it too. Widths can
    // be set only after that, when the sections exist.
    setHorizontalHeader(m_header);
    setModel(model);
    setItemDelegate(m_delegate);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The minimum and the default are both 48 so that no style makes rows taller; paintLoading
    // places its bars by the same height, and rows do not jump when they arrive.
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    setShowGrid(false);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table; the view never scrolls on its own to a current cell.
    setTabKeyNavigation(false);
    setAutoScroll(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(kRowHeight / 2);
    setMouseTracking(true);
    // Without tracking, move events come only while a button is down, and the hover and the cursor
    // shape would not follow the pointer.
    viewport()->setMouseTracking(true);
    // paintEvent fills the background itself in the palette's surface colour.
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_Hover, false);

    m_shimmer->setStartValue(0.0);
    m_shimmer->setEndValue(1.0);
    m_shimmer->setDuration(1300);
    // Runs until stopped, passing from 0 to 1 every 1.3 seconds; refreshShimmer stops it when
    // nothing is loading, because each step repaints the viewport.
    m_shimmer->setLoopCount(-1);
    connect(m_shimmer, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toReal();
        viewport()->update();
    });
    // The footer reads the scroll bar as it paints and is not moved by the view, so each sideways
    // step has to repaint it.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));
    // Connected after setModel, so the view and the header have taken in the reset, and another
    // level's columns, before their widths are set. The hovered row is forgotten because its
    // number may now mean another row.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnWidths();
        m_hoverRow = -1;
        updateGeometries();
        m_footer->update();
        m_header->viewport()->update();
    });
    // Totals and labels may change without a reset, and the footer is no part of what the view
    // repaints for a changed cell.
    connect(m_model, &QAbstractItemModel::dataChanged, m_footer, qOverload<>(&QWidget::update));
    connect(m_model, &QAbstractItemModel::headerDataChanged, m_header->viewport(), qOverload<>(&QWidget::update));
    connect(m_model, &CampaignTableModel::shownRowsChanged, this, &CampaignTableView::rowsReset);
    ds::repaintOnThemeChange(this);
    applyColumnWidths();

    // The cursor owns the keyboard's row and reaches the table only through these functions. It is
    // told of no rows while loading, when the model may still hold some that are not drawn.
    m_cursor = new item_keys::ListCursor(
        this, {.count = [this] { return m_loading ? 0 : m_model->rowCount(); },
               .key = [this](int row) { return m_model->shownId(row); },
               .rowRect = [this](int row) { return rowRect(row); },
               .start = [this] {
                   // The open row, where the inspector shows one.
                   const std::optional<QString> &open = m_model->openRowId();
                   return open ? shownRowOf(*open) : -1;
               },
               .activate = [this](int row) { emit rowOpened(row, true); },
               .toggle = [this](int row) { emit rowCheckClicked(row); },
               .expand = [this](int row, bool open) {
                   // Closing asks for the level above whatever the row is; opening drills only
                   // into a row with children, as the link in the name cell does.
                   if (!open)
                       emit levelUpRequested();
                   else if (m_model->childCount(m_model->shownId(row)) > 0)
                       emit rowDrilled(row);
               },
               .extend = [this](int anchor, int current) { emit rowsExtended(anchor, current); },
               .moved = [this](int) { followCurrent(); },
               .repaintRow = [this](int row) { repaintRow(row); }});
    // After the cursor's filter: the heads and the table's own keys come first.
    installEventFilter(this);
}

CampaignTableView::~CampaignTableView() = default;

int CampaignTableView::currentRow() const
{
    return m_cursor->current();
}

// At most one ring is drawn: the row keeps its place while the keyboard is on the heads, but shows
// no ring.
int CampaignTableView::ringRow() const
{
    return m_headCursor < 0 ? m_cursor->ringRow() : -1;
}

void CampaignTableView::setCurrentRowId(const QString &id)
{
    // An empty id, or one the search has hidden, falls back to the first row.
    m_cursor->setCurrent(id.isEmpty() ? 0 : std::max(0, shownRowOf(id)));
    followCurrent();
}

// Walks the shown rows in order and gives -1 for an id not among them, which callers must handle
// before using it as a row.
int CampaignTableView::shownRowOf(const QString &id) const
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->shownId(row) == id)
            return row;
    return -1;
}

QRect CampaignTableView::rowRect(int row) const
{
    return {0, rowViewportPosition(row), viewport()->width(), rowHeight(row)};
}

// Takes any number, so callers may pass -1 for no row, or a row that has gone since.
void CampaignTableView::repaintRow(int row)
{
    if (row >= 0 && row < m_model->rowCount())
        viewport()->update(rowRect(row));
}

// The view's current index follows the keyboard's row, so that assistive tools read the row.
void CampaignTableView::followCurrent()
{
    const int row = m_cursor->current();
    const QModelIndex index = row >= 0 ? m_model->index(row, CampaignTableModel::NameColumn) : QModelIndex();
    // NoUpdate moves the current index without selecting anything. The comparison avoids
    // announcing the same row again, and without a row the index becomes invalid.
    if (index != currentIndex())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void CampaignTableView::rowsReset()
{
    // The cursor settles on a row first, since followCurrent reads it from there.
    m_cursor->rowsChanged();
    followCurrent();
    // Another level has other heads.
    if (m_headCursor >= m_model->columnCount())
        moveToHead(m_header->sortedSection());
}

bool CampaignTableView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Returning true ends the key here. What neither function takes goes on to the cursor's
        // filter, which Qt calls later because it was installed earlier.
        if (m_headCursor >= 0 ? headKey(key) : rowKey(key))
            return true;
    }
    return QTableView::eventFilter(watched, event);
}

// The table's keys beside the cursor's: Up from the first row onto the heads, Backspace up a
// level, P for the switch, Ctrl+A for every row.
bool CampaignTableView::rowKey(const QKeyEvent *event)
{
    // Keys of the number pad carry this modifier, as do the arrow keys on macOS; without removing
    // it they would not count as plain.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int row = m_cursor->current();
    if (modifiers == Qt::ControlModifier && event->key() == Qt::Key_A) {
        // A repeat or an empty table emits nothing, but the key is still taken, so the item view's
        // own select-all does not see it.
        if (!event->isAutoRepeat() && m_model->rowCount() > 0)
            emit selectAllRequested();
        return true;
    }
    if (modifiers != Qt::NoModifier)
        return false;
    switch (event->key()) {
    case Qt::Key_Up:
        // From the second row down the cursor moves up as usual. On the first row, or with no row
        // at all, Up leads to the heads.
        if (row > 0)
            return false;
        moveToHead(m_header->sortedSection());
        return true;
    case Qt::Key_Backspace:
        if (!event->isAutoRepeat())
            emit levelUpRequested();
        return true;
    case Qt::Key_P:
        // A held key must not flip the switch back and forth.
        if (!event->isAutoRepeat() && row >= 0)
            flipSwitch(row);
        return true;
    default:
        return false;
    }
}

bool CampaignTableView::headKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool plain = modifiers == Qt::NoModifier;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End: {
        // Taken even with a modifier, so that the row behind does not react while the ring is on a
        // head.
        if (!plain)
            return true;
        QList<int> heads;
        for (int section = 0; section < m_model->columnCount(); ++section) {
            if (m_header->isActionable(section))
                heads << section;
        }
        // Counts among the heads that act and not among sections: the switch (1) is left out, so
        // the name (2) is at 1 and the delivery (3) at 2. A head not in the list counts as the
        // first.
        const int at = std::max(0, int(heads.indexOf(m_headCursor)));
        // Should the new place fall outside the list, the keyboard stays on its present head.
        moveToHead(heads.value(item_keys::moveCursor(at, int(heads.size()), int(heads.size()), key), m_headCursor));
        return true;
    }
    case Qt::Key_Down:
        if (plain)
            leaveHeads(true);
        return true;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (plain && !event->isAutoRepeat())
            m_header->activate(m_headCursor);
        // A repeat is swallowed so that holding Enter does not keep reversing the sort; with a
        // modifier the key is left to others.
        return plain;
    default:
        return false;
    }
}

void CampaignTableView::moveToHead(int section)
{
    // Tested before m_headCursor changes: only a move from the rows takes a ring off a row.
    if (m_headCursor < 0)
        repaintRow(m_cursor->current()); // its ring goes
    m_headCursor = section;
    m_header->setKeyboardSection(section);
    revealColumn(section);
}

// A narrow table scrolls sideways to show the column.
void CampaignTableView::revealColumn(int section)
{
    QScrollBar *bar = horizontalScrollBar();
    const int left = columnViewportPosition(section);
    const int right = left + columnWidth(section);
    // A column cut off on the left is brought to the left edge. One cut off on the right moves by
    // what is missing, but never past its own start: in a viewport of 600, a column from 550 to
    // 650 moves by 50, while one from 40 to 740 moves by 40 and not 140.
    if (left < 0)
        bar->setValue(bar->value() + left);
    else if (right > viewport()->width())
        bar->setValue(bar->value() + std::min(left, right - viewport()->width()));
}

void CampaignTableView::leaveHeads(bool reveal)
{
    // Cleared first, because ringRow gives no row while a head is set and the repaint below would
    // draw none.
    m_headCursor = -1;
    m_header->setKeyboardSection(-1);
    const int row = m_cursor->current();
    if (reveal) {
        // The rows are told apart by their names, and acted on by the tick box and the switch
        // before them: the row's start comes into view, the name whole where it fits.
        revealColumn(CampaignTableModel::NameColumn);
        // The check box comes second, so that it wins when both do not fit.
        revealColumn(CampaignTableModel::CheckColumn);
        if (row >= 0)
            m_cursor->setCurrent(row); // back in view after a sort
    }
    repaintRow(row);
}

void CampaignTableView::flipSwitch(int row)
{
    const QModelIndex toggle = m_model->index(row, CampaignTableModel::ToggleColumn);
    // Asks for the opposite of what the switch shows, pending state included. A switch that is off
    // limits explains itself by its tooltip, since the keyboard cannot hover over it.
    if (toggle.data(CampaignTableModel::ToggleEnabledRole).toBool())
        emit rowToggled(row, !toggle.data(CampaignTableModel::ToggleOnRole).toBool());
    else
        QToolTip::showText(viewport()->mapToGlobal(visualRect(toggle).bottomLeft()),
                           toggle.data(Qt::ToolTipRole).toString(), viewport(), visualRect(toggle));
}

// Only keys that both filters let through arrive here.
void CampaignTableView::keyPressEvent(QKeyEvent *event)
{
    // The item view's own keys (its current cell, type-to-find over every row) are not the
    // table's: what the table leaves goes on to the page.
    event->ignore();
}

void CampaignTableView::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // Without rows the keyboard has the heads to go to.
    if (m_cursor->current() < 0 && m_headCursor < 0 && !m_loading)
        moveToHead(m_header->sortedSection());
    followCurrent();
    m_header->viewport()->update();
}

void CampaignTableView::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    m_header->viewport()->update();
}

bool CampaignTableView::viewportEvent(QEvent *event)
{
    // The child link tells its key.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        int row = -1;
        // partAt finds no link while loading, so row is a valid row whenever this holds. Other
        // cells get their tooltips from the base class.
        if (partAt(help->pos(), &row) == HoverPart::drill) {
            const int children = m_model->childCount(m_model->shownId(row));
            QToolTip::showText(help->globalPos(),
                               QStringLiteral("Show its ") + childLinkText(m_model->level(), children) + QStringLiteral(" (Right arrow)"),
                               viewport());
            return true;
        }
    }
    return QTableView::viewportEvent(event);
}

void CampaignTableView::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    // Set before the calls below, because the shimmer and the footer's room both depend on it.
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

// Called on each resize as well, to catch the table becoming visible. Starting an animation that
// already runs does nothing, so the shimmer does not jump back.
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
        // The delegate refreshes its fonts before the rows are painted again.
        m_delegate->refreshFonts();
        viewport()->update();
    }
}

void CampaignTableView::applyColumnWidths()
{
    const QList<int> widths = campaignTableColumnWidths(m_model->level(), viewport()->width());
    for (int c = 0; c < widths.size() && c < m_model->columnCount(); ++c) {
        // Equal widths are skipped, since each section resize makes the view lay out and repaint
        // its columns.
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
    // The base class sets the margins for its own headers, so the footer's room has to be added
    // after it.
    QTableView::updateGeometries();
    const bool footer = footerShown();
    const int bottom = footer ? kFooterHeight : 0;
    // Setting margins resizes the viewport, which can lead back here; an unchanged margin is left
    // alone.
    if (viewportMargins().bottom() != bottom)
        setViewportMargins(viewportMargins().left(), viewportMargins().top(), 0, bottom);
    m_footer->setVisible(footer);
    // Read after the margins, when the viewport has already given up its bottom 38 pixels.
    // QRect::bottom is the last pixel inside, so the footer starts one below.
    const QRect vp = viewport()->geometry();
    m_footer->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), kFooterHeight);
    // Loading rows do not scroll.
    verticalScrollBar()->setEnabled(!m_loading);
}

// Also writes the row, or -1 when there is none, even while loading, when the part is none. The
// name counts as a link only where the row has children, and its place is asked of the delegate,
// which knows how the cell is laid out.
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
    // The old row is kept so that both it and the new one are repainted; either may be -1.
    const int previous = m_hoverRow;
    m_hoverRow = row;
    m_hoverPart = part;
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
        // The cursor shows before a click that the switch will not react.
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
    event->accept(); // the table keeps no item selection of its own: the page keeps it
}

void CampaignTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // As in the head, the second release acts as another click.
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
    // The keyboard goes on from the row clicked.
    if (m_headCursor >= 0)
        leaveHeads(false);
    // The keyboard's row is settled before any signal goes out, because whoever receives one may
    // change the rows.
    m_cursor->setCurrent(index.row(), false);
    followCurrent();
    int row = -1;
    switch (index.column()) {
    case CampaignTableModel::CheckColumn:
        emit rowCheckClicked(index.row());
        return;
    case CampaignTableModel::ToggleColumn:
        // Unlike the P key, a click on a disabled switch just ends here: hovering has its tooltip
        // already. Returning keeps a click meant for the switch from opening the row.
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
    // The false tells a click from the keyboard, whose activation passes true.
    emit rowOpened(index.row(), false);
}

void CampaignTableView::paintEvent(QPaintEvent *event)
{
    {
        QPainter p(viewport());
        // The painter ends with this block, before the base class opens its own on the viewport.
        // Loading is tested first, so an empty model shows placeholders and not the empty message.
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
    // The keyboard's row: the kit's ring round the whole row, inside its 48 pixels.
    if (const int row = ringRow(); row >= 0) {
        const int last = m_model->columnCount() - 1;
        const int left = columnViewportPosition(0);
        // Runs from the first column to the end of the last, so it scrolls sideways with the row
        // and may reach beyond the viewport.
        const QRect ring(left, rowViewportPosition(row), columnViewportPosition(last) + columnWidth(last) - left, rowHeight(row));
        if (event->rect().intersects(ring)) {
            QPainter p(viewport());
            item_keys::paintFocusRing(p, QRectF(ring).adjusted(2, 2, -2, -2), 6, this);
        }
    }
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
        // The name starts 26 pixels in, after the logo's 16 and a gap of 10, and leaves 12 free at
        // the end. In a section of 280 that makes 242, and the first row's bar is 0.62 of it,
        // about 150.
        const qreal nameWidth = (m_header->sectionSize(2) - 26 - 12) * kNameFractions[i % 6];
        const QRectF name(x(2) + 26, mid - 10, nameWidth, 10);
        const auto [from, to] = BriskoSkeleton::gradientSpan(m_phase, name.width());
        // Beyond its ends a gradient goes on in its end colours. Both are the track colour, so
        // only the band in the middle stands out as the phase moves it along.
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
            // Shifts by one per row, so that the bars do not form even columns: the first row
            // starts 28, 36, 44, 32 and the second 36, 44, 32, 28.
            const int w = kFigureWidths[(i + j) % 4];
            // Right-aligned in the same box as the footer's figures.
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
    // The message starts 6 pixels below the title. The height loses the same amount, so a long
    // text wraps within the viewport's bottom edge.
    p.drawText(QRect(area.left(), area.top() + titleHeight + 6, area.width(), area.height() - titleHeight - 6),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_emptyMessage);
}
