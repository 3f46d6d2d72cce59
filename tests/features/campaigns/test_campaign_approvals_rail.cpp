/*
 * Checks the approvals rail, the list of cards on which campaign actions are approved or rejected,
 * from its sorting rule up to real key and mouse events. Most widget tests write actions to a
 * workspace's local server and let the rail's own watch bring them in; others hand it a list
 * directly to reach a state at once. The test object plays the host: it holds the linked action,
 * collects the notices and signals changes, and all of this is reset before each test. Cards are
 * created for the whole queue but build their contents only near the visible part, so tests wait
 * for a card's contents before using its buttons.
 */
#include "tests/features/campaigns/campaign_workspace.h"

#include "src/core/async/signal_or_gone.h"
#include "src/core/firebase/server_function_error.h"
#include "src/features/campaigns/screens/campaign_approvals_rail.h"
#include "src/features/campaigns/services/campaign_action_service.h"
#include "src/widgets/ds/agent/agent_card_parts.h"
#include "src/widgets/ds/agent/agent_proposal.h"
#include "src/widgets/ds/brisko_banner.h"
#include "src/widgets/ds/brisko_select.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// A signal needs a QObject to send it; a test emits it to let the held decisions go on.
class ApprovalsGate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// Holds every decision at the gate; the queue stream is the real one.
class HeldActions : public CampaignActionService {
public:
    using CampaignActionService::CampaignActionService;
    ApprovalsGate gate;
    // Lets a test wait until a decision has really reached the server call before it changes
    // anything around it.
    int calls = 0;

protected:
    // Suspends until the gate opens and then fails. A failed decision normally ends in a notice,
    // so one that arrives after the rail is gone would be visible in the notices.
    QCoro::Task<QVariant> callFunction(QString, QVariantMap, std::chrono::milliseconds) override
    {
        ++calls;
        auto opened = signalOrGone(&gate, &ApprovalsGate::opened);
        co_await opened;
        throw ServerFunctionError(QStringLiteral("unavailable"), QStringLiteral("Offline."));
    }
};

// Goes through fromMap like a stored record, so the lifecycle text is parsed in the usual way.
// There is no createdAt, and the rail gets these in the order of the list.
AgentAction pending(const QString &id, const QString &lifecycle = QStringLiteral("awaiting_approval"))
{
    return AgentAction::fromMap(id, {{QStringLiteral("title"), QString(QStringLiteral("Action ") + id)},
                                     {QStringLiteral("lifecycle"), lifecycle}});
}

QList<AgentAction> five()
{
    QList<AgentAction> out;
    for (const char *id : {"a1", "a2", "a3", "a4", "a5"})
        out << pending(QLatin1String(id));
    return out;
}

// The rail as the dock shows it.
void showInDock(QWidget &rail)
{
    // The height decides how many cards fall near the view, which the test of forty cards depends
    // on.
    rail.resize(420, 700);
    rail.show();
}

// Queued and executing actions are already decided and on their way, so their cards show a line
// instead of buttons.
bool isApplyingLifecycle(const AgentAction &action)
{
    return action.lifecycle == ActionLifecycle::queued || action.lifecycle == ActionLifecycle::executing;
}

QStringList railIdsOf(const QList<AgentAction> &actions)
{
    QStringList out;
    for (const AgentAction &a : actions)
        out << a.id;
    return out;
}

} // namespace

