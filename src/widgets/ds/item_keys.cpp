/*
 * Turns key presses into actions and cursor moves for widgets whose rows or segments are known by
 * index, and shows where the keyboard is. SegmentCursor and ListCursor sit on their widget as
 * event filters: a FocusIn settles the cursor, and a KeyPress goes through actionOf before the
 * movement keys are tried. Both reach their content through callbacks, asking for the count
 * afresh, so they keep an index and, for lists, a key, but no rows. The owner of a list calls
 * rowsChanged after its rows change, so that the cursor finds its row again. A host with no cursor
 * gets a ring laid over it instead.
 */
#include "src/widgets/ds/item_keys.h"

#include "src/design/theme/app_theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

// Modifiers count for the open keys, so Ctrl+Return gives none and is left to others, while the
// Menu key gives menu whatever is held with it.
item_keys::Action item_keys::actionOf(const QKeyEvent *event)
{
    // Keys of the numeric pad carry KeypadModifier; without masking it, the pad's Enter would not
    // count as unmodified.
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

// The 2 wide pen is centred on the edge of `body`, so the ring reaches 1 beyond it on each side; a
// caller painting up to its own edge has to inset the rect by 1.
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

// Scrolls the nearest QScrollArea around `widget` until `rect`, in the widget's own coordinates,
// is in view. The walk ends at that area, so areas further out are not scrolled; a null widget
// does nothing.
void item_keys::reveal(QWidget *widget, const QRect &rect)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            if (QWidget *inner = area->widget(); inner && (inner == widget || inner->isAncestorOf(widget))) {
                const QRect inInner(widget->mapTo(inner, rect.topLeft()), rect.size());
                // ensureVisible takes a point and margins, so the centre with half the size as
                // margin covers the whole rect, plus 8 of air: a rect 40 high gets a margin of 28
                // above and below its middle.
                area->ensureVisible(inInner.center().x(), inInner.center().y(), rect.width() / 2 + 8, rect.height() / 2 + 8);
            }
            return;
        }
    }
}

namespace {

// The ring over a host that has the keyboard itself, out of the pointer's way.
class HostRing : public QWidget {
public:
    // As a child of the host the ring is deleted with it. It starts hidden and waits for the
    // host's next FocusIn.
    HostRing(QWidget *host, qreal radius) : QWidget(host), m_radius(radius)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        host->installEventFilter(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Inset by 1 so that the outer half of the 2 wide pen is not cut off at the widget's edge.
        item_keys::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), m_radius, this);
    }
    // Watches without consuming: each path returns false, so the host still handles its own focus,
    // resize and child events.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != parent())
            return false;
        auto *host = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::FocusIn:
            setGeometry(host->rect());
            raise();
            show();
            break;
        case QEvent::FocusOut:
            hide();
            break;
        case QEvent::Resize:
            setGeometry(host->rect());
            break;
        case QEvent::ChildAdded:
            // A child made while the host has the keyboard (its content swapped) would cover it.
            if (isVisible() && static_cast<QChildEvent *>(event)->child() != this)
                raise();
            break;
        default:
            break;
        }
        return false;
    }

private:
    qreal m_radius;
};

} // namespace

// Call once for a host: each call adds another ring, which the host then owns.
void item_keys::ringWhileFocused(QWidget *host, qreal radius)
{
    if (!host)
        return;
    new HostRing(host, radius);
    // Read by the window's keyboard guard: a host holding the keyboard with its ring is no bare
    // container.
    host->setProperty("kitRingWhileFocused", true);
}

// Steps through a grid filled row by row and returns the new index, or -1 when it is empty. Left
// and Right run on across row ends: with 4 columns, Right from 3 gives 4. Down from 7 among 10
// items would give 11, past the end, so it stays at 7 rather than jumping to 9.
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
    // A key that moves nothing still brings a stale cursor into range: -1 becomes 0.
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

