/*
 * Follows an agent turn through Firestore listeners below its message and sends the user's
 * decisions back, either as merge writes on that message or as server function calls. Listeners
 * turn a snapshot into a complete list before passing it on, so a handler receives the whole
 * current state and not a delta. Function calls go through the virtual callFunction(), and their
 * untyped replies are checked before use. Nothing is kept between calls but the Firebase
 * reference, which must outlive the service and its running tasks.
 */
#include "src/features/agent/services/agent_run_service.h"

#include "src/features/campaigns/models/campaign_fields.h"
#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"

#include <algorithm>

namespace {
// Read from a default CallableOptions, so the calls below follow the platform layer's default
// instead of a second number kept here.
const std::chrono::milliseconds kDefaultTimeout = CallableOptions{}.timeout;

QString statusOf(const QVariant &reply)
{
    // A reply that is not a map reads as an empty one, so a wrong shape and a missing status both
    // end as "unknown". The type is tested because toString() would also convert a number: a
    // status of 5 gives "unknown", not "5".
    const QVariant status = reply.toMap().value(QStringLiteral("status"));
    return status.metaType().id() == QMetaType::QString ? status.toString() : QStringLiteral("unknown");
}

// Keeps the snapshot's order, one element per document. An exception from read gives up the whole
// list, unlike the loaders at the end, which skip single documents.
template <typename T, typename Read>
QList<T> readAll(const cloud::QuerySnapshot &snapshot, Read read)
{
    QList<T> out;
    out.reserve(snapshot.size());
    for (const cloud::DocumentSnapshot &doc : snapshot.docs())
        out << read(doc);
    return out;
}
} // namespace

QVariantMap DraftAudienceApplyRequest::toMap() const
{
    // The rows are copied into a QVariantList because a QList<QVariantMap> put into a QVariant
    // would be a different type from the generic list of the payload.
    QVariantList rows;
    for (const QVariantMap &row : selected)
        rows << row;
    QVariantMap m{
        {QStringLiteral("projectId"), projectId},   {QStringLiteral("chatId"), chatId},
        {QStringLiteral("messageId"), messageId},   {QStringLiteral("mode"), mode},
        {QStringLiteral("platform"), platform},     {QStringLiteral("selected"), rows},
        {QStringLiteral("category"), category},     {QStringLiteral("keywordMode"), keywordMode},
    };
    // Only presence counts here, unlike in decideAction(): a name of "" is sent as an empty name,
    // while nullopt leaves the key out.
    auto put = [&](const char *key, const std::optional<QString> &value) {
        if (value)
            m.insert(QLatin1String(key), *value);
    };
    put("campaignId", campaignId);
    put("adSetId", adSetId);
    put("sourceAdSetId", sourceAdSetId);
    put("name", name);
    // Tests the optional, not the number, so a budget of 0.0 is sent too.
    if (budgetAmount)
        m.insert(QStringLiteral("budgetAmount"), *budgetAmount);
    put("location", location);
    return m;
}

cloud::DocumentReference AgentRunService::message(const QString &projectId, const QString &chatId,
                                                  const QString &messageId) const
{
    return m_fb.messages(projectId, chatId).doc(messageId);
}

cloud::CollectionReference AgentRunService::turnCollection(const QString &projectId, const QString &chatId,
                                                           const QString &messageId, const QString &name) const
{
    return message(projectId, chatId, messageId).collection(name);
}

cloud::ListenerRegistration AgentRunService::watchEvents(const QString &projectId, const QString &chatId,
                                                         const QString &messageId, Handler<QList<AgentEvent>> onData,
                                                         ErrorHandler onError)
{
    // The query does the sorting, and Firestore leaves documents without the ordering field out of
    // such a query, so an event lacking "seq" does not show up.
    return turnCollection(projectId, chatId, messageId, QStringLiteral("events"))
        .orderBy(QStringLiteral("seq"))
        .addSnapshotListener(
            [onData = std::move(onData)](const cloud::QuerySnapshot &s) { onData(readAll<AgentEvent>(s, &AgentEvent::fromDoc)); },
            std::move(onError));
}

cloud::ListenerRegistration AgentRunService::watchActions(const QString &projectId, const QString &chatId,
                                                          const QString &messageId, Handler<QList<AgentAction>> onData,
                                                          ErrorHandler onError)
{
    return turnCollection(projectId, chatId, messageId, QStringLiteral("actions"))
        .addSnapshotListener(
            [onData = std::move(onData)](const cloud::QuerySnapshot &s) {
                QList<AgentAction> actions = readAll<AgentAction>(s, &AgentAction::fromDoc);
                // Sorting after the read keeps actions that lack a time, which an orderBy on that
                // field would drop. The stable sort leaves equal times in snapshot order, so they
                // do not swap places between snapshots: times 300, 100, 100 become 100, 100, 300
                // with the two equal ones in their former order.
                std::stable_sort(actions.begin(), actions.end(),
                                 [](const AgentAction &a, const AgentAction &b) { return a.createdAtMs < b.createdAtMs; });
                onData(actions);
            },
            std::move(onError));
}

cloud::ListenerRegistration AgentRunService::watchResearch(const QString &projectId, const QString &chatId,
                                                           const QString &messageId,
                                                           Handler<QList<AudienceResearchArtifact>> onData,
                                                           ErrorHandler onError)
{
    return turnCollection(projectId, chatId, messageId, QStringLiteral("research"))
        .addSnapshotListener(
            [onData = std::move(onData)](const cloud::QuerySnapshot &s) {
                onData(readAll<AudienceResearchArtifact>(s, &AudienceResearchArtifact::fromDoc));
            },
            std::move(onError));
}

