/*
 * Tests the agent chat's widgets with Qt Test, from pure text and number helpers fed by data
 * tables to live widgets driven by clicks, keys, focus and hover events. Small builders at the top
 * make the events, messages and usage windows that the tests hand to a widget, which is then read
 * back through its accessors, its geometry or its grabbed pixels. Loads, dialogs and idle building
 * finish on later event-loop turns, so those tests poll with the QTRY macros or spin the loop. The
 * motion setting, the active theme, the clipboard and the keyboard focus are shared by the whole
 * process, so a test that changes the motion setting or the theme must leave it as later tests
 * expect.
 */
#include "src/features/agent/widgets/agent_stream.h"
#include "src/features/agent/widgets/agent_timeline.h"
#include "src/features/agent/widgets/assistant_turn.h"
#include "src/features/agent/widgets/composer_controls.h"
#include "src/features/agent/widgets/composer_usage.h"
#include "src/features/agent/widgets/transcript_view.h"
#include "src/features/agent/widgets/turn_actions.h"
#include "src/features/agent/widgets/visuals/agent_visual_card.h"
#include "src/widgets/ds/agent/agent_card_parts.h"
#include "src/widgets/ds/ds_icon_button.h"
#include "src/widgets/ds/ds_text.h"
#include "src/widgets/ds/rolling_number.h"
#include "src/design/brisko_type.h"
#include "src/design/reduced_motion.h"
#include "src/design/theme/active_theme.h"
#include "src/design/theme/app_theme.h"
#include "src/widgets/ds/agent/agent_chat_tokens.h"

#include "tests/features/agent/chart_fixtures.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace usage_display;

namespace {

AgentEvent step(const QString &label, AgentEventStatus status, const QString &platform = {},
                 QStringList detail = {}, std::optional<qint64> ms = {})
{
    AgentEvent e;
    e.label = label;
    e.status = status;
    // Assigned only when a name was given, so a step built without one keeps the event's own
    // default and does not carry an empty platform name.
    if (!platform.isEmpty())
        e.platform = platform;
    e.detail = detail;
    e.durationMs = ms;
    return e;
}

// Each reply has the same id, so passing a second one to a turn's setMessage stands for the same
// message in a newer state, which is what the rebuild tests need.
Message reply(MessageStatus status, const QString &content, const QString &live = {})
{
    Message m;
    m.id = QStringLiteral("m1");
    m.role = MessageRole::assistant;
    m.status = status;
    m.content = content;
    m.liveText = live;
    return m;
}

// The three numbers are set independently and nothing is derived, so a row can pair values that
// disagree: 12,500 left of a limit of 50 exercises the thousands separator, and 0 left at 97% used
// exercises the level.
AiUsageWindow window(qint64 limit, qint64 remaining, double used)
{
    AiUsageWindow w;
    w.limitMessages = limit;
    w.remainingMessages = remaining;
    w.usedFraction = used;
    return w;
}

// A transcript row 100 pixels tall, where the transcript assumes 60 until it was built; it
// counts its paints.
class FixedRow : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {200, 100}; }
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// Whether the rows that have a widget cover the viewport's rows from `from` to `to` (viewport
// coordinates) with nothing missing but the gaps between rows, and none lies wholly outside.
bool rowsCover(const TranscriptView &view, int rowCount, int from, int to)
{
    // Row ids are the decimal indices, so walking them in order collects the built rows from top
    // to bottom, which the first, last and neighbour checks below depend on.
    QList<QRect> shown;
    for (int i = 0; i < rowCount; ++i) {
        if (const QWidget *w = view.widgetFor(QString::number(i)))
            shown << w->geometry();
    }
    // With no built rows the answer is false, and the test comes first because first() and last()
    // need a non-empty list.
    if (shown.isEmpty() || shown.first().top() > from || shown.last().bottom() < to)
        return false;
    for (qsizetype i = 1; i < shown.size(); ++i) {
        // QRect::bottom() is the last row of pixels inside the rectangle, hence the extra 1: a row
        // at 0 with height 100 has bottom 99, and a neighbour at 110 leaves 110 - 99 - 1 = 10
        // pixels between them.
        if (shown.at(i).top() - shown.at(i - 1).bottom() - 1 > TranscriptView::rowGap)
            return false;
    }
    return true;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and calls a test once for each
// row of the slot of the same name ending in _data. Widgets are built inside each test, so only
// process-wide settings pass from one to the next.
class TestChatWidgets : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test. loaderFollowsTheMotionSetting turns motion on for a while
    // and has to come back to this value.
    void initTestCase() { reduced_motion::setForTesting(true); }

    void streamLabel_data();
    void streamLabel();
    void liveStatus_data();
    void liveStatus();
    void timelineLabel_data();
    void timelineLabel();
    void stepResult_data();
    void stepResult();
    void timelineOpensOnPillTap();
    void liquidNecks();
    void turnStates_data();
    void turnStates();
    void loaderFollowsTheMotionSetting();
    void userBubbleWidth_data();
    void userBubbleWidth();
    void userBubbleFitsItsText();
    void userBubbleLineHeight();
    void tokenCountHasRoomForItsTarget();
    void usagePercentAndLevel_data();
    void usagePercentAndLevel();
    void thousands_data();
    void thousands();
    void hoverCard();
    void usageLoads();
    void composerButtonsShowTheFocusRing_data();
    void composerButtonsShowTheFocusRing();
    void usageHoverCardShowsAndHides();
    void copyPutsAlignedTable();
    void ratingStoredThenRemoved();
    void ratingKeepsTheKeyboardAsTheTurnRebuilds();
    void turnKeepsTheKeyboardAcrossItsRebuilds_data();
    void turnKeepsTheKeyboardAcrossItsRebuilds();
    void feedbackDialogSubmit();
    void feedbackDialogAnswersItsAsker();
    void keySteps();
    void accountRows();
    void transcriptBuildsNearbyRowsOnIdle();
    void transcriptShowsTheControlWithTheKeyboard();
    void transcriptKeepsAShrunkHolderInView();
};

void TestChatWidgets::streamLabel_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << "" << "Thinking";
    // Blank text counts as no label, so trimming has to come before the test for emptiness.
    QTest::newRow("spaces") << "   " << "Thinking";
    QTest::newRow("trimmed") << "  Reading Meta  " << "Reading Meta";
}

void TestChatWidgets::streamLabel()
{
    QFETCH(QString, label);
    QFETCH(QString, shown);
    QCOMPARE(AgentStream::labelFor(label), shown);
    // A missing label cannot be written in a QString column, so it is checked here, again with
    // each row.
    QCOMPARE(AgentStream::labelFor(std::nullopt), QStringLiteral("Thinking"));
}

void TestChatWidgets::liveStatus_data()
{
    QTest::addColumn<QList<AgentEvent>>("events");
    QTest::addColumn<QString>("status");
    using S = AgentEventStatus;
    QTest::newRow("none") << QList<AgentEvent>{} << "<none>";
    // Steps that have all ended still give a status, unlike having no steps: the run goes on
    // between two steps, and the label falls back to "Thinking".
    QTest::newRow("all finished") << QList<AgentEvent>{step("a", S::ok), step("b", S::warn)} << "Thinking";
    // Both "a" and "c" are running, and the one later in the list gives the label.
    QTest::newRow("later running wins") << QList<AgentEvent>{step("a", S::running), step("b", S::ok), step("c", S::running)}
                                        << "c";
}

void TestChatWidgets::liveStatus()
{
    QFETCH(QList<AgentEvent>, events);
    QFETCH(QString, status);
    // The leading :: is needed, because inside this class the plain name finds the test slot and
    // not the free function.
    QCOMPARE(::liveStatus(events).value_or(QStringLiteral("<none>")), status);
}

