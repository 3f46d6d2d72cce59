/*
 * Provides a selectable platform chip and a segmented switch, both painted by hand from theme
 * values. Neither changes its own selection on a click: they call the owner's callback, and the
 * owner answers with setSelected or setValue, which stores the state and repaints. In the switch,
 * segmentRects is the single source of geometry for the size hint, painting and mouse hits.
 * Keyboard use goes through a cursor helper that reads the segments and the current value through
 * callbacks, and paintEvent draws the ring where that helper says it is.
 */
#include "src/widgets/ds/brisko_chips.h"

#include "src/design/platform_visuals.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/item_keys.h"

#include <QMouseEvent>
#include <QPainter>

BriskoPlatformChip::BriskoPlatformChip(AdPlatform platform, bool selected, std::function<void()> onSelected, bool multi,
                                       QWidget *parent)
    : QAbstractButton(parent), m_platform(platform), m_selected(selected), m_multi(multi)
{
    setCursor(Qt::PointingHandCursor);
    // Tab can focus the chip but a click does not, so the focus border stays away from mouse
    // users.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Connected only when there is a function, since calling an empty std::function throws.
    if (onSelected)
        connect(this, &QAbstractButton::clicked, this, [onSelected] { onSelected(); });
    ds::repaintOnThemeChange(this);
}

void BriskoPlatformChip::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QSize BriskoPlatformChip::sizeHint() const
{
    const ChipStyle &chip = AppTheme::of(this).chip;
    // Measured in the selected style whatever the state, so a change of label weight alone does
    // not alter the width.
    const QSizeF text = ds::textSize(chip.selectedLabel, label(m_platform));
    const int check = (m_multi && m_selected) ? 14 + 6 : 0;
    // Follows the order in paintEvent: padding, check, 16 px logo, gap of 6, text. With paddings
    // of 10 and a text 50 wide, a selected filter chip needs 10 + 20 + 16 + 6 + 50 + 10 + 2 = 114,
    // and an unselected one 94.
    return QSize(chip.padding.left() + check + 16 + 6 + int(text.width()) + chip.padding.right() + 2,
                 std::max(16, int(text.height())) + chip.padding.top() + chip.padding.bottom() + 6);
}

void BriskoPlatformChip::paintEvent(QPaintEvent *)
{
    const Theme &t = AppTheme::of(this);
    const ChipStyle &chip = t.chip;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_selected ? chip.selectedBackground : chip.background;
    // Hover moves the fill 35% of the way to the selected colour; a selected chip is already there
    // and shows no hover.
    if (m_hovered && !m_selected)
        fill = ThemeTokens::lerp(fill, chip.selectedBackground, 0.35);
    // Focus takes precedence over selection for the border colour.
    p.setPen(QPen(hasFocus() ? t.scheme.primary : (m_selected ? chip.selectedBorder : chip.border), 1));
    p.setBrush(fill);
    // The half pixel inset centres the 1 px pen on the outermost pixels, so the border is crisp
    // and not clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), chip.radius, chip.radius);

    const TextStyle style = m_selected ? chip.selectedLabel : chip.label;
    // The left edge of r acts as a cursor: it moves past the check and the logo, and the label
    // gets what remains.
    QRectF r = QRectF(rect()).adjusted(chip.padding.left(), 0, -chip.padding.right(), 0);
    if (m_multi && m_selected) {
        ds::drawIcon(p, QRectF(r.left(), r.top(), 14, r.height()), QStringLiteral("check"), 14,
                     style.colorOr(t.scheme.onSurface));
        r.setLeft(r.left() + 14 + 6);
    }
    const QPixmap logo = PlatformVisuals::logo(m_platform, 16, devicePixelRatioF());
    p.drawPixmap(QPointF(r.left(), r.center().y() - 8), logo);
    r.setLeft(r.left() + 16 + 6);
    ds::drawLine(p, r, style, style.colorOr(t.scheme.onSurfaceVariant), label(m_platform));
}

void BriskoPlatformChip::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void BriskoPlatformChip::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

