#include "src/widgets/ds/focus_handover.h"
#include "src/widgets/ds/focus_spot.h"

#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/item_keys.h"
#include "src/widgets/ds/page_focus.h"
#include "src/widgets/ds/scroll_area_keys.h"
#include "src/widgets/ds/window_hold.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

constexpr const char *kKey = "focusKey";
constexpr const char *kGroup = "focusGroup";
constexpr const char *kHoldsKeys = "focusHoldsKeys";
constexpr const char *kHoldsForAMoment = "focusHoldsForAMoment";
constexpr const char *kCoversControls = "focusCoversControls";
constexpr const char *kLandingPending = "focusLandingPending"; // holds it until a landing's control shows
constexpr const char *kSlidingShut = "focusSlidingShut";

// Inside a panel sliding shut (focus_handover::slidingShut).
bool inPanelSlidingShut(const QWidget *w)
{
    for (; w && !w->isWindow(); w = w->parentWidget()) {
        if (w->property(kSlidingShut).toBool())
            return true;
    }
    return false;
}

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

// Whether a panel laid over `control` (coversControls, a menu's layer) takes a point of it.
bool coveredAt(QWidget *control, const QPoint &at, bool layersToo)
{
    QWidget *top = control->window();
    const QWidget *hit = top->childAt(control->mapTo(top, at));
    if (!hit || hit == control || control->isAncestorOf(hit) || hit->isAncestorOf(control))
        return false;
    // Only a panel that stays over them (or a menu's layer): no notice or page there for a moment,
    // nor a panel sliding shut, which is leaving them.
    bool covers = false;
    for (const QWidget *w = hit; w && w != top; w = w->parentWidget()) {
        if (w->property(kSlidingShut).toBool())
            return false;
        covers = covers || w->property(kCoversControls).toBool() || (layersToo && w->property(kHoldsKeys).toBool());
    }
    return covers;
}

// The part of `control` its parents do not clip away, in its own coordinates.
QRect unclipped(const QWidget *control)
{
    QRect box = control->rect();
    QPoint offset;
    for (const QWidget *w = control; w && !w->isWindow(); w = w->parentWidget()) {
        box = box.intersected(w->rect().translated(-offset));
        offset += w->pos();
    }
    return box;
}

// Whether most of what shows of a control is under a panel laid over it, once it is
// scrolled into view in its areas (clear of their covers): a person could neither see nor reach
// it. A control clipped away (a panel sliding in, a view scrolled away) is out of sight, not
// covered.
bool mostlyCovered(QWidget *control, bool layersToo = true)
{
    if (!control->isVisible())
        return false;
    const QPoint middle = control->rect().center();
    if (!unclipped(control).contains(middle) || !coveredAt(control, middle, layersToo))
        return false; // the common case, at the cost of one look
    scroll_area_keys::revealInAreas(control, nullptr, 12);
    const QRect shown = unclipped(control);
    int seen = 0;
    int covered = 0;
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) {
            const QPoint at(control->width() * i / 4, control->height() * j / 4);
            if (!shown.contains(at))
                continue;
            ++seen;
            covered += coveredAt(control, at, layersToo) ? 1 : 0;
        }
    }
    return seen > 0 && 2 * covered > seen;
}

// A menu's layer laid over `control` that takes the keys itself (focus_handover::holdsKeysItself):
// while it is open the keyboard is its own. Null when none covers the control's middle.
QWidget *layerOver(QWidget *control)
{
    QWidget *top = control->window();
    for (QWidget *hit = top->childAt(control->mapTo(top, control->rect().center())); hit && hit != top; hit = hit->parentWidget()) {
        if (hit == control || hit->isAncestorOf(control))
            return nullptr;
        if (hit->property(kHoldsKeys).toBool())
            return hit->isVisible() && hit->isEnabled() ? hit : nullptr;
    }
    return nullptr;
}

// The first control of the focus chain after `from` (before it, going back) that is not mostly
// covered, within what holds the window (a dialog) when that holds `from`; null when none.
QWidget *uncoveredAfter(QWidget *from, bool forward)
{
    QWidget *window = from->window();
    QWidget *holder = window_hold::top(window);
    const QWidget *within = holder && holder->isAncestorOf(from) ? holder : window;
    QWidget *w = from;
    for (int left = 4000; left > 0; --left) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return nullptr;
        if (within->isAncestorOf(w) && page_focus::isControl(w) && !mostlyCovered(w) && !inPanelSlidingShut(w))
            return w;
    }
    return nullptr;
}

