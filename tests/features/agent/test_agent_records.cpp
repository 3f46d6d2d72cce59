/*
 * Pins down how the agent's stored documents are read into records, how records are written back,
 * and which texts and layouts are derived from them. Most tests feed a hand-built map to a fromMap
 * function and compare the resulting fields, with tables of rows wherever many inputs share one
 * check. A recurring theme is tolerance: absent or mistyped fields must give a fixed default, a
 * text form or an empty optional, and must not throw. The last group checks the wording shown when
 * a call fails.
 */
#include "src/features/agent/models/action_failure.h"
#include "src/features/agent/models/agent_action.h"
#include "src/features/agent/models/agent_event.h"
#include "src/features/agent/models/agent_visual.h"
#include "src/features/agent/models/ai_model.h"
#include "src/features/agent/models/audience_research.h"
#include "src/features/agent/models/chat.h"
#include "src/features/agent/models/message.h"

#include "cloud/cloud_error.h"
#include "cloud/field_value.h"
#include "src/core/firebase/server_function_error.h"
#include "cloud/timestamp.h"

#include <QJsonDocument>
#include <QTest>

// Lets an exception pointer travel through a test table column. The macro has to stand outside any
// namespace and before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(std::shared_ptr<std::exception>)

using Map = QVariantMap;
using List = QVariantList;

namespace {
// Gives the compact JSON text of a map, for records that store a payload as text and not as a
// nested map.
QString json(const Map &m) { return QString::fromUtf8(QJsonDocument::fromVariant(m).toJson(QJsonDocument::Compact)); }
// Holds a stored null. Such a variant is valid, unlike a default QVariant, so a field can be
// present yet null, which is a different case from a field left out.
QVariant null() { return QVariant::fromValue(nullptr); }
} // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data fills the
// table for the slot of the same name without the suffix, which then runs once per row, so both
// names must change together.
class TestAgentRecords : public QObject {
    Q_OBJECT
private slots:
    // Chats
    void emptyChat();
    void chatTimestampForms_data();
    void chatTimestampForms();
    void chatMistypedFields();
    void chatWrite();
    void isUnnamed_data();
    void isUnnamed();
    void railStatus_data();
    void railStatus();

    // Messages
    void messageRoleAndStatus_data();
    void messageRoleAndStatus();
    void latestResearchId_data();
    void latestResearchId();
    void usage();
    void feedback();
    void knowledge();
    void messageWrite();
    void streamingText_data();
    void streamingText();

    // Actions
    void emptyAction();
    void failureNotices_data();
    void failureNotices();
    void actionLifecycle_data();
    void actionLifecycle();
    void actionLists();
    void actionArgs();
    void actionMistypedFields();
    void actionLabels();
    void currencySymbol_data();
    void currencySymbol();
    void editableFields_data();
    void editableFields();

    // Events, visuals, research, models
    void events();
    void durationLabel_data();
    void durationLabel();
    void visualsList();
    void visualAccessors();
    void visualLayout_data();
    void visualLayout();
    void researchRows();
    void metricLabel_data();
    void metricLabel();
    void models();
};

// An empty document must still give a usable chat: a title to show, empty collections, and the
// moment of reading as its creation time.
void TestAgentRecords::emptyChat()
{
    // Taken before the read so that the fallback time can be bracketed; the second of slack below
    // tolerates a creation time slightly earlier than this reading.
    const QDateTime before = QDateTime::currentDateTime();
    const Chat c = Chat::fromMap(QStringLiteral("c1"), {});
    QCOMPARE(c.id, QStringLiteral("c1"));
    QCOMPARE(c.title, QStringLiteral("Untitled conversation"));
    QVERIFY(c.createdAt >= before.addSecs(-1) && c.createdAt <= QDateTime::currentDateTime());
    QVERIFY(c.pinnedBy.isEmpty());
    QVERIFY(c.readBy.isEmpty());
    QVERIFY(c.platforms.isEmpty());
}

// Each row stores the same instant in a different form, so one expected value serves the whole
// table. The 123 milliseconds are there to catch a form that loses the fraction of a second.
void TestAgentRecords::chatTimestampForms_data()
{
    QTest::addColumn<QVariant>("stored");
    const qint64 ms = 1765720800123; // 2025-12-14T14:00:00.123Z
    QTest::newRow("database timestamp") << QVariant::fromValue(cloud::Timestamp::fromMillis(ms));
    QTest::newRow("epoch ms integer") << QVariant(qlonglong(ms));
    // A double holds this number exactly, since it is far below 2 to the power 53, so the
    // comparison can demand equality to the millisecond.
    QTest::newRow("epoch ms real") << QVariant(double(ms));
    QTest::newRow("iso text") << QVariant(QStringLiteral("2025-12-14T14:00:00.123Z"));
    QTest::newRow("date-time") << QVariant(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
}

void TestAgentRecords::chatTimestampForms()
{
    QFETCH(QVariant, stored);
    const Chat c = Chat::fromMap(QStringLiteral("c"), {{QStringLiteral("createdAt"), stored}});
    QCOMPARE(c.createdAt.toMSecsSinceEpoch(), 1765720800123);
    // The instant alone is not enough: the record must carry local time even when the stored form
    // was UTC, as in the last two rows.
    QCOMPARE(c.createdAt.timeSpec(), Qt::LocalTime);
}

void TestAgentRecords::chatMistypedFields()
{
    // Odd values read as absent (or their text form); nothing throws.
    const QDateTime before = QDateTime::currentDateTime();
    // Covers a wrong kind at field level and inside collections: a number as title, text that is
    // no date, text where a list or map belongs, a null among the read marks, and a map and a
    // number among the platforms.
    const Chat c = Chat::fromMap(QStringLiteral("c"), {
        {QStringLiteral("title"), 42},
        {QStringLiteral("createdAt"), QStringLiteral("yesterday")},
        {QStringLiteral("pinnedBy"), QStringLiteral("u1")},
        {QStringLiteral("readBy"), Map{{QStringLiteral("u1"), null()}, {QStringLiteral("u2"), QStringLiteral("m9")}}},
        {QStringLiteral("platforms"), List{QStringLiteral("meta"), Map{}, 7}},
    });
    QCOMPARE(c.title, QStringLiteral("42"));
    QVERIFY(c.createdAt >= before.addSecs(-1));
    QVERIFY(c.pinnedBy.isEmpty());
    // The default "absent" separates two cases. If the null entry had been dropped, value() would
    // return "absent"; getting an empty string shows that u1 keeps an entry with an empty mark.
    // railStatus relies on that difference, as no entry reads as idle and an empty one as unread.
    QCOMPARE(c.readBy.value(QStringLiteral("u1"), QStringLiteral("absent")), QString());
    QCOMPARE(c.readBy.value(QStringLiteral("u2")), QStringLiteral("m9"));
    // The map has no text form and is dropped, while the number 7 is kept as "7".
    QCOMPARE(c.platforms, (QStringList{QStringLiteral("meta"), QStringLiteral("7")}));
}

// Writing is narrower than reading. Although pinnedBy is set, the written map holds only the title
// and creation time, so saving through toMap does not carry pins or read marks along.
void TestAgentRecords::chatWrite()
{
    Chat c;
    c.title = QStringLiteral("New conversation");
    c.createdAt = QDateTime::fromMSecsSinceEpoch(1765720800123);
    c.pinnedBy = {QStringLiteral("u1")};
    const Map m = c.toMap();
    // QVariantMap keeps its keys sorted, so this comparison checks the exact set of fields without
    // depending on the order in which they were inserted.
    QCOMPARE(m.keys(), (QStringList{QStringLiteral("createdAt"), QStringLiteral("title")}));
    QCOMPARE(m.value(QStringLiteral("createdAt")).value<cloud::Timestamp>().toMillis(), 1765720800123);
    // Reading back what was written must give the same instant, which ties the timestamp form
    // chosen by toMap to one that fromMap accepts.
    QCOMPARE(Chat::fromMap(QStringLiteral("x"), m).createdAt, c.createdAt);
}

// Placeholder titles count as unnamed whatever their case and surrounding blanks, but the whole
// title must match: "New conversation 2" is a name, although it starts with a placeholder.
void TestAgentRecords::isUnnamed_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("unnamed");
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("new, odd case and blanks") << QStringLiteral("  nEW Conversation ") << true;
    QTest::newRow("untitled") << QStringLiteral("Untitled conversation") << true;
    QTest::newRow("something added") << QStringLiteral("New conversation 2") << false;
    QTest::newRow("named") << QStringLiteral("Budget review") << false;
}

