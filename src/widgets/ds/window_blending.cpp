/*
 * Decides whether a window can have a see-through background and prepares it for either case.
 * Where the screen blends, the window gets a translucent background; elsewhere an event filter
 * cuts it to a rounded box with a mask. The answer comes from the value forced for tests, then
 * from the X11 server where there is one, and is otherwise yes. It is asked once per prepared
 * window, which keeps that choice afterwards.
 */
#include "src/widgets/ds/window_blending.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#if QT_CONFIG(xcb) && __has_include(<xcb/xcb.h>)
#define BRISKO_ASKS_X11 1
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace ds {
namespace {

std::optional<bool> &forced()
{
    static std::optional<bool> value;
    return value;
}

#ifdef BRISKO_ASKS_X11
// A compositing manager owns the selection "_NET_WM_CM_S<screen>" while it runs.
bool x11CompositorRuns(xcb_connection_t *connection, int screen)
{
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    // The 1 asks only for an existing atom, so the question itself does not create the name on the
    // server.
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    // xcb hands replies over to the caller to free, so the value is copied out first.
    std::free(atom);
    if (selection == XCB_ATOM_NONE)
        return false; // nobody ever claimed it
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner)
        return false;
    const bool owned = owner->owner != XCB_NONE;
    std::free(owner);
    return owned;
}
#endif

// Keeps the window's mask on its rounded box as it changes size.
class CornerMask : public QObject {
public:
    // The window is the parent and so owns this object. The first mask is set at once, without
    // waiting for an event.
    CornerMask(QWidget *window, qreal radius, std::function<QMargins()> room)
        : QObject(window), m_window(window), m_radius(radius), m_room(std::move(room))
    {
        window->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    void apply()
    {
        // The room is asked for anew each time, so changed margins show at the next resize or
        // show. A window of 200 by 100 with 10 on each side keeps a box of 180 by 80.
        const QMargins room = m_room ? m_room() : QMargins();
        const QRectF box = QRectF(m_window->rect()).marginsRemoved(room);
        QPainterPath path;
        path.addRoundedRect(box, m_radius, m_radius);
        m_window->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

    QWidget *m_window;
    qreal m_radius;
    std::function<QMargins()> m_room;
};

} // namespace

bool screenCanBlend()
{
    if (forced())
        return *forced();
#ifdef BRISKO_ASKS_X11
    // The interface is null when the application runs on another platform plugin, and the answer
    // is then the yes at the end.
    if (const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t *connection = x11->connection()) {
            // The screen number of the display name (":0.1" is screen 1); the first by default.
            const QByteArray display = qgetenv("DISPLAY");
            const qsizetype dot = display.lastIndexOf('.');
            const qsizetype colon = display.lastIndexOf(':');
            // Only a dot after the colon starts a screen number: "a.b:0" has its dot in the host
            // name and gives 0, as does ":0" with no dot.
            const int screen = dot > colon ? display.mid(dot + 1).toInt() : 0;
            return x11CompositorRuns(connection, screen);
        }
    }
#endif
    return true;
}

void setScreenCanBlendForTesting(std::optional<bool> blends)
{
    forced() = blends;
}

void prepareSeeThroughWindow(QWidget *window, qreal radius, std::function<QMargins()> shadowRoom)
{
    if (screenCanBlend()) {
        window->setAttribute(Qt::WA_TranslucentBackground);
        return;
    }
    window->setAttribute(Qt::WA_TranslucentBackground, false);
    new CornerMask(window, radius, std::move(shadowRoom));
}

} // namespace ds
