#include "src/widgets/ds/scroll_place.h"

#include "src/widgets/ds/focus_handover.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

bool hiddenOnPurpose(const QWidget *w)
{
    return w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

bool holdsShownChildren(const QWidget *w)
{
    for (const QObject *child : w->children()) {
        if (child->isWidgetType() && !static_cast<const QWidget *>(child)->isHidden())
            return true;
    }
    return false;
}

// The block at a height of the content: the deepest widget under a point of that line, across
// the content's width, that holds no widgets of its own (a scroll area inside the page, a table
// scrolling sideways, counts as one). Where the line crosses only the gaps of containers, the
// next line down with a block, up to `reach` pixels on; a container only when there is none.
QWidget *widgetAt(QWidget *content, int y, int reach)
{
    const int w = content->width();
    QWidget *container = nullptr;
    for (int dy = 0; dy <= reach; dy += 4) {
        for (const int x : {w / 2, w / 4, 3 * w / 4, 24, w - 24}) {
            QWidget *at = content->childAt(x, y + dy);
            if (!at)
                continue;
            for (QWidget *p = at->parentWidget(); p && p != content; p = p->parentWidget()) {
                if (qobject_cast<QAbstractScrollArea *>(p))
                    at = p;
            }
            if (!qobject_cast<QAbstractScrollArea *>(at) && holdsShownChildren(at)) {
                if (!container)
                    container = at;
                continue;
            }
            return at;
        }
    }
    return container;
}

} // namespace

ScrollPlace::ScrollPlace(QScrollArea *area) : QObject(area), m_area(area)
{
    QScrollBar *bar = area->verticalScrollBar();
    connect(bar, &QAbstractSlider::valueChanged, this, &ScrollPlace::moved);
    connect(bar, &QAbstractSlider::rangeChanged, this, [this] {
        restore();
        restoreLater();
    });
    m_viewport = area->viewport();
    m_viewport->installEventFilter(this);
    follow(area->widget());
}

QWidget *ScrollPlace::anchor() const
{
    return m_place.isEmpty() ? nullptr : m_anchor.data();
}

void ScrollPlace::setPlace(const Place &place)
{
    m_place = place;
    m_anchor = nullptr;
    restore();
    restoreLater();
}

void ScrollPlace::follow(QWidget *content)
{
    if (content == m_content)
        return;
    if (m_content)
        m_content->removeEventFilter(this);
    m_content = content;
    if (m_content)
        m_content->installEventFilter(this);
}

bool ScrollPlace::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ChildAdded && type != QEvent::Resize && type != QEvent::LayoutRequest)
        return false;
    if (watched == m_viewport) {
        // A new content widget, or the view's own size: the place is found again.
        if (type == QEvent::ChildAdded || type == QEvent::Resize) {
            follow(m_area->widget());
            restoreLater();
        }
    } else if (watched == m_content && (type == QEvent::Resize || type == QEvent::LayoutRequest)) {
        restore();
        restoreLater();
    }
    return false;
}

void ScrollPlace::moved(int value)
{
    if (m_restoring)
        return;
    // The area's own clamp of a page made shorter for a moment (laid out again at a new width, a
    // new build not yet laid out) moves no place.
    const QScrollBar *bar = m_area->verticalScrollBar();
    if (!m_place.isEmpty() && value == bar->maximum() && value < m_wanted)
        return;
    record();
}

void ScrollPlace::record()
{
    follow(m_area->widget());
    const QScrollBar *bar = m_area->verticalScrollBar();
    const int value = bar->value();
    m_wanted = value;
    m_place.clear();
    m_anchor = nullptr;
    if (!m_content || value <= bar->minimum())
        return;
    QWidget *at = widgetAt(m_content, value, m_area->viewport()->height() / 2);
    if (!at)
        return;
    m_anchor = at;
    const QWidget *viewport = m_area->viewport();
    for (QWidget *w = at; w && w != m_content; w = w->parentWidget())
        m_place.prepend({focus_handover::pathOf(viewport, w), value - w->mapTo(m_content, QPoint(0, 0)).y(), w->height()});
}

void ScrollPlace::restore()
{
    follow(m_area->widget());
    if (m_place.isEmpty() || m_restoring || !m_content)
        return;
    // The place's own widget where it is still there, else its like in the new build, else the
    // nearest parent's.
    QWidget *found = nullptr;
    qsizetype level = m_place.size() - 1;
    if (m_anchor && m_content->isAncestorOf(m_anchor) && !hiddenOnPurpose(m_anchor)) {
        found = m_anchor;
    } else {
        for (; level >= 0 && !found; --level) {
            QWidget *w = focus_handover::findPath(m_area->viewport(), m_place.at(level).path);
            if (w && m_content->isAncestorOf(w))
                found = w;
        }
        ++level;
        if (found && level == m_place.size() - 1)
            m_anchor = found;
    }
    if (!found)
        return;
    const Level &at = m_place.at(level);
    const int height = found->height();
    // Inside a block that grew or shrank (its text wrapped anew), as far into it in proportion.
    const bool inside = at.offset >= 0 && at.offset < at.height;
    const int into = height == at.height || !inside ? at.offset : int(std::lround(double(at.offset) * height / at.height));
    const int target = found->mapTo(m_content, QPoint(0, 0)).y() + into;
    m_wanted = target;
    QScrollBar *bar = m_area->verticalScrollBar();
    const int value = std::clamp(target, bar->minimum(), bar->maximum());
    if (bar->value() == value)
        return;
    m_restoring = true;
    bar->setValue(value);
    m_restoring = false;
}

void ScrollPlace::restoreLater()
{
    if (m_restoreQueued || m_place.isEmpty())
        return;
    m_restoreQueued = true;
    // Once the layouts the change set off have run.
    QTimer::singleShot(0, this, [this] {
        m_restoreQueued = false;
        restore();
    });
}
