#pragma once

#include "src/widgets/shell/modal_overlay.h"

#include <QCoroTask>

#include <functional>

class BriskoButton;

// Tells the owner the invitation exists and offers its code to share. "Copy code" keeps the
// dialog open; "Done", Escape or a click beside the card closes it.
class InviteSentDialog : public ModalOverlay {
    Q_OBJECT
public:
    using NoticeShower = std::function<void(QWidget *anchor, const QString &text, int ms)>;

    InviteSentDialog(QWidget *anchor, const QString &email, const QString &code, NoticeShower notice);

    // Opens the dialog and completes when it closes.
    static QCoro::Task<> show(QWidget *anchor, QString email, QString code, NoticeShower notice);

    BriskoButton *copyButton() const { return m_copy; }
    BriskoButton *doneButton() const { return m_done; }
    void open();

protected:
    void layoutCard() override;

private:
    BriskoButton *m_copy = nullptr;
    BriskoButton *m_done = nullptr;
};
