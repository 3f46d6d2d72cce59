/*
 * Tests the cards that let a person approve or reject a change proposed by the agent, from the raw
 * action map to the server calls sent and the notices shown. CardsHarness supplies a context with
 * two fake services: FakeRuns records the calls and can fail or hold them, and FakeIntegrations
 * returns a prepared list of accounts. Some tests check pure functions through data rows; others
 * press real buttons and compare the recorded calls. Calls run as coroutines, so the tests wait
 * with QTRY macros before they look at results.
 */
#include "tests/features/agent/agent_test_support.h"

#include "src/core/async/signal_or_gone.h"
#include "src/design/button_keys.h"
#include "src/core/firebase/server_function_error.h"
#include "src/features/agent/models/action_failure.h"
#include "src/features/agent/services/agent_run_service.h"
#include "src/features/agent/widgets/action_proposal.h"
#include "src/features/agent/widgets/action_receipt.h"
#include "src/features/agent/widgets/assistant_turn.h"
#include "src/features/agent/widgets/inline_action_card.h"
#include "src/widgets/ds/typed_drafts.h"
#include "src/widgets/ds/agent/agent_proposal.h"
#include "src/features/integrations/services/integration_service.h"
#include "src/widgets/ds/agent/agent_card_parts.h"
#include "src/widgets/ds/arrival_guard.h"
#include "src/widgets/ds/brisko_select.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <map>

namespace {

// A separate QObject because the waiting coroutine needs a signal to wait for.
class CardGate : public QObject {
    Q_OBJECT
signals:
    // One emission releases the calls waiting at that moment. It is not remembered, so a call that
    // starts to wait later needs another one.
    void opened();
};

// Records the server functions the cards call; a name can fail, and every call can be held at
// the gate until the test opens it.
class FakeRuns : public AgentRunService {
public:
    using AgentRunService::AgentRunService;
    // One recorded call, with the name and data just as the card's service passed them.
    struct Call {
        QString name;
        QVariantMap data;
    };
    // In order of arrival, which lets a test check that edits are saved before the decision.
    QList<Call> calls;
    // Keyed by function name. An entry is not used up: each call of that name throws until it is
    // removed.
    std::map<QString, ServerFunctionError> failures;
    // Read when a call arrives. Setting it back to false does not release a call already waiting;
    // only the gate does.
    bool hold = false;
    CardGate gate;

    // Only the names, so that a test can compare the whole sequence of calls at once and also
    // notice an extra one.
    QStringList names() const
    {
        QStringList out;
        for (const Call &c : calls)
            out << c.name;
        return out;
    }

protected:
    // Stands in for the server. Name and data are taken by value, so they stay valid in the
    // coroutine while it is suspended. The time limit is ignored, so a time-out has to be
    // simulated through `failures`.
    QCoro::Task<QVariant> callFunction(QString name, QVariantMap data, std::chrono::milliseconds) override
    {
        // Recorded before any waiting, so a test can see that a held call was sent.
        calls << Call{name, data};
        if (hold) {
            auto opened = signalOrGone(&gate, &CardGate::opened);
            co_await opened;
        }
        // Looked up after the gate, so a held call fails only once it is released.
        if (const auto it = failures.find(name); it != failures.end())
            throw it->second;
        co_return QVariantMap{{QStringLiteral("status"), QStringLiteral("ok")}};
    }
};

// Returns the same list for whatever argument it gets and counts the loads, so a test can tell
// that a card asked for accounts once or not at all.
class FakeIntegrations : public IntegrationService {
public:
    using IntegrationService::IntegrationService;
    QList<Integration> list;
    int loads = 0;
    QCoro::Task<QList<Integration>> getIntegrations(QString) override
    {
        ++loads;
        co_return list;
    }
};

// Goes through AgentAction::fromMap(), so the tests cover the reading of raw fields too. The
// default id is enough where a test has a single card.
AgentAction actionOf(const QVariantMap &data, const QString &id = QStringLiteral("a1"))
{
    return AgentAction::fromMap(id, data);
}

// A pending budget change on meta. The amount goes only into the arguments, which fill the budget
// field; the difference line keeps saying "$50" whatever the amount. budgetAction(110) therefore
// means a field of 110 beside an unchanged difference line.
QVariantMap budgetAction(double amount = 50)
{
    return {{QStringLiteral("tool"), QStringLiteral("marketing.updateBudget")},
            {QStringLiteral("platform"), QStringLiteral("meta")},
            {QStringLiteral("title"), QStringLiteral("Raise the daily budget")},
            {QStringLiteral("lifecycle"), QStringLiteral("awaiting_approval")},
            {QStringLiteral("diff"), QVariantList{QVariantMap{{QStringLiteral("label"), QStringLiteral("Daily budget")},
                                                              {QStringLiteral("value"), QStringLiteral("$50")}}}},
            {QStringLiteral("args"), QVariantMap{{QStringLiteral("budgetAmount"), amount}}}};
}

// Takes the map by value and returns the changed copy, so the base map can be used for several
// rows. A key that is already there is replaced.
QVariantMap with(QVariantMap map, const QString &key, const QVariant &value)
{
    map.insert(key, value);
    return map;
}

// Everything a card needs around it. Declare it before the cards in a test, so that it outlives
// them: the context holds plain pointers to the fakes and a callback into this object.
struct CardsHarness {
    CardsHarness() : runs(*ws.fb), integrations(*ws.fb, *ws.auth) {}
    ActionCardContext context()
    {
        return {QStringLiteral("p1"), QStringLiteral("c1"), QStringLiteral("m1"), &runs, &integrations,
                [this](const QString &text) { notices << text; }};
    }
    // Releases calls still held at the gate and lets their coroutines run to the end while the
    // fakes and the notices still exist. Without this, a test that stops early could leave a call
    // waiting on members that are gone.
    ~CardsHarness()
    {
        emit runs.gate.opened();
        QCoreApplication::processEvents();
    }
    // Must stay the first member: members are built in the order of declaration, and both fakes
    // take references from it in the constructor.
    TestWorkspace ws;
    FakeRuns runs;
    FakeIntegrations integrations;
    QStringList notices;
};

// Uses the account id as the record id too, so a picker's value can be compared with the id given
// here.
Integration integration(const QString &accountId, AdPlatform platform, IntegrationStatus status)
{
    Integration i;
    i.id = accountId;
    i.accountId = accountId;
    i.accountName = QStringLiteral("Account ") + accountId;
    i.platform = platform;
    i.status = status;
    return i;
}

} // namespace

