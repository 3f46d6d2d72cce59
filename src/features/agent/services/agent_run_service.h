#pragma once

#include "src/features/agent/models/agent_action.h"
#include "src/features/agent/models/agent_event.h"
#include "src/features/agent/models/audience_research.h"
#include "src/features/agent/models/message.h"
#include "src/features/campaigns/models/ad_group.h"
#include "src/features/campaigns/models/campaign.h"

#include "cloud/firestore.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

class FirebaseServices;

// What the apply dialog asks the server to draft from researched audiences.
struct DraftAudienceApplyRequest {
    QString projectId;
    QString chatId;
    QString messageId;               // the message that holds the research
    QString mode;                    // "createCampaign", "createAdSet" or "update"
    QString platform;                // the research's platform
    QList<QVariantMap> selected;     // toApplyPayload of each chosen row
    std::optional<QString> campaignId;
    std::optional<QString> adSetId;
    std::optional<QString> sourceAdSetId;
    std::optional<QString> name;     // sent even when empty
    std::optional<double> budgetAmount;
    QString category;
    QString keywordMode;             // "add" or "replace"
    std::optional<QString> location;

    QVariantMap toMap() const;
};

// Reads what the agent produced during a turn and carries the user's decisions to the server.
// Stateless; errors reach the caller.
class AgentRunService {
public:
    template <typename T>
    using Handler = std::function<void(const T &)>;
    using ErrorHandler = std::function<void(const cloud::Error &)>;

    explicit AgentRunService(FirebaseServices &fb) : m_fb(fb) {}
    virtual ~AgentRunService() = default;

    // The turn's steps, by "seq".
    [[nodiscard]] cloud::ListenerRegistration watchEvents(const QString &projectId, const QString &chatId,
                                                          const QString &messageId, Handler<QList<AgentEvent>> onData,
                                                          ErrorHandler onError);
    // The turn's proposed actions, oldest first (actions without a time first).
    [[nodiscard]] cloud::ListenerRegistration watchActions(const QString &projectId, const QString &chatId,
                                                           const QString &messageId, Handler<QList<AgentAction>> onData,
                                                           ErrorHandler onError);
    // The turn's audience searches, in document-id order.
    [[nodiscard]] cloud::ListenerRegistration watchResearch(const QString &projectId, const QString &chatId,
                                                            const QString &messageId,
                                                            Handler<QList<AudienceResearchArtifact>> onData,
                                                            ErrorHandler onError);

    // Server function "executeAgentAction"; the reply's "status", or "unknown".
    QCoro::Task<QString> decideAction(QString projectId, QString chatId, QString messageId, QString actionId,
                                      bool approve, std::optional<QString> accountId = {},
                                      std::optional<QString> pixelId = {}, std::optional<QString> conversionKey = {});
    // Server function "reviseAgentAction" with some of "name", "budgetAmount", "objective".
    QCoro::Task<QString> reviseAction(QString projectId, QString chatId, QString messageId, QString actionId,
                                      QVariantMap edits);
    QCoro::Task<> setFeedback(QString projectId, QString chatId, QString messageId, MessageFeedback feedback);
    QCoro::Task<> clearFeedback(QString projectId, QString chatId, QString messageId);
    QCoro::Task<> dismissResearch(QString projectId, QString chatId, QString messageId, QString researchId);
    // Server function "draftAudienceApply"; the id of the drafted action, or empty.
    QCoro::Task<QString> draftAudienceApply(DraftAudienceApplyRequest request);

    // Up to 200 of the project's campaigns; documents that do not read as a campaign are skipped.
    QCoro::Task<QList<Campaign>> loadCampaigns(QString projectId);
    QCoro::Task<QList<AdGroup>> loadAdGroups(QString projectId, QString campaignId);

protected:
    virtual QCoro::Task<QVariant> callFunction(QString name, QVariantMap data, std::chrono::milliseconds timeout);

private:
    cloud::CollectionReference turnCollection(const QString &projectId, const QString &chatId,
                                              const QString &messageId, const QString &name) const;
    cloud::DocumentReference message(const QString &projectId, const QString &chatId, const QString &messageId) const;

    FirebaseServices &m_fb;
};
