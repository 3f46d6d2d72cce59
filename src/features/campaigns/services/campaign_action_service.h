#pragma once

#include "src/features/agent/models/agent_action.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

class FirebaseServices;

// Changes campaigns, ad sets and ads on the ad platforms through the server functions, and
// watches the project's approval queue (`campaignActions`). Stateless: every stream opens its
// own queries; failed calls reach the caller as ServerFunctionError, unchanged.
//
// The queue stream never hides a pending action: beside the 50 newest actions it follows every
// action awaiting approval, queued or executing, however many decided ones the queue holds.
class CampaignActionService {
public:
    template <typename T>
    using Handler = std::function<void(const T &)>;
    using ErrorHandler = std::function<void(const cloud::Error &)>;
    // Receives "campaign_action_executed" with its parameters after a successful decision.
    using EventLogger = std::function<void(const QString &name, const QVariantMap &params)>;

    // How many of the newest actions the queue stream lists besides the pending ones.
    static constexpr int kRecentActions = 50;

    explicit CampaignActionService(FirebaseServices &fb, EventLogger logEvent = {})
        : m_fb(fb), m_logEvent(std::move(logEvent)) {}
    virtual ~CampaignActionService() = default;

    // The queue, newest first (an action without a creation time last): the 50 newest actions
    // and every pending one. Emits once all of its queries have answered, then on each change.
    [[nodiscard]] virtual cloud::ListenerRegistration watchActions(const QString &projectId,
                                                                   Handler<QList<AgentAction>> onData,
                                                                   ErrorHandler onError);
    // The same list, keeping only actions awaiting approval, queued or executing.
    [[nodiscard]] virtual cloud::ListenerRegistration watchPending(const QString &projectId,
                                                                   Handler<QList<AgentAction>> onData,
                                                                   ErrorHandler onError);

    // "draftCampaignAction": the id of the new action awaiting approval.
    QCoro::Task<QString> draft(QString projectId, QString tool, QVariantMap args, std::optional<QString> accountId = {});
    // "setCampaignStatusFromManager": none when the platform made the change, else a sentence.
    QCoro::Task<std::optional<QString>> setStatus(QString projectId, QString tool, QVariantMap args,
                                                  std::optional<QString> accountId = {});
    // "createCampaignFromManager": the reply map.
    QCoro::Task<QVariantMap> createCampaign(QString projectId, QVariantMap args, std::optional<QString> accountId = {});
    // "copyCampaignAcrossPlatforms": the reply map.
    QCoro::Task<QVariantMap> copyAcrossPlatforms(QString projectId, QString sourceCampaignId, QString targetPlatform,
                                                 std::optional<QString> targetAccountId = {},
                                                 std::optional<QString> newName = {});
    // "executeCampaignAction" with "approve" or "reject": the reply map.
    QCoro::Task<QVariantMap> decide(QString projectId, QString actionId, QString decision,
                                    std::optional<QString> accountId = {});
    // "searchCampaignTargeting": the result maps.
    QCoro::Task<QList<QVariantMap>> searchTargeting(QString projectId, QString platform, QString query, QString type,
                                                    std::optional<QString> accountId = {},
                                                    std::optional<QString> countryCode = {},
                                                    std::optional<QString> objective = {});

    // Reading the replies (pure, for tests and screens).
    static QString draftReply(const QVariant &reply); // throws ServerFunctionError("internal")
    static std::optional<QString> statusReply(const QVariant &reply);
    static QVariantMap mapReply(const QVariant &reply, const QString &statusWhenNotMap);
    static QList<QVariantMap> targetingReply(const QVariant &reply);

    // Merges the queue's query results: one entry per action id (the later lifecycle wins when
    // two queries saw different states of one action), newest first, ties by id.
    static QList<AgentAction> mergeQueue(const QList<QList<AgentAction>> &parts);

    // The sentence refusing a change to a platform id the program does not know, or none when
    // the id names a platform. A stored id is kept as read, so an unknown one is never sent as
    // another platform's.
    static std::optional<QString> unknownPlatformRefusal(const QVariant &platformId);
    // Why a campaign of a platform Brisko does not know can't be changed, said where its controls
    // are shown (before anything is tried); none for a platform Brisko knows.
    static std::optional<QString> unknownPlatformNote(const QString &platformId);

protected:
    // Calls a named server function; a seam for tests.
    virtual QCoro::Task<QVariant> callFunction(QString name, QVariantMap data, std::chrono::milliseconds timeout);

private:
    FirebaseServices &m_fb;
    EventLogger m_logEvent;
};
