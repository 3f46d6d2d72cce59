/*
 * Flattens a sentence given in parts into one string plus a list of link ranges, then lays it out,
 * paints it and lets mouse and keyboard follow its links. setParts() fills both; the hover, press
 * and cursor members are indexes into that list, with -1 for none. Size hints, painting and hit
 * tests go through layoutFor(), which rebuilds one cached text layout when its width or look
 * changes. Because that cache is shared, a caller has to finish reading a layout before asking for
 * another width. Clicks and keys end in linkActivated() with the link's string.
 */
#include "src/widgets/ds/link_text.h"

#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/item_keys.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

// Room around the text for the focus ring: the ring's body stands 2 px off a link sideways and
// 1 px above and below it, and its 2 px pen reaches 1 px further out.
constexpr int kRoom = 3;

} // namespace

LinkText::LinkText(StyleFn style, QWidget *parent) : QWidget(parent), m_style(std::move(style))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Without tracking, moves would arrive only while a button is down and links would not
    // underline on hover.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    ds::repaintOnThemeChange(this);
}

// Defined here, where QTextLayout is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
LinkText::~LinkText() = default;

void LinkText::setParts(const QList<Part> &parts)
{
    m_spans.clear();
    m_text.clear();
    for (const Part &part : parts) {
        if (!part.link.isEmpty())
            m_spans.append({int(m_text.size()), int(part.text.size()), part.link});
        m_text += part.text;
    }
    // A click never takes the keyboard here: only Tab does, so the ring shows for the keyboard.
    setFocusPolicy(m_spans.isEmpty() ? Qt::NoFocus : Qt::TabFocus);
    // The cursor survives a text change by position: on link 2 of three, it falls back to 0 when
    // one link is left. Hover and press are dropped, as their indexes belong to the old list.
    m_cursor = m_spans.isEmpty() ? -1 : std::clamp(m_cursor, -1, int(m_spans.size()) - 1);
    m_hovered = m_pressed = -1;
    forgetLayout();
    syncAccessibleName();
    updateGeometry();
    update();
}

void LinkText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment & Qt::AlignHorizontal_Mask;
    forgetLayout();
    update();
}

QString LinkText::text() const
{
    return m_text;
}

QStringList LinkText::links() const
{
    QStringList links;
    for (const Span &span : m_spans)
        links << span.link;
    return links;
}

QString LinkText::focusedLink() const
{
    return hasFocus() && m_cursor >= 0 ? m_spans.at(m_cursor).link : QString();
}

QRectF LinkText::linkRect(const QString &link) const
{
    // When two spans carry the same link string, the first one answers.
    for (int i = 0; i < m_spans.size(); ++i) {
        if (m_spans.at(i).link == link) {
            const QList<QRectF> boxes = boxesOf(i);
            return boxes.isEmpty() ? QRectF() : boxes.first();
        }
    }
    return {};
}

TextStyle LinkText::style() const
{
    const Theme &theme = AppTheme::of(this);
    return m_style ? m_style(theme) : theme.text.bodySmall;
}

void LinkText::forgetLayout()
{
    // Text and alignment are not part of the comparison in layoutFor(), so whoever changes them
    // has to call this or the old lines stay.
    m_layout.reset();
    m_layoutWidth = -1;
}

QColor LinkText::linkColor() const
{
    const Theme &theme = AppTheme::of(this);
    return isEnabled() ? theme.scheme.primary : theme.colors.faintText;
}

