#include "src/widgets/ds/focus_handover.h"

#include "src/widgets/ds/page_focus.h"
#include "src/widgets/ds/scroll_area_keys.h"

#include <QApplication>
#include <QLayout>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

constexpr const char *kKey = "focusKey";
constexpr const char *kGroup = "focusGroup";

// Hidden on purpose: retired by a rebuild, or a control its screen keeps out of sight. A widget
// made but not shown yet is not: its layout shows it on the next turn.
bool hiddenOnPurpose(const QWidget *w)
{
    return w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

QString keyOf(const QWidget *w)
{
    return w->property(kKey).toString();
}

// One level of a control's path: its focus key, or its class, name and place among the siblings
// of the same class and name that are not hidden on purpose.
QString stepOf(const QWidget *w)
{
    if (const QString key = keyOf(w); !key.isEmpty())
        return u'#' + key;
    int index = 0;
    if (const QWidget *parent = w->parentWidget()) {
        for (const QObject *sibling : parent->children()) {
            if (sibling == w)
                break;
            // (A parent deleting its children has emptied the places of those gone.)
            if (sibling && sibling->isWidgetType() && sibling->metaObject() == w->metaObject() && sibling->objectName() == w->objectName()
                && !hiddenOnPurpose(static_cast<const QWidget *>(sibling)))
                ++index;
        }
    }
    return QStringLiteral("%1/%2/%3").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName()).arg(index);
}

QString groupOf(const QWidget *w, const QWidget *scope)
{
    for (; w && w != scope; w = w->parentWidget()) {
        if (const QVariant group = w->property(kGroup); group.isValid())
            return group.toString();
    }
    return {};
}

QList<QWidget *> landingStops(QWidget *scope)
{
    QList<QWidget *> stops = page_focus::stopsInReadingOrder(scope);
    stops.removeIf([scope](const QWidget *w) { return !focus_handover::canLand(w, scope); });
    return stops;
}

// Where `control` stands among `stops`: the stop it is, or holds it.
int placeAmong(const QList<QWidget *> &stops, const QWidget *control)
{
    const auto at = std::find_if(stops.cbegin(), stops.cend(),
                                 [control](const QWidget *s) { return s == control || s->isAncestorOf(control); });
    return at == stops.cend() ? 0 : int(at - stops.cbegin());
}

QWidget *nearest(const QList<QWidget *> &stops, int place)
{
    return stops.isEmpty() ? nullptr : stops.at(std::clamp<qsizetype>(place, 0, stops.size() - 1));
}

void landOn(QWidget *to)
{
    to->setFocus(Qt::OtherFocusReason);
    // In view once laid out, ring and all.
    const QPointer<QWidget> landed(to);
    QTimer::singleShot(0, to, [landed] {
        if (landed && landed->hasFocus())
            scroll_area_keys::revealInAreas(landed, nullptr, 12);
    });
}

} // namespace

QStringList focus_handover::pathOf(const QWidget *scope, const QWidget *widget)
{
    QStringList path;
    for (const QWidget *w = widget; w && w != scope; w = w->parentWidget())
        path.prepend(stepOf(w));
    return path;
}

QWidget *focus_handover::findPath(QWidget *scope, const QStringList &path)
{
    QWidget *at = scope;
    for (const QString &step : path) {
        QWidget *next = nullptr;
        for (QObject *child : at->children()) {
            if (!child || !child->isWidgetType())
                continue;
            auto *w = static_cast<QWidget *>(child);
            if (!hiddenOnPurpose(w) && stepOf(w) == step) {
                next = w;
                break;
            }
        }
        if (!next)
            return nullptr;
        at = next;
    }
    return at;
}

void focus_handover::setKey(QWidget *widget, const QString &key)
{
    if (widget)
        widget->setProperty(kKey, key);
}

void focus_handover::setGroup(QWidget *widget, const QString &group)
{
    if (widget)
        widget->setProperty(kGroup, group);
}

void focus_handover::retire(QWidget *widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->deleteLater();
}

void focus_handover::clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            retire(w);
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

bool focus_handover::canLand(const QWidget *widget, const QWidget *scope)
{
    if (!widget || !scope || !scope->isVisible() || !widget->isEnabled() || widget->focusProxy()
        || (widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || qobject_cast<const QScrollArea *>(widget))
        return false;
    for (const QWidget *w = widget; w && w != scope; w = w->parentWidget()) {
        if (hiddenOnPurpose(w) || w->isWindow())
            return false;
    }
    return scope == widget || scope->isAncestorOf(widget);
}

namespace {

// Takes the keyboard onto `holder` the moment the control holding it, or a parent of it below
// the scope, is hidden: before Qt passes it on to the next control of the chain. A control the
// rebuild keeps (a field being typed in) never sees the keyboard leave.
class HoldOnHide : public QObject {
public:
    HoldOnHide(QWidget *control, QWidget *scope, QWidget *holder) : m_holder(holder)
    {
        for (QWidget *w = control; w && w != scope; w = w->parentWidget())
            w->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Hide && event->type() != QEvent::HideToParent)
            return false;
        QWidget *focus = QApplication::focusWidget();
        auto *hidden = static_cast<QWidget *>(watched);
        if (m_holder && focus && (focus == hidden || hidden->isAncestorOf(focus)))
            m_holder->setFocus(Qt::OtherFocusReason);
        return false;
    }

private:
    QPointer<QWidget> m_holder;
};

} // namespace