void TestChatWidgets::timelineLabel_data()
{
    QTest::addColumn<QList<AgentEvent>>("events");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("logos");
    using S = AgentEventStatus;
    QTest::newRow("one step") << QList<AgentEvent>{step("a", S::ok)} << "1 step" << 0;
    QTest::newRow("two steps") << QList<AgentEvent>{step("a", S::ok), step("b", S::ok)} << "2 steps" << 0;
    // Names come in order of first appearance and once each, so meta, google, meta, myspace gives
    // "Meta, Google" and two logos. The count still takes in every step, repeated and unknown
    // platforms included, hence 4.
    QTest::newRow("platforms once, unknown skipped")
        << QList<AgentEvent>{step("a", S::ok, "meta"), step("b", S::ok, "google"), step("c", S::ok, "meta"),
                             step("d", S::ok, "myspace")}
        << "Meta, Google · 4 steps" << 2;
    // A step that is still running counts towards the total too.
    QTest::newRow("scenario") << QList<AgentEvent>{step("a", S::ok, "meta"), step("b", S::ok, "meta"), step("c", S::running, "meta")}
                              << "Meta · 3 steps" << 1;
    QTest::newRow("four platforms")
        << QList<AgentEvent>{step("a", S::ok, "meta"), step("b", S::ok, "google"), step("c", S::ok, "tiktok"),
                             step("d", S::ok, "shopify")}
        << "Meta, Google, TikTok, Shopify · 4 steps" << 4;
}

void TestChatWidgets::timelineLabel()
{
    QFETCH(QList<AgentEvent>, events);
    QFETCH(QString, label);
    QFETCH(int, logos);
    QCOMPARE(AgentTimeline::pillLabel(events), label);
    QCOMPARE(AgentTimeline::platforms(events).size(), logos);
}

void TestChatWidgets::stepResult_data()
{
    QTest::addColumn<AgentEvent>("e");
    QTest::addColumn<QString>("result");
    using S = AgentEventStatus;
    // A running step shows nothing even though it has both details and a duration; its result
    // appears only once it has ended.
    QTest::newRow("running hides detail") << step("a", S::running, {}, {"x", "y"}, 900) << "";
    QTest::newRow("nothing to say") << step("a", S::ok) << "";
    QTest::newRow("first detail") << step("a", S::ok, {}, {"12 campaigns", "3 paused"}) << "12 campaigns";
    // With no detail the duration is the result. The expected text comes from durationLabel, so
    // this row checks the choice and not the wording.
    QTest::newRow("duration") << step("a", S::error, {}, {}, 4200) << AgentEvent::durationLabel(4200);
}

void TestChatWidgets::stepResult()
{
    QFETCH(AgentEvent, e);
    QFETCH(QString, result);
    QCOMPARE(AgentTimeline::stepResult(e), result);
}

void TestChatWidgets::timelineOpensOnPillTap()
{
    AgentTimeline timeline;
    timeline.resize(400, 100);
    timeline.setEvents({step("a", AgentEventStatus::ok, "meta"), step("b", AgentEventStatus::ok),
                        step("c", AgentEventStatus::ok)});
    const int closed = timeline.heightForWidth(400);
    QCOMPARE(closed, 26);
    // The pill's rectangle is asked for at each click, and in floating point, so its centre is
    // rounded to a pixel before it can be clicked.
    QTest::mouseClick(&timeline, Qt::LeftButton, {}, timeline.pillRect().center().toPoint());
    QVERIFY(timeline.isExpanded());
    // Open, the timeline has to pass 26 + 3 * 30 = 116 pixels, which is more than 30 for each of
    // its three steps. It is polled because the height need not be final when the click returns.
    QTRY_VERIFY(timeline.heightForWidth(400) > closed + 3 * 30);
    QTest::mouseClick(&timeline, Qt::LeftButton, {}, timeline.pillRect().center().toPoint());
    QVERIFY(!timeline.isExpanded());
}

void TestChatWidgets::liquidNecks()
{
    // The numbers here follow the loader's geometry at a size of 24 and a scale of 1: a satellite
    // starts 7 units from the centre on each axis, and pull(t) draws it in by up to 6.6 of them.
    const qreal w = 24, g = 1;
    const QPointF c(12, 12);
    // At t = 0 the satellites sit apart: no neck to any of them.
    const qreal k0 = 7 * g - 6.6 * g * AgentLiquidPainter::pull(0);
    QVERIFY(AgentLiquidPainter::neck(c, c + QPointF(k0, k0), 2.6 * g * AgentLiquidPainter::swell(0), 3 * g, g).isEmpty());
    // At t = 0.5 they lie inside the swollen centre: no neck either.
    const qreal k5 = 7 * g - 6.6 * g * AgentLiquidPainter::pull(0.5);
    // With pull at 1.0, k5 is 7 - 6.6 = 0.4, so the satellite's centre is about 0.57 from the
    // middle. Its radius of 3 then reaches 3.57, inside the centre's 2.6 * 1.7 = 4.42, and there
    // is no outline left to bridge.
    QVERIFY(AgentLiquidPainter::neck(c, c + QPointF(k5, k5), 2.6 * g * AgentLiquidPainter::swell(0.5), 3 * g, g).isEmpty());
    // On the way in a neck forms.
    const qreal t = 0.3, k = 7 * g - 6.6 * g * AgentLiquidPainter::pull(t);
    QVERIFY(!AgentLiquidPainter::neck(c, c + QPointF(k, k), 2.6 * g * AgentLiquidPainter::swell(t), 3 * g, g).isEmpty());
    // These two values are what the case at t = 0.5 above rests on; a change to either curve moves
    // the satellites in or out of the centre there.
    QCOMPARE(AgentLiquidPainter::swell(0.5), 1.7);
    QCOMPARE(AgentLiquidPainter::pull(0.5), 1.0);
    // Without necks the shape still holds the separate circles, so the loader is not blank at t =
    // 0, where it rests under reduced motion.
    QVERIFY(!AgentLiquidPainter::shape(0, w).isEmpty());
}

// Each row lists the parts a turn shows, from top to bottom. The stream entry carries its label
// and its token count, so one string checks the part, its text and its number.
void TestChatWidgets::turnStates_data()
{
    QTest::addColumn<Message>("message");
    QTest::addColumn<QList<AgentEvent>>("events");
    QTest::addColumn<QStringList>("shown");
    using S = AgentEventStatus;
    QTest::newRow("running, nothing yet") << reply(MessageStatus::running, {}) << QList<AgentEvent>{}
                                          << QStringList{"stream:Thinking:0"};
    Message live = reply(MessageStatus::running, {}, "Spend rose");
    // The stream's count is the sum of the four figures: 400 + 60 + 10 + 2 = 472.
    live.liveUsage = TurnUsage{400, 60, 10, 2, {}};
    QTest::newRow("live text and count") << live << QList<AgentEvent>{step("a", S::ok, "meta"), step("Reading", S::running)}
                                         << QStringList{"timeline", "live", "stream:Reading:472"};
    // Copied from the row above, so the live text and the 472 tokens stay and only the cancel
    // request differs. That request outranks the running step's label, giving "Stopping" and not
    // "Reading".
    Message stopping = live;
    stopping.cancelRequested = true;
    QTest::newRow("stopping whatever the steps") << stopping << QList<AgentEvent>{step("Reading", S::running)}
                                                 << QStringList{"timeline", "live", "stream:Stopping:472"};
    // Both texts are set here. Only the content is shown, so a reply is not seen twice while its
    // final text takes over from the streamed one.
    QTest::newRow("content replaces live text") << reply(MessageStatus::running, "Final", "live")
                                                << QList<AgentEvent>{} << QStringList{"text", "stream:Thinking:0"};
    QTest::newRow("cancelled with text") << reply(MessageStatus::cancelled, "Partial") << QList<AgentEvent>{}
                                         << QStringList{"text", "stopped", "actions"};
    // Content of nothing but spaces counts as no text: the turn shows its empty state alone,
    // without the "stopped" mark or the actions that the row above has.
    QTest::newRow("cancelled without text") << reply(MessageStatus::cancelled, "  ") << QList<AgentEvent>{}
                                            << QStringList{"empty"};
    QTest::newRow("failed shows its text") << reply(MessageStatus::failed, "It failed.") << QList<AgentEvent>{}
                                           << QStringList{"text", "actions"};
    // Steps without text are enough to keep the empty state away, but there is nothing to copy or
    // rate, so no actions appear either.
    QTest::newRow("finished empty with steps") << reply(MessageStatus::complete, {}) << QList<AgentEvent>{step("a", S::ok)}
                                               << QStringList{"timeline"};
}

