#include "tests/features/agent/agent_test_support.h"
#include "tests/widgets/typed_input_check.h"

#include "src/design/reduced_motion.h"
#include "src/core/async/signal_or_gone.h"
#include "src/core/firebase/server_function_error.h"
#include "src/features/agent/controllers/account_scope_controller.h"
#include "src/features/agent/controllers/chat_controller.h"
#include "src/features/agent/controllers/model_selection_controller.h"
#include "src/features/agent/screens/chat_view.h"
#include "src/features/agent/widgets/chat_error_banner.h"
#include "src/design/brisko_button.h"
#include "src/features/agent/services/agent_run_service.h"
#include "src/features/agent/services/ai_service.h"
#include "src/features/agent/services/chat_service.h"
#include "src/features/agent/widgets/agent_stream.h"
#include "src/features/agent/widgets/agent_timeline.h"
#include "src/features/agent/widgets/markdown_view.h"
#include "src/features/agent/widgets/assistant_turn.h"
#include "src/features/agent/widgets/composer_controls.h"
#include "src/features/agent/widgets/inline_action_card.h"
#include "src/widgets/ds/agent/agent_card_parts.h"
#include "src/widgets/ds/agent/agent_proposal.h"
#include "src/widgets/ds/brisko_select.h"
#include "src/widgets/ds/ds_text.h"
#include "src/features/agent/widgets/transcript_view.h"
#include "src/features/agent/widgets/turn_actions.h"
#include "src/features/agent/widgets/composer_action_shelf.h"
#include "src/widgets/ds/page_focus.h"
#include "src/widgets/ds/scroll_area_keys.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

namespace {

class Gate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// The agent as a test scripts it: fails, refuses, or waits at a gate; a turn is played with the
// fixture by the test itself.
class ScriptedAi : public AiService {
public:
    enum class Mode { Answer, Fail, Hold };
    Mode mode = Mode::Answer;
    QString failCode;
    QString failMessage;
    Gate gate;
    QList<AiCompletionRequest> requests;

    QCoro::Task<QString> complete(AiCompletionRequest request) override
    {
        requests << request;
        if (mode == Mode::Fail)
            throw ServerFunctionError(failCode, failMessage);
        if (mode == Mode::Hold) {
            auto opened = signalOrGone(&gate, &Gate::opened);
            co_await opened;
        }
        co_return QStringLiteral("ok");
    }
};

class FailingWrites : public ChatService {
public:
    using ChatService::ChatService;
    QCoro::Task<Message> addMessage(QString, QString, QString) override
    {
        throw cloud::Error(QStringLiteral("unavailable"), QStringLiteral("disk full"));
        co_return Message{};
    }
};

// Records the server functions the screen's cards call; approving is refused as the local
// workspace refuses it.
class RecordingRuns : public AgentRunService {
public:
    using AgentRunService::AgentRunService;
    QList<std::pair<QString, QVariantMap>> calls;

protected:
    QCoro::Task<QVariant> callFunction(QString name, QVariantMap data, std::chrono::milliseconds timeout) override
    {
        calls.append({name, data});
        if (name == QLatin1String("executeAgentAction"))
            throw ServerFunctionError(QStringLiteral("failed-precondition"), QStringLiteral("Approving needs the hosted Brisko service."));
        if (name == QLatin1String("reviseAgentAction"))
            co_return QVariantMap{{QStringLiteral("status"), QStringLiteral("ok")}};
        co_return co_await AgentRunService::callFunction(std::move(name), std::move(data), timeout);
    }
};

// One chat screen over a private workspace, with the controllers it shares.
struct Harness {
    explicit Harness(ChatService *chatsOverride = nullptr)
        : chats(*ws.fb), runs(*ws.fb), controller(chatsOverride ? *chatsOverride : chats, ai)
    {
    }
    // A turn still held at the gate ends while everything it works with is alive, so no waiting
    // coroutine is left behind.
    ~Harness()
    {
        emit ai.gate.opened();
        QCoreApplication::processEvents();
    }
    ChatViewDeps deps(ChatShellPort shell = {})
    {
        return ChatViewDeps{chats, &runs, controller, models, scope, nullptr, {}, std::move(shell), drafts};
    }
    int messageCount(const QString &chatId)
    {
        return int(ws.fb->messages(QStringLiteral("p1"), chatId).getNow().size());
    }

    TestWorkspace ws;
    ChatService chats;
    RecordingRuns runs;
    ScriptedAi ai;
    ChatController controller;
    ModelSelectionController models;
    AccountScopeController scope;
    // Held above the screens, as the application holds it.
    std::shared_ptr<TypedDrafts> drafts = std::make_shared<TypedDrafts>();
};

QString createdChat(Harness &h)
{
    return agent_test::run(h.chats.createChat(QStringLiteral("p1"))).id;
}

// The proposal card of an action in a reply's row as the transcript shows it now (none while
// the row or its card is away).
InlineActionCard *proposalCard(const TranscriptView *transcript, const QString &replyId, const QString &actionId)
{
    auto *turn = transcript ? qobject_cast<AssistantTurn *>(transcript->widgetFor(replyId)) : nullptr;
    InlineActionCard *c = turn ? turn->actionCard(actionId) : nullptr;
    return c && c->proposal() ? c : nullptr;
}

// A finished reply in the chat proposing a Meta budget of 95 below `text`: the reply's id and
// the action's.
std::pair<QString, QString> budgetReply(Harness &h, const QString &chatId,
                                        const QString &text = QStringLiteral("Runners 25–44 can take more."))
{
    AgentTurnFixture reply(*h.ws.db, QStringLiteral("p1"), chatId);
    const QString replyId = reply.startTurn();
    const QString actionId = reply.addAction(QStringLiteral("marketing.updateBudget"), QStringLiteral("meta"),
                                             {{QStringLiteral("budgetAmount"), 95}}, 1000);
    reply.finish(QStringLiteral("complete"), text, {});
    return {replyId, actionId};
}

// The budget field of the card `card` finds, typed as a person types.
typed_input::Field budgetField(const QString &value, std::function<InlineActionCard *()> card)
{
    return {QStringLiteral("budget"), value,
            [card](const QString &text) {
                QLineEdit *edit = card()->proposal()->budgetEdit();
                edit->selectAll();
                QTest::keyClicks(edit, text);
            },
            [card]() -> std::optional<QString> {
                if (InlineActionCard *c = card())
                    return c->proposal()->budgetEdit()->text();
                return std::nullopt;
            }};
}

void typeAndEnter(ChatView &view, const QString &text, Qt::Key key = Qt::Key_Return)
{
    view.composer()->setText(text);
    QTest::keyClick(view.composer()->input(), key);
}

} // namespace

class TestChatView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { reduced_motion::setForTesting(true); }
    void firstPromptCreatesChatAndRefusalReads();
    void failedSendRestoresOnlyUnwrittenPrompt();
    void timeOutSaysReplyMayArrive();
    void enterShiftEnterKeypad();
    void inputBorderMovesToItsState();
    void typingRowOnlyInTargetChat();
    void earlyStopNeverCancelsNextTurn();
    void stopWithRunningReplyShowsStopping();
    void turnStreamsIntoItsOwnRow();
    void textMenuGoesWithItsText();
    void sticksWithin64Pixels();
    void handedOverPromptGoesToVisibleScreen();
    void refusalPausesComposer();
    void ratingStoredThenRemoved();
    void proposalEditsOutliveTheirRow();
    void proposalEditsOutliveTheScreen();
    void composerDraftsAreKeptByChat();
    void messagePastTheLimitIsRefusedInTheComposer();
    void pastedTextGrowsTheComposer_data();
    void pastedTextGrowsTheComposer();
    void keyboardParksWhileItsRowIsAway();
    void tabWalksTheTranscriptBeforeTheComposer();
    void waitingPillByKeys_data();
    void waitingPillByKeys();
    void keyboardEntersClearOfTheFades_data();
    void keyboardEntersClearOfTheFades();
};