class TestActionCards : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so button_keys is in place before a test presses Return or
    // Space on a button.
    void initTestCase() { button_keys::install(QCoreApplication::instance()); }
    void proposalOptions_data();
    void proposalOptions();
    void pendingEdits_data();
    void pendingEdits();
    void receipts_data();
    void receipts();
    void sentEqualsShown_data();
    void sentEqualsShown();
    void approveSavesEditsFirst();
    void approveWithoutChangeOnlyDecides();
    void failedSaveDecidesNothing_data();
    void failedSaveDecidesNothing();
    void rejectSendsNoChoices();
    void decisionFailureNotices_data();
    void decisionFailureNotices();
    void cardGoneMidCallStillReports();
    void lifecycleDrivesTheCard();
    void followsNewerRecords();
    void linkedAccountsForCampaignCreation();
    void turnKeepsCardsByActionId();
    void typedValueChangedUnder_data();
    void typedValueChangedUnder();
    void keyboardStaysOnTheDecidedCard_data();
    void keyboardStaysOnTheDecidedCard();
    void onePressDecidesOnce_data();
    void onePressDecidesOnce();
};

// Each row gives the action, the texts as typed in the fields, and the edits expected to be sent.
// An empty map means that there is nothing to save.
void TestActionCards::pendingEdits_data()
{
    QTest::addColumn<QVariantMap>("action");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("budget");
    QTest::addColumn<QString>("objective");
    QTest::addColumn<QVariantMap>("edits");
    const QVariantMap create{{QStringLiteral("tool"), QStringLiteral("marketing.createCampaign")},
                             {QStringLiteral("args"), QVariantMap{{QStringLiteral("name"), QStringLiteral("Spring")},
                                                                  {QStringLiteral("budgetAmount"), 40.0},
                                                                  {QStringLiteral("objective"), QStringLiteral("sales")}}}};
    // An empty objective stands for no choice made; the test turns it into an empty optional.
    QTest::newRow("nothing changed") << create << "Spring" << "40" << QString() << QVariantMap{};
    // Budgets are compared as trimmed numbers and not as text, so " 40 " equals 40.0 and is no
    // edit.
    QTest::newRow("40 typed for 40.0") << create << "Spring" << " 40 " << QString() << QVariantMap{};
    // A name of spaces only counts as no edit, so clearing the field cannot send an empty name.
    QTest::newRow("cleared name") << create << "   " << "40" << QString() << QVariantMap{};
    QTest::newRow("name back to its own") << create << " Spring " << "40" << QString() << QVariantMap{};
    // When all three differ, all three are sent, and the budget goes as the number 12.5 and not as
    // text.
    QTest::newRow("all three")
        << create << "Summer" << "12.5" << "leads"
        << QVariantMap{{QStringLiteral("name"), QStringLiteral("Summer")}, {QStringLiteral("budgetAmount"), 12.5},
                       {QStringLiteral("objective"), QStringLiteral("leads")}};
    // A text that is no number yields no budget edit, so neither a zero nor a guessed amount goes
    // out.
    QTest::newRow("unparsable budget") << create << "Spring" << "1.2.3" << QString() << QVariantMap{};
    QTest::newRow("same objective") << create << "Spring" << "40" << "sales" << QVariantMap{};
    // The action has no name among its arguments, so the typed name is dropped and only the change
    // from 50 to 75 remains.
    QTest::newRow("budget change has no name") << budgetAction() << "Anything" << "75" << QString()
                                               << QVariantMap{{QStringLiteral("budgetAmount"), 75.0}};
}

// Calls the static function directly, without building a card, so it covers the comparison alone.
void TestActionCards::pendingEdits()
{
    QFETCH(QVariantMap, action);
    QFETCH(QString, name);
    QFETCH(QString, budget);
    QFETCH(QString, objective);
    QFETCH(QVariantMap, edits);
    const std::optional<QString> choice = objective.isEmpty() ? std::nullopt : std::optional(objective);
    QCOMPARE(InlineActionCard::pendingEdits(actionOf(action), name, budget, choice), edits);
}

// Each row gives an action and the labels derived from it. An invalid QVariant as `reversible`
// means that the action does not say, which is not the same as false.
void TestActionCards::proposalOptions_data()
{
    QTest::addColumn<QVariantMap>("action");
    QTest::addColumn<QString>("entityLevel");
    QTest::addColumn<QString>("platformLabel");
    QTest::addColumn<int>("platform"); // -1: none the kit knows
    QTest::addColumn<QVariant>("reversible");
    // Sets the optional fields as well, so the test can see that they are carried over. The bar in
    // the entity name must pass through unchanged.
    QVariantMap full = budgetAction();
    full.insert(QStringLiteral("confidenceLabel"), QStringLiteral("High confidence"));
    full.insert(QStringLiteral("estimateText"), QStringLiteral("About 40 more clicks a day"));
    full.insert(QStringLiteral("diff"), QVariantList{QVariantMap{{QStringLiteral("label"), QStringLiteral("Current daily budget")},
                                                                 {QStringLiteral("value"), QStringLiteral("$50")}},
                                                     QVariantMap{{QStringLiteral("label"), QStringLiteral("New daily budget")},
                                                                 {QStringLiteral("value"), QStringLiteral("$80")},
                                                                 {QStringLiteral("isAddition"), true}}});
    full.insert(QStringLiteral("entityLevel"), QStringLiteral("ad_set"));
    full.insert(QStringLiteral("entityName"), QStringLiteral("Summer | Sale"));
    full.insert(QStringLiteral("reversible"), false);
    QTest::newRow("every field") << full << "Ad set" << "Meta" << int(AdPlatform::meta) << QVariant(false);
    // Without an entity level the label falls back to "Campaign", and a missing `reversible` stays
    // unknown instead of becoming false.
    QTest::newRow("bare action: a campaign, reversibility unknown")
        << budgetAction() << "Campaign" << "Meta" << int(AdPlatform::meta) << QVariant();
    QTest::newRow("google") << with(budgetAction(), QStringLiteral("platform"), QStringLiteral("google")) << "Campaign"
                            << "Google Ads" << int(AdPlatform::google) << QVariant();
    // A label from the server wins over the name derived from the platform, while the platform
    // itself is still recognised as meta.
    QVariantMap named = with(budgetAction(), QStringLiteral("platformLabel"), QStringLiteral("Meta Advantage+"));
    named.insert(QStringLiteral("reversible"), true);
    QTest::newRow("the server's platform label") << named << "Campaign" << "Meta Advantage+" << int(AdPlatform::meta) << QVariant(true);
    // Unknown values are still shown: "snapchat" becomes the label "Snapchat" with no platform
    // value, and the level "keyword" is passed on as it is.
    QTest::newRow("a platform the kit has no logo for")
        << with(with(budgetAction(), QStringLiteral("platform"), QStringLiteral("snapchat")), QStringLiteral("entityLevel"), QStringLiteral("keyword"))
        << "keyword" << "Snapchat" << -1 << QVariant();
}