void TestAgentRecords::isUnnamed()
{
    QFETCH(QString, title);
    QFETCH(bool, unnamed);
    Chat c;
    c.title = title;
    QCOMPARE(c.isUnnamed(), unnamed);
}

// In each row the newest message is m1, and readEntry is the read mark stored for u1. Work in
// progress and pending approval take precedence over the marks; after that, unread needs an
// assistant message, a signed-in user and an existing mark that differs from m1.
void TestAgentRecords::railStatus_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QVariant>("readEntry"); // invalid: no entry for the user
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("expected");
    const QVariant none;
    const QString u = QStringLiteral("u1");
    // The mark already equals m1, which would mean read for a finished reply, so this row shows
    // that running is decided first.
    QTest::newRow("running even when read") << "assistant" << "running" << QVariant(QStringLiteral("m1")) << u << int(ChatRailStatus::running);
    QTest::newRow("awaiting approval") << "assistant" << "awaiting_approval" << none << u << int(ChatRailStatus::approval);
    // The mark is empty and so differs from m1, yet the user's own message must not make the chat
    // unread.
    QTest::newRow("own message newest") << "user" << "complete" << QVariant(QString()) << u << int(ChatRailStatus::idle);
    // No entry means that the user has not opened this chat, and it stays idle. Compare the failed
    // reply below, where an entry exists but is empty and the chat is unread.
    QTest::newRow("never opened") << "assistant" << "complete" << none << u << int(ChatRailStatus::idle);
    QTest::newRow("older mark") << "assistant" << "complete" << QVariant(QStringLiteral("m0")) << u << int(ChatRailStatus::unread);
    QTest::newRow("failed reply unread") << "assistant" << "failed" << QVariant(QString()) << u << int(ChatRailStatus::unread);
    QTest::newRow("read") << "assistant" << "complete" << QVariant(QStringLiteral("m1")) << u << int(ChatRailStatus::idle);
    // The chat does hold a mark for u1, but with an empty user there is nobody to whom it could
    // apply, so the result is idle.
    QTest::newRow("nobody signed in") << "assistant" << "complete" << QVariant(QStringLiteral("m0")) << QString() << int(ChatRailStatus::idle);
}

void TestAgentRecords::railStatus()
{
    QFETCH(QString, role);
    QFETCH(QString, status);
    QFETCH(QVariant, readEntry);
    QFETCH(QString, user);
    QFETCH(int, expected);
    Chat chat;
    // An invalid variant leaves the map without an entry. QVariant(QString()) is valid and inserts
    // an empty mark, so the two kinds of row stay distinct.
    if (readEntry.isValid())
        chat.readBy.insert(QStringLiteral("u1"), readEntry.toString());
    const Message m = Message::fromMap(QStringLiteral("m1"), {{QStringLiteral("role"), role}, {QStringLiteral("status"), status}});
    QCOMPARE(int(ChatActivity::fromMessage(m).statusFor(chat, user)), expected);
    // Checked for every row: an activity not built from a message is idle, whatever marks the chat
    // holds and whoever is signed in.
    QCOMPARE(int(ChatActivity{}.statusFor(chat, user)), int(ChatRailStatus::idle));
}

// Only exact stored ids are recognised. Any other role reads as assistant and any other status as
// complete, so an unknown status does not leave a message looking busy.
void TestAgentRecords::messageRoleAndStatus_data()
{
    QTest::addColumn<QVariant>("role");
    QTest::addColumn<QVariant>("status");
    QTest::addColumn<int>("expectedRole");
    QTest::addColumn<int>("expectedStatus");
    QTest::newRow("user complete") << QVariant(QStringLiteral("user")) << QVariant(QStringLiteral("complete")) << int(MessageRole::user) << int(MessageStatus::complete);
    QTest::newRow("other role") << QVariant(QStringLiteral("system")) << QVariant(QStringLiteral("running")) << int(MessageRole::assistant) << int(MessageStatus::running);
    QTest::newRow("absent") << QVariant() << QVariant() << int(MessageRole::assistant) << int(MessageStatus::complete);
    QTest::newRow("awaiting wire id") << QVariant(QStringLiteral("assistant")) << QVariant(QStringLiteral("awaiting_approval")) << int(MessageRole::assistant) << int(MessageStatus::awaitingApproval);
    // The stored id is awaiting_approval. The enumerator's spelling is treated like any unknown
    // text, so renaming the enumerator must not change what is accepted from storage.
    QTest::newRow("enum name is no wire id") << QVariant(QStringLiteral("assistant")) << QVariant(QStringLiteral("awaitingApproval")) << int(MessageRole::assistant) << int(MessageStatus::complete);
    QTest::newRow("mistyped") << QVariant(7) << QVariant(true) << int(MessageRole::assistant) << int(MessageStatus::complete);
    QTest::newRow("failed") << QVariant(QStringLiteral("assistant")) << QVariant(QStringLiteral("failed")) << int(MessageRole::assistant) << int(MessageStatus::failed);
    QTest::newRow("cancelled") << QVariant(QStringLiteral("assistant")) << QVariant(QStringLiteral("cancelled")) << int(MessageRole::assistant) << int(MessageStatus::cancelled);
}

void TestAgentRecords::messageRoleAndStatus()
{
    QFETCH(QVariant, role);
    QFETCH(QVariant, status);
    QFETCH(int, expectedRole);
    QFETCH(int, expectedStatus);
    Map data;
    // An invalid variant stands for a field that is left out, so the "absent" row reads a truly
    // empty map and not one holding invalid values.
    if (role.isValid()) data.insert(QStringLiteral("role"), role);
    if (status.isValid()) data.insert(QStringLiteral("status"), status);
    const Message m = Message::fromMap(QStringLiteral("m"), data);
    QCOMPARE(int(m.role), expectedRole);
    QCOMPARE(int(m.status), expectedStatus);
}