void TestChatView::firstPromptCreatesChatAndRefusalReads()
{
    Harness h;
    h.ai.mode = ScriptedAi::Mode::Fail;
    h.ai.failCode = QStringLiteral("failed-precondition");
    h.ai.failMessage = QStringLiteral("The agent needs the hosted Brisko service.");
    ChatView view(h.deps(), QStringLiteral("p1"), std::nullopt, false);
    view.resize(940, 620);
    view.show();
    QTRY_VERIFY(view.isEmptyStateShown());
    QCOMPARE(view.composer()->input()->placeholderText(), QStringLiteral("Ask anything"));

    typeAndEnter(view, QStringLiteral("How is Meta doing?"));
    QTRY_VERIFY(view.shownChatId().has_value());
    const QString chatId = *view.shownChatId();
    QTRY_COMPARE(view.errorText(), QStringLiteral("The agent needs the hosted Brisko service."));
    const auto chats = h.ws.fb->chats(QStringLiteral("p1")).getNow().docs();
    QCOMPARE(chats.size(), 1);
    QCOMPARE(chats.first().data().value(QStringLiteral("title")).toString(), QStringLiteral("New conversation"));
    QCOMPARE(h.messageCount(chatId), 1);
    QVERIFY(view.composer()->text().isEmpty()); // written: a resend would duplicate it
    QTRY_COMPARE(view.messages().size(), 1);
    QVERIFY(!view.isEmptyStateShown());
    QCOMPARE(h.ai.requests.size(), 1);
    // Built from the bottom: the one message stands just above the composer.
    QTRY_VERIFY(view.transcript()->widgetFor(view.messages().first().id));
    const QWidget *row = view.transcript()->widgetFor(view.messages().first().id);
    QTRY_COMPARE(row->geometry().bottom() + 1,
                 view.transcript()->viewport()->height() - ChatView::transcriptInsets(view.width(), false).bottom());

    // The transcript fades into the page over 36 pixels at its top and bottom edges, and the
    // fades take no clicks.
    const auto *top = view.findChild<QWidget *>(QStringLiteral("transcript-fade-top"));
    const auto *bottom = view.findChild<QWidget *>(QStringLiteral("transcript-fade-bottom"));
    QVERIFY(top && bottom);
    QTRY_VERIFY(top->isVisible() && bottom->isVisible());
    QCOMPARE(top->height(), 36);
    QCOMPARE(top->mapTo(&view, QPoint(0, 0)), view.transcript()->mapTo(&view, QPoint(0, 0)));
    QCOMPARE(bottom->mapTo(&view, QPoint(0, bottom->height())).y(),
             view.transcript()->mapTo(&view, QPoint(0, view.transcript()->height())).y());
    QVERIFY(top->testAttribute(Qt::WA_TransparentForMouseEvents));

    // The refused prompt says it had no reply, also after a restart.
    const QString promptId = view.messages().first().id;
    const auto unanswered = [](const ChatView &v, const QString &id) {
        const auto *tile = qobject_cast<const ChatMessageTile *>(v.transcript()->widgetFor(id));
        return tile && tile->isUnanswered();
    };
    QTRY_VERIFY(unanswered(view, promptId));
    {
        ChatView restarted(h.deps(), QStringLiteral("p1"), chatId, false);
        restarted.resize(940, 620);
        restarted.show();
        QTRY_VERIFY(unanswered(restarted, promptId));
    }

    // The failure belongs to its chat: a new, empty chat shows no banner; back on the chat, it does.
    const QString other = createdChat(h);
    view.setChatId(other);
    QTRY_COMPARE(view.shownChatId(), std::optional<QString>(other));
    QVERIFY(view.errorText().isEmpty());
    view.setChatId(chatId);
    QTRY_COMPARE(view.errorText(), QStringLiteral("The agent needs the hosted Brisko service."));

    // "Dismiss" clears the sentence.
    QVERIFY(view.errorBanner()->isVisible());
    QTest::mouseClick(view.errorBanner()->dismissButton(), Qt::LeftButton);
    QVERIFY(view.errorText().isEmpty());
    QVERIFY(h.controller.error().isEmpty());
}

void TestChatView::failedSendRestoresOnlyUnwrittenPrompt()
{
    Harness ok;
    FailingWrites failing(*ok.ws.fb);
    ChatController controller(failing, ok.ai);
    ChatViewDeps deps{ok.chats, &ok.runs, controller, ok.models, ok.scope, nullptr, {}, {}};
    const QString chatId = createdChat(ok);
    ChatView view(deps, QStringLiteral("p1"), chatId, true);
    view.show();
    typeAndEnter(view, QStringLiteral("  Pause the Google campaign  "));
    QTRY_COMPARE(view.composer()->text(), QStringLiteral("Pause the Google campaign"));
    QCOMPARE(view.errorText(), QStringLiteral("Failed to send message. Please try again."));
    QVERIFY(!view.errorText().contains(QStringLiteral("disk full")));
}

void TestChatView::timeOutSaysReplyMayArrive()
{
    Harness h;
    h.ai.mode = ScriptedAi::Mode::Fail;
    h.ai.failCode = QStringLiteral("deadline-exceeded");
    const QString chatId = createdChat(h);
    ChatView view(h.deps(), QStringLiteral("p1"), chatId, false);
    view.show();
    typeAndEnter(view, QStringLiteral("Summarise"));
    QTRY_COMPARE(view.errorText(), ChatController::notConfirmedSentence());
    QVERIFY(view.composer()->text().isEmpty());
    // The reply the server goes on writing shows up in the transcript; the prompt has its reply.
    AgentTurnFixture turn(*h.ws.db, QStringLiteral("p1"), chatId);
    turn.startTurn(QStringLiteral("Still working"));
    QTRY_COMPARE(view.messages().size(), 2);
    const auto answered = [&view] {
        const auto *tile = qobject_cast<const ChatMessageTile *>(view.transcript()->widgetFor(view.messages().first().id));
        return tile && !tile->isUnanswered();
    };
    QTRY_VERIFY(answered());
}

// The input box's border moves over 120 ms to the colour of its state, and rests there.
void TestChatView::inputBorderMovesToItsState()
{
    Harness h;
    ChatView view(h.deps(), QStringLiteral("p1"), createdChat(h), false);
    view.resize(940, 620);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    ChatComposer *composer = view.composer();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    // From an input without the focus (an active window may have given it the focus already).
    composer->input()->clearFocus();
    QTRY_VERIFY(!composer->input()->hasFocus() && !composer->borderMoving());
    QCOMPARE(composer->shownBorder(), composer->restingBorder());
    const QColor resting = composer->shownBorder();
    bool moved = false;
    connect(qApp, &QApplication::focusChanged, &view, [&](QWidget *, QWidget *now) {
        if (now == composer->input())
            moved = composer->borderMoving(); // the focus-in has just started the move
    });
    composer->input()->setFocus();
    QTRY_VERIFY(composer->input()->hasFocus());
    QVERIFY(moved);
    QVERIFY(composer->restingBorder() != resting);
    QTRY_COMPARE(composer->shownBorder(), composer->restingBorder());
}