// The widgets of `scope`'s layout, in its order: the parts of an inPlace handover.
QList<QWidget *> partsOf(const QWidget *scope)
{
    QList<QWidget *> parts;
    if (QLayout *layout = scope ? scope->layout() : nullptr) {
        for (int i = 0; i < layout->count(); ++i) {
            if (QWidget *w = layout->itemAt(i)->widget(); w && !hiddenOnPurpose(w))
                parts << w;
        }
    }
    return parts;
}

// The first control of `part`, in its focus chain, that the keyboard can land on.
QWidget *firstLanding(QWidget *part, const QWidget *scope)
{
    for (QWidget *w = part->nextInFocusChain(); w && w != part; w = w->nextInFocusChain()) {
        if (part->isAncestorOf(w) && focus_handover::canLand(w, scope))
            return w;
    }
    return nullptr;
}

// Where the keyboard goes instead of a control under a panel: the menu's layer laid over it;
// else its nearest parent a person can Tab to and see (a dashboard tile in edit mode); else the
// next control of the chain a person can see.
QWidget *clearOf(QWidget *control)
{
    if (QWidget *layer = layerOver(control))
        return layer;
    for (QWidget *w = control->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        if (page_focus::isControl(w) && !mostlyCovered(w) && !inPanelSlidingShut(w))
            return w;
    }
    return uncoveredAfter(control, true);
}

void landOn(QWidget *to);

void landOnceShown(QWidget *to, QWidget *holding, int turns)
{
    const QPointer<QWidget> control(to);
    const QPointer<QWidget> held(holding);
    // Meanwhile the window's guard leaves the keyboard where it is held.
    if (held)
        held->setProperty(kLandingPending, true);
    QTimer::singleShot(0, to, [control, held, holding, turns] {
        const auto done = [held] {
            if (held)
                held->setProperty(kLandingPending, QVariant());
        };
        if (!control || QApplication::focusWidget() != holding)
            return done(); // moved on meanwhile, or gone
        for (const QWidget *w = control; w && !w->isWindow(); w = w->parentWidget()) {
            if (hiddenOnPurpose(w))
                return done(); // retired, or on a page put away meanwhile
        }
        if (control->isVisible()) {
            done();
            landOn(control);
        } else if (turns > 1) {
            landOnceShown(control, holding, turns - 1);
        } else {
            done();
        }
    });
}

void landOn(QWidget *to)
{
    // Never under a panel that stays laid over it: the menu's layer there takes it, else the
    // next control a person can see.
    if (mostlyCovered(to)) {
        if (QWidget *clear = clearOf(to))
            to = clear;
    }
    if (!to->isVisible()) {
        // Made in a rebuild and shown by its layout on a later turn: Qt keeps a hidden control
        // from the keyboard (and gives it one only when it is shown itself, not with its
        // parent), so it lands once shown, unless the keyboard moved on meanwhile.
        landOnceShown(to, QApplication::focusWidget(), 4);
        return;
    }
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
    if (inPanelSlidingShut(widget))
        return false;
    // (One shown but clipped away whole, in a panel sliding shut, is out of sight.)
    return (scope == widget || scope->isAncestorOf(widget)) && (!widget->isVisible() || inSight(widget));
}

