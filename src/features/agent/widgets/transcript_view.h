#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMargins>
#include <QString>

#include <functional>
#include <vector>

class QTimer;
class QVariantAnimation;

// A virtualised list of transcript rows laid out top to bottom. Only the rows in or near the
// viewport have a widget; the others are a height (measured once they were shown, estimated
// before). A scroll builds only the rows that come into view; the rows within `overscan` of it
// are built on idle turns of the event loop, nearest first and a few milliseconds' worth a
// turn, then painted once offscreen on later turns (a chart keeps its drawn series), so a row
// is usually built, measured and painted before it is seen. A row whose version changes is
// updated in place and measured again, so a streaming reply lays out and repaints its own row
// only. While the view sticks to the bottom (within 64 px of the newest row) it follows new
// content. A row's widget lines its contents rect up with the column: its contents margins reach
// into the insets.
class TranscriptView : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Row {
        QString key;          // stable id (the message id, or "typing")
        quint64 version = 0;  // changes whenever the row's content does
        int estimate = 60;    // height to assume before the row was shown
    };
    // Makes a row's widget (parented to the viewport) and brings one up to date.
    using Factory = std::function<QWidget *(int index, QWidget *parent)>;
    using Updater = std::function<void(int index, QWidget *widget)>;

    static constexpr int stickDistance = 64;
    static constexpr int rowGap = 16;
    static constexpr int overscan = 600;
    // Work on one idle turn: at least one row built or painted, more while the turn is shorter
    // than this.
    static constexpr int idleBudgetMs = 4;

    TranscriptView(Factory factory, Updater updater, QWidget *parent = nullptr);
    ~TranscriptView() override;

    // Takes the new rows; unchanged rows keep their widget and height.
    void setRows(const QList<Row> &rows);
    int rowCount() const { return int(m_rows.size()); }
    void setInsets(const QMargins &insets);

    bool stickToBottom() const { return m_stick; }
    bool atBottom() const { return m_atBottom; }
    // The distance of the viewport from the newest end.
    int offsetFromBottom() const;
    // Jumps to the newest end after the next layout (forced, or only while sticking).
    void scrollToBottom(bool force);
    // Animates to the newest end over 280 ms.
    void jumpToLatest();

    // Rows that have a widget now, and the widget of a row (null when it has none).
    int realisedCount() const { return int(m_widgets.size()); }
    QWidget *widgetFor(const QString &key) const { return m_widgets.value(key); }
    int contentHeight() const;

signals:
    void atBottomChanged(bool atBottom);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    void relayout();
    // Scrolls as little as shows the control that took the keyboard, when it is in a row.
    void revealFocus(QWidget *focus);
    // Puts a row's new widget among the viewport's children before the next row that has one, so
    // that the children (and the Tab walk made from them) follow the rows' order, whatever order
    // the rows were built in.
    void placeAmongRows(int index, QWidget *widget);
    void updateScrollRange();
    void onScrolled();
    int rowWidth() const;
    int indexAt(int y) const;
    void prepareNearbyOnIdle();
    // Paints the band of a row from `top` offscreen; returns where the next band starts, or -1.
    int paintOffscreen(QWidget *row, int top);

    Factory m_factory;
    Updater m_updater;
    QList<Row> m_rows;
    std::vector<int> m_heights;
    std::vector<bool> m_measured;
    std::vector<int> m_tops;
    QHash<QString, QWidget *> m_widgets;
    QMargins m_insets{24, 8, 24, 24};
    bool m_stick = true;
    bool m_atBottom = true;
    bool m_inLayout = false;
    int m_measuredWidth = -1;
    quint64 m_readerScrolls = 0;
    QVariantAnimation *m_jump;
    QTimer *m_idleWork;
    QMetaObject::Connection m_focusWatch;
    struct Unpainted {
        QString key;
        int top = 0; // the first band not painted yet
    };
    QList<Unpainted> m_unpainted; // rows built on an idle turn, not painted yet, nearest first
    QImage m_scratch;             // where they are painted, a band at a time
};
