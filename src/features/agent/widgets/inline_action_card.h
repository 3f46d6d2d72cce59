#pragma once

#include "src/features/agent/models/agent_action.h"
#include "src/features/agent/models/proposal_edits.h"
#include "src/features/integrations/models/integration.h"
#include "src/widgets/ds/agent/agent_proposal.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class ActionReceipt;
class AgentRunService;
class IntegrationService;
class QVariantAnimation;
class TypedDrafts;

// What an action card needs from the turn that holds it.
struct ActionCardContext {
    QString projectId;
    QString chatId;
    QString messageId;
    AgentRunService *runs = nullptr;
    IntegrationService *integrations = nullptr;  // none: no linked accounts to offer
    std::function<void(const QString &)> notice; // the screen's transient notices
    TypedDrafts *edits = nullptr;                 // where the edits outlive the card; none: the card's own
};

// One action the agent proposed in a reply. While it waits for a decision: the editable
// proposal with its account, pixel and conversion choices, approve and reject; once decided:
// the receipt. Edits go to "reviseAgentAction" and decisions to "executeAgentAction"; the
// outcome comes back only through the action record, which the turn passes in again.
class InlineActionCard : public QWidget {
    Q_OBJECT
public:
    InlineActionCard(ActionCardContext context, const AgentAction &action, QWidget *parent = nullptr);
    ~InlineActionCard() override;

    // A newer record of the same action.
    void setAction(const AgentAction &action);
    const AgentAction &action() const { return m_action; }

    void approve();
    void reject();

    bool isBusy() const;
    bool isDeciding() const { return m_deciding; }
    bool isSaving() const { return m_saving; }
    // What the card shows: the proposal or the receipt (one of them is null).
    AgentProposal *proposal() const { return m_proposal; }
    ActionReceipt *receipt() const;

    // The proposal's values for the action and the card's state.
    using Choices = ProposalChoices;
    // "50" for 50, "12.50" for 12.5, empty for none.
    static QString fmtAmount(std::optional<double> amount);
    // The edits that differ from the action: "name", "budgetAmount", "objective".
    static QVariantMap pendingEdits(const AgentAction &action, const QString &nameText, const QString &budgetText,
                                    const std::optional<QString> &objectiveChoice);
    // The account options: the action's own, else for a campaign creation the connected linked
    // accounts of its platform.
    static QList<AgentChoice> accountOptions(const AgentAction &action, const QList<Integration> &integrations);
    // What a decision sends: what the pickers show, and where none shows, the action's own
    // selection.
    static Choices sentChoices(const AgentAction &action, const QList<AgentChoice> &accounts, const Choices &choices);

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void rebuild();
    void rebuildChild();
    // Typed fields follow a change of the action where they equal it (or its old value).
    void followAction();
    // Whether a typed field stands against a value the action changed to since it was typed.
    bool hasChangedUnder() const;
    // The person's choice for such a field ("name", "budget"): the typed text, or the new value.
    void resolve(const QString &field, bool keepMine);
    void showChild(QWidget *child);
    AgentProposalOptions proposalOptions();
    // What the name and budget fields show: the typed text, else the action's value.
    QString nameText() const;
    QString budgetText() const;
    void changeObjective(const QString &value);
    QCoro::Task<> loadIntegrations();
    QCoro::Task<> runDecide(bool approve);
    QCoro::Task<> runObjective(QString value);
    // Saves the pending edits; false when the save failed (the notice is shown).
    QCoro::Task<bool> save(QVariantMap edits);

    ActionCardContext m_context;
    AgentAction m_action;
    // What was typed and chosen, shared with the cards this action's card is made again as.
    std::shared_ptr<ProposalEdits> m_edits;
    bool m_deciding = false;
    bool m_saving = false;
    QList<Integration> m_integrations;
    QPointer<AgentProposal> m_proposal;
    QPointer<ActionReceipt> m_receipt;
    QVariantAnimation *m_switch;
};
