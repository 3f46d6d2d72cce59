#pragma once

#include <QList>

#include <functional>

class QWidget;

// Where the keyboard goes when a page (a section, a view inside one) is shown.
namespace page_focus {

// Whether Tab stops on `w` as a control now: shown, enabled, taking Tab, not standing in for
// another (a focus proxy) and not a scroll area that only holds controls.
bool isControl(const QWidget *w);

// The first control Tab reaches inside `page`, in the focus chain's order (see isControl); null
// when the page has none yet.
QWidget *firstControl(QWidget *page);

// Puts the keyboard on the page's first control; a page with none keeps the keyboard itself, so
// that the first Tab enters it.
void enter(QWidget *page);

// The Tab stops inside `container` in reading order: each widget's layout item by item (a
// vertical box top to bottom, a horizontal one left to right), a scroll area's content, then any
// children laid out by hand in the order they were made. Hidden stops are listed too, so that they
// take their place when they show.
QList<QWidget *> stopsInReadingOrder(QWidget *container);

// The Tab stop that comes after `from` in its window's reading order (before it, going back):
// for a widget that holds the keyboard without being a stop itself (a card whose controls were
// rebuilt, a list whose row went away), where Tab and Shift+Tab go on. Only stops that are shown
// and enabled count; null when there is none.
QWidget *stopAfter(QWidget *from, bool forward);

// Chains the container's Tab stops in reading order. Widgets made after their neighbours (a
// thumbnail added later, a row rebuilt) otherwise come last in the window's focus chain.
void chainInReadingOrder(QWidget *container);

// Keeps `container`'s Tab stops chained in reading order: before a Tab or Shift+Tab leaves one of
// its widgets, the chain is put in order again. Lives as long as the container.
void keepReadingOrder(QWidget *container);
// The same with the container's own order of its stops (a grid whose cells' headers come before
// their bodies, say).
void keepOrder(QWidget *container, std::function<QList<QWidget *>()> stops);

} // namespace page_focus