focus_handover::Handover::Handover(QWidget *scope, QWidget *holder, Otherwise otherwise)
    : m_scope(scope), m_holder(holder), m_otherwise(otherwise)
{
    QWidget *focus = QApplication::focusWidget();
    if (!scope || !focus || focus == scope || focus == holder || !scope->isAncestorOf(focus))
        return;
    m_active = true;
    m_had = focus;
    m_path = focus_handover::pathOf(scope, focus);
    m_group = groupOf(focus, scope);
    const QList<QWidget *> stops = landingStops(scope);
    QList<QWidget *> group = stops;
    group.removeIf([this](const QWidget *w) { return groupOf(w, m_scope) != m_group; });
    m_groupIndex = placeAmong(group, focus);
    // Where its group starts: should the whole group go, the control now there is its neighbour.
    m_scopeIndex = group.isEmpty() ? placeAmong(stops, focus) : placeAmong(stops, group.first());
    // Held meanwhile: a control hidden or deleted with the keyboard would pass it on to the next
    // control of the chain, or to nothing. A holder takes it at once (its content is deleted
    // outright); the scope only as the control is hidden.
    if (holder)
        holder->setFocus(Qt::OtherFocusReason);
    else
        m_watch = std::make_unique<HoldOnHide>(focus, scope, scope);
}

focus_handover::Handover::~Handover()
{
    land();
}

QWidget *focus_handover::Handover::land()
{
    m_watch.reset();
    if (!std::exchange(m_active, false) || !m_scope)
        return nullptr;
    // Something took the keyboard on purpose meanwhile (the rebuild put it somewhere, a dialog
    // opened): it stays there.
    QWidget *held = m_holder ? m_holder.data() : m_scope.data();
    if (QWidget *now = QApplication::focusWidget(); now && now != held && now != m_had)
        return now;

    // Never left it (a control, or a card holding it with its ring while its own buttons were
    // made again): where it is stays as the reader left it.
    if (m_had && m_had->hasFocus())
        return m_had;
    QWidget *to = m_had && canLand(m_had, m_scope) ? m_had.data() : nullptr;
    if (QWidget *keyed = to ? nullptr : focus_handover::findPath(m_scope, m_path); keyed && canLand(keyed, m_scope))
        to = keyed;
    if (!to && (m_otherwise == Otherwise::nearest || !m_holder)) {
        const QList<QWidget *> stops = landingStops(m_scope);
        QList<QWidget *> group = stops;
        group.removeIf([this](const QWidget *w) { return groupOf(w, m_scope) != m_group; });
        to = group.isEmpty() ? nearest(stops, m_scopeIndex) : nearest(group, m_groupIndex);
    }
    if (!to && m_holder && m_holder->isVisible())
        to = m_holder;
    if (!to)
        return passOn(m_scope);
    landOn(to);
    return to;
}

QWidget *focus_handover::passOn(QWidget *from)
{
    if (!from)
        return nullptr;
    QWidget *to = page_focus::stopAfter(from, false);
    if (!to)
        to = page_focus::stopAfter(from, true);
    landOn(to ? to : from);
    return to ? to : from;
}

namespace {

// See focus_handover::guardWindow.
class FocusGuard : public QObject {
public:
    explicit FocusGuard(QWidget *window) : QObject(window), m_window(window)
    {
        connect(qApp, &QApplication::focusChanged, this, &FocusGuard::focusChanged);
        focusChanged(nullptr, QApplication::focusWidget());
    }

private:
    // The control with the keyboard and its place, taken as it got it: once it is gone its
    // parents and neighbours may be gone too.
    struct Place {
        QPointer<QWidget> control;
        QList<QPointer<QWidget>> parents; // nearest first, up to the window
        QList<QPointer<QWidget>> stops;   // the window's Tab stops in reading order
        QStringList path;                 // below the window, as pathOf names it
        qsizetype at = -1;
    };

