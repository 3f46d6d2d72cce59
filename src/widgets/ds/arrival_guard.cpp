#include "src/widgets/ds/arrival_guard.h"

#include "src/widgets/ds/item_keys.h"
#include "src/widgets/ds/page_focus.h"

#include <QApplication>
#include <QChildEvent>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QStyleHints>
#include <QWidget>

namespace {

void inputMomentsFirst();

// Sees the keys before the application's own filters do (the one that makes Return press the
// focused button), for the guard's row alone.
class KeyGate : public QObject {
public:
    KeyGate(QObject *guard, QWidget *row) : QObject(guard), m_guard(guard), m_row(row)
    {
        qApp->installEventFilter(this);
        inputMomentsFirst();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget != m_row && !m_row->isAncestorOf(widget))
            return false;
        return m_guard->eventFilter(watched, event);
    }

private:
    QObject *m_guard;
    QWidget *m_row;
};

// Milliseconds on the steady clock every guard and gate reads when no test gives its own.
qint64 steadyMs()
{
    static QElapsedTimer steady = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return steady.elapsed();
}

// The input event being handled, for the guards and gates that judge a press by its own time: a
// press or release of the pointer, or a key's. It is the one at hand from the moment the
// application's filters see it (the window gets every spontaneous event before its widget does:
// before any filter on the widget's way acts on it) until the event loop's next turn; what runs
// later (a timer, a reply) has none and is judged by the clock alone.
class InputMoments : public QObject {
public:
    // 1: a press or release of the pointer, 2: of a key, 0: no such event.
    static int deviceOf(const QEvent *event)
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return 1;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return 2;
        default:
            return 0;
        }
    }

    static InputMoments *instance()
    {
        static QPointer<InputMoments> moments;
        if (!moments && QCoreApplication::instance()) {
            moments = new InputMoments(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(moments);
        }
        return moments;
    }

    // Ahead of every filter of the application (the one that makes Return press the focused
    // button, a guard's key gate): what they set off finds its event at hand. On the next turn:
    // the application runs its filters by place, and one put first while they run would move the
    // running one on to a second call.
    static void first()
    {
        InputMoments *moments = instance();
        if (!moments || moments->m_firstPosted)
            return;
        moments->m_firstPosted = true;
        QMetaObject::invokeMethod(
            moments,
            [moments] {
                moments->m_firstPosted = false;
                QCoreApplication::instance()->installEventFilter(moments);
            },
            Qt::QueuedConnection);
    }

    void stamp(ArrivalGuard::Moment &moment) const
    {
        if (!m_atHand)
            return;
        moment.stamp = m_stamp;
        moment.device = m_device;
        if (m_device && m_ofPress) {
            moment.press = m_presses;
            moment.which = m_pressWhich;
            moment.at = m_pressAt;
        }
    }

    // A press of either device as its window gets it (once; a widget may get it again as it
    // passes up to the parents): the presses are numbered, so that a double press is two
    // presses in a row.
    void countPress(QObject *watched, const QEvent *event, int device)
    {
        const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress;
        const int which = device == 1 ? int(static_cast<const QMouseEvent *>(event)->button()) : static_cast<const QKeyEvent *>(event)->key();
        const QPoint at = device == 1 ? static_cast<const QMouseEvent *>(event)->globalPosition().toPoint() : QPoint();
        // The same press again (a press replayed to the window under a popup it closed) counts
        // once.
        if (press && watched->isWindowType() && !(m_stamp && m_stamp == m_pressStamp && device == m_pressDevice && which == m_pressWhich && at == m_pressAt)) {
            ++m_presses;
            m_pressStamp = m_stamp;
            m_pressDevice = device;
            m_pressWhich = which;
            m_pressAt = at;
        }
        // The event at hand is that press, on its way to a widget, or what followed it (its
        // release); a press sent to a widget alone is no press of the window's.
        m_ofPress = m_presses && device == m_pressDevice && which == m_pressWhich && (!press || m_stamp == m_pressStamp);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const int device = deviceOf(event);
        if (!device)
            return false;
        m_stamp = qint64(static_cast<QInputEvent *>(event)->timestamp());
        m_device = m_stamp ? device : 0;
        m_atHand = true;
        countPress(watched, event, device);
        if (!m_endPosted) {
            m_endPosted = true;
            QCoreApplication::postEvent(this, new QEvent(endType()));
        }
        return false;
    }

    bool event(QEvent *event) override
    {
        if (event->type() != endType())
            return QObject::event(event);
        m_atHand = false;
        m_endPosted = false;
        return true;
    }

private:
    using QObject::QObject;

    static QEvent::Type endType()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

    qint64 m_stamp = 0;
    int m_device = 0;
    quint64 m_presses = 0;
    qint64 m_pressStamp = 0;
    int m_pressDevice = 0;
    int m_pressWhich = 0;
    QPoint m_pressAt;
    bool m_ofPress = false;
    bool m_atHand = false;
    bool m_endPosted = false;
    bool m_firstPosted = false;
};

