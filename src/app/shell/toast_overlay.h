#pragma once

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QTimer;
class DsIconButton;

// The shell's transient notices: one floating notice at a time at the foot of the window,
// placed by the theme's toast insets for the window's width, with a close button. It goes when
// its time is up or when closed; a newer notice takes the place of the one shown. The notice
// is a child of the window and ends with it, its timer with it.
class ToastOverlay : public QWidget {
    Q_OBJECT
public:
    // Shows `text` over the window of `anchor` for `ms` milliseconds; with 0 or less it stays
    // until closed or replaced by a newer notice.
    static ToastOverlay *show(QWidget *anchor, const QString &text, int ms);
    // The same with an action button ("Undo"): a click runs `action` and closes the notice.
    static ToastOverlay *show(QWidget *anchor, const QString &text, int ms, const QString &actionLabel,
                              std::function<void()> action);
    // The notice shown over `window` right now, if any.
    static ToastOverlay *shownOver(const QWidget *window);
    // Whether the notice ends by itself.
    bool isTimed() const;

    QString text() const;
    DsIconButton *closeButton() const { return m_close; }
    QAbstractButton *actionButton() const { return m_action; }
    // The notice's box in the window (the widget also holds the room of its shadow).
    QRect boxGeometry() const;

    // Where the notice box lies in a window of the given size: inside the insets, as tall as its
    // content, resting on the bottom inset.
    static QRect placement(const QSize &window, int boxHeight, const QMargins &insets);
    // The same, kept clear of the given boxes (a panel's row of actions, in window coordinates):
    // a box the notice would cover moves it beside that box, towards the left, when the window
    // has the room there, else above it.
    static QRect placement(const QSize &window, int boxHeight, const QMargins &insets, const QList<QRect> &keepClear);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Goes, the keyboard in it handed at once to the control nearest where it stood.
    void leave();
    ToastOverlay(QWidget *window, const QString &text, int ms, const QString &actionLabel = {},
                 std::function<void()> action = {});
    void place();
    void applyTheme();

    QPointer<QWidget> m_window;
    QLabel *m_label = nullptr;
    DsIconButton *m_close = nullptr;
    QAbstractButton *m_action = nullptr;
    QTimer *m_timer = nullptr;
};
