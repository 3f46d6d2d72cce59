/*
 * Runs the application's main window through one registered widget: showing it frameless, moving
 * and resizing it, reporting focus and tearing it down. setWindow() has to come first, because the
 * operations reach the widget through requireWindow(), which throws without one. initialise()
 * shows the window before it touches the native handle, then hangs two helpers on that handle: a
 * filter that turns edge presses into native resizes, and a one-shot object that sets the icons
 * after the first exposure. The registered widget and the focus connections sit in function-local
 * statics with no lock, so use them from the GUI thread.
 */
#include "src/core/platform/desktop_window.h"

#include "src/core/platform/app_icon.h"

#include <QApplication>
#include <QCursor>
#include <QHash>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <utility>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Name of the dynamic property that marks a window whose handle already has its resize filter.
const char *const kEdgeResizer = "briskoEdgeResizer";

// Does not own the widget. The QPointer turns null when the widget is deleted, so later calls
// throw in requireWindow() and do not touch freed memory.
QPointer<QWidget> &registeredWindow()
{
    static QPointer<QWidget> window;
    return window;
}

// Maps a caller's key to its signal connection. The key is only compared, never dereferenced, so
// any stable address will do.
QHash<const void *, QMetaObject::Connection> &focusListeners()
{
    static QHash<const void *, QMetaObject::Connection> listeners;
    return listeners;
}

// Starts a native resize when a press lands within a few pixels of a frameless window's edge,
// and shows the matching cursor there.
class EdgeResizer : public QObject {
public:
    static constexpr int grip = 6;

    explicit EdgeResizer(QWidget *window) : QObject(window), m_window(window) {}

    // Works in the window's own coordinates. At a width of 1280 with a grip of 6, x from 0 to 5 is
    // the left edge and x from 1274 on is the right one. Near a corner two flags are set, which
    // resizes both ways at once.
    static Qt::Edges edgesAt(const QPoint &pos, const QSize &size)
    {
        Qt::Edges edges;
        if (pos.x() < grip)
            edges |= Qt::LeftEdge;
        if (pos.x() >= size.width() - grip)
            edges |= Qt::RightEdge;
        if (pos.y() < grip)
            edges |= Qt::TopEdge;
        if (pos.y() >= size.height() - grip)
            edges |= Qt::BottomEdge;
        return edges;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A maximised or full-screen window has no free edge to pull, so its events pass on
        // untouched.
        if (m_window->isMaximized() || m_window->isFullScreen())
            return false;
        QWindow *handle = m_window->windowHandle();
        if (watched != handle)
            return false;
        if (event->type() == QEvent::MouseMove) {
            const auto *me = static_cast<QMouseEvent *>(event);
            // The cursor follows the edges only while no button is held, so a drag that starts
            // inside the window does not flicker as it crosses the border.
            if (me->buttons() == Qt::NoButton)
                showCursor(edgesAt(me->position().toPoint(), handle->size()));
        } else if (event->type() == QEvent::MouseButtonPress) {
            const auto *me = static_cast<QMouseEvent *>(event);
            const Qt::Edges edges = edgesAt(me->position().toPoint(), handle->size());
            // Returning true swallows the press, so no widget under the edge sees a click. If the
            // platform refuses the resize, the press carries on as an ordinary one.
            if (me->button() == Qt::LeftButton && edges && handle->startSystemResize(edges))
                return true;
        } else if (event->type() == QEvent::Leave) {
            showCursor({});
        }
        return false;
    }

private:
    void showCursor(Qt::Edges edges)
    {
        Qt::CursorShape shape = Qt::ArrowCursor;
        const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        if (horizontal && vertical) {
            // Top-left and bottom-right share the falling diagonal; the other two corners take the
            // rising one.
            const bool falling = edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
            shape = falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
        } else if (horizontal) {
            shape = Qt::SizeHorCursor;
        } else if (vertical) {
            shape = Qt::SizeVerCursor;
        }
        if (edges) {
            m_window->setCursor(shape);
            // Remembers that the cursor was set here, so that moves inside the window call
            // unsetCursor() once on leaving an edge and not every time.
            m_overriding = true;
        } else if (m_overriding) {
            m_window->unsetCursor();
            m_overriding = false;
        }
    }

