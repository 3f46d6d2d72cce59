#pragma once

#include "src/features/agent/models/agent_action.h"
#include "src/features/agent/models/audience_research.h"
#include "src/features/agent/models/message.h"
#include "src/features/campaigns/models/campaign.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class AgentRunService;
class AudienceResearchPanel;
struct AudienceApplyResult;
class ChatService;
class QScrollArea;
class TypedDrafts;
class QVBoxLayout;
class WaitingPill;

struct ShelfDeps {
    ChatService *chats = nullptr; // none: the host delivers the chat's messages (applyMessages)
    AgentRunService *runs = nullptr;
    std::function<void(const QString &)> notice;
    std::function<void()> jumpToLatest; // brings the transcript to the newest message
    // Puts the keyboard on what follows the shelf (the composer), when the card that had it goes
    // and no other card is left to take it.
    std::function<void()> keyboardBelow;
    // Where the cards' folded state outlives the shelf (none: the shelf's own).
    TypedDrafts *drafts = nullptr;
};

// Open business from the chat's recent replies, above the composer: the research results not
// yet dismissed, newest first, and, while the reader is scrolled away from the newest message,
// a pill counting the actions waiting for approval. It follows the last eight replies' actions
// and research live; lists that arrive unchanged cause no rebuild.
class ComposerActionShelf : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFollowedReplies = 8;
    static constexpr int kMaxCardsHeight = 380;

    ComposerActionShelf(ShelfDeps deps, QWidget *parent = nullptr);
    ~ComposerActionShelf() override;

    // Follows another chat (none: nothing); drops every card and subscription first.
    void setChat(const QString &projectId, const std::optional<QString> &chatId);
    void setAtBottom(bool atBottom);

    // Deliveries of the streams (what their handlers call).
    void applyMessages(const QList<Message> &messages);
    void applyActions(const QString &messageId, const QList<AgentAction> &actions);
    void applyResearch(const QString &messageId, const QList<AudienceResearchArtifact> &research);
    void applyCampaigns(const QList<Campaign> &campaigns);

    // Hides a research card at once and stores the dismissal on its reply.
    void dismissResearch(const QString &messageId, const QString &researchId);

    int waitingCount() const;
    bool isPillShown() const;
    QStringList trackedIds() const { return m_tracked; }
    QStringList cardKeys() const { return m_cardKeys; }
    AudienceResearchPanel *panel(const QString &key) const { return m_panels.value(key); }
    int rebuildCount() const { return m_rebuilds; }
    int subscriptionCount() const { return int(m_actionSubs.size() + m_researchSubs.size()); }
    WaitingPill *pill() const { return m_pill; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void teardown();
    void rebuild();
    void showPill();
    // The cards' column as tall as its content at the shelf's width, at most 380.
    void fitCards();
    void ensureSubscriptions(const QString &messageId);
    QCoro::Task<> prefetch(QString projectId, int generation);
    QCoro::Task<> runDismiss(QString messageId, QString researchId);
    QCoro::Task<> draft(QString messageId, AudienceResearchArtifact artifact, QString mode, QList<QVariantMap> rows,
                        AudienceApplyResult result);

    ShelfDeps m_deps;
    QString m_projectId;
    std::optional<QString> m_chatId;
    int m_generation = 0;
    bool m_atBottom = true;
    cloud::ListenerRegistration m_messagesSub;
    std::map<QString, cloud::ListenerRegistration> m_actionSubs;
    std::map<QString, cloud::ListenerRegistration> m_researchSubs;
    QHash<QString, QList<AgentAction>> m_actions;
    QHash<QString, QList<AudienceResearchArtifact>> m_research;
    QStringList m_tracked;
    QHash<QString, QSet<QString>> m_dismissed;
    std::optional<QList<Campaign>> m_campaigns;
    int m_rebuilds = 0;
    QStringList m_cardKeys;
    QHash<QString, AudienceResearchPanel *> m_panels;
    QHash<QString, QWidget *> m_frames;
    WaitingPill *m_pill;
    QWidget *m_pillRow;
    QScrollArea *m_scroll;
    QVBoxLayout *m_cards;
};

// "2 waiting": the stadium-shaped pill that brings the reader back to the newest reply.
class WaitingPill : public QWidget {
    Q_OBJECT
public:
    explicit WaitingPill(QWidget *parent = nullptr);
    void setCount(int count);
    QString text() const;
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_count = 0;
};
