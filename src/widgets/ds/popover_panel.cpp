/*
 * Draws a popover's frame, rows and footer, and turns clicks and keys on a row into its callback.
 * A row's selected, highlighted and hovered flags meet in fill(), which painting reads, so a
 * change of flag needs only a repaint. Rows keep no list of each other: a row with the keyboard
 * looks up its siblings through the parent at each arrow key. Colours are read from the theme at
 * each paint.
 */
#include "src/widgets/ds/popover_panel.h"

#include "src/widgets/ds/ds_paint.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/ds/kit_colors.h"
#include "src/widgets/ds/rounded_clip.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

// The layout makes `child` a child of the inner widget, so its parentWidget() is not the panel. A
// null child leaves an empty frame.
PopoverPanel::PopoverPanel(QWidget *child, const QMargins &padding, QWidget *parent)
    : QWidget(parent), m_child(child)
{
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(1, 1, 1, 1); // inside the 1 px border
    frame->setSpacing(0);
    // The content sits in one inner widget, clipped to the rounded inside of the frame.
    auto *inside = new QWidget(this);
    frame->addWidget(inside);
    // The clip runs 1 px inside the outer curve, so its radius is 10 - 1 = 9.
    new RoundedChildClip(this, radius - 1, 1);
    auto *layout = new QVBoxLayout(inside);
    layout->setContentsMargins(padding);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    ds::repaintOnThemeChange(this);
}

void PopoverPanel::paintEvent(QPaintEvent *)
{
    const KitColors k = KitColors::of(ds::theme(this));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel centres the 1 px pen within the widget: at a width of 200 the frame runs from
    // 0.5 to 199.5 and its stroke covers 0 to 200.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(k.hairline, 1));
    p.setBrush(k.panelBackground);
    p.drawRoundedRect(frame, radius, radius);
}

PopoverRow::PopoverRow(QWidget *content, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_content(content), m_onTap(std::move(onTap))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(0);
    if (content) {
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(content, 1, Qt::AlignVCenter);
    }
    setMinimumHeight(28);
    // Tab only: a click leaves the keyboard where it was (in a popover, on its layer).
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    ds::repaintOnThemeChange(this);
}

void PopoverRow::setSelected(bool selected)
{
    if (m_selected != selected) {
        m_selected = selected;
        update();
    }
}

void PopoverRow::setHighlighted(bool highlighted)
{
    if (m_highlighted != highlighted) {
        m_highlighted = highlighted;
        update();
    }
}

void PopoverRow::activate()
{
    if (m_onTap)
        m_onTap();
}

void PopoverRow::setMinHeight(int minHeight)
{
    setMinimumHeight(minHeight);
}

void PopoverRow::setPadding(const QMargins &padding)
{
    layout()->setContentsMargins(padding);
}

QColor PopoverRow::fill() const
{
    const KitColors k = KitColors::of(ds::theme(this));
    // The current choice wins over cursor and pointer, so a selected row looks the same when
    // hovered.
    if (m_selected)
        return k.selectedFill;
    if (m_highlighted || m_hovered)
        return k.softFill;
    return Qt::transparent;
}

void PopoverRow::paintEvent(QPaintEvent *)
{
    const QColor color = fill();
    // A focused row goes on even with a transparent fill, since its ring is still to be drawn.
    if (color.alpha() == 0 && !hasFocus())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    if (hasFocus())
        item_keys::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 6, this);
}

void PopoverRow::keyPressEvent(QKeyEvent *event)
{
    if (item_keys::actionOf(event) == item_keys::Action::open) {
        // A held key taps once; its repeats are swallowed here.
        if (!event->isAutoRepeat())
            activate();
        return;
    }
    const int key = event->key();
    if (event->modifiers() == Qt::NoModifier
        && (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home || key == Qt::Key_End)) {
        // The rows beside this one, in the order they are laid out.
        QList<PopoverRow *> rows;
        for (QObject *sibling : parentWidget() ? parentWidget()->children() : QObjectList()) {
            auto *row = qobject_cast<PopoverRow *>(sibling);
            if (row && row->isVisible() && row->isEnabled())
                rows << row;
        }
        // Children come in the order they were made, which need not be the order on screen: rows
        // made at y 56, 0 and 28 sort to 0, 28, 56, and the one at 28 gets index 1.
        std::stable_sort(rows.begin(), rows.end(), [](const PopoverRow *a, const PopoverRow *b) { return a->y() < b->y(); });
        const int at = int(rows.indexOf(this));
        const int next = item_keys::moveCursor(at, int(rows.size()), 1, key);
        // The row scrolls itself into view as it takes the keyboard.
        if (next >= 0 && next != at)
            rows.at(next)->setFocus(key == Qt::Key_Up || key == Qt::Key_Home ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        // The key ends here even when the focus stays put, so the parent does not act on it.
        return;
    }
    QWidget::keyPressEvent(event);
}

void PopoverRow::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    item_keys::reveal(this, rect());
    update();
}

void PopoverRow::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void PopoverRow::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void PopoverRow::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void PopoverRow::mousePressEvent(QMouseEvent *event)
{
    // Each press rewrites the flag, so pressing another button while the left one is held cancels
    // the tap.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void PopoverRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The row gets the release even after the pointer was dragged off it, so the position is
    // checked: letting go outside taps nothing.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // The callback runs last, with the press already cleared, so one that runs an event loop of
    // its own finds the row no longer pressed.
    if (tapped && m_onTap)
        m_onTap();
}

PopoverFooter::PopoverFooter(QWidget *child, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    // 4 of space, the 1 px rule, then the insets 8, 7, 8, 4.
    layout->setContentsMargins(8, 4 + 1 + 7, 8, 4);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
    ds::repaintOnThemeChange(this);
}

void PopoverFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The rule lies inside the top margin of 12: space at 0 to 4, the rule at 4 to 5, then 7
    // before the child.
    p.fillRect(QRectF(0, 4, width(), 1), KitColors::of(ds::theme(this)).footerRule);
}
