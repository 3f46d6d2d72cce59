#include "src/widgets/ds/page_focus.h"

#include "src/widgets/ds/item_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QWidget>

#include <algorithm>

namespace {

bool isStop(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && !w->isWindow();
}

// Where a widget that need not be a stop stands among the stops: the count of stops before it.
struct Marker {
    const QWidget *widget = nullptr;
    qsizetype at = -1;
};

// The stops met so far, the widgets walked and the marker to set on the way.
struct Walk {
    QList<QWidget *> stops;
    QSet<QWidget *> seen;
    Marker *marker = nullptr;
};

void collect(QWidget *widget, Walk &walk);

void collectLayout(QLayout *layout, Walk &walk)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget())
            collect(w, walk);
        else if (QLayout *inner = item->layout())
            collectLayout(inner, walk);
    }
}

// What lies inside a widget: a scroll area's content, its layout's items in order, then the
// children laid out by hand in the order they were made.
void collectInside(QWidget *widget, Walk &walk)
{
    if (auto *area = qobject_cast<QScrollArea *>(widget); area && area->widget())
        collect(area->widget(), walk);
    if (QLayout *layout = widget->layout())
        collectLayout(layout, walk);
    for (QObject *child : widget->children()) {
        // (A widget deleting its children has emptied the places of those gone.)
        if (child && child->isWidgetType())
            collect(static_cast<QWidget *>(child), walk);
    }
}

void collect(QWidget *widget, Walk &walk)
{
    if (walk.seen.contains(widget) || widget->isWindow())
        return;
    walk.seen.insert(widget);
    if (walk.marker && widget == walk.marker->widget)
        walk.marker->at = walk.stops.size();
    if (isStop(widget))
        walk.stops.append(widget);
    collectInside(widget, walk);
}

// The stops inside `container` in reading order, marking where `marker`'s widget stands.
QList<QWidget *> walkStops(QWidget *container, Marker *marker)
{
    Walk walk;
    walk.marker = marker;
    if (!container)
        return {};
    walk.seen.insert(container);
    collectInside(container, walk);
    return walk.stops;
}

void chain(const QList<QWidget *> &stops)
{
    for (qsizetype i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops.at(i - 1), stops.at(i));
}

// Before a Tab leaves a widget of the container, the container's chain is put in order (a few
// dozen links: cheaper than following every change that adds a widget).
class ReadingOrder : public QObject {
public:
    ReadingOrder(QWidget *container, std::function<QList<QWidget *>()> stops)
        : QObject(container), m_container(container), m_stops(std::move(stops))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Tab && key != Qt::Key_Backtab)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!m_container || !widget->hasFocus() || !m_container->isAncestorOf(widget))
            return false;
        const QList<QWidget *> stops = m_stops();
        chain(stops);
        // A widget that holds the keyboard without being a stop (a row it was put on): Tab goes
        // into it, Shift+Tab to the stop before it. The chain has no place for it between them.
        if (!stops.contains(widget)) {
            const auto inside = std::find_if(stops.begin(), stops.end(), [widget](QWidget *w) { return widget->isAncestorOf(w); });
            const bool forward = key == Qt::Key_Tab && !(static_cast<QKeyEvent *>(event)->modifiers() & Qt::ShiftModifier);
            const auto takes = [](QWidget *w) { return w->isVisible() && w->isEnabled(); };
            QWidget *to = nullptr;
            if (inside != stops.end() && forward) {
                const auto next = std::find_if(inside, stops.end(), takes);
                to = next != stops.end() ? *next : nullptr;
            } else if (inside != stops.end()) {
                const auto back = std::find_if(std::make_reverse_iterator(inside), stops.rend(), takes);
                to = back != stops.rend() ? *back : nullptr;
            }
            if (to) {
                to->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                item_keys::reveal(to, to->rect());
                return true;
            }
        }
        return false;
    }

private:
    QPointer<QWidget> m_container;
    std::function<QList<QWidget *>()> m_stops;
};

} // namespace

bool page_focus::isControl(const QWidget *w)
{
    // A bare scroll area is a stop Tab passes through, not a control.
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() && w->isEnabled() && !w->focusProxy()
        && !qobject_cast<const QScrollArea *>(w);
}

QWidget *page_focus::firstControl(QWidget *page)
{
    if (!page)
        return nullptr;
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain())
        if (page->isAncestorOf(w) && isControl(w))
            return w;
    return nullptr;
}

void page_focus::enter(QWidget *page)
{
    if (!page)
        return;
    if (QWidget *first = firstControl(page)) {
        first->setFocus(Qt::TabFocusReason);
    } else {
        // Held until its content comes (the page then enters the control it wants): the window's
        // keyboard guard leaves it there.
        page->setProperty("focusEnteredPage", true);
        page->setFocus(Qt::TabFocusReason);
    }
}

QList<QWidget *> page_focus::stopsInReadingOrder(QWidget *container)
{
    return walkStops(container, nullptr);
}

QWidget *page_focus::stopAfter(QWidget *from, bool forward)
{
    if (!from || from->isWindow())
        return nullptr;
    Marker marker{from, -1};
    const QList<QWidget *> stops = walkStops(from->window(), &marker);
    if (marker.at < 0)
        return nullptr;
    const auto takes = [from](const QWidget *w) { return w != from && w->isVisible() && w->isEnabled(); };
    if (forward) {
        for (qsizetype i = marker.at; i < stops.size(); ++i) {
            if (takes(stops.at(i)))
                return stops.at(i);
        }
    } else {
        for (qsizetype i = marker.at - 1; i >= 0; --i) {
            if (takes(stops.at(i)))
                return stops.at(i);
        }
    }
    return nullptr;
}

void page_focus::chainInReadingOrder(QWidget *container)
{
    chain(stopsInReadingOrder(container));
}

void page_focus::keepReadingOrder(QWidget *container)
{
    if (container)
        keepOrder(container, [container] { return stopsInReadingOrder(container); });
}

void page_focus::keepOrder(QWidget *container, std::function<QList<QWidget *>()> stops)
{
    if (container && qApp)
        new ReadingOrder(container, std::move(stops));
}