class TestCampaignApprovalsRail : public QObject {
    Q_OBJECT
private slots:
    // One object runs all the tests, so a link or a notice left by one would otherwise leak into
    // the next. Qt Test calls this before each test function and each data row.
    void init()
    {
        m_notices.clear();
        m_linked.reset();
    }
    void arrange_data();
    void arrange();
    void initialAccount_data();
    void initialAccount();
    void railFollowsQueueAndLink();
    void decisionsOnTheRealServer();
    void applyingLineHasNoButtons();
    void cardGoneMidDecision();
    void buildsOnlyCardsNearTheView();
    void decidedCardLeavesNoButtonUnderKeysOrPointer();

private:
    // Builds the rail's view of its host: read the link, clear it, subscribe to changes, show a
    // notice. Clearing also emits shellChanged, which is how the rail learns that its notice has
    // to go.
    ApprovalsRailDeps deps(CampaignActionService &actions)
    {
        return {actions, [this] { return m_linked; }, [this] { m_linked.reset(); emit shellChanged(); },
                [this](QObject *owner, std::function<void()> onChange) {
                    // The owner is the connection's context object, so the connection ends when
                    // the owner is destroyed and a deleted rail is not called.
                    return connect(this, &TestCampaignApprovalsRail::shellChanged, owner, std::move(onChange));
                },
                [this](QWidget *, const QString &text, int) { m_notices << text; }};
    }
    void writeAction(CampaignWorkspace &ws, const QString &id, const QVariantMap &extra = {})
    {
        // Actions written quickly after each other may share a time, so tests that depend on the
        // order take it from the rail rather than from the order of writing.
        QVariantMap data{{QStringLiteral("tool"), QStringLiteral("marketing.updateBudget")},
                         {QStringLiteral("platform"), QStringLiteral("meta")},
                         {QStringLiteral("title"), QString(QStringLiteral("Budget ") + id)},
                         {QStringLiteral("lifecycle"), QStringLiteral("awaiting_approval")},
                         {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp::now())}};
        // Inserting a map replaces keys that are already there, so extra can override a default
        // such as the lifecycle.
        data.insert(extra);
        ws.serverDb->doc(QStringLiteral("projects/p1/campaignActions/") + id).setNow(data);
    }

    std::optional<QString> m_linked;
    QStringList m_notices;

signals:
    void shellChanged();
};

void TestCampaignApprovalsRail::arrange_data()
{
    QTest::addColumn<bool>("delivered");
    QTest::addColumn<QList<AgentAction>>("actions");
    QTest::addColumn<QString>("linked");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<bool>("notice");
    QTest::newRow("no link") << true << five() << QString() << QStringList{"a1", "a2", "a3", "a4", "a5"} << false;
    // The linked action moves to the front and the others keep their order: a3, then a1, a2, a4,
    // a5.
    QTest::newRow("linked at 3 of 5") << true << five() << "a3" << QStringList{"a3", "a1", "a2", "a4", "a5"} << false;
    QTest::newRow("linked first") << true << five() << "a1" << QStringList{"a1", "a2", "a3", "a4", "a5"} << false;
    // A link to an action no longer in the delivered queue means it was decided elsewhere, so the
    // notice is shown and the order stays.
    QTest::newRow("linked and gone") << true << five() << "a9" << QStringList{"a1", "a2", "a3", "a4", "a5"} << true;
    QTest::newRow("linked, queue empty") << true << QList<AgentAction>{} << "a9" << QStringList{} << true;
    // Before the first delivery a missing action proves nothing, so there is no notice yet.
    QTest::newRow("nothing delivered yet") << false << QList<AgentAction>{} << "a9" << QStringList{} << false;
}

void TestCampaignApprovalsRail::arrange()
{
    QFETCH(bool, delivered);
    QFETCH(QList<AgentAction>, actions);
    QFETCH(QString, linked);
    QFETCH(QStringList, order);
    QFETCH(bool, notice);
    // An empty optional stands for "not delivered", which an empty list could not express.
    const auto got = CampaignApprovalsRail::arrange(delivered ? std::optional(actions) : std::nullopt,
                                                    linked.isEmpty() ? std::nullopt : std::optional(linked));
    QCOMPARE(railIdsOf(got.actions), order);
    QCOMPARE(got.decidedNotice, notice);
}

void TestCampaignApprovalsRail::initialAccount_data()
{
    QTest::addColumn<QVariantMap>("data");
    QTest::addColumn<QString>("account");
    const QVariantList options{QVariantMap{{QStringLiteral("accountId"), QStringLiteral("act_1")}},
                               QVariantMap{{QStringLiteral("accountId"), QStringLiteral("act_2")}}};
    // With no stored choice the first option is taken; a stored choice goes before it, and without
    // options the account comes from the action's arguments.
    QTest::newRow("two options, none chosen") << QVariantMap{{QStringLiteral("accountOptions"), options}} << "act_1";
    QTest::newRow("stored choice") << QVariantMap{{QStringLiteral("accountOptions"), options},
                                                  {QStringLiteral("selectedAccountId"), QStringLiteral("act_2")}}
                                   << "act_2";
    QTest::newRow("from the arguments") << QVariantMap{{QStringLiteral("args"), QVariantMap{{QStringLiteral("accountId"), QStringLiteral("act_7")}}}}
                                        << "act_7";
    QTest::newRow("none") << QVariantMap{} << QString();
}

