#pragma once

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

// A dialog that lives inside the window it opens over: a barrier covers the window and takes
// every click (a click beside the card dismisses unless the subclass says otherwise), Escape
// dismisses, the keyboard stays inside (or in a menu the dialog opened), and the window's
// shortcuts do not act while it is open. When it closes, the keyboard goes back where it was.
// Subclasses build their card and place it in layoutCard(); the overlay deletes itself after it
// closes.
class ModalOverlay : public QWidget {
    Q_OBJECT
public:
    // `anchor` is any widget of the window to cover (null: the active window, if any).
    ModalOverlay(QWidget *anchor, QColor barrier);
    ~ModalOverlay() override;

    bool isOpen() const { return m_open; }
    QWidget *card() const { return m_card; }
    // Where the keyboard goes back when the dialog closes. A page that makes that control anew
    // while the dialog is open hands over its counterpart.
    QWidget *returnFocus() const { return m_returnFocus; }
    void setReturnFocus(QWidget *control) { m_returnFocus = control; }

    // Closes without acting (a click beside the card, Escape).
    virtual void dismiss() { close(); }

    // The ways a user closes a dialog without acting on it.
    enum class Dismissal { clickBeside, closeIcon, windowClose, escape };
    // A click beside the card, the card's close icon, the window's close or Escape. While a
    // dialog that keeps typed text holds some, each asks "Discard changes?" first: Discard
    // closes the dialog (and then the window, when that was asked), keeping leaves all as it
    // was. Otherwise each does as it always did: barrierClicked(), dismiss(), the window
    // closes, escapePressed().
    void requestDismissal(Dismissal how);

    // Whether a field of the card holds text (what the user typed, or what is there to edit).
    bool holdsTypedText() const;

signals:
    void closed();

protected:
    // Covers the window and gives `focus` the keyboard.
    void open(QWidget *focus);
    // Hides, emits closed() and deletes the overlay later. Does nothing when already closed.
    void close();
    void setCard(QWidget *card) { m_card = card; }
    // Where the card goes in the overlay's rectangle; centred unless a subclass says otherwise.
    virtual void layoutCard();
    // Where the keyboard goes when it tries to leave the overlay.
    virtual QWidget *focusHome() const { return m_focusHome; }
    // Makes every way of closing without acting ask before it throws typed text away (see
    // requestDismissal()).
    void keepTypedText() { m_keepsTypedText = true; }
    bool keepsTypedText() const { return m_keepsTypedText; }
    // Whether closing now would lose what the user typed: by default, any text in a field.
    virtual bool holdsEdits() const { return holdsTypedText(); }
    // Whether the dialog can be closed without acting now (not while it waits for a server that
    // it must hear from): when not, there is nothing to ask.
    virtual bool dismissible() const { return true; }
    // What a click on the barrier beside the card and Escape do when nothing typed is at stake:
    // both dismiss unless a subclass keeps the dialog open.
    virtual void barrierClicked() { dismiss(); }
    virtual void escapePressed() { dismiss(); }
    // Asks "Discard changes?" over the dialog and dismisses it when the user agrees; otherwise
    // the dialog stays as it was, its text intact.
    void askBeforeDiscarding();

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    // The card's controls that Tab reaches, in the order it reaches them: by default
    // stopsIn(this). A card of side-by-side columns lists each column in turn.
    virtual QList<QWidget *> tabStops() const;
    // The controls inside `region` that Tab reaches (shown, enabled, no bare scroll area), in
    // reading order: top to bottom, then left to right.
    static QList<QWidget *> stopsIn(const QWidget *region);

private:
    void keepFocusInside(QWidget *now);
    // The window's own close button, when `point` (in the overlay) is on it: the barrier covers
    // the window's title bar too.
    QWidget *windowCloseButtonAt(const QPoint &point) const;
    void closeWindow();
    // Keeps the keyboard on the overlay while `control` is disabled, and gives it back after.
    void holdKeyboardFor(QWidget *control);
    // `home` itself where it takes the keyboard, else its first text field (or `home` if none).
    QWidget *firstFieldIn(QWidget *home) const;
    // Whether the widget is inside another open overlay drawn over this one.
    bool isInOverlayAbove(const QWidget *widget) const;
    // Whether the widget is inside an open popover anchored in this overlay.
    bool isInOwnPopover(const QWidget *widget) const;
    QCoro::Task<> runDiscardQuestion();

    QColor m_barrier;
    QWidget *m_card = nullptr;
    QPointer<QWidget> m_focusHome;
    QPointer<QWidget> m_returnFocus; // where the keyboard was when the dialog opened
    QPointer<QWidget> m_heldFor;     // the disabled control whose keyboard the overlay holds
    QMetaObject::Connection m_focusWatch;
    bool m_open = false;
    bool m_asking = false; // the discard question is open over the dialog
    bool m_keepsTypedText = false;
    bool m_closesWindowAfter = false; // the window's close asked the question
    bool m_windowClosing = false;
};