QTextLayout &LinkText::layoutFor(qreal width) const
{
    const TextStyle current = style();
    const QColor link = linkColor();
    const int hovered = isEnabled() ? m_hovered : -1;
    // Theme and enabled changes need no separate reset: style and link colour are read afresh on
    // each call and compared here.
    if (m_layout && m_layoutWidth == width && m_layoutStyle == current && m_layoutLink == link && m_layoutHovered == hovered)
        return *m_layout;
    m_layoutWidth = width;
    m_layoutStyle = current;
    m_layoutLink = link;
    m_layoutHovered = hovered;
    m_layout = std::make_unique<QTextLayout>(m_text, current.font());
    QList<QTextLayout::FormatRange> formats;
    for (int i = 0; i < m_spans.size(); ++i) {
        QTextCharFormat format;
        format.setFontWeight(QFont::DemiBold);
        format.setForeground(link);
        format.setFontUnderline(i == hovered);
        formats.append({m_spans.at(i).start, m_spans.at(i).length, format});
    }
    m_layout->setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    m_layout->setTextOption(option);
    const qreal lineHeight = current.lineHeight();
    qreal y = 0;
    m_layout->beginLayout();
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(width);
        // A line takes the style's line height, or its own if taller, and sits centred in that
        // box. With a 16 px line and a 20 px line height it moves down 2 px, and the next box
        // starts at 20.
        const qreal box = std::max(lineHeight, line.height());
        qreal x = 0;
        if (m_alignment & Qt::AlignHCenter)
            x = (width - line.naturalTextWidth()) / 2;
        else if (m_alignment & Qt::AlignRight)
            x = width - line.naturalTextWidth();
        // The lower bound of 0 keeps a word wider than the layout from starting left of the text
        // area when centred or right-aligned.
        line.setPosition(QPointF(std::max<qreal>(0, x), y + (box - line.height()) / 2));
        y += box;
    }
    m_layout->endLayout();
    m_layoutHeight = std::ceil(y);
    return *m_layout;
}

int LinkText::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const qreal textWidth = std::max(1, width - margins.left() - margins.right() - 2 * kRoom);
    // Called for its side effect: it brings m_layoutHeight up to date for this width.
    layoutFor(textWidth);
    return int(m_layoutHeight) + 2 * kRoom + margins.top() + margins.bottom();
}

QSize LinkText::sizeHint() const
{
    return widestLineAt(QWIDGETSIZE_MAX); // the whole text on one line where there is room
}

QSize LinkText::minimumSizeHint() const
{
    return widestLineAt(1); // the widest word: a link is never cut inside a word
}

QSize LinkText::widestLineAt(qreal layoutWidth) const
{
    // The lines are measured before heightForWidth() below, which may lay out at another width and
    // destroy the object this reference names. Rounding up keeps the same breaks: 100.3 becomes
    // 101, plus 6 of room, which heightForWidth() takes off again.
    QTextLayout &layout = layoutFor(layoutWidth);
    qreal widest = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
    const QMargins margins = contentsMargins();
    const int width = int(std::ceil(widest)) + 2 * kRoom + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QList<QRectF> LinkText::boxesOf(int index) const
{
    QList<QRectF> boxes;
    if (index < 0 || index >= m_spans.size())
        return boxes;
    const QRect inside = contentsRect().adjusted(kRoom, kRoom, -kRoom, -kRoom);
    QTextLayout &layout = layoutFor(std::max(1, inside.width()));
    const qreal lineHeight = m_layoutStyle.lineHeight();
    const Span &span = m_spans.at(index);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const int from = std::max(span.start, line.textStart());
        const int to = std::min(span.start + span.length, line.textStart() + line.textLength());
        if (from >= to)
            continue;
        const qreal box = std::max(lineHeight, line.height());
        // Undoes the centring from layoutFor(), so the box covers the full line height: a line at
        // y 2, 16 high in a box of 20, gives top 0.
        const qreal top = line.y() - (box - line.height()) / 2;
        const qreal left = line.cursorToX(from);
        // A link that runs on to the next line ends at its last letter, not after the space.
        qreal right = line.cursorToX(to);
        if (to > from && m_text.at(to - 1).isSpace())
            right = line.cursorToX(to - 1);
        boxes.append(QRectF(left, top, right - left, box).translated(inside.topLeft()));
    }
    return boxes;
}

int LinkText::spanAt(const QPointF &point) const
{
    for (int i = 0; i < m_spans.size(); ++i) {
        for (const QRectF &box : boxesOf(i)) {
            // The same margin as the focus ring's body, so the clickable area matches what the
            // ring surrounds.
            if (box.adjusted(-2, -1, 2, 1).contains(point))
                return i;
        }
    }
    return -1;
}