void TestChatView::enterShiftEnterKeypad()
{
    Harness h;
    h.ai.mode = ScriptedAi::Mode::Hold;
    const QString chatId = createdChat(h);
    ChatView view(h.deps(), QStringLiteral("p1"), chatId, false);
    view.show();
    QTRY_VERIFY(view.isEmptyStateShown());

    view.composer()->setText(QStringLiteral("line one"));
    QTest::keyClick(view.composer()->input(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(view.composer()->text(), QStringLiteral("line one\n"));
    QVERIFY(h.ai.requests.isEmpty());

    view.composer()->setText(QStringLiteral("   "));
    QTest::keyClick(view.composer()->input(), Qt::Key_Return);
    QCOMPARE(view.composer()->text(), QStringLiteral("   ")); // blank: consumed, nothing sent
    QCOMPARE(h.messageCount(chatId), 0);

    typeAndEnter(view, QStringLiteral("keypad"), Qt::Key_Enter);
    QTRY_COMPARE(h.ai.requests.size(), 1);
    QVERIFY(view.composer()->sendButton()->isBusy());
    // While sending, Enter does nothing and the Context button is inert.
    view.composer()->setText(QStringLiteral("second"));
    QTest::keyClick(view.composer()->input(), Qt::Key_Return);
    QCOMPARE(view.composer()->text(), QStringLiteral("second"));
    QVERIFY(view.composer()->contextButton()->isInert());
    emit h.ai.gate.opened();
    QTRY_VERIFY(!h.controller.sending());
    QCOMPARE(h.messageCount(chatId), 1);
}

void TestChatView::typingRowOnlyInTargetChat()
{
    Harness h;
    h.ai.mode = ScriptedAi::Mode::Hold;
    const QString a = createdChat(h);
    const QString b = createdChat(h);
    ChatView sending(h.deps(), QStringLiteral("p1"), a, false);
    ChatView other(h.deps(), QStringLiteral("p1"), b, true);
    sending.show();
    other.show();
    typeAndEnter(sending, QStringLiteral("Hello"));
    QTRY_VERIFY(sending.isTypingRowShown());
    QVERIFY(!other.isTypingRowShown());
    QVERIFY(other.isEmptyStateShown());
    // Once the reply exists, the turn takes the typing row's place.
    AgentTurnFixture turn(*h.ws.db, QStringLiteral("p1"), a);
    turn.startTurn();
    QTRY_VERIFY(!sending.isTypingRowShown());
    emit h.ai.gate.opened();
}

void TestChatView::earlyStopNeverCancelsNextTurn()
{
    Harness h;
    h.ai.mode = ScriptedAi::Mode::Hold;
    const QString chatId = createdChat(h);
    ChatView view(h.deps(), QStringLiteral("p1"), chatId, false);
    view.show();
    typeAndEnter(view, QStringLiteral("First"));
    QTRY_VERIFY(h.controller.sending());
    view.stop(); // before any running reply exists
    emit h.ai.gate.opened(); // this send ends without a reply
    QTRY_VERIFY(!h.controller.sending());

    typeAndEnter(view, QStringLiteral("Second"));
    QTRY_VERIFY(h.controller.sending());
    AgentTurnFixture turn(*h.ws.db, QStringLiteral("p1"), chatId);
    turn.startTurn();
    QTRY_VERIFY(view.messages().size() == 3);
    QTest::qWait(50); // give a wrongly held stop the chance to go out
    QVERIFY(!turn.message().getNow().data().value(QStringLiteral("cancelRequested")).toBool());
    emit h.ai.gate.opened();
}

void TestChatView::stopWithRunningReplyShowsStopping()
{
    Harness h;
    h.ai.mode = ScriptedAi::Mode::Hold;
    const QString chatId = createdChat(h);
    ChatView view(h.deps(), QStringLiteral("p1"), chatId, false);
    view.resize(900, 600);
    view.show();
    typeAndEnter(view, QStringLiteral("Go"));
    QTRY_VERIFY(h.controller.sending());
    view.stop(); // early: held for this send
    AgentTurnFixture turn(*h.ws.db, QStringLiteral("p1"), chatId);
    const QString id = turn.startTurn();
    QTRY_VERIFY(turn.message().getNow().data().value(QStringLiteral("cancelRequested")).toBool());
    QTRY_VERIFY(qobject_cast<AssistantTurn *>(view.transcript()->widgetFor(id)));
    auto *row = qobject_cast<AssistantTurn *>(view.transcript()->widgetFor(id));
    QTRY_VERIFY(row->shownItems().contains(QStringLiteral("stream:Stopping:0")));
    turn.finish(QStringLiteral("cancelled"), QStringLiteral("Partial answer"), {});
    QTRY_VERIFY(row->shownItems().contains(QStringLiteral("stopped")));
    emit h.ai.gate.opened();
}

void TestChatView::turnStreamsIntoItsOwnRow()
{
    Harness h;
    const QString chatId = createdChat(h);
    agent_test::run(h.chats.addMessage(QStringLiteral("p1"), chatId, QStringLiteral("Earlier question")));
    ChatView view(h.deps(), QStringLiteral("p1"), chatId, false);
    view.resize(1000, 700);
    view.show();
    QTRY_COMPARE(view.messages().size(), 1);
    AgentTurnFixture turn(*h.ws.db, QStringLiteral("p1"), chatId);
    const QString id = turn.startTurn(QStringLiteral("Looking"));
    turn.addEvent(QStringLiteral("Reading campaigns"), QStringLiteral("ok"), 1, QStringLiteral("meta"));
    turn.addEvent(QStringLiteral("Reading ad sets"), QStringLiteral("ok"), 2, QStringLiteral("meta"));
    turn.addEvent(QStringLiteral("Comparing"), QStringLiteral("running"), 3, QStringLiteral("meta"));
    QTRY_VERIFY(view.transcript()->widgetFor(id));
    auto *row = qobject_cast<AssistantTurn *>(view.transcript()->widgetFor(id));
    QWidget *userRow = view.transcript()->widgetFor(view.messages().first().id);
    QTRY_COMPARE(row->timeline()->label(), QStringLiteral("Meta · 3 steps"));
    turn.streamText(QStringLiteral("Spend rose **12%**"), 400, 60);
    QTRY_COMPARE(row->stream()->tokens(), std::optional<qint64>(460));
    QTRY_COMPARE(row->liveView()->text(), QStringLiteral("Spend rose **12%**"));
    QCOMPARE(row->stream()->shownLabel(), QStringLiteral("Comparing"));
    // The same widgets stay: the delta only updated its own row.
    QCOMPARE(view.transcript()->widgetFor(id), row);
    QCOMPARE(view.transcript()->widgetFor(view.messages().first().id), userRow);
    turn.finish(QStringLiteral("complete"), QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |"), {});
    QTRY_VERIFY(row->shownItems().contains(QStringLiteral("actions")));
}

void TestChatView::sticksWithin64Pixels()
{
    Harness h;
    const QString chatId = createdChat(h);
    for (int i = 0; i < 40; ++i)
        agent_test::run(h.chats.addMessage(QStringLiteral("p1"), chatId, QStringLiteral("Question %1").arg(i)));
    ChatView view(h.deps(), QStringLiteral("p1"), chatId, false);
    view.resize(900, 500);
    view.show();
    QTRY_COMPARE(view.messages().size(), 40);
    TranscriptView *t = view.transcript();
    QTRY_COMPARE(t->offsetFromBottom(), 0);
    QVERIFY(t->realisedCount() < 40); // only rows near the viewport exist

    QScrollBar *bar = t->verticalScrollBar();
    bar->setValue(bar->maximum() - 60);
    QVERIFY(t->stickToBottom()); // within 64: still following
    bar->setValue(bar->maximum() - 200);
    QVERIFY(!t->stickToBottom());
    AgentTurnFixture turn(*h.ws.db, QStringLiteral("p1"), chatId);
    const QString id = turn.startTurn(QStringLiteral("x"));
    // A new row brings the view back to the newest end.
    QTRY_VERIFY(view.messages().size() == 41);
    QTRY_COMPARE(t->offsetFromBottom(), 0);
    bar->setValue(bar->maximum() - 200);
    // The row the reader is looking at, and where it is. Rows near the view are measured on idle
    // turns, which may move the scroll value to keep what is on screen in place: the reader's row
    // is what must not move.
    const auto rowAt = [t](int y) -> QWidget * {
        for (QObject *child : t->viewport()->children()) {
            auto *row = qobject_cast<QWidget *>(child);
            if (row && row->isVisible() && row->y() <= y && y < row->y() + row->height())
                return row;
        }
        return nullptr;
    };
    QPointer<QWidget> reading = rowAt(t->viewport()->height() / 2);
    QVERIFY(reading);
    const int readingY = reading->y();
    turn.streamText(QStringLiteral("a much longer live text\nover\nseveral\nlines\nthat grows"), 10, 10);
    QTRY_VERIFY(view.messages().constLast().liveText.contains(QStringLiteral("grows")));
    QTest::qWait(20);
    QVERIFY(reading);
    QCOMPARE(reading->y(), readingY); // growth inside a row does not move the reader
}

void TestChatView::handedOverPromptGoesToVisibleScreen()
{
    Harness h;
    std::optional<QString> pending;
    int changes = 0;
    ChatShellPort port;
    QList<std::function<void()>> listeners;
    port.hasPendingPrompt = [&] { return pending.has_value(); };
    port.consumePendingPrompt = [&] { return std::exchange(pending, std::nullopt); };
    port.subscribe = [&](QObject *, std::function<void()> onChange) {
        listeners << onChange;
        return QMetaObject::Connection();
    };
    const QString chatId = createdChat(h);
    // The hidden screen shows another chat: one of the same chat would show the visible one's draft.
    const QString otherChatId = createdChat(h);
    ChatView hidden(h.deps(port), QStringLiteral("p1"), otherChatId, false);
    ChatView visible(h.deps(port), QStringLiteral("p1"), chatId, true);
    visible.show();
    visible.composer()->setText(QStringLiteral("typed"));
    pending = QStringLiteral("Why did CPA rise?");
    ++changes;
    for (const auto &l : listeners) // the hidden screen hears first
        l();
    QCOMPARE(visible.composer()->text(), QStringLiteral("Why did CPA rise?"));
    QVERIFY(hidden.composer()->text().isEmpty());
    QVERIFY(!pending);
    QVERIFY(h.ai.requests.isEmpty()); // not sent
    QCOMPARE(changes, 1);
    QVERIFY(!visible.composer()->input()->hasFocus()); // a handed-over prompt leaves the keyboard

    // A question the user asked elsewhere (the palette) brings the keyboard with it, the caret at
    // its end; the program's display marks never reach the composer.
    bool takesKeyboard = true;
    port.pendingPromptTakesKeyboard = [&] { return pending && takesKeyboard; };
    ChatView asked(h.deps(port), QStringLiteral("p1"), chatId, true);
    visible.hide();
    asked.show();
    asked.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&asked));
    pending = QStringLiteral("Pause \u2068מבצע\u2069 now?");
    for (const auto &l : listeners)
        l();
    QCOMPARE(asked.composer()->text(), QStringLiteral("Pause מבצע now?"));
    QTRY_VERIFY(asked.composer()->input()->hasFocus());
    QCOMPARE(asked.composer()->input()->textCursor().position(), int(asked.composer()->text().size()));
}

void TestChatView::refusalPausesComposer()
{
    Harness h;
    h.ai.mode = ScriptedAi::Mode::Fail;
    h.ai.failCode = QStringLiteral("resource-exhausted");
    h.ai.failMessage = QStringLiteral("Monthly limit reached.");
    const QString chatId = createdChat(h);
    ChatView view(h.deps(), QStringLiteral("p1"), chatId, false);
    view.show();
    typeAndEnter(view, QStringLiteral("One"));
    QTRY_VERIFY(h.controller.usageLimitMessage());
    QCOMPARE(view.composer()->input()->placeholderText(), QStringLiteral("Chat paused until your usage limit resets"));
    QVERIFY(!view.composer()->input()->isEnabled());
    view.composer()->setText(QStringLiteral("Two"));
    view.send();
    QTest::qWait(20);
    QCOMPARE(h.ai.requests.size(), 1);
    QCOMPARE(view.composer()->text(), QStringLiteral("Two"));
}

void TestChatView::ratingStoredThenRemoved()
{
    Harness h;
    const QString chatId = createdChat(h);
    AgentTurnFixture turn(*h.ws.db, QStringLiteral("p1"), chatId);
    const QString id = turn.startTurn();
    turn.finish(QStringLiteral("complete"), QStringLiteral("Done."), {});
    TurnActions actions(QStringLiteral("p1"), chatId, &h.runs);
    Message m;
    m.id = id;
    m.content = QStringLiteral("Done.");
    actions.setMessage(m);
    std::optional<FeedbackResult> answer = FeedbackResult{MessageFeedback{FeedbackRating::down, {"format", "slow"}, "Too long"}, false};
    actions.setAskerForTesting([&answer](QWidget *, FeedbackRating, std::optional<MessageFeedback>)
                                   -> QCoro::Task<std::optional<FeedbackResult>> { co_return answer; });
    actions.rate(FeedbackRating::down);
    QTRY_VERIFY(turn.message().getNow().data().contains(QStringLiteral("feedback")));
    const QVariantMap stored = turn.message().getNow().data().value(QStringLiteral("feedback")).toMap();
    QCOMPARE(stored.value(QStringLiteral("rating")).toString(), QStringLiteral("down"));
    QCOMPARE(stored.value(QStringLiteral("categories")).toStringList(), (QStringList{"format", "slow"}));
    QVERIFY(stored.contains(QStringLiteral("at")));
    QCOMPARE(turn.message().getNow().data().value(QStringLiteral("content")).toString(), QStringLiteral("Done."));
    answer = FeedbackResult{MessageFeedback{FeedbackRating::down, {}, {}}, true};
    actions.rate(FeedbackRating::down);
    QTRY_VERIFY(!turn.message().getNow().data().contains(QStringLiteral("feedback")));
    QCOMPARE(turn.message().getNow().data().value(QStringLiteral("content")).toString(), QStringLiteral("Done."));
}

// A reply with a budget proposal and two pixels, far above the newest messages: the transcript
// drops its row (and the card) while the reader is at the foot, and makes it anew on the way
// back. What was typed and chosen comes back with it, and Approve sends it.
void TestChatView::proposalEditsOutliveTheirRow()
{
    Harness h;
    const QString chatId = createdChat(h);
    AgentTurnFixture reply(*h.ws.db, QStringLiteral("p1"), chatId);
    const QString replyId = reply.startTurn();
    const QString actionId = reply.addAction(QStringLiteral("marketing.updateBudget"), QStringLiteral("meta"),
                                             {{QStringLiteral("budgetAmount"), 75}}, 1000);
    reply.message().collection(QStringLiteral("actions")).doc(actionId).updateNow(QVariantMap{
        {QStringLiteral("pixelOptions"), QVariantList{QVariantMap{{QStringLiteral("pixelId"), QStringLiteral("px1")}},
                                                      QVariantMap{{QStringLiteral("pixelId"), QStringLiteral("px2")}}}}});
    reply.finish(QStringLiteral("complete"), QStringLiteral("Runners 25–44 can take more."), {});
    const QString tall = QStringLiteral("A longer question\n").repeated(8);
    for (int i = 0; i < 10; ++i)
        agent_test::run(h.chats.addMessage(QStringLiteral("p1"), chatId, tall + QString::number(i)));

    ChatView view(h.deps(), QStringLiteral("p1"), chatId, false);
    view.resize(1000, 600);
    view.show();
    QTRY_COMPARE(view.messages().size(), 11);
    TranscriptView *transcript = view.transcript();
    QScrollBar *bar = transcript->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 2 * TranscriptView::overscan);
    const auto card = [&] { return proposalCard(transcript, replyId, actionId); };
    bar->setValue(0);
    QTRY_VERIFY(card());

    const typed_input::Field budget = budgetField(QStringLiteral("95"), card);
    const typed_input::Field pixel{
        QStringLiteral("pixel"), QStringLiteral("px2"),
        [&](const QString &value) {
            BriskoSelect *picker = card()->proposal()->select(QStringLiteral("Pixel"));
            picker->setFocus();
            QTest::keyClick(picker, Qt::Key_Down);
            QTRY_VERIFY(picker->menu() && picker->menu()->hasFocus());
            while (picker->items().value(picker->menuCursor()).value.toString() != value)
                QTest::keyClick(picker->menu(), Qt::Key_Down);
            QTest::keyClick(picker->menu(), Qt::Key_Return);
        },
        [&]() -> std::optional<QString> {
            InlineActionCard *c = card();
            BriskoSelect *picker = c ? c->proposal()->select(QStringLiteral("Pixel")) : nullptr;
            return picker ? std::optional(picker->value().toString()) : std::nullopt;
        }};
    QPointer<QWidget> firstRow;
    const QStringList lost = typed_input::lostAfter(
        {budget, pixel}, {{QStringLiteral("scrolling the reply away and back"), [&] {
                               firstRow = transcript->widgetFor(replyId);
                               bar->setValue(bar->maximum());
                               QTRY_VERIFY(!firstRow); // the row and its card are gone
                               bar->setValue(0);
                           }},
                          {QStringLiteral("a newer snapshot of the action"), [&] {
                               reply.message().collection(QStringLiteral("actions")).doc(actionId).updateNow(
                                   QVariantMap{{QStringLiteral("confidenceLabel"), QStringLiteral("Medium confidence")}});
                               QTRY_VERIFY(card() && card()->action().confidenceLabel == QStringLiteral("Medium confidence"));
                           }}});
    QVERIFY2(lost.isEmpty(), qPrintable(lost.join(u'\n')));

    card()->proposal()->approveButton()->click();
    QTRY_COMPARE(h.runs.calls.size(), 2);
    QCOMPARE(h.runs.calls.at(0).first, QStringLiteral("reviseAgentAction"));
    QCOMPARE(h.runs.calls.at(0).second.value(QStringLiteral("edits")).toMap(), (QVariantMap{{QStringLiteral("budgetAmount"), 95.0}}));
    QCOMPARE(h.runs.calls.at(1).first, QStringLiteral("executeAgentAction"));
    QCOMPARE(h.runs.calls.at(1).second.value(QStringLiteral("pixelId")).toString(), QStringLiteral("px2"));
}

