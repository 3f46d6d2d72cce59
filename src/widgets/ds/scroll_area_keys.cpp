#include "src/widgets/ds/scroll_area_keys.h"

#include "src/widgets/ds/item_keys.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr char kRingName[] = "brisko-scroll-area-focus-ring";

// The ring over an area that has the keyboard itself, above its content and out of the pointer's way.
class AreaFocusRing : public QWidget {
public:
    explicit AreaFocusRing(QScrollArea *area) : QWidget(area)
    {
        setObjectName(QLatin1String(kRingName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        item_keys::paintFocusRing(p, QRectF(rect()).adjusted(1, 1, -1, -1), 6, this);
    }
};

// Where the keyboard was just before, so that an area it leaves is passed out of, not into again
// (a content made before its area may come before it in the focus chain).
QPointer<QWidget> g_lastFocus;

bool scrolls(const QScrollArea *area)
{
    return area->verticalScrollBar()->maximum() > 0 || area->horizontalScrollBar()->maximum() > 0;
}

// A bare area with nothing to scroll is no stop: Tab goes past it as if it were not there.
bool passedOver(const QWidget *w)
{
    const auto *area = qobject_cast<const QScrollArea *>(w);
    return area && !scroll_area_keys::holdsControls(area) && !scrolls(area);
}

void passOn(QScrollArea *area, Qt::FocusReason reason)
{
    if (!area->hasFocus())
        return; // the keyboard moved on meanwhile
    const bool forward = reason == Qt::TabFocusReason;
    // Leaving the area, the walk goes on outside it; only where nothing outside takes the keyboard
    // (a screen whose controls all sit in the area) does it come round into the area again.
    const bool leaving = g_lastFocus && area->isAncestorOf(g_lastFocus);
    for (const bool skipInside : {leaving, false}) {
        for (QWidget *w = area;;) {
            w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
            if (!w || w == area)
                break;
            if (skipInside && area->isAncestorOf(w))
                continue;
            if (w->window() == area->window() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible()
                && w->isEnabled() && !w->focusProxy() && !passedOver(w)) {
                w->setFocus(reason);
                if (area->isAncestorOf(w)) {
                    area->ensureWidgetVisible(w);
                    scroll_area_keys::revealUncovered(area, w, 8);
                }
                return;
            }
        }
        if (!skipInside)
            return;
    }
}

// A control Tab reaches inside scroll areas is scrolled into view in each of them, innermost
// first, wherever the Tab came from: an area scrolls to its focus child by itself only when the
// Tab started inside it.
void revealFromTab(QWidget *widget, Qt::FocusReason reason)
{
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
        scroll_area_keys::revealInAreas(widget);
}

class PassBareScrollAreas : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::FocusIn && type != QEvent::FocusOut && type != QEvent::Resize)
            return false;
        if (type == QEvent::FocusOut && watched->isWidgetType())
            g_lastFocus = static_cast<QWidget *>(watched);
        auto *area = qobject_cast<QScrollArea *>(watched);
        if (!area) {
            if (type == QEvent::FocusIn && watched->isWidgetType())
                revealFromTab(static_cast<QWidget *>(watched), static_cast<QFocusEvent *>(event)->reason());
            return false;
        }
        auto *ring = area->findChild<QWidget *>(QLatin1String(kRingName), Qt::FindDirectChildrenOnly);
        if (type == QEvent::Resize) {
            if (ring)
                ring->setGeometry(area->rect());
            return false;
        }
        if (type == QEvent::FocusOut) {
            if (ring)
                ring->hide();
            return false;
        }
        Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // A window that becomes active with no control chosen gives the keyboard to the first
        // stop of its chain: where that is an area of controls, its first control takes it.
        if (reason == Qt::ActiveWindowFocusReason && scroll_area_keys::holdsControls(area))
            reason = Qt::TabFocusReason;
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason)
            return false;
        if (scroll_area_keys::holdsControls(area) || !scrolls(area)) {
            // On to the next stop the same way: into the content going forward, back out of the
            // area going backward, before the next key comes. A bare area that does not scroll
            // has nothing for the keyboard to do.
            passOn(area, reason);
            if (!area->hasFocus())
                return false;
        }
        if (!ring)
            ring = new AreaFocusRing(area);
        ring->setGeometry(area->rect());
        ring->show();
        ring->raise();
        return false;
    }
};

} // namespace