    QWidget *m_window;
    bool m_overriding = false;
};

// The drag region: presses the child leaves unhandled arrive here.
class DragArea : public QWidget {
public:
    explicit DragArea(QWidget *child)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(child);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        // Both points are kept in screen coordinates. The manual move adds the pointer's whole
        // travel to the window's starting place, so nothing accumulates: a window at (320, 100)
        // whose pointer has gone (30, 5) since the press lands at (350, 105).
        m_pressAt = event->globalPosition().toPoint();
        m_windowAt = window()->pos();
        m_dragging = false;
        m_manual = false;
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return QWidget::mouseMoveEvent(event);
        const QPoint delta = event->globalPosition().toPoint() - m_pressAt;
        // Small jitters during a click must not move the window. Once a drag has begun the
        // threshold no longer applies, so the window can also return to where it started.
        if (!m_dragging && delta.manhattanLength() < QApplication::startDragDistance())
            return;
        if (!m_dragging) {
            m_dragging = true;
            // The native move keeps snapping and multi-display behaviour; where the platform
            // has none, move the window by hand.
            QWindow *handle = window()->windowHandle();
            // Asked once per drag. When the native move starts, the platform carries the window
            // and the code below must not move it as well.
            m_manual = !(handle && handle->startSystemMove());
        }
        if (m_manual)
            window()->move(m_windowAt + delta);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_dragging = m_manual = false;
        QWidget::mouseReleaseEvent(event);
    }

    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mouseDoubleClickEvent(event);
        event->accept();
        QWidget *w = window();
        if (w->isMaximized())
            w->showNormal();
        else
            w->showMaximized();
    }

private:
    QPoint m_pressAt;
    QPoint m_windowAt;
    bool m_dragging = false;
    bool m_manual = false;
};

// Hands the product's mark to the window once it is first on the screen. Drawing the mark at
// every size and sending them all to the window system takes a good part of a start-up, and none
// of it is in the window's first picture, so it waits until that picture is out.
// Runs once, on the turn after the window's first exposure: the exposure's own handling paints
// the first frame, so what runs here never holds it up.
class AfterFirstFrame : public QObject {
public:
    // Belongs to the native window: if that is destroyed before its first exposure, this object
    // goes too and the work never runs.
    AfterFirstFrame(QWindow *handle, std::function<void()> run) : QObject(handle), m_run(std::move(run))
    {
        handle->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            // The filter comes off before the timer is set, so a second exposure cannot schedule
            // the work again.
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                // Empties the member before calling, so the function and its captures are released
                // as soon as it returns.
                if (m_run)
                    std::exchange(m_run, {})();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> m_run;
};

} // namespace

void DesktopWindow::setWindow(QWidget *window)
{
    registeredWindow() = window;
}

QWidget *DesktopWindow::window()
{
    return registeredWindow();
}

QWidget *DesktopWindow::requireWindow()
{
    QWidget *w = registeredWindow();
    if (!w)
        throw DesktopWindowError("the application window is not available");
    return w;
}

QRect DesktopWindow::centredGeometry(QSize size, const QRect &available)
{
    const int x = available.x() + (available.width() - size.width()) / 2;
    const int y = available.y() + (available.height() - size.height()) / 2;
    // On a 1920 x 1040 area, 1280 x 820 goes to (320, 110). On 1024 x 768 the sums give (-128,
    // -26), which are raised to (0, 0); the size stays as asked, so the overhang falls to the
    // right and below.
    return {QPoint(qMax(available.left(), x), qMax(available.top(), y)), size};
}

