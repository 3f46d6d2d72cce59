#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMargins>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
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
//
// A row that leaves the band while one of its controls has the keyboard (a proposal's field the
// reader scrolled away from) parks the keyboard on the view itself, with the kit's ring round it;
// the scroll stays where the reader put it. While parked, the arrows and Page Up/Down scroll, Tab
// goes to the first control in view (Shift+Tab the last), and a key that types goes where the
// typing was: that row comes back into view and the key lands in its control (keys typed before
// the control is there again wait for it). The row coming back into view by the reader's scroll
// gets the keyboard back too, without moving the view.
//
// Tab or Shift+Tab from outside the view (the page above it, the shelf and composer below it)
// enters it at the first (last) control in view, not at a row built beyond the view's edge: moving
// the keyboard into the transcript does not scroll it. Within it, a control that takes the keyboard
// brings itself into view.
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
    // How far from the view's top and bottom edges a control that takes the keyboard is brought
    // (clear of what the page lays over those edges).
    void setRevealMargin(int margin) { m_revealMargin = margin; }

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
    // Whether the keyboard is parked on the view, and the row it was in.
    bool isKeyboardParked() const { return m_parked.has_value() && hasFocus(); }
    QString parkedRow() const { return m_parked ? m_parked->row : QString(); }

signals:
    void atBottomChanged(bool atBottom);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Where the keyboard was when its row left the band: the row, the control's place in it (its
    // path below the row, as the kit's focus handover names it) and a field's caret.
    struct Parked {
        QString row;
        QStringList path;
        int caret = -1;
    };
    void park(const QString &key, QWidget *row, QWidget *focus);
    // The parked control in its row's widget, when the row has one and the control is there.
    QWidget *parkedControl() const;
    // Gives the keyboard back to the parked control once it is in view again, or once it is there
    // for keys typed while parked (which it then takes, in order).
    void handBackInView();
    void relayout();
    // Scrolls as little as shows the control that took the keyboard, when it is in a row.
    void revealFocus(QWidget *focus);
    // The control in view a Tab from outside lands on (the first, or going back the last); null
    // when `arrived` is in view or no control is.
    QWidget *entryInView(QWidget *arrived, bool forward) const;
    // A card that holds the keyboard itself and changed height (a proposal whose receipt took its
    // place) stays in view, as the reader's own scroll would keep it: the view would otherwise hold
    // its foot and let the card slide away.
    void keepHolderInView();
    void scrollToShow(const QRect &rect, int margin);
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
    int m_revealMargin = 12;
    bool m_stick = true;
    bool m_atBottom = true;
    bool m_inLayout = false;
    int m_measuredWidth = -1;
    quint64 m_readerScrolls = 0;
    QVariantAnimation *m_jump;
    QTimer *m_idleWork;
    QMetaObject::Connection m_focusWatch;
    std::optional<Parked> m_parked;
    struct TypedKey {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    QList<TypedKey> m_typedWhileParked;
    bool m_handingBack = false;
    int m_tabbing = 0; // 1 while a Tab is being handled, -1 a Shift+Tab
    struct Unpainted {
        QString key;
        int top = 0; // the first band not painted yet
    };
    QList<Unpainted> m_unpainted; // rows built on an idle turn, not painted yet, nearest first
    QImage m_scratch;             // where they are painted, a band at a time
};
