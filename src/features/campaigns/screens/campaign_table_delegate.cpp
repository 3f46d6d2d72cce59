/*
 * Paints the table's cells and works out where the parts inside a cell sit. paint lays down the
 * row's background first, then draws the control itself or hands the cell to the painter for its
 * column. Row state comes from the model, through roles or the row itself, and hover state from
 * the view. checkRect, toggleRect and nameLayout hold the geometry that the painting uses, so
 * other callers get the boxes that are really drawn. Measuring and drawing share the fonts set by
 * refreshFonts.
 */
#include "src/features/campaigns/screens/campaign_table_delegate.h"

#include "src/design/brisko_type.h"
#include "src/design/icon_font.h"
#include "src/design/platform_visuals.h"
#include "src/design/theme/app_theme.h"
#include "src/features/campaigns/screens/campaign_table_model.h"
#include "src/features/campaigns/screens/campaign_table_view.h"
#include "src/widgets/ds/campaign_control_paint.h"
#include "src/widgets/ds/campaign_delivery.h"
#include "src/widgets/ds/campaign_format.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kRowHeight = 48;
constexpr int kSidePadding = 12;
constexpr int kMetricInset = 8; // between a figure and the next column

// ┌ 12 ┬ check 14 ┬──────┐ the check box sits 12 in (the side padding), centred vertically
// ┌ 7 ┬ switch 26 ┬ 7 ┐     the switch is centred in its 40-wide slot
QColor rowFill(const CampaignPalette &palette, bool open, bool selected, bool hovered)
{
    // The order sets which state wins: open over selected, and selected over hovered.
    if (open)
        return palette.selected();
    if (selected) {
        QColor tint = palette.selected();
        // Halves the alpha the colour already has instead of setting a fixed one, so a selected
        // row stays fainter than an open one.
        tint.setAlphaF(tint.alphaF() * 0.5);
        return tint;
    }
    return hovered ? palette.hover() : QColor(Qt::transparent);
}
} // namespace

void paintCampaignPlaceholder(QPainter &p, const QRectF &bar, const CampaignPalette &palette)
{
    // Saved and restored because the caller's painter is used further, and the pen, brush and
    // render hint would otherwise carry over.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette.track());
    p.drawRoundedRect(bar, 3, 3);
    p.restore();
}

CampaignTableDelegate::CampaignTableDelegate(CampaignTableView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
    refreshFonts();
}

void CampaignTableDelegate::refreshFonts()
{
    // nameLayout measures with the name, second-line and link fonts and paintName draws with them,
    // so a layout taken before a refresh may no longer fit.
    m_name = BriskoType::sans(600, 13).font();
    m_secondary = BriskoType::sans(400, 11.5).font();
    m_link = BriskoType::sans(500, 11).font();
    m_delivery = BriskoType::sans(500, 12.5).font();
    m_mono = BriskoType::mono(12).font();
}

QSize CampaignTableDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {0, kRowHeight};
}

QRect CampaignTableDelegate::checkRect(const QRect &cell)
{
    // QRect::center() rounds down for an even height. In a 48-high cell at y 0 it is 23, so the
    // box covers 17 to 30 and leaves 17 pixels above and below; subtracting half of 14 would put
    // it one pixel too high.
    return {cell.x() + kSidePadding, cell.center().y() - 6, 14, 14};
}

QRect CampaignTableDelegate::toggleRect(const QRect &cell)
{
    return {cell.x() + 7, cell.center().y() - 7, 26, 15};
}