// From the application's start: the first press of a double one has its time too.
void watchInputMoments()
{
    InputMoments::instance();
}

void inputMomentsFirst()
{
    InputMoments::first();
}

ArrivalGuard::Moment momentNow(const ArrivalGuard::Clock &clock)
{
    ArrivalGuard::Moment moment;
    moment.clock = clock ? clock() : steadyMs();
    if (const InputMoments *moments = InputMoments::instance())
        moments->stamp(moment);
    return moment;
}

// The moment of `event` itself, when it is a press or a key with a time.
ArrivalGuard::Moment momentOf(const QEvent *event, const ArrivalGuard::Clock &clock)
{
    const int device = InputMoments::deviceOf(event);
    if (!device)
        return momentNow(clock);
    ArrivalGuard::Moment moment;
    moment.clock = clock ? clock() : steadyMs();
    moment.stamp = qint64(static_cast<const QInputEvent *>(event)->timestamp());
    moment.device = moment.stamp ? device : 0;
    return moment;
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchInputMoments)

bool ArrivalGuard::withinInterval(const Moment &earlier, const Moment &later)
{
    const qint64 interval = QApplication::doubleClickInterval();
    const qint64 byClock = later.clock - earlier.clock;
    if (byClock >= 0 && byClock < interval)
        return true;
    // Handled late, made in time: both events of one device, each with its time.
    if (!earlier.device || earlier.device != later.device || !earlier.stamp || !later.stamp)
        return false;
    const qint64 byEvents = later.stamp - earlier.stamp;
    return byEvents >= 0 && byEvents < interval;
}

bool ArrivalGuard::secondOfDouble(const Moment &earlier, const Moment &later)
{
    if (!earlier.device || earlier.device != later.device || !earlier.press || later.press != earlier.press + 1 || earlier.which != later.which)
        return false;
    const qint64 byEvents = later.stamp - earlier.stamp;
    if (byEvents < 0 || byEvents >= QApplication::doubleClickInterval())
        return false;
    if (earlier.device != 1)
        return true;
    const int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    const QPoint moved = later.at - earlier.at;
    return qAbs(moved.x()) <= distance && qAbs(moved.y()) <= distance;
}

ArrivalGuard::ArrivalGuard(QWidget *row, Clock clock) : QObject(row), m_row(row), m_clock(std::move(clock))
{
    inputMomentsFirst();
}

void ArrivalGuard::arrived(const QStringList &scope)
{
    m_arrivedAt = momentNow(m_clock);
    m_scope = scope;
    if (m_guardsKeys && !m_keyGate && qApp)
        m_keyGate = new KeyGate(this, m_row);
    // The row's widgets get the presses, not the row: each is watched (those made later too).
    watch(m_row);
}

void ArrivalGuard::watch(QObject *object)
{
    if (!object->isWidgetType())
        return;
    object->removeEventFilter(this);
    object->installEventFilter(this);
    for (QObject *child : object->children())
        watch(child);
}

bool ArrivalGuard::guarding() const
{
    return guardingAt(momentNow(m_clock));
}

bool ArrivalGuard::guardingAt(const Moment &moment) const
{
    return m_arrivedAt && withinInterval(*m_arrivedAt, moment);
}

bool ArrivalGuard::inScope(const QObject *watched) const
{
    if (m_scope.isEmpty())
        return true;
    for (const QObject *o = watched; o && o != m_row; o = o->parent()) {
        if (m_scope.contains(o->objectName()))
            return true;
    }
    return false;
}

bool ArrivalGuard::isPressKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Select;
}

bool ArrivalGuard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        watch(static_cast<QChildEvent *>(event)->child());
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        return inScope(watched) && guardingAt(momentOf(event, m_clock));
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Return, Enter and Space press a button as a click does: a second one right after a
        // removal would press the control the keyboard moved on to, the next row's remove.
        // A text field takes its Space and Return as text.
        return m_guardsKeys && isPressKey(static_cast<QKeyEvent *>(event)->key()) && !static_cast<QWidget *>(watched)->testAttribute(Qt::WA_InputMethodEnabled) &&
               inScope(watched) && guardingAt(momentOf(event, m_clock));
    case QEvent::FocusIn:
        // The application gives a pressed control the keyboard before any filter sees the press:
        // a dropped press leaves it on the row, where keys decide nothing, not on its button.
        if (watched != m_row && guarding() && inScope(watched) && static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason)
            m_row->setFocus(Qt::OtherFocusReason);
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}