void TestChatWidgets::turnStates()
{
    QFETCH(Message, message);
    QFETCH(QList<AgentEvent>, events);
    QFETCH(QStringList, shown);
    AssistantTurn turn(TurnContext{}, message);
    // The events arrive after the message, through a second call, so the parts listed must be
    // right after setEvents and not only after construction.
    turn.setEvents(events);
    QCOMPARE(turn.shownItems(), shown);
}

// The loader moves unless the desktop asks for less motion; then it rests at t = 0.
void TestChatWidgets::loaderFollowsTheMotionSetting()
{
    // A failing QVERIFY returns from the function at once, so the setting is put back by a guard
    // and not by a last line that might not run.
    const auto restore = qScopeGuard([] { reduced_motion::setForTesting(true); });
    reduced_motion::setForTesting(false);
    AgentLiquidLoader moving;
    moving.show();
    QVERIFY(moving.isAnimating());
    // The phase moves only as the event loop runs, so it is polled; a loader that merely reported
    // itself as animating would fail here.
    QTRY_VERIFY(moving.phase() > 0);

    // The setting changes before the second loader is built, so this one starts at rest and is not
    // one that was stopped midway.
    reduced_motion::setForTesting(true);
    AgentLiquidLoader resting;
    resting.show();
    QVERIFY(!resting.isAnimating());
    QCOMPARE(resting.phase(), 0.0);
}

void TestChatWidgets::userBubbleWidth_data()
{
    QTest::addColumn<int>("available");
    QTest::addColumn<int>("max");
    // The bubble may take 82% of the row, held between 160 and 520: 150 gives 123 and is raised to
    // 160, 400 gives 328 and stays, and 1200 gives 984 and is cut to 520.
    QTest::newRow("narrow") << 150 << 160;
    QTest::newRow("middle") << 400 << 328;
    QTest::newRow("wide") << 1200 << 520;
}

void TestChatWidgets::userBubbleWidth()
{
    QFETCH(int, available);
    QFETCH(int, max);
    QCOMPARE(ChatMessageTile::maxBubbleWidth(available), max);
}

// A short prompt stays on one line; a long one wraps at the bubble's widest extent.
void TestChatWidgets::userBubbleFitsItsText()
{
    Message m;
    m.role = MessageRole::user;
    m.content = QStringLiteral("Hi");
    ChatMessageTile tile(m);
    // One word cannot wrap, so its height serves as the measure of a single line for the two
    // longer prompts below.
    const int oneLine = tile.heightForWidth(900);
    m.content = QStringLiteral("How did spend on Meta move last week?");
    tile.setMessage(m);
    QCOMPARE(tile.heightForWidth(900), oneLine);
    m.content = QString(QStringLiteral("Compare spend and ROAS across every platform. ")).repeated(6);
    tile.setMessage(m);
    QVERIFY(tile.heightForWidth(900) > oneLine);
    // heightForWidth does not move anything, so the tile is given a real size and shown before the
    // label's geometry is read.
    tile.resize(900, tile.heightForWidth(900));
    tile.show();
    // The bubble sits against the right edge: the label's last column plus 14 pixels of padding is
    // 899, the last column of a 900-pixel row.
    QCOMPARE(tile.findChild<QLabel *>()->geometry().right() + 14, 899);
    // The padding on both sides comes out of the widest bubble, which leaves 520 - 28 = 492 pixels
    // for the text.
    QVERIFY(tile.findChild<QLabel *>()->width() <= 520 - 2 * 14);
}

// The prompt's lines stand 1.45 of the body text's size apart, and the prompt shows as written,
// markup included.
void TestChatWidgets::userBubbleLineHeight()
{
    Message m;
    m.role = MessageRole::user;
    m.content = QStringLiteral("<b>Spend</b> & ROAS\nline two\nline three");
    ChatMessageTile tile(m);
    const TextStyle style = ChatMessageTile::textStyle(AppTheme::of(&tile));
    // An unset height turns into 0 and fails the comparison, where reading the empty optional
    // directly would not be valid.
    QCOMPARE(style.height.value_or(0), 1.45);
    QCOMPARE(style.font(), AppTheme::of(&tile).text.bodyMedium.font());
    const int line = qRound(style.lineHeight());
    // Three lines plus 9 pixels of padding above and below. With a line of 20 pixels that makes 3
    // * 20 + 18 = 78; the 2 pixels of slack absorb rounding of each line.
    QVERIFY(qAbs(tile.heightForWidth(900) - (3 * line + 2 * 9)) <= 2);
    QCOMPARE(tile.text(), m.content);
    tile.resize(900, tile.heightForWidth(900));
    tile.show();
    // The label holds rich text, so the prompt's own markup has to be escaped inside it, while
    // text() above still gives back what was typed.
    QVERIFY(tile.findChild<QLabel *>()->text().contains(QStringLiteral("&lt;b&gt;Spend&lt;/b&gt; &amp; ROAS")));
}

// The count starts rolling from 0: its box is wide enough for the number it rolls to.
void TestChatWidgets::tokenCountHasRoomForItsTarget()
{
    AgentStream stream;
    stream.resize(400, 22);
    stream.setTokens(4510);
    // Looked up before atRest is made, because atRest becomes a child of the same stream and could
    // be found in place of the stream's own number.
    auto *count = stream.findChild<RollingNumber *>();
    QVERIFY(count);
    // Built with 4510 as its first value, so it is already at rest and its size hint is the room
    // the final number needs. It is declared after the stream, its parent, so it is destroyed
    // first and takes itself off the parent's list.
    const RollingNumber atRest(4510, BriskoType::mono(11), 650, QEasingCurve::OutCubic, &stream);
    QVERIFY(count->width() >= atRest.sizeHint().width() - 1);

    // Its colour follows the theme.
    ActiveTheme::instance().setBrightness(Brightness::Dark, false);
    QCOMPARE(count->style().color, AgentChatTokens::of(ActiveTheme::theme()).textFaint);
    // The theme is one object for the whole process, so the test ends on the light one and does
    // not leave the dark one to the tests after it.
    ActiveTheme::instance().setBrightness(Brightness::Light, false);
    QCOMPARE(count->style().color, AgentChatTokens::of(ActiveTheme::theme()).textFaint);
}