void TestActionCards::proposalOptions()
{
    QFETCH(QVariantMap, action);
    QFETCH(QString, entityLevel);
    QFETCH(QString, platformLabel);
    QFETCH(int, platform);
    QFETCH(QVariant, reversible);
    const AgentAction a = actionOf(action);
    const AgentProposalOptions o = proposalOptionsFor(a);
    QCOMPARE(o.title, a.title);
    QCOMPARE(o.confidenceLabel, a.confidenceLabel);
    QCOMPARE(o.body, a.estimateText);
    // The same for all rows, since each of them starts from budgetAction().
    QCOMPARE(o.tool, QStringLiteral("marketing.updateBudget"));
    QCOMPARE(o.entityName, a.entityName);
    QCOMPARE(o.entityLevelLabel, entityLevel);
    QCOMPARE(o.platformLabel, platformLabel);
    // An empty optional is mapped to -1 here, and to an invalid QVariant for `reversible` below,
    // so that the expected columns can express "not given".
    QCOMPARE(o.platform ? int(*o.platform) : -1, platform);
    QCOMPARE(o.reversible ? QVariant(*o.reversible) : QVariant(), reversible);
    // The sizes are compared first. A failed QCOMPARE leaves the function, so the loop never reads
    // past the shorter list.
    QCOMPARE(o.differences.size(), a.diff.size());
    for (qsizetype i = 0; i < a.diff.size(); ++i) {
        QCOMPARE(o.differences.at(i).label, a.diff.at(i).label);
        QCOMPARE(o.differences.at(i).value, a.diff.at(i).value);
        QCOMPARE(o.differences.at(i).isAddition, a.diff.at(i).isAddition);
    }
    // The decision stays the owner's: nothing to approve until it says how.
    QVERIFY(!o.onApprove);
    QVERIFY(!o.onReject);
    QVERIFY(!o.busy);
}

// Each row gives a decided action with the kind and texts of its receipt. The later rows change
// the maps of earlier ones, so their order matters.
void TestActionCards::receipts_data()
{
    QTest::addColumn<QVariantMap>("action");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QStringList>("warnings");
    const QVariantMap base{{QStringLiteral("title"), QStringLiteral("Pause Spring")}, {QStringLiteral("platform"), QStringLiteral("google")}};
    // Without an estimate, the detail is a plain sentence with the platform's name.
    QTest::newRow("completed without estimate")
        << with(base, QStringLiteral("lifecycle"), QStringLiteral("completed")) << int(ActionReceipt::Kind::applied) << "Pause Spring"
        << "Applied on Google Ads." << QStringList{};
    QVariantMap warned = with(base, QStringLiteral("lifecycle"), QStringLiteral("completed"));
    // An estimate, where there is one, takes the place of the "Applied on" sentence.
    warned.insert(QStringLiteral("estimateText"), QStringLiteral("Saves $40 a day"));
    warned.insert(QStringLiteral("warnings"), QStringList{QStringLiteral("Learning resets")});
    QTest::newRow("one warning") << warned << int(ActionReceipt::Kind::applied) << "Pause Spring" << "Saves $40 a day"
                                 << QStringList{"1 warning: Learning resets"};
    // The count stands only before the first warning; the second line is the bare text "B".
    warned.insert(QStringLiteral("warnings"), QStringList{QStringLiteral("A"), QStringLiteral("B")});
    QTest::newRow("two warnings") << warned << int(ActionReceipt::Kind::applied) << "Pause Spring" << "Saves $40 a day"
                                  << QStringList{"2 warnings: A", "B"};
    // Built from the map with an estimate and two warnings, to show that a rejected action
    // displays neither: nothing was applied that they could describe.
    QVariantMap rejected = with(warned, QStringLiteral("lifecycle"), QStringLiteral("rejected"));
    QTest::newRow("rejected hides warnings")
        << rejected << int(ActionReceipt::Kind::rejected) << "Proposal rejected"
        << QStringLiteral("Pause Spring \u2014 nothing was changed. Tell the agent what to do differently.") << QStringList{};
    // With no error details, the headline is made of the action's own platform and title, and the
    // detail is a general sentence.
    QVariantMap failed = with(base, QStringLiteral("lifecycle"), QStringLiteral("failed"));
    QTest::newRow("failed without error") << failed << int(ActionReceipt::Kind::failed)
                                          << QStringLiteral("Google Ads \u00b7 Pause Spring failed") << "The change could not be applied."
                                          << QStringList{};
    // The platform named in the error wins over the action's: the headline says Meta although the
    // action is on google. The suggestion follows the reason after "Next:".
    failed.insert(QStringLiteral("error"), QVariantMap{{QStringLiteral("platform"), QStringLiteral("meta")},
                                                       {QStringLiteral("operation"), QStringLiteral("Budget update")},
                                                       {QStringLiteral("reason"), QStringLiteral("Token expired.")},
                                                       {QStringLiteral("suggestion"), QStringLiteral("Reconnect Meta.")}});
    QTest::newRow("failed with error") << failed << int(ActionReceipt::Kind::failed)
                                       << QStringLiteral("Meta \u00b7 Budget update failed") << "Token expired. Next: Reconnect Meta."
                                       << QStringList{};
    // An empty platform in the error falls back to the action's, and a missing reason and
    // suggestion are each replaced by a standard text.
    failed.insert(QStringLiteral("error"), QVariantMap{{QStringLiteral("platform"), QString()},
                                                       {QStringLiteral("operation"), QStringLiteral("Budget update")}});
    QTest::newRow("error without platform") << failed << int(ActionReceipt::Kind::failed)
                                            << QStringLiteral("Google Ads \u00b7 Budget update failed")
                                            << QStringLiteral("Unknown error Next: Try again in a moment.") << QStringList{};
}

