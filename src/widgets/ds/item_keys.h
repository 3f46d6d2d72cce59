#pragma once

#include <QObject>
#include <QRect>
#include <QRectF>

#include <QString>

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

// The kit's ring over the whole of `host`, above its children, while `host` itself has the
// keyboard (a card or a list that holds it for a moment, its controls being rebuilt or away).
// Lives as long as the host.
void ringWhileFocused(QWidget *host, qreal radius);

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

// The keyboard of a painted list (rows, cards, a campaign grid) with one Tab stop, installed on
// the list widget:
// - a current row, which the list marks with the kit's ring at ringRow() while it has the
//   keyboard; taking the keyboard puts it back on the row it was on, else where the list says it
//   starts, else on the first row;
// - Up, Down, Page Up, Page Down, Home and End move it over the rows that are stops, and the list
//   scrolls to show it;
// - Space toggles the row (a check box, a pick), Return or Enter activates it (opens it), each
//   once for a held key; a list with nothing to toggle activates on Space too;
// - the menu key or Shift+F10 offers the row's menu; Right and Left expand and collapse a row
//   that has children;
// - Shift with a move extends a selection from the row where the run of Shift moves began.
// The current row is followed by its key when the rows change (call rowsChanged() after a
// rebuild); when its row is gone the cursor stays at the same place, on the nearest stop, so the
// keyboard never lands nowhere.
//
// Row rectangles are in the list widget's coordinates, or in its viewport's where the list is a
// scroll area (QAbstractScrollArea); such a list is scrolled by its own vertical bar, which is
// taken to count pixels. Other lists are revealed in the nearest QScrollArea that holds them.
class ListCursor : public QObject {
public:
    struct List {
        std::function<int()> count = {};
        // A row's identity across rebuilds (an id); empty rows are matched by position.
        std::function<QString(int)> key = {};
        std::function<QRect(int)> rowRect = {};
        // Optional: rows the keyboard stops on (not headers, not rows that cannot be acted on).
        std::function<bool(int)> isStop = {};
        // Optional: where the keyboard starts when it has no row yet (the selected row), or -1.
        std::function<int()> start = {};
        std::function<void(int)> activate = {};
        // Optional: Space; without it Space activates.
        std::function<void(int)> toggle = {};
        // Optional: the row's menu.
        std::function<void(int)> menu = {};
        // Optional: Right (true) opens a row's children, Left (false) closes them.
        std::function<void(int, bool)> expand = {};
        // Optional: Shift with a move selects the rows from `anchor` to `current`.
        std::function<void(int anchor, int current)> extend = {};
        // Optional: told after the current row changed (and the list repainted).
        std::function<void(int)> moved = {};
        // Optional: brings a row into view where the default (above) does not fit the list.
        std::function<void(int)> reveal = {};
        // Optional: repaints one row. With it a move repaints the row it left and the row it
        // reached instead of the whole list (a long table, where a key press has one frame).
        std::function<void(int)> repaintRow = {};
    };

    ListCursor(QWidget *list, List fns);

    // The current row, kept while the list is without the keyboard; -1 when there is none.
    int current() const;
    // The row the list draws the ring on: the current row while the list has the keyboard.
    int ringRow() const;
    // Moves the current row there (a click on a row does this, so the keyboard goes on from it).
    void setCurrent(int row, bool reveal = true);
    // After the rows changed: finds the current row again by its key.
    void rowsChanged();
    // The height the list shows at once, for Page Up and Page Down.
    int visibleHeight() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool stop(int row) const;
    int firstStop() const;
    int nearestStop(int row) const;
    int stepped(int from, int key) const;
    int paged(int from, bool down) const;
    void moveTo(int row, bool extending);
    void revealRow(int row);
    void repaint();
    void repaintRows(int left, int reached);

    QWidget *m_list;
    List m_fns;
    int m_current = -1;
    QString m_currentKey;
    int m_anchor = -1;
};

} // namespace item_keys