void TestChatWidgets::usagePercentAndLevel_data()
{
    QTest::addColumn<AiUsageWindow>("w");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("level");
    // 0.4% would round to 0, yet any use at all has to be visible, so the smallest figure shown
    // for a used window is 1.
    QTest::newRow("tiny use shows 1") << window(100, 99, 0.004) << 1 << int(Level::normal);
    QTest::newRow("none") << window(100, 100, 0) << 0 << int(Level::normal);
    // The level is taken from the fraction and not from the rounded figure: 0.795 shows as 80% but
    // lies below the 0.8 threshold, so this row and the next show the same number at different
    // levels.
    QTest::newRow("0.795 rounds to 80 but is normal") << window(100, 20, 0.795) << 80 << int(Level::normal);
    QTest::newRow("0.8 warns") << window(100, 20, 0.8) << 80 << int(Level::warning);
    QTest::newRow("full") << window(100, 0, 1.0) << 100 << int(Level::exhausted);
    // Having no messages left decides the level even at 97%, before the fraction reaches 1.
    QTest::newRow("nothing left") << window(100, 0, 0.97) << 97 << int(Level::exhausted);
    // Nothing remains here either, but a limit of 0 means there is no limit, so the window must
    // not read as exhausted.
    QTest::newRow("no limit") << window(0, 0, 0) << 0 << int(Level::normal);
}

void TestChatWidgets::usagePercentAndLevel()
{
    QFETCH(AiUsageWindow, w);
    QFETCH(int, percent);
    QFETCH(int, level);
    QCOMPARE(usagePercent(w.usedFraction), percent);
    QCOMPARE(int(levelOf(w)), level);
    // An unused ring still draws 4% of the circle, 14.4 degrees, so that it can be seen.
    QCOMPARE(UsageRing::sweepDegrees(0), 360 * 0.04);
}

void TestChatWidgets::thousands_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("small") << qint64(999) << "999";
    QTest::newRow("thousands") << qint64(12500) << "12,500";
    QTest::newRow("millions") << qint64(1234567) << "1,234,567";
    // The sign must not be counted as a digit when the groups are formed, or a number with three
    // digits would gain a comma after its minus.
    QTest::newRow("negative") << qint64(-1234) << "-1,234";
    QTest::newRow("zero") << qint64(0) << "0";
}

void TestChatWidgets::thousands()
{
    QFETCH(qint64, value);
    QFETCH(QString, text);
    // The usage text and the turn's actions each have their own formatter; both run over the same
    // rows so that they cannot drift apart.
    QCOMPARE(fmt(value), text);
    QCOMPARE(TurnActions::fmt(value), text);
}

void TestChatWidgets::hoverCard()
{
    AiUsageSummary s;
    s.binding = QStringLiteral("day");
    s.day = window(50, 12500, 0.25);
    s.month = window(1000, 900, 0.1);
    QCOMPARE(hoverLines(s), (QStringList{"25% used  today", "12,500 messages left today."}));
    s.byokAllowed = true;
    s.binding = QStringLiteral("week"); // anything but "day" reads as the month
    // The month's window supplies the number, 900 and not the day's 12,500. Being allowed to use
    // one's own key changes only the end of the sentence.
    QCOMPARE(hoverLines(s).at(1), QStringLiteral("900 messages left before the safety cap."));
}

void TestChatWidgets::usageLoads()
{
    int calls = 0;
    AiUsageSummary summary;
    summary.month = window(100, 40, 0.6);
    // The loader reads both locals by reference. They are declared before the button, so they
    // outlive it and a load it may still have under way.
    ComposerUsageButton button([&](QString) -> QCoro::Task<AiUsageSummary> {
        ++calls;
        co_return summary;
    });
    QVERIFY(!button.summary());
    button.setInputs(QStringLiteral("p1"), false);
    QTRY_VERIFY(button.summary().has_value());
    QCOMPARE(button.percentText(), QStringLiteral("60%"));
    button.setInputs(QStringLiteral("p1"), true);   // a send starts: no load
    // Read without waiting: a QCoro task runs as soon as it is called, so the loader counts inside
    // setInputs and an unwanted load would show at once.
    QCOMPARE(calls, 1);
    button.setInputs(QStringLiteral("p1"), false);  // it ended: one load
    QCOMPARE(calls, 2);
    button.setInputs(QStringLiteral("p2"), false);  // another project
    QCOMPARE(calls, 3);

    // The ring takes the new brightness's colours when the theme changes.
    auto *ring = button.findChild<UsageRing *>();
    QVERIFY(ring);
    ActiveTheme::instance().setBrightness(Brightness::Light, false);
    QCOMPARE(ring->color(), AgentChatTokens::of(ActiveTheme::theme()).textMuted);
    ActiveTheme::instance().setBrightness(Brightness::Dark, false);
    QCOMPARE(ring->color(), AgentChatTokens::of(ActiveTheme::theme()).textMuted);
    // Ends on the light theme, which both the token reference taken next and the later tests then
    // work with.
    ActiveTheme::instance().setBrightness(Brightness::Light, false);

    // At the normal level the percentage takes the button's colour, deeper under the pointer.
    const AgentChatTokens &t = AgentChatTokens::of(ActiveTheme::theme());
    // The button holds several texts, so the percentage is found by what it says, after the load
    // has put "60%" there.
    DsText *percent = nullptr;
    for (DsText *text : button.findChildren<DsText *>())
        percent = text->text() == QStringLiteral("60%") ? text : percent;
    QVERIFY(percent);
    // The real pointer may happen to be over the button, so a leave is sent first to start from a
    // known state.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button.button(), &leave);
    QCOMPARE(percent->resolvedColor(), t.textFaint);
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(button.button(), &enter);
    QCOMPARE(percent->resolvedColor(), t.textMuted);
}

// Hovering the button shows the card with the binding window's lines just above it; leaving,
// pressing and hiding the button take it away.
void TestChatWidgets::usageHoverCardShowsAndHides()
{
    AiUsageSummary summary;
    summary.binding = QStringLiteral("day");
    summary.byokAllowed = true;
    summary.day = window(50, 12500, 0.25);
    summary.month = window(1000, 900, 0.1);
    QWidget host;
    // The host owns the button through the parent argument. The summary is declared before the
    // host, so it is still there whenever the loader runs.
    auto *usage = new ComposerUsageButton([&](QString) -> QCoro::Task<AiUsageSummary> { co_return summary; }, &host);
    host.resize(400, 300);
    usage->setInputs(QStringLiteral("p1"), false);
    QTRY_VERIFY(usage->summary().has_value());
    // Low and to the right in the 400 by 300 host, which leaves room above the button for the
    // card.
    usage->move(300, 250);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    UsageHoverCard *card = usage->hoverCard();
    QVERIFY(card);
    QVERIFY(usage->button()->toolTip().isEmpty()); // the plain tooltip never shows beside it

    const auto hover = [&](QEvent::Type type) {
        QEvent event(type);
        QCoreApplication::sendEvent(usage->button(), &event);
    };
    hover(QEvent::Enter);
    // The card waits a moment before it shows, so that a pointer passing over the button does not
    // flash it; hence the check for hidden here and the polling next.
    QVERIFY(!card->isVisible()); // not at once
    QTRY_VERIFY(card->isVisible());
    QCOMPARE(card->lines(), (QStringList{"25% used  today", "12,500 messages left before the safety cap."}));
    QVERIFY(card->isWindow());
    QCOMPARE(card->box().width(), UsageHoverCard::contentWidth + 24);
    const QRect button(usage->button()->mapToGlobal(QPoint(0, 0)), usage->button()->size());
    // The box is in the card's own coordinates. The card is a window, so its pos() is on the
    // screen, and adding it puts the box in the same coordinates as the button above.
    const QRect box = card->box().translated(card->pos());
    QVERIFY(box.bottom() < button.top());
    QCOMPARE(box.right(), button.right());

    hover(QEvent::Leave);
    QVERIFY(!card->isVisible());

    // A press hides it, and so does the button going away.
    hover(QEvent::Enter);
    QTRY_VERIFY(card->isVisible());
    // Press and release are sent apart so that the card can be checked between them: the press
    // alone must hide it, and the release then completes the click that opens the popover.
    QTest::mousePress(usage->button(), Qt::LeftButton);
    QVERIFY(!card->isVisible());
    QTest::mouseRelease(usage->button(), Qt::LeftButton);
    QTRY_VERIFY(usage->isPopoverOpen());
    // Closes the popover again, so the next hover meets the button in its resting state.
    usage->toggle();
    hover(QEvent::Enter);
    QTRY_VERIFY(card->isVisible());
    usage->hide();
    QVERIFY(!card->isVisible());
}