// The id may be stored directly or inside a latestResearch map. A non-empty direct id is taken as
// it is; an empty one gives way to the nested id, where the number 42 becomes the text "42".
void TestAgentRecords::latestResearchId_data()
{
    QTest::addColumn<Map>("data");
    QTest::addColumn<QVariant>("expected"); // invalid: absent
    QTest::newRow("direct") << Map{{QStringLiteral("latestResearchId"), QStringLiteral("r1")}} << QVariant(QStringLiteral("r1"));
    QTest::newRow("empty direct, numeric nested id") << Map{{QStringLiteral("latestResearchId"), QString()}, {QStringLiteral("latestResearch"), Map{{QStringLiteral("id"), 42}}}} << QVariant(QStringLiteral("42"));
    QTest::newRow("nested without id") << Map{{QStringLiteral("latestResearch"), Map{}}} << QVariant();
    // With no nested id to fall back on, the empty direct id is kept, so the result is present and
    // empty. The last row differs: with neither field stored, the optional has no value.
    QTest::newRow("empty direct only") << Map{{QStringLiteral("latestResearchId"), QString()}} << QVariant(QString());
    QTest::newRow("nothing") << Map{} << QVariant();
}

void TestAgentRecords::latestResearchId()
{
    QFETCH(Map, data);
    QFETCH(QVariant, expected);
    const Message m = Message::fromMap(QStringLiteral("m"), data);
    // Presence is compared first, because reading an optional without a value would be undefined.
    // QCOMPARE returns from the test on failure, so the dereference below is reached only when
    // both sides agree.
    QCOMPARE(m.latestResearchId.has_value(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(*m.latestResearchId, expected.toString());
}

// Usage exists only if at least one token count does; counts that are missing or not numbers are
// then filled with zero. Duration stays optional, so an unknown duration is not confused with
// zero.
void TestAgentRecords::usage()
{
    // One count is enough: 120 output tokens give a usage whose other counts are zero. The cost
    // field next to it has no place in the expected record.
    const Message onlyOutput = Message::fromMap(QStringLiteral("m"), {{QStringLiteral("outputTokens"), 120}, {QStringLiteral("costUsd"), 0.01}});
    QVERIFY(onlyOutput.usage);
    QCOMPARE(*onlyOutput.usage, (TurnUsage{0, 120, 0, 0, std::nullopt}));

    // A duration alone does not make a usage, and a count stored as null is treated as missing.
    const Message durationOnly = Message::fromMap(QStringLiteral("m"), {{QStringLiteral("durationMs"), 900}, {QStringLiteral("inputTokens"), null()}});
    QVERIFY(!durationOnly.usage);

    const Message full = Message::fromMap(QStringLiteral("m"), {
        {QStringLiteral("inputTokens"), 10.9}, {QStringLiteral("outputTokens"), QStringLiteral("lots")},
        {QStringLiteral("cacheReadTokens"), 3}, {QStringLiteral("durationMs"), 2500},
        {QStringLiteral("liveUsage"), Map{{QStringLiteral("inputTokens"), 4}, {QStringLiteral("rounds"), 2}}},
    });
    // Traces the map above: 10.9 is cut to 10 and not rounded to 11, the text "lots" becomes 0,
    // the cache count 3 is kept, the fourth count was not given, and the duration is 2500.
    QCOMPARE(*full.usage, (TurnUsage{10, 0, 3, 0, 2500}));
    // The live figures are read from their own map and do not mix with the final ones. Its rounds
    // entry is ignored, and the absent duration stays absent.
    QCOMPARE(*full.liveUsage, (TurnUsage{4, 0, 0, 0, std::nullopt}));

    QVERIFY(!Message::fromMap(QStringLiteral("m"), {{QStringLiteral("liveUsage"), 5}}).liveUsage);
}

// Feedback stands or falls with its rating: without a recognised one there is no feedback at all,
// while faulty categories or missing text only leave those parts empty.
void TestAgentRecords::feedback()
{
    QVERIFY(!MessageFeedback::fromMap(Map{{QStringLiteral("rating"), QStringLiteral("meh")}}));
    QVERIFY(!MessageFeedback::fromMap(QStringLiteral("up")));
    const auto f = MessageFeedback::fromMap(Map{{QStringLiteral("rating"), QStringLiteral("down")},
                                                {QStringLiteral("categories"), QStringLiteral("x")}});
    QVERIFY(f);
    QCOMPARE(f->rating, FeedbackRating::down);
    QVERIFY(f->categories.isEmpty());
    QCOMPARE(f->text, QString());

    MessageFeedback up{FeedbackRating::up, {QStringLiteral("accurate")}, QStringLiteral("Great")};
    const Map m = up.toMap();
    QCOMPARE(m.value(QStringLiteral("rating")).toString(), QStringLiteral("up"));
    QCOMPARE(m.value(QStringLiteral("categories")).toStringList(), QStringList{QStringLiteral("accurate")});
    QCOMPARE(m.value(QStringLiteral("text")).toString(), QStringLiteral("Great"));
    // The written time is not a value from the local clock but a marker that the store replaces
    // with its own time, so the test checks the kind of marker and not an instant.
    const cloud::FieldValue *at = cloud::FieldValue::from(m.value(QStringLiteral("at")));
    QVERIFY(at && at->kind() == cloud::FieldValue::Kind::ServerTimestamp);
}

// Covers both knowledge lists of a reply: the cards it drew on and the notes it offers to keep.
// Entries that are not maps are dropped from either list.
void TestAgentRecords::knowledge()
{
    const Message m = Message::fromMap(QStringLiteral("m"), {
        {QStringLiteral("knowledgeUsed"), Map{{QStringLiteral("cards"), List{Map{{QStringLiteral("title"), QStringLiteral("Brand voice")}}, 3}}}},
        {QStringLiteral("knowledgeSaved"), List{
            Map{{QStringLiteral("title"), QStringLiteral("   ")}},
            Map{{QStringLiteral("title"), QStringLiteral(" Peak in May ")}, {QStringLiteral("category"), QStringLiteral("seasonality")}},
            Map{{QStringLiteral("title"), QStringLiteral("Other")}, {QStringLiteral("category"), QStringLiteral("ad_hoc_note")}, {QStringLiteral("status"), QStringLiteral("accepted")}},
            QStringLiteral("junk"),
        }},
    });
    QVERIFY(m.knowledgeUsed);
    QCOMPARE(m.knowledgeUsed->cards.size(), 1);
    // No count was stored, so it comes from the cards that survived: two entries, of which the 3
    // is dropped, leave one.
    QCOMPARE(m.knowledgeUsed->count, 1);
    QCOMPARE(m.knowledgeUsed->cards[0].title, QStringLiteral("Brand voice"));
    // A stored count is believed even without any cards, so count and cards.size() may differ.
    QCOMPARE(KnowledgeUsedSnapshot::fromMap({{QStringLiteral("count"), 5}}).count, 5);

    // Of four entries, the one with a blank title and the plain text are dropped. The titles of
    // the rest are trimmed, and a missing status becomes "suggested".
    QCOMPARE(m.knowledgeSaved.size(), 2);
    QCOMPARE(m.knowledgeSaved[0].title, QStringLiteral("Peak in May"));
    QCOMPARE(m.knowledgeSaved[0].status, QStringLiteral("suggested"));
    QCOMPARE(m.knowledgeSaved[0].categoryLabel(), QStringLiteral("Seasonality"));
    QCOMPARE(m.knowledgeSaved[1].status, QStringLiteral("accepted"));
    // A category without a label of its own is shown with its underscores turned into blanks and
    // its case unchanged, whereas seasonality above has a capitalised label.
    QCOMPARE(m.knowledgeSaved[1].categoryLabel(), QStringLiteral("ad hoc note"));
    // A list where a map belongs gives no snapshot at all, not an empty one.
    QVERIFY(!Message::fromMap(QStringLiteral("m"), {{QStringLiteral("knowledgeUsed"), List{}}}).knowledgeUsed);
}

// Optional fields are written only when set. The first map must hold exactly four keys, and
// latestResearchId appears only after it has been assigned.
void TestAgentRecords::messageWrite()
{
    Message m;
    m.role = MessageRole::user;
    m.content = QStringLiteral("How did Meta do?");
    m.timestamp = QDateTime::fromMSecsSinceEpoch(1765720800123);
    // Taken before latestResearchId is set below, so the read-back at the end works on the plain
    // four-field form.
    Map w = m.toMap();
    QCOMPARE(w.keys(), (QStringList{QStringLiteral("content"), QStringLiteral("role"), QStringLiteral("status"), QStringLiteral("timestamp")}));
    QCOMPARE(w.value(QStringLiteral("role")).toString(), QStringLiteral("user"));
    QCOMPARE(w.value(QStringLiteral("status")).toString(), QStringLiteral("complete"));
    QCOMPARE(w.value(QStringLiteral("timestamp")).value<cloud::Timestamp>().toMillis(), 1765720800123);
    m.latestResearchId = QStringLiteral("r1");
    QCOMPARE(m.toMap().value(QStringLiteral("latestResearchId")).toString(), QStringLiteral("r1"));

    const Message back = Message::fromMap(QStringLiteral("m"), w);
    QCOMPARE(back.role, MessageRole::user);
    QCOMPARE(back.content, m.content);
    QCOMPARE(back.timestamp, m.timestamp);
    // Only a real boolean cancels. The text "true" is not converted, unlike fields such as the
    // title of a chat, where a number is taken as text.
    QVERIFY(!Message::fromMap(QStringLiteral("m"), {{QStringLiteral("cancelRequested"), QStringLiteral("true")}}).cancelRequested);
    QVERIFY(Message::fromMap(QStringLiteral("m"), {{QStringLiteral("cancelRequested"), true}}).cancelRequested);
}

// While a reply is still arriving, its text may contain whole visual markers or the beginning of
// one. Whole markers are cut out, an unfinished pair of brackets is cut off with everything after
// it, and the ends are trimmed.
void TestAgentRecords::streamingText_data()
{
    QTest::addColumn<QString>("live");
    QTest::addColumn<QString>("shown");
    // Only the marker goes: the blanks on either side both stay, hence the double blank in the
    // expected text.
    QTest::newRow("marker removed") << "Spend rose [[visual:trend_1]] sharply." << "Spend rose  sharply.";
    QTest::newRow("marker being written") << "Here it is [[vis" << "Here it is";
    QTest::newRow("open pair at end") << "Look [[" << "Look";
    // Closed brackets without the visual prefix are ordinary text and stay; only the trailing
    // blank is removed.
    QTest::newRow("closed non-marker stays") << "Keep [[this]] here " << "Keep [[this]] here";
    // Markers are matched by exact case here, while visualLayout recognises them in any case. The
    // difference is deliberate in the tables, so a shared pattern would break one of the two
    // tests.
    QTest::newRow("capital marker not removed") << "A [[VISUAL:x]]" << "A [[VISUAL:x]]";
    QTest::newRow("blank") << "   " << "";
}

void TestAgentRecords::streamingText()
{
    QFETCH(QString, live);
    QFETCH(QString, shown);
    QCOMPARE(Message::streamingText(live), shown);
}

// The defaults of an action built from an empty document. It waits for approval and therefore
// counts as open, and its times are 0, in contrast to a chat, whose missing creation time becomes
// the present.
void TestAgentRecords::emptyAction()
{
    const AgentAction a = AgentAction::fromMap(QStringLiteral("a1"), {});
    QCOMPARE(a.tool, QString());
    QCOMPARE(a.platform, QStringLiteral("platform"));
    QCOMPARE(a.platformLabel(), QStringLiteral("Platform"));
    QCOMPARE(a.title, QStringLiteral("Proposed change"));
    QCOMPARE(a.lifecycle, ActionLifecycle::awaitingApproval);
    QCOMPARE(a.confidenceLabel, QStringLiteral("Proposed"));
    QVERIFY(a.diff.isEmpty() && a.accountOptions.isEmpty() && a.warnings.isEmpty());
    QCOMPARE(a.createdAtMs, 0);
    QCOMPARE(a.decidedAtMs, 0);
    QVERIFY(a.isOpen());
}

// An action is open until it has completed, failed or been rejected. Unknown text and wrong kinds
// read as awaiting approval, so they are open as well.
void TestAgentRecords::actionLifecycle_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("open");
    QTest::newRow("queued") << QVariant(QStringLiteral("queued")) << int(ActionLifecycle::queued) << true;
    QTest::newRow("executing") << QVariant(QStringLiteral("executing")) << int(ActionLifecycle::executing) << true;
    QTest::newRow("completed") << QVariant(QStringLiteral("completed")) << int(ActionLifecycle::completed) << false;
    QTest::newRow("failed") << QVariant(QStringLiteral("failed")) << int(ActionLifecycle::failed) << false;
    QTest::newRow("rejected") << QVariant(QStringLiteral("rejected")) << int(ActionLifecycle::rejected) << false;
    QTest::newRow("unknown") << QVariant(QStringLiteral("paused")) << int(ActionLifecycle::awaitingApproval) << true;
    QTest::newRow("mistyped") << QVariant(3) << int(ActionLifecycle::awaitingApproval) << true;
}

void TestAgentRecords::actionLifecycle()
{
    QFETCH(QVariant, stored);
    QFETCH(int, expected);
    QFETCH(bool, open);
    const AgentAction a = AgentAction::fromMap(QStringLiteral("a"), {{QStringLiteral("lifecycle"), stored}});
    QCOMPARE(int(a.lifecycle), expected);
    QCOMPARE(a.isOpen(), open);
}

// Each list filters its own entries: an option needs a map with a non-empty id, and a diff line
// needs a map. One bad entry must not cost the others.
void TestAgentRecords::actionLists()
{
    const AgentAction a = AgentAction::fromMap(QStringLiteral("a"), {
        {QStringLiteral("warnings"), List{QStringLiteral("Check budget"), QString(), 3}},
        {QStringLiteral("result"), Map{{QStringLiteral("warnings"), List{QStringLiteral("Learning phase")}}}},
        {QStringLiteral("accountOptions"), List{Map{{QStringLiteral("accountId"), QString()}},
                                                Map{{QStringLiteral("accountId"), QStringLiteral("act_1")}, {QStringLiteral("accountName"), QStringLiteral("Main")}},
                                                QStringLiteral("act_2")}},
        {QStringLiteral("pixelOptions"), List{Map{{QStringLiteral("pixelId"), 77}}, Map{}}},
        {QStringLiteral("conversionOptions"), List{Map{{QStringLiteral("key"), QStringLiteral("purchase")}}, Map{{QStringLiteral("label"), QStringLiteral("No key")}}}},
        {QStringLiteral("diff"), List{Map{{QStringLiteral("label"), QStringLiteral("Budget")}, {QStringLiteral("value"), 50}, {QStringLiteral("isAddition"), true}}, 4}},
        {QStringLiteral("error"), Map{{QStringLiteral("reason"), QStringLiteral("Token expired")}}},
    });
    // The empty warning is dropped and the number 3 becomes text. Warnings from the result map
    // follow the action's own, so the order of the two sources matters.
    QCOMPARE(a.warnings, (QStringList{QStringLiteral("Check budget"), QStringLiteral("3"), QStringLiteral("Learning phase")}));
    // Of three entries only act_1 remains: the first has an empty id, and "act_2" is bare text and
    // not a map.
    QCOMPARE(a.accountOptions.size(), 1);
    QCOMPARE(a.accountOptions[0].accountName, QStringLiteral("Main"));
    QCOMPARE(a.pixelOptions.size(), 1);
    QCOMPARE(a.pixelOptions[0].pixelId, QStringLiteral("77"));
    QCOMPARE(a.conversionOptions.size(), 1);
    // The stored option has no label, so its key is shown instead. The other entry has a label but
    // no key and is dropped, since nothing could be sent back for it.
    QCOMPARE(a.conversionOptions[0].label, QStringLiteral("purchase"));
    QCOMPARE(a.diff.size(), 1);
    QCOMPARE(a.diff[0].value, QStringLiteral("50"));
    QVERIFY(a.diff[0].isAddition);
    // An error with only a reason is filled up with default texts for its platform, operation and
    // suggestion, so a notice built from it has no gaps.
    QVERIFY(a.error);
    QCOMPARE(a.error->platform, QStringLiteral("platform"));
    QCOMPARE(a.error->operation, QStringLiteral("Operation"));
    QCOMPARE(a.error->reason, QStringLiteral("Token expired"));
    QCOMPARE(a.error->suggestion, QStringLiteral("Try again in a moment."));
}

// The account and the budget may come from the tool's arguments. Conversions are lenient here: the
// number 12345 becomes text, and the padded text " 42.5 " becomes the number 42.5.
void TestAgentRecords::actionArgs()
{
    AgentAction a = AgentAction::fromMap(QStringLiteral("a"), {
        {QStringLiteral("args"), Map{{QStringLiteral("accountId"), 12345}, {QStringLiteral("budgetAmount"), QStringLiteral(" 42.5 ")},
                                     {QStringLiteral("name"), QStringLiteral("Spring")}}},
        {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp(1700000000, 123456789))},
        {QStringLiteral("decidedAt"), QStringLiteral("2023-11-14T22:13:21.500Z")},
        {QStringLiteral("reversible"), QStringLiteral("true")},
    });
    QCOMPARE(a.selectedAccountId, std::optional<QString>(QStringLiteral("12345")));
    QCOMPARE(a.budgetAmount, std::optional<double>(42.5));
    // The 123456789 nanoseconds are cut to 123 milliseconds and added to 1700000000 seconds.
    QCOMPARE(a.createdAtMs, 1700000000123);
    // The stored text is one and a half seconds after the instant 1700000000, hence 1700000001500.
    QCOMPARE(a.decidedAtMs, 1700000001500);
    // This tests for a missing value, not for false: the text "true" is not accepted as a boolean.
    // The second document stores a real false, and the optional then holds false.
    QVERIFY(!a.reversible);

    a = AgentAction::fromMap(QStringLiteral("a"), {
        {QStringLiteral("selectedAccountId"), QStringLiteral("act_9")},
        {QStringLiteral("args"), Map{{QStringLiteral("accountId"), QStringLiteral("act_1")}, {QStringLiteral("budgetAmount"), QStringLiteral("lots")}}},
        {QStringLiteral("reversible"), false},
    });
    // An account chosen on the action itself wins over the one in the arguments.
    QCOMPARE(a.selectedAccountId, std::optional<QString>(QStringLiteral("act_9")));
    QVERIFY(!a.budgetAmount);
    QCOMPARE(a.reversible, std::optional<bool>(false));
    QVERIFY(!AgentAction::fromMap(QStringLiteral("a"), {{QStringLiteral("args"), QStringLiteral("not a map")}}).selectedAccountId);
}