void TestActionCards::receipts()
{
    QFETCH(QVariantMap, action);
    QFETCH(int, kind);
    QFETCH(QString, headline);
    QFETCH(QString, detail);
    QFETCH(QStringList, warnings);
    // Made without a receipt widget, so the texts are tested apart from their display.
    const ActionReceipt::Content c = ActionReceipt::contentOf(actionOf(action));
    QCOMPARE(int(c.kind), kind);
    QCOMPARE(c.headline, headline);
    QCOMPARE(c.detail, detail);
    QCOMPARE(c.warningLines, warnings);
}

// The rule under test is that an approval sends the choices the person could see, or those the
// action itself names, and never a default that was not shown. The rows build on one map step by
// step; streaming copies its current state, so a new row in between affects the later ones.
void TestActionCards::sentEqualsShown_data()
{
    QTest::addColumn<QVariantMap>("action");
    QTest::addColumn<QString>("pixel");
    QTest::addColumn<QString>("conversion");
    const QVariantList pixels{QVariantMap{{QStringLiteral("pixelId"), QStringLiteral("px1")}, {QStringLiteral("pixelName"), QStringLiteral("Store")}},
                              QVariantMap{{QStringLiteral("pixelId"), QStringLiteral("px2")}, {QStringLiteral("pixelName"), QStringLiteral("Blog")}}};
    const QVariantList conversions{QVariantMap{{QStringLiteral("key"), QStringLiteral("purchase")}, {QStringLiteral("label"), QStringLiteral("Purchase")}},
                                   QVariantMap{{QStringLiteral("key"), QStringLiteral("lead")}, {QStringLiteral("label"), QStringLiteral("Lead")}}};
    QVariantMap a = budgetAction();
    a.insert(QStringLiteral("pixelOptions"), pixels);
    // Two pixels and no selected one: the picker shows the first, so px1 must be sent although the
    // action does not name it.
    QTest::newRow("pixel picker shows the first: it is sent") << a << "px1" << QString();
    a.insert(QStringLiteral("selectedPixelId"), QStringLiteral("px2"));
    QTest::newRow("the action's own pixel") << a << "px2" << QString();
    // From here on the conversion picker replaces the pixel picker. The action still names px2,
    // which is sent without being shown, and the first conversion is both shown and sent.
    a.insert(QStringLiteral("conversionOptions"), conversions);
    QTest::newRow("conversions hide the pixel picker: the action's pixel") << a << "px2" << "purchase";
    // Now no pixel is named and no picker shows one, so sending the first of the list would be a
    // choice nobody saw.
    a.remove(QStringLiteral("selectedPixelId"));
    QTest::newRow("no pixel shown, none named: none sent") << a << QString() << "purchase";
    // A single option gives no picker. It is not sent on its own account either, as the action
    // does not name it.
    a.insert(QStringLiteral("pixelOptions"), QVariantList{pixels.first()});
    a.remove(QStringLiteral("conversionOptions"));
    QTest::newRow("one pixel, no picker, none named") << a << QString() << QString();
}

void TestActionCards::sentEqualsShown()
{
    QFETCH(QVariantMap, action);
    QFETCH(QString, pixel);
    QFETCH(QString, conversion);
    CardsHarness h;
    InlineActionCard card(h.context(), actionOf(action));
    card.approve();
    // With nothing edited there is no save call, so the only call is the decision and its data can
    // be read from the first entry.
    QTRY_COMPARE(h.runs.calls.size(), 1);
    const QVariantMap sent = h.runs.calls.first().data;
    QCOMPARE(sent.value(QStringLiteral("pixelId")).toString(), pixel);
    QCOMPARE(sent.value(QStringLiteral("conversionKey")).toString(), conversion);
    // A picker that is not shown is null, and then only the data sent is checked. A missing key
    // reads as an empty string, which is what those rows expect.
    if (BriskoSelect *picker = card.proposal()->select(QStringLiteral("Pixel")))
        QCOMPARE(picker->value().toString(), pixel);
    if (BriskoSelect *picker = card.proposal()->select(QStringLiteral("Optimise for")))
        QCOMPARE(picker->value().toString(), conversion);
}

// Follows one edited approval from the field to both server calls.
void TestActionCards::approveSavesEditsFirst()
{
    CardsHarness h;
    InlineActionCard card(h.context(), actionOf(budgetAction()));
    QCOMPARE(card.proposal()->rowLabels().first(), QStringLiteral("Daily budget"));
    // The monthly figure is the daily amount times 30.4: 50 gives 1520 and 75 gives 2280. It must
    // follow the field while it is being edited, before anything is saved.
    QCOMPARE(card.proposal()->estimateText(), QStringLiteral("\u2248 $1,520 / month"));
    card.proposal()->budgetEdit()->setText(QStringLiteral("75"));
    QCOMPARE(card.proposal()->estimateText(), QStringLiteral("\u2248 $2,280 / month"));
    card.proposal()->approveButton()->click();
    // The order is the point: a decision sent before the save would apply the old budget.
    QTRY_COMPARE(h.runs.names(), (QStringList{"reviseAgentAction", "executeAgentAction"}));
    const QVariantMap revise = h.runs.calls.at(0).data;
    // Only the changed field is sent, as a number.
    QCOMPARE(revise.value(QStringLiteral("edits")).toMap(), (QVariantMap{{QStringLiteral("budgetAmount"), 75.0}}));
    QCOMPARE(revise.value(QStringLiteral("messageId")).toString(), QStringLiteral("m1"));
    QCOMPARE(h.runs.calls.at(1).data.value(QStringLiteral("decision")).toString(), QStringLiteral("approve"));
    // The card is busy until both calls are done. A success needs no notice, because the changed
    // record will show the result.
    QTRY_VERIFY(!card.isBusy());
    QVERIFY(h.notices.isEmpty());
}