void TestChatWidgets::copyPutsAlignedTable()
{
    TurnActions actions(QStringLiteral("p"), QStringLiteral("c"), nullptr);
    actions.setMessage(reply(MessageStatus::complete, "| a | bb |\n|---|--:|\n| 1 | 2 |"));
    QTest::mouseClick(actions.copyButton(), Qt::LeftButton);
    // Each column is padded to at least three characters, the shortest delimiter. The second
    // column is aligned right, so "bb" gets its extra space in front and the colon stays at the
    // end of its dashes.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("| a   |  bb |\n|-----|----:|\n| 1   |   2 |"));
    QVERIFY(actions.isCopied());
    QCOMPARE(actions.copyButton()->toolTip(), QStringLiteral("Copied"));
    // The copied mark goes away by itself. The five seconds are the longest the test waits, not
    // how long the mark lasts.
    QTRY_VERIFY_WITH_TIMEOUT(!actions.isCopied(), 5000);
}

// The stored rating comes back as a new message and the turn lays its parts out again: the mark
// the feedback dialog gave the keyboard back to keeps it, and the control after the turn (the
// next card's first button) never takes it on the way.
void TestChatWidgets::ratingKeepsTheKeyboardAsTheTurnRebuilds()
{
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *turn = new AssistantTurn(TurnContext{}, reply(MessageStatus::complete, "Done"), &window);
    // Made after the turn, so it follows the turn's controls in the tab order, and Qt would hand
    // it the keyboard if the focused mark were hidden during the rebuild.
    auto *next = new QPushButton(QStringLiteral("Clear"), &window);
    column->addWidget(turn);
    column->addWidget(next);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *actions = turn->findChild<TurnActions *>();
    QVERIFY(actions && actions->isVisible());
    QAbstractButton *poor = actions->poorButton();
    poor->setFocus(Qt::TabFocusReason);
    QVERIFY(poor->hasFocus());
    // The final focus alone would not show a detour, since the turn could win the keyboard back;
    // every change during the rebuild is watched instead.
    bool nextTookIt = false;
    const QMetaObject::Connection watch = connect(qApp, &QApplication::focusChanged, &window,
                                                  [&](QWidget *, QWidget *now) { nextTookIt |= now == next; });
    Message rated = reply(MessageStatus::complete, "Done");
    rated.feedback = MessageFeedback{FeedbackRating::down, {"slow"}, QString()};
    turn->setMessage(rated);
    // The watch ends before the checks, so focus changes when the window closes are not counted
    // against the turn.
    disconnect(watch);
    QVERIFY(!nextTookIt);
    // Compared by address: the very same button must survive, not a new one in its place.
    QCOMPARE(QApplication::focusWidget(), poor);
    QVERIFY(poor->property("active").toBool());
}

// A reply is laid out again as it streams, gains a chart, ends or is rated. The keyboard on one of
// its controls (a mark of its rating, a chart's "Save image") stays on that control while it is
// there, on its like where the chart was made anew, else on the control nearest it in the turn;
// never on the control after the turn, never nowhere on the way. A state is its status, its
// charts ("id=format", in reply order) and, after "+", that it was rated.
void TestChatWidgets::turnKeepsTheKeyboardAcrossItsRebuilds_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("keyboardOn"); // "rating" or a chart's id
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("lands"); // "rating", a chart's id, or "near": a control of the turn

    QTest::newRow("rated") << "complete a=scorecard" << "rating" << "complete a=scorecard +" << "rating";
    // A word "..." in a state lengthens the reply's text and leaves its charts as they are.
    QTest::newRow("text streams around its chart") << "running a=scorecard" << "a" << "running a=scorecard ..." << "a";
    QTest::newRow("a chart added while streaming") << "running a=scorecard" << "a" << "running a=scorecard b=single_metric" << "a";
    // The chart with the keyboard moves from first place to second, so a turn that remembered only
    // the position would land on "a".
    QTest::newRow("a chart added above it") << "complete b=single_metric" << "b" << "complete a=scorecard b=single_metric" << "b";
    QTest::newRow("the run ends") << "running a=scorecard" << "a" << "complete a=scorecard" << "a";
    // The id stays while the format changes, so the card is made anew and the keyboard has to be
    // carried over to the new card by its id.
    QTest::newRow("its chart made another kind") << "complete a=scorecard" << "a" << "complete a=single_metric" << "a";
    // Nothing with the id "b" is left, so any usable control inside the turn will do.
    QTest::newRow("its chart dropped") << "complete a=scorecard b=single_metric" << "b" << "complete a=scorecard" << "near";
    QTest::newRow("another chart dropped") << "complete a=scorecard b=single_metric" << "b" << "complete b=single_metric" << "b";
}