void TestAgentRecords::actionMistypedFields()
{
    // A document full of odd kinds still reads; nothing throws.
    const AgentAction a = AgentAction::fromMap(QStringLiteral("a"), {
        {QStringLiteral("tool"), List{}}, {QStringLiteral("title"), 12}, {QStringLiteral("platform"), Map{}},
        {QStringLiteral("createdAt"), Map{}}, {QStringLiteral("diff"), QStringLiteral("x")},
        {QStringLiteral("warnings"), 5}, {QStringLiteral("error"), QStringLiteral("boom")},
    });
    QCOMPARE(a.tool, QString());
    QCOMPARE(a.title, QStringLiteral("12"));
    QCOMPARE(a.platform, QStringLiteral("platform"));
    // A map is no date, so the time falls back to 0, just as if the field were missing.
    QCOMPARE(a.createdAtMs, 0);
    QVERIFY(a.diff.isEmpty() && a.warnings.isEmpty() && !a.error);
}

void TestAgentRecords::actionLabels()
{
    // Builds an action with just a platform and, if one is given, an explicit label. A variant
    // left at its default leaves the label field out of the document.
    auto label = [](const QString &platform, const QVariant &explicitLabel = {}) {
        Map m{{QStringLiteral("platform"), platform}};
        if (explicitLabel.isValid()) m.insert(QStringLiteral("platformLabel"), explicitLabel);
        return AgentAction::fromMap(QStringLiteral("a"), m).platformLabel();
    };
    QCOMPARE(label(QStringLiteral("meta")), QStringLiteral("Meta"));
    QCOMPARE(label(QStringLiteral("google")), QStringLiteral("Google Ads"));
    // A platform without a name of its own is shown with a capital first letter, and an empty one
    // falls back to the generic word.
    QCOMPARE(label(QStringLiteral("snapchat")), QStringLiteral("Snapchat"));
    QCOMPARE(label(QString()), QStringLiteral("Platform"));
    QCOMPARE(label(QStringLiteral("meta"), QStringLiteral("Facebook")), QStringLiteral("Facebook"));
    // An empty explicit label is treated as missing, so the name derived from the platform is used
    // and the text is never blank.
    QCOMPARE(label(QStringLiteral("meta"), QString()), QStringLiteral("Meta"));

    auto level = [](const QVariant &v) {
        Map m;
        if (v.isValid()) m.insert(QStringLiteral("entityLevel"), v);
        return AgentAction::fromMap(QStringLiteral("a"), m).entityLevelLabel();
    };
    QCOMPARE(level(QStringLiteral("ad_set")), QStringLiteral("Ad set"));
    QCOMPARE(level(QStringLiteral("ad")), QStringLiteral("Ad"));
    QCOMPARE(level(QStringLiteral("audience")), QStringLiteral("Audience"));
    QCOMPARE(level(QVariant()), QStringLiteral("Campaign"));
    QCOMPARE(level(QString()), QStringLiteral("Campaign"));
    // Unlike an unknown platform, an unknown entity level is shown exactly as stored, without a
    // capital. Only a missing or empty level becomes "Campaign".
    QCOMPARE(level(QStringLiteral("keyword")), QStringLiteral("keyword"));
}

