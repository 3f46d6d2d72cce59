/*
 * Follows a project's queue of agent actions and sends campaign requests to server functions. On
 * the watching side, four listeners fill one shared QueueWatch, whose parts are merged into a
 * single sorted list and delivered from the event loop. On the request side, each coroutine builds
 * a data map, awaits callFunction() and passes the reply to a static parser that settles what an
 * odd shape means. Platform checks, where a request has them, come before the call, so a refused
 * request never reaches the server.
 */
#include "src/features/campaigns/services/campaign_action_service.h"

#include "src/core/ads/ad_platform.h"
#include "src/core/firebase/firebase_services.h"
#include "src/core/firebase/http_functions_platform.h"
#include "src/core/firebase/server_function_error.h"

#include <QHash>
#include <QTimer>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

const QString kProjectId = QStringLiteral("projectId");
const QString kAccountId = QStringLiteral("accountId");

bool isMap(const QVariant &v) { return v.metaType().id() == QMetaType::QVariantMap; }

// Treats an invalid variant, a null one and one holding nullptr alike, so callers need a single
// test for a missing value.
bool isBlank(const QVariant &v)
{
    return !v.isValid() || v.isNull() || v.metaType().id() == QMetaType::Nullptr;
}

// The text form of a scalar reply value; empty for null and composites.
QString textOf(const QVariant &v)
{
    if (isBlank(v) || isMap(v) || v.metaType().id() == QMetaType::QVariantList)
        return {};
    // Whole numbers held as doubles go through qint64 to keep ids free of exponent notation:
    // 1.2e11 becomes 120000000000, while 1.5 falls through to toString().
    if (v.metaType().id() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
    }
    return v.toString();
}

// An absent value and an empty one both leave the key out, so the server does not receive an empty
// string as if it had been chosen.
void putOptional(QVariantMap &data, const QString &key, const std::optional<QString> &value)
{
    if (value && !value->isEmpty())
        data.insert(key, *value);
}

std::vector<AgentAction> readActions(const cloud::QuerySnapshot &snapshot)
{
    std::vector<AgentAction> out;
    out.reserve(size_t(snapshot.size()));
    for (const cloud::DocumentSnapshot &doc : snapshot.docs()) {
        try {
            out.push_back(AgentAction::fromDoc(doc));
        } catch (const std::exception &e) {
            // One unreadable action must not hide the others.
            qWarning().noquote() << "campaignActions: skipped" << doc.id() << e.what();
        }
    }
    return out;
}

// The queue is followed through four queries: the newest actions, and one per pending lifecycle
// (no order, no limit, so neither the decided actions nor a missing creation time can push a
// pending one out).
struct QueueWatch {
    static constexpr int kQueries = 4;
    // An unset part means its query has not answered yet, which differs from an answer with no
    // actions. emitQueue() holds back until none is unset.
    std::array<std::optional<QList<AgentAction>>, kQueries> parts;
    std::array<cloud::ListenerRegistration, kQueries> listeners;
    CampaignActionService::Handler<QList<AgentAction>> onData;
    CampaignActionService::ErrorHandler onError;
    // Cleared when the caller removes the registration; callbacks and timers that still run
    // afterwards check it and do nothing.
    bool alive = true;
    // True while a zero timer is pending, so several snapshots share one delivery.
    bool emitQueued = false;
    // Set by the first query error and not reset: from then on the watch delivers neither data nor
    // further errors.
    bool failed = false;
};

void emitQueue(const std::shared_ptr<QueueWatch> &watch)
{
    // Reset before the early returns and before the handler runs. Otherwise a delivery held back
    // for an unanswered query would block every later one.
    watch->emitQueued = false;
    if (!watch->alive || watch->failed)
        return;
    QList<QList<AgentAction>> parts;
    for (const auto &part : watch->parts) {
        if (!part)
            return; // wait until every query has answered once
        parts << *part;
    }
    const QList<AgentAction> merged = CampaignActionService::mergeQueue(parts);
    auto onData = watch->onData; // the handler may end the watch
    onData(merged);
}

} // namespace

// Joins the parts into one list with each id once. The hash maps an id to its position in the
// merged list, so a later copy can replace an earlier one in place. If the first part has action
// a1 as queued and another has it as executing, the executing copy takes over; at equal lifecycles
// the copy seen first stays. This compares the enum's numeric values, so their order must follow
// the order of the steps.
QList<AgentAction> CampaignActionService::mergeQueue(const QList<QList<AgentAction>> &parts)
{
    QHash<QString, qsizetype> index;
    QList<AgentAction> merged;
    for (const QList<AgentAction> &part : parts) {
        for (const AgentAction &action : part) {
            const auto it = index.constFind(action.id);
            if (it == index.cend()) {
                index.insert(action.id, merged.size());
                merged << action;
            } else if (int(action.lifecycle) > int(merged[*it].lifecycle)) {
                // Lifecycles only move forward; a query that has not heard of the step yet loses.
                merged[*it] = action;
            }
        }
    }
    // Newest first, with the id breaking ties so that equal times do not change places with the
    // part an action came from. Times 100 (b), 200 (c) and 100 (a) come out as c, a, b.
    std::stable_sort(merged.begin(), merged.end(), [](const AgentAction &a, const AgentAction &b) {
        if (a.createdAtMs != b.createdAtMs)
            return a.createdAtMs > b.createdAtMs;
        return a.id < b.id;
    });
    return merged;
}