void TestChatWidgets::turnKeepsTheKeyboardAcrossItsRebuilds()
{
    QFETCH(QString, before);
    QFETCH(QString, keyboardOn);
    QFETCH(QString, after);
    QFETCH(QString, lands);

    const auto message = [](const QString &state) {
        const QStringList words = state.split(u' ');
        Message m = reply(words.first() == QLatin1String("running") ? MessageStatus::running : MessageStatus::complete,
                          QStringLiteral("Here is what I found."));
        if (words.contains(QStringLiteral("...")))
            m.content += QStringLiteral(" And a little more, as it streams in.");
        for (const QString &word : words) {
            // A word such as "a=scorecard" splits at the equals sign into the chart's id, "a", and
            // its format. The status, "..." and "+" have no sign and are passed over.
            const qsizetype at = word.indexOf(u'=');
            if (at < 0)
                continue;
            QVariantMap payload = chart_fixtures::payload(word.mid(at + 1));
            // Replaces the fixture's own id, so that states can name their charts and keep or
            // change them from one state to the next.
            payload.insert(QStringLiteral("id"), word.left(at));
            const QString json = QString::fromUtf8(QJsonDocument::fromVariant(payload).toJson(QJsonDocument::Compact));
            // The chart goes through the same parsing as a list of visuals. If that yields
            // nothing, value(0) gives a default one, and the lookup by id then fails the test
            // without reading past the list.
            m.visuals << AgentVisual::listFrom(QVariantList{QVariantMap{{QStringLiteral("json"), json}}}).value(0);
        }
        if (words.contains(QStringLiteral("+")))
            m.feedback = MessageFeedback{FeedbackRating::down, {"slow"}, QString()};
        return m;
    };

    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *turn = new AssistantTurn(TurnContext{}, message(before), &window);
    auto *next = new QPushButton(QStringLiteral("Clear"), &window);
    column->addWidget(turn);
    column->addWidget(next);
    window.resize(720, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // A chart's "Save image", or the rating's mark.
    const auto control = [turn](const QString &name) -> QWidget * {
        // Gives null while the control is missing or hidden, so callers can poll until it has been
        // built and shown.
        if (name == QLatin1String("rating")) {
            auto *actions = turn->findChild<TurnActions *>();
            return actions && actions->isVisible() ? actions->poorButton() : nullptr;
        }
        for (AgentVisualCard *card : turn->visualCards()) {
            if (card->isVisible() && card->visual().id == name) {
                for (QAbstractButton *button : card->findChildren<QAbstractButton *>())
                    if (button->text() == QLatin1String("Save image"))
                        return button;
            }
        }
        return nullptr;
    };
    QWidget *start = nullptr;
    // The assignment inside the condition runs again at each attempt, so start ends up as the
    // control found last. The extra parentheses mark it as intended.
    QTRY_VERIFY((start = control(keyboardOn)));
    start->setFocus(Qt::TabFocusReason);
    QVERIFY(start->hasFocus());

    bool passedBehind = false;
    // Losing the keyboard altogether counts as a failure too, since focusChanged reports a null
    // widget when nothing has it.
    const QMetaObject::Connection watch = connect(qApp, &QApplication::focusChanged, &window, [&](QWidget *, QWidget *now) {
        passedBehind |= !now || now == next;
    });
    turn->setMessage(message(after));
    disconnect(watch);
    QVERIFY(!passedBehind);
    if (lands == QLatin1String("near")) {
        QTRY_VERIFY(QApplication::focusWidget() && turn->isAncestorOf(QApplication::focusWidget()));
        QWidget *now = QApplication::focusWidget();
        // Being inside the turn is not enough: the control must also be one that a person could
        // reach with Tab and use.
        QVERIFY(now->isVisible() && now->isEnabled() && (now->focusPolicy() & Qt::TabFocus));
    } else {
        QWidget *expected = nullptr;
        // Looked up again and not compared with start, because the card may have been replaced
        // along with its button.
        QTRY_VERIFY((expected = control(lands)));
        QTRY_COMPARE(QApplication::focusWidget(), expected);
    }
}

void TestChatWidgets::ratingStoredThenRemoved()
{
    // Without a run service the dialog's result is dropped; with the asker, the row passes the
    // stored feedback only for the same rating.
    TurnActions actions(QStringLiteral("p"), QStringLiteral("c"), nullptr);
    Message m = reply(MessageStatus::complete, "Done");
    m.feedback = MessageFeedback{FeedbackRating::down, {"slow"}, "meh"};
    actions.setMessage(m);
    QList<std::optional<MessageFeedback>> passed;
    // Stands in for the dialog: it records the feedback it was offered and answers with nothing,
    // as if the person had closed it, so the stored rating stays "down" for the second call.
    actions.setAskerForTesting([&](QWidget *, FeedbackRating, std::optional<MessageFeedback> stored)
                                   -> QCoro::Task<std::optional<FeedbackResult>> {
        passed << stored;
        co_return std::nullopt;
    });
    actions.rate(FeedbackRating::up);
    actions.rate(FeedbackRating::down);
    QTRY_COMPARE(passed.size(), 2);
    // The first call asks for "up" while "down" is stored, so the old note must not be offered;
    // the second asks for "down" and gets "meh" back.
    QVERIFY(!passed.at(0));
    QCOMPARE(passed.at(1)->text, QStringLiteral("meh"));

    // The stored rating's mark is drawn filled: more of its box is inked than the other's.
    const auto inked = [](QWidget *mark) {
        const QImage image = mark->grab().toImage();
        int count = 0;
        // A pixel counts as ink when it is more than half opaque and darker than a grey of 200,
        // which leaves out clear and near-white background.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 200 ? 1 : 0;
        return count;
    };
    actions.resize(300, 30);
    actions.show();
    QVERIFY(actions.poorButton()->property("active").toBool());
    QVERIFY(!actions.goodButton()->property("active").toBool());
    // The filled mark must have over one and a half times the ink of the outlined one. The product
    // is taken first, so 41 gives 123 / 2 = 61 in whole numbers.
    QVERIFY(inked(actions.poorButton()) > inked(actions.goodButton()) * 3 / 2);
}

void TestChatWidgets::feedbackDialogSubmit()
{
    FeedbackDialog fresh(FeedbackRating::up, std::nullopt);
    QVERIFY(!fresh.offersRemove());
    fresh.toggle(QStringLiteral("saved_time"));
    fresh.toggle(QStringLiteral("accurate"));
    fresh.setNote(QStringLiteral("   "));
    fresh.submit();
    // The categories come back in a fixed order and not in the order they were tapped, which was
    // "saved_time" first.
    QCOMPARE(fresh.result()->feedback.categories, (QStringList{"accurate", "saved_time"}));
    // A note of only spaces is stored as no note.
    QCOMPARE(fresh.result()->feedback.text, QString());
    QVERIFY(!fresh.result()->clear);
    // The title carries its thumb.
    QVERIFY(fresh.findChild<QWidget *>(QStringLiteral("dialog-title-icon")));

    FeedbackDialog stored(FeedbackRating::up, MessageFeedback{FeedbackRating::up, {"clear"}, "nice"});
    QVERIFY(stored.offersRemove());
    stored.removeRating();
    // Removing still produces a result, with clear set; the caller tells it from a dialog that was
    // closed by the result being there.
    QVERIFY(stored.result()->clear);
    QCOMPARE(FeedbackDialog::categories(FeedbackRating::down).size(), 7);
}

// Asked inside a window, the dialog's answer reaches the one who asked, though the dialog and
// its overlay go as it finishes.
void TestChatWidgets::feedbackDialogAnswersItsAsker()
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The outer optional says that the coroutine has finished, the inner one is what ask returned,
    // so "no answer yet" and "answered with nothing" stay apart.
    std::optional<std::optional<FeedbackResult>> answer;
    const auto ask = [&]() -> QCoro::Task<> {
        answer = co_await FeedbackDialog::ask(&window, FeedbackRating::up, std::nullopt);
    }; // kept: the coroutine reads its captures through this closure
    // The task is kept for the length of the test; the lambda runs up to its co_await here, and
    // the rest follows once the dialog has finished.
    auto asking = ask();
    FeedbackDialog *dialog = nullptr;
    QTRY_VERIFY((dialog = window.findChild<FeedbackDialog *>()));
    dialog->toggle(QStringLiteral("accurate"));
    dialog->submit();
    QTRY_VERIFY(answer.has_value());
    QVERIFY(answer->has_value());
    QCOMPARE((*answer)->feedback.rating, FeedbackRating::up);
    QCOMPARE((*answer)->feedback.categories, QStringList{"accurate"});
}

void TestChatWidgets::keySteps()
{
    const auto key = [](Qt::Key k, QEvent::Type type = QEvent::KeyPress) { return QKeyEvent(type, k, Qt::NoModifier); };
    QKeyEvent up = key(Qt::Key_Up), down = key(Qt::Key_Down), other = key(Qt::Key_A);
    // Steps wrap at both ends of a list of four: up from 0 goes to 3, and down from 3 goes to 0.
    QCOMPARE(composer_keys::step(&up, 0, 4), std::optional(3));
    QCOMPARE(composer_keys::step(&down, 3, 4), std::optional(0));
    QCOMPARE(composer_keys::step(&other, 1, 4), std::nullopt);
    // An empty list has no row to move to, so the answer is no step and not an index such as 0.
    QCOMPARE(composer_keys::step(&down, 0, 0), std::nullopt);
    QKeyEvent enter = key(Qt::Key_Enter), ret = key(Qt::Key_Return), release = key(Qt::Key_Return, QEvent::KeyRelease);
    // The keypad's Enter and the main Return both count, but only when pressed; counting the
    // release as well would act twice for one key.
    QVERIFY(composer_keys::isEnter(&enter) && composer_keys::isEnter(&ret) && !composer_keys::isEnter(&release));
    QCOMPARE(ModelMenu::costLabel(0), QStringLiteral("Cost varies"));
    QCOMPARE(ModelMenu::costLabel(2), QStringLiteral("Cost 2 of 3"));
}