// The segment with the ring, or -1 while the row lacks the keyboard or has no segments. A cursor
// beyond a shrunken row reads as the last segment: 4 with three segments left gives 2, and
// m_cursor itself is unchanged.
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
        // Each arrival of the keyboard starts at the chosen segment, or the first when none is
        // chosen; where the cursor stood before is dropped.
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
        // Repeats of a held key are consumed without choosing again. Nothing of this cursor is
        // read after the callback, since it may be gone along with the row.
        return true;
    }
    const int k = key->key();
    const bool move = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
        && (k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Home || k == Qt::Key_End);
    if (!move)
        return false;
    // Just Left, Right, Home and End get here, so the column count passed has no effect. At either
    // end the cursor stays, and the key is consumed all the same.
    m_cursor = moveCursor(cursor, count, count, k);
    m_row->update();
    return true;
}

// Parented to the list, so it lives no longer than the list does. A focus policy the list already
// has is kept; only NoFocus is replaced, since the cursor works while the list holds the keyboard.
item_keys::ListCursor::ListCursor(QWidget *list, List fns) : QObject(list), m_list(list), m_fns(std::move(fns))
{
    list->installEventFilter(this);
    if (list->focusPolicy() == Qt::NoFocus)
        list->setFocusPolicy(Qt::StrongFocus);
}

// An index past the end reads as -1 but stays in m_current, so rowsChanged can still look for a
// stop near the old place.
int item_keys::ListCursor::current() const
{
    const int count = m_fns.count();
    return m_current >= 0 && m_current < count ? m_current : -1;
}

int item_keys::ListCursor::ringRow() const
{
    return m_list->hasFocus() ? current() : -1;
}

// Tests the range before asking isStop, so that callback never sees an index outside the list.
// Without an isStop each row in range is a stop.
bool item_keys::ListCursor::stop(int row) const
{
    return row >= 0 && row < m_fns.count() && (!m_fns.isStop || m_fns.isStop(row));
}

int item_keys::ListCursor::firstStop() const
{
    const int count = m_fns.count();
    for (int row = 0; row < count; ++row)
        if (stop(row))
            return row;
    return -1;
}

// The stop at `row`, else the next one below it, else the nearest above it.
int item_keys::ListCursor::nearestStop(int row) const
{
    const int count = m_fns.count();
    if (count <= 0)
        return -1;
    row = std::clamp(row, 0, count - 1);
    for (int r = row; r < count; ++r)
        if (stop(r))
            return r;
    for (int r = row - 1; r >= 0; --r)
        if (stop(r))
            return r;
    return -1;
}

// Places the cursor from code: unlike moveTo it does not call `moved`, and it starts a new anchor
// for a later Shift selection. A row that is not a stop is ignored.
void item_keys::ListCursor::setCurrent(int row, bool reveal)
{
    if (!stop(row))
        return;
    // Read before m_current changes, so that the row losing the ring is repainted too.
    const int left = current();
    m_current = row;
    m_currentKey = m_fns.key ? m_fns.key(row) : QString();
    m_anchor = row;
    repaintRows(left, row);
    if (reveal)
        revealRow(row);
}

// Follows the current row by its key to its new index. Without a match it takes the stop nearest
// the old index: at row 5, with five rows left, the search begins at row 4. The owner is not told
// through `moved`, and nothing is scrolled.
void item_keys::ListCursor::rowsChanged()
{
    const int count = m_fns.count();
    if (m_current < 0 || count <= 0) {
        // An emptied list forgets its place, so rows that come later get a cursor from the next
        // FocusIn or setCurrent. A cursor not yet placed stays so.
        m_current = count <= 0 ? -1 : m_current;
        repaint();
        return;
    }
    int found = -1;
    if (m_fns.key && !m_currentKey.isEmpty()) {
        // The row most often stays where it was: look there first.
        if (m_current < count && m_fns.key(m_current) == m_currentKey) {
            found = m_current;
        } else {
            for (int row = 0; row < count && found < 0; ++row)
                if (m_fns.key(row) == m_currentKey)
                    found = row;
        }
    }
    if (found < 0 || !stop(found))
        found = nearestStop(m_current);
    m_current = found;
    m_currentKey = found >= 0 && m_fns.key ? m_fns.key(found) : QString();
    // The anchor is held by index, not by key; once it no longer names a stop it joins the current
    // row.
    if (m_anchor >= count || !stop(m_anchor))
        m_anchor = found;
    repaint();
}