// The arguments are taken by value because the coroutine can suspend and outlast the caller's
// strings; references could dangle once it resumes. The same holds for the other tasks here.
QCoro::Task<QString> AgentRunService::decideAction(QString projectId, QString chatId, QString messageId, QString actionId,
                                                   bool approve, std::optional<QString> accountId,
                                                   std::optional<QString> pixelId, std::optional<QString> conversionKey)
{
    QVariantMap data{
        {QStringLiteral("projectId"), projectId}, {QStringLiteral("chatId"), chatId},
        {QStringLiteral("messageId"), messageId}, {QStringLiteral("actionId"), actionId},
        {QStringLiteral("decision"), approve ? QStringLiteral("approve") : QStringLiteral("reject")},
    };
    // Absent and empty choices are treated alike and left out, so an accountId of "" never reaches
    // the server as a value.
    auto put = [&](const char *key, const std::optional<QString> &value) {
        if (value && !value->isEmpty())
            data.insert(QLatin1String(key), *value);
    };
    put("accountId", accountId);
    put("pixelId", pixelId);
    put("conversionKey", conversionKey);
    const QVariant reply = co_await callFunction(QStringLiteral("executeAgentAction"), data, kDefaultTimeout);
    co_return statusOf(reply);
}

QCoro::Task<QString> AgentRunService::reviseAction(QString projectId, QString chatId, QString messageId, QString actionId,
                                                   QVariantMap edits)
{
    // The edits travel nested under their own key and are passed on as given; their keys are not
    // checked here.
    const QVariantMap data{{QStringLiteral("projectId"), projectId}, {QStringLiteral("chatId"), chatId},
                           {QStringLiteral("messageId"), messageId}, {QStringLiteral("actionId"), actionId},
                           {QStringLiteral("edits"), edits}};
    const QVariant reply = co_await callFunction(QStringLiteral("reviseAgentAction"), data, kDefaultTimeout);
    co_return statusOf(reply);
}

QCoro::Task<> AgentRunService::setFeedback(QString projectId, QString chatId, QString messageId, MessageFeedback feedback)
{
    const QVariantMap fields{{QStringLiteral("feedback"), feedback.toMap()}};
    // Without the merge option, set() would replace the whole message document with this single
    // field.
    co_await message(projectId, chatId, messageId).set(fields, cloud::SetOptions::mergeAll());
}

QCoro::Task<> AgentRunService::clearFeedback(QString projectId, QString chatId, QString messageId)
{
    // The delete marker removes the key itself instead of storing a null. Firestore accepts it in
    // set() only together with a merge.
    const QVariantMap fields{{QStringLiteral("feedback"), cloud::FieldValue::deleteField()}};
    co_await message(projectId, chatId, messageId).set(fields, cloud::SetOptions::mergeAll());
}

QCoro::Task<> AgentRunService::dismissResearch(QString projectId, QString chatId, QString messageId, QString researchId)
{
    // arrayUnion adds the id only if it is not in the array yet, so a repeated dismissal changes
    // nothing, and dismissals from two clients do not overwrite each other as writing back a whole
    // list could.
    const QVariantMap fields{{QStringLiteral("dismissedResearchIds"), cloud::FieldValue::arrayUnion({researchId})}};
    co_await message(projectId, chatId, messageId).set(fields, cloud::SetOptions::mergeAll());
}

QCoro::Task<QString> AgentRunService::draftAudienceApply(DraftAudienceApplyRequest request)
{
    const QVariant reply = co_await callFunction(QStringLiteral("draftAudienceApply"), request.toMap(), kDefaultTimeout);
    const QVariant actionId = reply.toMap().value(QStringLiteral("actionId"));
    // A missing or non-string id gives an empty string instead of an exception, so callers must
    // test for empty before using the result.
    co_return actionId.metaType().id() == QMetaType::QString ? actionId.toString() : QString();
}

QCoro::Task<QList<Campaign>> AgentRunService::loadCampaigns(QString projectId)
{
    // Without an orderBy the limit cuts in document id order, not by age. Skipped documents count
    // towards it: 200 read with 3 unreadable ones give 197 campaigns.
    const cloud::QuerySnapshot snapshot = co_await m_fb.campaigns(projectId).limit(200).get();
    QList<Campaign> campaigns;
    for (const cloud::DocumentSnapshot &doc : snapshot.docs()) {
        // The try sits inside the loop so that one unreadable document costs only itself. Other
        // exception types, and a failure of the get() above, still reach the caller.
        try {
            campaigns << Campaign::fromDoc(doc);
        } catch (const CampaignReadError &e) {
            qWarning().noquote() << "AgentRunService.loadCampaigns: skipped" << doc.id() << e.what();
        }
    }
    co_return campaigns;
}

QCoro::Task<QList<AdGroup>> AgentRunService::loadAdGroups(QString projectId, QString campaignId)
{
    // No limit here, so the result grows with the campaign's ad groups.
    const cloud::QuerySnapshot snapshot = co_await m_fb.adGroups(projectId, campaignId).get();
    QList<AdGroup> groups;
    for (const cloud::DocumentSnapshot &doc : snapshot.docs()) {
        try {
            groups << AdGroup::fromDoc(doc);
        } catch (const CampaignReadError &e) {
            qWarning().noquote() << "AgentRunService.loadAdGroups: skipped" << doc.id() << e.what();
        }
    }
    co_return groups;
}

QCoro::Task<QVariant> AgentRunService::callFunction(QString name, QVariantMap data, std::chrono::milliseconds timeout)
{
    CallableOptions options;
    options.timeout = timeout;
    const HttpCallable callable = m_fb.functions().httpsCallable(name, options);
    // Awaiting here, instead of handing the inner task on, keeps callable and data alive in this
    // coroutine's frame until the reply arrives.
    co_return co_await callable.call(data);
}
