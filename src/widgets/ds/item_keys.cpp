#include "src/widgets/ds/item_keys.h"

#include "src/design/theme/app_theme.h"

#include <QKeyEvent>
#include <QWidget>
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

item_keys::SegmentCursor::SegmentCursor(QWidget *row, Row fns) : QObject(row), m_row(row), m_fns(std::move(fns))
{
    row->installEventFilter(this);
}

int item_keys::SegmentCursor::segment() const
{
    const int count = m_fns.count();
    return m_row->hasFocus() && m_cursor >= 0 && count > 0 ? std::min(m_cursor, count - 1) : -1;
}

bool item_keys::SegmentCursor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_row)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn: {
        const int chosen = m_fns.chosen();
        m_cursor = chosen >= 0 ? chosen : 0;
        m_row->update();
        return false;
    }
    case QEvent::FocusOut:
        m_row->update();
        return false;
    case QEvent::KeyPress:
        break;
    default:
        return false;
    }
    auto *key = static_cast<QKeyEvent *>(event);
    const int count = m_fns.count();
    int cursor = segment();
    if (cursor < 0)
        return false;
    if (actionOf(key) == Action::open) {
        // The choice may change the segments, or replace the row.
        if (!key->isAutoRepeat() && m_fns.choose)
            m_fns.choose(cursor);
        return true;
    }
    const int k = key->key();
    const bool move = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
        && (k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Home || k == Qt::Key_End);
    if (!move)
        return false;
    m_cursor = moveCursor(cursor, count, count, k);
    m_row->update();
    return true;
}
