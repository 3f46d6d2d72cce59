#pragma once

class QCoreApplication;
class QScrollArea;
class QWidget;

// A scroll area that holds controls is no Tab stop of its own: Tab and Shift+Tab pass it by to
// the controls inside it (which it scrolls into view), and Page Up and Page Down still scroll it
// from a control that leaves those keys. One with nothing to focus inside (a long text, say)
// is a stop while it scrolls and shows the kit's focus ring while it has the keyboard, so its
// arrows scroll it where a person can see why; with nothing to scroll Tab passes it by too. A
// control Tab reaches inside areas is scrolled into view, wherever the Tab came from.
namespace scroll_area_keys {

// Whether the area's content holds a control Tab can reach now.
bool holdsControls(const QScrollArea *area);

// Once per application: every QScrollArea of the program, as it takes the keyboard.
void install(QCoreApplication *app);

// Scrolls `widget` into view, `margin` clear of the edges, in each scroll area holding it, the
// innermost first: those below `within`, or all below its window when none is given.
void revealInAreas(QWidget *widget, const QWidget *within = nullptr, int margin = 50);

} // namespace scroll_area_keys
