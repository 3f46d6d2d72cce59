#pragma once

#include "src/features/agent/models/agent_action.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class AgentProposal;
class ArrivalGuard;
class CampaignActionService;
class QScrollArea;
class QVBoxLayout;

// What the approvals rail needs of the shell, which lives in a higher layer.
struct ApprovalsRailDeps {
    CampaignActionService &actions;
    // The action a deep link names, until dismissed or cleared by navigation.
    std::function<std::optional<QString>()> linkedApprovalId;
    std::function<void()> clearLinkedApproval;
    // Calls `onChange` (in `context`) whenever the shell's state changes.
    std::function<QMetaObject::Connection(QObject *context, std::function<void()> onChange)> subscribe;
    // Shows a transient notice over `anchor`'s window.
    std::function<void(QWidget *anchor, const QString &text, int ms)> notice;
    // Milliseconds on a steady clock for the cards' guard against a click meant for a card that
    // went (none: the guard's own clock).
    std::function<qint64()> clock{};
};

// One pending action of the rail, kept by its action's id: an action awaiting approval shows
// the proposal with its account choice, approve and reject; one the server is applying shows a
// compact "APPLYING" line. A card is built when the rail first scrolls it near the view; until
// then it stands in at the height its rail expects of it. A card that moved up in the place of a
// decided one takes no press for the double-click interval.
class ApprovalCard : public QWidget {
    Q_OBJECT
public:
    // `anchor` is where the decision's notice shows: the rail, which outlives the card when the
    // decided action leaves the queue before the server's answer arrives.
    ApprovalCard(ApprovalsRailDeps &deps, QString projectId, const AgentAction &action, QWidget *anchor,
                 QWidget *parent = nullptr);

    // A newer record of the same action; rebuilds only when something shown changed.
    void setAction(const AgentAction &action);
    // Builds what the card shows (once; later changes rebuild it in place).
    void build();
    bool isBuilt() const { return m_built; }
    // The height an unbuilt card stands in at.
    void setEstimatedHeight(int height);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    const AgentAction &action() const { return m_action; }
    void decide(bool approve);

    bool isBusy() const { return m_busy; }
    const std::optional<QString> &selectedAccountId() const { return m_selectedAccountId; }
    AgentProposal *proposal() const;
    bool showsApplyingLine() const { return m_applying != nullptr; }
    ArrivalGuard *arrivalGuard() const { return m_guard; }

    // The account a new card starts with: the action's own, else the first option's.
    static std::optional<QString> initialAccount(const AgentAction &action);
    // Whether two records of one action show the same card.
    static bool sameShown(const AgentAction &a, const AgentAction &b);

private:
    void rebuild();
    QCoro::Task<> runDecide(bool approve);

    ApprovalsRailDeps &m_deps;
    QString m_projectId;
    AgentAction m_action;
    bool m_busy = false;
    bool m_built = false;
    int m_estimatedHeight = 0;
    std::optional<QString> m_selectedAccountId;
    QVBoxLayout *m_layout;
    QPointer<AgentProposal> m_proposal;
    QPointer<QWidget> m_applying;
    QPointer<QWidget> m_anchor;
    ArrivalGuard *m_guard;
};

// The project's pending actions, live: each as a card, the deep-linked one first or a notice
// that it was already decided. The shell hosts it in the agent dock's and the phone's Approvals
// tab. The keyboard of a decided card that goes stays in the list, never on the next card's
// button.
class CampaignApprovalsRail : public QWidget {
    Q_OBJECT
public:
    CampaignApprovalsRail(ApprovalsRailDeps deps, QString projectId, QWidget *parent = nullptr);
    ~CampaignApprovalsRail() override;

    struct Arrangement {
        bool decidedNotice = false;
        QList<AgentAction> actions;
    };
    // The rail's order for the delivered list (none while nothing was delivered) and the
    // deep-linked id: the linked action first, or the notice when it is no longer pending.
    static Arrangement arrange(const std::optional<QList<AgentAction>> &delivered, const std::optional<QString> &linkedId);

    // A delivery of the pending stream (what the stream's handler calls).
    void applyActions(const QList<AgentAction> &actions);
    void applyError(const QString &message);

    // What is shown, for tests: the cards' ids in order.
    QStringList shownIds() const;
    bool showsDecidedNotice() const;
    bool showsEmptyText() const;
    QString errorText() const;
    ApprovalCard *card(const QString &actionId) const { return m_cards.value(actionId); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    // Builds the cards in view at once and those within half a view of it one a turn; the others
    // keep standing in.
    void buildCardsNearView();
    void buildNearCard();

    ApprovalsRailDeps m_deps;
    QString m_projectId;
    std::optional<QList<AgentAction>> m_delivered;
    std::optional<QString> m_error;
    cloud::ListenerRegistration m_listener;
    QMetaObject::Connection m_shellConnection;
    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
    QHash<QString, ApprovalCard *> m_cards;
    QStringList m_order;
    QTimer m_nearBuild;
    QPointer<QWidget> m_notice;
    QPointer<QWidget> m_empty;
    QPointer<QWidget> m_errorView;
};