void LinkText::paintEvent(QPaintEvent *)
{
    //  ┌ kRoom ─────────────────────────────┐
    //  │ I agree to the [Terms of Service]… │   links at weight 600 in the accent colour,
    //  └────────────────────────────────────┘   the ring around the link under the keyboard
    const Theme &theme = AppTheme::of(this);
    const QRect inside = contentsRect().adjusted(kRoom, kRoom, -kRoom, -kRoom);
    QTextLayout &layout = layoutFor(std::max(1, inside.width()));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Read after layoutFor(), which refreshes m_layoutStyle. This pen colours the plain text;
    // links carry their own foreground.
    p.setPen(m_layoutStyle.colorOr(theme.scheme.onSurfaceVariant));
    layout.draw(&p, inside.topLeft());
    if (hasFocus() && isEnabled() && m_cursor >= 0) {
        for (const QRectF &box : boxesOf(m_cursor))
            item_keys::paintFocusRing(p, box.adjusted(-2, -1, 2, 1), 4, this);
    }
}

void LinkText::keyPressEvent(QKeyEvent *event)
{
    if (m_cursor >= 0 && isEnabled() && item_keys::actionOf(event) == item_keys::Action::open) {
        // A repeat from a held key is accepted too, so it does not travel on to the parent, but
        // only the first press follows the link.
        event->accept();
        if (!event->isAutoRepeat())
            emit linkActivated(m_spans.at(m_cursor).link);
        return;
    }
    QWidget::keyPressEvent(event);
}

void LinkText::mouseMoveEvent(QMouseEvent *event)
{
    const int over = isEnabled() ? spanAt(event->position()) : -1;
    if (over != m_hovered) {
        m_hovered = over;
        if (over >= 0)
            QWidget::setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void LinkText::leaveEvent(QEvent *event)
{
    if (m_hovered >= 0) {
        m_hovered = -1;
        unsetCursor();
        update();
    }
    QWidget::leaveEvent(event);
}

void LinkText::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton && isEnabled() ? spanAt(event->position()) : -1;
    if (m_pressed >= 0)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void LinkText::mouseReleaseEvent(QMouseEvent *event)
{
    // Cleared before any return, so an abandoned press cannot pair with a later release.
    const int pressed = std::exchange(m_pressed, -1);
    if (pressed < 0 || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Sliding off the link before letting go cancels the click.
    if (spanAt(event->position()) != pressed || !isEnabled())
        return;
    // The keyboard, if it comes back here (a dialog the link opened closes), is on this link.
    moveCursorTo(pressed);
    emit linkActivated(m_spans.at(pressed).link);
}

void LinkText::focusInEvent(QFocusEvent *event)
{
    if (!m_spans.isEmpty()) {
        // Tab enters at the first link and Shift+Tab at the last. Focus that returns another way,
        // such as with the window, keeps the link it was on.
        if (event->reason() == Qt::TabFocusReason)
            m_cursor = 0;
        else if (event->reason() == Qt::BacktabFocusReason)
            m_cursor = int(m_spans.size()) - 1;
        else if (m_cursor < 0)
            m_cursor = 0;
    }
    // Runs after the cursor is chosen, since the name is taken from it.
    syncAccessibleName();
    update();
    QWidget::focusInEvent(event);
}

void LinkText::focusOutEvent(QFocusEvent *event)
{
    syncAccessibleName();
    update();
    QWidget::focusOutEvent(event);
}

void LinkText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        forgetLayout();
    // A repaint is enough: the link colour and the hover underline both depend on isEnabled(), so
    // layoutFor() rebuilds by itself.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

bool LinkText::focusNextPrevChild(bool next)
{
    // Tab walks the links one by one before it leaves the text.
    if (hasFocus() && isEnabled() && m_cursor >= 0) {
        // With three links, Tab on index 1 goes to 2; on index 2 it would reach 3, so the focus
        // leaves through the base class. Moving inside the text raises no focus event, which is
        // why moveCursorTo() itself renews the name and the ring.
        const int to = m_cursor + (next ? 1 : -1);
        if (to >= 0 && to < m_spans.size()) {
            moveCursorTo(to);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void LinkText::moveCursorTo(int span)
{
    if (span == m_cursor)
        return;
    m_cursor = span;
    syncAccessibleName();
    update();
}

void LinkText::syncAccessibleName()
{
    // A reader names the link under the keyboard, else the whole sentence.
    setAccessibleName(hasFocus() && m_cursor >= 0 ? m_text.mid(m_spans.at(m_cursor).start, m_spans.at(m_cursor).length) : m_text);
}