// Leaving the chat section takes its screen; coming back makes a new one. What was typed on a
// proposal is still there, and Approve sends it.
void TestChatView::proposalEditsOutliveTheScreen()
{
    Harness h;
    const QString chatId = createdChat(h);
    const auto [replyId, actionId] = budgetReply(h, chatId);
    auto view = std::make_unique<ChatView>(h.deps(), QStringLiteral("p1"), chatId, false);
    const auto show = [&view] {
        view->resize(1000, 600);
        view->show();
    };
    show();
    const auto card = [&] { return proposalCard(view ? view->transcript() : nullptr, replyId, actionId); };
    QTRY_VERIFY(card());
    const typed_input::Field budget = budgetField(QStringLiteral("130"), card);
    const QStringList lost = typed_input::lostAfter({budget}, {{QStringLiteral("leaving the chat section and coming back"), [&] {
                                                                    view.reset();
                                                                    view = std::make_unique<ChatView>(h.deps(), QStringLiteral("p1"),
                                                                                                      chatId, false);
                                                                    show();
                                                                }}});
    QVERIFY2(lost.isEmpty(), qPrintable(lost.join(u'\n')));
    card()->proposal()->approveButton()->click();
    QTRY_COMPARE(h.runs.calls.size(), 2);
    QCOMPARE(h.runs.calls.at(0).second.value(QStringLiteral("edits")).toMap(), (QVariantMap{{QStringLiteral("budgetAmount"), 130.0}}));
}