void TestChatWidgets::accountRows()
{
    // Keeps the last four characters as they are, whatever they may be, which is why the shop
    // address below ends in ".com"; an id shorter than that is kept whole.
    QCOMPARE(AccountMenu::shortId(QStringLiteral("act_123456789")), QStringLiteral("··6789"));
    QCOMPARE(AccountMenu::shortId(QStringLiteral("ab")), QStringLiteral("··ab"));
    QCOMPARE(AccountMenu::shortId(QStringLiteral("store12.myshopify.com")), QStringLiteral("··.com"));
    Integration google;
    google.platform = AdPlatform::google;
    google.accountId = QStringLiteral("123-456");
    google.accountName = QStringLiteral("Search");
    Integration meta;
    meta.platform = AdPlatform::meta;
    meta.accountId = QStringLiteral("act_1");
    meta.accountName = QStringLiteral("Shop");
    const QList<Integration> all{google, meta};
    const auto rows = AccountMenu::rowsFor(all, {});
    // Two accounts give three rows: the first is empty and stands for all accounts together.
    QCOMPARE(rows.size(), 3);
    QVERIFY(!rows.at(0));
    QCOMPARE(rows.at(1)->platform, AdPlatform::meta); // grouped in platform order
    // The search is trimmed and ignores case, so " ALL " finds the row for all accounts and
    // neither of the two real ones.
    QCOMPARE(AccountMenu::rowsFor(all, QStringLiteral(" ALL ")).size(), 1);
    // Neither "Search" nor "123-456" contains the word, so this match comes from the platform's
    // name.
    QCOMPARE(AccountMenu::rowsFor(all, QStringLiteral("google")).size(), 1);
    QVERIFY(AccountMenu::rowsFor(all, QStringLiteral("zzz")).isEmpty());

    // A long name is cut; its short id still shows, and the group's heading stands inset.
    meta.accountName = QStringLiteral("Featherstonehaugh — Spring Collection Prospecting (EU & UK)");
    AccountMenu menu({meta}, std::nullopt, {}, {});
    menu.resize(300, 200);
    menu.show();
    const auto texts = menu.findChildren<DsText *>();
    // The last four characters of "act_1" are "ct_1", so the underscore and a letter belong to the
    // short id here.
    const auto id = std::find_if(texts.cbegin(), texts.cend(), [](DsText *t) { return t->text() == QStringLiteral("··ct_1"); });
    QVERIFY(id != texts.cend());
    QTRY_VERIFY((*id)->isVisible());
    // At no less than its size hint the id is not cut, so it is the long name that gives up the
    // room.
    QVERIFY((*id)->width() >= (*id)->sizeHint().width());
    const auto heading = std::find_if(texts.cbegin(), texts.cend(), [](DsText *t) { return t->text() == QStringLiteral("Meta Ads"); });
    QVERIFY(heading != texts.cend());
    QCOMPARE((*heading)->mapTo(&menu, QPoint(0, 0)).x(), 8);
}

// Rows built above the view hold controls Shift+Tab reaches: the view scrolls the one with the
// keyboard into sight, clear of the band its page fades over the edge, and is no Tab stop of its
// own.
void TestChatWidgets::transcriptShowsTheControlWithTheKeyboard()
{
    constexpr int viewHeight = 200;
    TranscriptView view(
        [](int, QWidget *parent) {
            auto *row = new FixedRow(parent);
            auto *button = new QPushButton(QStringLiteral("Approve"), row);
            // The button covers rows 60 to 83 of a row 100 tall, so revealing the button and
            // revealing its row are different things.
            button->setGeometry(10, 60, 80, 24);
            return row;
        },
        [](int, QWidget *) {});
    view.setInsets({});
    constexpr int fade = 40;
    view.setRevealMargin(fade);
    view.resize(400, viewHeight);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QCOMPARE(view.focusPolicy(), Qt::NoFocus);
    QList<TranscriptView::Row> rows;
    // The estimate matches the row's real height of 100, so building a row does not shift the
    // others.
    for (int i = 0; i < 30; ++i)
        rows.append({QString::number(i), 1, 100});
    view.setRows(rows);
    // Rows out of view are built on idle turns, so the event loop is spun to let the ones above
    // appear.
    for (int turn = 0; turn < 40; ++turn)
        QCoreApplication::processEvents();
    // A built row wholly above the view, its button out of sight.
    QPushButton *above = nullptr;
    // Searched from the newest row upwards, so it finds the built row nearest above the view.
    for (int i = 29; i >= 0 && !above; --i) {
        if (QWidget *row = view.widgetFor(QString::number(i)); row && row->geometry().bottom() < 0)
            above = row->findChild<QPushButton *>();
    }
    QVERIFY(above);
    above->setFocus(Qt::BacktabFocusReason);
    const QRect shown(above->mapTo(view.viewport(), QPoint(0, 0)), above->size());
    // With 40 pixels faded at each edge, the clear part of the 200-pixel view runs from 40 to 159,
    // and the button of 24 must lie wholly within it.
    QVERIFY2(shown.top() >= fade && shown.bottom() < viewHeight - fade, qPrintable(QString::number(shown.top())));
}

// A card holding the keyboard itself while only its foot was in view (a long proposal whose
// Reject was pressed) gives way to a short receipt: the card stays in view, not above it where
// the row's top kept its place.
void TestChatWidgets::transcriptKeepsAShrunkHolderInView()
{
    constexpr int viewHeight = 300;
    // Declared before the view, whose builder writes to it by reference, and guarded so that it
    // turns null if the view drops the row.
    QPointer<QWidget> holder;
    TranscriptView view(
        [&holder](int index, QWidget *parent) -> QWidget * {
            if (index != 1)
                return new FixedRow(parent);
            auto *row = new QWidget(parent);
            auto *column = new QVBoxLayout(row);
            // Without margins the row is exactly as tall as the card in it, so the card's
            // shrinking is the row's shrinking.
            column->setContentsMargins(0, 0, 0, 0);
            holder = new QWidget(row);
            auto *inside = new QVBoxLayout(holder);
            inside->setContentsMargins(0, 0, 0, 0);
            auto *proposal = new QWidget(holder);
            proposal->setObjectName(QStringLiteral("proposal"));
            proposal->setFixedHeight(600);
            inside->addWidget(proposal);
            column->addWidget(holder);
            return row;
        },
        [](int, QWidget *) {});
    view.setInsets({});
    view.resize(400, viewHeight);
    view.show();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    QList<TranscriptView::Row> rows;
    for (int i = 0; i < 6; ++i)
        rows.append({QString::number(i), 1, i == 1 ? 600 : 100});
    view.setRows(rows);
    QTRY_VERIFY(holder && holder->isVisible());
    const auto at = [&] { return QRect(holder->mapTo(view.viewport(), QPoint(0, 0)), holder->size()); };
    // The card's foot in view, its top far above.
    QScrollBar *bar = view.verticalScrollBar();
    // Raising the bar's value moves the content up by as much. With the card's bottom at -150 the
    // value changes by -150 - 250 = -400, and the card comes down to 250.
    bar->setValue(bar->value() + at().bottom() - (viewHeight - 50));
    QTRY_COMPARE(at().bottom(), viewHeight - 50);
    // The view must not be held to the newest end here, or it would follow that end and the test
    // would say nothing about keeping the card in view.
    QVERIFY(!view.stickToBottom());
    holder->setFocus(Qt::OtherFocusReason);
    delete holder->findChild<QWidget *>(QStringLiteral("proposal"));
    auto *receipt = new QWidget(holder);
    receipt->setFixedHeight(40);
    holder->layout()->addWidget(receipt);
    receipt->show();
    QTRY_COMPARE(holder->height(), 40);
    // The card's bottom was at 250 and its height 600, so its top was at -349. Were that top kept,
    // the receipt of 40 pixels would end at -310, out of sight.
    QTRY_VERIFY2(view.viewport()->rect().contains(at()), qPrintable(QString::number(at().top())));
    QCOMPARE(QApplication::focusWidget(), holder.data());
}

