#include "src/design/button_keys.h"

#include <QAbstractButton>
#include <QCoreApplication>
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
}