// An unsent message stays with its chat: leaving the section (the screen goes, a new one comes),
// the phone layout or the dock (another screen of the same chat), and a visit to another chat
// all find it again; the other chat keeps its own draft.
void TestChatView::composerDraftsAreKeptByChat()
{
    Harness h;
    const QString first = createdChat(h);
    const QString second = createdChat(h);
    auto view = std::make_unique<ChatView>(h.deps(), QStringLiteral("p1"), first, false);
    const auto show = [&view] {
        view->resize(1000, 600);
        view->show();
    };
    show();
    const typed_input::Field composer{QStringLiteral("composer"), QStringLiteral("Draft I have not sent yet"),
                                      [&view](const QString &text) { QTest::keyClicks(view->composer()->input(), text); },
                                      [&view]() -> std::optional<QString> {
                                          if (!view)
                                              return std::nullopt;
                                          return view->composer()->text();
                                      }};
    std::unique_ptr<ChatView> dock;
    const QStringList lost = typed_input::lostAfter(
        {composer},
        {{QStringLiteral("leaving the chat section and coming back"),
          [&] {
              view.reset();
              view = std::make_unique<ChatView>(h.deps(), QStringLiteral("p1"), first, false);
              show();
          }},
         {QStringLiteral("another chat and back"),
          [&] {
              view->setChatId(second);
              QVERIFY(view->composer()->text().isEmpty());
              QTest::keyClicks(view->composer()->input(), QStringLiteral("Other"));
              view->setChatId(first);
          }},
         {QStringLiteral("the same chat in the dock"),
          [&] {
              dock = std::make_unique<ChatView>(h.deps(), QStringLiteral("p1"), first, true);
              QCOMPARE(dock->composer()->text(), QStringLiteral("Draft I have not sent yet"));
              QTest::keyClicks(dock->composer()->input(), QStringLiteral("!"));
              QCOMPARE(view->composer()->text(), QStringLiteral("Draft I have not sent yet!"));
              dock->composer()->setText(QStringLiteral("Draft I have not sent yet"));
          }}});
    QVERIFY2(lost.isEmpty(), qPrintable(lost.join(u'\n')));
    view->setChatId(second);
    QCOMPARE(view->composer()->text(), QStringLiteral("Other"));

    // A sent message is no draft any more.
    view->setChatId(first);
    QTest::keyClick(view->composer()->input(), Qt::Key_Return);
    QTRY_VERIFY(h.messageCount(first) >= 1);
    QVERIFY(h.drafts->find(chat_drafts::keyOf(QStringLiteral("p1"), first)).isEmpty());
    QVERIFY(dock->composer()->text().isEmpty());
}