void TestChatWidgets::transcriptBuildsNearbyRowsOnIdle()
{
    constexpr int rowCount = 80;
    constexpr int viewHeight = 200;
    int builds = 0;
    TranscriptView view([&builds](int, QWidget *parent) { ++builds; return new FixedRow(parent); }, [](int, QWidget *) {});
    view.setInsets({});
    view.resize(400, viewHeight);
    view.show();
    QList<TranscriptView::Row> rows;
    // The estimate of 60 is below the real 100, so each row grows by 40 pixels when it is built
    // and the view has to make up for it.
    for (int i = 0; i < rowCount; ++i)
        rows.append({QString::number(i), 1, 60});
    const auto idleTurns = [] {
        for (int turn = 0; turn < 40; ++turn)
            QCoreApplication::processEvents();
    };
    const int overscan = TranscriptView::overscan;
    // Rows that may be in view by the estimates, where the band around it holds more than twice that.
    const int inViewAtMost = viewHeight / (60 + TranscriptView::rowGap) + 2;

    // The rows in view are there at once; the ones above them come on idle turns, up to the band.
    view.setRows(rows);
    // No event has been processed since the rows were set, so the rows in view must have been
    // built within that call.
    QVERIFY(rowsCover(view, rowCount, 0, viewHeight - 1));
    QVERIFY(builds <= inViewAtMost);
    idleTurns();
    QVERIFY(rowsCover(view, rowCount, -overscan, viewHeight - 1));
    // Built out of view and painted once already, so its first frame in view finds it drawn.
    QCOMPARE(static_cast<FixedRow *>(view.widgetFor(QStringLiteral("74")))->paints, 1);
    QVERIFY(!view.widgetFor(QStringLiteral("60"))); // beyond the band
    QCOMPARE(view.offsetFromBottom(), 0);            // still at the newest end

    // A jump far up: the rows it shows are built in that step, never a blank; the rows around
    // them follow on idle turns without moving the rows in view, and far rows stay unbuilt.
    QScrollBar *bar = view.verticalScrollBar();
    int buildsBefore = builds;
    bar->setValue(bar->value() - 4000);
    QVERIFY(rowsCover(view, rowCount, 0, viewHeight - 1));
    // Only rows for the new place are built in this step; building the ones jumped over would make
    // a long jump slow.
    QVERIFY(builds - buildsBefore <= inViewAtMost);
    // The topmost built row serves as a marker: rows soon to be built above it would push it down
    // if the scroll position were not corrected.
    QWidget *first = nullptr;
    for (int i = 0; i < rowCount && !first; ++i)
        first = view.widgetFor(QString::number(i));
    const QRect firstGeometry = first->geometry();
    buildsBefore = builds;
    idleTurns();
    QVERIFY(builds - buildsBefore > inViewAtMost);
    // Rows built above grow by 40 pixels each, yet the marker stays on the same pixels, so a
    // reader sees no jump.
    QCOMPARE(first->geometry(), firstGeometry);
    QVERIFY(rowsCover(view, rowCount, -overscan, viewHeight + overscan));
    // The real row height counts here, over the view and a band on either side, with three to
    // spare for rows cut by the edges. Rows beyond that have to be let go.
    QVERIFY(view.realisedCount() <= (viewHeight + 2 * overscan) / (100 + TranscriptView::rowGap) + 3);
    QVERIFY(!view.widgetFor(QStringLiteral("0")));
    QVERIFY(!view.widgetFor(QString::number(rowCount - 1)));
    const int settled = builds;
    idleTurns();
    QCOMPARE(builds, settled); // the band is full: idle turns build nothing more
}

void TestChatWidgets::composerButtonsShowTheFocusRing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("text button") << QStringLiteral("text");
    QTest::newRow("usage label") << QStringLiteral("label");
    QTest::newRow("send") << QStringLiteral("send");
    QTest::newRow("a card's Approve") << QStringLiteral("ink");
    QTest::newRow("a card's Reject") << QStringLiteral("quiet");
}

// Tab reaches the composer's buttons and an action card's: each shows the kit's ring (the theme's
// primary colour on its edge) while it has the keyboard, and not without it.
void TestChatWidgets::composerButtonsShowTheFocusRing()
{
    QFETCH(QString, kind);
    QWidget window;
    // Made first, so it comes ahead of the button in the tab order and one Tab leads from it to
    // the button.
    auto *before = new QPushButton(QStringLiteral("before"), &window);
    QAbstractButton *button = nullptr;
    if (kind == QLatin1String("send")) {
        button = new SendButton(&window);
    } else if (kind == QLatin1String("ink")) {
        button = new AgentInkButton(QStringLiteral("Approve"), [] {}, &window);
    } else if (kind == QLatin1String("quiet")) {
        button = new AgentQuietButton(QStringLiteral("Reject"), [] {}, false, &window);
    } else {
        auto *text = new ComposerTextButton(QStringLiteral("All accounts"), &window);
        text->setOnTap([] {});
        // The usage label is the same text button with a widget in place of its text, so the ring
        // has to show around that form as well.
        if (kind == QLatin1String("label"))
            text->setLabelWidget(new QLabel(QStringLiteral("100%")));
        button = text;
    }
    button->setFocusPolicy(Qt::TabFocus);
    button->move(0, 40);
    // At least 40 by 24, so that the pixel sampled below lies on the button's edge and not in its
    // text.
    button->resize(button->sizeHint().expandedTo(QSize(40, 24)));
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Samples one pixel in from the left edge at half height, away from rounded corners.
    const auto edge = [button] { return button->grab().toImage().pixelColor(1, button->height() / 2); };
    const QColor ring = AppTheme::of(button).scheme.primary;
    const auto near = [&ring](const QColor &c) {
        // The differences of the three channels are added up, and less than 60 in all counts as
        // the ring's colour, since smoothing blends the edge a little.
        return qAbs(c.red() - ring.red()) + qAbs(c.green() - ring.green()) + qAbs(c.blue() - ring.blue()) < 60;
    };
    before->setFocus(Qt::TabFocusReason);
    QVERIFY2(!near(edge()), qPrintable(edge().name()));
    // A real Tab key is sent rather than calling setFocus on the button, so the focus arrives with
    // the reason a keyboard gives it.
    QTest::keyClick(before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button);
    QVERIFY2(near(edge()), qPrintable(edge().name()));
}

// Creates the QApplication that the widgets need and runs the slots. The generated meta-object
// code is included after it because the class with Q_OBJECT is defined in a source file and not in
// a header.
QTEST_MAIN(TestChatWidgets)
#include "test_chat_widgets.moc"