    void focusChanged(QWidget *old, QWidget *now)
    {
        if (old && old == m_raw) {
            // The keyboard left it; whether it was taken from it shows once the turn is over.
            m_lost = std::move(m_place);
            m_successor = now;
            // A turn later than a page shown enters itself (on the next turn), so that what it
            // chose stands.
            if (!std::exchange(m_checking, true))
                QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { check(); }); });
        }
        m_raw = nullptr;
        m_place = {};
        if (now && m_window && m_window->isAncestorOf(now) && page_focus::isControl(now)) {
            m_raw = now;
            remember(now, m_place);
        }
    }

    void remember(QWidget *now, Place &place)
    {
        place.control = now;
        place.parents.clear();
        place.stops.clear();
        place.at = -1;
        for (QWidget *p = now->parentWidget(); p; p = p->parentWidget()) {
            place.parents.append(p);
            if (p == m_window)
                break;
        }
        place.path = focus_handover::pathOf(m_window, now);
        const QList<QWidget *> stops = page_focus::stopsInReadingOrder(m_window);
        place.stops.reserve(stops.size());
        for (QWidget *s : stops) {
            if (s == now)
                place.at = place.stops.size();
            // Only what a person saw: a page kept out of sight is another screen.
            place.stops.append(s->isVisible() ? s : nullptr);
        }
    }

    void check()
    {
        m_checking = false;
        Place lost = std::exchange(m_lost, {});
        // Lost within the turn it got the keyboard: its place as it is now, where it still is.
        if (lost.parents.isEmpty() && lost.control && m_window && m_window->isAncestorOf(lost.control))
            remember(lost.control, lost);
        const QPointer<QWidget> successor = std::exchange(m_successor, nullptr);
        if (!m_window || !m_window->isVisible())
            return;
        // Only moved on (Tab, a click, a dialog over it), or busy for a moment: still there.
        if (lost.control && !hiddenOnPurpose(lost.control) && lost.control->isVisible())
            return;
        QWidget *now = QApplication::focusWidget();
        if (now && now->window() != m_window)
            return; // a window of its own (a menu, a dialog) took it
        // The nearest area that still has a control to land on.
        QWidget *area = nullptr;
        QList<QWidget *> stops;
        QStringList below; // the lost control's path below the area
        for (qsizetype i = 0; i < lost.parents.size(); ++i) {
            const QPointer<QWidget> &p = lost.parents.at(i);
            if (!p || !p->isVisible())
                continue;
            stops = landingStops(p);
            if (!stops.isEmpty()) {
                area = p;
                below = lost.path.mid(std::max<qsizetype>(0, lost.path.size() - i - 1));
                break;
            }
        }
        // The same screen, changed (a bar gone, a panel made again), not another one shown in its
        // place: another page puts the keyboard where it wants it itself.
        QWidget *like = area ? focus_handover::findPath(area, below) : nullptr;
        const bool sameScreen = like || std::any_of(stops.cbegin(), stops.cend(), [&lost](QWidget *s) {
                                    return std::any_of(lost.stops.cbegin(), lost.stops.cend(),
                                                       [s](const QPointer<QWidget> &k) { return k == s; });
                                });
        const bool control = now && page_focus::isControl(now);
        const bool chosen = now && now != successor.data();
        if (!area || !sameScreen)
            return; // another page shown in its place enters itself
        if (control && (chosen || area->isAncestorOf(now)))
            return;
        if (now && !control)
            return; // a row or card holding it with its ring
        // Made again in the same place (a panel rebuilt): its like, or the control nearest it
        // while it is busy.
        if (like) {
            if (focus_handover::canLand(like, area)) {
                landOn(like);
                return;
            }
            if (QWidget *near = nearestAround(area, like, stops)) {
                landOn(near);
                return;
            }
        }
        landOn(nearestTo(lost, stops));
    }

    // The stop of `stops` nearest `like` (a control not to land on) among all the area's stops.
    static QWidget *nearestAround(QWidget *area, const QWidget *like, const QList<QWidget *> &stops)
    {
        const QList<QWidget *> all = page_focus::stopsInReadingOrder(area);
        const qsizetype at = placeAmong(all, like);
        QWidget *best = nullptr;
        qsizetype bestDistance = 0;
        for (QWidget *s : stops) {
            const qsizetype place = all.indexOf(s);
            if (place < 0)
                continue;
            const qsizetype distance = place > at ? 2 * (place - at) - 1 : 2 * (at - place);
            if (!best || distance < bestDistance) {
                best = s;
                bestDistance = distance;
            }
        }
        return best;
    }

    // The stop of `stops` nearest the lost control's place; the one after it where two are as
    // near (a removed row's neighbour below takes its place).
    static QWidget *nearestTo(const Place &lost, const QList<QWidget *> &stops)
    {
        QWidget *best = nullptr;
        qsizetype bestDistance = 0;
        for (QWidget *s : stops) {
            const auto known = std::find_if(lost.stops.cbegin(), lost.stops.cend(), [s](const QPointer<QWidget> &k) { return k == s; });
            if (known == lost.stops.cend())
                continue;
            const qsizetype at = known - lost.stops.cbegin();
            const qsizetype distance = at > lost.at ? 2 * (at - lost.at) - 1 : 2 * (lost.at - at);
            if (!best || distance < bestDistance) {
                best = s;
                bestDistance = distance;
            }
        }
        // All made anew: the first of the area.
        return best ? best : stops.first();
    }

    QPointer<QWidget> m_window;
    QWidget *m_raw = nullptr; // compared only: it may be on its way out
    Place m_place;
    Place m_lost;
    QPointer<QWidget> m_successor;
    bool m_checking = false;
};

} // namespace

void focus_handover::guardWindow(QWidget *window)
{
    if (window && qApp)
        new FocusGuard(window);
}