void TestCampaignApprovalsRail::initialAccount()
{
    QFETCH(QVariantMap, data);
    QFETCH(QString, account);
    QCOMPARE(ApprovalCard::initialAccount(AgentAction::fromMap(QStringLiteral("a"), data)).value_or(QString()), account);
}

void TestCampaignApprovalsRail::railFollowsQueueAndLink()
{
    CampaignWorkspace ws;
    CampaignActionService service(*ws.fb);
    // No such action is in the queue, and the link is set before the rail is built, as when the
    // rail is opened from an old link.
    m_linked = QStringLiteral("gone");
    CampaignApprovalsRail rail(deps(service), QStringLiteral("p1"));
    showInDock(rail);
    // Before the stream delivers: the empty text, even with a link.
    QVERIFY(rail.showsEmptyText());
    QVERIFY(!rail.showsDecidedNotice());
    // The first delivery is an empty queue. Only now is the linked action known to be gone, and
    // the notice takes the place of the empty text.
    QTRY_VERIFY(rail.showsDecidedNotice());
    QVERIFY(!rail.showsEmptyText());

    writeAction(ws, QStringLiteral("b1"));
    QTRY_COMPARE(rail.shownIds(), QStringList{"b1"});
    ApprovalCard *card = rail.card(QStringLiteral("b1"));
    // Makes the rail arrange its cards again. The same pointer below shows that cards are reused,
    // so a running decision or the keyboard focus on a card is not lost.
    emit shellChanged();
    QCOMPARE(rail.card(QStringLiteral("b1")), card); // kept by id
    // "Dismiss" on the notice clears the link, and the notice goes: once its own click is over.
    QPointer<BriskoBanner> notice = rail.findChild<BriskoBanner *>();
    QVERIFY(notice && notice->actionButton());
    QTest::mouseClick(notice->actionButton(), Qt::LeftButton);
    QVERIFY(!m_linked);
    QVERIFY(!rail.showsDecidedNotice());
    // The banner is still there because its button is inside its own click; deleting it at once
    // would destroy the sender under its handler. It is hidden first, and the event loop deletes
    // it afterwards.
    QVERIFY(notice);
    QVERIFY(!notice->isVisible());
    QTRY_VERIFY(!notice);
    QCOMPARE(rail.shownIds(), QStringList{"b1"});
}

void TestCampaignApprovalsRail::decisionsOnTheRealServer()
{
    CampaignWorkspace ws;
    CampaignActionService service(*ws.fb);
    writeAction(ws, QStringLiteral("r1"));
    writeAction(ws, QStringLiteral("r2"));
    CampaignApprovalsRail rail(deps(service), QStringLiteral("p1"));
    showInDock(rail);
    QTRY_COMPARE(rail.shownIds().size(), 2);

    rail.card(QStringLiteral("r1"))->proposal()->rejectButton()->click();
    QTRY_COMPARE(m_notices, QStringList{"Action rejected"});
    QTRY_COMPARE(rail.shownIds(), QStringList{"r2"});

    m_notices.clear();
    ApprovalCard *card = rail.card(QStringLiteral("r2"));
    card->proposal()->approveButton()->click();
    // Busy is set within the click itself, before any reply, which is what lets the second press
    // be turned away.
    QVERIFY(card->isBusy());
    card->decide(true); // a second press while deciding does nothing
    QTRY_COMPARE(m_notices.size(), 1);
    // The server's message is shown in full after "Failed: ", so the user reads why approving is
    // not possible here.
    QCOMPARE(m_notices.first(), QStringLiteral("Failed: Approving applies the change on the ad platform, which needs the hosted "
                                               "Brisko service. This local workspace can only reject it."));
    // After a failure the card can be used again and stays in the list, as the action is still
    // undecided.
    QVERIFY(!card->isBusy());
    QVERIFY(card->proposal()->approveButton()->isEnabled());
    QCOMPARE(rail.shownIds(), QStringList{"r2"});
}