// The symbol is taken from the start of the value in a diff line whose label mentions a budget, in
// any case. The first such line that yields a symbol decides.
void TestAgentRecords::currencySymbol_data()
{
    QTest::addColumn<List>("diff");
    QTest::addColumn<QString>("symbol");
    // The literals are decoded as UTF-8 because the euro and pound signs take more than one byte
    // there.
    auto line = [](const char *label, const char *value) {
        return QVariant(Map{{QStringLiteral("label"), QString::fromUtf8(label)}, {QStringLiteral("value"), QString::fromUtf8(value)}});
    };
    QTest::newRow("euro") << List{line("Name", "Spring"), line("Daily budget", " €50.00")} << QStringLiteral("€");
    // The first budget line starts with a digit and gives nothing, so the search moves on to the
    // second, whose value "$500" gives the dollar sign.
    QTest::newRow("digits first, next budget line") << List{line("Budget", "50 USD"), line("Lifetime Budget", "$500")} << QStringLiteral("$");
    QTest::newRow("non-budget lines ignored") << List{line("Cost", "£5")} << QString();
    QTest::newRow("none") << List{} << QString();
}

void TestAgentRecords::currencySymbol()
{
    QFETCH(List, diff);
    QFETCH(QString, symbol);
    QCOMPARE(AgentAction::fromMap(QStringLiteral("a"), {{QStringLiteral("diff"), diff}}).currencySymbol(), symbol);
}