namespace {

TextStyle segmentStyle(const Theme &t, bool selected)
{
    return t.text.labelLarge.withSize(12.5)
        .withWeight(selected ? 700 : 500)
        .withColor(selected ? t.scheme.onSurface : t.scheme.onSurfaceVariant);
}

} // namespace

BriskoSegmented::BriskoSegmented(const QList<BriskoSegment> &segments, const QVariant &value,
                                 std::function<void(const QVariant &)> onChanged, QWidget *parent)
    : QWidget(parent), m_segments(segments), m_value(value), m_onChanged(std::move(onChanged))
{
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    m_keys = new item_keys::SegmentCursor(
        this, {.count = [this] { return int(m_segments.size()); },
               .chosen = [this] {
                   for (int i = 0; i < m_segments.size(); ++i) {
                       if (m_segments[i].value == m_value)
                           return i;
                   }
                   // No segment matches the value, so none is drawn selected either. If several
                   // segments share the value, the loop above reports the first.
                   return -1;
               },
               .choose = [this](int i) {
                   // Only notifies: m_value stays as it was until the owner calls setValue.
                   if (m_onChanged)
                       m_onChanged(m_segments[i].value);
               }});
    ds::repaintOnThemeChange(this);
}

void BriskoSegmented::setValue(const QVariant &value)
{
    // Does not call m_onChanged, so an owner can call this from its own handler without a loop.
    m_value = value;
    update();
}

QList<QRectF> BriskoSegmented::segmentRects() const
{
    const Theme &t = AppTheme::of(this);
    QList<QRectF> rects;
    // A margin of 2 surrounds the segments and a gap of 2 parts them. Two labels 40.2 wide give
    // widths of 41 + 20 = 61, at 2 to 63 and 65 to 126.
    qreal x = 2;
    for (const auto &segment : m_segments) {
        // Measured in the bold weight so the width does not jump with the selection.
        const qreal w = std::ceil(ds::textSize(segmentStyle(t, true), segment.label).width()) + 20;
        rects << QRectF(x, 2, w, 24);
        x += w + 2;
    }
    return rects;
}

QSize BriskoSegmented::sizeHint() const
{
    const auto rects = segmentRects();
    // Adds the right margin to the last segment, so the example in segmentRects gives 128; with no
    // segments the two margins leave 4.
    return QSize(rects.isEmpty() ? 4 : int(std::ceil(rects.last().right())) + 2, 28);
}

void BriskoSegmented::paintEvent(QPaintEvent *)
{
    const Theme &t = AppTheme::of(this);
    const bool dark = t.isDark();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? t.scheme.surface : t.colors.pressedFill);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    const auto rects = segmentRects();
    for (int i = 0; i < m_segments.size(); ++i) {
        const bool selected = m_segments[i].value == m_value;
        if (selected) {
            p.setPen(QPen(t.scheme.outlineVariant, 1));
            p.setBrush(dark ? t.colors.softFill : t.scheme.surface);
            p.drawRoundedRect(rects[i].adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        }
        const TextStyle style = segmentStyle(t, selected);
        // The inset of 10 on each side uses up the 20 that segmentRects added to the text width.
        ds::drawLine(p, rects[i].adjusted(10, 0, -10, 0), style, *style.color, m_segments[i].label, Qt::AlignHCenter);
    }
    // The ring is drawn only for an index inside the list; -1 means that there is none to show.
    if (const int ringed = keyboardSegment(); ringed >= 0 && ringed < rects.size())
        item_keys::paintFocusRing(p, rects[ringed].adjusted(1, 1, -1, -1), 7, this);
}

int BriskoSegmented::keyboardSegment() const
{
    return m_keys->segment();
}

void BriskoSegmented::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const auto rects = segmentRects();
    for (int i = 0; i < rects.size(); ++i) {
        // A release in a margin or in the middle of a gap hits no segment and does nothing. The
        // method returns right after the callback, so it reads no member once the owner has
        // reacted.
        if (rects[i].contains(event->position()) && m_onChanged) {
            m_onChanged(m_segments[i].value);
            return;
        }
    }
}