void TestCampaignApprovalsRail::applyingLineHasNoButtons()
{
    CampaignWorkspace ws;
    CampaignActionService service(*ws.fb);
    CampaignApprovalsRail rail(deps(service), QStringLiteral("p1"));
    showInDock(rail);
    rail.applyActions({pending(QStringLiteral("q1"), QStringLiteral("queued")), pending(QStringLiteral("w1"))});
    QVERIFY(rail.card(QStringLiteral("q1"))->showsApplyingLine());
    // The buttons belong to the proposal, so a card without one offers nothing to press.
    QVERIFY(!rail.card(QStringLiteral("q1"))->proposal());
    QVERIFY(rail.card(QStringLiteral("w1"))->proposal());
    // An error replaces the list: cards that are no longer kept up to date would invite decisions
    // on old data.
    rail.applyError(QStringLiteral("The stream was lost."));
    QCOMPARE(rail.errorText(), QStringLiteral("Could not load approvals: The stream was lost."));
    QVERIFY(rail.shownIds().isEmpty());
    rail.applyError(QStringLiteral("Missing or insufficient permissions."));
    QCOMPARE(rail.errorText(), QStringLiteral("Could not load approvals: Missing or insufficient permissions."));
}

void TestCampaignApprovalsRail::cardGoneMidDecision()
{
    CampaignWorkspace ws;
    HeldActions service(*ws.fb);
    QPointer<CampaignApprovalsRail> rail = new CampaignApprovalsRail(deps(service), QStringLiteral("p1"));
    rail->applyActions({pending(QStringLiteral("h1"))});
    rail->card(QStringLiteral("h1"))->decide(true);
    // The decision has to be waiting at the gate before the card is removed, or the test would not
    // cover a card lost in the middle of one.
    QTRY_COMPARE(service.calls, 1);
    // The action leaves the list while its decision runs: the card goes, nothing reaches it.
    rail->applyActions({});
    QVERIFY(!rail->card(QStringLiteral("h1")));
    // Then the host closes the rail: nothing is told to a rail that is gone.
    delete rail;
    // The service outlives the rail, so the held call now resumes and fails after both card and
    // rail are destroyed. Code that still used either of them would touch freed memory here.
    emit service.gate.opened();
    settle();
    QVERIFY(m_notices.isEmpty());
}

