#include "src/design/button_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>

namespace {

// Installed on the application it sees every key press; on one button, that button's.
class ReturnPressesButtons : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        return button && button->hasFocus() && button_keys::pressOnReturn(button, static_cast<QKeyEvent *>(event));
    }
};

// Typing that reaches a control taking no text (the keyboard landed on a page's button as the
// page opened while the person went on typing a name) is no press: once a text key went by the
// control with the keyboard unused, Space, Return and Enter there are part of that typing while
// they follow it within the typing pause (QApplication::keyboardInputInterval(), measured by the
// events' own times) and do nothing. A pause ends the run, and so does the keyboard leaving the
// control: the next Space presses as always. Only the release of the latest press taken as typing
// is held back; a new press of that key means its release was lost, and holds nothing more.
class TypingIsNoPress : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut && watched == m_typingAt) {
            m_typingAt = nullptr;
            m_heldKey = 0;
            return false;
        }
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            return false;
        if (event->type() == QEvent::KeyRelease) {
            // The release of a press taken as typing goes the same way.
            if (watched != focus || key->isAutoRepeat() || key->key() != m_heldKey)
                return false;
            m_heldKey = 0;
            return true;
        }
        // The focused control left the text key to its parents: it takes no text.
        if (watched != focus && static_cast<QWidget *>(watched)->isAncestorOf(focus) && isText(key)) {
            m_typingAt = focus;
            m_lastText = timeOf(key);
            return false;
        }
        if (watched == focus && !key->isAutoRepeat() && key->key() == m_heldKey)
            m_heldKey = 0; // pressed again: the release held back never came
        if (watched != focus || focus != m_typingAt || !isPressKey(key))
            return false;
        const quint64 at = timeOf(key);
        if (at < m_lastText || at - m_lastText > quint64(QApplication::keyboardInputInterval())) {
            m_typingAt = nullptr;
            return false;
        }
        m_lastText = at; // a space between words keeps the run going
        if (!key->isAutoRepeat())
            m_heldKey = key->key();
        return true;
    }

private:
    // The event's own time; a made-up event without one is timed as it is handled.
    quint64 timeOf(const QKeyEvent *key)
    {
        if (key->timestamp())
            return key->timestamp();
        if (!m_clock.isValid())
            m_clock.start();
        return quint64(m_clock.elapsed());
    }
    static bool isText(const QKeyEvent *key)
    {
        const QString text = key->text();
        return !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace()
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    }
    static bool isPressKey(const QKeyEvent *key)
    {
        return (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    }

    QPointer<QWidget> m_typingAt;
    quint64 m_lastText = 0;
    int m_heldKey = 0;
    QElapsedTimer m_clock;
};

// The filter for single buttons: one for the program, living as long as the application.
QObject *buttonFilter()
{
    static QPointer<QObject> filter;
    if (!filter)
        filter = new ReturnPressesButtons(QCoreApplication::instance());
    return filter;
}

} // namespace

bool button_keys::isPress(const QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool button_keys::pressOnReturn(QAbstractButton *button, QKeyEvent *event)
{
    if (event->type() != QEvent::KeyPress || !isPress(event) || !button->isEnabled())
        return false;
    event->accept();
    if (!event->isAutoRepeat())
        button->click();
    return true;
}

void button_keys::pressOnReturn(QAbstractButton *button)
{
    if (button && QCoreApplication::instance())
        button->installEventFilter(buttonFilter());
}

void button_keys::install(QCoreApplication *app)
{
    static const QString name = QStringLiteral("brisko-return-presses-buttons");
    if (!app || app->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *filter = new ReturnPressesButtons(app);
    filter->setObjectName(name);
    app->installEventFilter(filter);
    // Installed last, so it sees a key before the filter that turns Return into a click.
    auto *typing = new TypingIsNoPress(filter);
    app->installEventFilter(typing);
}
