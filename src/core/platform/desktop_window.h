#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <stdexcept>

// Operations on the application's native window, which draws its own title bar: the host
// registers its main window once, start-up calls initialise(), and title bars use the rest.
// Every operation throws DesktopWindowError when no window is registered.
class DesktopWindowError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DesktopWindow {
public:
    DesktopWindow() = delete;

    static constexpr QSize initialSize{1280, 820};
    static constexpr QSize minimumSize{940, 620};

    static void setWindow(QWidget *window);
    static QWidget *window();

    // Frameless (the application's own title bars take the system one's place), out of full
    // screen, maximised or minimised state, 1280 x 820 centred on the display under the pointer
    // (the primary display when none is), at least 940 x 620, then shown and focused. The edges
    // stay draggable for resizing.
    static void initialise();
    // Runs `run` once, on the turn after the window's first exposure, whose handling paints the
    // first frame (on the next turn when the window is exposed already or has no native window):
    // for work the first frame must neither wait for nor share the processor with.
    static void afterFirstFrame(std::function<void()> run);
    static void close();
    static void minimize();
    // Out of the minimised state, raised above the other windows and given the keyboard: for a
    // second start of the program, which shows the running window instead.
    static void bringToFront();
    static void toggleMaximize();
    // Destroys the native window at once and ends the event loop with code 0 (the updater
    // hands over to the installer after it). The window object stays with its owner.
    static void destroy();

    // Wraps `child` in a region in which pressing and dragging moves the window and a double
    // click toggles maximise. The child keeps its own pointer events: only presses it leaves
    // unhandled reach the region. The returned widget owns `child`.
    static QWidget *dragArea(QWidget *child);

    // Runs `callback` each time the window gains focus. `key` identifies the registration:
    // adding a key twice keeps the first, removing an unknown key does nothing.
    static void addFocusListener(const void *key, std::function<void()> callback);
    static void removeFocusListener(const void *key);
    static int focusListenerCount();

    // Where a window of `size` goes on a display's `available` area: centred, but never with its
    // top-left corner (the title bar) outside the area.
    static QRect centredGeometry(QSize size, const QRect &available);

private:
    static QWidget *requireWindow();
};
