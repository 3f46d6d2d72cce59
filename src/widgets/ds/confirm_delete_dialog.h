#pragma once

#include <QCoroTask>
#include <QDialog>

class BriskoButton;

// Asks before something is deleted: an alert icon, the title, the message and the two actions
// "Cancel" and the danger-styled confirm label ("Delete" unless the caller names another).
class ConfirmDeleteDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDeleteDialog(const QString &title, const QString &message,
                        const QString &confirmLabel = QStringLiteral("Delete"), QWidget *parent = nullptr);

    // Shows the dialog modally and completes with true on confirm, false on Cancel, Escape or
    // any other way of closing it.
    static QCoro::Task<bool> show(QWidget *parent, QString title, QString message,
                                  QString confirmLabel = QStringLiteral("Delete"));

    BriskoButton *cancelButton() const { return m_cancel; }
    BriskoButton *confirmButton() const { return m_confirm; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BriskoButton *m_cancel;
    BriskoButton *m_confirm;
};
