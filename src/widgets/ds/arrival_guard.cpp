#include "src/widgets/ds/arrival_guard.h"

#include "src/widgets/ds/item_keys.h"
#include "src/widgets/ds/page_focus.h"

#include <QApplication>
#include <QChildEvent>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Sees the keys before the application's own filters do (the one that makes Return press the
// focused button), for the guard's row alone.
class KeyGate : public QObject {
public:
    KeyGate(QObject *guard, QWidget *row) : QObject(guard), m_guard(guard), m_row(row) { qApp->installEventFilter(this); }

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

} // namespace

ArrivalGuard::ArrivalGuard(QWidget *row, Clock clock) : QObject(row), m_row(row), m_clock(std::move(clock))
{
}

qint64 ArrivalGuard::now() const
{
    return m_clock ? m_clock() : steadyMs();
}

void ArrivalGuard::arrived(const QStringList &scope)
{
    m_arrivedAt = now();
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
    if (!m_arrivedAt)
        return false;
    const qint64 since = now() - *m_arrivedAt;
    return since >= 0 && since < QApplication::doubleClickInterval();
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
        return guarding() && inScope(watched);
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Return, Enter and Space press a button as a click does: a second one right after a
        // removal would press the control the keyboard moved on to, the next row's remove.
        // A text field takes its Space and Return as text.
        return m_guardsKeys && isPressKey(static_cast<QKeyEvent *>(event)->key()) && !static_cast<QWidget *>(watched)->testAttribute(Qt::WA_InputMethodEnabled) &&
               guarding() && inScope(watched);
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
    }

    bool isShut(const QString &which) const
    {
        if (!m_lastAt)
            return false;
        if (!which.isEmpty() && !m_lastWhich.isEmpty() && which != m_lastWhich)
            return false;
        const qint64 since = now() - *m_lastAt;
        return since >= 0 && since < QApplication::doubleClickInterval();
    }

    void shut(const QString &which)
    {
        m_lastAt = now();
        m_lastWhich = which;
    }

private:
    qint64 now() const
    {
        return m_clock ? m_clock() : steadyMs();
    }

    ArrivalGuard::Clock m_clock;
    std::optional<qint64> m_lastAt;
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
    const PressGate *gate = owner ? gateOf(owner, {}, false) : nullptr;
    return gate && gate->isShut(which);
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
    if (gate->isShut(which))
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
