#pragma once

class QWidget;

// What holds a window: a dialog, sheet or question open over it. While any is open the window's
// shortcuts (the shell's Ctrl+1…6, Ctrl+K, Ctrl+., Ctrl+\ and every other shortcut made on the
// window) act only inside the holder drawn over all others, and only that holder keeps the
// keyboard inside itself: two holders never pull the keyboard from each other.
//
// A holder is a child of the window it covers (or a window of its own when it has none); it
// holds from hold() until release() or its destruction.
namespace window_hold {

void hold(QWidget *holder);
void release(QWidget *holder);

// The open holder drawn over all others on `window`, or null when nothing holds it.
QWidget *top(const QWidget *window);

// Whether `holder` is the one over all others on its window (so it keeps the keyboard).
bool isTop(const QWidget *holder);

} // namespace window_hold
