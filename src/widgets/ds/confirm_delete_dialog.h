#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class BriskoButton;

// Asks before something is deleted: an alert icon, the title, the message and the two actions
// "Cancel" and the danger-styled confirm label ("Delete" unless the caller names another).
//
// The dialog lives inside the window it belongs to: a barrier dims the whole window and takes
// every click, the card sits in the middle. A click on the barrier, Escape or Cancel closes it
// unconfirmed; focus stays inside the card while it is open and goes back where it was once it
// has answered.
class ConfirmDeleteDialog : public QWidget {
    Q_OBJECT
public:
    // `host` is any widget of the window to cover (null: the active window, if any).
    ConfirmDeleteDialog(const QString &title, const QString &message,
                        const QString &confirmLabel = QStringLiteral("Delete"), QWidget *host = nullptr);
    ~ConfirmDeleteDialog() override;

    // Shows the dialog and completes with true on confirm, false on Cancel, Escape or a click
    // outside it. The dialog deletes itself once it has answered.
    static QCoro::Task<bool> show(QWidget *host, QString title, QString message,
                                  QString confirmLabel = QStringLiteral("Delete"));

    // Covers the window and puts focus on Cancel.
    void open();
    void accept() { done(true); }
    void reject() { done(false); }
    bool isOpen() const { return m_open; }

    BriskoButton *cancelButton() const { return m_cancel; }
    BriskoButton *confirmButton() const { return m_confirm; }
    QWidget *card() const { return m_card; }

signals:
    void finished(bool confirmed);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void done(bool confirmed);
    void keepFocusInside(QWidget *now);

    QWidget *m_card;
    BriskoButton *m_cancel;
    BriskoButton *m_confirm;
    // Cut in the destructor: the children's own destructors move the focus, and the dialog is no
    // longer whole by then.
    QMetaObject::Connection m_focusWatch;
    QPointer<QWidget> m_returnFocus;
    bool m_open = false;
};
