#pragma once

#include <QRect>
#include <QRectF>

class QKeyEvent;
class QPainter;
class QWidget;

// The keyboard of a painted item a user acts on (a card, a tile, a row, a cell): Return, Enter
// or Space opens it as a click does, the menu key or Shift+F10 offers its menu; while it has the
// keyboard it shows the kit's focus ring.
namespace item_keys {

enum class Action { none, open, menu };

Action actionOf(const QKeyEvent *event);

// The 2 px focus ring in the theme's focus colour, drawn on `body`'s edge (half inside, half
// outside), with the body's corner radius.
void paintFocusRing(QPainter &painter, const QRectF &body, qreal radius, const QWidget *widget);

// Scrolls the nearest scroll area holding `widget` so that `rect` (in the widget's coordinates)
// is in view; nothing outside a scroll area.
void reveal(QWidget *widget, const QRect &rect);

// The cursor of a collection of `count` items laid out in `columns` per row, moved by an arrow,
// Home or End key; the cursor unchanged for any other key. Clamped, no wrapping.
int moveCursor(int cursor, int count, int columns, int key);

// A row of segments with one Tab stop (a segmented switch): Left, Right, Home and End move the
// cursor among `count` segments (moved); Return, Enter or Space chooses the one under it
// (choose; a held key repeats it, so callers act on the first press only); other keys are not
// the row's (none). Nothing is the row's while the cursor is on no segment.
enum class SegmentKey { none, moved, choose };
SegmentKey segmentKey(const QKeyEvent *event, int &cursor, int count);

} // namespace item_keys
