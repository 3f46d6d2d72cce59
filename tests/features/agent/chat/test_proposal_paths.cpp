/*
 * Runs agent proposals through AgentRunService against a local workspace server and checks what
 * the widgets show as the stored documents change. writeTurn seeds a finished reply with one
 * pending action straight into the server database, and each test builds an AssistantTurn on the
 * same ids to approve, reject or draft. Notices land in m_notices through a callback, while cards
 * and receipts arrive later from the store, so those checks poll with QTRY macros.
 */
#include "tests/features/agent/agent_test_support.h"
#include "tests/features/agent/hosted_agent.h"
#include "tests/features/campaigns/campaign_workspace.h"

#include "src/features/agent/services/agent_run_service.h"
#include "src/features/agent/widgets/action_receipt.h"
#include "src/features/agent/widgets/assistant_turn.h"
#include "src/features/agent/widgets/audience_research_panel.h"
#include "src/features/agent/widgets/composer_action_shelf.h"
#include "src/features/agent/widgets/inline_action_card.h"
#include "src/widgets/ds/agent/agent_card_parts.h"

#include "server/workspace_server.h"

#include <QTest>

// Proposals end to end: the application's services over HTTP to the real local server, the
// outcome back through the live streams of the real store.
class TestProposalPaths : public QObject {
    Q_OBJECT
private slots:
    void localServerRejectsAndRefusesApproval();
    void playedApprovalAndDraft();

private:
    struct Turn {
        QString messageId;
        QString actionId;
    };
    // The reply ends up at projects/p1/chats/c1/messages/<messageId>. Its text is the one the
    // tests put into their hand-made Message, and act_7 is read back from the hosted request
    // later.
    Turn writeTurn(CampaignWorkspace &ws)
    {
        ws.serverDb->doc(QStringLiteral("projects/p1/chats/c1")).setNow({{QStringLiteral("title"), QStringLiteral("Plan")}});
        AgentTurnFixture turn(*ws.serverDb, QStringLiteral("p1"), QStringLiteral("c1"));
        Turn out;
        out.messageId = turn.startTurn();
        out.actionId = turn.addAction(QStringLiteral("marketing.updateBudget"), QStringLiteral("meta"),
                                      {{QStringLiteral("budgetAmount"), 50}, {QStringLiteral("accountId"), QStringLiteral("act_7")}},
                                      1000);
        turn.finish(QStringLiteral("complete"), QStringLiteral("Here is the change."), {});
        return out;
    }
    // One test object serves both slots and nothing resets this list between them, so the second
    // test clears it before comparing it whole.
    QStringList m_notices;
};

void TestProposalPaths::localServerRejectsAndRefusesApproval()
{
    CampaignWorkspace ws;
    AgentRunService runs(*ws.fb);
    const Turn t = writeTurn(ws);
    // The message carries just an id and text, so the action card has to come from the store.
    Message message;
    message.id = t.messageId;
    message.content = QStringLiteral("Here is the change.");
    AssistantTurn turn({QStringLiteral("p1"), QStringLiteral("c1"), &runs, {}, nullptr,
                        [this](const QString &text) { m_notices << text; }},
                       message);
    QTRY_VERIFY(turn.actionCard(t.actionId));
    InlineActionCard *card = turn.actionCard(t.actionId);
    // Typed into the field without saving: 75 differs from the seeded 50, so the later check
    // proves that approve() stored the edit.
    card->proposal()->budgetEdit()->setText(QStringLiteral("75"));
    card->approve();
    QTRY_COMPARE(m_notices, QStringList{"Could not approve the change: Approving applies the change on the ad platform, which "
                                        "needs the hosted Brisko service. This local workspace can only reject it."});
    // The edit was saved before the approval was refused.
    QTRY_COMPARE(card->action().budgetAmount, std::optional<double>(75));
    // The refused approval must leave the card open for another decision.
    card->reject();
    QTRY_VERIFY(card->receipt());
    QCOMPARE(card->receipt()->content().headline, QStringLiteral("Proposal rejected"));
}