// Starts the four queries and returns one registration that ends them all. Nothing is delivered
// until each query has answered once; after that, any new snapshot leads to a fresh merged list.
cloud::ListenerRegistration CampaignActionService::watchActions(const QString &projectId,
                                                                Handler<QList<AgentAction>> onData,
                                                                ErrorHandler onError)
{
    auto watch = std::make_shared<QueueWatch>();
    watch->onData = std::move(onData);
    watch->onError = std::move(onError);

    const cloud::CollectionReference queue = m_fb.campaignActions(projectId);
    const std::array<cloud::Query, QueueWatch::kQueries> queries{
        queue.orderBy(QStringLiteral("createdAt"), true).limit(kRecentActions),
        queue.where(QStringLiteral("lifecycle"), toWire(ActionLifecycle::awaitingApproval)),
        queue.where(QStringLiteral("lifecycle"), toWire(ActionLifecycle::queued)),
        queue.where(QStringLiteral("lifecycle"), toWire(ActionLifecycle::executing)),
    };
    // The callbacks hold the watch weakly because the watch itself stores their registrations;
    // strong references could form a cycle that keeps it alive.
    std::weak_ptr<QueueWatch> weak = watch;
    for (int i = 0; i < QueueWatch::kQueries; ++i) {
        watch->listeners[size_t(i)] = queries[size_t(i)].addSnapshotListener(
            [weak, i](const cloud::QuerySnapshot &snapshot) {
                const auto w = weak.lock();
                if (!w || !w->alive)
                    return;
                const std::vector<AgentAction> actions = readActions(snapshot);
                // Replaces the query's whole part, so an action that has left a lifecycle also
                // disappears from that lifecycle's part.
                w->parts[size_t(i)] = QList<AgentAction>(actions.begin(), actions.end());
                // The queries of one commit answer one after another: merge them in one turn.
                if (!w->emitQueued) {
                    w->emitQueued = true;
                    QTimer::singleShot(0, [weak] {
                        if (const auto again = weak.lock())
                            emitQueue(again);
                    });
                }
            },
            [weak](const cloud::Error &error) {
                const auto w = weak.lock();
                if (!w || !w->alive || w->failed)
                    return;
                // Set before the handler runs, so that errors from the other queries are not
                // reported as well.
                w->failed = true;
                if (w->onError) {
                    auto onError = w->onError;
                    onError(error);
                }
            });
    }
    // This lambda holds the lasting strong reference to the watch, so the watch lives as long as
    // the registration keeps the lambda. The flag is cleared before the listeners go, which also
    // silences a delivery already waiting on the timer.
    return cloud::ListenerRegistration([watch] {
        watch->alive = false;
        for (auto &listener : watch->listeners)
            listener.remove();
    });
}

// Filters each delivery of watchActions() down to the open actions. The handler also runs when
// none is left, with an empty list, so a view can clear itself.
cloud::ListenerRegistration CampaignActionService::watchPending(const QString &projectId,
                                                                Handler<QList<AgentAction>> onData,
                                                                ErrorHandler onError)
{
    return watchActions(
        projectId,
        [onData = std::move(onData)](const QList<AgentAction> &actions) {
            QList<AgentAction> pending;
            for (const AgentAction &action : actions) {
                if (action.isOpen())
                    pending << action;
            }
            onData(pending);
        },
        std::move(onError));
}

std::optional<QString> CampaignActionService::unknownPlatformRefusal(const QVariant &platformId)
{
    // Anything but a string, including a missing value, is read as an empty id and gets the first
    // sentence; an unrecognised string is quoted in the second. No value means the platform is
    // known.
    const QString id = platformId.metaType().id() == QMetaType::QString ? platformId.toString() : QString();
    if (adPlatformTryFromId(id))
        return std::nullopt;
    if (id.isEmpty())
        return QStringLiteral("This campaign names no ad platform Brisko knows, so nothing was changed.");
    return QStringLiteral("Brisko does not know the ad platform “%1”, so nothing was changed.").arg(id);
}