bool scroll_area_keys::holdsControls(const QScrollArea *area)
{
    const QWidget *content = area ? area->widget() : nullptr;
    if (!content)
        return false;
    if ((content->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && content->isEnabled())
        return true; // the content is the control (a painted list, say)
    for (const QWidget *w : content->findChildren<QWidget *>()) {
        if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisibleTo(content) && w->isEnabled())
            return true;
    }
    return false;
}

void scroll_area_keys::install(QCoreApplication *app)
{
    static const QString name = QStringLiteral("brisko-scroll-areas-pass-tab");
    if (!app || app->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *filter = new PassBareScrollAreas(app);
    filter->setObjectName(name);
    app->installEventFilter(filter);
}

void scroll_area_keys::revealInAreas(QWidget *widget, const QWidget *within, int margin)
{
    for (QWidget *w = widget->parentWidget(); w && w != within && (within || !w->isWindow()); w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w); area && area->widget() && area->widget()->isAncestorOf(widget)) {
            area->ensureWidgetVisible(widget, margin, margin);
            revealUncovered(area, widget, std::min(margin, 8));
        }
    }
}

namespace {

QList<QPointer<QWidget>> &covers()
{
    static QList<QPointer<QWidget>> list;
    return list;
}

} // namespace

void scroll_area_keys::markCover(QWidget *cover)
{
    QList<QPointer<QWidget>> &list = covers();
    list.removeIf([](const QPointer<QWidget> &c) { return c.isNull(); });
    if (cover && !list.contains(cover))
        list.append(cover);
}

QRect scroll_area_keys::uncovered(const QAbstractScrollArea *area)
{
    const QWidget *viewport = area ? area->viewport() : nullptr;
    if (!viewport)
        return {};
    QRect open = viewport->rect();
    const QWidget *window = viewport->window();
    const QRect view(viewport->mapTo(window, QPoint()), viewport->size());
    // The marked covers, and what stands over the view without being marked: the area's own
    // children laid over its view (a sticky header) and its siblings stacked above it.
    QList<const QWidget *> candidates;
    for (const QPointer<QWidget> &cover : std::as_const(covers()))
        if (cover)
            candidates << cover.data();
    for (const QObject *child : area->children())
        if (child->isWidgetType() && child != viewport && !child->objectName().startsWith(QLatin1String("qt_scrollarea"))
            && child->objectName() != QLatin1String(kRingName))
            candidates << static_cast<const QWidget *>(child);
    if (const QWidget *parent = area->parentWidget()) {
        const QObjectList &siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QAbstractScrollArea *>(area)) + 1; i > 0 && i < siblings.size(); ++i)
            if (siblings.at(i)->isWidgetType() && !static_cast<const QWidget *>(siblings.at(i))->isWindow())
                candidates << static_cast<const QWidget *>(siblings.at(i));
    }
    for (const QWidget *cover : std::as_const(candidates)) {
        if (!cover->isVisible() || cover->window() != window || viewport->isAncestorOf(cover) || cover->isAncestorOf(viewport))
            continue;
        const QRect over = QRect(cover->mapTo(window, QPoint()), cover->size()).intersected(view).translated(-view.topLeft());
        // A band across the view's top or foot; what lies over most of the view is no header.
        if (over.isEmpty() || over.width() < open.width() / 2 || over.height() > view.height() / 3)
            continue;
        // Over the top edge the open part starts below it; over the foot it ends above it.
        if (over.top() <= open.top())
            open.setTop(std::max(open.top(), over.bottom() + 1));
        else if (over.bottom() >= open.bottom())
            open.setBottom(std::min(open.bottom(), over.top() - 1));
    }
    return open;
}

bool scroll_area_keys::showsUncovered(const QAbstractScrollArea *area, const QWidget *widget)
{
    if (!area || !widget || !area->viewport()->isAncestorOf(widget))
        return false;
    return uncovered(area).contains(QRect(widget->mapTo(area->viewport(), QPoint()), widget->size()));
}

void scroll_area_keys::revealUncovered(QAbstractScrollArea *area, const QWidget *widget, int margin)
{
    if (!area || !widget || !area->viewport()->isAncestorOf(widget))
        return;
    const QRect open = uncovered(area);
    const QRect rect(widget->mapTo(area->viewport(), QPoint()), widget->size());
    const int room = std::max(0, std::min(margin, (open.height() - rect.height()) / 2));
    int delta = 0;
    if (rect.top() < open.top() + room || rect.height() > open.height())
        delta = rect.top() - open.top() - room;
    else if (rect.bottom() > open.bottom() - room)
        delta = rect.bottom() - open.bottom() + room;
    if (delta != 0)
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + delta);
}