// The height a page is measured by: the viewport's when the list scrolls itself, at most the
// surrounding scroll area's when it lies in one, else the list's own.
int item_keys::ListCursor::visibleHeight() const
{
    if (const auto *area = qobject_cast<const QAbstractScrollArea *>(m_list))
        return area->viewport()->height();
    for (QWidget *w = m_list->parentWidget(); w; w = w->parentWidget())
        if (const auto *area = qobject_cast<const QScrollArea *>(w))
            return std::min(area->viewport()->height(), m_list->height());
    return m_list->height();
}

// Skips rows that are not stops. With none further that way it returns `from`, so the cursor stays
// put.
int item_keys::ListCursor::stepped(int from, int key) const
{
    const int count = m_fns.count();
    switch (key) {
    case Qt::Key_Up:
        for (int row = from - 1; row >= 0; --row)
            if (stop(row))
                return row;
        return from;
    case Qt::Key_Down:
        for (int row = from + 1; row < count; ++row)
            if (stop(row))
                return row;
        return from;
    case Qt::Key_Home:
        return firstStop();
    case Qt::Key_End:
        for (int row = count - 1; row >= 0; --row)
            if (stop(row))
                return row;
        return from;
    default:
        return from;
    }
}

// A page: the stop a screenful away, so the row that was last in view comes first (or last), as a
// desktop list pages. Always at least one row on.
int item_keys::ListCursor::paged(int from, bool down) const
{
    const int count = m_fns.count();
    const QRect at = m_fns.rowRect(from);
    // One row less than the view, but at least the row's own height. With 30 high rows in a view
    // of 300 the page is 270: from row 0 the limit is 270, and row 9, whose top is there, becomes
    // the target.
    const int page = std::max(visibleHeight() - at.height(), at.height());
    int target = from;
    if (down) {
        const int limit = at.top() + page;
        for (int row = from + 1; row < count; ++row) {
            if (!stop(row))
                continue;
            // A stop past the limit is taken only when no nearer one was found, so a row taller
            // than the page cannot hold the cursor back.
            if (m_fns.rowRect(row).top() > limit && target != from)
                break;
            target = row;
            if (m_fns.rowRect(row).top() >= limit)
                break;
        }
    } else {
        const int limit = at.bottom() - page;
        for (int row = from - 1; row >= 0; --row) {
            if (!stop(row))
                continue;
            if (m_fns.rowRect(row).bottom() < limit && target != from)
                break;
            target = row;
            if (m_fns.rowRect(row).bottom() <= limit)
                break;
        }
    }
    return target;
}

// The path of the movement keys. A plain move brings the anchor along; an extending one keeps it:
// with the anchor at 2, Shift+Down from 4 calls extend(2, 5), then moved(5). At the end of the
// list the same row is reported again, so the callbacks must bear a repeat.
void item_keys::ListCursor::moveTo(int row, bool extending)
{
    if (!stop(row))
        return;
    const int anchor = extending && stop(m_anchor) ? m_anchor : row;
    const int left = current();
    m_current = row;
    m_currentKey = m_fns.key ? m_fns.key(row) : QString();
    m_anchor = anchor;
    repaintRows(left, row);
    revealRow(row);
    // The state is complete before the callbacks run, and `extend` may delete this cursor, so
    // `moved` is called only if it is still there.
    QPointer<ListCursor> self(this);
    if (extending && m_fns.extend)
        m_fns.extend(anchor, row);
    if (self && m_fns.moved)
        m_fns.moved(row);
}