// An approval without edits must skip the save and send a single call.
void TestActionCards::approveWithoutChangeOnlyDecides()
{
    CardsHarness h;
    QVariantMap data = budgetAction();
    data.insert(QStringLiteral("selectedAccountId"), QStringLiteral("act_9"));
    InlineActionCard card(h.context(), actionOf(data));
    card.approve();
    QTRY_COMPARE(h.runs.names(), QStringList{"executeAgentAction"});
    // No account picker for a budget change, yet its own account goes with the approval.
    QVERIFY(!card.proposal()->select(QStringLiteral("Ad account")));
    QCOMPARE(h.runs.calls.first().data.value(QStringLiteral("accountId")).toString(), QStringLiteral("act_9"));
}

// Both rows fail the save and expect the server's own message behind the same prefix.
void TestActionCards::failedSaveDecidesNothing_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("refused") << "invalid-argument" << "The budget must be a positive amount.";
    // Nothing was decided, so a time-out of the save is no "sent but not confirmed" decision.
    QTest::newRow("time-out") << "deadline-exceeded" << "The request timed out.";
}

void TestActionCards::failedSaveDecidesNothing()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    CardsHarness h;
    // Only the save fails. The decision would succeed if it were sent, so its absence from the
    // calls shows that the card stopped by itself.
    h.runs.failures.insert_or_assign(QStringLiteral("reviseAgentAction"), ServerFunctionError(code, message));
    InlineActionCard card(h.context(), actionOf(budgetAction()));
    card.proposal()->budgetEdit()->setText(QStringLiteral("80"));
    card.approve();
    // By the time the notice arrives the sequence is over, so the checks below see the final
    // state.
    QTRY_COMPARE(h.notices, QStringList{QStringLiteral("Could not save your edits: ") + message});
    QCOMPARE(h.runs.names(), QStringList{"reviseAgentAction"});
    QVERIFY(!card.isBusy());
    QCOMPARE(card.proposal()->budgetEdit()->text(), QStringLiteral("80")); // what was typed stays
}

// A rejection changes nothing on the platform, so it must carry no account, pixel or conversion,
// and the typed budget of 90 must not be saved first.
void TestActionCards::rejectSendsNoChoices()
{
    CardsHarness h;
    QVariantMap data = budgetAction();
    data.insert(QStringLiteral("selectedAccountId"), QStringLiteral("act_9"));
    // Two pixels, so that this card has a choice it could send by mistake.
    data.insert(QStringLiteral("pixelOptions"), QVariantList{QVariantMap{{QStringLiteral("pixelId"), QStringLiteral("px1")}},
                                                            QVariantMap{{QStringLiteral("pixelId"), QStringLiteral("px2")}}});
    InlineActionCard card(h.context(), actionOf(data));
    card.proposal()->budgetEdit()->setText(QStringLiteral("90"));
    card.proposal()->rejectButton()->click();
    QTRY_COMPARE(h.runs.names(), QStringList{"executeAgentAction"});
    const QVariantMap sent = h.runs.calls.first().data;
    QCOMPARE(sent.value(QStringLiteral("decision")).toString(), QStringLiteral("reject"));
    // The keys must be missing altogether; an empty value would not do.
    for (const char *key : {"accountId", "pixelId", "conversionKey"})
        QVERIFY2(!sent.contains(QLatin1String(key)), key);
}

// A refused decision shows the server's message after a prefix. A time-out is different: the
// change may have been applied all the same, so the notice must not claim a failure and uses the
// "not confirmed" sentence instead.
void TestActionCards::decisionFailureNotices_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("notice");
    QTest::newRow("hosted only")
        << "failed-precondition"
        << "Approving applies the change on the ad platform, which needs the hosted Brisko service. This local workspace can only reject it."
        << "Could not approve the change: Approving applies the change on the ad platform, which needs the hosted Brisko service. "
           "This local workspace can only reject it.";
    QTest::newRow("time-out is not confirmed") << "deadline-exceeded" << "deadline exceeded"
                                               << action_failure::notConfirmedSentence();
}

void TestActionCards::decisionFailureNotices()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, notice);
    CardsHarness h;
    // The error carries extra details with a stack, to show that they stay out of the notice.
    h.runs.failures.insert_or_assign(QStringLiteral("executeAgentAction"),
                           ServerFunctionError(code, message, QVariantMap{{QStringLiteral("stack"), QStringLiteral("at frame 1")}}));
    InlineActionCard card(h.context(), actionOf(budgetAction()));
    card.approve();
    // Compares the whole list, so a second notice for the same failure would fail the test as
    // well.
    QTRY_COMPARE(h.notices, QStringList{notice});
    QVERIFY(!h.notices.first().contains(QLatin1Char('[')));
    QVERIFY(!card.isBusy());
    QVERIFY(card.proposal()->approveButton()->isEnabled()); // usable again
}

