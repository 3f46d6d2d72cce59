#include "src/widgets/ds/arrival_guard.h"

#include <QApplication>
#include <QChildEvent>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QPointer>
#include <QWidget>

ArrivalGuard::ArrivalGuard(QWidget *row, Clock clock) : QObject(row), m_row(row), m_clock(std::move(clock))
{
}

qint64 ArrivalGuard::now() const
{
    if (m_clock)
        return m_clock();
    static QElapsedTimer steady = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return steady.elapsed();
}

void ArrivalGuard::arrived(const QStringList &scope)
{
    m_arrivedAt = now();
    m_scope = scope;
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
    if (leaving && neutral && focus && (focus == leaving || leaving->isAncestorOf(focus)))
        neutral->setFocus(Qt::OtherFocusReason);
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
    return guard;
}

std::function<void()> removal_guard::guarded(QWidget *list, std::function<void()> remove, const QStringList &scope)
{
    // Only presses of the pointer are dropped: a key that removes is meant, however soon.
    return [list = QPointer<QWidget>(list), remove = std::move(remove), scope] {
        if (list)
            of(list)->arrived(scope);
        remove();
    };
}