void item_keys::ListCursor::revealRow(int row)
{
    if (row < 0)
        return;
    if (m_fns.reveal) {
        m_fns.reveal(row);
        return;
    }
    const QRect rect = m_fns.rowRect(row);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(m_list)) {
        QScrollBar *bar = area->verticalScrollBar();
        const int height = area->viewport()->height();
        // Here rowRect is taken as viewport coordinates and the bar as counting the same units. In
        // a view of 200, a row from 190 to 219 scrolls by min(190, 20) = 20, which puts its bottom
        // at 199. For a row taller than the view the smaller value is its top, so its start is
        // what shows.
        if (rect.top() < 0)
            bar->setValue(bar->value() + rect.top());
        else if (rect.bottom() >= height)
            bar->setValue(bar->value() + std::min(rect.top(), rect.bottom() - height + 1));
        return;
    }
    reveal(m_list, rect);
}

void item_keys::ListCursor::repaint()
{
    // The viewport is a widget of its own, which an update() of the scroll area does not repaint.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(m_list))
        area->viewport()->update();
    m_list->update();
}

// Either index may be -1 for no row, and one row given as both is repainted once. Without a
// repaintRow callback the whole list is repainted.
void item_keys::ListCursor::repaintRows(int left, int reached)
{
    if (!m_fns.repaintRow) {
        repaint();
        return;
    }
    if (left >= 0 && left != reached)
        m_fns.repaintRow(left);
    if (reached >= 0)
        m_fns.repaintRow(reached);
}

bool item_keys::ListCursor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_list)
        return false;
    switch (event->type()) {
    case QEvent::FocusIn: {
        // A place that is still a stop is kept, so the keyboard returns to the row it left;
        // otherwise the list's `start` is tried, then the first stop.
        if (current() < 0 || !stop(m_current)) {
            const int start = m_fns.start ? m_fns.start() : -1;
            const int row = stop(start) ? start : firstStop();
            m_current = row;
            m_currentKey = row >= 0 && m_fns.key ? m_fns.key(row) : QString();
            m_anchor = row;
        }
        repaintRows(-1, current());
        revealRow(current());
        return false;
    }
    case QEvent::FocusOut:
        // The list also loses the keyboard while it is destroyed (QWidget's destructor clears the
        // focus once the list's own parts are gone), so it is asked nothing now: the ring goes on
        // the next turn, and not at all if this cursor, a child of the list, went with it.
        QMetaObject::invokeMethod(this, [this] { repaintRows(-1, current()); }, Qt::QueuedConnection);
        return false;
    case QEvent::KeyPress:
        break;
    default:
        return false;
    }
    auto *key = static_cast<QKeyEvent *>(event);
    const int row = current();
    if (row < 0 || !m_list->hasFocus())
        return false;
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    const int k = key->key();
    // The callbacks may rebuild the rows or replace the list with this cursor in it.
    if (k == Qt::Key_Space && modifiers == Qt::NoModifier && m_fns.toggle) {
        // Space is tested before actionOf, which would read it as open, so a list with `toggle`
        // toggles here and is activated by Return or Enter. A held key toggles once.
        if (!key->isAutoRepeat())
            m_fns.toggle(row);
        return true;
    }
    switch (actionOf(key)) {
    case Action::open:
        if (!key->isAutoRepeat() && m_fns.activate)
            m_fns.activate(row);
        return true;
    case Action::menu:
        if (m_fns.menu) {
            // Scrolled into view first, so that the row is on the screen when the menu is asked
            // for.
            revealRow(row);
            m_fns.menu(row);
            return true;
        }
        return false;
    case Action::none:
        break;
    }
    const bool plain = modifiers == Qt::NoModifier;
    // Shift counts only when the list can extend a selection; otherwise the shifted key is left to
    // the list itself.
    const bool shifted = modifiers == Qt::ShiftModifier && m_fns.extend;
    if (!plain && !shifted)
        return false;
    switch (k) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        // Consumed even when the cursor cannot move, so Up on the first stop does not reach the
        // list's own key handling.
        moveTo(stepped(row, k), shifted);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        moveTo(paged(row, k == Qt::Key_PageDown), shifted);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // `expand` gets true for Right and false for Left. With Shift, or without the callback,
        // the key passes on to the list.
        if (plain && m_fns.expand) {
            m_fns.expand(row, k == Qt::Key_Right);
            return true;
        }
        return false;
    default:
        return false;
    }
}
