/*
 * Shows how well six areas of knowledge are covered, as one painted strip of six cells that also
 * works as a filter. The free functions sort a card into an area and turn a count into a level and
 * a text. The owner passes counts and selection to setState(); mouse and keyboard both go through
 * selectCell(), which only reports the wish to the callback, so the highlight changes when the
 * owner calls setState() again. Hover and selection feed one animated tint per cell, which
 * paintEvent turns into the background.
 */
#include "src/features/knowledge/widgets/knowledge_health_strip.h"

#include "src/design/brisko_type.h"
#include "src/features/knowledge/models/knowledge_card.h"
#include "src/widgets/ds/campaign_palette.h"
#include "src/widgets/ds/ds_animation.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/item_keys.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

QString dimensionLabel(KnowledgeHealthDimension dimension)
{
    switch (dimension) {
    case KnowledgeHealthDimension::brand: return QStringLiteral("Brand & voice");
    case KnowledgeHealthDimension::business: return QStringLiteral("ICP & offers");
    case KnowledgeHealthDimension::constraints: return QStringLiteral("Hard constraints");
    case KnowledgeHealthDimension::learnings: return QStringLiteral("Marketing learnings");
    case KnowledgeHealthDimension::seasonality: return QStringLiteral("Seasonality");
    // The last enumerator leaves the switch for the return below, so every path returns a value
    // without a default case that would silence compiler warnings about new enumerators.
    case KnowledgeHealthDimension::decisions: break;
    }
    return QStringLiteral("Past decisions");
}

KnowledgeHealthDimension dimensionOf(const KnowledgeCard &card)
{
    // The pin wins over the category: a pinned brand card counts as a constraint and not as brand,
    // so each card falls into exactly one area.
    if (card.pinned)
        return KnowledgeHealthDimension::constraints;
    switch (card.category) {
    case KnowledgeCategory::brand: return KnowledgeHealthDimension::brand;
    case KnowledgeCategory::business: return KnowledgeHealthDimension::business;
    case KnowledgeCategory::marketingLearning:
    case KnowledgeCategory::crossPlatform: return KnowledgeHealthDimension::learnings;
    case KnowledgeCategory::seasonality: return KnowledgeHealthDimension::seasonality;
    case KnowledgeCategory::historicalDecision: break;
    }
    return KnowledgeHealthDimension::decisions;
}

const QList<KnowledgeHealthDimension> &allHealthDimensions()
{
    // This order is the cell order, and counts given to setState() must follow it. It must also
    // match the enum's numbers, because cellTint() compares a cell index with the selected value's
    // number.
    static const QList<KnowledgeHealthDimension> all{
        KnowledgeHealthDimension::brand,     KnowledgeHealthDimension::business,    KnowledgeHealthDimension::constraints,
        KnowledgeHealthDimension::learnings, KnowledgeHealthDimension::seasonality, KnowledgeHealthDimension::decisions};
    return all;
}

HealthLevel healthLevel(int count)
{
    return count <= 0 ? HealthLevel::missing : count == 1 ? HealthLevel::thin : HealthLevel::covered;
}

QString healthText(int count)
{
    switch (healthLevel(count)) {
    case HealthLevel::missing: return QStringLiteral("Missing · add one");
    case HealthLevel::thin: return QStringLiteral("Thin");
    case HealthLevel::covered: break;
    }
    return QStringLiteral("Covered");
}