// Covers a card deleted while its decision is under way, for example when its conversation is
// closed: the failure must still reach the person, and nothing may touch the deleted card.
void TestActionCards::cardGoneMidCallStillReports()
{
    CardsHarness h;
    h.runs.hold = true;
    h.runs.failures.insert_or_assign(QStringLiteral("executeAgentAction"),
                           ServerFunctionError(QStringLiteral("permission-denied"), QStringLiteral("Not yours.")));
    // Made on the heap so that the test can delete it in the middle of the call.
    QPointer<InlineActionCard> card = new InlineActionCard(h.context(), actionOf(budgetAction()));
    card->approve();
    QTRY_COMPARE(h.runs.calls.size(), 1);
    QVERIFY(card->isDeciding());
    card->approve(); // a second press while deciding does nothing
    // The call is suspended at the gate here, so the rest of the decision runs after the card is
    // gone.
    delete card;
    emit h.runs.gate.opened();
    // The notice travels through the callback of the context, which belongs to the harness and not
    // to the card.
    QTRY_COMPARE(h.notices, QStringList{"Could not approve the change: Not yours."});
    QCOMPARE(h.runs.calls.size(), 1);
}

// Moves one card through the states of its record and checks which part it shows: the proposal
// while undecided or executing, the receipt afterwards.
void TestActionCards::lifecycleDrivesTheCard()
{
    CardsHarness h;
    InlineActionCard card(h.context(), actionOf(budgetAction()));
    QVERIFY(card.proposal() && !card.receipt());
    // The card itself has sent nothing here. The lifecycle in the record alone must make it busy,
    // as when the decision was made elsewhere.
    card.setAction(actionOf(with(budgetAction(), QStringLiteral("lifecycle"), QStringLiteral("executing"))));
    QVERIFY(card.isBusy());
    // Busy, Approve keeps the keyboard it may hold, and a press does nothing.
    QVERIFY(card.proposal()->approveButton()->isBusy());
    card.proposal()->approveButton()->click();
    QVERIFY(h.runs.calls.isEmpty());
    // Reject is disabled outright, unlike Approve, which stays enabled for the focus and ignores
    // the press.
    QVERIFY(!card.proposal()->rejectButton()->isEnabled());
    // Once decided, the proposal is gone and proposal() returns null, so pointers taken from it
    // earlier must not be used any more.
    card.setAction(actionOf(with(budgetAction(), QStringLiteral("lifecycle"), QStringLiteral("completed"))));
    QVERIFY(!card.proposal());
    QVERIFY(card.receipt());
    QCOMPARE(card.receipt()->content().detail, QStringLiteral("Applied on Meta."));

    // An action that arrives decided shows only the receipt.
    InlineActionCard decided(h.context(), actionOf(with(budgetAction(), QStringLiteral("lifecycle"), QStringLiteral("rejected"))));
    QVERIFY(decided.receipt() && !decided.proposal());
}

void TestActionCards::followsNewerRecords()
{
    CardsHarness h;
    InlineActionCard card(h.context(), actionOf(budgetAction(50)));
    // This pointer is read again after the next setAction(), so the test relies on the card
    // keeping the same field for a newer record.
    QLineEdit *budget = card.proposal()->budgetEdit();
    QCOMPARE(budget->text(), QStringLiteral("50"));
    // Untouched: the field follows the record.
    card.setAction(actionOf(budgetAction(60)));
    QCOMPARE(budget->text(), QStringLiteral("60"));
    // Being edited: the typed amount stays.
    budget->setText(QStringLiteral("65"));
    // The record moves on to 70, but 65 was typed and not yet sent. Overwriting it would lose the
    // person's input.
    card.setAction(actionOf(budgetAction(70)));
    QCOMPARE(card.proposal()->budgetEdit()->text(), QStringLiteral("65"));
}

// Creating a campaign needs an account, so the card loads the linked ones and offers those that
// fit.
void TestActionCards::linkedAccountsForCampaignCreation()
{
    CardsHarness h;
    // Of the four, the disconnected one and the one on google must be left out, which leaves act_1
    // and act_3, with the first preselected.
    h.integrations.list = {integration(QStringLiteral("act_1"), AdPlatform::meta, IntegrationStatus::connected),
                           integration(QStringLiteral("act_2"), AdPlatform::meta, IntegrationStatus::disconnected),
                           integration(QStringLiteral("act_3"), AdPlatform::meta, IntegrationStatus::connected),
                           integration(QStringLiteral("g_1"), AdPlatform::google, IntegrationStatus::connected)};
    const QVariantMap create{{QStringLiteral("tool"), QStringLiteral("marketing.createCampaign")},
                             {QStringLiteral("platform"), QStringLiteral("meta")},
                             {QStringLiteral("args"), QVariantMap{{QStringLiteral("name"), QStringLiteral("Spring")}}}};
    InlineActionCard card(h.context(), actionOf(create));
    // The list arrives through a coroutine, so the picker may appear only after the card has been
    // built.
    QTRY_VERIFY(card.proposal()->select(QStringLiteral("Ad account")));
    BriskoSelect *picker = card.proposal()->select(QStringLiteral("Ad account"));
    QCOMPARE(picker->items().size(), 2);
    QCOMPARE(picker->value().toString(), QStringLiteral("act_1"));
    QVERIFY(picker->isEnabled());
    QCOMPARE(h.integrations.loads, 1);
    QCOMPARE(card.proposal()->approveButton()->text(), QStringLiteral("Approve & create"));

    // A budget change offers no account choice and loads nothing.
    InlineActionCard other(h.context(), actionOf(budgetAction()));
    // The count is still 1 from the first card, so this one did not ask for accounts.
    QVERIFY(!other.proposal()->select(QStringLiteral("Ad account")));
    QCOMPARE(h.integrations.loads, 1);
}

