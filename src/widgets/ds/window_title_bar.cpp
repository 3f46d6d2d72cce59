/*
 * Builds the row of window buttons and the strip that hosts it, and lets other code find those
 * buttons again by position. A click tries the DesktopWindow operation first and turns to the
 * row's own top-level widget when that throws DesktopWindowError. The static lookups go through a
 * window's descendants for a visible row outside the given cover, so code lying over the window
 * can still reach the buttons beneath. Pressing through a cover clicks the real button, so both
 * routes end in the same handlers.
 */
#include "src/widgets/ds/window_title_bar.h"

#include "src/core/platform/desktop_window.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/ds_icon_button.h"

#include <QHBoxLayout>

namespace {

// A window operation; without a registered window (tests, previews) it acts on the bar's own.
void onWindow(QWidget *bar, void (*operation)(), const std::function<void(QWidget *)> &fallback)
{
    try {
        operation();
    } catch (const DesktopWindowError &) {
        fallback(bar->window());
    }
}

DsIconButton *windowButton(const QString &icon, const QString &tip, int boxSize, QWidget *parent)
{
    auto *button = new DsIconButton(icon, 16, tip, parent);
    button->setBoxSize(QSize(boxSize, boxSize));
    button->setIconColor([](const Theme &t) { return t.scheme.onSurfaceVariant; });
    // Neither a click nor Tab moves the keyboard focus here, so a field being typed in keeps it.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

WindowButtons::WindowButtons(int boxSize, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_minimize = windowButton(QStringLiteral("minus"), QStringLiteral("Minimise"), boxSize, this);
    m_maximize = windowButton(QStringLiteral("square"), QStringLiteral("Maximise"), boxSize, this);
    m_close = windowButton(QStringLiteral("x"), QStringLiteral("Close"), boxSize, this);
    // The close button alone tints red under the pointer: the danger red at 14 %.
    m_close->setHoverFill([](const Theme &) { return QColor(0xDC, 0x35, 0x46, qRound(0.14 * 255)); });
    row->addWidget(m_minimize, 0, Qt::AlignVCenter);
    row->addWidget(m_maximize, 0, Qt::AlignVCenter);
    row->addWidget(m_close, 0, Qt::AlignVCenter);

    connect(m_minimize, &QAbstractButton::clicked, this, [this] {
        onWindow(this, &DesktopWindow::minimize, [](QWidget *w) { w->showMinimized(); });
    });
    connect(m_maximize, &QAbstractButton::clicked, this, [this] {
        onWindow(this, &DesktopWindow::toggleMaximize, [](QWidget *w) {
            w->isMaximized() ? w->showNormal() : w->showMaximized();
        });
    });
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        onWindow(this, &DesktopWindow::close, [](QWidget *w) { w->close(); });
    });
}

DsIconButton *WindowButtons::at(const QWidget *window, const QPoint &point, const QWidget *cover)
{
    if (!window)
        return nullptr;
    for (const WindowButtons *buttons : window->findChildren<WindowButtons *>()) {
        if (!buttons->isVisible() || (cover && cover->isAncestorOf(buttons)))
            continue;
        for (DsIconButton *button : {buttons->m_minimize, buttons->m_maximize, buttons->m_close}) {
            // mapTo needs `window` to be an ancestor of the button, which holds because
            // findChildren found the row below it.
            if (button->isVisible() && QRect(button->mapTo(window, QPoint(0, 0)), button->size()).contains(point))
                return button;
        }
    }
    return nullptr;
}

QRect WindowButtons::stripIn(const QWidget *window, const QWidget *cover)
{
    if (!window)
        return {};
    for (const WindowButtons *buttons : window->findChildren<WindowButtons *>()) {
        if (!buttons->isVisible() || (cover && cover->isAncestorOf(buttons)))
            continue;
        const QRect at(buttons->mapTo(window, QPoint(0, 0)), buttons->size());
        // Pulls the top edge up to the window's and moves the bottom down by the same gap: a row
        // 32 high at y 4 gives a strip from y 0, 40 high.
        return at.adjusted(0, -at.top(), 0, at.top());
    }
    return {};
}

bool WindowButtons::pressMinimizeOrMaximize(const QWidget *window, const QPoint &point, const QWidget *cover)
{
    DsIconButton *button = at(window, point, cover);
    auto *buttons = button ? qobject_cast<WindowButtons *>(button->parentWidget()) : nullptr;
    // A press on the close button counts as no press here, so the caller still has to deal with
    // it.
    if (!buttons || button == buttons->m_close)
        return false;
    // click() emits clicked as a real press does, so the handlers connected in the constructor
    // run.
    button->click();
    return true;
}

WindowTitleBar::WindowTitleBar(const QList<QWidget *> &actions, QWidget *parent) : QWidget(parent)
{
    setFixedHeight(barHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(10 + 6);

    auto *empty = new QWidget;
    empty->setFixedHeight(barHeight);
    // What dragArea returns is laid out and kept, not `empty` itself; the stretch of 1 gives it
    // the width the other items leave.
    m_dragRegion = DesktopWindow::dragArea(empty);
    row->addWidget(m_dragRegion, 1);

    for (QWidget *action : actions)
        row->addWidget(action, 0, Qt::AlignVCenter);

    m_buttons = new WindowButtons(32, this);
    row->addWidget(m_buttons, 0, Qt::AlignVCenter);
    row->addSpacing(4);
}