KnowledgeHealthStrip::KnowledgeHealthStrip(std::function<void(std::optional<KnowledgeHealthDimension>)> onSelect,
                                           QWidget *parent)
    : QWidget(parent)
    , m_onSelect(std::move(onSelect))
{
    // Without tracking, move events would arrive only while a button is held, and hovering would
    // go unnoticed.
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(sizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (int i = 0; i < 6; ++i)
        m_fills.push_back(std::make_unique<Animated<qreal>>(this, 120));
    // Sets the starting tints without animation; later changes animate.
    refreshFills(false);
    ds::repaintOnThemeChange(this);
}

KnowledgeHealthStrip::~KnowledgeHealthStrip() = default;

void KnowledgeHealthStrip::setState(const QList<int> &counts, std::optional<KnowledgeHealthDimension> selected)
{
    m_counts = counts;
    m_selected = selected;
    refreshFills(true);
    update();
}

QRect KnowledgeHealthStrip::cellRect(int index) const
{
    const qreal w = width() / 6.0;
    // Both edges are cut to whole pixels from the same formula, so neighbours meet without gap or
    // overlap. At a width of 603 a cell is 100.5 wide: the first covers 0 to 100, the second 100
    // to 201, so widths alternate between 100 and 101.
    return QRect(int(index * w), 0, int((index + 1) * w) - int(index * w), height());
}

int KnowledgeHealthStrip::cellAt(const QPoint &pos) const
{
    for (int i = 0; i < 6; ++i) {
        if (cellRect(i).contains(pos))
            return i;
    }
    return -1;
}

qreal KnowledgeHealthStrip::cellTint(int index) const
{
    // Selection outranks hover, so pointing at the selected cell does not change it.
    if (m_selected && int(*m_selected) == index)
        return 1.0;
    return m_hovered == index ? 0.5 : 0.0;
}

QColor KnowledgeHealthStrip::cellFill(int index) const
{
    const CampaignPalette palette = CampaignPalette::of(this);
    const qreal tint = m_fills[std::size_t(index)]->value();
    // One number runs through three colours: 0 is the surface, 0.5 hover and 1 selected. A tint of
    // 0.75 is halfway from hover to selected.
    return tint <= 0.5 ? ThemeTokens::lerp(palette.surface(), palette.hover(), tint * 2)
                       : ThemeTokens::lerp(palette.hover(), palette.selected(), (tint - 0.5) * 2);
}

void KnowledgeHealthStrip::refreshFills(bool animate)
{
    for (int i = 0; i < 6; ++i)
        m_fills[std::size_t(i)]->setTarget(cellTint(i), animate);
}

//  ┌─────────────┬─────────────┬── … ──┐  1 px rules on top, bottom and between the cells
//  │ Label     2 │             │       │  label (cut) and count
//  │ ▬▬▬ ▬▬▬ ▬▬▬ │             │       │  three bars, filled up to the count
//  │ Covered     │             │       │  status line
//  └─────────────┴─────────────┴── … ──┘
void KnowledgeHealthStrip::paintEvent(QPaintEvent *)
{
    const CampaignPalette palette = CampaignPalette::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 6; ++i) {
        const QRect cell = cellRect(i);
        // A missing entry reads as 0, so before the first setState() all cells show as missing.
        const int count = m_counts.value(i);
        const HealthLevel level = healthLevel(count);
        const QColor status = level == HealthLevel::missing ? palette.err() : level == HealthLevel::thin ? palette.warn() : palette.muted();
        p.fillRect(cell, cellFill(i));
        const QRectF inner = QRectF(cell).adjusted(16, 12, -16, -12);
        const QString countText = QString::number(count);
        const TextStyle countStyle = BriskoType::mono(13, {.color = status, .weight = 600});
        // The count is measured first; the label gets what is left, less 8 pixels.
        const qreal countWidth = ds::textSize(countStyle, countText).width();
        ds::drawLine(p, QRectF(inner.left(), inner.top(), inner.width() - countWidth - 8, 18),
                     BriskoType::sans(600, 12.5, {.color = palette.ink()}), palette.ink(),
                     dimensionLabel(allHealthDimensions().at(i)));
        ds::drawLine(p, QRectF(inner.right() - countWidth, inner.top(), countWidth, 18), countStyle, status, countText);
        // Three bars share the width with two gaps of 2: an inner width of 100 gives bars of 32 at
        // 0, 34 and 68.
        const qreal barWidth = (inner.width() - 4) / 3;
        for (int b = 0; b < 3; ++b) {
            // A count of 1 fills one bar in the warning colour, 2 fills two in the good colour,
            // and 3 or more fill all three.
            const QColor fill = b < count ? (count < 2 ? palette.warn() : palette.ok()) : palette.track();
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(inner.left() + b * (barWidth + 2), inner.top() + 24, barWidth, 4), 2, 2);
        }
        ds::drawLine(p, QRectF(inner.left(), inner.top() + 34, inner.width(), 16),
                     BriskoType::sans(500, 11.5, {.color = status}), status, healthText(count));
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor rule = palette.hairline();
    // The rules come after the cell fills, which would otherwise paint over them.
    p.fillRect(QRect(0, 0, width(), 1), rule);
    p.fillRect(QRect(0, height() - 1, width(), 1), rule);
    for (int i = 1; i < 6; ++i)
        p.fillRect(QRect(cellRect(i).left(), 0, 1, height()), rule);
    if (hasFocus())
        item_keys::paintFocusRing(p, QRectF(cellRect(m_cursor)).adjusted(2, 2, -2, -2), 4, this);
}

void KnowledgeHealthStrip::keyPressEvent(QKeyEvent *event)
{
    // One Tab stop for the six cells: the arrows move between them, Return or Space selects.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Stops at the ends instead of wrapping, and moves only the focus ring, not the selection.
        m_cursor = std::clamp(m_cursor + (event->key() == Qt::Key_Right ? 1 : -1), 0, 5);
        update();
        return;
    case Qt::Key_Home:
    case Qt::Key_End:
        m_cursor = event->key() == Qt::Key_Home ? 0 : 5;
        update();
        return;
    default:
        break;
    }
    if (item_keys::actionOf(event) == item_keys::Action::open) {
        // A held key is swallowed without acting, because selecting toggles and each repeat would
        // flip the filter again.
        if (!event->isAutoRepeat())
            selectCell(m_cursor);
        return;
    }
    QWidget::keyPressEvent(event);
}

void KnowledgeHealthStrip::focusInEvent(QFocusEvent *event)
{
    // The keyboard starts on the selected area, if any.
    if (m_selected && event->reason() != Qt::PopupFocusReason)
        m_cursor = int(allHealthDimensions().indexOf(*m_selected));
    QWidget::focusInEvent(event);
    update();
}

void KnowledgeHealthStrip::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void KnowledgeHealthStrip::selectCell(int cell)
{
    if (cell < 0 || cell >= 6)
        return;
    const KnowledgeHealthDimension dimension = allHealthDimensions().at(cell);
    // Choosing the selected cell again reports nullopt, which clears the filter.
    if (m_onSelect)
        m_onSelect(m_selected == dimension ? std::nullopt : std::optional(dimension));
}

void KnowledgeHealthStrip::mouseMoveEvent(QMouseEvent *event)
{
    const int cell = cellAt(event->position().toPoint());
    setCursor(cell >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (cell != m_hovered) {
        m_hovered = cell;
        refreshFills(true);
    }
}

void KnowledgeHealthStrip::leaveEvent(QEvent *)
{
    // No move event follows once the pointer has left, so the hover has to be cleared here.
    m_hovered = -1;
    refreshFills(true);
}

void KnowledgeHealthStrip::mouseReleaseEvent(QMouseEvent *event)
{
    // The release point decides: letting go outside the strip gives -1 and cancels the click.
    const int cell = cellAt(event->position().toPoint());
    if (cell < 0 || event->button() != Qt::LeftButton)
        return;
    // Keyboard movement continues from the clicked cell.
    m_cursor = cell;
    selectCell(cell);
}