void ArrivalGuard::parkFocus(QWidget *leaving, QWidget *neutral)
{
    QWidget *focus = QApplication::focusWidget();
    if (leaving && neutral && focus && (focus == leaving || leaving->isAncestorOf(focus))) {
        // Held with the kit's ring, so that a person sees where the keyboard is and the window's
        // keyboard guard leaves it there.
        if (!neutral->property("kitRingWhileFocused").toBool() && !page_focus::isControl(neutral))
            item_keys::ringWhileFocused(neutral, 8);
        neutral->setFocus(Qt::OtherFocusReason);
    }
}

namespace {

constexpr const char *kRemovalGuardName = "removal-guard";

// The last press that acted through a press gate or a removal guard, on whatever owner or list.
ArrivalGuard::Moment &lastActed()
{
    static ArrivalGuard::Moment moment;
    return moment;
}

void pressActed()
{
    lastActed() = momentNow({});
}

// Whether the press being handled is the rest of a double press whose first press acted: it
// does nothing more, wherever the pointer or the keyboard finds itself by now.
bool restOfActedDouble()
{
    return ArrivalGuard::secondOfDouble(lastActed(), momentNow({}));
}

} // namespace

ArrivalGuard *removal_guard::of(QWidget *list, ArrivalGuard::Clock clock)
{
    for (QObject *child : list->children()) {
        if (child->objectName() == QLatin1String(kRemovalGuardName)) {
            if (auto *guard = dynamic_cast<ArrivalGuard *>(child))
                return guard;
        }
    }
    auto *guard = new ArrivalGuard(list, std::move(clock));
    guard->setObjectName(QLatin1String(kRemovalGuardName));
    guard->guardKeys(true);
    return guard;
}

std::function<void()> removal_guard::guarded(QWidget *list, std::function<void()> remove, const QStringList &scope)
{
    // Presses of the pointer and the keys that press a button (Return, Enter, Space) are dropped
    // for the double-click interval after a removal; other keys (typing, Tab) go through.
    return [list = QPointer<QWidget>(list), remove = std::move(remove), scope] {
        if (restOfActedDouble())
            return;
        pressActed();
        if (list)
            of(list)->arrived(scope);
        remove();
    };
}

namespace {

constexpr const char *kPressGateName = "press-gate";

class PressGate : public QObject {
public:
    PressGate(QWidget *owner, ArrivalGuard::Clock clock) : QObject(owner), m_clock(std::move(clock))
    {
        setObjectName(QLatin1String(kPressGateName));
        inputMomentsFirst();
    }

    bool isShut(const QString &which) const
    {
        if (!m_lastAt)
            return false;
        if (!which.isEmpty() && !m_lastWhich.isEmpty() && which != m_lastWhich)
            return false;
        return ArrivalGuard::withinInterval(*m_lastAt, momentNow(m_clock));
    }

    void shut(const QString &which)
    {
        m_lastAt = momentNow(m_clock);
        m_lastWhich = which;
        pressActed();
    }

private:
    ArrivalGuard::Clock m_clock;
    std::optional<ArrivalGuard::Moment> m_lastAt;
    QString m_lastWhich;
};

} // namespace

namespace {

PressGate *gateOf(QWidget *owner, ArrivalGuard::Clock clock, bool make)
{
    for (QObject *child : owner->children()) {
        if (child->objectName() == QLatin1String(kPressGateName)) {
            if (auto *gate = dynamic_cast<PressGate *>(child))
                return gate;
        }
    }
    return make ? new PressGate(owner, std::move(clock)) : nullptr;
}

} // namespace

bool press_gate::isShut(QWidget *owner, const QString &which)
{
    if (!owner)
        return false;
    const PressGate *gate = gateOf(owner, {}, false);
    return (gate && gate->isShut(which)) || restOfActedDouble();
}

void press_gate::shut(QWidget *owner, ArrivalGuard::Clock clock, const QString &which)
{
    if (owner)
        gateOf(owner, std::move(clock), true)->shut(which);
}

bool press_gate::take(QWidget *owner, ArrivalGuard::Clock clock, const QString &which)
{
    if (!owner)
        return false;
    PressGate *gate = gateOf(owner, std::move(clock), true);
    if (gate->isShut(which) || restOfActedDouble())
        return false;
    gate->shut(which);
    return true;
}

std::function<void()> press_gate::guarded(QWidget *owner, std::function<void()> act, const QString &which)
{
    return [owner = QPointer<QWidget>(owner), act = std::move(act), which] {
        if (!owner || !take(owner, {}, which))
            return;
        // A copy runs: the action may rebuild what holds this one.
        const std::function<void()> run = act;
        run();
    };
}
