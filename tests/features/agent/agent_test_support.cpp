/*
 * Builds an embedded workspace in a temporary directory and writes one assistant turn into it step
 * by step, so readers of the chat can be tested against each state of a turn. startTurn must come
 * first: it creates the message and keeps its id, and the other writers reach the message through
 * that id. Events, actions and research become documents in collections under the message, while
 * streamed text, the latest research id and the closing figures are fields of the message itself.
 */
#include "tests/features/agent/agent_test_support.h"

#include "cloud/embedded_workspace.h"
#include "server/functions/ai_usage_counters.h"

#include <QJsonDocument>

TestWorkspace::TestWorkspace()
{
    // The database and the accounts open the same path, and both must exist before fb, which is
    // built from references to them.
    db = cloud::openEmbeddedWorkspace(dir.filePath(QStringLiteral("workspace")), server::workspaceOpenOptions());
    auth = std::make_unique<cloud::EmbeddedAuth>(dir.filePath(QStringLiteral("workspace")));
    fb = std::make_unique<FirebaseServices>(*auth, *db, functions);
}

// Members go in reverse order of declaration: fb before the auth and db it was built on, and the
// temporary directory last, once nothing above it is still open.
TestWorkspace::~TestWorkspace() = default;

// The reference is rebuilt from m_messageId on each call, so a second startTurn points the later
// writes at the new message.
cloud::DocumentReference AgentTurnFixture::message() const
{
    return m_db.collection(QStringLiteral("projects/%1/chats/%2/messages").arg(m_projectId, m_chatId)).doc(m_messageId);
}

QString AgentTurnFixture::startTurn(const QString &liveText)
{
    // doc() without an argument picks a fresh id before anything is written, so m_messageId is
    // already set when the write below becomes visible.
    const cloud::DocumentReference ref =
        m_db.collection(QStringLiteral("projects/%1/chats/%2/messages").arg(m_projectId, m_chatId)).doc();
    m_messageId = ref.id();
    ref.setNow({
        {QStringLiteral("role"), QStringLiteral("assistant")},
        {QStringLiteral("status"), QStringLiteral("running")},
        {QStringLiteral("content"), QString()},
        {QStringLiteral("liveText"), liveText},
        {QStringLiteral("liveUsage"), QVariantMap{{QStringLiteral("inputTokens"), 0}, {QStringLiteral("outputTokens"), 0},
                                                  {QStringLiteral("rounds"), 0}}},
        {QStringLiteral("timestamp"), cloud::FieldValue::serverTimestamp()},
    });
    return m_messageId;
}

void AgentTurnFixture::streamText(const QString &liveText, qint64 inputTokens, qint64 outputTokens)
{
    // Values replace the earlier ones and are not added up: calls with 100 and then 150 input
    // tokens leave 150, so pass running totals and the full text so far.
    message().updateNow(QVariantMap{
        {QStringLiteral("liveText"), liveText},
        {QStringLiteral("liveUsage"), QVariantMap{{QStringLiteral("inputTokens"), inputTokens},
                                                  {QStringLiteral("outputTokens"), outputTokens},
                                                  {QStringLiteral("rounds"), 1}}},
    });
}

void AgentTurnFixture::addEvent(const QString &label, const QString &status, int seq, const QString &platform,
                                const QString &kind)
{
    QVariantMap data{{QStringLiteral("label"), label}, {QStringLiteral("status"), status},
                     {QStringLiteral("seq"), seq}, {QStringLiteral("kind"), kind},
                     {QStringLiteral("detail"), QVariantList{}}, {QStringLiteral("durationMs"), 1200}};
    // Without a platform the field is absent, not an empty string.
    if (!platform.isEmpty())
        data.insert(QStringLiteral("platform"), platform);
    message().collection(QStringLiteral("events")).addNow(data);
}

QString AgentTurnFixture::addAction(const QString &tool, const QString &platform, const QVariantMap &args,
                                    qint64 createdAtMs)
{
    // Title, diff and confidence are the same for each action; createdAt comes from the caller, so
    // a test can fix the order of proposals.
    const cloud::DocumentReference ref = message().collection(QStringLiteral("actions")).addNow({
        {QStringLiteral("tool"), tool},
        {QStringLiteral("platform"), platform},
        {QStringLiteral("title"), QStringLiteral("Raise the daily budget")},
        {QStringLiteral("lifecycle"), QStringLiteral("awaiting_approval")},
        {QStringLiteral("diff"), QVariantList{QVariantMap{{QStringLiteral("label"), QStringLiteral("Daily budget")},
                                                          {QStringLiteral("value"), QStringLiteral("€80.00")},
                                                          {QStringLiteral("isAddition"), true}}}},
        {QStringLiteral("args"), args},
        {QStringLiteral("confidenceLabel"), QStringLiteral("High confidence")},
        {QStringLiteral("createdAt"), QVariant::fromValue(cloud::Timestamp::fromMillis(createdAtMs))},
    });
    return ref.id();
}

void AgentTurnFixture::setActionLifecycle(const QString &actionId, const QString &lifecycle)
{
    message().collection(QStringLiteral("actions")).doc(actionId).updateNow(QVariantMap{
        {QStringLiteral("lifecycle"), lifecycle},
        {QStringLiteral("decidedAt"), cloud::FieldValue::serverTimestamp()},
    });
}

QString AgentTurnFixture::addResearch(const QString &platform, const QString &category, const QVariantList &results)
{
    const cloud::DocumentReference ref = message().collection(QStringLiteral("research")).addNow({
        {QStringLiteral("platform"), platform}, {QStringLiteral("category"), category},
        {QStringLiteral("query"), QStringLiteral("trail running")}, {QStringLiteral("results"), results},
    });
    // Written after the research document, so the id on the message names one that exists; a later
    // call moves it on and keeps the older documents.
    message().updateNow(QVariantMap{{QStringLiteral("latestResearchId"), ref.id()}});
    return ref.id();
}

void AgentTurnFixture::finish(const QString &status, const QString &content, const QVariantMap &visualPayload)
{
    // The payload is stored as JSON text in a one-item list; an empty map still gives one visual,
    // "{}".
    const QString json = QString::fromUtf8(QJsonDocument::fromVariant(visualPayload).toJson(QJsonDocument::Compact));
    // The final text goes into both content and liveText, while liveUsage keeps its last streamed
    // values; the closing usage is fixed and independent of them.
    message().updateNow(QVariantMap{
        {QStringLiteral("status"), status},
        {QStringLiteral("content"), content},
        {QStringLiteral("liveText"), content},
        {QStringLiteral("visuals"), QVariantList{QVariantMap{{QStringLiteral("json"), json}}}},
        {QStringLiteral("inputTokens"), 1200},
        {QStringLiteral("outputTokens"), 340},
        {QStringLiteral("cacheReadTokens"), 800},
        {QStringLiteral("cacheWriteTokens"), 0},
        {QStringLiteral("durationMs"), 9100},
        {QStringLiteral("costUsd"), 0.012},
    });
}