void TestCampaignApprovalsRail::buildsOnlyCardsNearTheView()
{
    CampaignWorkspace ws;
    CampaignActionService service(*ws.fb);
    // Reads the number behind the "n": n03, n07 and so on up to n39 leave 3 when divided by 4, so
    // ten of the forty are applying and both kinds of card occur.
    const auto applying = [](const QString &id) { return id.mid(1).toInt() % 4 == 3; };
    for (int i = 0; i < 40; ++i) {
        const QString id = QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0'));
        writeAction(ws, id, applying(id) ? QVariantMap{{QStringLiteral("lifecycle"), QStringLiteral("executing")}} : QVariantMap{});
    }
    CampaignApprovalsRail rail(deps(service), QStringLiteral("p1"));
    showInDock(rail);
    QTRY_COMPARE(rail.shownIds().size(), 40);
    const QStringList ids = rail.shownIds();
    const auto built = [&] {
        QStringList out;
        for (const QString &id : ids)
            if (rail.card(id)->isBuilt())
                out << id;
        return out;
    };
    QVERIFY(rail.card(ids.first())->isBuilt());
    // A loose bound, because how many cards fit near the view depends on font and style; what
    // matters is that far fewer than 40 are built.
    QVERIFY2(built().size() < 20, qPrintable(built().join(u' ')));
    QVERIFY(!rail.card(ids.last())->isBuilt());

    // A newer record of a card not built yet is what it shows once built.
    ApprovalCard *last = rail.card(ids.last());
    // Which action is last depends on the stored times, so the test reads its kind and switches it
    // to the other: a waiting one becomes queued, an applying one goes back to waiting.
    const bool wasApplying = applying(ids.last());
    ws.serverDb->doc(QStringLiteral("projects/p1/campaignActions/") + ids.last())
        .updateNow(QVariantMap{{QStringLiteral("lifecycle"), wasApplying ? QStringLiteral("awaiting_approval") : QStringLiteral("queued")}});
    QTRY_COMPARE(isApplyingLifecycle(last->action()), !wasApplying);
    // The new record is kept on the card without building it, so updates to a long queue stay
    // cheap.
    QVERIFY(!last->isBuilt());

    // Scrolled to the end: the last cards are built and the last one stands at the bottom of the view.
    QScrollArea *scroll = rail.findChild<QScrollArea *>();
    QScrollBar *bar = scroll->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    // The lambda runs again at each poll and scrolls each time, because building cards changes
    // their heights and with them the maximum. One jump to the end could stop short of the real
    // end.
    QTRY_VERIFY([&] {
        bar->setValue(bar->maximum());
        const QRect shown(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
        return last->isBuilt() && bar->value() == bar->maximum() && scroll->viewport()->rect().contains(shown);
    }());
    QCOMPARE(last->showsApplyingLine(), !wasApplying);
    QCOMPARE(last->proposal() != nullptr, wasApplying);
    QCOMPARE(rail.shownIds(), ids);
    // Cards that were built stay built after they are scrolled out of view.
    QVERIFY(rail.card(ids.first())->isBuilt());
}

// Reject by Space, then Space again: the keyboard stays in the list, not on the next card's
// button. The card that moved up where the pointer was drops a press within the double-click
// interval and takes one after it.
void TestCampaignApprovalsRail::decidedCardLeavesNoButtonUnderKeysOrPointer()
{
    CampaignWorkspace ws;
    CampaignActionService service(*ws.fb);
    for (const char *id : {"k1", "k2", "k3"})
        writeAction(ws, QLatin1String(id));
    // The test's own clock in milliseconds. It stands still until it is moved by hand, so the
    // double-click interval does not depend on how fast the machine runs.
    qint64 now = 1000;
    ApprovalsRailDeps withClock = deps(service);
    withClock.clock = [&now] { return now; };
    CampaignApprovalsRail rail(std::move(withClock), QStringLiteral("p1"));
    showInDock(rail);
    // Without an active window there is no focus widget, and the key presses below would have no
    // target.
    QVERIFY(QTest::qWaitForWindowActive(&rail));
    QTRY_COMPARE(rail.shownIds().size(), 3);
    const QStringList before = rail.shownIds();
    QTRY_VERIFY(rail.card(before.at(0))->proposal() && rail.card(before.at(1))->proposal());

    rail.card(before.at(0))->proposal()->rejectButton()->setFocus(Qt::TabFocusReason);
    // Sent to whatever has the focus, as real keys are, and not to a chosen button; the presses
    // after the rejection depend on this.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_COMPARE(rail.shownIds(), before.mid(1));
    ApprovalCard *moved = rail.card(before.at(1));
    QVERIFY(!moved->isAncestorOf(QApplication::focusWidget()));
    // The focus stays inside the rail, so keyboard users keep their place, but on nothing that
    // decides an action.
    QVERIFY(rail.isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!moved->isBusy());

    QAbstractButton *reject = moved->proposal()->rejectButton();
    // The clock has not moved since the first card left, so these presses count as the tail of a
    // double click on the card that was there before.
    QTest::mouseDClick(reject, Qt::LeftButton);
    QVERIFY(!moved->isBusy());
    QVERIFY(QApplication::focusWidget() != reject); // nor has its button the keyboard
    // Exactly one interval is enough: with 400 ms the clock goes from 1000 to 1400, and the next
    // press is accepted.
    now += QApplication::doubleClickInterval();
    QTest::mouseClick(reject, Qt::LeftButton);
    QVERIFY(moved->isBusy());
    QTRY_COMPARE(rail.shownIds(), before.mid(2));
    // One notice for each real rejection; the dropped keys and presses added none.
    QCOMPARE(m_notices, (QStringList{"Action rejected", "Action rejected"}));
}

// Starts a full QApplication, which widgets, focus and simulated mouse input need.
QTEST_MAIN(TestCampaignApprovalsRail)
#include "test_campaign_approvals_rail.moc"