// Two conditions must both hold for a field to be editable: the tool allows it and the arguments
// contain it. The order is fixed as name, budget, objective, and the comparison checks that order
// too.
void TestAgentRecords::editableFields_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<Map>("args");
    QTest::addColumn<QStringList>("fields");
    const Map all{{QStringLiteral("name"), QStringLiteral("N")}, {QStringLiteral("budgetAmount"), 10}, {QStringLiteral("objective"), QStringLiteral("sales")}};
    QTest::newRow("create campaign, objective only") << "marketing.createCampaign" << Map{{QStringLiteral("objective"), QStringLiteral("sales")}} << QStringList{QStringLiteral("objective")};
    QTest::newRow("create campaign, all") << "marketing.createCampaign" << all << QStringList{QStringLiteral("name"), QStringLiteral("budgetAmount"), QStringLiteral("objective")};
    // The arguments include an objective, but creating an ad set does not offer it for editing.
    QTest::newRow("create ad set") << "marketing.createAdSet" << all << QStringList{QStringLiteral("name"), QStringLiteral("budgetAmount")};
    QTest::newRow("update budget") << "marketing.updateBudget" << all << QStringList{QStringLiteral("budgetAmount")};
    QTest::newRow("ad set budget") << "marketing.updateAdSetBudget" << all << QStringList{QStringLiteral("budgetAmount")};
    // The tool allows a budget, yet the text "x" does not parse as a number, so there is nothing
    // to edit.
    QTest::newRow("budget not a number") << "marketing.updateBudget" << Map{{QStringLiteral("budgetAmount"), QStringLiteral("x")}} << QStringList{};
    QTest::newRow("pause") << "marketing.pauseCampaign" << all << QStringList{};
}

void TestAgentRecords::editableFields()
{
    QFETCH(QString, tool);
    QFETCH(Map, args);
    QFETCH(QStringList, fields);
    const AgentAction a = AgentAction::fromMap(QStringLiteral("a"), {{QStringLiteral("tool"), tool}, {QStringLiteral("args"), args}});
    QCOMPARE(a.editableFields(), fields);
    QCOMPARE(a.isCreateCampaign(), tool == QLatin1String("marketing.createCampaign"));
}

// Checks the defaults of an empty event first, then a filled one. Platform and duration stay
// absent when not stored, so they can be told apart from an empty name or a zero duration.
void TestAgentRecords::events()
{
    const AgentEvent plain = AgentEvent::fromMap(QStringLiteral("e"), {});
    QCOMPARE(plain.status, AgentEventStatus::ok);
    QCOMPARE(plain.label, QString());
    QVERIFY(!plain.platform && !plain.durationMs);
    const AgentEvent e = AgentEvent::fromMap(QStringLiteral("e"), {
        {QStringLiteral("label"), QStringLiteral("Reading Meta campaigns")}, {QStringLiteral("status"), QStringLiteral("warn")},
        {QStringLiteral("platform"), QStringLiteral("meta")}, {QStringLiteral("detail"), List{QStringLiteral("3 campaigns"), 4, Map{}}},
        {QStringLiteral("durationMs"), 1234.9},
    });
    QCOMPARE(e.status, AgentEventStatus::warn);
    // The number is turned into text and the map is dropped. Detail that is not a list, as tested
    // further down, gives an empty list and not a list of one.
    QCOMPARE(e.detail, (QStringList{QStringLiteral("3 campaigns"), QStringLiteral("4")}));
    QCOMPARE(e.durationMs, std::optional<qint64>(1234));
    QCOMPARE(AgentEvent::fromMap(QStringLiteral("e"), {{QStringLiteral("status"), QStringLiteral("error")}}).status, AgentEventStatus::error);
    QCOMPARE(AgentEvent::fromMap(QStringLiteral("e"), {{QStringLiteral("detail"), QStringLiteral("x")}}).detail, QStringList());
    QCOMPARE(agentEventKindFromString(QStringLiteral("tool_read")), AgentEventKind::toolRead);
    // As with message statuses, the enumerator's spelling is not a stored id; it falls back to
    // note, and so does a missing kind.
    QCOMPARE(agentEventKindFromString(QStringLiteral("toolRead")), AgentEventKind::note);
    QCOMPARE(agentEventKindFromString(std::nullopt), AgentEventKind::note);
}

// Durations below ten seconds show one decimal, longer ones whole seconds. Zero and negative
// values give an empty label, so nothing is shown for them.
void TestAgentRecords::durationLabel_data()
{
    QTest::addColumn<qlonglong>("ms");
    QTest::addColumn<QString>("label");
    QTest::newRow("4.2s") << 4200LL << "4.2s";
    QTest::newRow("12s") << 12345LL << "12s";
    // The form is chosen from the unrounded 9.96 seconds, which is below ten, so one decimal is
    // used and rounding then yields "10.0s" and not "10s".
    QTest::newRow("rounds to 10.0s") << 9960LL << "10.0s";
    // 4.25 has an exact binary form, so this really is a tie; formatting that rounds ties to the
    // even digit would give 4.2 instead.
    QTest::newRow("half away from zero") << 4250LL << "4.3s";
    QTest::newRow("zero") << 0LL << "";
    QTest::newRow("negative") << -5LL << "";
}

void TestAgentRecords::durationLabel()
{
    QFETCH(qlonglong, ms);
    QFETCH(QString, label);
    QCOMPARE(AgentEvent::durationLabel(std::optional<qint64>(ms)), label);
}

