#include "src/widgets/ds/window_hold.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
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

// Whether `key` is the chord of a window's shortcut made on `window` outside `holder` (on the
// keypad too).
bool isWindowChord(const QWidget *window, const QWidget *holder, const QKeyEvent *key)
{
    const QKeyCombination pressed = key->keyCombination();
    const QKeySequence chord(pressed);
    const QKeySequence mainRow(QKeyCombination(pressed.keyboardModifiers() & ~Qt::KeypadModifier, pressed.key()));
    for (const QShortcut *shortcut : window->findChildren<QShortcut *>()) {
        if (!shortcut->isEnabled() || !shortcut->parent() || holder->isAncestorOf(qobject_cast<const QWidget *>(shortcut->parent())))
            continue;
        if (shortcut->context() != Qt::WindowShortcut && shortcut->context() != Qt::ApplicationShortcut)
            continue;
        const QList<QKeySequence> keys = shortcut->keys();
        if (keys.contains(chord) || keys.contains(mainRow))
            return true;
    }
    return false;
}

// Drops every shortcut of a held window that is not inside its topmost holder: the shortcut map
// has already matched the chord, so the key does nothing at all (no page changes behind a
// question, no palette opens over it). Where the map matched nothing (the window is not the
// application's active one, yet has the keys) such a chord comes as a key press: that is
// dropped too, or a field would take Ctrl with a keypad digit, or Meta with a letter, as text.
class ShortcutGate : public QObject {
public:
    explicit ShortcutGate(QObject *parent) : QObject(parent) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (holders().isEmpty())
            return false;
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
            const auto *key = static_cast<const QKeyEvent *>(event);
            if (!(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
                return false;
            const QWidget *window = static_cast<QWidget *>(watched)->window();
            const QWidget *holder = top(window);
            return holder && isWindowChord(window, holder, key);
        }
        if (event->type() != QEvent::Shortcut)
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
