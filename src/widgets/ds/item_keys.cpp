#include "src/widgets/ds/item_keys.h"

#include "src/design/theme/app_theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

item_keys::Action item_keys::actionOf(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return modifiers == Qt::NoModifier ? Action::open : Action::none;
    case Qt::Key_Menu:
        return Action::menu;
    case Qt::Key_F10:
        return modifiers == Qt::ShiftModifier ? Action::menu : Action::none;
    default:
        return Action::none;
    }
}

void item_keys::paintFocusRing(QPainter &painter, const QRectF &body, qreal radius, const QWidget *widget)
{
    const Theme &t = AppTheme::of(widget);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(t.scheme.primary, 2));
    painter.drawRoundedRect(body, radius, radius);
    painter.restore();
}

void item_keys::reveal(QWidget *widget, const QRect &rect)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            if (QWidget *inner = area->widget(); inner && (inner == widget || inner->isAncestorOf(widget))) {
                const QRect inInner(widget->mapTo(inner, rect.topLeft()), rect.size());
                area->ensureVisible(inInner.center().x(), inInner.center().y(), rect.width() / 2 + 8, rect.height() / 2 + 8);
            }
            return;
        }
    }
}

int item_keys::moveCursor(int cursor, int count, int columns, int key)
{
    if (count <= 0)
        return -1;
    const int step = std::max(1, columns);
    int next = cursor;
    switch (key) {
    case Qt::Key_Left: next = cursor - 1; break;
    case Qt::Key_Right: next = cursor + 1; break;
    case Qt::Key_Up: next = cursor - step; break;
    case Qt::Key_Down: next = cursor + step; break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = count - 1; break;
    default: return std::clamp(cursor, 0, count - 1);
    }
    // Up from the first row or down from the last stays where it is.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && (next < 0 || next >= count))
        return std::clamp(cursor, 0, count - 1);
    return std::clamp(next, 0, count - 1);
}

item_keys::SegmentKey item_keys::segmentKey(const QKeyEvent *event, int &cursor, int count)
{
    if (cursor < 0 || cursor >= count)
        return SegmentKey::none;
    if (actionOf(event) == Action::open)
        return SegmentKey::choose;
    const int key = event->key();
    const bool move = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
        && (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End);
    if (!move)
        return SegmentKey::none;
    cursor = moveCursor(cursor, count, count, key);
    return SegmentKey::moved;
}