CampaignTableDelegate::NameLayout CampaignTableDelegate::nameLayout(const QRect &cell, const QModelIndex &index) const
{
    // ┌ logo 16 ┬ 10 ┬ [thumb 30 ┬ 10] ┬ name … ┬ 8 ┬ "3 ad sets ›" ┬ 12 ┐
    //                                   └ objective · ··1234 (second line)
    NameLayout l;
    // The cast is unchecked, so the view has to sit directly on a CampaignTableModel; a proxy
    // model in between would break both the cast and the row numbers.
    const auto *model = static_cast<const CampaignTableModel *>(index.model());
    const CampaignEntityRow &row = model->shownRow(index.row());
    int x = cell.x();
    const int midY = cell.center().y();
    l.logo = QRect(x, midY - 8, 16, 16);
    x += 16 + 10;
    // At the other levels the thumb stays a null rect, which paintName takes as "draw none".
    if (row.level == CampaignEntityLevel::ads) {
        l.thumb = QRect(x, midY - 15, 30, 30);
        x += 30 + 10;
    }
    const int right = cell.right() - 12;
    const int children = model->childCount(row.id);
    int linkWidth = 0;
    if (children > 0) {
        l.childText = childLinkText(row.level, children);
        linkWidth = QFontMetrics(m_link).horizontalAdvance(l.childText) + 4 + 8; // text, gap, chevron
    }
    const QString secondary = model->data(index, CampaignTableModel::SecondaryTextRole).toString();
    const QFontMetrics nameMetrics(m_name);
    const int lineGap = 2;
    const int secondaryHeight = secondary.isEmpty() ? 0 : QFontMetrics(m_secondary).height();
    // The name and second line are centred as one block. With heights of 16 and 14 the block is
    // 32, so in a 48-high cell at y 0 the name starts at 23 − 16 = 7. Without a second line the
    // name is centred alone.
    const int block = nameMetrics.height() + (secondaryHeight ? lineGap + secondaryHeight : 0);
    const int top = midY - block / 2;
    // The link's room is set aside first, so a long name is shortened and the link is not. In a
    // 300-wide cell at x 0, right is 287; with x at 26 and a 72-wide link, the name gets 287 − 26
    // − 80 = 181. A column too narrow for both gives 0, not a negative width.
    const int nameRoom = qMax(0, right - x - (linkWidth ? linkWidth + 8 : 0));
    l.elidedName = nameMetrics.elidedText(row.name, Qt::ElideRight, nameRoom);
    // The box is cut to the width of the text, so the link follows a short name directly instead
    // of standing at the column's edge.
    l.name = QRect(x, top, qMin(nameRoom, nameMetrics.horizontalAdvance(l.elidedName)), nameMetrics.height());
    if (linkWidth)
        l.childLink = QRect(l.name.right() + 1 + 8, top, linkWidth, nameMetrics.height());
    if (secondaryHeight)
        l.secondary = QRect(x, top + nameMetrics.height() + lineGap, qMax(0, right - x), secondaryHeight);
    return l;
}

void CampaignTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QPainter &p = *painter;
    const CampaignPalette palette = CampaignPalette::of(m_view);
    const QRect cell = option.rect;
    const bool hovered = m_view->hoveredRow() == index.row();
    p.save();
    p.fillRect(cell, rowFill(palette, index.data(CampaignTableModel::OpenRole).toBool(),
                             index.data(CampaignTableModel::SelectedRole).toBool(), hovered));
    p.fillRect(QRect(cell.left(), cell.bottom(), cell.width(), 1), palette.softDivider());
    // Marks the open row at its left edge, in the check column alone. The height less 1 leaves the
    // divider just drawn in the cell's last pixel line uncovered.
    if (index.column() == CampaignTableModel::CheckColumn && index.data(CampaignTableModel::OpenRole).toBool())
        p.fillRect(QRect(cell.left(), cell.top(), 2, cell.height() - 1), palette.ink());
    // Set after the background, divider and open mark, so an ended row's contents fade while these
    // keep full strength. The restore at the end keeps the fade out of the next cell.
    if (index.data(CampaignTableModel::EndedRole).toBool())
        p.setOpacity(0.62);

    switch (index.column()) {
    case CampaignTableModel::CheckColumn: {
        const bool selected = index.data(CampaignTableModel::SelectedRole).toBool();
        CampaignControlPaint::check(p, QRectF(checkRect(cell)), palette, selected ? 1 : 0,
                                    CampaignControlPaint::checkGlyph(selected, false));
        break;
    }
    case CampaignTableModel::ToggleColumn:
        CampaignControlPaint::toggle(p, toggleRect(cell).topLeft(), palette,
                                     index.data(CampaignTableModel::ToggleOnRole).toBool() ? 1 : 0,
                                     index.data(CampaignTableModel::ToggleEnabledRole).toBool());
        break;
    case CampaignTableModel::NameColumn:
        paintName(p, cell, index, palette, hovered);
        break;
    case CampaignTableModel::DeliveryColumn:
        paintDelivery(p, cell, index, palette.dark);
        break;
    // Columns without a case of their own are drawn as figures, so a level with fewer metric
    // columns needs no change here.
    default:
        paintMetric(p, cell, index, palette);
        break;
    }
    p.restore();
}

