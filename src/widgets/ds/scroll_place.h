#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QScrollArea;
class QWidget;

// The reader's place in a long scrolling page, kept while the page is laid out again: a resize
// that wraps its texts anew, a breakpoint that builds its grid again, a new content widget.
//
// The place is the widget at the top of the view (the deepest there: a block of text, a tile, a
// card; a scroll area inside the page counts as one) and how far into it the view's top is. Each
// time the page's layout changes, the area scrolls so that the same widget, or its like in a new
// build (found by its path below the area, as the keyboard's handover finds a control), is at the
// top again, as far into it as before, in proportion where it grew or shrank. Where the widget has
// no like, the nearest of its parents that has one stands in. A page at its very top stays at its
// top. The place moves with every scroll but the area's own clamp to a page made shorter for a
// moment: the reader's wheel, keys or bar, or a control scrolled into view.
class ScrollPlace : public QObject {
    Q_OBJECT
public:
    // One level of the place's widget and of each parent of it below the area's viewport, the
    // outermost first: the view's top is `offset` pixels into it (of `height`).
    struct Level {
        QStringList path;
        int offset = 0;
        int height = 0;
    };
    using Place = QList<Level>; // empty: the page's top

    // Keeps the place of `area` from now on; owned by the area.
    explicit ScrollPlace(QScrollArea *area);

    // The place as it is now; a view built anew for the same page takes it with setPlace.
    Place place() const { return m_place; }
    void setPlace(const Place &place);
    // The widget the place is kept on (null at the page's top).
    QWidget *anchor() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void moved(int value);
    void record();
    void restore();
    void restoreLater();
    void follow(QWidget *content);

    QScrollArea *m_area;
    // Kept apart from the area: events reach the filter while the area itself is being destroyed.
    QPointer<QWidget> m_viewport;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_anchor;
    Place m_place;
    int m_wanted = 0; // where the place puts the view
    bool m_restoring = false;
    bool m_restoreQueued = false;
};