// A turn must match its cards by action id and not by position. Otherwise removing the first
// action would rebuild the second card, or hand it the wrong action, and lose what was typed in
// it.
void TestActionCards::turnKeepsCardsByActionId()
{
    CardsHarness h;
    Message message;
    message.id = QStringLiteral("m1");
    message.role = MessageRole::assistant;
    message.status = MessageStatus::complete;
    // No run service and no notice callback: this test only shows cards and never decides one.
    TurnContext context{QStringLiteral("p1"), QStringLiteral("c1"), nullptr, {}, &h.integrations, {}};
    AssistantTurn turn(context, message);
    QCOMPARE(turn.shownItems(), QStringList{"empty"});
    const AgentAction first = actionOf(budgetAction(), QStringLiteral("a1"));
    const AgentAction second = actionOf(budgetAction(), QStringLiteral("a2"));
    turn.setActions({first, second});
    QCOMPARE(turn.shownItems(), (QStringList{"card:a1", "card:a2"}));
    // Kept to compare the pointer later: it must be the same widget and not a new card with equal
    // content.
    InlineActionCard *kept = turn.actionCard(QStringLiteral("a2"));
    kept->proposal()->budgetEdit()->setText(QStringLiteral("99"));
    // The second action moves from position 1 to position 0, which is where matching by position
    // would go wrong.
    turn.setActions({second});
    QCOMPARE(turn.shownItems(), QStringList{"card:a2"});
    QCOMPARE(turn.actionCard(QStringLiteral("a2")), kept);
    QCOMPARE(kept->proposal()->budgetEdit()->text(), QStringLiteral("99"));
    QVERIFY(!turn.actionCard(QStringLiteral("a1")));
    // A reply without text whose last card has gone says it has no response.
    turn.setActions({});
    QCOMPARE(turn.shownItems(), QStringList{"empty"});
    QVERIFY(!turn.actionCard(QStringLiteral("a2")));
}

// `away` tells whether the card was destroyed and built again around the change or stayed in view.
// The action goes from 95 to 110 in each row, and `calls` lists what the approval sends in the
// end.
void TestActionCards::typedValueChangedUnder_data()
{
    QTest::addColumn<bool>("away");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("choice"); // "keep", "take", or "" where there is nothing to choose
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("away, kept") << true << "130" << "keep" << QStringList{"reviseAgentAction", "executeAgentAction"};
    QTest::newRow("away, theirs taken") << true << "130" << "take" << QStringList{"executeAgentAction"};
    QTest::newRow("shown, kept") << false << "130" << "keep" << QStringList{"reviseAgentAction", "executeAgentAction"};
    QTest::newRow("shown, theirs taken") << false << "130" << "take" << QStringList{"executeAgentAction"};
    // Typed what the action became, or back to what it was: nothing stands against the change.
    QTest::newRow("away, typed the new value") << true << "110" << "" << QStringList{"executeAgentAction"};
    QTest::newRow("away, typed back to the old") << true << "95" << "" << QStringList{"executeAgentAction"};
}

// A typed value the action changed under (while its card was away, or in view) waits for the
// person: the new value stands under the typed one, Approve sends nothing until "Keep mine" or
// "Take theirs" is chosen, and then sends what was chosen.
void TestActionCards::typedValueChangedUnder()
{
    QFETCH(bool, away);
    QFETCH(QString, typed);
    QFETCH(QString, choice);
    QFETCH(QStringList, calls);
    CardsHarness h;
    // Declared before the card, because it must outlive both cards: it is where a typed value
    // waits while no card exists.
    TypedDrafts store;
    ActionCardContext context = h.context();
    context.edits = &store;
    auto card = std::make_unique<InlineActionCard>(context, actionOf(budgetAction(95)));
    // Selecting first makes the typed keys replace the 95; otherwise they would be added to it.
    card->proposal()->budgetEdit()->selectAll();
    QTest::keyClicks(card->proposal()->budgetEdit(), typed);
    if (away) {
        // The first card goes before the second one is built, so the typed text can pass between
        // them only through the store.
        card.reset();
        card = std::make_unique<InlineActionCard>(context, actionOf(budgetAction(110)));
    } else {
        card->setAction(actionOf(budgetAction(110)));
    }
    AgentProposal *proposal = card->proposal();
    // Typing 110 equals the new value and typing 95 equals the old one. In both cases no edit of
    // the person's own is left, so the field shows 110 without a note.
    if (choice.isEmpty()) {
        QCOMPARE(proposal->budgetEdit()->text(), QStringLiteral("110"));
        QVERIFY(proposal->changedNote(QStringLiteral("budget")).isEmpty());
    } else {
        QCOMPARE(proposal->budgetEdit()->text(), typed);
        QCOMPARE(proposal->changedNote(QStringLiteral("budget")), QStringLiteral("Changed to $110 since you typed this."));
        // The button is disabled, and the direct call to approve() below must be refused as well,
        // since not every path goes through the button.
        QVERIFY(!proposal->approveButton()->isEnabled());
        card->approve();
        QCoreApplication::processEvents();
        QVERIFY(h.runs.calls.isEmpty()); // a stale edit never goes out
        (choice == QLatin1String("keep") ? proposal->keepMineButton(QStringLiteral("budget"))
                                         : proposal->takeTheirsButton(QStringLiteral("budget")))->click();
        // Fetched again after the choice, because the card may have replaced its proposal.
        proposal = card->proposal();
        QVERIFY(proposal->changedNote(QStringLiteral("budget")).isEmpty());
        QCOMPARE(proposal->budgetEdit()->text(), choice == QLatin1String("keep") ? typed : QStringLiteral("110"));
    }
    QVERIFY(proposal->approveButton()->isEnabled());
    proposal->approveButton()->click();
    // "Keep mine" leaves an edit to save before the decision. "Take theirs" leaves the field equal
    // to the record, so only the decision is sent.
    QTRY_COMPARE(h.runs.names(), calls);
    // In both rows with two calls the typed text is 130.
    if (calls.size() == 2)
        QCOMPARE(h.runs.calls.first().data.value(QStringLiteral("edits")).toMap(), (QVariantMap{{QStringLiteral("budgetAmount"), 130.0}}));
}

void TestActionCards::keyboardStaysOnTheDecidedCard_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("decided");
    QTest::newRow("Approve") << "Approve" << "completed";
    QTest::newRow("Reject") << "Reject" << "rejected";
}