// Applies the same test as unknownPlatformRefusal(), but words it as a standing limit for display
// and not as the outcome of an attempt.
std::optional<QString> CampaignActionService::unknownPlatformNote(const QString &platformId)
{
    if (adPlatformTryFromId(platformId))
        return std::nullopt;
    if (platformId.isEmpty())
        return QStringLiteral("This campaign names no ad platform Brisko knows, so it can’t be changed here.");
    return QStringLiteral("Brisko does not know the ad platform “%1”, so it can’t be changed here.").arg(platformId);
}

namespace {
// Turns the refusal into an exception for the requests whose return type has no room for one.
// Thrown inside a coroutine, it reaches the caller when the task is awaited.
void refuseUnknownPlatform(const QVariant &platformId)
{
    if (auto refusal = CampaignActionService::unknownPlatformRefusal(platformId))
        throw ServerFunctionError(QStringLiteral("invalid-argument"), *refusal);
}

// The server goes on creating or copying after the client stops waiting: a time-out is no
// failure, the campaign may appear with the next sync.
[[noreturn]] void rethrowUnconfirmed(const ServerFunctionError &error, const QString &sentence)
{
    // Keeps the code and details and swaps the sentence alone, so callers can still recognise a
    // time-out. Other errors pass on unchanged.
    if (error.code() == QLatin1String("deadline-exceeded"))
        throw ServerFunctionError(error.code(), sentence, error.details());
    throw error;
}
} // namespace

// The id may arrive as text or as a number: 42 becomes "42". A reply that is no map, or whose id
// is missing or null, throws, since a draft without an id cannot be decided later.
QString CampaignActionService::draftReply(const QVariant &reply)
{
    if (isMap(reply)) {
        const QVariant id = reply.toMap().value(QStringLiteral("actionId"));
        if (!isBlank(id))
            return textOf(id);
    }
    throw ServerFunctionError(QStringLiteral("internal"), QStringLiteral("Draft did not return an action id."));
}

// No value means success, and only the exact string "completed" gives it. Otherwise the text is
// the reason and the suggestion joined by a space, skipping an empty one: "Budget too low." and
// "Raise it." become "Budget too low. Raise it." Without an error map, the general sentence at the
// end is used.
std::optional<QString> CampaignActionService::statusReply(const QVariant &reply)
{
    if (isMap(reply)) {
        const QVariantMap map = reply.toMap();
        const QVariant status = map.value(QStringLiteral("status"));
        if (status.metaType().id() == QMetaType::QString && status.toString() == QLatin1String("completed"))
            return std::nullopt;
        const QVariant error = map.value(QStringLiteral("error"));
        if (isMap(error)) {
            QStringList parts;
            for (const char *key : {"reason", "suggestion"}) {
                const QString part = textOf(error.toMap().value(QLatin1String(key)));
                if (!part.isEmpty())
                    parts << part;
            }
            return parts.join(QLatin1Char(' '));
        }
    }
    return QStringLiteral("The platform did not confirm the change.");
}

// A reply that is no map still comes from a call that did not throw, so it is given the status the
// caller names instead of being treated as a failure.
QVariantMap CampaignActionService::mapReply(const QVariant &reply, const QString &statusWhenNotMap)
{
    if (isMap(reply))
        return reply.toMap();
    return {{QStringLiteral("status"), statusWhenNotMap}};
}

// An unexpected shape yields an empty list, not an error, and entries that are not maps are
// dropped: a list of map, text, map gives two rows.
QList<QVariantMap> CampaignActionService::targetingReply(const QVariant &reply)
{
    QList<QVariantMap> out;
    if (!isMap(reply))
        return out;
    const QVariant results = reply.toMap().value(QStringLiteral("results"));
    if (results.metaType().id() != QMetaType::QVariantList)
        return out;
    for (const QVariant &item : results.toList()) {
        if (isMap(item))
            out << item.toMap();
    }
    return out;
}

// The parameters are taken by value, here and in the other requests, because the coroutine may
// still need them after the caller's own variables are gone.
QCoro::Task<QString> CampaignActionService::draft(QString projectId, QString tool, QVariantMap args,
                                                  std::optional<QString> accountId)
{
    refuseUnknownPlatform(args.value(QStringLiteral("platform")));
    QVariantMap data{{kProjectId, projectId}, {QStringLiteral("tool"), tool}, {QStringLiteral("args"), args}};
    putOptional(data, kAccountId, accountId);
    const QVariant reply = co_await callFunction(QStringLiteral("draftCampaignAction"), data, 60s);
    co_return draftReply(reply);
}

QCoro::Task<std::optional<QString>> CampaignActionService::setStatus(QString projectId, QString tool, QVariantMap args,
                                                                     std::optional<QString> accountId)
{
    // The result type already carries a message, so the refusal is returned here and not thrown. A
    // failing server call still throws, so callers must handle both.
    if (auto refusal = unknownPlatformRefusal(args.value(QStringLiteral("platform"))))
        co_return refusal;
    QVariantMap data{{kProjectId, projectId}, {QStringLiteral("tool"), tool}, {QStringLiteral("args"), args}};
    putOptional(data, kAccountId, accountId);
    const QVariant reply = co_await callFunction(QStringLiteral("setCampaignStatusFromManager"), data, 120s);
    co_return statusReply(reply);
}

