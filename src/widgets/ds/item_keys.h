#pragma once

#include <QObject>
#include <QRect>
#include <QRectF>

#include <functional>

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

// The keyboard of a row of segments with one Tab stop (a segmented switch), installed on the
// row: when the row takes the keyboard a cursor starts on the chosen segment; Left, Right, Home
// and End move it (the row repaints), Return, Enter or Space chooses the segment under it (a
// held key once). The row paints the ring at segment().
class SegmentCursor : public QObject {
public:
    struct Row {
        std::function<int()> count;
        std::function<int()> chosen; // -1 for none
        std::function<void(int)> choose;
    };
    SegmentCursor(QWidget *row, Row fns);
    // The segment under the cursor while the row has the keyboard, else -1.
    int segment() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_row;
    Row m_fns;
    int m_cursor = -1;
};

} // namespace item_keys