void CampaignTableDelegate::paintName(QPainter &p, const QRect &cell, const QModelIndex &index,
                                      const CampaignPalette &palette, bool hovered) const
{
    const auto *model = static_cast<const CampaignTableModel *>(index.model());
    const CampaignEntityRow &row = model->shownRow(index.row());
    const NameLayout l = nameLayout(cell, index);
    // The campaign is read without a null test, so rows at each level must carry one; the ad is
    // optional and is tested below.
    p.drawPixmap(l.logo.topLeft(), PlatformVisuals::logoForId(row.campaign->platformId, 16, palette.muted(), m_view->devicePixelRatioF()));
    if (!l.thumb.isNull()) {
        // A placeholder tile: fine diagonal stripes of two neutral shades; no image is loaded.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        // The half-pixel inset puts the 1-wide outline, drawn from this same path, squarely on
        // whole pixels.
        clip.addRoundedRect(QRectF(l.thumb).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.setClipPath(clip);
        p.fillRect(l.thumb, palette.softFill());
        p.setPen(QPen(palette.hairline(), 2));
        // Each stripe rises 30 to the right, so starting at −30 is what fills the upper left
        // corner. In the 30 by 30 tile d runs from −30 to 25, twelve lines, and the clip cuts off
        // their ends.
        for (int d = -l.thumb.height(); d < l.thumb.width(); d += 5)
            p.drawLine(QPointF(l.thumb.left() + d, l.thumb.bottom() + 1), QPointF(l.thumb.left() + d + l.thumb.height(), l.thumb.top()));
        // The clip has to go before the outline, or it would cut away the outer half of the line.
        p.setClipping(false);
        p.setPen(QPen(palette.hairline(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(clip);
        if (row.ad && row.ad->format == AdFormat::video) {
            p.setFont(IconFont::font(12));
            p.setPen(palette.muted());
            p.drawText(l.thumb, Qt::AlignCenter, IconFont::glyph(QStringLiteral("play")));
        }
        p.restore();
    }
    const bool drillHot = hovered && m_view->hoveredPart() == CampaignTableView::HoverPart::drill;
    // A copy, so the underline for a hovered link doesn't stay in the shared font.
    QFont name = m_name;
    if (!l.childLink.isNull() && drillHot)
        name.setUnderline(true);
    p.setFont(name);
    p.setPen(palette.ink());
    p.drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, l.elidedName);
    if (!l.childLink.isNull()) {
        p.setFont(m_link);
        p.setPen(drillHot ? palette.ink() : palette.muted());
        const int textWidth = QFontMetrics(m_link).horizontalAdvance(l.childText);
        p.drawText(QRect(l.childLink.left(), l.childLink.top(), textWidth, l.childLink.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, l.childText);
        p.setFont(IconFont::font(11));
        // Starts 2 after the text and is 10 wide, which uses up the 12 that nameLayout adds to the
        // link's text width.
        p.drawText(QRect(l.childLink.left() + textWidth + 2, l.childLink.top(), 10, l.childLink.height()),
                   Qt::AlignCenter, IconFont::glyph(QStringLiteral("chevron-right")));
    }
    if (!l.secondary.isNull()) {
        p.setFont(m_secondary);
        p.setPen(palette.muted());
        const QString text = index.data(CampaignTableModel::SecondaryTextRole).toString();
        // Shortened here because the layout holds only the box of the second line, while it holds
        // the name already shortened.
        p.drawText(l.secondary, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(m_secondary).elidedText(text, Qt::ElideRight, l.secondary.width()));
    }
}

void CampaignTableDelegate::paintDelivery(QPainter &p, const QRect &cell, const QModelIndex &index, bool dark) const
{
    const auto *model = static_cast<const CampaignTableModel *>(index.model());
    const CampaignEntityRow &row = model->shownRow(index.row());
    const CampaignDelivery delivery = CampaignDelivery::of(dark, row.status, model->isStale(row.id));
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF dot(cell.x(), cell.center().y() - 2.5, 6, 6);
    if (delivery.hollow) {
        p.setPen(QPen(delivery.dotColor, 1.2));
        p.setBrush(Qt::NoBrush);
        // Drawn inwards by half the pen's 1.2 width, so the ring's outer edge is as large as the
        // filled dot.
        p.drawEllipse(dot.adjusted(0.6, 0.6, -0.6, -0.6));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(delivery.dotColor);
        p.drawEllipse(dot);
    }
    p.setFont(m_delivery);
    p.setPen(delivery.textColor);
    // The text starts after the 6-wide dot and a gap of 6, and ends 8 short of the next column: a
    // 100-wide cell leaves it 80.
    const QRect text(cell.x() + 12, cell.y(), cell.width() - 12 - 8, cell.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(m_delivery).elidedText(delivery.label, Qt::ElideRight, text.width()));
}

void CampaignTableDelegate::paintMetric(QPainter &p, const QRect &cell, const QModelIndex &index,
                                        const CampaignPalette &palette) const
{
    const bool last = index.column() == index.model()->columnCount() - 1;
    // The last column adds the side padding, 8 + 12 = 20 in all. It is found from the model's
    // column count, since the number of columns may differ between levels.
    const QRect box = cell.adjusted(0, 0, -(kMetricInset + (last ? kSidePadding : 0)), 0);
    if (index.data(CampaignTableModel::PlaceholderRole).toBool()) {
        // The bar ends where a figure would. In an 84-wide cell at x 0 that is not the last
        // column, box.right() is 75, so the bar runs from 40 to 76.
        paintCampaignPlaceholder(p, QRectF(box.right() + 1 - 36, box.center().y() - 4.5, 36, 10), palette);
        return;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    p.setFont(m_mono);
    // A missing figure is known by its text, so it must be exactly what CampaignFormat::dash()
    // gives to be drawn muted.
    p.setPen(text == CampaignFormat::dash() ? palette.muted() : palette.ink());
    // A right-aligned figure too wide for its box would run into the column on its left; the clip
    // stops it, and the restore in paint lifts the clip.
    p.setClipRect(box);
    p.drawText(box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
}