// A visual's payload is stored as JSON text inside an envelope map. Entries whose payload is not
// text, does not parse or is not an object are skipped, and the rest keep their order.
void TestAgentRecords::visualsList()
{
    const List visuals{
        Map{{QStringLiteral("json"), json({{QStringLiteral("id"), QStringLiteral("payload_id")}, {QStringLiteral("format"), QStringLiteral("trend")}})}},
        Map{{QStringLiteral("json"), Map{{QStringLiteral("id"), QStringLiteral("m")}}}},       // map, not text
        Map{{QStringLiteral("json"), QStringLiteral("{not json")}},
        Map{{QStringLiteral("json"), QStringLiteral("[1,2]")}},                                   // not a map
        QStringLiteral("junk"),
        Map{{QStringLiteral("id"), QStringLiteral("env")}, {QStringLiteral("format"), QStringLiteral("funnel")},
            {QStringLiteral("json"), json({{QStringLiteral("id"), QStringLiteral("inner")}})}},
        Map{{QStringLiteral("json"), QStringLiteral("{}")}},
    };
    const QList<AgentVisual> list = AgentVisual::listFrom(visuals);
    // Of the seven entries, the first and the last two survive.
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].id, QStringLiteral("payload_id"));
    QCOMPARE(list[0].format, QStringLiteral("trend"));
    // The envelope's id wins over the "inner" id of the payload. The first entry has no id on its
    // envelope, so its payload supplies it.
    QCOMPARE(list[1].id, QStringLiteral("env"));
    QCOMPARE(list[1].format, QStringLiteral("funnel"));
    // An empty object is still a valid payload. The visual is kept without an id, so no marker can
    // refer to it and a layout leaves it unplaced.
    QCOMPARE(list[2].id, QString());
    QVERIFY(AgentVisual::listFrom(QStringLiteral("x")).isEmpty());
}

// The accessors read the payload on demand, so each must cope with missing or mistyped parts
// itself: a prior that is text gives an empty label, and missing platforms give an empty list.
void TestAgentRecords::visualAccessors()
{
    AgentVisual v;
    v.json = {
        {QStringLiteral("title"), QStringLiteral("Spend")}, {QStringLiteral("notes"), List{QStringLiteral("a"), 2}},
        {QStringLiteral("window"), Map{{QStringLiteral("label"), QStringLiteral("Last 7 days")}}},
        {QStringLiteral("prior"), QStringLiteral("oops")},
        {QStringLiteral("table"), Map{{QStringLiteral("columns"), List{QStringLiteral("Day"), QStringLiteral("Spend")}},
                                      {QStringLiteral("rows"), List{List{QStringLiteral("Mon"), 3}, QStringLiteral("bad"), List{}}}}},
    };
    QCOMPARE(v.title(), std::optional<QString>(QStringLiteral("Spend")));
    QCOMPARE(v.notes(), (QStringList{QStringLiteral("a"), QStringLiteral("2")}));
    QCOMPARE(v.windowLabel(), QStringLiteral("Last 7 days"));
    QCOMPARE(v.priorLabel(), QString());
    QCOMPARE(v.tableColumns(), (QStringList{QStringLiteral("Day"), QStringLiteral("Spend")}));
    // Three rows are stored: the text "bad" is dropped, but the empty list is a row and stays,
    // which leaves two.
    QCOMPARE(v.tableRows().size(), 2);
    QVERIFY(v.platforms().isEmpty());

    const auto n = AgentVisual::nums(List{1.5, QStringLiteral("2"), QVariant()});
    // Values that are not numbers keep their place as empty optionals. Dropping them would shift
    // later values against the positions they belong to.
    QCOMPARE(n.size(), 3);
    QCOMPARE(n[0], std::optional<double>(1.5));
    QVERIFY(!n[1] && !n[2]);
    QVERIFY(AgentVisual::nums(5).isEmpty());
    QCOMPARE(AgentVisual::num(7), std::optional<double>(7));
    // Text is not parsed as a number here, in contrast to an action's budget amount, where " 42.5
    // " is accepted.
    QVERIFY(!AgentVisual::num(QStringLiteral("7")));
    QCOMPARE(AgentVisual::maps(List{Map{{QStringLiteral("a"), 1}}, 3}).size(), 1);
    QVERIFY(AgentVisual::map(List{}).isEmpty());
}

// A reply's text is cut at its markers into trimmed text blocks and visuals. Visuals that no
// marker names are reported as unplaced in their given order; blank stretches between markers
// produce no block.
void TestAgentRecords::visualLayout_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("visualIds");
    QTest::addColumn<QStringList>("blocks");   // "t:<text>" or "v:<id>"
    QTest::addColumn<QStringList>("unplaced");
    QTest::newRow("no markers") << "Just text " << QStringList{"a", "b"} << QStringList{"t:Just text"} << QStringList{"a", "b"};
    QTest::newRow("empty text") << "" << QStringList{"a"} << QStringList{} << QStringList{"a"};
    // The text decides the order, not the list: b comes before a because its marker stands first.
    QTest::newRow("placed in order") << "Intro [[visual:b]] middle [[visual:a]] end" << QStringList{"a", "b"}
                                     << QStringList{"t:Intro", "v:b", "t:middle", "v:a", "t:end"} << QStringList{};
    // The second marker for a places nothing, but it is still removed from the text.
    QTest::newRow("repeat placed once") << "[[visual:a]] x [[visual:a]]" << QStringList{"a"} << QStringList{"v:a", "t:x"} << QStringList{};
    QTest::newRow("blank between markers") << "[[visual:a]]   [[visual:b]]" << QStringList{"a", "b"} << QStringList{"v:a", "v:b"} << QStringList{};
    // A marker that names no visual disappears, yet it still splits the text into two blocks.
    QTest::newRow("unknown marker dropped") << "A [[visual:zz]] B" << QStringList{"a"} << QStringList{"t:A", "t:B"} << QStringList{"a"};
    // The word visual is matched in any case but the id is not, so the marker is removed while
    // visual a stays unplaced.
    QTest::newRow("capital marker, lower id") << "[[VISUAL:A]]" << QStringList{"a"} << QStringList{} << QStringList{"a"};
    QTest::newRow("capital marker, capital id") << "[[Visual:A]]" << QStringList{"A"} << QStringList{"v:A"} << QStringList{};
    QTest::newRow("id-less visual unplaced") << "[[visual:a]]" << QStringList{"a", ""} << QStringList{"v:a"} << QStringList{""};
}

void TestAgentRecords::visualLayout()
{
    QFETCH(QString, text);
    QFETCH(QStringList, visualIds);
    QFETCH(QStringList, blocks);
    QFETCH(QStringList, unplaced);
    QList<AgentVisual> visuals;
    for (const QString &id : visualIds)
        visuals << AgentVisual{id, QStringLiteral("trend"), {}};
    const VisualLayout layout = VisualLayout::of(text, visuals);
    QStringList gotBlocks;
    // Flattens the mixed blocks into prefixed texts so that a row can state them plainly. A block
    // holds either text or a visual; std::get throws if it ever holds something else.
    for (const auto &b : layout.blocks) {
        if (const QString *t = std::get_if<QString>(&b))
            gotBlocks << QStringLiteral("t:") + *t;
        else
            gotBlocks << QStringLiteral("v:") + std::get<AgentVisual>(b).id;
    }
    QStringList gotUnplaced;
    for (const AgentVisual &v : layout.unplaced)
        gotUnplaced << v.id;
    QCOMPARE(gotBlocks, blocks);
    QCOMPARE(gotUnplaced, unplaced);
}

