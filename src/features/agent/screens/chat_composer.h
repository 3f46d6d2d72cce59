#pragma once

#include "src/features/agent/widgets/composer_usage.h"
#include "src/features/integrations/models/integration.h"

#include "cloud/firestore.h"

#include <QPlainTextEdit>
#include <QWidget>

#include <memory>

class AccountScopeController;
class ChatController;
class ComposerPopover;
class ComposerTextButton;
class DsText;
class IntegrationService;
class ModelSelectionController;
class SendButton;
template <typename T> class Animated;

// The prompt input: Enter (or the keypad's) sends, Shift+Enter breaks the line; 1 to 7 lines.
class ComposerInput : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ComposerInput(QWidget *parent = nullptr);
    // Whether Enter may send (not while sending or refused); Enter does nothing otherwise.
    void setCanSend(bool canSend) { m_canSend = canSend; }
    // Wraps `text` (about to be shown) at word boundaries, or anywhere when it holds a run of
    // more than kLongRun characters without a space: Qt lays such a run out, when it looks for
    // word boundaries, in time that grows with the square of its length (seconds for a pasted
    // 300 000 characters).
    void fitWrapTo(QStringView text);
    static constexpr qsizetype kLongRun = 1000;
    static constexpr int kMaxLines = 7;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void sendRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitHeight();
    bool m_canSend = true;
};

// The composer block of a chat screen: the usage-refusal notice, the input box with the send and
// stop button, and the row of Context, account, model and usage buttons.
class ChatComposer : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        ChatController &controller;
        ModelSelectionController &models;
        AccountScopeController &scope;
        IntegrationService *integrations = nullptr;
        ComposerUsageButton::Fetch fetchUsage{};
    };

    ChatComposer(Deps deps, QString projectId, bool compact, QWidget *parent = nullptr);
    ~ChatComposer() override;

    ComposerInput *input() const { return m_input; }
    SendButton *sendButton() const { return m_send; }
    ComposerTextButton *contextButton() const { return m_context; }
    ComposerTextButton *accountButton() const { return m_account; }
    ComposerTextButton *modelButton() const { return m_model; }
    ComposerUsageButton *usageButton() const { return m_usage; }
    DsText *refusalNotice() const { return m_notice; }

    QString text() const;
    void setText(const QString &text);
    // Whether what was typed is past the longest message that can be sent.
    bool isTooLong() const;
    // The composer's sentence for a message of `length` characters: empty within the limit.
    static QString lengthRefusal(qsizetype length);
    // The "@" marker in place of the selection (or at the end), the caret after it.
    void insertContextToken();
    void toggleModelMenu();
    void toggleAccountMenu();
    const QList<Integration> &connectedAccounts() const { return m_connected; }

signals:
    void sendRequested();
    void stopRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void refreshAccount();
    // The input box's border for its state: refused, focused, at rest.
    QColor borderTarget() const;

public:
    // The border as drawn now (it moves to a new state's colour over 120 ms), for tests.
    QColor shownBorder() const;
    QColor restingBorder() const { return borderTarget(); }
    bool borderMoving() const;

private:
    Deps m_deps;
    QString m_projectId;
    bool m_compact;
    // Null until built: the filter on the box hears its events while the rest is still made.
    class QVBoxLayout *m_outer = nullptr;
    QWidget *m_box = nullptr;
    std::unique_ptr<Animated<QColor>> m_border; // the box's border, moving to each state's colour
    ComposerInput *m_input = nullptr;
    SendButton *m_send = nullptr;
    DsText *m_notice = nullptr;
    QWidget *m_noticeGap = nullptr;
    bool m_tooLong = false; // what was typed is past the longest message
    ComposerTextButton *m_context = nullptr;
    ComposerTextButton *m_account = nullptr;
    ComposerTextButton *m_model = nullptr;
    ComposerUsageButton *m_usage = nullptr;
    std::shared_ptr<ComposerPopover> m_modelPopover;
    std::shared_ptr<ComposerPopover> m_accountPopover;
    QList<Integration> m_connected;
    bool m_integrationsArrived = false;
    cloud::ListenerRegistration m_integrationsListener;
};
