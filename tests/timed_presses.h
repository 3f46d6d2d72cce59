#pragma once

// Presses stamped with the times a hand makes them. A platform stamps each input event with the
// moment it was made (QInputEvent::timestamp(), ms); a second press made within the double-click
// interval keeps that time however long the program takes to handle the first. QTest's own
// clicks are stamped a double-click interval apart (so that they never make a double click), and
// its keys on a window with the moment they are sent: neither makes a quick double press once the
// first press's work is slow. These send the second press at the time a hand made it.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QWindow>

namespace timed_presses {

// The time of QTest's last click on a window: its clock moves on past a double-click interval
// after each click.
inline ulong lastClickAt()
{
    return ulong(QTest::lastMouseTimestamp - QTest::mouseDoubleClickInterval);
}

// A click at `pos` of `window`, its press and release stamped `at`.
inline void clickAt(QWindow *window, const QPoint &pos, ulong at, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::lastMouseTimestamp = int(at) - 1;
    QTest::mouseClick(window, button, {}, pos);
}

// `key` pressed and released on `window` as the platform delivers it (the window's shortcuts
// first, then its focused control), both stamped `at`.
inline void keyAt(QWindow *window, Qt::Key key, ulong at, Qt::KeyboardModifiers modifiers = {})
{
    const QString text = key == Qt::Key_Return || key == Qt::Key_Enter ? QStringLiteral("\r")
                         : key == Qt::Key_Space                        ? QStringLiteral(" ")
                                                                       : QString();
    const QPointer<QWindow> target(window);
    if (!qt_sendShortcutOverrideEvent(window, at, key, modifiers, text)) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        press.setTimestamp(at);
        QSpontaneKeyEvent::setSpontaneous(&press);
        QCoreApplication::instance()->notify(window, &press);
    }
    QCoreApplication::processEvents();
    if (!target)
        return;
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    release.setTimestamp(at);
    QSpontaneKeyEvent::setSpontaneous(&release);
    QCoreApplication::instance()->notify(target, &release);
    QCoreApplication::processEvents();
}

// QTest's key click on `window`, and the time its press was stamped with (0: none seen).
inline ulong keyClick(QWindow *window, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    class Stamp : public QObject {
    public:
        explicit Stamp(Qt::Key key) : m_key(key) { QCoreApplication::instance()->installEventFilter(this); }
        ulong at = 0;

    protected:
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress && !at && static_cast<QKeyEvent *>(event)->key() == m_key)
                at = static_cast<QKeyEvent *>(event)->timestamp();
            return false;
        }

    private:
        Qt::Key m_key;
    } stamp(key);
    QTest::keyClick(window, key, modifiers);
    return stamp.at;
}

} // namespace timed_presses
