#pragma once

#include "src/features/agent/models/chat.h"
#include "src/features/agent/models/chat_drafts.h"
#include "src/features/agent/models/message.h"
#include "src/features/agent/models/proposal_edits.h"
#include "src/features/agent/screens/chat_composer.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QSet>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class AgentRunService;
class ChatErrorBanner;
class ChatService;
class ComposerActionShelf;
class QStackedLayout;
class QVBoxLayout;
class TranscriptView;

// What a chat screen needs of the shell, which lives in a higher layer: its open chat and the
// prompt other screens leave for the agent.
struct ChatShellPort {
    std::function<std::optional<QString>()> sessionId;
    std::function<void()> clearSession;
    std::function<void(const QString &chatId, const QString &projectId)> retargetSession;
    std::function<bool()> hasPendingPrompt;
    std::function<std::optional<QString>()> consumePendingPrompt;
    // Optional: whether the pending prompt is a question the user asked from elsewhere (the
    // palette), which brings the keyboard to the composer with it.
    std::function<bool()> pendingPromptTakesKeyboard;
    // Calls `onChange` (in `context`) whenever the shell's state changes.
    std::function<QMetaObject::Connection(QObject *context, std::function<void()> onChange)> subscribe;
    // Shows a transient notice over the window of `anchor` (none: notices are only logged).
    std::function<void(QWidget *anchor, const QString &text)> notice;
};

struct ChatViewDeps {
    ChatService &chats;
    AgentRunService *runs = nullptr;
    ChatController &controller;
    ModelSelectionController &models;
    AccountScopeController &scope;
    IntegrationService *integrations = nullptr;
    ComposerUsageButton::Fetch fetchUsage{};
    ChatShellPort shell{};
    // What was typed in the composer, by chat, the research cards' folded state and what was
    // typed on proposal cards, by action id: held above the screen so that leaving the chat
    // section and coming back finds it (a store of the screen's own when none is given).
    std::shared_ptr<TypedDrafts> drafts{};
};

// The conversation screen of one client project: the transcript of one chat, a transient error
// banner and the composer. It shows the chat the host asks for (or the project's newest), keeps
// the transcript at the newest message while the reader is at the bottom, sends prompts
// (creating the chat first when the project has none), stops running turns and takes over a
// prompt another screen handed to the shell while it is the visible chat screen.
class ChatView : public QWidget {
    Q_OBJECT
public:
    ChatView(ChatViewDeps deps, QString projectId, std::optional<QString> chatId, bool compact,
             QWidget *parent = nullptr);
    ~ChatView() override;

    const QString &projectId() const { return m_projectId; }
    const std::optional<QString> &shownChatId() const { return m_chatId; }
    // The host's open chat changed (none: the newest chat again).
    void setChatId(const std::optional<QString> &chatId);

    void send();
    void stop();
    void prefillComposer(const QString &text);
    bool isEmptyStateShown() const;
    bool isTypingRowShown() const { return m_typingShown; }
    const QList<Message> &messages() const { return m_messages; }

    ChatComposer *composer() const { return m_composer; }
    ComposerActionShelf *shelf() const { return m_shelf; }
    TranscriptView *transcript() const { return m_transcript; }
    ChatErrorBanner *errorBanner() const { return m_banner; }
    QString errorText() const;

    // Shows a snapshot of the shown chat's messages (what the message stream delivers).
    void applyMessages(const QList<Message> &messages);

    // The transcript's insets for a width: 12/4/12 in compact form, else a centred 880 column.
    static QMargins transcriptInsets(int width, bool compact);

signals:
    // A new snapshot of the shown chat's messages arrived.
    void messagesArrived();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchChats();
    void watchMessages();
    void onChats(const QList<Chat> &chats);
    bool listHolds(const std::optional<QString> &chatId) const;
    bool shellNamesMissingChat() const;
    void rebuildRows();
    void refreshController();
    void refreshBanner();
    void placeFades();
    void consumePendingPrompt();
    // Shows the draft of the chat now shown, when that chat changed.
    void followDraft();
    QWidget *makeRow(int index, QWidget *parent);
    std::function<void(const QString &)> screenNotice();
    void updateRow(int index, QWidget *widget);
    QCoro::Task<> runSend(std::optional<QString> chatId);

    ChatViewDeps m_deps;
    QString m_projectId;
    std::optional<QString> m_hostChatId; // the chat the host asks for
    std::optional<QString> m_chatId;     // the chat shown
    std::optional<QString> m_createdChatId; // made by this screen, until a chat list holds it
    bool m_compact;
    QList<Chat> m_chats;
    bool m_chatsArrived = false;
    bool m_commitQueued = false;
    QList<Message> m_messages;
    bool m_messagesArrived = false;
    std::optional<QString> m_runningMessageId;
    bool m_typingShown = false;
    QSet<QString> m_unanswered; // the prompts no reply followed
    std::shared_ptr<TypedDrafts> m_drafts;              // outlives the screen and the rows, which the transcript makes and drops
    std::optional<QString> m_draftKey;                  // the draft the composer shows
    int m_lastRowCount = 0;
    cloud::ListenerRegistration m_chatsListener;
    cloud::ListenerRegistration m_messagesListener;
    QStackedLayout *m_stack;
    QWidget *m_empty;
    TranscriptView *m_transcript;
    QWidget *m_area = nullptr;
    std::array<QWidget *, 2> m_fades{}; // over the transcript's top and bottom edges
    ChatErrorBanner *m_banner = nullptr;
    QVBoxLayout *m_bannerSlot;
    ChatComposer *m_composer;
    ComposerActionShelf *m_shelf = nullptr;
    QMetaObject::Connection m_shellConnection;
};
