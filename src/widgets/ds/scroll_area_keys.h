#pragma once

class QAbstractScrollArea;
class QCoreApplication;
class QRect;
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

// What stands over the top or the foot of a scroll area's view (a sticky header, a fade) covers
// it: a control brought into view comes clear of it, and the keyboard entering the area does not
// land under it. The area's own children laid over its view and its siblings stacked above it are
// found by themselves; markCover names one that stands elsewhere. A cover counts while it is
// shown, across at least half the view's width and at most a third of its height.
void markCover(QWidget *cover);
// The part of `area`'s view no shown cover hides, in the viewport's coordinates.
QRect uncovered(const QAbstractScrollArea *area);
// Whether `widget`, inside `area`'s view, shows whole in its uncovered part.
bool showsUncovered(const QAbstractScrollArea *area, const QWidget *widget);
// Scrolls `area` by its vertical bar so that `widget` inside its view shows in the uncovered
// part, `margin` clear of the covers and the edges where there is room; its top first where it is
// taller than that part.
void revealUncovered(QAbstractScrollArea *area, const QWidget *widget, int margin);

} // namespace scroll_area_keys