void DesktopWindow::initialise()
{
    QWidget *w = requireWindow();
    // Changing a window flag hides a visible widget, so this comes before show().
    w->setWindowFlag(Qt::FramelessWindowHint, true);
    w->setWindowState(Qt::WindowNoState);

    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no display at all, the area equals the window's own size and the window lands at the
    // origin.
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), initialSize);
    const QRect geometry = centredGeometry(initialSize, available);
    w->setMinimumSize(minimumSize);
    w->setGeometry(geometry);

    w->show();
    // A window that was maximised before it was first shown gets its restored geometry from the
    // platform at show time; put it where it belongs.
    if (w->geometry() != geometry)
        w->setGeometry(geometry);
    QWindow *handle = w->windowHandle();
    // The property keeps a repeated call from adding a second filter.
    if (handle && !w->property(kEdgeResizer).toBool()) {
        handle->installEventFilter(new EdgeResizer(w));
        w->setProperty(kEdgeResizer, true);
    }
    // The mark in the task bar, the window switcher and every dialog's frame.
    if (handle)
        new AfterFirstFrame(handle, [window = QPointer<QWidget>(w)] {
            QApplication::setWindowIcon(AppIcon::windowIcon());
            if (window)
                window->setWindowIcon(QApplication::windowIcon());
        });
    w->raise();
    w->activateWindow();
}

void DesktopWindow::afterFirstFrame(std::function<void()> run)
{
    QWidget *w = requireWindow();
    QWindow *handle = w->windowHandle();
    // A window already exposed may get no further expose event, so waiting for one could last for
    // ever; a zero timer serves instead, and is dropped if the widget is deleted first.
    if (handle && !handle->isExposed())
        new AfterFirstFrame(handle, std::move(run));
    else
        QTimer::singleShot(0, w, std::move(run));
}

void DesktopWindow::close()
{
    requireWindow()->close();
}

void DesktopWindow::minimize()
{
    requireWindow()->showMinimized();
}

void DesktopWindow::bringToFront()
{
    QWidget *w = requireWindow();
    // Clears the minimised bit alone, so a window that was maximised before comes back maximised.
    if (w->isMinimized())
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
}

void DesktopWindow::toggleMaximize()
{
    QWidget *w = requireWindow();
    if (w->isMaximized())
        w->showNormal();
    else
        w->showMaximized();
}

void DesktopWindow::destroy()
{
    QWidget *w = requireWindow();
    // Unregistered first, so window() gives null and the other operations throw from here on.
    registeredWindow() = nullptr;
    w->hide();
    if (QWindow *handle = w->windowHandle())
        handle->destroy();
    QCoreApplication::exit(0);
}

QWidget *DesktopWindow::dragArea(QWidget *child)
{
    return new DragArea(child);
}

void DesktopWindow::addFocusListener(const void *key, std::function<void()> callback)
{
    // Checked before requireWindow(), so a repeated key returns quietly even with no window
    // registered.
    if (focusListeners().contains(key))
        return;
    QWidget *w = requireWindow();
    QPointer<QWidget> guard(w);
    focusListeners().insert(
        key, QObject::connect(qApp, &QGuiApplication::focusWindowChanged, w,
                              [guard, callback = std::move(callback)](QWindow *focused) {
                                  // The signal reports the newly focused window, or null when the
                                  // application loses focus. The handle is looked up at each
                                  // change, so focus going to a dialog does not count.
                                  if (guard && focused && focused == guard->windowHandle())
                                      callback();
                              }));
}

void DesktopWindow::removeFocusListener(const void *key)
{
    const auto it = focusListeners().constFind(key);
    if (it == focusListeners().constEnd())
        return;
    // Disconnect before erasing, since the iterator is what still holds the connection.
    QObject::disconnect(*it);
    focusListeners().erase(it);
}

int DesktopWindow::focusListenerCount()
{
    return int(focusListeners().size());
}