// Return on a proposal's Approve or Reject: the button is rebuilt away (busy, then the receipt),
// and the keyboard stays on that proposal's own card, never on another proposal's button. Tab
// goes on from there in reading order.
void TestActionCards::keyboardStaysOnTheDecidedCard()
{
    QFETCH(QString, button);
    QFETCH(QString, decided);
    CardsHarness h;
    // Holding the call keeps the card in its deciding state long enough to look at the focus.
    h.runs.hold = true;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Gives Shift+Tab somewhere to go in front of the first card.
    auto *before = new QPushButton(QStringLiteral("before"), &window);
    layout->addWidget(before);
    auto *first = new InlineActionCard(h.context(), actionOf(budgetAction(), QStringLiteral("a1")), &window);
    auto *second = new InlineActionCard(h.context(), actionOf(budgetAction(), QStringLiteral("a2")), &window);
    layout->addWidget(first);
    layout->addWidget(second);
    window.resize(640, 900);
    window.show();
    // Keyboard focus is reported only for an active window, so the test cannot go on without one.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QAbstractButton *pressed = button == QLatin1String("Approve") ? static_cast<QAbstractButton *>(first->proposal()->approveButton())
                                                                  : first->proposal()->rejectButton();
    pressed->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pressed, Qt::Key_Return);
    QTRY_COMPARE(h.runs.calls.size(), 1);
    // The first Return has been sent and is waiting at the gate, so the checks that follow see the
    // busy card.
    QVERIFY(first->isDeciding());
    // On the card: the card itself, or its busy Approve, where a second Return does nothing.
    QWidget *holder = QApplication::focusWidget();
    QVERIFY(holder == first || (first->isAncestorOf(holder) && holder == first->proposal()->approveButton()));
    QTest::keyClick(holder, Qt::Key_Return);
    QCoreApplication::processEvents();
    // The second Return must not have sent another decision, neither for this card nor for the
    // second one.
    QCOMPARE(h.runs.calls.size(), 1);
    QCOMPARE(first->accessibleName(), QStringLiteral("Raise the daily budget"));

    // The answer alone does not change the card into a receipt; that takes the newer record given
    // to setAction() below, under the same id.
    emit h.runs.gate.opened();
    QTRY_VERIFY(!first->isDeciding());
    first->setAction(actionOf(with(budgetAction(), QStringLiteral("lifecycle"), decided), QStringLiteral("a1")));
    QVERIFY(first->receipt());
    // The buttons went away with the proposal, so the card itself must hold the focus. The cast
    // gives QCOMPARE two values of the same type.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(first));
    QCOMPARE(first->accessibleName(), first->receipt()->content().headline);

    QTest::keyClick(first, Qt::Key_Tab);
    // The receipt has nothing to stop at, so Tab leads straight to the first field of the next
    // proposal.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(second->proposal()->budgetEdit()));
    // Tab has moved the focus to the second card, so it is put back before trying the other
    // direction.
    first->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(first, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(before));
}

// Rows with one expected decision repeat the press within the double-click interval. With an
// interval of 400 ms the second click comes after 300 ms, and the second key press after 60 ms.
void TestActionCards::onePressDecidesOnce_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key"); // 0: a double click
    QTest::addColumn<qint64>("pause"); // between the two presses
    QTest::addColumn<int>("decisions");
    const qint64 interval = QApplication::doubleClickInterval();
    QTest::newRow("a double click on Approve") << "Approve" << 0 << interval * 3 / 4 << 1;
    QTest::newRow("a double click on Reject") << "Reject" << 0 << interval * 3 / 4 << 1;
    QTest::newRow("a double Return on Approve") << "Approve" << int(Qt::Key_Return) << qint64(60) << 1;
    QTest::newRow("a double Space on Reject") << "Reject" << int(Qt::Key_Space) << qint64(60) << 1;
    // The limit itself: a pause of exactly the interval already counts as a new press, hence two
    // decisions.
    QTest::newRow("two clicks on Approve, the double-click interval apart") << "Approve" << 0 << interval << 2;
}

// The server answers the decision at once, and the card shows its proposal as it was until the
// change arrives: the rest of a double press decides nothing more. A press once the double-click
// interval has gone is a press of its own.
void TestActionCards::onePressDecidesOnce()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(qint64, pause);
    QFETCH(int, decisions);
    CardsHarness h;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *card = new InlineActionCard(h.context(), actionOf(budgetAction(), QStringLiteral("a1")), &window);
    layout->addWidget(card);
    window.resize(640, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // A clock owned by the test, in milliseconds. Moving it by hand makes the pauses exact and
    // needs no real waiting.
    qint64 now = 1000;
    // Looks the button up on each use, because the card may rebuild its proposal between presses.
    const auto pressed = [&]() -> QAbstractButton * {
        return button == QLatin1String("Approve") ? static_cast<QAbstractButton *>(card->proposal()->approveButton())
                                                  : card->proposal()->rejectButton();
    };
    // The gate on the test's clock, made before the first press.
    press_gate::shut(card->proposal(), [&now] { return now; });
    // Shutting the gate starts an interval of its own. Going past it lets the first press count.
    now += QApplication::doubleClickInterval();
    // Taken once, before the first press: the second click of a double click lands on the same
    // spot, whatever the card shows there by then.
    const QPoint at = pressed()->mapTo(&window, pressed()->rect().center());
    if (key) {
        pressed()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pressed(), Qt::Key(key));
    } else {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
    }
    QTRY_COMPARE(h.runs.calls.size(), 1);
    // The second press must come after the decision has finished. Otherwise the deciding state
    // would block it, and not the gate this test is about.
    QTRY_VERIFY(!card->isDeciding());
    QCOMPARE(card->proposal()->approveButton()->text(), QStringLiteral("Approve")); // undecided still
    now += pause;
    // The key goes to whatever has the focus now, as a real second press would, and not to a
    // remembered button.
    if (key)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    else
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
    // For the rows with one decision this holds at once, so the events are processed and the count
    // is compared again, to catch a second call that arrives late.
    QTRY_COMPARE(h.runs.calls.size(), decisions);
    QCoreApplication::processEvents();
    QCOMPARE(h.runs.calls.size(), decisions);
}

// Supplies main() with the application object the widgets need. The include after it brings in the
// generated code for the Q_OBJECT classes defined here, without which the test would not link.
QTEST_MAIN(TestActionCards)
#include "test_action_cards.moc"