// Research rows arrive with different fields depending on their source, so id and name are filled
// from whichever is present. The payload sent back when applying a row leaves out empty values.
void TestAgentRecords::researchRows()
{
    const AudienceResearchArtifact a = AudienceResearchArtifact::fromMap(QStringLiteral("r1"), {
        {QStringLiteral("platform"), QStringLiteral("meta")}, {QStringLiteral("query"), QStringLiteral("running")},
        {QStringLiteral("results"), List{Map{{QStringLiteral("urn"), QStringLiteral("urn:li:1")}}, 5,
                                          Map{{QStringLiteral("keyword"), QStringLiteral("trail shoes")}, {QStringLiteral("path"), QStringLiteral("Sports")},
                                              {QStringLiteral("type"), QString()}, {QStringLiteral("countryCode"), QStringLiteral("DE")}}}},
    });
    QCOMPARE(a.category, QStringLiteral("interests"));
    QVERIFY(!a.isLocationCategory());
    QCOMPARE(a.results.size(), 2);
    // A row with nothing but a urn uses it as both id and name.
    QCOMPARE(a.results[0].id, QStringLiteral("urn:li:1"));
    QCOMPARE(a.results[0].name, QStringLiteral("urn:li:1"));
    QCOMPARE(a.results[1].displayName(), QStringLiteral("trail shoes, Sports"));
    const Map payload = a.results[1].toApplyPayload();
    // The stored type is empty and so is left out; the path helps the display name but does not
    // appear in the payload.
    QCOMPARE(payload.keys(), (QStringList{QStringLiteral("countryCode"), QStringLiteral("id"), QStringLiteral("name")}));
    QCOMPARE(a.results[0].toApplyPayload().value(QStringLiteral("urn")).toString(), QStringLiteral("urn:li:1"));
    AudienceResearchRow emptyUrn = a.results[0];
    // Changed on a copy, so the same row shows both cases: with its urn the payload contains one,
    // and with an emptied urn the key is gone.
    emptyUrn.urn = QString();
    QVERIFY(!emptyUrn.toApplyPayload().contains(QStringLiteral("urn")));
    QVERIFY(AudienceResearchArtifact::fromMap(QStringLiteral("r"), {{QStringLiteral("category"), QStringLiteral("locations")}}).isLocationCategory());
    QVERIFY(!AudienceResearchRow::fromMap({{QStringLiteral("audienceSizeLower"), QStringLiteral("100")}}).audienceSizeLower);
}

// Audience size, monthly searches and yearly growth each have their own form. Thousands and
// millions are shortened to one decimal, so 1200 becomes 1.2K and 12000 becomes 12.0K, while 950
// stays whole.
void TestAgentRecords::metricLabel_data()
{
    QTest::addColumn<Map>("row");
    QTest::addColumn<QString>("label");
    QTest::newRow("range") << Map{{QStringLiteral("audienceSizeLower"), 1200}, {QStringLiteral("audienceSizeUpper"), 3400000}} << QStringLiteral("1.2K–3.4M");
    // With only one bound known, the label marks it as approximate instead of showing a half-open
    // range.
    QTest::newRow("upper only") << Map{{QStringLiteral("audienceSizeUpper"), 950}} << QStringLiteral("~950");
    QTest::newRow("lower only") << Map{{QStringLiteral("audienceSizeLower"), 2500.7}} << QStringLiteral("~2.5K");
    QTest::newRow("searches") << Map{{QStringLiteral("avgMonthlySearches"), 12000}} << QStringLiteral("12.0K/mo");
    QTest::newRow("negative growth") << Map{{QStringLiteral("pctGrowthYoy"), -12.4}} << QStringLiteral("-12% YoY");
    // Zero is a real measurement and gets a plus sign; it must not be mistaken for a missing
    // growth figure, which gives no label.
    QTest::newRow("zero growth") << Map{{QStringLiteral("pctGrowthYoy"), 0}} << QStringLiteral("+0% YoY");
    QTest::newRow("nothing") << Map{} << QString();
}

void TestAgentRecords::metricLabel()
{
    QFETCH(Map, row);
    QFETCH(QString, label);
    QCOMPARE(AudienceResearchRow::fromMap(row).metricLabel(), label);
}

// Pins the number of models and the position of two of them, so adding or reordering entries has
// to be matched here.
void TestAgentRecords::models()
{
    QCOMPARE(AiModel::values().size(), 4);
    QCOMPARE(AiModel::defaultModel().id, QStringLiteral("auto"));
    QCOMPARE(AiModel::values()[2].id, QStringLiteral("claude-sonnet-5"));
    QCOMPARE(AiModel::values()[3].costTier, 3);
}

// A notice reads the failure's message without its bracketed tag; only a decision that timed
// out reads as sent but not confirmed, any other call that timed out is a plain failure.
void TestAgentRecords::failureNotices_data()
{
    // The errors are held by pointer so that their real type survives the table. Storing
    // std::exception by value would slice off the code and message that the notices depend on.
    QTest::addColumn<std::shared_ptr<std::exception>>("error");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("decision");
    // Attaches a stack detail to every server error; none of the expected texts contains it, so a
    // notice that leaked it would fail.
    const auto server = [](const char *code, const char *message) -> std::shared_ptr<std::exception> {
        return std::make_shared<ServerFunctionError>(QString::fromUtf8(code), QString::fromUtf8(message),
                                                     QVariantMap{{QStringLiteral("stack"), QStringLiteral("at frame 1")}});
    };
    QTest::newRow("server refusal") << server("failed-precondition", "Needs the hosted service.")
                                    << "Needs the hosted service." << "Could not approve the change: Needs the hosted service.";
    QTest::newRow("time-out") << server("deadline-exceeded", "The request timed out.") << "The request timed out."
                              << action_failure::notConfirmedSentence();
    // Without a message, the code in brackets is the only hint left, and the store error with an
    // empty message further down is treated the same way.
    QTest::newRow("server without message") << server("internal", "") << "Something went wrong (internal)."
                                            << "Could not approve the change: Something went wrong (internal).";
    QTest::newRow("store refusal")
        << std::shared_ptr<std::exception>(std::make_shared<cloud::Error>(QStringLiteral("permission-denied"),
                                                                          QStringLiteral("Only an existing message can be marked.")))
        << "Only an existing message can be marked." << "Could not approve the change: Only an existing message can be marked.";
    QTest::newRow("store offline") << std::shared_ptr<std::exception>(std::make_shared<cloud::Error>(QStringLiteral("unavailable"), QString()))
                                   << "Something went wrong (unavailable)." << "Could not approve the change: Something went wrong (unavailable).";
    QTest::newRow("tagged text") << std::shared_ptr<std::exception>(std::make_shared<std::runtime_error>("[store/aborted] Try again."))
                                 << "Try again." << "Could not approve the change: Try again.";
    // A closing bracket at the very end has no message after it, so the text is kept whole instead
    // of being cut down to nothing.
    QTest::newRow("bracket at the end stays") << std::shared_ptr<std::exception>(std::make_shared<std::runtime_error>("Odd text]"))
                                              << "Odd text]" << "Could not approve the change: Odd text]";
}

void TestAgentRecords::failureNotices()
{
    QFETCH(std::shared_ptr<std::exception>, error);
    QFETCH(QString, message);
    QFETCH(QString, decision);
    // The error is passed as a reference to the base class, so telling server, store and other
    // errors apart is left to the called functions.
    QCOMPARE(action_failure::messageOf(*error, QStringLiteral("[test]")), message);
    QCOMPARE(action_failure::decisionNotice(*error, QStringLiteral("Could not approve the change: "), QStringLiteral("[test]")), decision);
}

// Runs the tests with a core application only, so no display is needed. The generated moc file is
// included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestAgentRecords)
#include "test_agent_records.moc"