// Waits up to 180 seconds. After a time-out the campaign may still be created, so the error asks
// the user to check the list first; a blind retry could create a second one.
QCoro::Task<QVariantMap> CampaignActionService::createCampaign(QString projectId, QVariantMap args,
                                                               std::optional<QString> accountId)
{
    refuseUnknownPlatform(args.value(QStringLiteral("platform")));
    QVariantMap data{{kProjectId, projectId}, {QStringLiteral("args"), args}};
    putOptional(data, kAccountId, accountId);
    QVariant reply;
    try {
        reply = co_await callFunction(QStringLiteral("createCampaignFromManager"), data, 180s);
    } catch (const ServerFunctionError &error) {
        rethrowUnconfirmed(error, QStringLiteral("The new campaign is not confirmed yet — check the campaign list before retrying."));
    }
    co_return mapReply(reply, QStringLiteral("completed"));
}

QCoro::Task<QVariantMap> CampaignActionService::copyAcrossPlatforms(QString projectId, QString sourceCampaignId,
                                                                    QString targetPlatform,
                                                                    std::optional<QString> targetAccountId,
                                                                    std::optional<QString> newName)
{
    // Checks the target alone, since the source is named by its campaign id and no platform is
    // sent for it.
    refuseUnknownPlatform(targetPlatform);
    QVariantMap data{{kProjectId, projectId},
                     {QStringLiteral("sourceCampaignId"), sourceCampaignId},
                     {QStringLiteral("targetPlatform"), targetPlatform}};
    putOptional(data, QStringLiteral("targetAccountId"), targetAccountId);
    // Trimmed before the test for emptiness, so a name of spaces leaves the key out.
    if (newName)
        putOptional(data, QStringLiteral("newName"), newName->trimmed());
    QVariant reply;
    try {
        reply = co_await callFunction(QStringLiteral("copyCampaignAcrossPlatforms"), data, 300s);
    } catch (const ServerFunctionError &error) {
        rethrowUnconfirmed(error, QStringLiteral("The copy is not confirmed yet — check the campaign list before retrying."));
    }
    co_return mapReply(reply, QStringLiteral("completed"));
}

// Sends a decision on an action that already exists. The request carries no platform, so there is
// none to check.
QCoro::Task<QVariantMap> CampaignActionService::decide(QString projectId, QString actionId, QString decision,
                                                       std::optional<QString> accountId)
{
    QVariantMap data{{kProjectId, projectId}, {QStringLiteral("actionId"), actionId}, {QStringLiteral("decision"), decision}};
    putOptional(data, kAccountId, accountId);
    const QVariant reply = co_await callFunction(QStringLiteral("executeCampaignAction"), data, 60s);
    // Logged only once the call succeeded: a failed decision throws before this line.
    if (m_logEvent)
        m_logEvent(QStringLiteral("campaign_action_executed"), {{QStringLiteral("action_type"), decision}});
    // When the reply is no map, the decision itself becomes the status, so the caller still gets a
    // map with that key.
    co_return mapReply(reply, decision);
}

// Forwards the platform and type as given, without the platform check the changing requests make,
// because a search alters no campaign. The three optional values appear in the request only when
// they are set and not empty.
QCoro::Task<QList<QVariantMap>> CampaignActionService::searchTargeting(QString projectId, QString platform, QString query,
                                                                       QString type, std::optional<QString> accountId,
                                                                       std::optional<QString> countryCode,
                                                                       std::optional<QString> objective)
{
    QVariantMap data{{kProjectId, projectId},
                     {QStringLiteral("platform"), platform},
                     {QStringLiteral("query"), query},
                     {QStringLiteral("type"), type}};
    putOptional(data, kAccountId, accountId);
    putOptional(data, QStringLiteral("countryCode"), countryCode);
    putOptional(data, QStringLiteral("objective"), objective);
    const QVariant reply = co_await callFunction(QStringLiteral("searchCampaignTargeting"), data, 60s);
    co_return targetingReply(reply);
}

// The one route to the server for the requests above; each passes its own limit, from 60 seconds
// for a draft to 300 for a copy. The callable is a local of the coroutine, so it stays alive until
// the reply is in.
QCoro::Task<QVariant> CampaignActionService::callFunction(QString name, QVariantMap data, std::chrono::milliseconds timeout)
{
    CallableOptions options;
    options.timeout = timeout;
    const HttpCallable callable = m_fb.functions().httpsCallable(name, options);
    co_return co_await callable.call(data);
}
