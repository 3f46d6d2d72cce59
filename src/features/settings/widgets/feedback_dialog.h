#pragma once

#include "src/features/settings/models/feedback.h"
#include "src/widgets/shell/modal_overlay.h"

#include <QAbstractButton>
#include <QCoroTask>

#include <functional>
#include <optional>

class BriskoButton;
class DsDialogFrame;
class DsText;
class QPlainTextEdit;

// The product's feedback dialog lives in the feedback namespace: the agent chat has a dialog of
// the same name for rating a reply.
namespace feedback {

// What the feedback dialog reads and where it writes.
struct FeedbackSource {
    std::function<std::optional<cloud::User>()> currentUser;
    std::function<Place()> place;
    // The running version; an empty function when there is no update controller.
    std::function<std::optional<QString>()> appVersion;
    // Adds one document with a generated id to `feedback`.
    std::function<QCoro::Task<>(QVariantMap document)> add;
};

// One selectable kind: icon, label and a one-line description.
class FeedbackKindTile : public QAbstractButton {
    Q_OBJECT
public:
    FeedbackKindTile(FeedbackKind kind, bool selected, QWidget *parent = nullptr);
    FeedbackKind kind() const { return m_kind; }
    void setSelected(bool selected);
    QSize sizeHint() const override { return {188, 56}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    FeedbackKind m_kind;
    bool m_hovered = false;
};

// "Send feedback": a fault report, a feature request or general feedback, written as one
// document into `feedback` with where the user is and the running version, then a thank-you.
// It lives over its anchor's window; a click beside it, Escape, the close button or "Cancel"
// close it (all but "Cancel" after asking while a message is typed). A send that is running when
// it closes still completes, unseen.
class FeedbackDialog : public ModalOverlay {
    Q_OBJECT
public:
    static FeedbackDialog *open(QWidget *anchor, FeedbackSource source);
    FeedbackDialog(QWidget *anchor, FeedbackSource source);

    FeedbackKind kind() const { return m_kind; }
    void setKind(FeedbackKind kind);
    bool isSending() const { return m_sending; }
    bool isSent() const { return m_sent; }
    std::optional<QString> error() const { return m_error; }
    QPlainTextEdit *messageEdit() const { return m_message; }
    BriskoButton *sendButton() const { return m_send; }
    DsDialogFrame *frame() const { return m_frame; }
    QString hintText() const;

    // Sends the message when there is one and nothing is being sent (the button, Ctrl+Enter).
    void send();

protected:
    void layoutCard() override;
    bool holdsEdits() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    QList<QWidget *> tabStops() const override;

private:
    QCoro::Task<> runSend(QString message);
    void refresh();
    void showThanks();

    FeedbackSource m_source;
    FeedbackKind m_kind = FeedbackKind::bug;
    bool m_sending = false;
    bool m_sent = false;
    std::optional<QString> m_error;
    DsDialogFrame *m_frame = nullptr;
    QList<FeedbackKindTile *> m_tiles;
    QPlainTextEdit *m_message = nullptr;
    DsText *m_errorLine = nullptr;
    BriskoButton *m_send = nullptr;
};

} // namespace feedback
