#pragma once

#include "src/features/agent/services/ai_service.h"

#include <QVariantMap>

#include <chrono>
#include <functional>

class FirebaseServices;

// The agent behind the server function "agentChat". The turn's records arrive through the
// message streams; the reply text returned here is what the call answered.
class AgentAiService : public AiService {
public:
    // The call may take the whole turn.
    static constexpr std::chrono::seconds kTimeout{330};

    // logEvent receives "agent_message_sent" before each call; may be empty.
    explicit AgentAiService(FirebaseServices &fb, std::function<void(const QString &)> logEvent = {})
        : m_fb(fb), m_logEvent(std::move(logEvent)) {}

    QCoro::Task<QString> complete(AiCompletionRequest request) override;

    static QVariantMap requestMap(const AiCompletionRequest &request);

protected:
    virtual QCoro::Task<QVariant> callFunction(QString name, QVariantMap data, std::chrono::milliseconds timeout);

private:
    FirebaseServices &m_fb;
    std::function<void(const QString &)> m_logEvent;
};