void TestProposalPaths::playedApprovalAndDraft()
{
    CampaignWorkspace ws;
    HostedAgent hosted;
    // Has to happen before approve(); the other test shows the refusal met without it.
    hosted.playOn(ws.server->registry());
    AgentRunService runs(*ws.fb);
    const Turn t = writeTurn(ws);
    Message message;
    message.id = t.messageId;
    message.content = QStringLiteral("Here is the change.");
    AssistantTurn turn({QStringLiteral("p1"), QStringLiteral("c1"), &runs, {}, nullptr,
                        [this](const QString &text) { m_notices << text; }},
                       message);
    QTRY_VERIFY(turn.actionCard(t.actionId));
    turn.actionCard(t.actionId)->approve();
    QTRY_VERIFY(turn.actionCard(t.actionId)->receipt());
    QCOMPARE(turn.actionCard(t.actionId)->receipt()->content().warningLines, QStringList{"1 warning: Learning starts again."});
    QCOMPARE(hosted.requests().last().value(QStringLiteral("accountId")).toString(), QStringLiteral("act_7"));

    // Drafting from research: the new action arrives on the reply's live list.
    const cloud::DocumentReference reply = ws.serverDb->doc(QStringLiteral("projects/p1/chats/c1/messages/") + t.messageId);
    // The document id r1 becomes the end of the card key, research_<messageId>_r1.
    reply.collection(QStringLiteral("research")).doc(QStringLiteral("r1")).setNow({
        {QStringLiteral("platform"), QStringLiteral("meta")}, {QStringLiteral("category"), QStringLiteral("interests")},
        {QStringLiteral("query"), QStringLiteral("trail")},
        {QStringLiteral("results"), QVariantList{QVariantMap{{QStringLiteral("id"), QStringLiteral("6001")}, {QStringLiteral("name"), QStringLiteral("Trail running")}}}}});
    QWidget host;
    host.resize(800, 600);
    host.show();
    // The host owns the shelf and is destroyed before runs, which the shelf points to.
    auto *shelf = new ComposerActionShelf({nullptr, &runs, [this](const QString &text) { m_notices << text; }, {}}, &host);
    shelf->setChat(QStringLiteral("p1"), QStringLiteral("c1"));
    shelf->applyMessages({Message::fromDoc(reply.getNow())});
    QTRY_COMPARE(shelf->cardKeys(), QStringList{"research_" + t.messageId + "_r1"});
    // The seeded action is already approved, so the later count of 1 comes from the draft.
    QCOMPARE(shelf->waitingCount(), 0);
    m_notices.clear();
    AudienceResearchPanel *panel = shelf->panel(shelf->cardKeys().first());
    panel->start(QStringLiteral("createCampaign"));
    QTRY_VERIFY(panel->openDialog());
    // Submitted untouched: the name comes from the one selected row and the budget from the
    // default of 20.
    panel->openDialog()->submit();
    QTRY_COMPARE(m_notices, QStringList{"Queued for approval"});
    QTRY_COMPARE(shelf->waitingCount(), 1);
    QTRY_COMPARE(turn.shownItems().count(QStringLiteral("card:") + t.actionId), 1);
    // The seeded card plus the drafted one; a duplicate would make it 3.
    QTRY_COMPARE(turn.shownItems().filter(QStringLiteral("card:")).size(), 2);
    const QVariantMap drafted = hosted.requests().last();
    // For a new campaign the dialog's own result has no keywordMode (see dialogChecks), so "add"
    // is filled in on the way to the request.
    QCOMPARE(drafted.value(QStringLiteral("keywordMode")).toString(), QStringLiteral("add"));
    QCOMPARE(drafted.value(QStringLiteral("name")).toString(), QStringLiteral("Trail running"));
    QCOMPARE(drafted.value(QStringLiteral("budgetAmount")).toDouble(), 20.0);
}

QTEST_MAIN(TestProposalPaths)
#include "test_proposal_paths.moc"
