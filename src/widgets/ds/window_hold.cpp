#include "src/widgets/ds/window_hold.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

namespace window_hold {
namespace {

QList<QPointer<QWidget>> &holders()
{
    static QList<QPointer<QWidget>> list;
    return list;
}

// The widget a shortcut belongs to: the nearest widget among its parents.
QWidget *ownerOf(QObject *shortcut)
{
    for (QObject *up = shortcut->parent(); up; up = up->parent()) {
        if (up->isWidgetType())
            return static_cast<QWidget *>(up);
    }
    return nullptr;
}

// Drops every shortcut of a held window that is not inside its topmost holder: the shortcut map
// has already matched the chord, so the key does nothing at all (no page changes behind a
// question, no palette opens over it).
class ShortcutGate : public QObject {
public:
    explicit ShortcutGate(QObject *parent) : QObject(parent) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Shortcut || holders().isEmpty())
            return false;
        if (!qobject_cast<QShortcut *>(watched) && !qobject_cast<QAction *>(watched))
            return false;
        QWidget *owner = ownerOf(watched);
        if (!owner)
            return false;
        QWidget *holder = top(owner->window());
        return holder && holder != owner && !holder->isAncestorOf(owner);
    }
};

void ensureGate()
{
    static QPointer<ShortcutGate> gate;
    if (!gate && qApp)
        gate = new ShortcutGate(qApp);
}

// Where a holder covers: its window, or itself when it is a window.
const QWidget *coveredBy(const QWidget *holder)
{
    return holder->parentWidget() ? holder->window() : holder;
}

} // namespace

void hold(QWidget *holder)
{
    if (!holder)
        return;
    ensureGate();
    QList<QPointer<QWidget>> &list = holders();
    list.removeAll(nullptr);
    if (!list.contains(holder))
        list.append(holder);
}

void release(QWidget *holder)
{
    QList<QPointer<QWidget>> &list = holders();
    list.removeAll(nullptr);
    list.removeAll(holder);
}

QWidget *top(const QWidget *window)
{
    if (!window)
        return nullptr;
    QWidget *found = nullptr;
    qsizetype foundAt = -1;
    for (const QPointer<QWidget> &holder : std::as_const(holders())) {
        if (!holder || coveredBy(holder) != window)
            continue;
        // Siblings under the window are drawn in the order of the window's children: the later
        // one (the one raised last) over the earlier.
        const qsizetype at = holder->parentWidget() ? holder->parentWidget()->children().indexOf(holder) : 0;
        if (!found || at > foundAt) {
            found = holder;
            foundAt = at;
        }
    }
    return found;
}

bool isTop(const QWidget *holder)
{
    return holder && top(coveredBy(holder)) == holder;
}

} // namespace window_hold
