/*
 * Writes demo chats whose assistant replies carry chart payloads, taking the charts from the
 * shared test fixtures and putting them under a project's chats in Firestore. The general path
 * creates a chat and hands its id to the reply writer, which can also append to a chat that
 * already exists. The head-to-head path builds its own single-chart exchange and changes one
 * entity's name first. Timestamps are set back from the present so that chat, question and answer
 * fall in that order.
 */
#include "tools/seed/seed_charts.h"

#include "tests/features/agent/chart_fixtures.h"

#include "cloud/firestore.h"
#include "cloud/timestamp.h"

#include <QDateTime>
#include <QJsonDocument>

namespace {

// Wraps the time as a Timestamp inside a QVariant; putting the bare milliseconds in the map would
// store a plain integer instead.
QVariant at(qint64 ms) { return QVariant::fromValue(cloud::Timestamp::fromMillis(ms)); }

} // namespace

QString seedChartReply(cloud::Firestore &db, const QString &projectId, const QString &chatId, const QDateTime &answeredAt,
                       int rankingRows)
{
    // An invalid time, such as the header's default, means 30 s ago, which puts the question 60 s
    // ago.
    const qint64 answered = answeredAt.isValid() ? answeredAt.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch() - 30'000;
    // The two-argument arg() fills both places in one pass, so a percent sign in the project id
    // can't be taken for a placeholder.
    const cloud::CollectionReference messages =
        db.collection(QStringLiteral("projects/%1/chats/%2/messages").arg(projectId, chatId));
    messages.doc().setNow({{QStringLiteral("role"), QStringLiteral("user")},
                           {QStringLiteral("content"), QStringLiteral("Show me how May went, with charts.")},
                           {QStringLiteral("timestamp"), at(answered - 30'000)}});
    QVariantList visuals;
    // Iterates by value because the ranking payload may be replaced below. A row count of 0 or
    // less keeps the fixture's own ranking.
    for (QVariantMap payload : chart_fixtures::all()) {
        if (rankingRows > 0 && payload.value(QStringLiteral("format")) == QLatin1String("ranking"))
            payload = chart_fixtures::longRanking(rankingRows);
        // The chart is stored as compact JSON text. Its id and format are read after any
        // replacement, so they agree with that text.
        visuals << QVariantMap{{QStringLiteral("json"), QString::fromUtf8(QJsonDocument::fromVariant(payload).toJson(QJsonDocument::Compact))},
                               {QStringLiteral("id"), payload.value(QStringLiteral("id"))},
                               {QStringLiteral("format"), payload.value(QStringLiteral("format"))}};
    }
    const cloud::DocumentReference reply = messages.doc();
    reply.setNow({{QStringLiteral("role"), QStringLiteral("assistant")},
                  {QStringLiteral("status"), QStringLiteral("complete")},
                  {QStringLiteral("content"), chart_fixtures::replyText()},
                  {QStringLiteral("visuals"), visuals},
                  {QStringLiteral("inputTokens"), 5200},
                  {QStringLiteral("outputTokens"), 910},
                  {QStringLiteral("timestamp"), at(answered)}});
    return reply.id();
}

QString seedChartConversation(cloud::Firestore &db, const QString &projectId, int rankingRows)
{
    const cloud::DocumentReference chat = db.collection(QStringLiteral("projects/%1/chats").arg(projectId)).doc();
    chat.setNow({{QStringLiteral("title"), QStringLiteral("Spend review")},
                 {QStringLiteral("createdAt"), at(QDateTime::currentMSecsSinceEpoch() - 120'000)}});
    // The empty date selects the 30 s default, so the question, 60 s ago, still follows the chat's
    // creation 120 s ago.
    seedChartReply(db, projectId, chat.id(), {}, rankingRows);
    return chat.id();
}

QString seedHeadToHeadConversation(cloud::Firestore &db, const QString &projectId, const QString &nameA)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const cloud::DocumentReference chat = db.collection(QStringLiteral("projects/%1/chats").arg(projectId)).doc();
    chat.setNow({{QStringLiteral("title"), QStringLiteral("Test results")}, {QStringLiteral("createdAt"), at(now - 60'000)}});
    const cloud::CollectionReference messages = chat.collection(QStringLiteral("messages"));
    messages.doc().setNow({{QStringLiteral("role"), QStringLiteral("user")},
                           {QStringLiteral("content"), QStringLiteral("Which prospecting campaign won the test?")},
                           {QStringLiteral("timestamp"), at(now - 50'000)}});
    QVariantMap payload = chart_fixtures::payload(QStringLiteral("head_to_head"));
    // toList() and toMap() return copies, so the renamed entity has to be put back into the list,
    // and the list into the payload. With no entities the payload stays as the fixture has it.
    QVariantList entities = payload.value(QStringLiteral("entities")).toList();
    if (!entities.isEmpty()) {
        QVariantMap a = entities.first().toMap();
        a.insert(QStringLiteral("name"), nameA);
        entities[0] = a;
        payload.insert(QStringLiteral("entities"), entities);
    }
    const QVariantList visuals{QVariantMap{{QStringLiteral("json"), QString::fromUtf8(QJsonDocument::fromVariant(payload).toJson(QJsonDocument::Compact))},
                                           {QStringLiteral("id"), payload.value(QStringLiteral("id"))},
                                           {QStringLiteral("format"), payload.value(QStringLiteral("format"))}}};
    // The marker in the text uses the same payload id as the visuals entry, which ties the two
    // together.
    messages.doc().setNow({{QStringLiteral("role"), QStringLiteral("assistant")},
                           {QStringLiteral("status"), QStringLiteral("complete")},
                           {QStringLiteral("content"), QStringLiteral("A won on click-through and cost per purchase.\n\n[[visual:%1]]")
                                                           .arg(payload.value(QStringLiteral("id")).toString())},
                           {QStringLiteral("visuals"), visuals},
                           {QStringLiteral("inputTokens"), 1800},
                           {QStringLiteral("outputTokens"), 240},
                           {QStringLiteral("timestamp"), at(now - 20'000)}});
    return chat.id();
}