// A pasted message past the longest one that can be sent is refused where it was typed: the
// composer names the limit, keeps the text, and nothing goes out; shortened, it sends.
void TestChatView::messagePastTheLimitIsRefusedInTheComposer()
{
    QVERIFY(ChatComposer::lengthRefusal(200'000).isEmpty());
    QVERIFY(!ChatComposer::lengthRefusal(200'001).isEmpty());

    Harness h;
    const QString chatId = createdChat(h);
    ChatView view(h.deps(), QStringLiteral("p1"), chatId, false);
    view.resize(1000, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.isEmptyStateShown());
    const QString pasted = QStringLiteral("0123456789").repeated(30'000);
    QGuiApplication::clipboard()->setText(pasted);
    view.composer()->input()->setFocus();
    QTest::keyClick(view.composer()->input(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(view.composer()->text().size(), pasted.size());
    QTest::keyClick(view.composer()->input(), Qt::Key_Return);
    QTest::mouseClick(view.composer()->sendButton(), Qt::LeftButton);
    view.send();
    QVERIFY(view.composer()->refusalNotice()->isVisible());
    QCOMPARE(view.composer()->refusalNotice()->text(),
             QStringLiteral("A message can be at most 200,000 characters; this one has 300,000. Shorten it to send it."));
    QCOMPARE(view.composer()->text(), pasted);
    QVERIFY(!h.controller.sending());
    QCOMPARE(h.messageCount(chatId), 0);
    QVERIFY(view.errorText().isEmpty());

    view.composer()->setText(pasted.left(200'000));
    QVERIFY(!view.composer()->refusalNotice()->isVisible());
    QTest::keyClick(view.composer()->input(), Qt::Key_Return);
    QTRY_VERIFY(h.messageCount(chatId) >= 1);
}

// Pasted text grows the composer to as many lines as it wraps into, up to seven, with a scroll
// bar beyond that; a long paste is laid out at once, not only when the box is next painted.
void TestChatView::pastedTextGrowsTheComposer_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<int>("lines");
    QTest::newRow("two lines") << QStringLiteral("First line\nSecond line") << 2;
    QTest::newRow("one run of 300 000 characters") << QStringLiteral("0123456789").repeated(30'000) << 7;
    QTest::newRow("300 000 characters of words") << QStringLiteral("word word ").repeated(30'000) << 7;
    QTest::newRow("a thousand lines") << QStringLiteral("a line\n").repeated(1000) << 7;
}

void TestChatView::pastedTextGrowsTheComposer()
{
    QFETCH(QString, pasted);
    QFETCH(int, lines);
    Harness h;
    ChatView view(h.deps(), QStringLiteral("p1"), std::nullopt, false);
    view.resize(1000, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    ComposerInput *input = view.composer()->input();
    input->setFocus();
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(input->height(), lines * 20);
    QTRY_COMPARE(input->verticalScrollBar()->isVisible(), lines == ComposerInput::kMaxLines);
    // Narrower, the same text keeps the box as tall as it wraps.
    view.resize(700, 600);
    QTRY_COMPARE(input->height(), lines * 20);
    view.composer()->setText(QString());
    QCOMPARE(input->height(), 20);
}

// A proposal's field has the keyboard and the reader scrolls far away: the row leaves the band,
// the keyboard parks on the transcript (no other row's control takes it), and the scroll is never
// pulled back. Scrolling back gives the field the keyboard again; a key typed while parked goes
// into the field, which comes back into view for it.
void TestChatView::keyboardParksWhileItsRowIsAway()
{
    Harness h;
    const QString chatId = createdChat(h);
    const auto [replyId, actionId] = budgetReply(h, chatId, QStringLiteral("Runners 25–44 can take more.\n\n").repeated(5));
    const QString tall = QStringLiteral("A longer question\n").repeated(8);
    for (int i = 0; i < 12; ++i) {
        agent_test::run(h.chats.addMessage(QStringLiteral("p1"), chatId, tall + QString::number(i)));
        // Replies with a control of their own, which the keyboard must not fall into.
        AgentTurnFixture other(*h.ws.db, QStringLiteral("p1"), chatId);
        other.startTurn();
        other.addAction(QStringLiteral("marketing.updateBudget"), QStringLiteral("meta"), {{QStringLiteral("budgetAmount"), 10 + i}}, 1000);
        other.finish(QStringLiteral("complete"), QStringLiteral("Another idea."), {});
    }
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *view = new ChatView(h.deps(), QStringLiteral("p1"), chatId, false, &window);
    layout->addWidget(view);
    window.resize(1000, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    TranscriptView *transcript = view->transcript();
    QScrollBar *bar = transcript->verticalScrollBar();
    QTRY_COMPARE(view->messages().size(), 25);
    const auto card = [&] { return proposalCard(transcript, replyId, actionId); };
    bar->setValue(0);
    QTRY_VERIFY(card());
    QLineEdit *field = card()->proposal()->budgetEdit();
    field->setFocus(Qt::MouseFocusReason);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("13"));

    // Forty wheel steps down, a turn of the event loop after each: the view only ever goes down
    // (or stays at the foot, which moves up as rows measured shorter than their estimate).
    int last = bar->value();
    for (int i = 0; i < 40; ++i) {
        QWheelEvent wheel(QPointF(200, 200), transcript->viewport()->mapToGlobal(QPointF(200, 200)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(transcript->viewport(), &wheel);
        QCoreApplication::processEvents();
        QVERIFY2(bar->value() >= last || bar->value() == bar->maximum(), qPrintable(QStringLiteral("pulled back at step %1: %2 after %3, max %4, focus %5")
                                                      .arg(i).arg(bar->value()).arg(last).arg(bar->maximum())
                                                      .arg(QString::fromLatin1(QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none"))));
        last = bar->value();
    }
    QTRY_VERIFY(!transcript->widgetFor(replyId));
    QVERIFY(transcript->isKeyboardParked());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(transcript));
    QCOMPARE(transcript->parkedRow(), replyId);
    QCOMPARE(bar->value(), last);

    // Page Up and the arrows scroll while parked; back near the top, the field has the keyboard
    // again.
    QTest::keyClick(transcript, Qt::Key_PageUp);
    QVERIFY(bar->value() < last);
    QVERIFY(transcript->isKeyboardParked());
    bar->setValue(0);
    QTRY_VERIFY(card() && QApplication::focusWidget() == card()->proposal()->budgetEdit());
    QCOMPARE(bar->value(), 0);

    // Parked again, a typed key goes into the field, which comes back into view for it.
    bar->setValue(bar->maximum());
    QTRY_VERIFY(transcript->isKeyboardParked());
    QTest::keyClick(transcript, Qt::Key_0);
    QTRY_VERIFY(card() && card()->proposal()->budgetEdit()->text() == QStringLiteral("130"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(card()->proposal()->budgetEdit()));
    const auto editInView = [&] {
        const QWidget *edit = card() ? card()->proposal()->budgetEdit() : nullptr;
        return edit && transcript->viewport()->rect().intersects(QRect(edit->mapTo(transcript->viewport(), QPoint()), edit->size()));
    };
    QVERIFY(editInView());

    // In a window so short that the row's top is in view before its field: the key still lands.
    window.resize(1000, 300);
    bar->setValue(bar->maximum());
    QTRY_VERIFY(transcript->isKeyboardParked());
    QTest::keyClick(transcript, Qt::Key_5);
    QTRY_VERIFY(card() && card()->proposal()->budgetEdit()->text() == QStringLiteral("1305"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(card()->proposal()->budgetEdit()));
    QTRY_VERIFY(editInView());
}

// The transcript's rows are made long after the composer, yet Tab walks them first, as they
// stand above it: Shift+Tab from the composer reaches the reply's last control, not the widget
// beside the screen, and the forward walk meets every transcript control before the composer.
void TestChatView::tabWalksTheTranscriptBeforeTheComposer()
{
    Harness h;
    const QString chatId = createdChat(h);
    AgentTurnFixture reply(*h.ws.db, QStringLiteral("p1"), chatId);
    const QString replyId = reply.startTurn();
    const QString actionId = reply.addAction(QStringLiteral("marketing.updateBudget"), QStringLiteral("meta"),
                                             {{QStringLiteral("budgetAmount"), 75}}, 1000);
    reply.finish(QStringLiteral("complete"), QStringLiteral("Runners 25–44 can take more."), {});
    // A newer reply below a tall question: the view opens at the foot, so this one's row is built
    // first and the older one's afterwards, above it.
    agent_test::run(h.chats.addMessage(QStringLiteral("p1"), chatId, QStringLiteral("A longer question\n").repeated(24)));
    AgentTurnFixture newer(*h.ws.db, QStringLiteral("p1"), chatId);
    const QString newerId = newer.startTurn();
    const QString newerAction = newer.addAction(QStringLiteral("marketing.updateBudget"), QStringLiteral("meta"),
                                                {{QStringLiteral("budgetAmount"), 40}}, 1000);
    newer.finish(QStringLiteral("complete"), QStringLiteral("Or trim the retargeting."), {});

    QWidget window;
    auto *row = new QHBoxLayout(&window);
    auto *beside = new QPushButton(QStringLiteral("beside"), &window); // as the client rail stands
    row->addWidget(beside);
    auto *view = new ChatView(h.deps(), QStringLiteral("p1"), chatId, false, &window);
    row->addWidget(view, 1);
    window.resize(1000, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE(view->messages().size(), 3);
    TranscriptView *transcript = view->transcript();
    const auto cardOf = [transcript](const QString &rowId, const QString &action) -> QWidget * {
        auto *turn = qobject_cast<AssistantTurn *>(transcript->widgetFor(rowId));
        return turn ? turn->actionCard(action) : nullptr;
    };
    QTRY_VERIFY(cardOf(replyId, actionId) && cardOf(newerId, newerAction));

    QWidget *input = view->composer()->input();
    input->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), input);
    QTest::keyClick(input, Qt::Key_Backtab);
    QVERIFY2(transcript->isAncestorOf(QApplication::focusWidget()),
             QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    QWidget *lastInTranscript = QApplication::focusWidget();

    // Back to the view's first control, then forward through the whole view: no transcript
    // control after the composer's, and the input reached on the way.
    QWidget *first = lastInTranscript;
    for (int i = 0; i < 100 && view->isAncestorOf(QApplication::focusWidget()); ++i) {
        first = QApplication::focusWidget();
        QTest::keyClick(first, Qt::Key_Backtab);
    }
    QVERIFY(transcript->isAncestorOf(first));
    first->setFocus(Qt::TabFocusReason);
    bool inComposer = false;
    bool reachedInput = false;
    for (int i = 0; i < 100 && view->isAncestorOf(QApplication::focusWidget()); ++i) {
        QWidget *w = QApplication::focusWidget();
        if (transcript->isAncestorOf(w))
            QVERIFY2(!inComposer, w->metaObject()->className());
        inComposer = inComposer || view->composer()->isAncestorOf(w);
        reachedInput = reachedInput || w == input;
        QTest::keyClick(w, Qt::Key_Tab);
    }
    QVERIFY(reachedInput);
    QVERIFY(!view->isAncestorOf(QApplication::focusWidget())); // out past the composer's last button
    QVERIFY(transcript->widgetFor(newerId)->isAncestorOf(lastInTranscript)); // the newest row's last control
    // The older reply's controls come before the newer one's, whichever row was built first.
    bool inNewer = false;
    first->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 100 && transcript->isAncestorOf(QApplication::focusWidget()); ++i) {
        QWidget *w = QApplication::focusWidget();
        if (cardOf(replyId, actionId)->isAncestorOf(w))
            QVERIFY(!inNewer);
        inNewer = inNewer || cardOf(newerId, newerAction)->isAncestorOf(w);
        QTest::keyClick(w, Qt::Key_Tab);
    }
    QVERIFY(inNewer);
}

// The keyboard never lands on a proposal's button the user cannot see: scrolled so that the
// newest reply's buttons sit under the fade over the transcript's top (or its foot), a Tab in from
// beside the screen (or a Shift+Tab from the composer) lands on a control in the part of the view
// no fade covers, scrolled there when it has to be, and Return then decides what the user sees.
void TestChatView::keyboardEntersClearOfTheFades_data()
{
    QTest::addColumn<bool>("forward");
    QTest::newRow("Tab from beside, buttons under the top fade") << true;
    QTest::newRow("Shift+Tab from the composer, buttons under the foot fade") << false;
}

void TestChatView::keyboardEntersClearOfTheFades()
{
    QFETCH(bool, forward);
    Harness h;
    const QString chatId = createdChat(h);
    agent_test::run(h.chats.addMessage(QStringLiteral("p1"), chatId, QStringLiteral("A longer question\n").repeated(30)));
    AgentTurnFixture reply(*h.ws.db, QStringLiteral("p1"), chatId);
    const QString replyId = reply.startTurn();
    const QString first = reply.addAction(QStringLiteral("marketing.updateBudget"), QStringLiteral("meta"), {{QStringLiteral("budgetAmount"), 75}}, 1000);
    const QString second = reply.addAction(QStringLiteral("marketing.updateBudget"), QStringLiteral("meta"), {{QStringLiteral("budgetAmount"), 40}}, 2000);
    reply.finish(QStringLiteral("complete"), QStringLiteral("Two budgets to look at."), {});
    // A question sent after it, so the reply can be scrolled to the view's top.
    agent_test::run(h.chats.addMessage(QStringLiteral("p1"), chatId, QStringLiteral("And then?\n").repeated(30)));

    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *beside = new QPushButton(QStringLiteral("beside"), &window); // as the client rail stands
    layout->addWidget(beside);
    auto *view = new ChatView(h.deps(), QStringLiteral("p1"), chatId, false, &window);
    layout->addWidget(view, 1);
    window.resize(1000, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE(view->messages().size(), 3);
    TranscriptView *transcript = view->transcript();
    QWidget *viewport = transcript->viewport();
    QScrollBar *bar = transcript->verticalScrollBar();
    QTRY_VERIFY(proposalCard(transcript, replyId, first) && proposalCard(transcript, replyId, second));
    QTRY_VERIFY(bar->maximum() > 0);

    // What the fades leave uncovered of the view.
    const auto fadeRect = [&](const char *name) {
        auto *fade = view->findChild<QWidget *>(QLatin1String(name));
        return fade && fade->isVisible() ? QRect(viewport->mapFromGlobal(fade->mapToGlobal(QPoint())), fade->size()) : QRect();
    };
    const auto uncovered = [&] {
        QRect open = viewport->rect();
        if (const QRect top = fadeRect("transcript-fade-top"); !top.isEmpty())
            open.setTop(std::max(open.top(), top.bottom() + 1));
        if (const QRect foot = fadeRect("transcript-fade-bottom"); !foot.isEmpty())
            open.setBottom(std::min(open.bottom(), foot.top() - 1));
        return open;
    };
    QVERIFY(uncovered().height() < viewport->height()); // the fades are over the view
    const auto rectOf = [viewport](const QWidget *w) { return QRect(w->mapTo(viewport, QPoint()), w->size()); };

    // The buttons of the reply's proposals under a fade: the first's on the way in (the top going
    // forward, the foot going back), every other control beyond that edge of the view.
    const QString edgeAction = forward ? first : second;
    const auto button = [&]() -> QWidget * {
        InlineActionCard *card = proposalCard(transcript, replyId, edgeAction);
        return card ? static_cast<QWidget *>(card->proposal()->rejectButton()) : nullptr;
    };
    QTRY_VERIFY(button() && button()->isVisible());
    // Half of it under the fade; the view's height changes as the shelf shows the waiting pill.
    const auto targetTop = [&] { return forward ? uncovered().top() - button()->height() / 2 : uncovered().bottom() - button()->height() / 2; };
    int target = 0;
    for (int i = 0; i < 20; ++i) {
        QTRY_VERIFY(button()); // rows scrolled far away are rebuilt as they come back
        target = targetTop();
        const int top = rectOf(button()).top();
        if (top == target)
            break;
        bar->setValue(bar->value() + top - target);
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY(button());
    QVERIFY2(!uncovered().contains(rectOf(button())),
             qPrintable(QStringLiteral("button at %1, target %2, bar %3 of %4, view %5, open %6-%7").arg(rectOf(button()).top()).arg(target).arg(bar->value()).arg(bar->maximum()).arg(viewport->height()).arg(uncovered().top()).arg(uncovered().bottom())));
    QVERIFY2(rectOf(button()).intersects(viewport->rect()),
             qPrintable(QStringLiteral("button at %1, target %2, bar %3 of %4, view %5, open %6-%7").arg(rectOf(button()).top()).arg(target).arg(bar->value()).arg(bar->maximum()).arg(viewport->height()).arg(uncovered().top()).arg(uncovered().bottom())));

    if (forward) {
        beside->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 10 && !transcript->isAncestorOf(QApplication::focusWidget()); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    } else {
        view->composer()->input()->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 10 && !transcript->isAncestorOf(QApplication::focusWidget()); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    }
    QWidget *focus = QApplication::focusWidget();
    QVERIFY2(focus && viewport->isAncestorOf(focus), focus ? focus->metaObject()->className() : "nothing");
    QTRY_VERIFY2(uncovered().contains(rectOf(QApplication::focusWidget())),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                .arg(QLatin1String(QApplication::focusWidget()->metaObject()->className()))
                                .arg(rectOf(QApplication::focusWidget()).x())
                                .arg(rectOf(QApplication::focusWidget()).y())
                                .arg(rectOf(QApplication::focusWidget()).width())
                                .arg(rectOf(QApplication::focusWidget()).height())));
    QCOMPARE(QApplication::focusWidget(), focus);
}

// The "N waiting" pill by keys alone, scrolled up away from the newest reply: reaching it does not
// move the transcript (which would hide it), Return or Space on it brings the newest reply into
// view, and the keyboard then goes to the first waiting proposal there.
void TestChatView::waitingPillByKeys_data()
{
    QTest::addColumn<bool>("research"); // a research card stands between the pill and the composer
    QTest::addColumn<int>("key");
    QTest::newRow("Shift+Tab from the composer, Return") << false << int(Qt::Key_Return);
    QTest::newRow("Shift+Tab from the composer, Space") << false << int(Qt::Key_Space);
    QTest::newRow("Shift+Tab past a research card, Return") << true << int(Qt::Key_Return);
}

void TestChatView::waitingPillByKeys()
{
    QFETCH(bool, research);
    QFETCH(int, key);
    Harness h;
    const QString chatId = createdChat(h);
    const QString tall = QStringLiteral("A longer question\n").repeated(8);
    QString olderAction;
    for (int i = 0; i < 6; ++i) {
        agent_test::run(h.chats.addMessage(QStringLiteral("p1"), chatId, tall + QString::number(i)));
        AgentTurnFixture older(*h.ws.db, QStringLiteral("p1"), chatId);
        older.startTurn();
        if (i == 0)
            olderAction = older.addAction(QStringLiteral("marketing.updateBudget"), QStringLiteral("meta"),
                                          {{QStringLiteral("budgetAmount"), 20}}, 1000);
        older.finish(QStringLiteral("complete"), QStringLiteral("An older answer.\n\n").repeated(4), {});
    }
    AgentTurnFixture newest(*h.ws.db, QStringLiteral("p1"), chatId);
    const QString newestId = newest.startTurn();
    const QString waiting = newest.addAction(QStringLiteral("marketing.updateBudget"), QStringLiteral("meta"),
                                             {{QStringLiteral("budgetAmount"), 95}}, 1000);
    newest.addAction(QStringLiteral("marketing.updateBudget"), QStringLiteral("meta"), {{QStringLiteral("budgetAmount"), 60}}, 2000);
    if (research)
        newest.addResearch(QStringLiteral("meta"), QStringLiteral("interests"),
                           {QVariantMap{{QStringLiteral("id"), QStringLiteral("6001")}, {QStringLiteral("name"), QStringLiteral("Trail running")},
                                        {QStringLiteral("audienceSizeLower"), 1200000}, {QStringLiteral("audienceSizeUpper"), 1500000}}});
    newest.finish(QStringLiteral("complete"), QStringLiteral("Two budgets to look at."), {});

    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    layout->addWidget(new QPushButton(QStringLiteral("beside"), &window)); // as the client rail stands
    auto *view = new ChatView(h.deps(), QStringLiteral("p1"), chatId, false, &window);
    layout->addWidget(view, 1);
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_COMPARE(view->messages().size(), 13);
    TranscriptView *transcript = view->transcript();
    QScrollBar *bar = transcript->verticalScrollBar();
    WaitingPill *pill = view->shelf()->pill();
    QTRY_VERIFY(bar->maximum() > 1000);
    QTRY_COMPARE(bar->value(), bar->maximum());
    QVERIFY(!pill->isVisible()); // at the newest reply
    if (research)
        QTRY_COMPARE(view->shelf()->cardKeys().size(), 1);

    // Up at the first reply, its proposal in view with its controls.
    const auto olderCard = [&] {
        auto *turn = qobject_cast<AssistantTurn *>(transcript->widgetFor(view->messages().at(1).id));
        return turn ? turn->actionCard(olderAction) : nullptr;
    };
    bar->setValue(0);
    QTRY_VERIFY(olderCard() && page_focus::firstControl(olderCard()));
    QTRY_VERIFY(pill->isVisible());
    QCOMPARE(pill->text(), QStringLiteral("3 waiting"));
    const int scrolled = bar->value();
    // Back from the composer, through the research card's controls when there is one: the view
    // stays where the reader left it, and the pill with it.
    const auto backToPill = [&] {
        view->composer()->input()->setFocus(Qt::MouseFocusReason);
        for (int i = 0; i < 30 && QApplication::focusWidget() != pill && view->isAncestorOf(QApplication::focusWidget()); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(bar->value(), scrolled);
        }
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(pill));
        QVERIFY(pill->isVisible());
    };
    backToPill();
    // On back from the pill into the transcript: the last control in view and not under the fade
    // over the view's foot, not one beyond the view's edge.
    QList<QWidget *> inView;
    for (QWidget *stop : page_focus::stopsInReadingOrder(transcript->viewport())) {
        if (stop->isVisible() && stop->isEnabled()
            && QRect(stop->mapTo(transcript->viewport(), QPoint()), stop->size()).intersects(scroll_area_keys::uncovered(transcript)))
            inView << stop;
    }
    QTest::keyClick(pill, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(transcript->viewport()->isAncestorOf(QApplication::focusWidget()));
    if (!inView.isEmpty()) { // else the nearest control below brings itself into view
        QCOMPARE(QApplication::focusWidget(), inView.last());
        QVERIFY(bar->value() - scrolled < 2 * TranscriptView::stickDistance);
    }
    bar->setValue(scrolled);
    backToPill();

    QTest::keyClick(pill, Qt::Key(key));
    QTRY_COMPARE(bar->value(), bar->maximum());
    QTRY_VERIFY(!pill->isVisible());
    // The keyboard goes on below, to the composer, never nowhere; the newest reply's proposals
    // are the stops just above it.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view->composer()->input()));
    auto *turn = qobject_cast<AssistantTurn *>(transcript->widgetFor(newestId));
    QTRY_VERIFY(turn && turn->actionCard(waiting));
}

// A message's text menu (Copy, Select all) that is open while the text is made again (a reply
// streaming in) goes with the text, and nothing of it is left open.
void TestChatView::textMenuGoesWithItsText()
{
    QWidget window;
    auto *text = new MarkdownView(QStringLiteral("Spring launch **results**"), {}, &window);
    window.resize(400, 200);
    text->resize(400, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPointer<MarkdownView> shown = text;
    QPointer<QMenu> menu;
    // Made again on the turn the menu is first seen open, from whatever loop runs then.
    QTimer remake;
    remake.setInterval(10);
    connect(&remake, &QTimer::timeout, this, [&] {
        auto *open = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!open || menu)
            return;
        menu = open;
        if (shown)
            shown->deleteLater();
    });
    remake.start();
    const QPoint at = text->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, text->mapToGlobal(at));
    QApplication::sendEvent(text, &event);
    QTRY_VERIFY(!shown);
    remake.stop();
    QVERIFY(!menu);
    QVERIFY(!QApplication::activePopupWidget());
}

QTEST_MAIN(TestChatView)
#include "test_chat_view.moc"