bool focus_handover::inSight(const QWidget *widget)
{
    // Its box clipped by each parent's; a scroll area's view brings what it holds into view, so
    // its clip is the view's whole box.
    QRect box = widget->rect();
    for (const QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        box = box.intersected(w->rect());
        if (box.isEmpty())
            return false;
        const QWidget *parent = w->parentWidget();
        if (!parent)
            break;
        const auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
        box = area && area->viewport() == parent ? parent->rect() : box.translated(w->pos());
    }
    return !box.isEmpty();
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
    if (otherwise == Otherwise::inPlace) {
        const QList<QWidget *> parts = partsOf(scope);
        for (qsizetype i = 0; i < parts.size() && m_partIndex < 0; ++i) {
            if (parts.at(i)->isAncestorOf(focus))
                m_partIndex = int(i);
        }
    }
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
    // What the rebuild put in place is laid out first, so that whether it is in sight is read
    // from where it now stands.
    for (QWidget *w = m_scope; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (QLayout *layout = w->layout())
            layout->activate();
    }
    QWidget *to = m_had && canLand(m_had, m_scope) ? m_had.data() : nullptr;
    if (QWidget *keyed = to ? nullptr : focus_handover::findPath(m_scope, m_path); keyed && canLand(keyed, m_scope))
        to = keyed;
    if (!to && m_otherwise == Otherwise::inPlace && m_partIndex >= 0) {
        const QList<QWidget *> parts = partsOf(m_scope);
        for (qsizetype i = std::min<qsizetype>(m_partIndex, parts.size() - 1); i >= 0 && !to; --i)
            to = firstLanding(parts.at(i), m_scope);
        if (!to && m_beyond) {
            m_beyond();
            return QApplication::focusWidget();
        }
    }
    const bool nearestNext = m_otherwise == Otherwise::nearest || (m_otherwise == Otherwise::hold && !m_holder)
                             || (m_otherwise == Otherwise::inPlace && m_partIndex < 0);
    if (!to && nearestNext) {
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

QWidget *focus_handover::giveBack(QWidget *had, QWidget *opener)
{
    for (QWidget *w : {had, opener}) {
        if (w && page_focus::isControl(w) && canLand(w, w->window()) && !mostlyCovered(w)) {
            w->setFocus(Qt::PopupFocusReason);
            return w;
        }
    }
    // Neither a control to go back to (a page's view held it, or both went with a rebuild): the
    // control nearest the opener's place, clear of what lies over it.
    for (QWidget *w : {opener, had}) {
        if (!w || !w->isVisible() || w->isWindow())
            continue;
        Spot spot(w);
        spot.fix();
        if (QWidget *to = spot.landing()) {
            landOn(to);
            return QApplication::focusWidget();
        }
    }
    return nullptr;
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

// ---------------------------------------------------------------------------------------------
// Spot

namespace focus_handover {

// What the guard reads of a spot.
class SpotAccess {
public:
    // The nearest area around the spot that still has a control to land on, its landing stops,
    // and the spot's like made again in it (null when none).
    struct Area {
        QWidget *area = nullptr;
        QList<QWidget *> stops;
        QWidget *like = nullptr;
    };
    static Area nearestArea(const Spot &spot)
    {
        Area found;
        for (qsizetype i = 0; i < spot.m_parents.size(); ++i) {
            const QPointer<QWidget> &p = spot.m_parents.at(i);
            if (!p || !p->isVisible())
                continue;
            QList<QWidget *> stops = landingStops(p);
            if (stops.isEmpty())
                continue;
            found.area = p;
            found.stops = std::move(stops);
            found.like = focus_handover::findPath(p, spot.m_path.mid(std::max<qsizetype>(0, spot.m_path.size() - i - 1)));
            break;
        }
        return found;
    }
    // Whether one of `stops` was shown among the spot's neighbours when it was fixed.
    static bool sawAny(const Spot &spot, const QList<QWidget *> &stops)
    {
        return std::any_of(stops.cbegin(), stops.cend(), [&spot](QWidget *s) {
            return std::any_of(spot.m_stops.cbegin(), spot.m_stops.cend(), [s](const QPointer<QWidget> &k) { return k == s; });
        });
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

    // The stop of `stops` nearest the spot's place; the one after it where two are as near (a
    // removed row's neighbour below takes its place). All made anew: the first of the area.
    static QWidget *nearestTo(const Spot &spot, const QList<QWidget *> &stops, bool byScreen = false)
    {
        QWidget *best = nullptr;
        qsizetype bestDistance = 0;
        if ((spot.m_at < 0 || byScreen) && spot.m_within) {
            // No place left among the stops: the one nearest where it stood on the screen.
            for (QWidget *s : stops) {
                const QPoint d = s->mapTo(spot.m_within, s->rect().center()) - spot.m_middle;
                const qsizetype distance = qsizetype(d.x()) * d.x() + qsizetype(d.y()) * d.y();
                if (!best || distance < bestDistance) {
                    best = s;
                    bestDistance = distance;
                }
            }
            return best;
        }
        for (QWidget *s : stops) {
            const auto known = std::find_if(spot.m_stops.cbegin(), spot.m_stops.cend(), [s](const QPointer<QWidget> &k) { return k == s; });
            if (known == spot.m_stops.cend())
                continue;
            const qsizetype at = known - spot.m_stops.cbegin();
            const qsizetype distance = at > spot.m_at ? 2 * (at - spot.m_at) - 1 : 2 * (spot.m_at - at);
            if (!best || distance < bestDistance) {
                best = s;
                bestDistance = distance;
            }
        }
        return best ? best : stops.value(0);
    }

    // Where the keyboard goes in the spot's area: its like, or the control nearest it while it
    // is busy; else the control nearest its place.
    static QWidget *landingIn(const Spot &spot, const Area &in)
    {
        if (!in.area)
            return nullptr;
        if (in.like) {
            if (focus_handover::canLand(in.like, in.area))
                return in.like;
            if (QWidget *near = nearestAround(in.area, in.like, in.stops))
                return near;
        }
        return nearestTo(spot, in.stops);
    }
};

} // namespace focus_handover

void focus_handover::holdsKeysItself(QWidget *widget)
{
    if (widget)
        widget->setProperty(kHoldsKeys, true);
}

void focus_handover::coversControls(QWidget *widget)
{
    if (widget)
        widget->setProperty(kCoversControls, true);
}

void focus_handover::slidingShut(QWidget *panel, bool shut, QWidget *backTo)
{
    if (!panel || panel->property(kSlidingShut).toBool() == shut)
        return;
    panel->setProperty(kSlidingShut, shut ? QVariant(true) : QVariant());
    QWidget *focus = QApplication::focusWidget();
    if (!shut || !panel->isVisible() || (focus && !panel->isAncestorOf(focus)))
        return;
    // Out at once: back where it was before, else to the control nearest where it stood, in the
    // nearest area outside the panel that has one.
    QWidget *to = backTo && backTo->isVisible() && backTo->isEnabled() && !panel->isAncestorOf(backTo) ? backTo : nullptr;
    if (!to && focus) {
        focus_handover::Spot spot(focus, panel->window());
        spot.fix();
        const SpotAccess::Area area = SpotAccess::nearestArea(spot);
        to = area.area ? SpotAccess::nearestTo(spot, area.stops, true) : nullptr;
    }
    if (!to)
        return;
    landOn(to);
    if (QApplication::focusWidget() != to)
        return;
    // The rest of a double press that shut it (a double Return on the panel's close) presses
    // nothing where the keyboard landed.
    constexpr const char *kLandingGuard = "landing-guard";
    ArrivalGuard *guard = nullptr;
    for (QObject *child : to->children()) {
        if (child->objectName() == QLatin1String(kLandingGuard))
            guard = dynamic_cast<ArrivalGuard *>(child);
    }
    if (!guard) {
        guard = new ArrivalGuard(to);
        guard->setObjectName(QLatin1String(kLandingGuard));
        guard->guardKeys(true);
    }
    guard->arrived();
}

void focus_handover::holdsForAMoment(QWidget *widget)
{
    if (widget)
        widget->setProperty(kHoldsForAMoment, true);
}

focus_handover::Spot::Spot(QWidget *control, QWidget *within) : m_control(control)
{
    if (!control)
        return;
    m_within = within ? within : control->window();
    for (QWidget *p = control->parentWidget(); p; p = p->parentWidget()) {
        m_parents.append(p);
        if (p == m_within)
            break;
    }
    m_path = focus_handover::pathOf(m_within, control);
    m_middle = control->mapTo(m_within, control->rect().center());
}

void focus_handover::Spot::fix()
{
    m_stops.clear();
    m_at = -1;
    m_fixed = true;
    if (!m_within || m_parents.isEmpty())
        return;
    const QList<QWidget *> stops = page_focus::stopsInReadingOrder(m_within);
    m_stops.reserve(stops.size());
    qsizetype holding = -1; // the first stop inside the control, for one that is no stop itself
    for (QWidget *s : stops) {
        if (s == m_control)
            m_at = m_stops.size();
        else if (holding < 0 && m_control && m_control->isAncestorOf(s))
            holding = m_stops.size();
        // Only what a person saw: a page kept out of sight is another screen.
        m_stops.append(s->isVisible() ? s : nullptr);
    }
    // A control being deleted has left its parent's list: its place is where its nearest parent
    // still listed starts.
    for (qsizetype i = 0; m_at < 0 && holding < 0 && i < m_parents.size(); ++i) {
        const QWidget *p = m_parents.at(i);
        for (qsizetype j = 0; p && p != m_within && j < stops.size() && holding < 0; ++j) {
            if (p->isAncestorOf(stops.at(j)))
                holding = j;
        }
    }
    // (None at all, its whole part of the window gone with it (a notice closed): its place on
    // the screen says.)
    if (m_at < 0)
        m_at = holding;
}

QWidget *focus_handover::Spot::landing() const
{
    if (m_control && m_within && m_control->isVisible() && canLand(m_control, m_within))
        return m_control;
    return SpotAccess::landingIn(*this, SpotAccess::nearestArea(*this));
}

// ---------------------------------------------------------------------------------------------
// The window's guard

namespace {

// How a widget holds the keyboard.
enum class Holding {
    control, // a control, a painted list or a text that scrolls: its place
    ring,    // a card or a list holding it for a moment with the kit's ring
    emptied, // a list holding it with its ring, nothing left in it
    bare,    // a container (a panel, a scroll area holding controls): no place for it
};

// A card or list showing the kit's ring while it holds the keyboard, or a painted list or row of
// segments moving its own cursor.
bool showsRing(const QWidget *w)
{
    // item_keys::ringWhileFocused, holdsKeysItself, holdsForAMoment, a page entered before its
    // controls came (page_focus::enter)
    if (w->property("kitRingWhileFocused").toBool() || w->property(kHoldsKeys).toBool() || w->property(kHoldsForAMoment).toBool()
        || w->property("focusEnteredPage").toBool() || w->property(kLandingPending).toBool())
        return true;
    for (QObject *child : w->children()) {
        if (dynamic_cast<item_keys::ListCursor *>(child) || dynamic_cast<item_keys::SegmentCursor *>(child))
            return true;
    }
    return false;
}

Holding holdingOf(const QWidget *w)
{
    if (page_focus::isControl(w))
        return Holding::control;
    if (!w->isVisible() || !w->isEnabled())
        return Holding::bare;
    const auto *area = qobject_cast<const QScrollArea *>(w);
    // A text that scrolls is a stop of its own.
    const bool scrolls = area && (area->verticalScrollBar()->maximum() > 0 || area->horizontalScrollBar()->maximum() > 0);
    if (showsRing(w)) {
        // A list with nothing left in it to scroll or press holds the keyboard for nothing.
        if (area && !scrolls && !scroll_area_keys::holdsControls(area))
            return Holding::emptied;
        return Holding::ring;
    }
    if (area && !scroll_area_keys::holdsControls(area) && scrolls)
        return Holding::control;
    return Holding::bare;
}

// The control nearest `w` on the screen among `stops` (the middles' distance).
QWidget *nearestOnScreen(const QWidget *w, const QList<QWidget *> &stops)
{
    const QPoint middle = w->mapTo(w->window(), w->rect().center());
    QWidget *best = nullptr;
    qint64 bestDistance = 0;
    for (QWidget *s : stops) {
        const QPoint d = s->mapTo(s->window(), s->rect().center()) - middle;
        const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
        if (!best || distance < bestDistance) {
            best = s;
            bestDistance = distance;
        }
    }
    return best;
}

// See focus_handover::guardWindow.
class FocusGuard : public QObject {
public:
    explicit FocusGuard(QWidget *window) : QObject(window), m_window(window)
    {
        connect(qApp, &QApplication::focusChanged, this, &FocusGuard::focusChanged);
        qApp->installEventFilter(this);
        focusChanged(nullptr, QApplication::focusWidget());
    }

protected:
    // An arrow on a plain button (none of a group) makes Qt walk its raw focus chain, as a Tab
    // would without the kit's reading order: off the button's row to wherever the chain goes (the
    // rail's toggle, a tab scrolled out of sight). Where a button's own keys moved the keyboard
    // elsewhere that stands; Qt's own walk is undone: the keyboard stays on the button.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // How the keyboard came (read by focusChanged, which follows): a click is the person's own
        // choice of place, a container's too (a page's text clicked to read on).
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (m_inArrow && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
                m_arrowWalked = true; // Qt's own walk of the chain, not the button's code
            if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && passedOnByQt(static_cast<QWidget *>(watched)))
                return true; // held near the control instead: the widget Qt chose never had it
            // A Tab onto a control under something laid over it: under a menu's layer the
            // keyboard is the menu's; under a panel that stays over it (a tray of jobs) it goes on
            // to the next control a person can see.
            // Qt's own pick as a popup closes (back to the control that opened it, since laid
            // under a panel) goes to the nearest place clear of it.
            const bool tab = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
            const bool qtPick = reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
            if (auto *control = static_cast<QWidget *>(watched); ((tab && m_tabKey) || qtPick) && !m_passingCover && inWindow(control)
                && page_focus::isControl(control) && (inPanelSlidingShut(control) || mostlyCovered(control, tab))) {
                QWidget *clear = tab && !inPanelSlidingShut(control) ? layerOver(control) : nullptr;
                if (!clear)
                    clear = tab ? uncoveredAfter(control, reason == Qt::TabFocusReason) : clearOf(control);
                if (clear) {
                    m_passingCover = true;
                    clear->setFocus(clear->property(kHoldsKeys).toBool() ? Qt::PopupFocusReason : reason);
                    m_passingCover = false;
                    if (QApplication::focusWidget() == clear)
                        return true;
                }
            }
            m_clicked = reason == Qt::MouseFocusReason;
            // Qt's own pick as a popup or dialog closed, or a walk of the chain: no one's place.
            const bool picked = reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || reason == Qt::TabFocusReason
                                || reason == Qt::BacktabFocusReason;
            m_picked = picked ? static_cast<QWidget *>(watched) : nullptr;
            m_walked = tab ? static_cast<QWidget *>(watched) : nullptr;
            return false;
        }
        if (event->type() == QEvent::FocusAboutToChange && (watched == m_raw || watched == m_parked.data())) {
            // Gone before the keyboard moves (Qt passing it on), not as it moves (a Tab away from
            // an editor that hides itself once left).
            auto *from = static_cast<QWidget *>(watched);
            m_goneBeforeMove = !from->isVisible() || !from->isEnabled();
            m_movingFrom = from;
            return false;
        }
        if (event->type() == QEvent::EnabledChange && watched == m_busy.data()) {
            backFromBusy();
            return false;
        }
        if (m_inArrow || event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const int k = key->key();
        if (k == Qt::Key_Tab || k == Qt::Key_Backtab) {
            // A person's Tab, as its walk of the chain goes on (not code entering a page).
            m_tabKey = true;
            QTimer::singleShot(0, this, [this] { m_tabKey = false; });
            return false;
        }
        if ((k != Qt::Key_Left && k != Qt::Key_Right && k != Qt::Key_Up && k != Qt::Key_Down)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !button->hasFocus() || button->autoExclusive() || button->group() || !inWindow(button))
            return false;
        const bool reverse = (button->parentWidget() ? button->parentWidget() : button)->layoutDirection() == Qt::RightToLeft;
        const bool forward = k == Qt::Key_Down || (k == Qt::Key_Right) != reverse;
        QWidget *chained = chainNeighbour(button, forward);
        m_inArrow = true;
        m_arrowWalked = false;
        QCoreApplication::sendEvent(button, event);
        m_inArrow = false;
        QWidget *now = QApplication::focusWidget();
        if (now && now != button && (m_arrowWalked || now == chained || (inWindow(now) && !focus_handover::inSight(now))) && button->isVisible()
            && button->isEnabled())
            button->setFocus(Qt::OtherFocusReason);
        return true;
    }

private:
    // The widget Qt's own walk of the focus chain reaches from `from`.
    static QWidget *chainNeighbour(QWidget *from, bool forward)
    {
        QWidget *w = from;
        do {
            w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
            if (w && w != from && w->window() == from->window() && w->isVisible() && w->isEnabled() && !w->focusProxy()
                && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
                return w;
        } while (w && w != from);
        return nullptr;
    }

    // The control that had the keyboard turned busy (disabled) or was hidden, and Qt passes the
    // keyboard on at once to the next control of its chain, wherever that is (the rail's toggle,
    // the next card's button): the second press of a double press would reach it before the
    // guard's turn. It is held at once near the control instead, on its nearest shown parent:
    // where a press does nothing. A busy control's parent keeps it with the kit's ring until the
    // control takes it back as it turns enabled again; a hidden one's is looked at as a container
    // on the guard's turn. Whether Qt passed it so.
    bool passedOnByQt(QWidget *to)
    {
        // The control, or the parent holding the keyboard for it (hidden in turn as its part of
        // the screen is made again).
        QWidget *had = m_movingFrom;
        const bool parked = had && had == m_parked.data();
        if (m_parking || !m_goneBeforeMove || !had || to == had || !inWindow(to)
            || (!parked && (had != m_raw || had != m_place.control() || had->metaObject() != m_rawClass || !inWindow(had))))
            return false;
        const bool busy = had->isVisible() && !had->isEnabled();
        if (!busy && had->isVisible())
            return false; // a Tab from a control still there
        QWidget *park = holdNear(had, busy, to);
        return park && QApplication::focusWidget() == park;
    }

    // Gives the keyboard to the nearest shown, enabled parent of `had` (not `besides`); a busy control's
    // shows the ring and gives it back once the control is enabled again. The parent, or null.
    QWidget *holdNear(QWidget *had, bool busy, const QWidget *besides = nullptr)
    {
        QWidget *park = had->parentWidget();
        while (park && !park->isWindow() && (!park->isVisible() || !park->isEnabled()))
            park = park->parentWidget();
        if (!park || park->isWindow() || park == besides)
            return nullptr;
        if (busy) {
            if (!park->property("kitRingWhileFocused").toBool() && !page_focus::isControl(park))
                item_keys::ringWhileFocused(park, 8);
            m_busy = had;
            m_busyHolder = park;
        }
        m_parking = true;
        park->setFocus(Qt::OtherFocusReason);
        m_parking = false;
        m_parked = park;
        return park;
    }

    // The busy control is enabled again: back to it, when its parent still holds the keyboard.
    void backFromBusy()
    {
        QWidget *control = m_busy;
        if (!control->isEnabled())
            return;
        m_busy = nullptr;
        if (m_busyHolder && m_busyHolder->hasFocus() && control->isVisible() && focus_handover::canLand(control, m_window))
            control->setFocus(Qt::OtherFocusReason);
        m_busyHolder = nullptr;
    }

    // A page's view put in charge of the keyboard by its own code (its place kept as the window
    // is resized), not by Qt's pick: the page's reading place.
    bool readingPlace(const QWidget *w) const
    {
        return qobject_cast<const QScrollArea *>(w) && !w->property("kitRingWhileFocused").toBool() && w != m_picked.data()
            && w != m_parked.data();
    }

    bool inWindow(const QWidget *w) const { return w && m_window && (w == m_window || m_window->isAncestorOf(w)); }

    void focusChanged(QWidget *old, QWidget *now)
    {
        if (!m_window || m_parking)
            return; // (the control Qt passed it on from is read as it left, held near it)
        const bool here = inWindow(now);
        if (old && old == m_raw) {
            // The keyboard left it. Its neighbours are read now only where it went (hidden, being
            // deleted) or the keyboard went to nothing or out of the window, while they are as
            // they were; a move to another control reads nothing.
            const bool went = !old->isVisible() || old->metaObject() != m_rawClass || !here || !page_focus::isControl(now);
            if (went && !m_place.isFixed())
                m_place.fix();
            m_lost = std::move(m_place);
            m_successor = now;
            schedule();
        } else if ((!now || !page_focus::isControl(now)) && QApplication::mouseButtons() == Qt::NoButton && !(now && m_clicked)) {
            // Left on nothing or on no control, here or in a popup of its own (a click on a
            // container is the person's own).
            schedule();
        }
        if (here && !m_lost.isEmpty() && (!old || !inWindow(old))) {
            // Back from a window of its own (a menu, a dialog) or from nothing: where Qt put it as
            // the window came back is nobody's choice.
            m_successor = now;
            schedule();
        }
        m_raw = nullptr;
        m_goneBeforeMove = false;
        m_movingFrom = nullptr;
        if (now != m_parked.data())
            m_parked = nullptr;
        m_place = {};
        m_clickedHolder = now && m_clicked && !page_focus::isControl(now) ? now : nullptr;
        if (here && page_focus::isControl(now)) {
            m_raw = now;
            m_rawClass = now->metaObject();
            m_place = focus_handover::Spot(now, m_window);
        }
    }

    void schedule()
    {
        // A turn later than a page shown enters itself (on the next turn), so that what it chose
        // stands; whether a control was taken from it shows once the turn is over.
        if (!std::exchange(m_checking, true))
            QTimer::singleShot(0, this, [this] { QTimer::singleShot(0, this, [this] { check(); }); });
    }

    void check()
    {
        m_checking = false;
        if (!m_window || !m_window->isVisible()) {
            m_lost = {};
            return;
        }
        QWidget *now = QApplication::focusWidget();
        if ((now && !inWindow(now)) || (!now && !m_window->isActiveWindow())) {
            // A window of its own (a menu, a dialog) took it: what it left is looked at again once
            // the keyboard is back. A popup's own container holding it gives it to its controls.
            if (now && (now->window()->windowType() == Qt::Popup || now->window()->windowType() == Qt::ToolTip))
                landFromContainer(now);
            return;
        }
        const focus_handover::Spot lost = std::exchange(m_lost, {});
        const QPointer<QWidget> successor = std::exchange(m_successor, nullptr);
        if (!lost.isEmpty() && !landLost(lost, now, successor))
            return;
        now = QApplication::focusWidget();
        if (now && inWindow(now))
            landFromContainer(now);
    }

    // After the control with the keyboard lost it: whether the keyboard is still to be looked at
    // (left on nothing or on a container, or there is nothing to say of the control).
    bool landLost(focus_handover::Spot lost, QWidget *now, const QPointer<QWidget> &successor)
    {
        if (now && (now == m_clickedHolder.data() || readingPlace(now)))
            return false; // the person's own place, or the page's
        const Holding holding = now ? holdingOf(now) : Holding::bare;
        // Only moved on (Tab, a click, a dialog over it), or busy for a moment: still there; back
        // to it where the keyboard was left on nothing or a bare container meanwhile.
        if (QWidget *control = lost.control(); control && !hiddenOnPurpose(control) && control->isVisible()) {
            if (!now && focus_handover::canLand(control, m_window)) {
                landOn(control);
                return false;
            }
            if (!now && !control->isEnabled() && holdNear(control, true)) {
                // Busy with all around it (its form disabled while it saves): held by the
                // nearest part still enabled until it is back.
                return false;
            }
            // A container given it: into its own controls (never back out of a dialog or menu
            // laid over the control).
            return holding == Holding::bare || holding == Holding::emptied;
        }
        // Lost within the turn it got the keyboard, or lost to another control before it went:
        // its place as it is now.
        if (!lost.isFixed())
            lost.fix();
        const focus_handover::SpotAccess::Area area = focus_handover::SpotAccess::nearestArea(lost);
        if (!area.area)
            return true;
        // The same screen, changed (a bar gone, a panel made again), not another one shown in its
        // place: another page puts the keyboard where it wants it itself.
        if (!area.like && !focus_handover::SpotAccess::sawAny(lost, area.stops))
            return true;
        const bool chosen = now && now != successor.data();
        // Its whole part of the window gone (a dialog closed, a notice): where Qt passed the
        // keyboard on by its own walk says nothing (what the part's code chose stands); the
        // control nearest where it stood on the screen takes it.
        const bool whole = area.area == m_window.data();
        const bool passedOn = whole && now && now == m_walked.data();
        if (holding == Holding::control && (chosen || (!passedOn && area.area->isAncestorOf(now))))
            return false;
        if (holding == Holding::ring)
            return false; // a row or card holding it with its ring
        if (holding == Holding::emptied)
            return true; // given on once a second press would find nothing there
        if (QWidget *to = whole && !area.like ? focus_handover::SpotAccess::nearestTo(lost, area.stops, true)
                                               : focus_handover::SpotAccess::landingIn(lost, area)) {
            landOn(to);
            return false;
        }
        return true;
    }

    // The keyboard left on a container (by code, or by Qt as a dialog or popup closed): on its
    // first control, else the control nearest it in the nearest area that has one.
    void landFromContainer(QWidget *now)
    {
        const Holding holding = holdingOf(now);
        if (holding == Holding::control || holding == Holding::ring || now == m_clickedHolder.data() || readingPlace(now))
            return;
        if (holding == Holding::emptied && !m_emptiedWaited) {
            // Its last row just went: a second press of the same key must find nothing there.
            m_emptiedWaited = true;
            const QPointer<QWidget> list(now);
            QTimer::singleShot(QApplication::doubleClickInterval(), this, [this, list] {
                if (list && list->hasFocus())
                    landFromContainer(list);
                m_emptiedWaited = false;
            });
            return;
        }
        // Never out of what holds the window (a dialog, a sheet, a question): it keeps its own.
        QWidget *top = now->window();
        QWidget *holder = top == m_window ? window_hold::top(m_window) : nullptr;
        if (holder && holder != now && !holder->isAncestorOf(now))
            return;
        for (QWidget *area = now; area; area = area->parentWidget()) {
            if (const QList<QWidget *> stops = landingStops(area); !stops.isEmpty()) {
                landOn(area == now ? stops.first() : nearestOnScreen(now, stops));
                return;
            }
            if (area == holder || area == top)
                return;
        }
    }

    QPointer<QWidget> m_window;
    QWidget *m_raw = nullptr; // compared only: it may be on its way out
    const QMetaObject *m_rawClass = nullptr; // its class as it got the keyboard: another once it is being deleted
    focus_handover::Spot m_place;
    focus_handover::Spot m_lost;
    QPointer<QWidget> m_successor;
    bool m_checking = false;
    bool m_emptiedWaited = false;
    bool m_inArrow = false; // the arrow sent on to its button
    bool m_arrowWalked = false; // and Qt walked the focus chain with it
    bool m_clicked = false; // the last widget given the keyboard got it by a click
    QPointer<QWidget> m_clickedHolder; // a container a click gave the keyboard to
    QPointer<QWidget> m_picked;        // the last widget Qt gave the keyboard to by its own pick
    QPointer<QWidget> m_walked;        // the last widget a walk of the chain gave it to (Tab, or Qt passing it on)
    QPointer<QWidget> m_busy;          // a control turned busy with the keyboard, held near it
    QPointer<QWidget> m_busyHolder;    // its parent holding the keyboard meanwhile
    bool m_parking = false;            // holding it near a control Qt passed it on from
    bool m_passingCover = false;       // a Tab passing a covered control by
    bool m_tabKey = false;             // a Tab key is being handled
    bool m_goneBeforeMove = false;     // the control with the keyboard was hidden or disabled as it began to move
    QWidget *m_movingFrom = nullptr;   // compared only: the widget the keyboard is moving from
    QPointer<QWidget> m_parked;        // a parent holding the keyboard near a control that went
};

} // namespace

void focus_handover::guardWindow(QWidget *window)
{
    if (window && qApp)
        new FocusGuard(window);
}
